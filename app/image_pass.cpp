// ImagePass: one read of the image file that feeds the check, the digest and
// staging's sink.
#include "app/image_pass.h"

#include "app/progress_line.h"

ImagePass::ImagePass(FILE* image, uint32_t imageSize, ImageForm form)
    : image_(image),
      imageSize_(imageSize),
      form_(form),
      sink_(nullptr),
      sinkContext_(nullptr),
      read_(0),
      placed_(false),
      blockDigest_(BlockDigest::kUnknown),
      digest_(),
      imageFolded_(0),
      imageLost_(false) {
    if (imageSize >= kPackTrailerSize) trailer_.Place(imageSize - kPackTrailerSize, kPackTrailerSize);
}

PassResult ImagePass::Run(RomCheckRules* rules, ProgressLine* progress) {
    PassResult result;
    for (uint32_t i = 0; i < kScanBlockSizeCount; ++i) {
        BlockScanner scanner(image_, kScanBlockSizes[i], kIdScanReach);
        if (!scanner.Ready()) continue;
        scanner.SetProgress(progress);
        scanner.SetSink(Take, this);
        bool read = rules != nullptr ? ScanIdRecordsIn(scanner, RomCheckRules::Visit, rules) : scanner.Rewind();
        if (read && rules == nullptr) scanner.ReadToEnd();
        // A file that ends early (a read error) or that has grown since its
        // size was taken is not the file that was measured.
        result.ending = read && read_ == imageSize_ ? PassEnding::kRead : PassEnding::kIncomplete;
        if (form_ == ImageForm::kPacked && placeOffset_.Found()) {
            result.placeOffsetFound = true;
            result.placeOffset = placeOffset_.Record();
            result.trailerAgrees =
                trailer_.Whole() && TrailerPlacesImage(trailer_.Bytes(), imageSize_, placeOffset_.ImageOffset());
            result.digest = Digest();
        }
        return result;
    }
    return result;
}

void ImagePass::Take(void* context, const ScanBlock& block) {
    ImagePass& pass = *static_cast<ImagePass*>(context);
    pass.read_ = block.base + block.filled;
    if (pass.form_ == ImageForm::kPacked) pass.TakePacked(block);
    if (pass.sink_ != nullptr) pass.sink_(pass.sinkContext_, block);
}

void ImagePass::TakePacked(const ScanBlock& block) {
    PlaceOffsetFinder::Take(&placeOffset_, block);
    trailer_.Take(block);
    if (!placeOffset_.Found()) return;
    const uint32_t imageOffset = placeOffset_.ImageOffset();
    if (!placed_) {
        // A packed file's block lies right ahead of its image.
        if (imageOffset >= kPackedBlockSize) block_.Place(imageOffset - kPackedBlockSize, kPackedBlockSize);
        placed_ = true;
    }
    if (blockDigest_ == BlockDigest::kUnknown && !block_.Whole()) {
        block_.Take(block);
        if (block_.Whole()) blockDigest_ = ReadBlockDigest(block_.Bytes(), digest_);
    }
    if (blockDigest_ == BlockDigest::kDigest) FoldImage(block);
}

// The image: from the Place_Offset's imageOffset up to the trailer.
void ImagePass::FoldImage(const ScanBlock& block) {
    const uint32_t imageOffset = placeOffset_.ImageOffset();
    if (imageLost_ || imageSize_ < kPackTrailerSize || imageOffset > imageSize_ - kPackTrailerSize) return;
    uint32_t imageEnd = imageSize_ - kPackTrailerSize;
    uint32_t next = imageOffset + imageFolded_;
    if (next < block.base) {
        imageLost_ = true;
        return;
    }
    uint32_t end = block.base + block.filled;
    if (end > imageEnd) end = imageEnd;
    if (next >= end) return;
    imageCrc_.AddScan(block.memory->Select() + (next - block.base), end - next);
    imageFolded_ += end - next;
}

DigestVerdict ImagePass::Digest() const {
    // A block that is not there whole, or of no known form, is damage.
    if (!block_.Whole()) return DigestVerdict::kDisagrees;
    switch (blockDigest_) {
    case BlockDigest::kNone:
        return DigestVerdict::kNone;
    case BlockDigest::kUnknown:
        return DigestVerdict::kDisagrees;
    case BlockDigest::kDigest:
        break;
    }
    const uint32_t imageOffset = placeOffset_.ImageOffset();
    if (imageLost_ || imageSize_ < kPackTrailerSize || imageOffset > imageSize_ - kPackTrailerSize) {
        return DigestVerdict::kDisagrees;
    }
    uint32_t imageLength = imageSize_ - kPackTrailerSize - imageOffset;
    bool agrees =
        digest_.imageLength == imageLength && imageFolded_ == imageLength && imageCrc_.Value() == digest_.crc32;
    return agrees ? DigestVerdict::kAgrees : DigestVerdict::kDisagrees;
}

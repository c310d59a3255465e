// ImagePass: one read of the image file that feeds the check, the digest and
// the copy.
#include "app/image_pass.h"

#include <string.h>

#include "app/block_scanner.h"
#include "app/packed_check.h"
#include "app/progress_line.h"
#include "record/le.h"

ImagePass::ImagePass(FILE* image, uint32_t imageSize, bool packed)
    : image_(image),
      imageSize_(imageSize),
      packed_(packed),
      out_(nullptr),
      keepFileCrc_(false),
      writeFailed_(false),
      complete_(false),
      read_(0),
      placeOffsetDone_(!packed),
      placeOffsetFound_(false),
      placeOffsetNext_(0),
      placeOffset_(),
      imageOffset_(0),
      block_(),
      blockHave_(0),
      blockLost_(false),
      trailer_(),
      trailerHave_(0),
      digestWanted_(false),
      imageFolded_(0),
      imageLost_(false) {}

bool ImagePass::Run(RomCheckRules* rules, ProgressLine* progress) {
    for (uint32_t i = 0; i < kScanBlockSizeCount; ++i) {
        BlockScanner scanner(image_, kScanBlockSizes[i], kIdScanReach);
        if (!scanner.Ready()) continue;
        scanner.SetProgress(progress);
        scanner.SetSink(Take, this);
        if (rules != nullptr) {
            if (!ScanIdRecordsIn(scanner, RomCheckRules::Visit, rules)) return true;
        } else {
            if (!scanner.Rewind()) return true;
            scanner.ReadToEnd();
        }
        // A file that ends early (a read error) or that has grown since its
        // size was taken is not the file that was measured.
        complete_ = read_ == imageSize_;
        return true;
    }
    return false;
}

void ImagePass::Take(void* context, const ScanBlock& block) {
    ImagePass& pass = *static_cast<ImagePass*>(context);
    uint32_t fresh = block.filled - block.fresh;
    pass.read_ = block.base + block.filled;
    if (pass.out_ != nullptr && !pass.writeFailed_ && fresh != 0 &&
        block.memory->Write(pass.out_, block.fresh, fresh) != fresh) {
        pass.writeFailed_ = true;
    }
    if (pass.keepFileCrc_ && fresh != 0) pass.fileCrc_.AddScan(block.memory->Select() + block.fresh, fresh);
    if (!pass.packed_) return;
    if (!pass.placeOffsetDone_) pass.FindPlaceOffset(block);
    if (!pass.placeOffsetFound_) return;
    const uint32_t imageOffset = pass.imageOffset_;
    if (imageOffset >= kPackedBlockSize && !pass.blockLost_ && pass.blockHave_ < kPackedBlockSize) {
        pass.blockLost_ =
            !pass.Capture(block, imageOffset - kPackedBlockSize, kPackedBlockSize, pass.block_, pass.blockHave_);
        if (pass.blockHave_ == kPackedBlockSize) {
            ImageDigest digest;
            pass.digestWanted_ = ReadBlockDigest(pass.block_, digest) == BlockDigest::kDigest;
        }
    }
    if (pass.digestWanted_) pass.FoldImage(block);
    if (pass.imageSize_ >= kPackTrailerSize) {
        pass.Capture(block, pass.imageSize_ - kPackTrailerSize, kPackTrailerSize, pass.trailer_, pass.trailerHave_);
    }
}

// The rule of FindPlaceOffsetInFile over the blocks: each '$' opens a
// candidate of 24 bytes; one that is no record makes the scan go on after
// it, its 23 bytes unexamined; one cut short by the file's end ends the
// scan. A candidate needs its 24 bytes in the buffer, so a block's last 23
// bytes wait for the next block, whose kept tail holds them.
void ImagePass::FindPlaceOffset(const ScanBlock& block) {
    uint32_t end = block.base + block.filled;
    uint32_t limit = block.ended ? end : (end >= kPlaceOffsetSize - 1 ? end - (kPlaceOffsetSize - 1) : block.base);
    while (placeOffsetNext_ < limit) {
        uint32_t from = placeOffsetNext_ - block.base;
        uint32_t at = block.memory->Find(from, limit - placeOffsetNext_, '$');
        if (block.base + at >= limit) {
            placeOffsetNext_ = limit;
            break;
        }
        if (block.base + at + kPlaceOffsetSize > end) {
            placeOffsetDone_ = true;
            return;
        }
        uint8_t candidate[kPlaceOffsetSize];
        block.memory->CopyOut(at, candidate, kPlaceOffsetSize);
        if (memcmp(candidate, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize) == 0) {
            memcpy(placeOffset_, candidate, kPlaceOffsetSize);
            imageOffset_ = GetLe32(placeOffset_, kPlaceOffsetImageOffsetOffset);
            placeOffsetFound_ = true;
            placeOffsetDone_ = true;
            return;
        }
        placeOffsetNext_ = block.base + at + kPlaceOffsetSize;
    }
    if (block.ended) placeOffsetDone_ = true;
}

// The image: from the Place_Offset's imageOffset up to the trailer.
void ImagePass::FoldImage(const ScanBlock& block) {
    const uint32_t imageOffset = imageOffset_;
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

// Copies what the buffer holds of [start, start + size) beyond the `have`
// bytes taken before; false when some of them went by unseen.
bool ImagePass::Capture(const ScanBlock& block, uint32_t start, uint32_t size, uint8_t* out, uint32_t& have) const {
    uint32_t next = start + have;
    if (have == size) return true;
    if (next < block.base) return false;
    uint32_t end = block.base + block.filled;
    if (end > start + size) end = start + size;
    if (next >= end) return true;
    block.memory->CopyOut(next - block.base, out + have, end - next);
    have += end - next;
    return true;
}

bool ImagePass::FoundPlaceOffset(Place_Offset& record) const {
    if (!placeOffsetFound_) return false;
    record = Place_Offset::Unpack(placeOffset_);
    return true;
}

bool ImagePass::TrailerAgrees() const {
    if (!placeOffsetFound_ || trailerHave_ != kPackTrailerSize) return false;
    return TrailerPlacesImage(trailer_, imageSize_, imageOffset_);
}

DigestVerdict ImagePass::Digest() const {
    if (!placeOffsetFound_) return DigestVerdict::kNone;
    const uint32_t imageOffset = imageOffset_;
    // A packed file's block lies right ahead of its image.
    if (imageOffset < kPackedBlockSize || blockLost_ || blockHave_ != kPackedBlockSize) {
        return DigestVerdict::kDisagrees;
    }
    ImageDigest digest;
    switch (ReadBlockDigest(block_, digest)) {
    case BlockDigest::kNone:
        return DigestVerdict::kNone;
    case BlockDigest::kUnknown:
        return DigestVerdict::kDisagrees;
    case BlockDigest::kDigest:
        break;
    }
    if (imageLost_ || imageSize_ < kPackTrailerSize || imageOffset > imageSize_ - kPackTrailerSize) {
        return DigestVerdict::kDisagrees;
    }
    uint32_t imageLength = imageSize_ - kPackTrailerSize - imageOffset;
    bool agrees = digest.imageLength == imageLength && imageFolded_ == imageLength && imageCrc_.Value() == digest.crc32;
    return agrees ? DigestVerdict::kAgrees : DigestVerdict::kDisagrees;
}

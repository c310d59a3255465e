// Staging: image and staging paths, the plan, the new file, the commit and
// the read-back of DOSROM.
#include "app/staging.h"

#include <new>
#include <string.h>

#include "app/block_scanner.h"
#include "app/byte_window.h"
#include "app/command_line.h"
#include "app/image_pass.h"
#include "app/progress_line.h"
#include "app/rom_check.h"      // kScanBlockSizes
#include "platform/platform.h"  // GetDiskSpace, OpenFile, RemoveFile, RenameFile, ResetDisk

namespace {

constexpr char kCopyingLabel[] = "Copying to DOSROM";
constexpr char kVerifyingLabel[] = "Checking DOSROM";

// Closes DOSROM; unless everything went in, removes what was written.
bool FinishStaging(FILE* staging, const String& stagingPath, bool written) {
    // A write error of buffered data may show only at the close.
    bool closed = fclose(staging) == 0;
    if (written && closed) return true;
    platform::RemoveFile(stagingPath.CStr());
    return false;
}

bool WriteAndSum(FILE* file, const uint8_t* bytes, uint32_t count, StagedSum* sum) {
    if (fwrite(bytes, 1, count, file) != count) return false;
    if (sum != nullptr) sum->Add(bytes, count);
    return true;
}

// Clusters of `size` bytes.
uint32_t ClustersFor(uint32_t size, uint32_t cluster) { return size / cluster + (size % cluster != 0 ? 1 : 0); }

// The drive of a DOS path for INT 21h 36h: 0 for the current one.
uint8_t DriveOf(const String& path) {
    const char* text = path.CStr();
    if (text[0] == 0 || text[1] != ':') return 0;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return static_cast<uint8_t>(letter - 'A' + 1);
}

// The size of a DOSROM that can be rewritten in place (it opens for
// writing), or -1.
long RewritableSize(const String& path) {
    FILE* old = platform::OpenFile(path.CStr(), "r+b");
    if (old == nullptr) return -1;
    uint32_t size = 0;
    bool known = FileSize(old, size);
    fclose(old);
    return known ? static_cast<long>(size) : -1;
}

// What the read-back takes of DOSROM's blocks: the sum of every byte, and
// the trailer as it passes.
struct ReadBack {
    StagedSum sum;
    ByteWindow trailer;
};

void TakeReadBack(void* context, const ScanBlock& block) {
    ReadBack& back = *static_cast<ReadBack*>(context);
    uint32_t fresh = block.filled - block.fresh;
    if (fresh != 0) back.sum.AddScan(block.memory->Select() + block.fresh, fresh);
    back.trailer.Take(block);
}

// DOSROM of `size` bytes read whole in the pass's blocks (the largest there
// is memory for); false when it could not be read to its end.
bool ReadBackFile(FILE* file, uint32_t size, ReadBack& back, ProgressLine* progress) {
    if (size >= kPackTrailerSize) back.trailer.Place(size - kPackTrailerSize, kPackTrailerSize);
    for (uint32_t i = 0; i < kScanBlockSizeCount; ++i) {
        // A reach of 1: no tail is kept, each byte is handed over once.
        BlockScanner scanner(file, kScanBlockSizes[i], 1);
        if (!scanner.Ready()) continue;
        scanner.SetProgress(progress);
        scanner.SetSink(TakeReadBack, &back);
        if (!scanner.Rewind()) return false;
        scanner.ReadToEnd();
        return back.sum.Count() == size;
    }
    return false;
}

}  // namespace

// ---- Staging ------------------------------------------------------------------

Staging::Staging(const String& imagePath, uint32_t imageSize, ImageForm form)
    : form_(form),
      imageSize_(imageSize),
      imagePath_(imagePath),
      dosromPath_(MakeStagingPath(imagePath)),
      newPath_(),
      mode_(IsSameFile(imagePath, dosromPath_) ? StagingMode::kImageIsDosrom : StagingMode::kBeside),
      placeOffset_(form == ImageForm::kPlainImage ? RomPlaceOffset() : Place_Offset()),
      newFile_(nullptr),
      newFileLeft_(false),
      writeFailed_(false) {
    newPath_ = dosromPath_ + String(kNewFileSuffix);
}

Staging::~Staging() {
    if (newFile_ != nullptr) fclose(newFile_);
}

uint32_t Staging::StagedSize() const { return ::StagedSize(imageSize_, form_); }

// Whether the new file does not fit beside DOSROM (as INT 21h 36h tells the
// room of DOSROM's drive) but fits in the place of a DOSROM that can be
// rewritten. A drive that does not answer counts as one with room.
bool Staging::ChooseInPlace() const {
    DiskSpace space;
    if (!platform::GetDiskSpace(DriveOf(dosromPath_), space)) return false;
    uint32_t cluster = static_cast<uint32_t>(space.sectorsPerCluster) * space.bytesPerSector;
    if (cluster == 0) return false;
    uint32_t needed = ClustersFor(StagedSize(), cluster);
    if (needed <= space.freeClusters) return false;
    long size = RewritableSize(dosromPath_);
    if (size < 0) return false;
    uint32_t held = ClustersFor(static_cast<uint32_t>(size), cluster);
    return needed <= static_cast<uint32_t>(space.freeClusters) + held;
}

bool Staging::PlainImageIsStaged(FILE* image) const {
    return form_ == ImageForm::kPlainImage && FileEndsInPackTrailer(image, imageSize_);
}

void Staging::Plan(ImagePass& pass) {
    pass.SetSink(Take, this);
    if (ImageIsDosrom()) return;
    if (IsSameFile(imagePath_, newPath_) || ChooseInPlace()) {
        mode_ = StagingMode::kInPlace;
        return;
    }
    newFile_ = platform::OpenFile(newPath_.CStr(), "wb");
    newFileLeft_ = newFile_ != nullptr;
    if (newFile_ == nullptr) {
        // No new file on this disk (its folder has no entry left, say): a
        // DOSROM there is rewritten in place.
        if (RewritableSize(dosromPath_) >= 0) mode_ = StagingMode::kInPlace;
        writeFailed_ = true;
        return;
    }
    if (form_ == ImageForm::kPlainImage) {
        uint8_t header[kPlaceOffsetSize];
        PackRomHeader(header);
        WriteBytes(header, kPlaceOffsetSize);
    }
}

void Staging::Take(void* context, const ScanBlock& block) {
    Staging& staging = *static_cast<Staging*>(context);
    uint32_t fresh = block.filled - block.fresh;
    if (fresh == 0) return;
    if (staging.mode_ == StagingMode::kInPlace) {
        staging.fileCrc_.AddScan(block.memory->Select() + block.fresh, fresh);
        return;
    }
    if (staging.newFile_ == nullptr || staging.writeFailed_) return;
    if (block.memory->Write(staging.newFile_, block.fresh, fresh) != fresh) {
        staging.writeFailed_ = true;
        return;
    }
    staging.written_.AddScan(block.memory->Select() + block.fresh, fresh);
}

bool Staging::WriteBytes(const uint8_t* bytes, uint32_t count) {
    if (newFile_ == nullptr || writeFailed_) return false;
    if (!WriteAndSum(newFile_, bytes, count, &written_)) writeFailed_ = true;
    return !writeFailed_;
}

bool Staging::FinishPass() {
    if (mode_ == StagingMode::kInPlace) return true;
    if (newFile_ == nullptr) return false;
    if (form_ == ImageForm::kPlainImage) {
        uint8_t trailer[kPackTrailerSize];
        PackRomTrailer(trailer);
        WriteBytes(trailer, kPackTrailerSize);
    }
    // A write error of buffered data may show only at the close.
    if (fclose(newFile_) != 0) writeFailed_ = true;
    newFile_ = nullptr;
    return !writeFailed_;
}

bool Staging::CanReplace() const {
    // The firmware cannot read a network drive.
    if (platform::IsRemoteDrive(DriveOf(dosromPath_))) return false;
    // A read-only DOSROM (or a folder of that name) would stay where it is:
    // the rename onto it fails after the earlier request is gone.
    uint16_t attributes = 0;
    if (platform::GetFileAttributes(dosromPath_.CStr(), attributes) &&
        (attributes & (platform::kReadOnlyFile | platform::kFolderEntry)) != 0) {
        return false;
    }
    return true;
}

bool Staging::Commit(FILE*& image, bool showProgress) {
    bool staged;
    if (mode_ == StagingMode::kInPlace) {
        Crc32 copied;
        written_ = StagedSum();
        ProgressLine progress(showProgress);
        progress.Begin(kCopyingLabel, imageSize_);
        staged = form_ == ImageForm::kPlainImage
                     ? StageRomFile(image, imageSize_, dosromPath_, placeOffset_, &progress, &copied, &written_)
                     : StagePackedFile(image, imageSize_, dosromPath_, &progress, &copied, &written_);
        progress.End();
        if (staged && copied.Value() != fileCrc_.Value()) {
            platform::RemoveFile(dosromPath_.CStr());
            staged = false;
        }
    } else {
        staged = ReplaceStagedFile(newPath_, dosromPath_);
        if (staged) newFileLeft_ = false;
    }
    if (image != nullptr) fclose(image);
    image = nullptr;
    if (!staged) return false;
    // A write-behind disk cache may still hold DOSROM: it must be on the disk
    // before a request points at it, and what the disk has is read back.
    platform::ResetDisk();
    ProgressLine progress(showProgress);
    return VerifyStagedFile(dosromPath_, StagedSize(), placeOffset_.imageOffset, written_, &progress);
}

void Staging::Abandon() {
    if (newFile_ != nullptr) {
        fclose(newFile_);
        newFile_ = nullptr;
    }
    if (newFileLeft_) platform::RemoveFile(newPath_.CStr());
    newFileLeft_ = false;
}

// ---- the building blocks --------------------------------------------------------

String ResolveImagePath(const char* programPath, CommandLine& commandLine, bool romGiven) {
    String path(programPath);
    if (!romGiven) return path;
    String name = commandLine.ValueAfterPrefix("/ROM:");
    if (name.Find(String(":")) != 0) return name;
    return String::BeforeLast(path, String("\\")) + String("\\") + name;
}

String MakeStagingPath(const String& imagePath) {
    return String::BeforeLast(imagePath, String("\\")) + String("\\DOSROM");
}

bool ReplaceStagedFile(const String& newPath, const String& stagingPath) {
    // Nothing to delete is as good as deleted; a DOSROM that stays makes the
    // rename fail.
    platform::RemoveFile(stagingPath.CStr());
    return platform::RenameFile(newPath.CStr(), stagingPath.CStr());
}

bool CopyFileContents(FILE* source, FILE* destination, uint32_t byteCount, ProgressLine* progress, Crc32* crc,
                      StagedSum* sum) {
    if (fseek(source, 0, SEEK_SET) != 0) return false;
    if (byteCount == 0) return true;
    // One buffer serves every chunk; only the last chunk is shorter.
    uint32_t chunk = byteCount < kCopyChunkSize ? byteCount : kCopyChunkSize;
    uint8_t* buffer = new (std::nothrow) uint8_t[chunk];
    if (buffer == nullptr) return false;
    uint32_t remaining = byteCount;
    bool copied = true;
    while (remaining > 0) {
        if (remaining < chunk) chunk = remaining;
        if (fread(buffer, 1, chunk, source) != chunk || !WriteAndSum(destination, buffer, chunk, sum)) {
            copied = false;
            break;
        }
        if (crc != nullptr) crc->Add(buffer, chunk);
        remaining -= chunk;
        if (progress != nullptr) progress->Update(byteCount - remaining);
    }
    delete[] buffer;
    return copied;
}

bool StageRomFile(FILE* image, uint32_t imageSize, const String& stagingPath, Place_Offset& record,
                  ProgressLine* progress, Crc32* crc, StagedSum* sum) {
    record.imageOffset = kRomImageOffset;
    FILE* staging = platform::OpenFile(stagingPath.CStr(), "wb");
    if (staging == nullptr) return false;
    uint8_t header[kPlaceOffsetSize];
    record.Pack(header);
    uint8_t trailer[kPackTrailerSize];
    PackRomTrailer(trailer);
    bool written = WriteAndSum(staging, header, kPlaceOffsetSize, sum) &&
                   CopyFileContents(image, staging, imageSize, progress, crc, sum) &&
                   WriteAndSum(staging, trailer, kPackTrailerSize, sum);
    return FinishStaging(staging, stagingPath, written);
}

bool StagePackedFile(FILE* image, uint32_t imageSize, const String& stagingPath, ProgressLine* progress, Crc32* crc,
                     StagedSum* sum) {
    FILE* staging = platform::OpenFile(stagingPath.CStr(), "wb");
    if (staging == nullptr) return false;
    bool written = CopyFileContents(image, staging, imageSize, progress, crc, sum);
    return FinishStaging(staging, stagingPath, written);
}

uint32_t StagedSize(uint32_t imageSize, ImageForm form) {
    return form == ImageForm::kPlainImage ? kPlaceOffsetSize + imageSize + kPackTrailerSize : imageSize;
}

Place_Offset RomPlaceOffset() {
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    record.imageOffset = kRomImageOffset;
    return record;
}

void PackRomHeader(uint8_t* bytes) { RomPlaceOffset().Pack(bytes); }

void PackRomTrailer(uint8_t* bytes) { MakePackTrailer(kRomImageOffset).Pack(bytes); }

bool FileSize(FILE* file, uint32_t& size) {
    long end = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    if (end < 0 || static_cast<uint64_t>(end) > 0xFFFFFFFFull) return false;
    size = static_cast<uint32_t>(end);
    return true;
}

bool IsStagedFile(const String& path, uint32_t imageOffset) {
    FILE* file = platform::OpenFile(path.CStr(), "rb");
    if (file == nullptr) return false;
    uint32_t size = 0;
    bool staged = FileSize(file, size) && PackedFileIsWhole(file, size, imageOffset);
    fclose(file);
    return staged;
}

bool VerifyStagedFile(const String& stagingPath, uint32_t size, uint32_t imageOffset, const StagedSum& written,
                      ProgressLine* progress) {
    FILE* staged = platform::OpenFile(stagingPath.CStr(), "rb");
    bool same = false;
    uint32_t onDisk = 0;
    if (staged != nullptr && FileSize(staged, onDisk) && onDisk == size) {
        ReadBack back;
        if (progress != nullptr) progress->Begin(kVerifyingLabel, size);
        same = ReadBackFile(staged, size, back, progress) && back.trailer.Whole() &&
               TrailerPlacesImage(back.trailer.Bytes(), size, imageOffset) && back.sum == written;
        if (progress != nullptr) progress->End();
    }
    if (staged != nullptr) fclose(staged);
    if (same) return true;
    if (platform::RemoveFile(stagingPath.CStr())) platform::ResetDisk();
    return false;
}

// Image and staging paths, and the writing of DOSROM.
#include "app/staging.h"

#include <new>
#include <string.h>

#include "app/command_line.h"
#include "app/crc32.h"
#include "app/dos_path.h"
#include "app/packed_check.h"
#include "app/progress_line.h"
#include "platform/platform.h"  // OpenFile, RemoveFile, RenameFile, ResetDisk, TrueName

namespace {

// INT 21h 60h fills at most 128 bytes.
constexpr uint16_t kTrueNameSize = 128;

// Closes DOSROM; unless everything went in, removes what was written.
bool FinishStaging(FILE* staging, const String& stagingPath, bool written) {
    // A write error of buffered data may show only at the close.
    bool closed = fclose(staging) == 0;
    if (written && closed) return true;
    platform::RemoveFile(stagingPath.CStr());
    return false;
}

// Without canonical names: the two paths as DOS reads them. Only two paths
// that surely name two files count as two.
bool MayBeSameFile(const char* pathA, const char* pathB) {
    size_t sizeA = strlen(pathA) + 1;
    size_t sizeB = strlen(pathB) + 1;
    char* a = new (std::nothrow) char[sizeA];
    char* b = new (std::nothrow) char[sizeB];
    bool same = true;
    if (a != nullptr && b != nullptr && NormaliseDosPath(pathA, a, sizeA) && NormaliseDosPath(pathB, b, sizeB)) {
        if (strcmp(LastDosName(a), LastDosName(b)) != 0) {
            same = false;  // DOS has no links: a file has one name
        } else if (IsFullDosPath(a) && IsFullDosPath(b)) {
            same = strcmp(a, b) == 0;
        }
        // Otherwise a current drive or folder is in the way: either may be.
    }
    delete[] a;
    delete[] b;
    return same;
}

}  // namespace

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

bool IsSameFile(const String& pathA, const String& pathB) {
    char trueA[kTrueNameSize];
    char trueB[kTrueNameSize];
    if (platform::TrueName(pathA.CStr(), trueA, kTrueNameSize) &&
        platform::TrueName(pathB.CStr(), trueB, kTrueNameSize)) {
        return strcmp(trueA, trueB) == 0;
    }
    return MayBeSameFile(pathA.CStr(), pathB.CStr());
}

bool CopyFileContents(FILE* source, FILE* destination, uint32_t byteCount, ProgressLine* progress, Crc32* crc) {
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
        if (fread(buffer, 1, chunk, source) != chunk || fwrite(buffer, 1, chunk, destination) != chunk) {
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
                  ProgressLine* progress, Crc32* crc) {
    record.imageOffset = kRomImageOffset;
    FILE* staging = platform::OpenFile(stagingPath.CStr(), "wb");
    if (staging == nullptr) return false;
    bool written = WritePlaceOffset(staging, record) && CopyFileContents(image, staging, imageSize, progress, crc) &&
                   WriteRomTrailer(staging);
    return FinishStaging(staging, stagingPath, written);
}

bool StagePackedFile(FILE* image, uint32_t imageSize, const String& stagingPath, ProgressLine* progress, Crc32* crc) {
    FILE* staging = platform::OpenFile(stagingPath.CStr(), "wb");
    if (staging == nullptr) return false;
    bool written = CopyFileContents(image, staging, imageSize, progress, crc);
    return FinishStaging(staging, stagingPath, written);
}

uint32_t StagedSize(uint32_t imageSize, bool romGiven) {
    return romGiven ? kPlaceOffsetSize + imageSize + kPackTrailerSize : imageSize;
}

Place_Offset RomPlaceOffset() {
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    record.imageOffset = kRomImageOffset;
    return record;
}

bool WritePlaceOffset(FILE* staging, const Place_Offset& record) {
    uint8_t bytes[kPlaceOffsetSize];
    record.Pack(bytes);
    return fwrite(bytes, 1, kPlaceOffsetSize, staging) == kPlaceOffsetSize;
}

bool WriteRomTrailer(FILE* staging) {
    uint8_t bytes[kPackTrailerSize];
    MakePackTrailer(kRomImageOffset).Pack(bytes);
    return fwrite(bytes, 1, kPackTrailerSize, staging) == kPackTrailerSize;
}

bool StagedFileIsOnDisk(const String& stagingPath, uint32_t size, uint32_t imageOffset) {
    FILE* staged = platform::OpenFile(stagingPath.CStr(), "rb");
    bool whole = false;
    if (staged != nullptr) {
        long end = fseek(staged, 0, SEEK_END) == 0 ? ftell(staged) : -1;
        whole = end >= 0 && static_cast<uint64_t>(end) == size && PackedFileIsWhole(staged, size, imageOffset);
        fclose(staged);
    }
    if (whole) return true;
    if (platform::RemoveFile(stagingPath.CStr())) platform::ResetDisk();
    return false;
}

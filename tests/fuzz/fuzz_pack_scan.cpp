// Fuzz target: the scans of a packed or image file (FindPlaceOffsetInFile,
// CheckRomCompatibility) on arbitrary files, each checked against a plain
// in-memory model of its rule, and the staging of such a file as DOSROM.
//
// Input: minMajor, minMinor, the running model's name (length byte + text),
// a flags byte, then the file's bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/pack_format.h"
#include "app/rom_check.h"
#include "app/staging.h"
#include "firmware/bios_id_record.h"
#include "tests/support/bytes.h"            // Le16At, Le32At
#include "tests/support/utility_records.h"  // FirstPlaceOffset, ExpectedRomDosrom, PackTrailerRecord
#include "tests/fuzz/fuzz_input.h"
#include "text/string.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An open read-only stream over a copy of the bytes.
class MemoryFile {
public:
    explicit MemoryFile(const Bytes& bytes) : bytes_(bytes) {
        if (bytes_.empty()) {
            file_ = tmpfile();
        } else {
            file_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
        }
    }
    ~MemoryFile() {
        if (file_ != nullptr) fclose(file_);
    }
    FILE* Get() const { return file_; }

private:
    Bytes bytes_;
    FILE* file_ = nullptr;
};

bool ModelNameMatches(const uint8_t* record, const std::string& model) {
    uint8_t image[kModelNameSize] = {};
    uint8_t current[kModelNameSize] = {};
    memcpy(image, record + kModelNameOffset, kModelNameSize);
    for (size_t i = 0; i < model.size() && i < kModelNameSize && model[i] != 0; ++i) {
        current[i] = static_cast<uint8_t>(model[i]);
    }
    for (size_t i = 0; i < kModelNameSize; ++i) {
        if (image[i] >= 'a' && image[i] <= 'z') image[i] = static_cast<uint8_t>(image[i] - 32);
        if (current[i] >= 'a' && current[i] <= 'z') current[i] = static_cast<uint8_t>(current[i] - 32);
    }
    for (size_t i = 0; i < kModelNameSize; ++i) {
        if (image[i] != current[i]) return false;
        if (image[i] == 0) return true;
    }
    return true;
}

// CheckRomCompatibility's rule: every '$' followed by 'C' opens a 64-byte
// candidate, and the last record whose name matches decides.
RomCheckResult ModelCheck(const Bytes& file, uint8_t minMajor, uint8_t minMinor, const std::string& model) {
    RomCheckResult result = RomCheckResult::NoMatchingModel;
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] != '$' || file[i + 1] != 'C') continue;
        if (file.size() - i < kBiosIdRecordSize) continue;
        const uint8_t* record = &file[i];
        if (memcmp(record, "$CN1368$", 8) != 0 || !ModelNameMatches(record, model)) continue;
        uint8_t major = record[kMajorVersionOffset];
        uint8_t minor = record[kMinorVersionOffset];
        bool enough = major > minMajor || (major == minMajor && minor >= minMinor);
        result = enough ? RomCheckResult::Compatible : RomCheckResult::VersionTooLow;
    }
    return result;
}

Bytes ReadHostFile(const std::string& path) {
    Bytes bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

// Without a board the platform door opens host paths as given.
const std::string& StagingPath() {
    static const std::string path = "/tmp/tovrin-fuzz-dosrom-" + std::to_string(getpid());
    return path;
}

void CheckStaging(FILE* image, const Bytes& file, bool romMode) {
    const std::string& path = StagingPath();
    uint32_t size = static_cast<uint32_t>(file.size());
    if (romMode) {
        Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
        FUZZ_CHECK(StageRomFile(image, size, String(path.c_str()), record));
        FUZZ_CHECK(record.imageOffset == kRomImageOffset);
        Bytes staged = ReadHostFile(path);
        FUZZ_CHECK(staged == ExpectedRomDosrom(file));
        // The staged file's own first record is its header.
        MemoryFile again(staged);
        Place_Offset found{};
        FUZZ_CHECK(FindPlaceOffsetInFile(again.Get(), found) && found.imageOffset == kRomImageOffset);
    } else {
        FUZZ_CHECK(StagePackedFile(image, size, String(path.c_str())));
        FUZZ_CHECK(ReadHostFile(path) == file);
    }
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint8_t minMajor = in.U8();
    uint8_t minMinor = in.U8();
    std::string model = in.ShortText();
    uint8_t flags = in.U8();
    Bytes file = in.Rest();

    MemoryFile image(file);
    if (image.Get() == nullptr) return 0;

    Place_Offset record{};
    long expected = FirstPlaceOffset(file);
    bool found = FindPlaceOffsetInFile(image.Get(), record);
    FUZZ_CHECK(found == (expected >= 0));
    if (found) {
        FUZZ_CHECK(memcmp(record.signature, &file[static_cast<size_t>(expected)], 8) == 0);
        FUZZ_CHECK(record.imageOffset == Le32At(file, static_cast<size_t>(expected) + 8));
    }

    // A packed file is whole when its last 32 bytes are a sound trailer for
    // the image its first record places.
    if (found) {
        bool whole = false;
        if (file.size() >= kPackTrailerSize && record.imageOffset <= file.size() - kPackTrailerSize) {
            const Bytes sound = PackTrailerRecord(record.imageOffset);
            whole = memcmp(&file[file.size() - kPackTrailerSize], sound.data(), kPackTrailerSize) == 0;
        }
        FUZZ_CHECK(PackedFileIsWhole(image.Get(), static_cast<uint32_t>(file.size()), record.imageOffset) == whole);
    }

    String modelName(model.c_str(), static_cast<int16_t>(model.size()));
    RomCheckResult result = CheckRomCompatibility(image.Get(), minMajor, minMinor, modelName);
    FUZZ_CHECK(result == ModelCheck(file, minMajor, minMinor, model));

    // Staging writes a real file: only for some inputs, to keep runs fast.
    if (flags & 0x01) CheckStaging(image.Get(), file, (flags & 0x02) != 0);
    return 0;
}

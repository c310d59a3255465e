// CheckRomCompatibility: the scan of an image file for identity records.
#include "app/rom_check.h"

#include <string.h>

#include "app/block_scanner.h"
#include "app/progress_line.h"
#include "firmware/bios_id_record.h"

namespace {
constexpr uint32_t kSmallScanBlockSize = 0x1000;
}  // namespace

// The scan's blocks, largest first: a DOS read of 16 KB or more costs much
// the same whatever its size, so fewer, larger reads are faster. The largest
// is the largest DOS read, and on DOS it needs memory of its own outside the
// data segment. On the heap, with the argument slots (8 KB) released before
// the check, a 41 KB block takes no more of the heap than the copy's 32 KB
// buffer and those slots would together. With less memory left, a smaller
// block, and without even the smallest, the byte loop.
const uint32_t kScanBlockSizes[] = {0xFE00, 0xA400, 0x8000, kSmallScanBlockSize};
const uint32_t kScanBlockSizeCount = sizeof kScanBlockSizes / sizeof kScanBlockSizes[0];
const uint32_t kIdScanReach = kBiosIdRecordSize;

namespace {

void UpperCase(uint8_t* field, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        if (field[i] >= 'a' && field[i] <= 'z') field[i] = static_cast<uint8_t>(field[i] - 'a' + 'A');
    }
}

// The two fields as texts ending at their first zero byte, at most
// kModelNameSize characters each.
bool SameName(const uint8_t* a, const uint8_t* b) {
    for (uint32_t i = 0; i < kModelNameSize; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

bool ModelMatches(const uint8_t* record, const String& modelName) {
    uint8_t imageName[kModelNameSize];
    uint8_t currentName[kModelNameSize];
    memset(imageName, 0, sizeof imageName);
    memset(currentName, 0, sizeof currentName);
    memcpy(imageName, record + kModelNameOffset, kModelNameSize);
    const char* text = modelName.CStr();
    for (int16_t i = 0; i < modelName.Length() && static_cast<uint32_t>(i) < kModelNameSize && text[i] != 0; ++i) {
        currentName[i] = static_cast<uint8_t>(text[i]);
    }
    UpperCase(imageName, kModelNameSize);
    UpperCase(currentName, kModelNameSize);
    return SameName(imageName, currentName);
}

RomCheckResult VersionRule(const uint8_t* record, int16_t minMajor, int16_t minMinor) {
    int16_t major = record[kMajorVersionOffset];
    int16_t minor = record[kMinorVersionOffset];
    if (major > minMajor) return RomCheckResult::Compatible;
    if (major == minMajor && minor >= minMinor) return RomCheckResult::Compatible;
    return RomCheckResult::VersionTooLow;
}

// The scan one byte at a time, for when no block buffer can be had: a '$'
// and a 'C' open a candidate whose 64 bytes are read from the '$'.
bool ScanByteByByte(FILE* file, IdRecordVisitor visit, void* context, ProgressLine* progress) {
    uint8_t candidate[kBiosIdRecordSize];
    if (fseek(file, 0, SEEK_SET) != 0) return false;
    for (uint32_t read = 1;; ++read) {
        // Now and then, where the scan stands.
        if (progress != nullptr && read % kSmallScanBlockSize == 0)
            progress->Update(static_cast<uint32_t>(ftell(file)));
        int c = fgetc(file);
        if (c == EOF) break;
        if (c != '$') continue;
        c = fgetc(file);
        if (c == EOF) break;
        if (c != 'C') {
            // This byte may itself be a '$': read it again.
            fseek(file, -1, SEEK_CUR);
            continue;
        }
        fseek(file, -2, SEEK_CUR);
        long offset = ftell(file);
        size_t got = fread(candidate, 1, kBiosIdRecordSize, file);
        if (got >= kBiosIdSignatureSize && BiosIdRecord::HasSignature(candidate)) {
            visit(context, static_cast<uint32_t>(offset), candidate, static_cast<uint32_t>(got));
        }
        // On from the byte after this candidate's '$'.
        fseek(file, 1 - static_cast<long>(got), SEEK_CUR);
    }
    return true;
}

}  // namespace

void RomCheckRules::Visit(void* rules, uint32_t, const uint8_t* bytes, uint32_t length) {
    RomCheckRules& state = *static_cast<RomCheckRules*>(rules);
    if (length == kBiosIdRecordSize && ModelMatches(bytes, *state.modelName)) {
        state.result = VersionRule(bytes, state.minMajor, state.minMinor);
    }
}

bool ScanIdRecordsIn(BlockScanner& scanner, IdRecordVisitor visit, void* context) {
    if (!scanner.Rewind()) return false;
    // The byte loop reports a "$C" candidate when it holds the whole
    // signature, and goes on from the byte after its '$': so every place
    // where the signature begins is reported, overlapping ones too.
    static_assert(kBiosIdSignatureSize == BlockScanner::kPatternLength, "the scanner's pattern length");
    scanner.SetPattern(reinterpret_cast<const uint8_t*>(kBiosIdSignature));
    uint32_t offset;
    const uint8_t* bytes;
    uint32_t length;
    while (scanner.FindNextPattern(offset, bytes, length)) {
        visit(context, offset, bytes, length);
        scanner.Advance(1);
    }
    return true;
}

RomCheckResult CheckRomCompatibility(FILE* file, int16_t minMajor, int16_t minMinor, String modelName,
                                     ProgressLine* progress) {
    // A scan that cannot run (no seek) examined nothing: no record counts.
    RomCheckRules rules(minMajor, minMinor, modelName);
    ScanIdRecords(file, RomCheckRules::Visit, &rules, progress);
    return rules.result;
}

bool ScanIdRecords(FILE* file, IdRecordVisitor visit, void* context, ProgressLine* progress) {
    for (uint32_t blockSize : kScanBlockSizes) {
        BlockScanner scanner(file, blockSize, kIdScanReach);
        scanner.SetProgress(progress);
        if (scanner.Ready()) return ScanIdRecordsIn(scanner, visit, context);
    }
    return ScanByteByByte(file, visit, context, progress);
}

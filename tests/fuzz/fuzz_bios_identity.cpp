// Fuzz target: BiosIdentity on arbitrary contents of E0000h-FFFFFh (and of
// the RAM a record may run into), checked against a plain model of the
// identity scan and of the texts derived from the record.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "firmware/bios_id_record.h"
#include "firmware/bios_identity.h"
#include "tests/support/bytes.h"  // Le16At, Le32At
#include "tests/fuzz/fuzz_board.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first occurrence of the signature, wholly inside the region, whose 64
// bytes sum to 0; -1 when there is none.
FUZZ_MODEL long ModelFindRecord(const uint8_t* memory) {
    for (uint32_t i = 0; i + kBiosIdSignatureSize <= vboard::kFirmwareSize; ++i) {
        // A byte loop: the sanitizer's memcmp would feed libFuzzer's
        // comparison hooks 128 K times per input.
        uint32_t k = 0;
        while (k < kBiosIdSignatureSize && memory[i + k] == static_cast<uint8_t>(kBiosIdSignature[k])) ++k;
        if (k != kBiosIdSignatureSize) continue;
        uint8_t sum = 0;
        for (uint32_t k = 0; k < kBiosIdRecordSize; ++k) sum = static_cast<uint8_t>(sum + memory[i + k]);
        if (sum == 0) return static_cast<long>(i);
    }
    return -1;
}

std::string ModelName(const uint8_t* record) {
    std::string name(reinterpret_cast<const char*>(record + kModelNameOffset),
                     strnlen(reinterpret_cast<const char*>(record + kModelNameOffset), kModelNameSize));
    size_t first = 0;
    while (first < name.size() && IsBlank(name[first])) ++first;
    size_t end = name.size();
    while (end > first && IsBlank(name[end - 1])) --end;
    return name.substr(first, end - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBoard& board = FuzzBoard::Instance();
    FuzzInput in(data, size);
    board.Load(in);

    // The region and the 64 bytes a record at its very end reaches past it.
    static uint8_t memory[vboard::kFirmwareSize + kBiosIdRecordSize];
    board.Board().PeekPhys(vboard::kFirmwareStart, memory, sizeof memory);
    long at = ModelFindRecord(memory);

    BiosIdentity* identity = new (std::nothrow) BiosIdentity(board.Io());
    FUZZ_CHECK(identity != nullptr);
    FUZZ_CHECK(identity->found == identity->scanResult);
    FUZZ_CHECK(identity->found == (at >= 0 ? 1 : 0));
    if (at >= 0) {
        const uint8_t* record = &memory[static_cast<size_t>(at)];
        uint8_t packed[kBiosIdRecordSize];
        identity->record.Pack(packed);
        FUZZ_CHECK(memcmp(packed, record, kBiosIdRecordSize) == 0);

        std::string name = ModelName(record);
        FUZZ_CHECK(name == identity->modelName.CStr());
        std::string noDots = name;
        while (!noDots.empty() && noDots.back() == '.') noDots.pop_back();
        FUZZ_CHECK(noDots == identity->modelNameNoDots.CStr());
        FUZZ_CHECK(identity->modelNameNoDots.Length() == static_cast<int16_t>(noDots.size()));

        char expected[64];
        char revision = static_cast<char>(record[kRevisionOffset]);
        if (revision == '0' || revision == 0) {
            snprintf(expected, sizeof expected, "%c%d.%02d", record[kPhaseCodeOffset], record[kMajorVersionOffset],
                     record[kMinorVersionOffset]);
        } else {
            snprintf(expected, sizeof expected, "%c%d.%02d%c", record[kPhaseCodeOffset], record[kMajorVersionOffset],
                     record[kMinorVersionOffset], revision);
        }
        // A phase code of NUL ends the text at once.
        FUZZ_CHECK(strcmp(expected, identity->versionString.CStr()) == 0);
        snprintf(expected, sizeof expected, "%d/%02d/%02d", Le16At(record + kYearOffset), record[kMonthOffset],
                 record[kDayOffset]);
        FUZZ_CHECK(strcmp(expected, identity->dateString.CStr()) == 0);
        FUZZ_CHECK(identity->minMajor == record[kMinMajorOffset]);
        FUZZ_CHECK(identity->minMinor == record[kMinMinorOffset]);
    }
    delete identity;
    board.Restore();
    return 0;
}

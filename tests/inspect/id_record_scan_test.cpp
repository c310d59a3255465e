// ScanIdRecords: the compatibility check's own scan, reporting each identity
// candidate with its offset, as tovrin-inspect lists them.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "app/rom_check.h"
#include "firmware/bios_id_record.h"
#include "tests/support/files.h"
#include "tests/support/records.h"  // IdRecord

namespace {

struct Seen {
    uint32_t offset;
    uint32_t length;
    uint8_t major;
};

void Collect(void* context, uint32_t offset, const uint8_t* bytes, uint32_t length) {
    uint8_t major = length > kMajorVersionOffset ? bytes[kMajorVersionOffset] : 0;
    static_cast<std::vector<Seen>*>(context)->push_back({offset, length, major});
}

Bytes Record(const char* model, uint8_t major) {
    IdRecordFields f;
    f.model = model;
    f.major = major;
    return IdRecord(f);
}

std::vector<Seen> Scan(const Bytes& image) {
    TempFile temp(image);
    std::vector<Seen> seen;
    EXPECT_TRUE(ScanIdRecords(temp.Get(), Collect, &seen));
    return seen;
}

TEST(ScanIdRecords, ReportsEverySignatureWithItsOffsetInFileOrder) {
    Bytes image = Filler(1000);
    Plant(image, 99, Text("$"));  // read again: the record behind it is still found
    Plant(image, 100, Record("A", 1));
    Plant(image, 300, Text("$CX"));  // "$C" without the signature: not reported
    Plant(image, 400, Record("B", 2));
    Plant(image, 430, Record("C", 3));  // inside B's 64 bytes: the scan sees it too
    std::vector<Seen> seen = Scan(image);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].offset, 100u);
    EXPECT_EQ(seen[0].major, 1);
    EXPECT_EQ(seen[1].offset, 400u);
    EXPECT_EQ(seen[2].offset, 430u);
    EXPECT_EQ(seen[2].major, 3);
    for (const Seen& s : seen) EXPECT_EQ(s.length, kBiosIdRecordSize);
}

TEST(ScanIdRecords, ACandidateCutByTheEndOfTheFileComesShort) {
    Bytes image = Filler(200);
    Bytes record = Record("A", 1);
    Plant(image, 200 - 20, Bytes(record.begin(), record.begin() + 20));
    std::vector<Seen> seen = Scan(image);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, 180u);
    EXPECT_EQ(seen[0].length, 20u);
    // and the check does not count it
    TempFile temp(image);
    EXPECT_EQ(CheckRomCompatibility(temp.Get(), 0, 0, String("A")), RomCheckResult::NoMatchingModel);
}

TEST(ScanIdRecords, NothingInAFileWithoutRecords) {
    EXPECT_TRUE(Scan(Bytes()).empty());
    EXPECT_TRUE(Scan(Filler(5000)).empty());
}

}  // namespace

// BiosIdRecord: every field at its documented offset, both ways.
#include "firmware/bios_id_record.h"

#include <gtest/gtest.h>
#include <string.h>

#include "firmware/bios_identity.h"
#include "tests/support/records.h"  // IdRecord, ReadIdRecord

namespace {

// A record as firmware lays it down: "TVR-B450", P1.70, 2021/03/03.
const uint8_t kSampleRecord[kBiosIdRecordSize] = {
    '$',  'C',  'N',  '1',  '3',  '6',  '8', '$',  // signature
    0x02, 0x40,                                    // version, size
    'T',  'V',  'R',  '-',  'B',  '4',  '5', '0', 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0,    0,    0,    0,    0,    0,   0,   0, 0, 0, 0, 0, 0, 0, 0,  // modelName
    'P',  0x01, 0x46, 'B',                                                 // phase, major, minor, revision
    0xE5, 0x07, 0x03, 0x03,                                                // year 2021, month, day
    'A',  'B',  '1',  '2',  'C',                                           // tag
    0x01, 0x32,                                                            // minMajor, minMinor
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66,                                    // reserved
    0x5A,                                                                  // checkSum (not yet right)
};

TEST(BiosIdRecordTest, UnpackReadsEveryFieldAtItsOffset) {
    BiosIdRecord r = BiosIdRecord::Unpack(kSampleRecord);
    EXPECT_EQ(0, memcmp(r.signature, "$CN1368$", 8));
    EXPECT_EQ(2, r.version);
    EXPECT_EQ(64, r.size);
    EXPECT_EQ(0, memcmp(r.modelName, "TVR-B450\0\0", 10));
    EXPECT_EQ('P', r.phaseCode);
    EXPECT_EQ(1, r.majorVersion);
    EXPECT_EQ(70, r.minorVersion);
    EXPECT_EQ('B', r.revision);
    EXPECT_EQ(2021, r.year);
    EXPECT_EQ(3, r.month);
    EXPECT_EQ(3, r.day);
    EXPECT_EQ(0, memcmp(r.tag, "AB12C", 5));
    EXPECT_EQ(1, r.minMajor);
    EXPECT_EQ(50, r.minMinor);
    EXPECT_EQ(0x11, r.reserved[0]);
    EXPECT_EQ(0x66, r.reserved[5]);
    EXPECT_EQ(0x5A, r.checkSum);
}

TEST(BiosIdRecordTest, PackIsTheInverseOfUnpack) {
    uint8_t bytes[kBiosIdRecordSize];
    memset(bytes, 0xCC, sizeof bytes);
    BiosIdRecord::Unpack(kSampleRecord).Pack(bytes);
    EXPECT_EQ(0, memcmp(bytes, kSampleRecord, kBiosIdRecordSize));
}

TEST(BiosIdRecordTest, NamedOffsetsMatchTheLayout) {
    EXPECT_EQ(64u, kBiosIdRecordSize);
    EXPECT_EQ(10u, kModelNameOffset);
    EXPECT_EQ(43u, kMajorVersionOffset);
    EXPECT_EQ(44u, kMinorVersionOffset);
    EXPECT_EQ(46u, kYearOffset);
    EXPECT_EQ(55u, kMinMajorOffset);
    EXPECT_EQ(63u, kCheckSumOffset);
    EXPECT_STREQ("$CN1368$", kBiosIdSignature);
}

TEST(BiosIdRecordTest, SetCheckSumMakesTheSumZero) {
    BiosIdRecord r = BiosIdRecord::Unpack(kSampleRecord);
    uint8_t bytes[kBiosIdRecordSize];
    r.Pack(bytes);
    EXPECT_FALSE(BiosIdentity::ByteSumIsZero(bytes, kBiosIdRecordSize));
    r.SetCheckSum();
    r.Pack(bytes);
    EXPECT_TRUE(BiosIdentity::ByteSumIsZero(bytes, kBiosIdRecordSize));
    EXPECT_TRUE(BiosIdRecord::HasSignature(bytes));
    bytes[1] = 'X';
    EXPECT_FALSE(BiosIdRecord::HasSignature(bytes));
}

// The tests' own builder and reader, which the other tests plant and read
// records with, against the same bytes.
TEST(BiosIdRecordTest, TheTestsOwnRecordsHaveTheSameLayout) {
    IdRecordFields f;
    f.model = "TVR-B450";
    f.revision = 'B';
    const Bytes built = IdRecord(f);
    EXPECT_EQ(Bytes(built.begin(), built.begin() + 57), Bytes(kSampleRecord, kSampleRecord + 57));
    EXPECT_EQ(Bytes(built.begin() + 57, built.begin() + 63), Bytes(6, 0));  // reserved
    EXPECT_EQ(SumOfBytes(built.data(), 64), 0);

    IdRecordFields read;
    ASSERT_TRUE(ReadIdRecord(Bytes(kSampleRecord, kSampleRecord + 64), 0, read));
    EXPECT_EQ(read.model, "TVR-B450");
    EXPECT_EQ(read.revision, 'B');
    EXPECT_EQ(read.year, 2021);
    EXPECT_EQ(read.tag, "AB12C");
    EXPECT_EQ(read.minMinor, 50);
    EXPECT_FALSE(read.goodSum);
}

TEST(BiosIdRecordTest, ByteSumWrapsModulo256) {
    const uint8_t wraps[] = {0xFF, 0x01, 0x80, 0x80};
    EXPECT_TRUE(BiosIdentity::ByteSumIsZero(wraps, 4));
    EXPECT_FALSE(BiosIdentity::ByteSumIsZero(wraps, 3));
    EXPECT_TRUE(BiosIdentity::ByteSumIsZero(wraps, 0));
}

}  // namespace

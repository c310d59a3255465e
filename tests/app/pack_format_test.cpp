// Place_Offset and PackTrailer: the templates, the trailer's check byte and
// the record scan of FindPlaceOffsetInFile.
#include <gtest/gtest.h>
#include <string.h>

#include "app/pack_format.h"
#include "tests/support/files.h"
#include "tests/support/utility_records.h"

namespace {

TEST(PackFormat, TemplatesHoldTheirDocumentedBytes) {
    EXPECT_EQ(Bytes(kPlaceOffsetTemplate, kPlaceOffsetTemplate + kPlaceOffsetSize), PlaceOffsetRecord(0));
    const Bytes trailer = {'#', 'Q', 'e', 'l', 'Z', 'Q', '1', '2', 0x01, 0x20, 0, 0, 0, 0, 0, 0,
                           0,   0,   0,   0,   0,   0,   0,   0,   0,    0,    0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(kPackTrailerTemplate, kPackTrailerTemplate + kPackTrailerSize), trailer);
}

TEST(PackFormat, PlaceOffsetPacksEachFieldAtItsOffset) {
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    record.imageOffset = 0x00019469;
    Bytes bytes(kPlaceOffsetSize);
    record.Pack(bytes.data());
    EXPECT_EQ(bytes, PlaceOffsetRecord(0x00019469));
    EXPECT_EQ(Place_Offset::Unpack(bytes.data()).imageOffset, 0x00019469u);
}

// The packed block as bytes written by hand: "$OFFSET$", four zeros, the
// tag "CRC32", the length and the CRC-32, little-endian.
TEST(PackFormat, ThePackedBlockCarriesTheDigestInBytes12To24) {
    uint8_t block[kPackedBlockSize];
    MakePackedBlock(block, 0x00800000, 0xCBF43926);
    Bytes expected = Text("$OFFSET$");
    for (int i = 0; i < 4; ++i) expected.push_back(0);
    Bytes tail = Text("CRC32");
    expected.insert(expected.end(), tail.begin(), tail.end());
    for (uint8_t b : {0x00, 0x00, 0x80, 0x00, 0x26, 0x39, 0xF4, 0xCB}) expected.push_back(b);
    EXPECT_EQ(Bytes(block, block + kPackedBlockSize), expected);
    EXPECT_EQ(DigestBlock(0x00800000, 0xCBF43926), expected) << "the tests' own block";

    ImageDigest digest{};
    ASSERT_EQ(ReadBlockDigest(block, digest), BlockDigest::kDigest);
    EXPECT_EQ(digest.imageLength, 0x00800000u);
    EXPECT_EQ(digest.crc32, 0xCBF43926u);
}

TEST(PackFormat, ABlockWithoutDigestOrWithForeignBytes) {
    struct Case {
        const char* name;
        uint32_t at;  // the byte changed in a block with a digest (25: none, the block zeroed)
        BlockDigest expected;
    };
    const Case cases[] = {
        {"zero behind the signature", 25, BlockDigest::kNone},
        {"a digest", 24, BlockDigest::kDigest},  // a changed CRC is still a digest
        {"byte 8 set", 8, BlockDigest::kUnknown},
        {"byte 11 set", 11, BlockDigest::kUnknown},
        {"another tag", 12, BlockDigest::kUnknown},
        {"tag's last byte", 16, BlockDigest::kUnknown},
    };
    for (const Case& c : cases) {
        uint8_t block[kPackedBlockSize];
        MakePackedBlock(block, 100, 0x12345678);
        if (c.at == kPackedBlockSize) {
            memset(block + kPlaceOffsetSignatureSize, 0, kPackedBlockSize - kPlaceOffsetSignatureSize);
        } else {
            block[c.at] ^= 0x40;
        }
        ImageDigest digest{};
        EXPECT_EQ(ReadBlockDigest(block, digest), c.expected) << c.name;
    }
}

struct TrailerCase {
    uint32_t imageOffset;
    uint8_t checkSum;  // worked out by hand: 0x274 for the fixed bytes plus the offset bytes
};

class MakePackTrailerTest : public testing::TestWithParam<TrailerCase> {};

TEST_P(MakePackTrailerTest, StoresTheOffsetAndThePlainSumOfBytes0To30) {
    const TrailerCase& c = GetParam();
    Bytes bytes(kPackTrailerSize);
    MakePackTrailer(c.imageOffset).Pack(bytes.data());
    const Bytes expected = PackTrailerRecord(c.imageOffset);
    EXPECT_EQ(expected[31], c.checkSum) << "the tests' own trailer";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(PackTrailerCheckSum(bytes.data()), c.checkSum);
}

INSTANTIATE_TEST_SUITE_P(Offsets, MakePackTrailerTest,
                         testing::Values(TrailerCase{24, 0x8C}, TrailerCase{0x00019469, 0x72}, TrailerCase{0, 0x74},
                                         TrailerCase{0xFFFFFFFF, 0x70}));

struct ScanCase {
    const char* name;
    Bytes file;
    bool found;
    uint32_t imageOffset;  // of the record found
    long endPosition;      // file position after a record was found
};

// A '$' d bytes ahead of a record (d = 1..23) swallows the record's start.
Bytes DollarAhead(size_t d, bool laterRecord) {
    Bytes file = Filler(40);
    file[40 - d] = '$';
    Plant(file, 40, PlaceOffsetRecord(0x1111));
    if (laterRecord) Plant(file, 100, PlaceOffsetRecord(0x2222));
    return file;
}

std::vector<ScanCase> ScanCases() {
    std::vector<ScanCase> cases;
    cases.push_back({"RecordAtTheStart", PlaceOffsetRecord(0x19469), true, 0x19469, 24});
    Bytes afterFiller = Filler(300);
    Plant(afterFiller, 200, PlaceOffsetRecord(0xABCDEF01));
    Plant(afterFiller, 250, PlaceOffsetRecord(0x22));
    cases.push_back({"FirstOfTwoRecords", afterFiller, true, 0xABCDEF01, 224});
    for (size_t d = 1; d <= 23; ++d) {
        cases.push_back({"DollarAheadHidesRecord", DollarAhead(d, false), false, 0, 0});
        cases.push_back({"DollarAheadGivesLaterRecord", DollarAhead(d, true), true, 0x2222, 124});
    }
    Bytes farDollar = Filler(40);
    farDollar[40 - 24] = '$';
    Plant(farDollar, 40, PlaceOffsetRecord(0x3333));
    cases.push_back({"DollarTwentyFourAheadDoesNotHide", farDollar, true, 0x3333, 64});
    Bytes shortRecord = Filler(50);
    const Bytes whole = PlaceOffsetRecord(0x4444);
    Plant(shortRecord, 50, Bytes(whole.begin(), whole.begin() + 23));
    cases.push_back({"TwentyThreeBytesLeftIsNoRecord", shortRecord, false, 0, 0});
    Bytes nearMiss = Text("$OFFSEX$");
    nearMiss.resize(24, 0);
    Plant(nearMiss, 24, PlaceOffsetRecord(0x5555));
    cases.push_back({"NearMissThenRecord", nearMiss, true, 0x5555, 48});
    cases.push_back({"EmptyFile", Bytes(), false, 0, 0});
    return cases;
}

TEST(FindPlaceOffsetInFile, FindsTheFirstRecordTheScanReaches) {
    for (const ScanCase& c : ScanCases()) {
        SCOPED_TRACE(c.name);
        TempFile temp(c.file);
        ASSERT_NE(temp.Get(), nullptr);
        Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
        record.imageOffset = 0xDEAD;
        ASSERT_EQ(FindPlaceOffsetInFile(temp.Get(), record), c.found);
        if (c.found) {
            EXPECT_EQ(record.imageOffset, c.imageOffset);
            EXPECT_EQ(memcmp(record.signature, "$OFFSET$", 8), 0);
            EXPECT_EQ(ftell(temp.Get()), c.endPosition);
        } else {
            EXPECT_EQ(record.imageOffset, 0xDEADu) << "a failed scan leaves the record alone";
        }
    }
}

TEST(FindPlaceOffsetInFile, CopiesTheLabelAsStored) {
    TempFile temp(PlaceOffsetRecord(7, "OTHER-LABEL"));
    Place_Offset record{};
    ASSERT_TRUE(FindPlaceOffsetInFile(temp.Get(), record));
    EXPECT_EQ(memcmp(record.label, "OTHER-LABEL\0", 12), 0);
}

}  // namespace

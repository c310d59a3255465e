// BiosIdentity: the record scan over E0000h-FFFFFh and the derived texts.
#include "firmware/bios_identity.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "firmware_board.h"
#include "tests/support/records.h"  // IdRecord

namespace {

// The record the scan kept, as bytes.
Bytes Packed(const BiosIdRecord& r) {
    Bytes bytes(kBiosIdRecordSize);
    r.Pack(bytes.data());
    return bytes;
}

class BiosIdentityTest : public FirmwareBoardTest {
protected:
    // Plants the record of `f` (by default a valid one: "TVR-B450 GAMING",
    // P1.70, 2021/03/03, minimum 1.50) at `address` and scans.
    std::unique_ptr<BiosIdentity> ScanWith(const IdRecordFields& f = IdRecordFields(), uint32_t address = 0xF8000) {
        Plant(address, IdRecord(f));
        return Scan();
    }
    std::unique_ptr<BiosIdentity> Scan() {
        return std::unique_ptr<BiosIdentity>(new (std::nothrow) BiosIdentity(io()));
    }
};

TEST_F(BiosIdentityTest, ValidRecordGivesEveryDerivedField) {
    auto id = ScanWith();
    ASSERT_TRUE(id);
    EXPECT_EQ(1, id->found);
    EXPECT_EQ(1, id->scanResult);
    EXPECT_STREQ("TVR-B450 GAMING", id->modelName.CStr());
    EXPECT_STREQ("TVR-B450 GAMING", id->modelNameNoDots.CStr());
    EXPECT_STREQ("P1.70", id->versionString.CStr());
    EXPECT_STREQ("2021/03/03", id->dateString.CStr());
    EXPECT_EQ(1, id->minMajor);
    EXPECT_EQ(50, id->minMinor);
    EXPECT_EQ(IdRecord(), Packed(id->record));
}

// The scan reads through the object it is given: with the global null, a
// stray use of it would crash.
TEST_F(BiosIdentityTest, ScansThroughTheHardwareObjectItIsGiven) {
    Plant(0xF8000, IdRecord());
    HardwareIo local;
    ASSERT_EQ(nullptr, gHardwareIo);
    BiosIdentity id(local);
    EXPECT_EQ(1, id.found);
    EXPECT_STREQ("TVR-B450 GAMING", id.modelNameNoDots.CStr());
}

TEST_F(BiosIdentityTest, TheBoardsOwnRecordIsFound) {
    UseProfile(vboard::DefaultProfile());
    auto id = Scan();
    ASSERT_TRUE(id);
    EXPECT_EQ(1, id->found);
    EXPECT_STREQ("TVR-B450 GAMING", id->modelNameNoDots.CStr());
    EXPECT_STREQ("P1.70", id->versionString.CStr());
    EXPECT_STREQ("2021/03/03", id->dateString.CStr());
    EXPECT_EQ(1, id->minMajor);
    EXPECT_EQ(50, id->minMinor);
}

TEST_F(BiosIdentityTest, DecoyWithWrongSumAheadOfAValidRecordIsPassedOver) {
    Bytes decoy = IdRecord();
    memcpy(&decoy[10], "DECOY", 5);  // checksum left as it was: wrong now
    IdRecordFields valid;
    valid.major = 2;
    Plant(0xE4000, decoy);
    auto id = ScanWith(valid, 0xF0000);
    ASSERT_TRUE(id);
    EXPECT_EQ(1, id->found);
    EXPECT_EQ(IdRecord(valid), Packed(id->record));
    EXPECT_STREQ("P2.70", id->versionString.CStr());
}

TEST_F(BiosIdentityTest, NoValidRecordLeavesFoundZeroAndTheStringsEmpty) {
    Bytes bad = IdRecord();
    bad[63] ^= 1;  // the check byte
    Plant(0xE0000, bad);
    Plant(0xE8000, bad);
    Plant(0xFFF00, bad);
    auto id = Scan();
    ASSERT_TRUE(id);
    EXPECT_EQ(0, id->found);
    EXPECT_EQ(0, id->scanResult);
    EXPECT_TRUE(id->modelName.IsEmpty());
    EXPECT_TRUE(id->modelNameNoDots.IsEmpty());
    EXPECT_TRUE(id->versionString.IsEmpty());
    EXPECT_TRUE(id->dateString.IsEmpty());
}

TEST_F(BiosIdentityTest, NoSignatureAtAllFindsNothing) {
    auto id = Scan();
    ASSERT_TRUE(id);
    EXPECT_EQ(0, id->found);
    EXPECT_EQ(0, id->scanResult);
}

TEST_F(BiosIdentityTest, RecordsOutsideTheFirmwareRegionAreNotSeen) {
    // In conventional RAM, and with the signature straddling the end of FFFFFh.
    Plant(0x70000, IdRecord());
    Plant(0xFFFFC, IdRecord());
    auto id = Scan();
    ASSERT_TRUE(id);
    EXPECT_EQ(0, id->found);
}

TEST_F(BiosIdentityTest, VersionAndSizeFieldsAreNotExamined) {
    IdRecordFields r;
    r.version = 0xFF;
    r.size = 0;
    r.month = 13;
    r.day = 0;
    auto id = ScanWith(r);
    ASSERT_TRUE(id);
    EXPECT_EQ(1, id->found);
    EXPECT_STREQ("2021/13/00", id->dateString.CStr());
}

struct NameCase {
    const char* what;
    uint8_t field[kModelNameSize];
    const char* modelName;
    const char* noDots;
};

class ModelNameTest : public BiosIdentityTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModelNameTest, TrimsBlanksThenTrailingDots) {
    const NameCase& c = GetParam();
    IdRecordFields r;
    r.model.assign(reinterpret_cast<const char*>(c.field), kModelNameSize);
    auto id = ScanWith(r);
    ASSERT_TRUE(id);
    ASSERT_EQ(1, id->found);
    EXPECT_STREQ(c.modelName, id->modelName.CStr());
    EXPECT_STREQ(c.noDots, id->modelNameNoDots.CStr());
}

INSTANTIATE_TEST_SUITE_P(Names, ModelNameTest,
                         ::testing::Values(NameCase{"plain", "TVR-B450", "TVR-B450", "TVR-B450"},
                                           NameCase{"blanks and dots", " TVR-B450.. ", "TVR-B450..", "TVR-B450"},
                                           NameCase{"tabs", "\tTVR-B450\t", "TVR-B450", "TVR-B450"},
                                           NameCase{"dot blank dot", "TVR. .", "TVR. .", "TVR. "},
                                           NameCase{"leading dots stay", "..TVR", "..TVR", "..TVR"},
                                           NameCase{"dots only", "....", "....", ""}, NameCase{"NUL only", {0}, "", ""},
                                           NameCase{"blanks only", "     ", "", ""},
                                           NameCase{"text after the first NUL is ignored", "TVR\0HIDDEN", "TVR", "TVR"},
                                           NameCase{"32 characters without NUL",
                                                    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K',
                                                     'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
                                                     'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '.'},
                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234.",
                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p) name += isalnum(*p) ? *p : '_';
                             return name;
                         });

struct VersionCase {
    uint8_t phase;
    uint8_t major;
    uint8_t minor;
    uint8_t revision;
    const char* text;
};

class VersionTextTest : public BiosIdentityTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTextTest, RevisionZeroOrDigitZeroHasNoSuffix) {
    const VersionCase& c = GetParam();
    IdRecordFields r;
    r.phase = static_cast<char>(c.phase);
    r.major = c.major;
    r.minor = c.minor;
    r.revision = static_cast<char>(c.revision);
    auto id = ScanWith(r);
    ASSERT_TRUE(id);
    ASSERT_EQ(1, id->found);
    EXPECT_STREQ(c.text, id->versionString.CStr());
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTextTest,
                         ::testing::Values(VersionCase{'P', 1, 70, '0', "P1.70"}, VersionCase{'P', 1, 70, 0, "P1.70"},
                                           VersionCase{'P', 1, 70, 'B', "P1.70B"},
                                           VersionCase{'P', 1, 70, ' ', "P1.70 "}, VersionCase{'P', 1, 5, 0, "P1.05"},
                                           VersionCase{'L', 255, 255, 'A', "L255.255A"},
                                           VersionCase{'P', 10, 0, '0', "P10.00"}));

TEST_F(BiosIdentityTest, DateAndMinimumVersionAreUnsigned) {
    IdRecordFields r;
    r.year = 2021;
    r.month = 12;
    r.day = 1;
    r.minMajor = 0xFF;
    r.minMinor = 0xFF;
    auto id = ScanWith(r);
    ASSERT_TRUE(id);
    EXPECT_STREQ("2021/12/01", id->dateString.CStr());
    EXPECT_EQ(255, id->minMajor);
    EXPECT_EQ(255, id->minMinor);
}

TEST(TrimTrailingDots, RemovesOnlyTheTrailingDots) {
    EXPECT_STREQ("A.B", BiosIdentity::TrimTrailingDots(String("A.B...")).CStr());
    EXPECT_STREQ("", BiosIdentity::TrimTrailingDots(String(".")).CStr());
    EXPECT_STREQ("", BiosIdentity::TrimTrailingDots(String()).CStr());
    String source("X..");
    BiosIdentity::TrimTrailingDots(source);
    EXPECT_STREQ("X..", source.CStr());
}

}  // namespace

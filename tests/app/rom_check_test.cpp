// CheckRomCompatibility: the model and version rules over the identity
// records of an image file, and the byte-by-byte scan that finds them.
#include <gtest/gtest.h>
#include <string.h>

#include "app/rom_check.h"
#include "tests/support/files.h"
#include "tests/support/records.h"  // SampleIdRecord: a complete identity record as a firmware build lays it down

namespace {

// Filler with the records planted at the given offsets.
Bytes Image(size_t size, const std::vector<std::pair<size_t, Bytes>>& records) {
    Bytes image = Filler(size);
    for (const auto& r : records) Plant(image, r.first, r.second);
    return image;
}

RomCheckResult Check(const Bytes& image, int16_t minMajor, int16_t minMinor, const char* model) {
    TempFile temp(image);
    if (temp.Get() == nullptr) return RomCheckResult::NoMatchingModel;
    return CheckRomCompatibility(temp.Get(), minMajor, minMinor, String(model));
}

struct VersionCase {
    uint8_t major, minor;
    int16_t minMajor, minMinor;
    RomCheckResult expected;
};

class VersionRuleTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRuleTest, ComparesMajorThenMinorAsUnsignedBytes) {
    const VersionCase& c = GetParam();
    Bytes image = Image(4096, {{1000, SampleIdRecord("TVR-B450 GAMING", c.major, c.minor)}});
    EXPECT_EQ(Check(image, c.minMajor, c.minMinor, "TVR-B450 GAMING"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionRuleTest,
                         testing::Values(VersionCase{2, 0, 1, 90,
                                                     RomCheckResult::Compatible},  // the major version decides
                                         VersionCase{2, 0, 2, 0, RomCheckResult::Compatible},
                                         VersionCase{2, 0, 2, 1, RomCheckResult::VersionTooLow},
                                         VersionCase{2, 0, 3, 0, RomCheckResult::VersionTooLow},
                                         VersionCase{1, 70, 1, 50, RomCheckResult::Compatible},
                                         VersionCase{1, 49, 1, 50, RomCheckResult::VersionTooLow},
                                         VersionCase{0xFF, 0xFF, 0xFF, 0xFF, RomCheckResult::Compatible},  // not signed
                                         VersionCase{0x80, 0, 0x7F, 0xFF, RomCheckResult::Compatible},
                                         VersionCase{0, 0, 0, 0, RomCheckResult::Compatible}));

struct ModelCase {
    const char* name;
    const char* imageModel;    // as stored in the image's record
    const char* runningModel;  // the running firmware's trimmed name
    RomCheckResult expected;
};

class ModelRuleTest : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelRuleTest, ComparesUpperCasedNamesUpToTheFirstNul) {
    const ModelCase& c = GetParam();
    Bytes image = Image(2048, {{512, SampleIdRecord(c.imageModel, 1, 70)}});
    EXPECT_EQ(Check(image, 1, 50, c.runningModel), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelRuleTest,
    testing::Values(ModelCase{"Same", "TVR-B450 GAMING", "TVR-B450 GAMING", RomCheckResult::Compatible},
                    ModelCase{"LetterCase", "tvr-b450 Gaming", "TVR-B450 gaming", RomCheckResult::Compatible},
                    ModelCase{"TrailingBlankInImage", "TVR-B450 GAMING ", "TVR-B450 GAMING",
                              RomCheckResult::NoMatchingModel},
                    ModelCase{"Other", "TVR-X570 PRO", "TVR-B450 GAMING", RomCheckResult::NoMatchingModel},
                    ModelCase{"Prefix", "TVR-B450", "TVR-B450 GAMING", RomCheckResult::NoMatchingModel},
                    ModelCase{"EmptyRunningName", "TVR-B450", "", RomCheckResult::NoMatchingModel},
                    ModelCase{"BothEmpty", "", "", RomCheckResult::Compatible},
                    // 32 characters fill the field without a NUL; a longer running name
                    // is cut to 32 for the comparison.
                    ModelCase{"FullFieldAndLongerRunningName", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
                              "abcdefghijklmnopqrstuvwxyz0123456789", RomCheckResult::Compatible},
                    ModelCase{"FullFieldDiffersInLastCharacter", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ012346", RomCheckResult::NoMatchingModel},
                    // only a-z change case: other bytes compare as they are
                    ModelCase{"NonLettersKeep", "B450-\xE4", "b450-\xC4", RomCheckResult::NoMatchingModel}));

TEST(CheckRomCompatibility, TheLastMatchingRecordDecides) {
    const Bytes good = SampleIdRecord("TVR-B450 GAMING", 1, 70);
    const Bytes low = SampleIdRecord("TVR-B450 GAMING", 1, 10);
    const Bytes other = SampleIdRecord("TVR-X570 PRO", 0, 1);
    EXPECT_EQ(Check(Image(8192, {{100, good}, {5000, low}}), 1, 50, "TVR-B450 GAMING"), RomCheckResult::VersionTooLow);
    EXPECT_EQ(Check(Image(8192, {{100, low}, {5000, good}}), 1, 50, "TVR-B450 GAMING"), RomCheckResult::Compatible);
    // a record of another model after the deciding one changes nothing
    EXPECT_EQ(Check(Image(8192, {{100, good}, {5000, other}}), 1, 50, "TVR-B450 GAMING"), RomCheckResult::Compatible);
    EXPECT_EQ(Check(Image(8192, {{100, other}}), 1, 50, "TVR-B450 GAMING"), RomCheckResult::NoMatchingModel);
}

TEST(CheckRomCompatibility, IgnoresTheByteSumAndEveryOtherField) {
    Bytes record = SampleIdRecord("TVR-B450 GAMING", 1, 70);
    record[63] ^= 0x5A;  // the check byte
    record[55] = 9;      // minMajor
    record[8] = 7;       // the layout version
    EXPECT_EQ(Check(Image(1024, {{10, record}}), 1, 50, "TVR-B450 GAMING"), RomCheckResult::Compatible);
}

struct ScanCase {
    const char* name;
    Bytes image;
    RomCheckResult expected;
};

std::vector<ScanCase> ScanCases() {
    const Bytes good = SampleIdRecord("TVR-B450 GAMING", 1, 70);
    std::vector<ScanCase> cases;
    cases.push_back({"EmptyFile", Bytes(), RomCheckResult::NoMatchingModel});
    cases.push_back({"RecordIsTheWholeFile", good, RomCheckResult::Compatible});
    cases.push_back({"RecordEndsTheFile", Image(100, {{100 - 64, good}}), RomCheckResult::Compatible});
    // one byte short of a whole record: no record, and the scan still ends
    Bytes cut = Image(100, {{100 - 63, Bytes(good.begin(), good.begin() + 63)}});
    cases.push_back({"CandidateNearTheEnd", cut, RomCheckResult::NoMatchingModel});
    cases.push_back({"DollarAtTheEnd", Image(100, {{99, Text("$")}}), RomCheckResult::NoMatchingModel});
    cases.push_back({"DollarCAtTheEnd", Image(100, {{98, Text("$C")}}), RomCheckResult::NoMatchingModel});
    // '$' directly ahead: read again, it opens the candidate
    cases.push_back({"DollarDirectlyAhead", Image(300, {{99, Text("$")}, {100, good}}), RomCheckResult::Compatible});
    cases.push_back({"DollarsAhead", Image(300, {{95, Text("$$$$$")}, {100, good}}), RomCheckResult::Compatible});
    // a "$C" that is no record, overlapping a real record: the scan goes on
    // from the byte after the '$', so the record inside the 64 bytes is found
    cases.push_back(
        {"RecordInsideAFalseCandidate", Image(300, {{90, Text("$CX")}, {100, good}}), RomCheckResult::Compatible});
    // another signature inside a record's name: the nested one is examined too
    Bytes nested = Image(400, {{100, SampleIdRecord("TVR-X570 PRO", 1, 70)}, {130, good}});
    cases.push_back({"OverlappingRecords", nested, RomCheckResult::Compatible});
    return cases;
}

TEST(CheckRomCompatibility, TheScanFindsEveryRecord) {
    for (const ScanCase& c : ScanCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.image, 1, 50, "TVR-B450 GAMING"), c.expected);
    }
}

}  // namespace

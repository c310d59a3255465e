// The flash request: its static tables, the request path and the record
// bytes of the documented examples.
#include <gtest/gtest.h>
#include <string.h>

#include "app/flash_request.h"
#include "failing_new.h"
#include "firmware/smi_variable_service.h"
#include "hw/hardware_io.h"
#include "platform/host/minimal_machine.h"
#include "tests/support/files.h"
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

TEST(FlashRequestTables, HoldTheirDocumentedValues) {
    EXPECT_STREQ(kFlashRequestName, "QelZQUtility");
    const Bytes guid = {0x96, 0xFC, 0xD1, 0xBB, 0x5D, 0x03, 0xE6, 0x41, 0xA7, 0x9C, 0x7C, 0x5F, 0x9D, 0xAC, 0x51, 0x08};
    EXPECT_EQ(Bytes(kFlashRequestGuid, kFlashRequestGuid + kFlashRequestGuidSize), guid);
    EXPECT_EQ(kFlashRequestAttributes, 7u);

    struct Expected {
        bool UtilityOptions::*option;
        uint16_t bit;
    };
    const Expected expected[] = {
        {&UtilityOptions::qtAging, 0x0001},   {&UtilityOptions::noCheck, 0x0002},   {&UtilityOptions::updateMe, 0x0004},
        {&UtilityOptions::allFlags, 0x0008},  {&UtilityOptions::updateGbe, 0x0010}, {&UtilityOptions::burnHole, 0x0020},
        {&UtilityOptions::qelOption, 0x8000},
    };
    ASSERT_EQ(kFlashRequestFlagCount, 7);
    for (const Expected& e : expected) {
        UtilityOptions options;
        options.*e.option = true;
        EXPECT_EQ(FlashRequestFlags(options), e.bit);
    }
}

TEST(FlashRequestFlags, RunOnlyOptionsSetNoBit) {
    UtilityOptions options;
    EXPECT_EQ(FlashRequestFlags(options), 0);
    options.silent = true;
    options.romGiven = true;
    options.reboot = false;
    EXPECT_EQ(FlashRequestFlags(options), 0);
}

TEST(FlashRequestFlags, EveryOptionGives803F) {
    UtilityOptions options;
    options.qtAging = options.noCheck = options.updateMe = options.allFlags = true;
    options.updateGbe = options.burnHole = options.qelOption = true;
    EXPECT_EQ(FlashRequestFlags(options), 0x803F);
}

// DOS as the request path sees it: INT 21h 60h answers `canonical` for every
// path, or fails when it is null.
class TrueNameMachine : public platform::MinimalMachine {
public:
    explicit TrueNameMachine(const char* canonical) : canonical_(canonical) { platform::SetMachine(this); }
    ~TrueNameMachine() override { platform::SetMachine(nullptr); }
    bool TrueName(const char*, char* out, uint16_t size) override {
        if (canonical_ == nullptr || strlen(canonical_) >= size) return false;
        strcpy(out, canonical_);
        return true;
    }

private:
    const char* canonical_;
};

// The request names the file DOS wrote: its canonical name, when DOS gives
// one that starts at a drive's root.
TEST(MakeRequestPath, IsTheCanonicalNameWithoutItsDrive) {
    TrueNameMachine dos("C:\\UTIL\\FIRMWARE\\DOSROM");
    for (const char* staging : {"C:\\UTIL\\FIRMWARE2021\\DOSROM", "c:\\util\\firmware.\\dosrom", "\\UTIL\\X\\DOSROM"}) {
        EXPECT_STREQ(MakeRequestPath(String(staging)).CStr(), "\\UTIL\\FIRMWARE\\DOSROM") << staging;
    }
    // A name that is no drive's path (a network redirector's) is not used.
    TrueNameMachine redirector("\\\\SERVER\\SHARE\\DOSROM");
    EXPECT_STREQ(MakeRequestPath(String("N:\\UTIL\\DOSROM")).CStr(), "\\UTIL\\DOSROM");
}

struct PathCase {
    const char* stagingPath;
    const char* requestPath;
};

// Without a canonical name: the path as DOS reads it.
class MakeRequestPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(MakeRequestPathTest, DropsTheDriveAndCutsAsDosDoes) {
    TrueNameMachine noCanonicalNames(nullptr);
    String path = MakeRequestPath(String(GetParam().stagingPath));
    EXPECT_STREQ(path.CStr(), GetParam().requestPath);
    EXPECT_EQ(path.Length(), static_cast<int16_t>(strlen(GetParam().requestPath)));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MakeRequestPathTest,
    testing::Values(PathCase{"C:\\UTIL\\DOSROM", "\\UTIL\\DOSROM"}, PathCase{"c:\\util\\dosrom", "\\UTIL\\DOSROM"},
                    PathCase{"\\DOSROM", "\\DOSROM"}, PathCase{"D:\\IMG\\DOSROM", "\\IMG\\DOSROM"},
                    PathCase{"A:\\DOSROM", "\\DOSROM"},
                    PathCase{"C:\\UTIL\\FIRMWARE2021\\DOSROM", "\\UTIL\\FIRMWARE\\DOSROM"},
                    PathCase{"C:\\UTIL\\FIRMWARE.\\DOSROM", "\\UTIL\\FIRMWARE\\DOSROM"},
                    PathCase{"C:\\UTIL\\firmware\\..\\FIRMWARE\\DOSROM", "\\UTIL\\FIRMWARE\\DOSROM"},
                    PathCase{"C:\\UTIL\\.\\BIOS2021.ROMS\\DOSROM", "\\UTIL\\BIOS2021.ROM\\DOSROM"},
                    PathCase{"C:/UTIL//DOSROM", "\\UTIL\\DOSROM"},
                    // a relative path stays relative
                    PathCase{"A:FIRMWARE2021\\DOSROM", "FIRMWARE\\DOSROM"},
                    // no name DOS could have written: the path as typed
                    PathCase{"C:\\..\\DOSROM", "\\..\\DOSROM"},
                    PathCase{"C:\\UTIL\\A+B\\DOSROM", "\\UTIL\\A+B\\DOSROM"}));

Bytes Request(const UtilityOptions& options, uint32_t imageOffset, const char* requestPath) {
    uint32_t length = 0;
    uint8_t* request = BuildFlashRequest(options, imageOffset, String(requestPath), length);
    if (request == nullptr) return Bytes();
    Bytes bytes(request, request + length);
    delete[] request;
    return bytes;
}

Bytes Ucs2(const char* text) {
    Bytes bytes;
    for (const char* p = text; *p != 0; ++p) {
        bytes.push_back(static_cast<uint8_t>(*p));
        bytes.push_back(0);
    }
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BuildFlashRequest, RomGivenNoOtherOption) {
    UtilityOptions options;
    options.romGiven = true;
    Bytes expected = Concat({0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00},
                            {0x5C, 0x00, 0x55, 0x00, 0x54, 0x00, 0x49, 0x00, 0x4C, 0x00, 0x5C, 0x00,
                             0x44, 0x00, 0x4F, 0x00, 0x53, 0x00, 0x52, 0x00, 0x4F, 0x00, 0x4D, 0x00});
    EXPECT_EQ(Request(options, 24, "\\UTIL\\DOSROM"), expected);
    EXPECT_EQ(expected.size(), 33u);
}

TEST(BuildFlashRequest, HeaderCarriesFlagsSizeAndOffset) {
    UtilityOptions cAll;
    cAll.qtAging = cAll.allFlags = cAll.noCheck = true;
    EXPECT_EQ(Request(cAll, 24, "\\UTIL\\DOSROM"),
              Concat({0x02, 0x0B, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}, Ucs2("\\UTIL\\DOSROM")));

    UtilityOptions qel;
    qel.qelOption = true;
    EXPECT_EQ(Request(qel, 0x00019469, "\\DOSROM"),
              Concat({0x02, 0x00, 0x80, 0x17, 0x69, 0x94, 0x01, 0x00, 0x00}, Ucs2("\\DOSROM")));
}

TEST(BuildFlashRequest, TotalSizeKeepsTheLowEightBits) {
    // 124 characters: 9 + 248 = 257 bytes, totalSize 01h
    std::string longPath(124, 'A');
    Bytes request = Request(UtilityOptions(), 24, longPath.c_str());
    ASSERT_EQ(request.size(), 257u);
    EXPECT_EQ(request[3], 0x01);
}

// A service that found no command port stores nothing and makes no SMI; nor
// does a request that could not be built.
TEST(WriteFlashRequest, FailsWithoutACommandPortOrARequest) {
    vboard::Profile profile = vboard::DefaultProfile();
    profile.acpi.reset();
    vboard::Board board(profile);
    vboard::ActiveBoard active(board);
    HardwareIo io;
    SmiVariableService service(io);
    ASSERT_EQ(service.smiCommandPort, SmiVariableService::kNoCommandPort);
    uint8_t request[9] = {2};
    EXPECT_FALSE(WriteFlashRequest(service, request, sizeof request));
    EXPECT_FALSE(WriteFlashRequest(service, nullptr, sizeof request));
    EXPECT_TRUE(board.SmiLog().empty());
    EXPECT_TRUE(board.Nvram().Variables().empty());
}

// A command port, but no storage for the variable's UCS-2 name: no SMI is
// made, yet a request an earlier run stored may still be there, so it does
// not count as withdrawn.
TEST(WithdrawFlashRequest, NoStorageForTheNameIsNoWithdrawal) {
    const vboard::Guid guid = {0x96, 0xFC, 0xD1, 0xBB, 0x5D, 0x03, 0xE6, 0x41,
                               0xA7, 0x9C, 0x7C, 0x5F, 0x9D, 0xAC, 0x51, 0x08};
    vboard::Board board;
    vboard::NvramVariable v;
    v.name = u"QelZQUtility";
    v.guid = guid;
    v.attributes = 7;
    v.data = {0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00};
    board.Nvram().Set(v);
    bool withdrawn = true;
    int failures = 0;
    {
        vboard::ActiveBoard active(board);
        HardwareIo io;
        SmiVariableService service(io);
        ASSERT_NE(service.smiCommandPort, SmiVariableService::kNoCommandPort);
        FailingArrayAllocation failing((strlen(kFlashRequestName) + 1) * 2);
        withdrawn = WithdrawFlashRequest(service);
        failures = failing.Failures();
    }
    EXPECT_GE(failures, 1);
    EXPECT_FALSE(withdrawn);
    EXPECT_TRUE(board.SmiLog().empty());
    EXPECT_NE(board.Nvram().Find(std::string("QelZQUtility"), guid), nullptr);
}

}  // namespace

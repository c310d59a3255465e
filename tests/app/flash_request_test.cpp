// The flash request: its static tables, the request path and the record
// bytes of the documented examples.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "app/flash_request.h"
#include "failing_new.h"
#include "firmware/acpi_tables.h"
#include "firmware/smi_variable_service.h"
#include "hw/hardware_io.h"
#include "platform/host/minimal_machine.h"
#include "tests/firmware/firmware_board.h"
#include "tests/support/files.h"
#include "tests/support/request_variable.h"
#include "tests/support/utility_records.h"
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

TEST(FlashRequestTables, HoldTheirDocumentedValues) {
    EXPECT_STREQ(kFlashRequestName, kRequestName);
    EXPECT_EQ(Bytes(kFlashRequestGuid, kFlashRequestGuid + kFlashRequestGuidSize),
              Bytes(kRequestGuid.begin(), kRequestGuid.end()));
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
    vboard::Board board;
    board.Nvram().Set(RequestVariable({0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}));
    SmiResult withdrawal = {SmiStatus::kDone, 0};
    int failures = 0;
    {
        vboard::ActiveBoard active(board);
        HardwareIo io;
        SmiVariableService service(io);
        ASSERT_NE(service.smiCommandPort, SmiVariableService::kNoCommandPort);
        FailingArrayAllocation failing((strlen(kFlashRequestName) + 1) * 2);
        withdrawal = WithdrawFlashRequest(service);
        failures = failing.Failures();
    }
    EXPECT_GE(failures, 1);
    EXPECT_FALSE(NoRequestLeft(withdrawal));
    EXPECT_EQ(withdrawal.status, SmiStatus::kNoMemory);
    EXPECT_TRUE(board.SmiLog().empty());
    EXPECT_NE(FindRequest(board.Nvram()), nullptr);
}

// ---- unpacking --------------------------------------------------------------

// The documented example: "/ROM:" and no other option, C:\UTIL\DOSROM.
const Bytes kRomRequest = Concat({0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}, Ucs2("\\UTIL\\DOSROM"));

TEST(UnpackFlashRequest, GivesTheDocumentedFields) {
    FlashRequest r;
    ASSERT_TRUE(UnpackFlashRequest(kRomRequest.data(), static_cast<uint32_t>(kRomRequest.size()), r));
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.totalSize, 0x21);
    EXPECT_EQ(r.imageOffset, 24u);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.pathLength, 12);
    EXPECT_STREQ(r.path, "\\UTIL\\DOSROM");

    const Bytes qel = Concat({0x02, 0x00, 0x80, 0x17, 0x69, 0x94, 0x01, 0x00, 0x00}, Ucs2("\\DOSROM"));
    ASSERT_TRUE(UnpackFlashRequest(qel.data(), static_cast<uint32_t>(qel.size()), r));
    EXPECT_EQ(r.flags, 0x8000);
    EXPECT_EQ(r.imageOffset, 0x00019469u);
    EXPECT_STREQ(r.path, "\\DOSROM");
}

// What BuildFlashRequest packs comes back field for field, up to the longest
// path (whose totalSize wraps).
TEST(UnpackFlashRequest, UndoesBuildFlashRequest) {
    UtilityOptions every;
    every.qtAging = every.noCheck = every.updateMe = every.allFlags = true;
    every.updateGbe = every.burnHole = every.qelOption = true;
    const std::string longest(kFlashRequestMaxPath, 'A');
    for (const std::string& path : {std::string("\\UTIL\\DOSROM"), std::string("\\D"), longest}) {
        SCOPED_TRACE(path);
        Bytes bytes = Request(every, 0x12345678, path.c_str());
        FlashRequest r;
        ASSERT_TRUE(UnpackFlashRequest(bytes.data(), static_cast<uint32_t>(bytes.size()), r));
        EXPECT_EQ(r.flags, 0x803F);
        EXPECT_EQ(r.imageOffset, 0x12345678u);
        EXPECT_EQ(r.totalSize, static_cast<uint8_t>(9 + 2 * path.size()));
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(r.pathLength, path.size());
    }
}

struct MalformedCase {
    const char* what;
    Bytes bytes;
};

// No record the utility writes: the header's fields are still there to read.
class MalformedRequest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRequest, IsNotWellFormed) {
    const Bytes& bytes = GetParam().bytes;
    FlashRequest r;
    EXPECT_FALSE(UnpackFlashRequest(bytes.data(), static_cast<uint32_t>(bytes.size()), r));
    if (bytes.size() >= 9) {
        EXPECT_EQ(r.imageOffset, Le32At(bytes, 4));
    }
    EXPECT_LE(r.pathLength, kFlashRequestMaxPath);
    // Never cut short by a NUL unit.
    EXPECT_EQ(strlen(r.path), r.pathLength);
}

Bytes With(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

const MalformedCase kMalformed[] = {
    {"ShorterThanItsHeader", Bytes(kRomRequest.begin(), kRomRequest.begin() + 8)},
    {"NoPath", {0x02, 0x00, 0x00, 0x09, 0x18, 0x00, 0x00, 0x00, 0x00}},
    {"HalfAUnit", With(Concat(kRomRequest, {0x41}), 3, 0x22)},
    {"Version3", With(kRomRequest, 0, 0x03)},
    {"TotalSizeOff", With(kRomRequest, 3, 0x20)},
    {"Reserved", With(kRomRequest, 8, 0x01)},
    {"UnknownFlag", With(kRomRequest, 1, 0x40)},
    {"WideUnit", With(kRomRequest, 10, 0x01)},
    {"NulUnit", With(kRomRequest, 15, 0x00)},
    {"LongerThanAnyPath",
     Concat({0x02, 0x00, 0x00, static_cast<uint8_t>(9 + 2 * (kFlashRequestMaxPath + 1)), 0x18, 0x00, 0x00, 0x00, 0x00},
            Ucs2(std::string(kFlashRequestMaxPath + 1, 'A').c_str()))},
};

INSTANTIATE_TEST_SUITE_P(Records, MalformedRequest, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.what);
                         });

// The tests' own encoder and decoder, which the whole runs are checked
// with, on the documented examples.
TEST(FlashRequestOracle, EncodesAndDecodesTheDocumentedExamples) {
    EXPECT_EQ(EncodeFlashRequest(0x0000, 24, "\\UTIL\\DOSROM"), kRomRequest);
    EXPECT_EQ(EncodeFlashRequest(0x000B, 24, "\\UTIL\\DOSROM"),
              Concat({0x02, 0x0B, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}, Ucs2("\\UTIL\\DOSROM")));
    EXPECT_EQ(EncodeFlashRequest(0x8000, 0x00019469, "\\DOSROM"),
              Concat({0x02, 0x00, 0x80, 0x17, 0x69, 0x94, 0x01, 0x00, 0x00}, Ucs2("\\DOSROM")));
    FlashRequestFields fields;
    std::string problem;
    ASSERT_TRUE(DecodeFlashRequest(kRomRequest, fields, problem)) << problem;
    EXPECT_EQ(fields.flags, 0);
    EXPECT_EQ(fields.totalSize, 0x21);
    EXPECT_EQ(fields.imageOffset, 24u);
    EXPECT_EQ(fields.path, "\\UTIL\\DOSROM");
    // (no path, or one longer than any the utility writes, is the utility's
    // own limit, not the layout's)
    for (const MalformedCase& c : kMalformed) {
        const std::string what = c.what;
        if (what == "NoPath" || what == "LongerThanAnyPath") continue;
        EXPECT_FALSE(DecodeFlashRequest(c.bytes, fields, problem)) << what;
    }
}

// ---- the stored request: read and deleted ------------------------------------

// "/GBE", imageOffset 00019469h, \UTIL\DOSROM.
const Bytes kStoredRequest = Concat({0x02, 0x10, 0x00, 0x21, 0x69, 0x94, 0x01, 0x00, 0x00}, Ucs2("\\UTIL\\DOSROM"));

enum class Firmware { kAnswers, kSilent, kNoPort };
enum class Memory { kEnough, kNoName, kNoDirectory };
enum class Stored { kNone, kRequest, kTooLong, kMalformed };

// The board: what answers, what is stored, what storage fails.
struct Setup {
    Firmware firmware;
    std::vector<uint8_t> statuses;  // scripted answers of the first calls
    Memory memory;
    Stored stored;
};

// What a read or a delete ends with, and the SMIs it made.
struct Ending {
    SmiStatus status;
    uint8_t code;
    std::vector<uint16_t> calls;
};

struct StoredCase {
    const char* name;
    Setup setup;
    Ending read;  // ReadFlashRequest's
    bool unpacked;
    Ending deleted;  // DeleteFlashRequest's, on a board as it was
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredRequestTest : public FirmwareBoardTest, public testing::WithParamInterface<StoredCase> {
protected:
    // A fresh board as the case has it, and a service on it.
    std::unique_ptr<SmiVariableService> Prepare() {
        const StoredCase& c = GetParam();
        vboard::Profile profile = vboard::DefaultProfile();
        profile.smi->handler = c.setup.firmware != Firmware::kSilent;
        profile.smi->statuses = c.setup.statuses;
        if (c.setup.firmware == Firmware::kNoPort) profile.acpi->smiCommandPort = 0;
        UseProfile(profile);
        if (c.setup.stored != Stored::kNone) {
            board().Nvram().Set(RequestVariable(StoredData()));
        }
        std::unique_ptr<FailingObjectAllocation> noDirectory;
        if (c.setup.memory == Memory::kNoDirectory)
            noDirectory = std::make_unique<FailingObjectAllocation>(sizeof(AcpiTables));
        std::unique_ptr<SmiVariableService> service(new (std::nothrow) SmiVariableService(io()));
        if (noDirectory) {
            EXPECT_EQ(noDirectory->Failures(), 1);
        }
        return service;
    }
    Bytes StoredData() const {
        switch (GetParam().setup.stored) {
        case Stored::kTooLong:
            return Bytes(kFlashRequestMaxSize + 1, 0x41);
        case Stored::kMalformed:
            return With(kStoredRequest, 0, 0x03);
        default:
            return kStoredRequest;
        }
    }
    // The request as the board holds it; empty when there is none.
    Bytes Held() {
        const vboard::NvramVariable* v = FindRequest(board().Nvram());
        return v == nullptr ? Bytes() : v->data;
    }
    std::vector<uint16_t> Calls() {
        std::vector<uint16_t> calls;
        for (const vboard::SmiExchange& x : board().SmiLog()) calls.push_back(x.regs.ax);
        return calls;
    }
    // The name's UCS-2 copy cannot be had while one lives.
    std::unique_ptr<FailingArrayAllocation> NameFailing() {
        if (GetParam().setup.memory != Memory::kNoName) return nullptr;
        return std::make_unique<FailingArrayAllocation>((strlen(kFlashRequestName) + 1) * 2);
    }
};

TEST_P(StoredRequestTest, ReadFindsWhatIsStored) {
    const StoredCase& c = GetParam();
    std::unique_ptr<SmiVariableService> service = Prepare();
    ASSERT_TRUE(service);
    const Bytes before = Held();
    StoredFlashRequest stored;
    SmiResult result;
    {
        auto failing = NameFailing();
        result = ReadFlashRequest(*service, stored);
    }
    EXPECT_EQ(result.status, c.read.status);
    EXPECT_EQ(result.code, c.read.code);
    EXPECT_EQ(stored.unpacked, c.unpacked);
    EXPECT_EQ(Calls(), c.read.calls);
    EXPECT_EQ(Held(), before) << "a read changed what is stored";
    if (c.read.status == SmiStatus::kDone && c.setup.stored != Stored::kTooLong) {
        EXPECT_EQ(stored.length, StoredData().size());
    } else {
        EXPECT_EQ(stored.length, 0u);
    }
    if (c.unpacked) {
        EXPECT_EQ(stored.request.flags, 0x0010);
        EXPECT_EQ(stored.request.imageOffset, 0x00019469u);
        EXPECT_STREQ(stored.request.path, "\\UTIL\\DOSROM");
    }
    // The get offers room for the longest request.
    for (const vboard::SmiExchange& x : board().SmiLog()) {
        if (x.block.size() == kSmiBlockSize) {
            EXPECT_EQ(Le32At(x.block, kSmiBlockDataSizeOffset), kFlashRequestMaxSize);
        }
    }
}

TEST_P(StoredRequestTest, DeleteFollowsTheWithdrawalsRule) {
    const StoredCase& c = GetParam();
    std::unique_ptr<SmiVariableService> service = Prepare();
    ASSERT_TRUE(service);
    const Bytes before = Held();
    SmiResult result;
    {
        auto failing = NameFailing();
        result = DeleteFlashRequest(*service);
    }
    EXPECT_EQ(result.status, c.deleted.status);
    EXPECT_EQ(result.code, c.deleted.code);
    EXPECT_EQ(Calls(), c.deleted.calls);
    bool gone = result.status == SmiStatus::kDone || result.status == SmiStatus::kAbsent;
    EXPECT_EQ(Held(), gone ? Bytes() : before);
    // A set without data, under the request's attributes.
    for (const vboard::SmiExchange& x : board().SmiLog()) {
        if (x.block.size() != kSmiBlockSize) continue;
        EXPECT_EQ(Le32At(x.block, kSmiBlockDataSizeOffset), 0u);
        EXPECT_EQ(Le32At(x.block, kSmiBlockAttributesOffset), kFlashRequestAttributes);
    }
}

constexpr uint16_t kGet = kSmiGetVariable;
constexpr uint16_t kSet = kSmiSetVariable;

const StoredCase kStoredCases[] = {
    {"Stored",
     {Firmware::kAnswers, {}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kDone, 0x00, {kGet}},
     true,
     {SmiStatus::kDone, 0x00, {kSet}}},
    {"NoneStored",
     {Firmware::kAnswers, {}, Memory::kEnough, Stored::kNone},
     {SmiStatus::kAbsent, 0x0E, {kGet}},
     false,
     {SmiStatus::kAbsent, 0x0E, {kSet}}},
    {"BusyOnce",
     {Firmware::kAnswers, {0x87}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kDone, 0x00, {kGet, kGet}},
     true,
     {SmiStatus::kDone, 0x00, {kSet, kSet}}},
    {"BusyTwice",
     {Firmware::kAnswers, {0x87, 0x87}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kBusy, 0x87, {kGet, kGet}},
     false,
     {SmiStatus::kBusy, 0x87, {kSet, kSet}}},
    {"Refused",
     {Firmware::kAnswers, {0x09}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kRefused, 0x09, {kGet}},
     false,
     {SmiStatus::kRefused, 0x09, {kSet}}},
    {"NoAnswer",
     {Firmware::kSilent, {}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kNoAnswer, 0x01, {kGet}},
     false,
     {SmiStatus::kNoAnswer, 0x03, {kSet}}},
    {"NoCommandPort",
     {Firmware::kNoPort, {}, Memory::kEnough, Stored::kRequest},
     {SmiStatus::kNoCommandPort, 0x00, {}},
     false,
     {SmiStatus::kNoCommandPort, 0x00, {}}},
    {"NoMemoryForTheName",
     {Firmware::kAnswers, {}, Memory::kNoName, Stored::kRequest},
     {SmiStatus::kNoMemory, 0x00, {}},
     false,
     {SmiStatus::kNoMemory, 0x00, {}}},
    {"NoMemoryForTheDirectory",
     {Firmware::kAnswers, {}, Memory::kNoDirectory, Stored::kRequest},
     {SmiStatus::kNoMemory, 0x00, {}},
     false,
     {SmiStatus::kNoMemory, 0x00, {}}},
    // Something is stored under the name that is no request: it is there
    // (to be deleted), but there is nothing to go by.
    {"TooLongForARequest",
     {Firmware::kAnswers, {}, Memory::kEnough, Stored::kTooLong},
     {SmiStatus::kDone, 0x05, {kGet}},
     false,
     {SmiStatus::kDone, 0x00, {kSet}}},
    {"Malformed",
     {Firmware::kAnswers, {}, Memory::kEnough, Stored::kMalformed},
     {SmiStatus::kDone, 0x00, {kGet}},
     false,
     {SmiStatus::kDone, 0x00, {kSet}}},
};

INSTANTIATE_TEST_SUITE_P(Boards, StoredRequestTest, testing::ValuesIn(kStoredCases),
                         [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

}  // namespace

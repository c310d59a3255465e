// Whole runs in process on boards that are not lenient: a memory manager
// (virtual-8086 mode), a write-behind disk cache, and firmware that answers
// the withdrawal's get in each way.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "firmware/smi_variable_service.h"
#include "tests/support/utility_records.h"
#include "tests/support/files.h"
#include "tests/support/request_variable.h"
#include "tests/support/messages.h"
#include "tests/faults/request_invariant.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

// An image the default board accepts: its model, version 1.70.
Bytes BoardImage() {
    Bytes image = Filler(40000);
    Plant(image, 1024, SampleIdRecord());
    return image;
}

struct RunEnd {
    int status = -1;  // -1: the warm boot
    std::string out;
};

// A drive C: with C:\UTIL\BIOS.BIN, and optionally an earlier run's
// DOSROM and request.
class StrictBoard : public testing::Test {
protected:
    void Prepare(const vboard::Profile& profile, bool earlier) {
        std::filesystem::create_directory(drive / "UTIL");
        image = BoardImage();
        WriteBytes(drive / "UTIL/BIOS.BIN", image);
        board = std::make_unique<vboard::Board>(profile);
        board->MapDrive('C', drive.Path());
        if (!earlier) return;
        earlierImage = Filler(3000, 5);
        WriteBytes(drive / "UTIL/DOSROM", ExpectedRomDosrom(earlierImage));
        board->Nvram().Set(RequestVariable(EncodeFlashRequest(0x0010, 24, kDosromPath)));
    }

    RunEnd Run(std::vector<const char*> args) {
        std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(nullptr);
        RunEnd end;
        testing::internal::CaptureStdout();
        {
            vboard::ActiveBoard active(*board);
            try {
                end.status = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
            } catch (const vboard::WarmBootReached&) {
            }
            ReleaseGlobals();  // what an early exit leaves to the process end
        }
        fflush(stdout);
        end.out = testing::internal::GetCapturedStdout();
        return end;
    }

    // The request stored now; empty when there is none.
    Bytes StoredRequest() {
        const vboard::NvramVariable* v = FindRequest(board->Nvram());
        return v == nullptr ? Bytes() : v->data;
    }

    ScratchFolder drive;
    std::unique_ptr<vboard::Board> board;
    Bytes image;
    Bytes earlierImage;
};

// ---- a memory manager --------------------------------------------------------

vboard::Profile V86Board() {
    vboard::Profile p = vboard::DefaultProfile();
    p.cpu.v86 = true;
    return p;
}

TEST_F(StrictBoard, UnderAMemoryManagerNothingIsTouched) {
    Prepare(V86Board(), true);
    const Bytes requestBefore = StoredRequest();
    RunEnd end = Run({"/ROM:BIOS.BIN", "/NR"});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.out, msg::Line(msg::kMemoryManager));
    EXPECT_TRUE(board->PortTrace().empty()) << "a port was read or written";
    EXPECT_FALSE(board->FlatMode());
    EXPECT_FALSE(board->A20Open());
    EXPECT_TRUE(board->MsrLog().empty());
    EXPECT_TRUE(board->SmiLog().empty());
    EXPECT_EQ(board->OperationCount(), 0u) << "a file was changed";
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), ExpectedRomDosrom(earlierImage));
    EXPECT_EQ(StoredRequest(), requestBefore);
    EXPECT_EQ(board->Nvram().Variables().size(), 1u);
}

TEST_F(StrictBoard, UnderAMemoryManagerTheUsageStillComesFirst) {
    Prepare(V86Board(), false);
    RunEnd end = Run({"/?", "/S"});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.out.rfind(msg::kUsageLines[0], 0), 0u) << end.out;
    EXPECT_EQ(end.out.find("memory manager"), std::string::npos);
}

// ---- a write-behind disk cache --------------------------------------------------

vboard::Profile WriteBehindBoard() {
    vboard::Profile p = vboard::DefaultProfile();
    p.disk.cache = vboard::DiskCache::kWriteBehind;
    return p;
}

// Without "/NR" the restart loses what the cache still holds; with it the
// run ends right after the request: in both, DOSROM must be on the disk.
TEST_F(StrictBoard, WithAWriteBehindCacheDosromReachesTheDisk) {
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "warm boot" : "/NR");
        Prepare(WriteBehindBoard(), true);
        std::vector<const char*> args = {"/ROM:BIOS.BIN", "/S"};
        if (!restart) args.push_back("/NR");
        RunEnd end = Run(args);
        EXPECT_EQ(end.status, restart ? -1 : 0);
        EXPECT_EQ(board->ResetJumped(), restart);
        EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), ExpectedRomDosrom(image));
        EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0, 24, kDosromPath));
    }
}

// ---- the withdrawal's get, answered each way ----------------------------------------

enum class Request { kNone, kEarlier, kMine };
enum class Port { kAnswers, kSilent, kNone, kNoAcpi };

// A status script runs first; the board's own handler answers every call
// after it (so a delete finds what is really stored).
struct WithdrawRun {
    const char* name;
    bool earlier;  // an earlier run's request and DOSROM
    Port port;
    std::vector<uint8_t> statuses;  // scripted answers of the first SMIs
    int status;
    msg::Message lastLine;           // with its end of line
    std::vector<uint16_t> commands;  // of the SMIs, in order
    Request after;
    bool dosromStaged;      // else DOSROM is left as it was (the earlier one, or none)
    bool invariant = true;  // the stored request names a complete DOSROM of its own image
};

void PrintTo(const WithdrawRun& c, std::ostream* out) { *out << c.name; }

constexpr uint16_t kGet = kSmiGetVariable;
constexpr uint16_t kSet = kSmiSetVariable;
constexpr msg::Message kDone = msg::kSetDone;
constexpr msg::Message kFail = msg::kSetFailed;

class Withdrawal : public StrictBoard, public testing::WithParamInterface<WithdrawRun> {};

TEST_P(Withdrawal, AsksFirstAndDeletesOnlyAStoredRequest) {
    const WithdrawRun& c = GetParam();
    vboard::Profile profile = vboard::DefaultProfile();
    profile.smi->handler = c.port != Port::kSilent;
    profile.smi->statuses = c.statuses;
    if (c.port == Port::kNone) profile.acpi->smiCommandPort = 0;  // an FACP without SMI_CMD
    if (c.port == Port::kNoAcpi) profile.acpi.reset();
    Prepare(profile, c.earlier);
    RunEnd end = Run({"/ROM:BIOS.BIN", "/NR"});
    EXPECT_EQ(end.status, c.status);
    const std::string lastLine = msg::Line(c.lastLine);
    EXPECT_GE(end.out.size(), lastLine.size());
    EXPECT_EQ(end.out.substr(end.out.size() - std::min(end.out.size(), lastLine.size())), lastLine) << end.out;
    std::vector<uint16_t> commands;
    for (const vboard::SmiExchange& x : board->SmiLog()) commands.push_back(x.regs.ax);
    EXPECT_EQ(commands, c.commands);
    switch (c.after) {
    case Request::kNone:
        EXPECT_EQ(StoredRequest(), Bytes());
        break;
    case Request::kEarlier:
        EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0010, 24, kDosromPath));
        break;
    case Request::kMine:
        EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0, 24, kDosromPath));
        break;
    }
    const Bytes before = c.earlier ? ExpectedRomDosrom(earlierImage) : Bytes();
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), c.dosromStaged ? ExpectedRomDosrom(image) : before);
    if (c.after != Request::kNone) {
        std::vector<KnownRequest> known = {
            {"the earlier request", EncodeFlashRequest(0x0010, 24, kDosromPath), earlierImage},
            {"this run's request", EncodeFlashRequest(0, 24, kDosromPath), image}};
        InvariantReport report = CheckRequestData(StoredRequest(), drive.Path(), known);
        EXPECT_EQ(report.holds, c.invariant) << report.failure;
    }
}

// Each case alone and after an earlier run's request (the real handler
// answers the zero-size buffer with 05h when one is stored).
const WithdrawRun kWithdrawRuns[] = {
    {"NoEarlierRequest", false, Port::kAnswers, {}, 0, kDone, {kGet, kSet}, Request::kMine, true},
    {"AnEarlierRequestIsDeleted", true, Port::kAnswers, {}, 0, kDone, {kGet, kSet, kSet}, Request::kMine, true},
    {"NotFound", false, Port::kAnswers, {0x0E}, 0, kDone, {kGet, kSet}, Request::kMine, true},
    // 05h with nothing there: the delete finds nothing (0Eh), which is as good.
    {"BufferTooSmall", false, Port::kAnswers, {0x05}, 0, kDone, {kGet, kSet, kSet}, Request::kMine, true},
    // 87h on the get is retried once, as on the set: then 0Eh, or 05h.
    {"BusyGetThenNotFound", false, Port::kAnswers, {0x87}, 0, kDone, {kGet, kGet, kSet}, Request::kMine, true},
    {"BusyGetThenStoredAfterEarlier",
     true,
     Port::kAnswers,
     {0x87},
     0,
     kDone,
     {kGet, kGet, kSet, kSet},
     Request::kMine,
     true},
    // Busy twice says nothing sure: deleted (00h, or 0Eh when none is there).
    {"BusyGetTwice", false, Port::kAnswers, {0x87, 0x87}, 0, kDone, {kGet, kGet, kSet, kSet}, Request::kMine, true},
    {"BusyGetTwiceAfterEarlier",
     true,
     Port::kAnswers,
     {0x87, 0x87},
     0,
     kDone,
     {kGet, kGet, kSet, kSet},
     Request::kMine,
     true},
    // A status without a meaning for the get: deleted all the same.
    {"UndefinedGetStatus", false, Port::kAnswers, {0x09}, 0, kDone, {kGet, kSet, kSet}, Request::kMine, true},
    {"UndefinedGetStatusAfterEarlier",
     true,
     Port::kAnswers,
     {0x09},
     0,
     kDone,
     {kGet, kSet, kSet},
     Request::kMine,
     true},
    {"UndefinedGetStatusDeleteSays00h",
     false,
     Port::kAnswers,
     {0x09, 0x00},
     0,
     kDone,
     {kGet, kSet, kSet},
     Request::kMine,
     true},
    {"UndefinedGetStatusDeleteRefused",
     false,
     Port::kAnswers,
     {0x09, 0x09},
     1,
     kFail,
     {kGet, kSet},
     Request::kNone,
     false},
    {"UndefinedGetStatusDeleteRefusedAfterEarlier",
     true,
     Port::kAnswers,
     {0x09, 0x09},
     1,
     kFail,
     {kGet, kSet},
     Request::kEarlier,
     false},
    {"RefusedDeleteAfterEarlier", true, Port::kAnswers, {0x05, 0x09}, 1, kFail, {kGet, kSet}, Request::kEarlier, false},
    // Nothing answers at the port: the run ends before DOSROM is touched.
    {"SilentHandler", false, Port::kSilent, {}, 1, kFail, {kGet}, Request::kNone, false},
    {"SilentHandlerAfterEarlier", true, Port::kSilent, {}, 1, kFail, {kGet}, Request::kEarlier, false},
    // No command port, no FACP: no request can be stored on such a machine,
    // and the run goes on as without the service. An earlier request found
    // there was stored where a service answered: it stays, and it now
    // names this run's DOSROM.
    {"NoCommandPort", false, Port::kNone, {}, 1, kFail, {}, Request::kNone, true},
    {"NoCommandPortAfterEarlier", true, Port::kNone, {}, 1, kFail, {}, Request::kEarlier, true, false},
    {"NoAcpi", false, Port::kNoAcpi, {}, 1, kFail, {}, Request::kNone, true},
    {"NoAcpiAfterEarlier", true, Port::kNoAcpi, {}, 1, kFail, {}, Request::kEarlier, true, false},
    // The set's own retry, apart from the withdrawal's get.
    {"NotFoundThenBusyOnce", false, Port::kAnswers, {0x0E, 0x87}, 0, kDone, {kGet, kSet, kSet}, Request::kMine, true},
    {"NotFoundThenBusyTwice",
     false,
     Port::kAnswers,
     {0x0E, 0x87, 0x87},
     1,
     kFail,
     {kGet, kSet, kSet},
     Request::kNone,
     true},
};

INSTANTIATE_TEST_SUITE_P(Answers, Withdrawal, testing::ValuesIn(kWithdrawRuns),
                         [](const testing::TestParamInfo<WithdrawRun>& info) { return std::string(info.param.name); });

}  // namespace

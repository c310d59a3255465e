// Whole runs against the ways a real DOS fails that a lenient board never
// shows: a disk error that DOS puts to the program's critical-error handler
// (INT 24h), or without one to the user at its own "Abort, Retry, Ignore,
// Fail?" prompt; and a disk cache or TSR whose timer work sets the FS limit
// back in the middle of a burst of flat reads. Each natively and under
// --cpu (TOVRIN.EXE packed with the image), with and without an earlier
// run's request, and checked against the stored-request invariant.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/driver.h"
#include "tests/faults/request_invariant.h"
#include "tests/support/utility_records.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/profile_edit.h"
#include "tests/support/subprocess.h"
#include "vboard/board.h"

namespace {

namespace fs = std::filesystem;

constexpr char kImageSize[] = "256K";
constexpr int kRunLimitSeconds = 120;

using msg::kCopyFailed;
using msg::kSetDone;
using msg::kUnreadable;
const char kDosPrompt[] = "Abort, Retry, Ignore, Fail?";

// Where the disk error falls: a read of the image (the "/ROM:" file or the
// packed file) or a write of the new file beside DOSROM, in the image's
// part either way.
struct DiskErrorCase {
    const char* name;
    bool rom;          // "/ROM:UTIL\BIOS.BIN", else the packed file in UTIL
    const char* file;  // as [disk] critical_error names it
    uint32_t offset;
    bool write;
    const char* message;  // the step's own
};

const DiskErrorCase kDiskErrors[] = {
    {"RomImageRead", true, "BIOS.BIN", 70000, false, kUnreadable},
    {"PackedFileRead", false, "FLASH.EXE", 120000, false, kUnreadable},
    {"NewFileWrite", false, "DOSROM.NEW", 120000, true, kCopyFailed},
    {"RomNewFileWrite", true, "DOSROM.NEW", 70000, true, kCopyFailed},
};
const char* const kAnswers[] = {"ignore", "fail", "retry", "abort"};

void PrintTo(const DiskErrorCase& c, std::ostream* out) { *out << c.name; }

class WholeRun : public testing::Test {
protected:
    void SetUp() override {
        if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off)";
        ASSERT_TRUE(root.Ok());
        fs::create_directories(util);
        fs::create_directories(work);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", kImageSize, "-o", work + "/image.bin"}), 0);
        ASSERT_EQ(
            Tool({TOVRIN_MKIMAGE, "--size", "64K", "--version", "1.60", "--seed", "9", "-o", work + "/previous.bin"}),
            0);
        ASSERT_EQ(Tool({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, work + "/image.bin", "-o", work + "/packed.bin"}), 0);
        image = ReadBytes(work + "/image.bin");
        packed = ReadBytes(work + "/packed.bin");
        ASSERT_TRUE(WriteBytes(drive + "/FLASH.EXE", packed));
    }

    int Tool(const std::vector<std::string>& argv) {
        RunResult r = RunHostProgram(argv, work);
        EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
        return r.status;
    }

    RunResult Vm(const std::string& profile, bool cpu, const std::string& program,
                 const std::vector<std::string>& args) {
        RunResult r;
        if (!WriteText(work + "/board.toml", profile)) return r;
        std::vector<std::string> argv = {
            TOVRIN_VM, "--board",    work + "/board.toml", "--nvram",           work + "/nvram.toml",
            "--drive", "C=" + drive, "--screen",           work + "/screen.txt"};
        if (cpu) argv.push_back("--cpu");
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("/NR");
        return RunHostProgram(argv, work, kRunLimitSeconds);
    }

    // A completed run of another image in the same folder: its request and
    // its DOSROM are there when the run under test starts.
    void RunPrevious(bool cpu) {
        Bytes previous = ReadBytes(work + "/previous.bin");
        ASSERT_TRUE(WriteBytes(util + "/PREVIOUS.BIN", previous));
        RunResult r = Vm(DefaultProfile(), cpu, drive + "/FLASH.EXE", {"/ROM:UTIL\\PREVIOUS.BIN", "/GBE"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        known.push_back({"the previous run's request", EncodeFlashRequest(0x0010, 24, kDosromPath), previous});
    }

    // The program and arguments of a run of the packed file in UTIL, or of
    // "/ROM:UTIL\BIOS.BIN".
    void PlaceImage(bool rom, std::string& program, std::vector<std::string>& args) {
        if (rom) {
            ASSERT_TRUE(WriteBytes(util + "/BIOS.BIN", image));
            program = drive + "/FLASH.EXE";
            args = {"/ROM:UTIL\\BIOS.BIN"};
        } else {
            ASSERT_TRUE(WriteBytes(util + "/FLASH.EXE", packed));
            program = util + "/FLASH.EXE";
            args.clear();
        }
    }

    // This run's request as it would be stored, among the known ones.
    int KnowThisRun(bool rom) {
        const uint32_t offset = rom ? 24 : static_cast<uint32_t>(packed.size() - 32 - image.size());
        known.push_back({"this run's request", EncodeFlashRequest(0, offset, kDosromPath), image});
        return static_cast<int>(known.size()) - 1;
    }

    ScratchFolder root;
    const std::string drive = root / "C";
    const std::string util = root / "C/UTIL";
    const std::string work = root / "work";
    Bytes image;
    Bytes packed;
    std::vector<KnownRequest> known;
};

std::string CriticalErrorProfile(const DiskErrorCase& c, const char* answer) {
    return DefaultProfile() + "\n[disk]\ncritical_error = { file = \"" + c.file +
           "\", offset = " + std::to_string(c.offset) + ", operation = \"" + (c.write ? "write" : "read") +
           "\", answer = \"" + answer + "\" }\n";
}

// The run's own handler answers Fail whatever key the user would press:
// the call returns its error and the run ends with the step's message,
// before the withdrawal, so an earlier request and its DOSROM stay; DOS's
// prompt never shows.
class CriticalErrorTable : public WholeRun,
                           public testing::WithParamInterface<std::tuple<DiskErrorCase, const char*, bool, bool>> {};

TEST_P(CriticalErrorTable, EndsWithTheStepsMessage) {
    const auto& [c, answer, cpu, previous] = GetParam();
    if (previous) {
        RunPrevious(cpu);
        if (HasFatalFailure()) return;
    }
    std::string program;
    std::vector<std::string> args;
    PlaceImage(c.rom, program, args);
    if (HasFatalFailure()) return;
    const bool dosromWasThere = PathExists(util + "/DOSROM");
    const Bytes dosromBefore = ReadBytes(util + "/DOSROM");

    RunResult r = Vm(CriticalErrorProfile(c, answer), cpu, program, args);
    ASSERT_FALSE(r.hung) << "the run did not end";
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << "expected \"" << c.message << "\" in:\n" << r.out;
    EXPECT_EQ(r.out.find(kSetDone), std::string::npos) << r.out;
    EXPECT_EQ(ReadText(work + "/screen.txt").find(kDosPrompt), std::string::npos) << "DOS's own prompt showed";
    EXPECT_EQ(r.err.find("DOS ended the program"), std::string::npos) << r.err;

    const int mine = KnowThisRun(c.rom);
    InvariantReport report = CheckStoredRequest(work + "/nvram.toml", drive, known);
    EXPECT_TRUE(report.holds) << report.failure;
    EXPECT_NE(report.known, mine) << "a failed run stored its request";
    EXPECT_EQ(report.known, previous ? 0 : -1) << "the earlier request is not as it was";
    EXPECT_EQ(PathExists(util + "/DOSROM"), dosromWasThere) << "DOSROM was made or removed";
    EXPECT_EQ(ReadBytes(util + "/DOSROM"), dosromBefore) << "DOSROM was changed";
    EXPECT_FALSE(PathExists(util + "/DOSROM.NEW")) << "the new file is left";
}

std::string CriticalErrorName(const testing::TestParamInfo<std::tuple<DiskErrorCase, const char*, bool, bool>>& info) {
    std::string answer = std::get<1>(info.param);
    answer[0] = static_cast<char>(answer[0] - 'a' + 'A');
    return std::string(std::get<0>(info.param).name) + answer + (std::get<2>(info.param) ? "Cpu" : "") +
           (std::get<3>(info.param) ? "AfterPrevious" : "");
}

INSTANTIATE_TEST_SUITE_P(Runs, CriticalErrorTable,
                         testing::Combine(testing::ValuesIn(kDiskErrors), testing::ValuesIn(kAnswers), testing::Bool(),
                                          testing::Bool()),
                         CriticalErrorName);

// A timer tick with interrupts enabled sets the FS limit back: every burst
// of flat reads (the PCI probe, the identity scan, the ACPI walk) runs with
// interrupts masked from before its switch, so the run is as on any board.
class TimerResetsLimits : public WholeRun, public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(TimerResetsLimits, StagesAndStoresTheRequest) {
    const auto& [rom, cpu] = GetParam();
    std::string program;
    std::vector<std::string> args;
    PlaceImage(rom, program, args);
    if (HasFatalFailure()) return;
    RunResult r = Vm(DefaultProfile() + "\n[bios]\ntimer_resets_limits = true\n", cpu, program, args);
    ASSERT_FALSE(r.hung) << "the run did not end";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kSetDone), std::string::npos) << r.out;
    const int mine = KnowThisRun(rom);
    InvariantReport report = CheckStoredRequest(work + "/nvram.toml", drive, known);
    EXPECT_TRUE(report.holds) << report.failure;
    EXPECT_EQ(report.known, mine) << "the run's request is not stored";
}

INSTANTIATE_TEST_SUITE_P(Runs, TimerResetsLimits, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "Rom" : "Packed") +
                                    (std::get<1>(info.param) ? "Cpu" : "");
                         });

// In process, natively: the handler is gone again at every way out, and the
// log is committed before the warm boot, and only then.
TEST_F(WholeRun, TheHandlerIsRestoredAndTheLogCommittedBeforeTheWarmBoot) {
    ASSERT_TRUE(WriteBytes(util + "/FLASH.EXE", packed));
    struct Case {
        std::vector<const char*> args;
        bool warmBoot;
        int status;
    };
    const Case cases[] = {
        {{"C:\\UTIL\\FLASH.EXE"}, true, 0},
        {{"C:\\UTIL\\FLASH.EXE", "/NR"}, false, 0},
        {{"C:\\UTIL\\FLASH.EXE", "/ROM:NONE.BIN", "/NR"}, false, 1},  // no image file
        {{"C:\\UTIL\\FLASH.EXE", "/?"}, false, 1},
        {{"C:\\UTIL\\FLASH.EXE", "/CANCEL"}, false, 0},  // nothing pending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        vboard::Board board;
        board.MapDrive('C', drive);
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        int status = -1;
        bool warmBoot = false;
        testing::internal::CaptureStdout();
        {
            vboard::ActiveBoard active(board);
            try {
                status = UtilityMain(static_cast<int>(argv.size() - 1), argv.data());
            } catch (const vboard::WarmBootReached&) {
                warmBoot = true;
            }
            ReleaseGlobals();  // what the process end would free
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(warmBoot, c.warmBoot);
        if (!c.warmBoot) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_FALSE(board.CriticalHandlerInstalled()) << "the handler is left in place";
        EXPECT_EQ(board.StdoutCommits(), c.warmBoot ? 1u : 0u);
    }
}

}  // namespace

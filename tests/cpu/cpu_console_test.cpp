// The same run in one process both ways, where the board itself can be
// compared: every character that reached the screen with its colour, the
// cursor, the "pause" of the command processor and the warm boot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "tests/support/files.h"
#include "tests/support/subprocess.h"
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"

namespace {

// One parameter set for the fixture. The args go to the program after its own name, display shapes
// the board, and pause and restart are the results that the test expects.
struct ScreenCase {
    const char* name;
    std::vector<std::string> args;
    bool display;  // the board has a display adapter (a console log then colours the screen)
    bool pause;    // the command processor runs "pause"
    // True when the run must end in WarmBootReached rather than return by itself.
    bool restart;
};

// What one run left on its board.
struct BoardRun {
    std::string out;  // standard output, with DOS line ends
    bool warmBoot = false;
    std::vector<vboard::ConsoleChar> screen;
    ConsoleState console{};
    std::string nvram;
    Bytes dosrom;
};

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". An LF that already has its CR would get a
// second one, so pass only text with bare LFs.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

class SameScreenBothWays : public testing::TestWithParam<ScreenCase> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so both runs can count
    // on a packed FLASH.EXE in the work folder.
    void SetUp() override {
        if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off or failed)";
        ASSERT_EQ(
            RunProgram({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}, work.Path(), work.Path()).status, 0);
        ASSERT_EQ(RunProgram({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, work / "BIOS.BIN", "-o", work / "FLASH.EXE"},
                             work.Path(), work.Path())
                      .status,
                  0);
    }

    // A board with C: holding the packed file and a command processor.
    std::unique_ptr<vboard::Board> MakeBoard(const std::string& drive) {
        vboard::Profile profile = vboard::DefaultProfile();
        if (!GetParam().display) profile.displayStatus = 0xFF;
        auto board = std::make_unique<vboard::Board>(profile);
        std::filesystem::create_directories(drive + "/UTIL");
        // copy_file throws when the target exists, so each run needs a drive folder of its own:
        // "N" for the native run, "E" for the emulated one.
        std::filesystem::copy_file(work / "FLASH.EXE", drive + "/UTIL/FLASH.EXE");
        WriteBytes(drive + "/COMMAND.COM", Bytes(16, 0x90));
        board->MapDrive('C', drive);
        board->SetComspec("C:\\COMMAND.COM");
        // Both boards read the same descriptor. It stays open until TearDown, after both runs are
        // over.
        board->SetStdinDescriptor(input);
        return board;
    }

    void Collect(vboard::Board& board, const std::string& drive, BoardRun& run) {
        run.screen = board.ConsoleOutput();
        board.GetConsoleState(run.console);
        run.nvram = board.Nvram().SaveText();
        run.dosrom = ReadBytes(drive + "/UTIL/DOSROM");
    }

    BoardRun Native() {
        const std::string drive = work / "N";
        auto board = MakeBoard(drive);
        std::vector<std::string> args = {"C:\\UTIL\\FLASH.EXE"};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not grow or change from here on. With
        // "/C", argc is 2 and argv holds three entries, the last one null.
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        BoardRun run;
        testing::internal::CaptureStdout();
        {
            vboard::ActiveBoard active(*board);
            try {
                UtilityMain(static_cast<int>(args.size()), argv.data());
            } catch (const vboard::WarmBootReached&) {
                run.warmBoot = true;
            }
            // Runs after a normal return and after a warm boot alike, and while the board is still
            // the active one.
            ReleaseGlobals();  // what an early exit leaves to the process end
        }
        fflush(stdout);
        run.out = WithCrLf(testing::internal::GetCapturedStdout());
        Collect(*board, drive, run);
        return run;
    }

    BoardRun Emulated() {
        const std::string drive = work / "E";
        auto board = MakeBoard(drive);
        BoardRun run;
        int out = open((work / "out.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        vboard::cpu::DosStreams streams;
        streams.output = out;
        // The native text gets its CRs from WithCrLf, but the bytes of this run are compared as
        // they were written, so the command processor's lines need CR LF here.
        streams.commandCrLf = true;
        try {
            // The first path is where the host finds the file, the second is the DOS name that the
            // native run passes as argv[0].
            vboard::cpu::RunDosProgram(*board, {drive + "/UTIL/FLASH.EXE", "C:\\UTIL\\FLASH.EXE", GetParam().args},
                                       streams);
        } catch (const vboard::WarmBootReached&) {
            run.warmBoot = true;
        }
        close(out);
        Bytes bytes = ReadBytes(work / "out.bin");
        run.out.assign(bytes.begin(), bytes.end());
        Collect(*board, drive, run);
        return run;
    }

    void TearDown() override {
        // TearDown also runs after a skipped SetUp, because the descriptor is opened when the
        // fixture is constructed.
        if (input >= 0) close(input);
    }

    ScratchFolder work;
    int input = open("/dev/null", O_RDONLY);  // "pause" reads its key here
};

TEST_P(SameScreenBothWays, ScreenPauseAndRestartMatch) {
    BoardRun native = Native();
    BoardRun emulated = Emulated();

    EXPECT_EQ(emulated.out, native.out);
    EXPECT_EQ(emulated.warmBoot, native.warmBoot);
    // Fatal on purpose: the loop indexes both screens by the native size.
    ASSERT_EQ(emulated.screen.size(), native.screen.size());
    for (size_t i = 0; i < native.screen.size(); ++i) {
        EXPECT_EQ(emulated.screen[i].c, native.screen[i].c) << "character " << i;
        EXPECT_EQ(emulated.screen[i].attribute, native.screen[i].attribute) << "character " << i;
    }
    EXPECT_EQ(emulated.console.cursorColumn, native.console.cursorColumn);
    EXPECT_EQ(emulated.console.cursorRow, native.console.cursorRow);
    EXPECT_EQ(emulated.nvram, native.nvram);
    EXPECT_EQ(emulated.dosrom, native.dosrom);
    // What the run is about, so that two identical failures do not pass.
    EXPECT_FALSE(native.nvram.empty());
    EXPECT_EQ(native.warmBoot, GetParam().restart);
    // Checked both ways: the prompt must appear when pause is set and must be absent when it is
    // not, as with "/C".
    EXPECT_EQ(native.out.find("Press any key to continue . . .\r\n") != std::string::npos, GetParam().pause)
        << native.out;
    EXPECT_EQ(native.screen.empty(), !GetParam().display);
}

// The three flags are display, pause and restart, in that order. The names become test name
// suffixes, so they must be unique and hold only letters, digits and underscores.
const ScreenCase kScreenCases[] = {
    {"PauseThenWarmBoot", {}, true, true, true},
    {"QtAgingWarmBootWithoutPause", {"/C"}, true, false, true},
    {"NoRestart", {"/NR"}, true, false, false},
    {"NoDisplayPauseThenWarmBoot", {}, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, SameScreenBothWays, testing::ValuesIn(kScreenCases),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

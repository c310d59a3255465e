// tovrin-vm end to end, as a subprocess: options, exit statuses, DOS text
// output, the screen capture, the NVRAM file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/subprocess.h"
#include "vboard/profile.h"

namespace {

class TovrinVm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Ok());
        dir_ = scratch_.Path();
        mkdir((dir_ + "/util").c_str(), 0755);
        mkdir((dir_ + "/.capture").c_str(), 0755);
        Write("util/flash.exe", "MZ not really a program\n");
        Write("util/image.rom", std::string(256, '\xFF'));
    }

    void Write(const std::string& rel, const std::string& text) { WriteText(dir_ + "/" + rel, text); }

    // Runs tovrin-vm in the test's folder, which is its drive C:; standard
    // output goes to a file (not a terminal) in a folder that DOS cannot
    // see, standard input is empty.
    RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TOVRIN_VM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, dir_, dir_ + "/.capture");
    }

    ScratchFolder scratch_;
    std::string dir_;
};

// A run that gets all the way to the warm boot on any file: /X skips the
// model check and /ROM: stages the image with its own header.
const std::vector<std::string> kStagingRun = {"util/flash.exe", "/X", "/ROM:C:\\UTIL\\IMAGE.ROM"};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& run) {
    options.insert(options.end(), run.begin(), run.end());
    return options;
}

TEST_F(TovrinVm, PrintedDefaultBoardIsAcceptedUnchanged) {
    RunResult printed = Run({"--print-default-board"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, vboard::DefaultProfileText());
    Write("board.toml", printed.out);
    RunResult r = Run(With({"--board", "board.toml"}, kStagingRun));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
}

TEST_F(TovrinVm, HelpDescribesTheCommandLine) {
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: tovrin-vm [--board FILE] [--nvram FILE] [--drive X=DIR]... [--screen FILE] "
                         "[--report FILE] PROGRAM [ARG...]\n"),
              std::string::npos)
        << r.out;
}

TEST_F(TovrinVm, RefusalsExitWithStatus2AndAMessage) {
    Write("bad.toml", "[acpi]\nrsdp_address = 0xF6A08\n");
    Write("unknown.toml", "[identity]\nmodle = \"X\"\n");
    Write("bad-nvram.toml", "[[variable]]\nname = \"A\"\n");
    struct {
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {{"--bogus", "util/flash.exe"}, "unknown option --bogus"},
        {{"--board"}, "--board: a value is missing"},
        {{"--board=", "util/flash.exe"}, "--board: a value is missing"},
        {{}, "no PROGRAM given"},
        {{"--board", "bad.toml", "util/flash.exe"}, "bad.toml: acpi.rsdp_address"},
        {{"--board", "unknown.toml", "util/flash.exe"}, "unknown.toml: identity.modle: unknown key"},
        {{"--board", "missing.toml", "util/flash.exe"}, "missing.toml: no such file"},
        {{"util/missing.exe"}, "util/missing.exe: no such file"},
        {{"/etc/hostname"}, "lies under no mapped drive"},
        {{"--drive", "D", "util/flash.exe"}, "--drive wants X=DIR"},
        {{"--drive", "D=nowhere", "util/flash.exe"}, "no such folder"},
        {{"--nvram", "bad-nvram.toml", "util/flash.exe"}, "bad-nvram.toml: variable[0].guid"},
        {{"--power-cut", "0", "util/flash.exe"}, "--power-cut wants a count of 1 or more, not '0'"},
        {{"--power-cut", "-2", "util/flash.exe"}, "--power-cut wants a count of 1 or more, not '-2'"},
        {{"--power-cut", "3x", "util/flash.exe"}, "--power-cut wants a count of 1 or more, not '3x'"},
        {{"--power-cut"}, "--power-cut: a value is missing"},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("tovrin-vm: ", 0), 0u) << r.err;
    }
}

// Only the path under the drive is DOS's: the folder C: maps to (this
// test's scratch folder) may have any name.
TEST_F(TovrinVm, RefusesAProgramThatDosCouldNotName) {
    mkdir((dir_ + "/Long Folder").c_str(), 0755);
    struct {
        const char* program;
        const char* hidden;
    } const cases[] = {
        {"util/FlashUpdate2021.exe", "FlashUpdate2021.exe"},
        {"Long Folder/flash.exe", "Long Folder"},
        {"util/flash.exe.", "flash.exe."},
        {"util/.flash", ".flash"},
        {"util/fl+sh.exe", "fl+sh.exe"},
    };
    for (const auto& c : cases) {
        Write(c.program, "MZ not really a program\n");
        for (bool cpu : {false, true}) {
            SCOPED_TRACE(std::string(c.program) + (cpu ? " --cpu" : ""));
            std::vector<std::string> args = {c.program, "/NR"};
            if (cpu) args.insert(args.begin(), "--cpu");
            RunResult r = Run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "tovrin-vm: " + std::string(c.program) + ": \"" + c.hidden +
                                 "\" is no DOS 8.3 name (at most 8 characters, a dot and 3 more; no blank or "
                                 "\"*+,/:;<=>?[\\]|)\n");
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(TovrinVm, StandardOutputLeavesInDosTextMode) {
    RunResult r = Run({"util/flash.exe", "/NR"});
    EXPECT_EQ(r.status, 1);  // the program's own code: not an image of this board
    ASSERT_FALSE(r.out.empty());
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\n') {
            EXPECT_TRUE(i > 0 && r.out[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_NE(r.out.find(DosText(msg::PackFilePathLine("C:\\UTIL\\FLASH.EXE"))), std::string::npos) << r.out;
}

TEST_F(TovrinVm, ArgumentsAfterTheProgramBelongToIt) {
    // "--board" after PROGRAM is the program's argument, not tovrin-vm's.
    RunResult r = Run({"util/flash.exe", "--board", "nowhere.toml", "/S", "/NR"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("PackFilePath"), std::string::npos);  // /S reached the program
}

TEST_F(TovrinVm, ScreenFileHoldsWhatReachedTheConsole) {
    RunResult r = Run(With({"--screen", "screen.txt"}, {"util/flash.exe", "/NR"}));
    EXPECT_EQ(r.status, 1);
    std::string screen = ReadText(dir_ + "/screen.txt");
    EXPECT_NE(screen.find(msg::kBanner), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\r'), std::string::npos);

    RunResult headless =
        Run(With({"--board", std::string(TOVRIN_SOURCE_DIR) + "/boards/no-display.toml", "--screen", "none.txt"},
                 {"util/flash.exe", "/NR"}));
    EXPECT_EQ(headless.status, 1);
    EXPECT_EQ(ReadText(dir_ + "/none.txt"), "");  // no console log without a display adapter
}

TEST_F(TovrinVm, WarmBootSavesTheNvramAndExitsWith0) {
    RunResult r = Run(With({"--nvram", "vars.toml", "--drive", "c=."}, kStagingRun));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
    std::string nvram = ReadText(dir_ + "/vars.toml");
    EXPECT_NE(nvram.find("name = \"QelZQUtility\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\nattributes = 7\n"),
              std::string::npos)
        << nvram;
    EXPECT_TRUE(FileExists(dir_ + "/util/DOSROM"));
    EXPECT_NE(r.out.find(msg::DosLine(msg::kSetDone)), std::string::npos) << r.out;

    // The next run starts from the saved store and keeps it.
    RunResult again = Run(With({"--nvram", "vars.toml"}, {"util/flash.exe", "/NR"}));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(ReadText(dir_ + "/vars.toml"), nvram);
}

// The first operation creates the new file beside DOSROM.
TEST_F(TovrinVm, PowerCutEndsTheRunWithStatus3AndKeepsWhatWasStored) {
    RunResult r = Run(With({"--nvram", "vars.toml", "--power-cut", "1"}, kStagingRun));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "tovrin-vm: power cut after operation 1\n");
    EXPECT_TRUE(FileExists(dir_ + "/util/DOSROM.NEW"));
    EXPECT_EQ(ReadText(dir_ + "/util/DOSROM.NEW"), "");
    EXPECT_FALSE(FileExists(dir_ + "/util/DOSROM"));
    EXPECT_TRUE(FileExists(dir_ + "/vars.toml"));  // saved as the firmware holds it: empty
    EXPECT_EQ(ReadText(dir_ + "/vars.toml").find("QelZQUtility"), std::string::npos);

    // A run with fewer operations ends as without the option.
    RunResult whole = Run(With({"--power-cut", "1000"}, kStagingRun));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.rfind("tovrin-vm: warm boot", 0), 0u) << whole.err;
}

TEST_F(TovrinVm, MachineFaultStopsTheRunWithStatus2) {
    // The FACP names port 92h while the handler listens at B2h: the trigger
    // byte EFh lands in port 92h with bit 0 set, a fast reset.
    std::string board = vboard::DefaultProfileText();
    board.replace(board.find("smi_command_port = 0xB2"), 23, "smi_command_port = 0x92");
    Write("fault.toml", board);
    RunResult r = Run(With({"--board", "fault.toml", "--nvram", "vars.toml"}, kStagingRun));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tovrin-vm: machine fault: fast reset"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir_ + "/vars.toml"));  // not saved after a fault
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\n') {
            EXPECT_TRUE(i > 0 && r.out[i - 1] == '\r');  // flushed and translated
        }
    }
    EXPECT_NE(r.out.find(msg::kCopying), std::string::npos) << r.out;
}

}  // namespace

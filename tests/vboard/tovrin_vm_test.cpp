// tovrin-vm end to end, as a subprocess: options, exit statuses, DOS text
// output, the screen capture, the NVRAM file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vboard/profile.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class TovrinVm : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vboard-vm-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        mkdir((dir_ + "/util").c_str(), 0755);
        Write("util/flash.exe", "MZ not really a program\n");
        Write("util/image.rom", std::string(256, '\xFF'));
    }

    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir_ + "/" + rel, std::ios::binary) << text;
    }

    // Runs tovrin-vm in the test's folder; standard output goes to a file
    // (not a terminal), standard input is empty.
    Result Run(const std::vector<std::string>& args) {
        std::string outPath = dir_ + "/.stdout", errPath = dir_ + "/.stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            int in = open("/dev/null", O_RDONLY);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(TOVRIN_VM_PATH));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TOVRIN_VM_PATH, argv.data());
            _exit(127);
        }
        Result r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        r.out = ReadFile(outPath);
        r.err = ReadFile(errPath);
        return r;
    }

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
    Result printed = Run({"--print-default-board"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, vboard::DefaultProfileText());
    Write("board.toml", printed.out);
    Result r = Run(With({"--board", "board.toml"}, kStagingRun));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
}

TEST_F(TovrinVm, HelpDescribesTheCommandLine) {
    Result r = Run({"--help"});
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
        {{"--bogus", "util/flash.exe"}, "unknown option '--bogus'"},
        {{"--board"}, "--board needs a value"},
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
        {{"--power-cut"}, "--power-cut needs a value"},
    };
    for (const auto& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("tovrin-vm: ", 0), 0u) << r.err;
    }
}

// Only the path under the drive is DOS's: the folder C: maps to (this
// test's own, "/tmp/vboard-vm-...") may have any name.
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
            Result r = Run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "tovrin-vm: " + std::string(c.program) + ": \"" + c.hidden +
                                 "\" is no DOS 8.3 name (at most 8 characters, a dot and 3 more; no blank or "
                                 "\"*+,/:;<=>?[\\]|)\n");
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(TovrinVm, StandardOutputLeavesInDosTextMode) {
    Result r = Run({"util/flash.exe", "/NR"});
    EXPECT_EQ(r.status, 1);  // the program's own code: not an image of this board
    ASSERT_FALSE(r.out.empty());
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\n') {
            EXPECT_TRUE(i > 0 && r.out[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_NE(r.out.find("PackFilePath=C:\\UTIL\\FLASH.EXE\r\n"), std::string::npos) << r.out;
}

TEST_F(TovrinVm, ArgumentsAfterTheProgramBelongToIt) {
    // "--board" after PROGRAM is the program's argument, not tovrin-vm's.
    Result r = Run({"util/flash.exe", "--board", "nowhere.toml", "/S", "/NR"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("PackFilePath"), std::string::npos);  // /S reached the program
}

TEST_F(TovrinVm, ScreenFileHoldsWhatReachedTheConsole) {
    Result r = Run(With({"--screen", "screen.txt"}, {"util/flash.exe", "/NR"}));
    EXPECT_EQ(r.status, 1);
    std::string screen = ReadFile(dir_ + "/screen.txt");
    EXPECT_NE(screen.find("Tovrin v1.0.24"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\r'), std::string::npos);

    Result headless =
        Run(With({"--board", std::string(TOVRIN_SOURCE_DIR) + "/boards/no-display.toml", "--screen", "none.txt"},
                 {"util/flash.exe", "/NR"}));
    EXPECT_EQ(headless.status, 1);
    EXPECT_EQ(ReadFile(dir_ + "/none.txt"), "");  // no console log without a display adapter
}

TEST_F(TovrinVm, WarmBootSavesTheNvramAndExitsWith0) {
    Result r = Run(With({"--nvram", "vars.toml", "--drive", "c=."}, kStagingRun));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
    std::string nvram = ReadFile(dir_ + "/vars.toml");
    EXPECT_NE(nvram.find("name = \"QelZQUtility\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\nattributes = 7\n"),
              std::string::npos)
        << nvram;
    EXPECT_TRUE(Exists(dir_ + "/util/DOSROM"));
    EXPECT_NE(r.out.find("Set Varible Successfully !!\r\n\r"), std::string::npos) << r.out;

    // The next run starts from the saved store and keeps it.
    Result again = Run(With({"--nvram", "vars.toml"}, {"util/flash.exe", "/NR"}));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(ReadFile(dir_ + "/vars.toml"), nvram);
}

// The first operation creates the new file beside DOSROM.
TEST_F(TovrinVm, PowerCutEndsTheRunWithStatus3AndKeepsWhatWasStored) {
    Result r = Run(With({"--nvram", "vars.toml", "--power-cut", "1"}, kStagingRun));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "tovrin-vm: power cut after operation 1\n");
    EXPECT_TRUE(Exists(dir_ + "/util/DOSROM.NEW"));
    EXPECT_EQ(ReadFile(dir_ + "/util/DOSROM.NEW"), "");
    EXPECT_FALSE(Exists(dir_ + "/util/DOSROM"));
    EXPECT_TRUE(Exists(dir_ + "/vars.toml"));  // saved as the firmware holds it: empty
    EXPECT_EQ(ReadFile(dir_ + "/vars.toml").find("QelZQUtility"), std::string::npos);

    // A run with fewer operations ends as without the option.
    Result whole = Run(With({"--power-cut", "1000"}, kStagingRun));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.rfind("tovrin-vm: warm boot", 0), 0u) << whole.err;
}

TEST_F(TovrinVm, MachineFaultStopsTheRunWithStatus2) {
    // The FACP names port 92h while the handler listens at B2h: the trigger
    // byte EFh lands in port 92h with bit 0 set, a fast reset.
    std::string board = vboard::DefaultProfileText();
    board.replace(board.find("smi_command_port = 0xB2"), 23, "smi_command_port = 0x92");
    Write("fault.toml", board);
    Result r = Run(With({"--board", "fault.toml", "--nvram", "vars.toml"}, kStagingRun));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tovrin-vm: machine fault: fast reset"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir_ + "/vars.toml"));  // not saved after a fault
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\n') {
            EXPECT_TRUE(i > 0 && r.out[i - 1] == '\r');  // flushed and translated
        }
    }
    EXPECT_NE(r.out.find("Copying file"), std::string::npos) << r.out;
}

}  // namespace

// tovrin-vm's own files as a pipeline relies on them: outputs refused before
// the run when they name a file of the run or cannot be replaced, the NVRAM
// file kept whole on a full disk and locked against a second run, the folder
// DOSROM is staged in locked too, SIGINT and SIGTERM ending a run as a power
// cut would (a hung --cpu program, a background job), the empty store, the
// report (never an earlier run's) and the lines for the mistakes a run
// refuses or warns about.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/utility_records.h"
#include "tests/support/profile_edit.h"  // DefaultProfile
#include "tests/support/records.h"       // AsDosProgram
#include "tests/support/subprocess.h"
#include "tests/support/files.h"
#include "tests/faults/fault_env.h"  // SmallFileSystem
#include "tests/faults/request_invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kNoCheckFlag = 0x0002;  // "/X"

// CRC-32 of zip and PNG, bit by bit.
uint32_t Crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

class VmFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
        fs::create_directories(work / "C/UTIL");
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/UTIL/BIOS.BIN"}), 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, work / "C/UTIL/BIOS.BIN", "-o", work / "C/UTIL/FLASH.EXE"}),
                  0);
        flash = ReadBytes(work / "C/UTIL/FLASH.EXE");
    }

    int Tool(const std::vector<std::string>& args) {
        RunResult r = RunProgram(args, work.Path(), work.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status;
    }

    // tovrin-vm in the scratch folder with C: mapped to its C/ and the
    // options before PROGRAM; `program` and `args` after them.
    std::vector<std::string> Vm(const std::vector<std::string>& options,
                                const std::string& program = "C/UTIL/FLASH.EXE",
                                const std::vector<std::string>& args = {"/X"}) {
        std::vector<std::string> command = {TOVRIN_VM, "--drive", "C=" + work / "C"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }
    RunResult Run(const std::vector<std::string>& command, const std::function<void()>& inChild = {}) {
        return RunProgram(command, work.Path(), work.Path(), 120, inChild);
    }

    // A 16 MB packed file, whose copy to DOSROM lasts long enough to be
    // caught in the middle.
    void MakeBigFlash() {
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "16M", "-o", work / "BIG.BIN"}), 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, work / "BIG.BIN", "-o", work / "C/UTIL/BIG.EXE"}), 0);
        bigImage = ReadBytes(work / "BIG.BIN");
        bigOffset = static_cast<uint32_t>(fs::file_size(TOVRIN_DOS_PROGRAM) + 25);
    }

    // The NVRAM file holds the request of a run of BIG.EXE with /X, for the
    // DOSROM it staged.
    void ExpectTheBigRequest(const std::string& nvram) {
        InvariantReport report = CheckStoredRequest(
            nvram, work / "C",
            {{"the first run's request", EncodeFlashRequest(kNoCheckFlag, bigOffset, kDosromPath), bigImage}});
        EXPECT_TRUE(report.holds) << report.failure;
        EXPECT_EQ(report.known, 0);
    }

    // Starts tovrin-vm and returns once it is writing DOSROM (it has taken
    // every lock and withdrawn the old request by then); -1 when it ended
    // before that.
    pid_t StartCopying(const std::vector<std::string>& command, const std::string& capture) {
        // The one pass writes the new file beside DOSROM.
        fs::remove(work / "C/UTIL/DOSROM.NEW");
        fs::create_directories(capture);
        pid_t pid = StartProgram(command, work.Path(), capture);
        while (!FileExists(work / "C/UTIL/DOSROM.NEW")) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) return -1;
        }
        return pid;
    }

    ScratchFolder work;
    Bytes flash;
    Bytes bigImage;
    uint32_t bigOffset = 0;
};

// ---- outputs checked before the run -------------------------------------------

TEST_F(VmFiles, OutputsThatNameAFileOfTheRunAreRefusedBeforeIt) {
    WriteBytes(work / "board.toml", Text("[display]\nstatus = 0\n"));
    fs::create_hard_link(work / "C/UTIL/FLASH.EXE", work / "hard.exe");
    fs::create_symlink(work / "C/UTIL/FLASH.EXE", work / "soft.exe");
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0644), 0);
    fs::create_directory(work / "folder");
    const std::string dosrom = work / "C/UTIL/DOSROM";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> args;
        std::string line;  // all of standard error
    };
    const Case cases[] = {
        {"ScreenIsProgram",
         {"--screen", work / "C/UTIL/FLASH.EXE"},
         {"/X"},
         "--screen " + work / "C/UTIL/FLASH.EXE" + " is PROGRAM (C/UTIL/FLASH.EXE): an output must be another file"},
        {"NvramIsAHardLinkToProgram",
         {"--nvram", work / "hard.exe"},
         {"/X"},
         "--nvram " + work / "hard.exe" + " is PROGRAM (C/UTIL/FLASH.EXE): an output must be another file"},
        {"ReportIsASymbolicLinkToProgram",
         {"--report", work / "soft.exe"},
         {"/X"},
         "--report " + work / "soft.exe" + " is PROGRAM (C/UTIL/FLASH.EXE): an output must be another file"},
        {"NvramIsTheBoard",
         {"--board", "board.toml", "--nvram", "./board.toml"},
         {"/X"},
         "--nvram ./board.toml is --board (board.toml): an output must be another file"},
        {"ScreenIsTheRomImage",
         {"--screen", work / "C/UTIL/BIOS.BIN"},
         {"/X", "/ROM:BIOS.BIN"},
         "--screen " + work / "C/UTIL/BIOS.BIN" + " is the /ROM: image C:\\UTIL\\BIOS.BIN (" +
             work / "C/UTIL/BIOS.BIN" + "): an output must be another file"},
        {"ReportIsTheDosrom",
         {"--report", dosrom},
         {"/X"},
         "--report " + dosrom + " is the DOSROM the run stages (" + dosrom + "): an output must be another file"},
        {"ScreenIsTheDosromInAnotherCase",
         {"--screen", work / "C/UTIL/DosRom"},
         {"/X"},
         "--screen " + work / "C/UTIL/DosRom" + " is the DOSROM the run stages (" + dosrom +
             "): an output must be another file"},
        {"NvramIsTheRomRunsDosrom",
         {"--nvram", work / "C/DOSROM"},
         {"/X", "/ROM:C:\\BIOS.BIN"},
         "--nvram " + work / "C/DOSROM" + " is the DOSROM the run stages (" + work / "C/DOSROM" +
             "): an output must be another file"},
        {"ScreenIsTheNewFileBesideDosrom",
         {"--screen", work / "C/UTIL/dosrom.new"},
         {"/X"},
         "--screen " + work / "C/UTIL/dosrom.new" + " is the new file the run writes beside DOSROM (" +
             work / "C/UTIL" + "/DOSROM.NEW): an output must be another file"},
        {"TwoOutputsInOneFile",
         {"--screen", "out.txt", "--report", work / "out.txt"},
         {"/X"},
         "--report " + work / "out.txt" + " is --screen out.txt: each output must be a file of its own"},
        {"NvramIsADevice", {"--nvram", "/dev/full"}, {"/X"}, "--nvram /dev/full: is not a regular file"},
        {"ScreenIsAFifo", {"--screen", "fifo"}, {"/X"}, "--screen fifo: is not a regular file"},
        {"ReportIsAFolder", {"--report", "folder"}, {"/X"}, "--report folder: is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dosrom);
        WriteBytes(work / "C/BIOS.BIN", ReadBytes(work / "C/UTIL/BIOS.BIN"));
        RunResult r = Run(Vm(c.options, "C/UTIL/FLASH.EXE", c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovrin-vm: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(FileExists(dosrom));
        EXPECT_FALSE(FileExists(work / "C/DOSROM"));
        EXPECT_FALSE(FileExists(work / "out.txt"));
        EXPECT_EQ(ReadBytes(work / "C/UTIL/FLASH.EXE"), flash);
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Outputs that cannot be replaced are found before the run, not after it.
TEST_F(VmFiles, ReadOnlyOutputsAreRefusedBeforeTheRun) {
    fs::permissions(work.Path(), fs::perms::all);
    fs::permissions(work / "C/UTIL", fs::perms::all);
    fs::create_directory(work / "locked");
    WriteBytes(work / "vars.toml", Text("# NVRAM file: no firmware variables stored\n"));
    WriteBytes(work / "screen.txt", Text("old screen\n"));
    fs::permissions(work / "vars.toml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(work / "screen.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(work / "locked", readAndEnter);
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{"--nvram", "vars.toml"}, "--nvram vars.toml: cannot be replaced: Permission denied"},
        {{"--screen", "screen.txt"}, "--screen screen.txt: cannot be replaced: Permission denied"},
        {{"--report", "locked/r.json"}, "--report locked/r.json: cannot write in locked: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunResult r = Run(Vm(c.options), WithoutFileModeOverride);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovrin-vm: " + c.line + "\n");
        EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM"));
    }
    EXPECT_EQ(ReadBytes(work / "screen.txt"), Text("old screen\n"));
    fs::permissions(work / "locked", fs::perms::all);
}

// ---- the NVRAM file ------------------------------------------------------------

// On a full disk (a tmpfs of 64 KB) the new NVRAM file cannot be written:
// the old one stays as it was, and no half-written file is left beside it.
TEST_F(VmFiles, NvramOnAFullDiskKeepsTheOldFile) {
    fs::create_directory(work / "disk");
    SmallFileSystem disk;
    std::string error;
    if (!disk.Mount(work / "disk", 64 * 1024, 64, error)) GTEST_SKIP() << error;
    // An earlier variable of 16 KB of data: 32 KB of hex.
    const std::string text =
        "[[variable]]\nname = \"Big\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\n"
        "attributes = 7\ndata = \"" +
        std::string(32768, 'A') + "\"\n";
    const Bytes old(text.begin(), text.end());
    WriteBytes(work / "disk/vars.toml", old);
    ASSERT_TRUE(disk.LeaveFree(work / "disk/ballast", 0, error)) << error;
    RunResult r = Run(Vm({"--nvram", "disk/vars.toml"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("tovrin-vm: --nvram disk/vars.toml: cannot save the store: No space left on device\n"), 0u)
        << r.err;
    EXPECT_NE(r.err.find("tovrin-vm: warm boot"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(work / "disk/vars.toml"), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work / "disk")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ballast", "vars.toml"}));
}

TEST_F(VmFiles, NvramHeldByAnotherRunIsRefused) {
    WriteBytes(work / "vars.toml", Text("# NVRAM file: no firmware variables stored\n"));
    int fd = open((work / "vars.toml").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    RunResult r = Run(Vm({"--nvram", "vars.toml"}));
    close(fd);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tovrin-vm: --nvram vars.toml: in use by another run: another process holds its lock\n");
    EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM"));
}

// Two runs at once on one NVRAM file: the second is refused while the first
// holds it (stopped in the middle of its copy), and the first one's request
// is stored.
TEST_F(VmFiles, SecondRunOnOneNvramIsRefusedAndTheFirstKeepsItsRequest) {
    MakeBigFlash();
    // The second run stages in a folder of its own: only the NVRAM file is shared.
    fs::create_directories(work / "C/OTHER");
    fs::copy_file(work / "C/UTIL/FLASH.EXE", work / "C/OTHER/FLASH.EXE");
    pid_t first = StartCopying(Vm({"--nvram", "vars.toml"}, "C/UTIL/BIG.EXE"), work / "first");
    if (first < 0) GTEST_SKIP() << "the run ended before its copy could be caught";
    kill(first, SIGSTOP);
    RunResult second = Run(Vm({"--nvram", "vars.toml"}, "C/OTHER/FLASH.EXE"));
    kill(first, SIGCONT);
    RunResult r = WaitProgram(first, work / "first", 120);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "tovrin-vm: --nvram vars.toml: in use by another run: another process holds its lock\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectTheBigRequest(work / "vars.toml");
}

// Two runs staging in one folder, each with an NVRAM file of its own: the
// second, started while the first is stopped in the middle of its copy,
// ends before it starts (whether PROGRAM's folder or its /ROM: image's
// names the folder), and the first one's DOSROM and request are whole. A
// run in another folder is not held up.
TEST_F(VmFiles, SecondRunInOneFolderIsRefusedAndTheFirstKeepsItsDosromAndRequest) {
    MakeBigFlash();
    fs::create_directories(work / "C/OTHER");
    fs::copy_file(work / "C/UTIL/FLASH.EXE", work / "C/OTHER/FLASH.EXE");
    pid_t first = StartCopying(Vm({"--nvram", "va.toml"}, "C/UTIL/BIG.EXE", {"/X", "/NR"}), work / "first");
    if (first < 0) GTEST_SKIP() << "the run ended before its copy could be caught";
    kill(first, SIGSTOP);
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"SameFolder", "C/UTIL/FLASH.EXE", {"/X", "/NR"}, 2},
        {"RomImageInThatFolder", "C/OTHER/FLASH.EXE", {"/X", "/NR", "/ROM:C:\\UTIL\\BIOS.BIN"}, 2},
        {"AnotherFolder", "C/OTHER/FLASH.EXE", {"/X", "/NR"}, 0},
    };
    const std::string refused =
        "tovrin-vm: DOSROM's folder " + work / "C/UTIL" + ": in use by another run: another process holds its lock\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "vb.toml");
        RunResult second = Run(Vm({"--nvram", "vb.toml", "--report", "rb.json"}, c.program, c.args));
        EXPECT_EQ(second.status, c.status) << second.err;
        if (c.status != 2) continue;
        EXPECT_EQ(second.err, refused);
        EXPECT_EQ(second.out, "");
        EXPECT_FALSE(FileExists(work / "vb.toml"));  // ended before it started
        EXPECT_FALSE(FileExists(work / "rb.json"));
    }
    EXPECT_TRUE(FileExists(work / "C/OTHER/DOSROM"));
    kill(first, SIGCONT);
    RunResult r = WaitProgram(first, work / "first", 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(work / "C/UTIL/DOSROM"), ReadBytes(work / "C/UTIL/BIG.EXE"));
    EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM.NEW"));
    ExpectTheBigRequest(work / "va.toml");
}

// A host folder may hold names that DOS takes for one file: the run would
// withdraw the earlier request and then fail to stage. It is refused before
// it starts, and every file stays.
TEST_F(VmFiles, AFolderHoldingDosromTwiceIsRefusedBeforeTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string line;
    };
    const std::string folder = work / "C/UTIL";
    const Case cases[] = {
        {"DosromAndDosrom",
         {"DOSROM", "Dosrom"},
         folder + " holds DOSROM and Dosrom, which DOS takes for one file DOSROM"},
        {"ThreeOfThem",
         {"DOSROM", "dosrom", "DosRom"},
         folder + " holds DOSROM, DosRom and dosrom, which DOS takes for one file DOSROM"},
        {"TheNewFileTwice",
         {"DOSROM.NEW", "dosrom.new"},
         folder + " holds DOSROM.NEW and dosrom.new, which DOS takes for one file DOSROM.NEW"},
    };
    const Bytes vars = Text("# NVRAM file: no firmware variables stored\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : c.files) WriteBytes(folder + "/" + name, Text(name.c_str()));
        WriteBytes(work / "vars.toml", vars);
        RunResult r = Run(Vm({"--nvram", "vars.toml"}));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovrin-vm: " + c.line + ": keep one of them before the run\n");
        for (const std::string& name : c.files) EXPECT_EQ(ReadBytes(folder + "/" + name), Text(name.c_str()));
        EXPECT_EQ(ReadBytes(work / "vars.toml"), vars);
        for (const std::string& name : c.files) fs::remove(folder + "/" + name);
    }
    // One of each is the usual case.
    WriteBytes(folder + "/dosrom", Text("an earlier run's"));
    EXPECT_EQ(Run(Vm({})).status, 0);
}

// A run that stores nothing still saves the store in its one empty form,
// which tovrin-inspect and the next run read.
TEST_F(VmFiles, EmptyStoreIsAFileBothToolsRead) {
    RunResult r = Run(Vm({"--nvram", "vars.toml"}, "C/UTIL/FLASH.EXE", {"/ROM:MISSING.BIN", "/NR"}));
    EXPECT_EQ(r.status, 1) << r.err;  // no image to stage
    EXPECT_EQ(ReadBytes(work / "vars.toml"), Text("# NVRAM file: no firmware variables stored\n"));
    RunResult inspect = Run({TOVRIN_INSPECT, work / "vars.toml"});
    EXPECT_EQ(inspect.status, 0) << inspect.out << inspect.err;
    EXPECT_NE(inspect.out.find("NVRAM file"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("no variable"), std::string::npos) << inspect.out;
    EXPECT_EQ(Run(Vm({"--nvram", "vars.toml"})).status, 0);
}

// ---- SIGINT and SIGTERM ----------------------------------------------------------

// Interrupted in the middle of the pass, after a first run stored its
// request: the run ends with status 3 and one line, and what it leaves (the
// earlier DOSROM whole, the new file beside it cut short, the NVRAM file as
// the firmware holds it) is a state a board could be in after a power cut.
TEST_F(VmFiles, InterruptedRunLeavesAStateThePowerCutInvariantAccepts) {
    MakeBigFlash();
    struct Case {
        const char* name;
        int signal;
        bool cpu;
    };
    const Case cases[] = {{"Sigint", SIGINT, false}, {"Sigterm", SIGTERM, false}, {"SigintCpu", SIGINT, true}};
    const std::vector<KnownRequest> known = {
        {"the first run's request", EncodeFlashRequest(kNoCheckFlag, bigOffset, kDosromPath), bigImage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "vars.toml");
        std::vector<std::string> cpu;
        if (c.cpu) cpu.push_back("--cpu");
        std::vector<std::string> options = cpu;
        options.insert(options.end(), {"--nvram", "vars.toml"});
        ASSERT_EQ(Run(Vm(options, "C/UTIL/BIG.EXE")).status, 0);
        ASSERT_TRUE(CheckStoredRequest(work / "vars.toml", work / "C", known).hasRequest);

        options.insert(options.end(), {"--report", "r.json"});
        pid_t pid = StartCopying(Vm(options, "C/UTIL/BIG.EXE"), work / "second");
        if (pid < 0) GTEST_SKIP() << "the run ended before its copy could be caught";
        kill(pid, c.signal);
        RunResult r = WaitProgram(pid, work / "second", 120);
        EXPECT_EQ(r.status, 3) << r.err;
        const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_EQ(
            r.err.rfind("tovrin-vm: interrupted by " + name + ": the run ended as a power cut after operation ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        InvariantReport report = CheckStoredRequest(work / "vars.toml", work / "C", known);
        EXPECT_TRUE(report.holds) << report.failure;
        EXPECT_EQ(ReadBytes(work / "C/UTIL/DOSROM"), ReadBytes(work / "C/UTIL/BIG.EXE"));
        EXPECT_LT(fs::file_size(work / "C/UTIL/DOSROM.NEW"), fs::file_size(work / "C/UTIL/BIG.EXE"));
        const std::string json = ReadText(work / "r.json");
        EXPECT_NE(json.find("\"ended\": \"interrupted\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"cause\": \"" + name + "\""), std::string::npos) << json;
    }
}

// A program that writes one character and loops for ever (CS:IP at 0:0,
// right behind the 32-byte header).
Bytes HungProgram() {
    Bytes code(64, 0);
    const uint8_t loop[] = {0xB4, 0x02, 0xB2, 'X', 0xCD, 0x21, 0xEB, 0xFE};  // AH=2, DL='X', INT 21h, JMP $
    std::copy(loop, loop + sizeof loop, code.begin() + 32);
    return AsDosProgram(code);
}

// SIGTERM and SIGINT end a --cpu program that loops without a DOS call, and
// SIGINT does so from a background job too (the shell started tovrin-vm with
// SIGINT ignored): status 3, the line, the report and the store as a power
// cut leaves them. A signal waiting when tovrin-vm starts ends it before the
// run.
TEST_F(VmFiles, SignalsEndAHungCpuProgramWhereverItWasStarted) {
    WriteBytes(work / "C/HANG.EXE", HungProgram());
    struct Case {
        const char* name;
        int signal;
        std::function<void()> inChild;
        std::string line;  // all of standard error after the warning about the image
    };
    const std::string cut = ": the run ended as a power cut after operation 0 would\n";
    const Case cases[] = {
        {"Sigterm", SIGTERM, {}, "tovrin-vm: interrupted by SIGTERM" + cut},
        {"Sigint", SIGINT, {}, "tovrin-vm: interrupted by SIGINT" + cut},
        {"SigintFromABackgroundJob", SIGINT, [] { signal(SIGINT, SIG_IGN); }, "tovrin-vm: interrupted by SIGINT" + cut},
        {"SigtermFromABackgroundJob", SIGTERM, [] { signal(SIGINT, SIG_IGN); },
         "tovrin-vm: interrupted by SIGTERM" + cut},
        {"SigintWaitingAtTheStart", 0,
         [] {
             sigset_t set;
             sigemptyset(&set);
             sigaddset(&set, SIGINT);
             sigprocmask(SIG_BLOCK, &set, nullptr);
             raise(SIGINT);
         },
         "tovrin-vm: interrupted by SIGINT before the run began\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "r.json");
        fs::remove(work / "vars.toml");
        const std::string capture = work / c.name;
        fs::create_directories(capture);
        pid_t pid = StartProgram(Vm({"--cpu", "--nvram", "vars.toml", "--report", "r.json"}, "C/HANG.EXE", {}),
                                 work.Path(), capture, c.inChild);
        ASSERT_GT(pid, 0);
        if (c.signal != 0) {
            // Once the program has written its character, it loops.
            while (ReadText(capture + "/stdout.txt").empty()) {
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << ReadText(capture + "/stderr.txt");
                usleep(1000);
            }
            kill(pid, c.signal);
        }
        RunResult r = WaitProgram(pid, capture, 20);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.status, 3);
        const std::string warning =
            "tovrin-vm: C:\\HANG.EXE carries no flash image: pack it with tovrin-pack, or give /ROM:\n";
        EXPECT_EQ(r.err, (c.signal != 0 ? warning : "") + c.line);
        if (c.signal == 0) continue;
        EXPECT_EQ(r.out, "X");
        const std::string json = ReadText(work / "r.json");
        EXPECT_NE(json.find("\"ended\": \"interrupted\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"status\": 3"), std::string::npos) << json;
        EXPECT_EQ(ReadText(work / "vars.toml"), "# NVRAM file: no firmware variables stored\n");
    }
}

// ---- the report ------------------------------------------------------------------

// After any run the report is that run's or absent: an earlier report
// (saying status 0) is gone when the run cannot write its own (a full disk)
// or ends before it starts, and one written through a link stays a link.
TEST_F(VmFiles, AnEarlierReportNeverOutlivesTheRun) {
    fs::create_directory(work / "disk");
    SmallFileSystem disk;
    std::string error;
    if (!disk.Mount(work / "disk", 64 * 1024, 64, error)) GTEST_SKIP() << error;
    ASSERT_EQ(Run(Vm({"--report", "disk/r.json"})).status, 0);
    ASSERT_NE(ReadText(work / "disk/r.json").find("\"status\": 0"), std::string::npos);
    // A second name keeps its pages, so that its removal leaves the disk full.
    fs::create_hard_link(work / "disk/r.json", work / "disk/copy.json");
    ASSERT_TRUE(disk.LeaveFree(work / "disk/ballast", 0, error)) << error;
    RunResult full = Run(Vm({"--report", "disk/r.json"}));
    EXPECT_EQ(full.status, 2) << full.err;
    EXPECT_NE(full.err.find("tovrin-vm: --report disk/r.json: cannot write the report: No space left on device\n"),
              std::string::npos)
        << full.err;
    EXPECT_FALSE(PathExists(work / "disk/r.json"));

    // Refused before the run (DOSROM's folder holds DOSROM twice).
    WriteBytes(work / "r.json", Text("{\"status\": 0}\n"));
    WriteBytes(work / "C/UTIL/DOSROM", Text("one"));
    WriteBytes(work / "C/UTIL/Dosrom", Text("two"));
    EXPECT_EQ(Run(Vm({"--report", "r.json"})).status, 2);
    EXPECT_FALSE(PathExists(work / "r.json"));
    fs::remove(work / "C/UTIL/Dosrom");

    // Through a symbolic link: the file it names is removed and written again.
    WriteBytes(work / "kept.json", Text("{\"status\": 0}\n"));
    fs::create_symlink(work / "kept.json", work / "link.json");
    RunResult linked = Run(Vm({"--report", "link.json"}, "C/UTIL/FLASH.EXE", {"/ROM:MISSING.BIN", "/NR"}));
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(fs::is_symlink(work / "link.json"));
    EXPECT_NE(ReadText(work / "kept.json").find("\"status\": 1"), std::string::npos) << ReadText(work / "kept.json");
}

TEST_F(VmFiles, ReportSaysHowTheRunEndedWhatItStagedAndStored) {
    const Bytes romImage = ReadBytes(work / "C/UTIL/BIOS.BIN");
    std::string fault = DefaultProfile();
    fault.replace(fault.find("smi_command_port = 0xB2"), 23, "smi_command_port = 0x92");
    WriteBytes(work / "fault.toml", Bytes(fault.begin(), fault.end()));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> parts;  // each in the JSON text
        bool dosrom;                     // with DOSROM's size and CRC-32
    };
    const std::string request =
        "\"request\": {\"data\": \"0202002118000000005C005500540049004C005C0044004F00530052004F004D00\", \"version\": 2, "
        "\"flags\": 2, \"options\": [\"/X\"], \"total_size\": 33, \"image_offset\": 24, \"reserved\": 0, "
        "\"path\": \"\\\\UTIL\\\\DOSROM\"}";
    const Case cases[] = {
        {"WarmBoot",
         {},
         {"/X", "/ROM:BIOS.BIN"},
         0,
         {"\"program\": \"C:\\\\UTIL\\\\FLASH.EXE\"", "\"ended\": \"warm boot\"", "\"status\": 0",
          "\"machine_fault\": null", "\"power_cut\": null", "\"nvram_saved\": true", request},
         true},
        {"Returned",
         {},
         {"/ROM:MISSING.BIN", "/NR"},
         1,
         {"\"ended\": \"returned\"", "\"status\": 1", "\"dosrom\": null", "\"request\": null"},
         false},
        // In the pass: DOSROM is not written yet (the new file beside it is).
        {"PowerCut",
         {"--power-cut", "2"},
         {"/X", "/ROM:BIOS.BIN"},
         3,
         {"\"ended\": \"power cut\"", "\"status\": 3", "\"operations\": 2",
          "\"power_cut\": {\"after_operation\": 2, \"cause\": \"--power-cut\"}", "\"dosrom\": null",
          "\"request\": null"},
         false},
        {"MachineFault",
         {"--board", "fault.toml"},
         {"/X", "/ROM:BIOS.BIN"},
         2,
         {"\"ended\": \"machine fault\"", "\"status\": 2", "\"machine_fault\": \"fast reset", "\"nvram_saved\": false",
          "\"dosrom\": null"},
         false},  // at the withdrawal's first SMI, after the pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "C/UTIL/DOSROM");
        fs::remove(work / "vars.toml");
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--nvram", "vars.toml", "--report", "r.json"});
        RunResult r = Run(Vm(options, "C/UTIL/FLASH.EXE", c.args));
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string json = ReadText(work / "r.json");
        for (const std::string& part : c.parts) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
        RunResult valid = Run({"/usr/bin/python3", "-c", "import json, sys; json.load(open(sys.argv[1]))", "r.json"});
        EXPECT_EQ(valid.status, 0) << valid.err << json;
        if (!c.dosrom) continue;
        const Bytes dosrom = ReadBytes(work / "C/UTIL/DOSROM");
        char crc[16];
        snprintf(crc, sizeof crc, "%08X", Crc32(dosrom));
        EXPECT_NE(json.find("\"dosrom\": {\"path\": \"" + work / "C/UTIL/DOSROM" +
                            "\", \"dos_path\": \"C:\\\\UTIL\\\\DOSROM\", \"size\": " + std::to_string(dosrom.size()) +
                            ", \"crc32\": \"" + crc + "\"}"),
                  std::string::npos)
            << json;
    }
    // A DOSROM the run left untouched is not reported as written.
    WriteBytes(work / "C/UTIL/DOSROM", Text("an earlier run's"));
    RunResult untouched = Run(Vm({"--report", "r.json"}, "C/UTIL/FLASH.EXE", {"/ROM:MISSING.BIN", "/NR"}));
    EXPECT_EQ(untouched.status, 1);
    EXPECT_TRUE(FileExists(work / "C/UTIL/DOSROM"));
    EXPECT_NE(ReadText(work / "r.json").find("\"dosrom\": null"), std::string::npos);
}

// ---- mistakes named -------------------------------------------------------------------

// Each mistake is named as such, not by what it makes a parser or DOS say.
TEST_F(VmFiles, MistakesAreNamedForWhatTheyAre) {
    WriteBytes(work / "board.toml", Text("[acpi]\n[identity]\n"));
    WriteBytes(work / "bios.toml", ReadBytes(work / "C/UTIL/BIOS.BIN"));
    WriteBytes(work / "big.toml", Text("[ram]\nmegabytes = 4000\n"));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> args;
        int status;
        std::string line;  // a line of standard error
    };
    const Case cases[] = {
        {"NvramIsABoardProfile",
         {"--nvram", "board.toml"},
         {"/X"},
         2,
         "tovrin-vm: board.toml: a board profile (as --board takes it), not an NVRAM file (firmware variables)\n"},
        {"NvramIsABinary",
         {"--nvram", "bios.toml"},
         {"/X"},
         2,
         "tovrin-vm: bios.toml: a binary file, not an NVRAM file (firmware variables as TOML text)\n"},
        {"RamInMegabytes",
         {"--board", "big.toml"},
         {"/X"},
         2,
         "tovrin-vm: big.toml: ram.megabytes: 4000 is out of range (1-3584)\n"},
        {"RomNameWithABlank",
         {},
         {"/X", "/ROM:MY BIOS.BIN"},
         1,
         "tovrin-vm: the /ROM: image C:\\UTIL\\MY BIOS.BIN: \"MY BIOS.BIN\" is no DOS 8.3 name (at most 8 characters, "
         "a dot and 3 more; no blank or \"*+,/:;<=>?[\\]|)\n"},
        {"RomFolderWithABlank",
         {},
         {"/X", "/ROM:C:\\NEW FW\\BIOS.BIN"},
         1,
         "tovrin-vm: the /ROM: image C:\\NEW FW\\BIOS.BIN: \"NEW FW\" is no DOS 8.3 name (at most 8 characters, a "
         "dot and 3 more; no blank or \"*+,/:;<=>?[\\]|)\n"},
        {"RomOnNoDrive",
         {},
         {"/X", "/ROM:Q:\\BIOS.BIN"},
         1,
         "tovrin-vm: the /ROM: image Q:\\BIOS.BIN lies on no mapped drive or in no folder on one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes board = ReadBytes(work / "board.toml");
        RunResult r = Run(Vm(c.options, "C/UTIL/FLASH.EXE", c.args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(work / "board.toml"), board);
        EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM"));
    }
}

// ---- PROGRAM outside every drive ----------------------------------------------------

TEST_F(VmFiles, ProgramOutsideEveryDriveShowsTheWayThatWorks) {
    fs::create_directories(work / "share");
    fs::create_directories(work / "D");
    WriteBytes(work / "share/TOVRIN.EXE", flash);
    fs::permissions(work.Path(), fs::perms::all);
    fs::permissions(work / "C", fs::perms::all);
    const std::string program = work / "share/TOVRIN.EXE";
    const std::string start =
        "tovrin-vm: " + program + ": lies under no mapped drive, and the run writes DOSROM beside it: ";
    // Without --drive, C: is the current folder (here C/).
    RunResult writable = RunProgram({TOVRIN_VM, program, "/X"}, work / "C", work.Path());
    EXPECT_EQ(writable.status, 2);
    EXPECT_EQ(writable.err, start + "map its folder, --drive C=" + work / "share" + "\n");
    RunResult cGiven = Run({TOVRIN_VM, "--drive", "C=" + work / "C", "--drive", "E=" + work / "D", program, "/X"});
    EXPECT_EQ(cGiven.err, start + "map its folder, --drive D=" + work / "share" + "\n");

    // A folder that cannot take DOSROM (the installed /usr/share/tovrin/): copy it.
    fs::permissions(work / "share",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    RunResult readOnly = Run(Vm({}, program), WithoutFileModeOverride);
    fs::permissions(work / "share", fs::perms::all);
    EXPECT_EQ(readOnly.status, 2);
    EXPECT_EQ(readOnly.err, start + "its folder cannot be written; copy it under drive C: (cp " + program + " " +
                                work / "C" + "/) and run the copy\n");
}

}  // namespace

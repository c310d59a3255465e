// tovrin-capture's refusals, each with a fake root: a dev/mem that cannot be
// read, no RSDP in E0000h-FFFFFh, an output that cannot be written or that
// is no regular file or one of the machine's own files. Each ends with
// status 2, one line naming the cause, and nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture_env.h"
#include "tests/support/records.h"  // MakeRsdp

namespace {

// A "RSD PTR " structure whose first 20 bytes sum to 0 when `valid`.
Bytes Rsdp(uint32_t rsdt, bool valid) {
    Bytes r = MakeRsdp(rsdt, 0);
    r.resize(20);
    if (!valid) ++r[8];
    return r;
}

struct Refusal {
    const char* name;
    std::function<void(FakeRoot& root, const std::string& out)> setUp;
    std::string output;  // under the output folder; "ROOT/..." under the fake root
    std::string cause;   // the message after "tovrin-capture: "; ROOT and OUT stand for the folders
};

std::vector<Refusal> Refusals() {
    auto board = [](FakeRoot& root, const std::string&) { DumpBoard(ReadText(BoardFile("default.toml")), root); };
    std::vector<Refusal> refusals = {
        // The copy is missing: no advice to use --root, which is in use.
        {"NoDevMem", [](FakeRoot&, const std::string&) {}, "board.toml",
         "cannot read ROOT/dev/mem: No such file or directory (the copy of the machine's memory belongs there: a "
         "plain file with the firmware region at offset E0000h)"},
        // Neither waits nor reads without end: refused before any read.
        {"DevMemIsAFolder",
         [](FakeRoot& root, const std::string&) { std::filesystem::create_directory(root.MemPath()); }, "board.toml",
         "--root ROOT: ROOT/dev/mem is a folder, not a copy of the machine's memory (a plain file)"},
        {"DevMemIsAFifo",
         [](FakeRoot& root, const std::string&) { ASSERT_EQ(mkfifo(root.MemPath().c_str(), 0644), 0); }, "board.toml",
         "--root ROOT: ROOT/dev/mem is a FIFO, not a copy of the machine's memory (a plain file)"},
        {"DevMemIsALinkToDevZero",
         [](FakeRoot& root, const std::string&) { std::filesystem::create_symlink("/dev/zero", root.MemPath()); },
         "board.toml", "--root ROOT: ROOT/dev/mem is a device, not a copy of the machine's memory (a plain file)"},
        // A copy of zeros is no machine booted through UEFI.
        {"DevMemHoldsOnlyZeros",
         [](FakeRoot& root, const std::string&) { root.PlantMemory(0xE0000, Bytes(0x20000, 0)); }, "board.toml",
         "E0000h-FFFFFh of ROOT/dev/mem holds only zeros: the copy lacks the firmware region (its bytes belong at "
         "offset E0000h of the file, as \"A machine without /dev/mem\" in the README shows)"},
        {"AnExportedTableLargerThanAnyTable",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             WriteBytes(root.TablesFolder() + "/HUGE", Bytes());
             ASSERT_EQ(truncate((root.TablesFolder() + "/HUGE").c_str(), (16 << 20) + 1), 0);
         },
         "board.toml", "ROOT/sys/firmware/acpi/tables/HUGE is larger than any ACPI table (16777216 bytes at most)"},
        {"DevMemEndsInsideTheRegion",
         [](FakeRoot& root, const std::string&) { root.PlantMemory(0xE0000, Bytes(0x10000, 0)); }, "board.toml",
         "cannot read E0000h-FFFFFh from ROOT/dev/mem: ROOT/dev/mem ends before F0000h"},
        {"NoRsdpSumsToZero",
         [](FakeRoot& root, const std::string&) {
             root.PlantMemory(0xE0000, Bytes(0x20000, 0));
             root.PlantMemory(0xF6A00, Rsdp(0x100000, false));
         },
         "board.toml",
         "no RSDP in E0000h-FFFFFh: this machine has no legacy BIOS region (booted through UEFI?), and the utility "
         "needs one"},
        {"RsdpOffTheSixteenByteGrid",
         [](FakeRoot& root, const std::string&) {
             root.PlantMemory(0xE0000, Bytes(0x20000, 0));
             root.PlantMemory(0xF6A08, Rsdp(0x100000, true));
         },
         "board.toml",
         "no RSDP in E0000h-FFFFFh: this machine has no legacy BIOS region (booted through UEFI?), and the utility "
         "needs one"},
        {"OutputFolderMissing", board, "missing/board.toml",
         "cannot write OUT/missing/board.toml: No such file or directory"},
        {"OutputUnderAFile",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             WriteBytes(out + "/file", Text("x"));
         },
         "file/board.toml", "cannot write OUT/file/board.toml: Not a directory"},
        {"OutputIsAFolder",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             std::filesystem::create_directory(out + "/board.toml");
         },
         "board.toml", "cannot write OUT/board.toml: it is a folder"},
        {"DumpNameIsAFolder",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             std::filesystem::create_directory(out + "/board.FFF0000.bin");
         },
         "board.toml", "cannot write OUT/board.FFF0000.bin: it is a folder"},
        {"OutputIsAFifo",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             ASSERT_EQ(mkfifo((out + "/board.toml").c_str(), 0644), 0);
         },
         "board.toml",
         "cannot write OUT/board.toml: it is not a regular file (a device, FIFO or socket is never replaced)"},
        {"DumpNameIsAFifo",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             ASSERT_EQ(mkfifo((out + "/board.E0000.bin").c_str(), 0644), 0);
         },
         "board.toml",
         "cannot write OUT/board.E0000.bin: it is not a regular file (a device, FIFO or socket is never replaced)"},
        {"OutputIsTheMachinesMemory", board, "ROOT/dev/mem", "cannot write ROOT/dev/mem: it is the input ROOT/dev/mem"},
        {"OutputIsALinkToTheMachinesMemory",
         [board](FakeRoot& root, const std::string& out) {
             board(root, out);
             std::filesystem::create_symlink(root.MemPath(), out + "/board.toml");
         },
         "board.toml", "cannot write OUT/board.toml: it is the input ROOT/dev/mem"},
        {"OutputIsAnExportedTable", board, "ROOT/sys/firmware/acpi/tables/FACP",
         "cannot write ROOT/sys/firmware/acpi/tables/FACP: it is the input ROOT/sys/firmware/acpi/tables/FACP"},
        {"OutputAmongTheExportedTables", board, "ROOT/sys/firmware/acpi/tables/board.toml",
         "cannot write ROOT/sys/firmware/acpi/tables/board.toml: it lies in the input folder "
         "ROOT/sys/firmware/acpi/tables/"},
    };
    // A device node of our own (as /dev/null is), which only root can make.
    if (geteuid() == 0) {
        refusals.push_back({"OutputIsADevice",
                            [board](FakeRoot& root, const std::string& out) {
                                board(root, out);
                                ASSERT_EQ(mknod((out + "/board.toml").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                            },
                            "board.toml",
                            "cannot write OUT/board.toml: it is not a regular file (a device, FIFO or socket is never "
                            "replaced)"});
    }
    return refusals;
}

// Far beyond a refusal's time, far below a wait without end.
constexpr int kHangSeconds = 10;

std::string Substitute(std::string text, const std::string& name, const std::string& value) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
    return text;
}

TEST(CaptureRefusals, StatusTwoOneLineAndNothingWritten) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        ScratchFolder work;
        FakeRoot root(work / "root");
        const std::string out = work / "out";
        std::filesystem::create_directory(out);
        c.setUp(root, out);
        const std::set<std::string> before = FolderNames(out);
        const std::set<std::string> tablesBefore = FolderNames(root.TablesFolder());
        // The machine's memory (sparse, as large as its RAM) is the same file, untouched.
        struct stat memoryBefore {};
        const bool memory = stat(root.MemPath().c_str(), &memoryBefore) == 0 && S_ISREG(memoryBefore.st_mode);

        const std::string output =
            Substitute(c.output.rfind("ROOT/", 0) == 0 ? c.output : out + "/" + c.output, "ROOT", root.Path());
        RunResult r =
            RunProgram({TOVRIN_CAPTURE, "--root", root.Path(), "-o", output}, work.Path(), work.Path(), kHangSeconds);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovrin-capture: " + Substitute(Substitute(c.cause, "ROOT", root.Path()), "OUT", out) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FolderNames(out), before);
        EXPECT_EQ(FolderNames(root.TablesFolder()), tablesBefore);
        struct stat memoryAfter {};
        if (memory) {
            ASSERT_EQ(stat(root.MemPath().c_str(), &memoryAfter), 0);
            EXPECT_EQ(memoryAfter.st_ino, memoryBefore.st_ino);
            EXPECT_EQ(memoryAfter.st_size, memoryBefore.st_size);
            EXPECT_EQ(memoryAfter.st_mtim.tv_nsec, memoryBefore.st_mtim.tv_nsec);
        }
    }
}

// Without --root and without /dev/mem: the way from DOS, not --root alone.
TEST(CaptureRefusals, AMachineWithoutDevMemIsShownTheRouteFromDos) {
    if (std::filesystem::exists("/dev/mem")) GTEST_SKIP() << "this machine has /dev/mem";
    ScratchFolder work;
    RunResult r = RunProgram({TOVRIN_CAPTURE}, work.Path(), work.Path(), kHangSeconds);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tovrin-capture: cannot read /dev/mem: No such file or directory (this kernel gives none: copy the "
              "firmware region from DOS with DEBUG and capture from the copy with --root DIR, as \"A machine "
              "without /dev/mem\" in the README shows)\n");
    EXPECT_FALSE(FileExists(work / "board.toml"));
}

TEST(CaptureOptions, HelpVersionAndBadOptions) {
    ScratchFolder work;
    RunResult version = RunTool({TOVRIN_CAPTURE, "--version"}, work.Path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tovrin-capture ") + TOVRIN_VERSION + "\n");
    RunResult help = RunTool({TOVRIN_CAPTURE, "--help"}, work.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tovrin-capture [--root DIR] [-o FILE]"), std::string::npos) << help.out;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--bogus"}, {"--root"}, {"extra"}}) {
        std::vector<std::string> command = {TOVRIN_CAPTURE};
        command.insert(command.end(), bad.begin(), bad.end());
        RunResult r = RunTool(command, work.Path());
        EXPECT_EQ(r.status, 2) << bad[0];
        EXPECT_FALSE(FileExists(work / "board.toml"));
    }
}

}  // namespace

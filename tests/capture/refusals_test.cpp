// tovrin-capture's refusals, each with a fake root: a dev/mem that cannot be
// read, no RSDP in E0000h-FFFFFh, an output that cannot be written. Each
// ends with status 2, one line naming the cause, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture_env.h"

namespace {

// A "RSD PTR " structure whose first 20 bytes sum to 0 when `valid`.
Bytes Rsdp(uint32_t rsdt, bool valid) {
    Bytes r(20, 0);
    const char* signature = "RSD PTR ";
    for (int i = 0; i < 8; ++i) r[i] = static_cast<uint8_t>(signature[i]);
    for (int i = 0; i < 4; ++i) r[16 + i] = static_cast<uint8_t>(rsdt >> (8 * i));
    uint8_t sum = 0;
    for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
    r[8] = static_cast<uint8_t>(0x100 - sum + (valid ? 0 : 1));
    return r;
}

struct Refusal {
    const char* name;
    std::function<void(FakeRoot& root, const std::string& out)> setUp;
    std::string output;  // under the output folder
    std::string cause;   // the message after "tovrin-capture: "; ROOT and OUT stand for the folders
};

std::vector<Refusal> Refusals() {
    auto board = [](FakeRoot& root, const std::string&) { DumpBoard(Slurp(BoardFile("default.toml")), root); };
    return {
        {"NoDevMem", [](FakeRoot&, const std::string&) {}, "board.toml",
         "cannot read ROOT/dev/mem: No such file or directory"},
        {"DevMemIsAFolder",
         [](FakeRoot& root, const std::string&) { std::filesystem::create_directory(root.MemPath()); }, "board.toml",
         "cannot read ROOT/dev/mem: Is a directory"},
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
    };
}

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

        RunResult r = Capture(root.Path(), out + "/" + c.output, work.Path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tovrin-capture: " + Substitute(Substitute(c.cause, "ROOT", root.Path()), "OUT", out) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FolderNames(out), before);
    }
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

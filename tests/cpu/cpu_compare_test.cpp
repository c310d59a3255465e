// The same whole runs twice on the same boards: the utility's host build
// (tovrin-vm) and the DOS program TOVRIN.EXE on the emulated 386
// (tovrin-vm --cpu). Output, exit status, DOSROM, NVRAM and screen must match.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/test_files.h"
#include "tests/e2e/subprocess.h"

namespace {

constexpr const char* kImageSize = "256K";

struct Scenario {
    const char* name;
    std::string board;                    // a profile in boards/, "" for the built-in board
    std::vector<std::string> args;
    std::vector<std::string> imageOptions;  // tovrin-mkimage's, for the flash image
    int status;                           // what both runs must end with
    bool stored;                          // the flash request reaches NVRAM
    const char* outputHas;                // a text standard output must hold
};

// Everything a run leaves behind.
struct Outcome {
    RunResult run;
    Bytes dosrom;       // C:\UTIL\DOSROM
    Bytes romDosrom;    // C:\IMG\DOSROM (staged from /ROM:)
    std::string nvram;  // the NVRAM file as saved
    std::string screen;
};

std::string Text(const std::string& path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// The default board without one of its tables.
std::string DefaultWithout(const std::string& table) {
    std::string text = Text(std::string(TOVRIN_BOARDS_DIR) + "/default.toml");
    size_t start = text.find("[" + table + "]");
    if (start == std::string::npos) return text;
    size_t end = text.find("\n[", start + 1);
    return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
}

class SameRunBothWays : public testing::TestWithParam<Scenario> {
protected:
    Outcome RunOnce(bool cpu) {
        ScratchFolder work;
        const std::string drive = work / "C";
        std::filesystem::create_directories(drive + "/UTIL");
        std::filesystem::create_directories(drive + "/IMG");
        const Scenario& s = GetParam();

        std::vector<std::string> make = {TOVRIN_MKIMAGE, "--size", kImageSize, "-o", drive + "/IMG/BIOS.BIN"};
        make.insert(make.end(), s.imageOptions.begin(), s.imageOptions.end());
        EXPECT_EQ(RunProgram(make, work.Path(), work.Path()).status, 0);
        std::vector<std::string> pack = {TOVRIN_PACK, TOVRIN_DOS_PROGRAM, drive + "/IMG/BIOS.BIN", "-o",
                                         drive + "/UTIL/FLASH.EXE"};
        EXPECT_EQ(RunProgram(pack, work.Path(), work.Path()).status, 0);

        std::vector<std::string> command = {TOVRIN_VM};
        if (s.board == "no-identity") {
            WriteBytes(work / "board.toml", [] {
                std::string t = DefaultWithout("identity");
                return Bytes(t.begin(), t.end());
            }());
            command.insert(command.end(), {"--board", work / "board.toml"});
        } else if (!s.board.empty()) {
            command.insert(command.end(), {"--board", std::string(TOVRIN_BOARDS_DIR) + "/" + s.board});
        }
        command.insert(command.end(), {"--nvram", work / "nvram.toml", "--screen", work / "screen.txt", "--drive",
                                       "C=" + drive});
        if (cpu) command.push_back("--cpu");
        command.push_back(drive + "/UTIL/FLASH.EXE");
        command.insert(command.end(), s.args.begin(), s.args.end());

        Outcome o;
        o.run = RunProgram(command, work.Path(), work.Path());
        o.dosrom = ReadBytes(drive + "/UTIL/DOSROM");
        o.romDosrom = ReadBytes(drive + "/IMG/DOSROM");
        o.nvram = Text(work / "nvram.toml");
        o.screen = Text(work / "screen.txt");
        return o;
    }
};

TEST_P(SameRunBothWays, OutputStatusFilesAndVariablesMatch) {
    if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off or failed)";
    const Scenario& s = GetParam();
    Outcome native = RunOnce(false);
    Outcome emulated = RunOnce(true);

    // What the run is about, so that two identical failures do not pass.
    EXPECT_EQ(native.run.status, s.status) << native.run.err;
    EXPECT_EQ(native.nvram.find("QelZQUtility") != std::string::npos, s.stored) << native.nvram;
    EXPECT_NE(native.run.out.find(s.outputHas), std::string::npos) << native.run.out;

    EXPECT_EQ(emulated.run.status, native.run.status) << emulated.run.err;
    EXPECT_EQ(emulated.run.out, native.run.out);
    EXPECT_EQ(emulated.run.err, native.run.err);
    EXPECT_EQ(emulated.dosrom, native.dosrom);
    EXPECT_EQ(emulated.romDosrom, native.romDosrom);
    EXPECT_EQ(emulated.nvram, native.nvram);
    EXPECT_EQ(emulated.screen, native.screen);
}

const Scenario kScenarios[] = {
    {"StoresTheRequestWithoutRestart", "", {"/NR"}, {}, 0, true, "Set Varible Successfully !!"},
    {"WarmBoot", "", {}, {}, 0, true, "Set Varible Successfully !!"},
    {"SilentWarmBoot", "", {"/S"}, {}, 0, true, ""},
    {"AllFlagsWithoutCheck", "", {"/ALL", "/NR"}, {"--model", "TVR-OTHER"}, 0, true, "Copying file"},
    {"BusyHandlerAnsweredOnRetry", "smi-busy-once.toml", {"/NR"}, {}, 0, true, "Set Varible Successfully !!"},
    {"SilentHandler", "smi-silent.toml", {"/NR"}, {}, 1, false, "Set Varible Fail !!"},
    {"NoDisplay", "no-display.toml", {"/NR"}, {}, 0, true, "Set Varible Successfully !!"},
    {"NoAcpi", "no-acpi.toml", {"/NR"}, {}, 1, false, "Set Varible Fail !!"},
    {"DecoyIdentityRecord", "decoy-identity.toml", {"/NR"}, {}, 0, true, "Set Varible Successfully !!"},
    {"NoIdentity", "no-identity", {"/NR"}, {}, 1, false, "This utility is not for this platform!"},
    {"Usage", "", {"/?", "/NR"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"RomFileStaging", "", {"/ROM:C:\\IMG\\BIOS.BIN", "/NR"}, {}, 0, true, "PackFilePath=C:\\IMG\\BIOS.BIN"},
    {"OtherModel", "", {"/NR"}, {"--model", "TVR-OTHER"}, 1, false, "does not support this model"},
    {"VersionTooLow", "", {"/NR"}, {"--version", "1.00"}, 1, false, "does not support this function"},
};

INSTANTIATE_TEST_SUITE_P(Boards, SameRunBothWays, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A fault of the emulation ends the run as the board's own faults do.
TEST(CpuVm, AProgramFileThatIsNotAnMzExecutableIsAMachineFault) {
    ScratchFolder work;
    WriteBytes(work / "NOTEXE.EXE", Bytes{0xB4, 0x4C, 0xCD, 0x21});  // a .COM program's bytes
    RunResult r = RunProgram({TOVRIN_VM, "--cpu", "--drive", "C=" + work.Path(), work / "NOTEXE.EXE"}, work.Path(),
                             work.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tovrin-vm: machine fault: C:\\NOTEXE.EXE: too short for an MZ header\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace

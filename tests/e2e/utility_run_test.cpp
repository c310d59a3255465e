// Whole runs of the utility on the virtual board: tovrin-vm with a scratch
// folder as C:, checking exit status, standard output byte for byte, the
// screen, DOSROM and the flash request stored in NVRAM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/subprocess.h"
#include "tests/support/profile_edit.h"
#include "tests/faults/request_invariant.h"  // EncodeFlashRequest, ExpectedRomDosrom
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/nvram_file.h"

namespace {

// What the utility prints, as tovrin-vm writes the program's standard output
// (DOS text mode: each LF as CR LF).
const std::string kBanner = msg::DosLine(msg::kBanner);
const std::string kFinding = msg::DosLine(msg::kFinding);
const std::string kCopying = msg::DosLine(msg::kCopying);
const std::string kSuccess = msg::DosLine(msg::kSetDone);
std::string PackFilePath(const std::string& dosPath) { return DosText(msg::PackFilePathLine(dosPath)); }

// The stand-in program is 1024 bytes: the packed image starts 25 bytes after it.
constexpr uint32_t kPackedImageOffset = 1024 + 25;
constexpr uint32_t kImageSize = 0x40000;

class UtilityRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(drive.Path().empty());
        ASSERT_FALSE(work.Path().empty());
        std::filesystem::create_directory(drive / "UTIL");
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "-o", image}).status, 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--stand-in", "-o", program}).status, 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", program, image, "-o", drive / "UTIL/FLASH.EXE"}).status, 0);
        packed = ReadBytes(drive / "UTIL/FLASH.EXE");
    }

    RunResult Tool(const std::vector<std::string>& args) { return RunProgram(args, work.Path(), work.Path()); }

    // tovrin-vm on the board profile `boardPath` (the built-in board when
    // empty) with PROGRAM under C:.
    RunResult Vm(const std::vector<std::string>& args, const std::string& programUnderC = "UTIL/FLASH.EXE",
                 const std::string& boardPath = std::string()) {
        std::vector<std::string> command = {TOVRIN_VM};
        if (!boardPath.empty()) command.insert(command.end(), {"--board", boardPath});
        command.insert(command.end(), {"--nvram", work / "nvram.toml", "--drive", "C=" + drive.Path(), "--screen",
                                       work / "screen.txt", drive / programUnderC});
        command.insert(command.end(), args.begin(), args.end());
        return RunProgram(command, work.Path(), work.Path());
    }

    // A profile of the text given, in the work folder.
    std::string Profile(const std::string& text) {
        WriteText(work / "board.toml", text);
        return work / "board.toml";
    }

    std::string Screen() { return ReadText(work / "screen.txt"); }

    // The variables of the run's NVRAM file; one that does not parse fails the test.
    std::vector<NvramEntry> Nvram() {
        std::vector<NvramEntry> variables;
        std::string error;
        if (!ReadNvramFile(work / "nvram.toml", variables, error)) ADD_FAILURE() << "NVRAM file: " << error;
        return variables;
    }

    // The one variable the run stored, checked for its name, GUID and
    // attributes; its data.
    Bytes StoredRequest() {
        std::vector<NvramEntry> variables = Nvram();
        if (variables.size() != 1) {
            ADD_FAILURE() << variables.size() << " variables stored";
            return Bytes();
        }
        EXPECT_EQ(variables[0].name, "QelZQUtility");
        EXPECT_EQ(variables[0].guid, kRequestGuidText);
        EXPECT_EQ(variables[0].attributes, 7);
        return variables[0].data;
    }

    ScratchFolder drive;  // C:
    ScratchFolder work;   // profiles, captures, the NVRAM file, the parts of the packed file
    const std::string image = work / "image.bin";
    const std::string program = work / "PROGRAM.EXE";
    Bytes packed;
};

// ---- completed runs -----------------------------------------------------------

TEST_F(UtilityRun, PackedFileWithoutRestart) {
    RunResult r = Vm({"/NR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + kSuccess);
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), packed);
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, kPackedImageOffset, "\\UTIL\\DOSROM"));
}

// A "/ROM:" run on an image that lies on C: or on a drive of its own: the
// path it shows, where it stages DOSROM and the request that names it.
struct RomRun {
    const char* name;
    char imageDrive;                // C: or a drive mapped to a folder of the work folder
    const char* imageAt;            // its path on that drive
    std::vector<std::string> args;  // as typed
    const char* shown;              // the PackFilePath line's path
    char dosromDrive;
    const char* dosromAt;
    const char* requestPath;
};

void PrintTo(const RomRun& run, std::ostream* out) { *out << run.name; }

class RomFileRun : public UtilityRun, public testing::WithParamInterface<RomRun> {
protected:
    // The host folder of a drive.
    std::string Root(char letter) const { return letter == 'C' ? drive.Path() : work / std::string(1, letter); }
};

TEST_P(RomFileRun, StagesTheImageAndStoresItsRequest) {
    const RomRun& run = GetParam();
    const std::string imagePath = Root(run.imageDrive) + "/" + run.imageAt;
    std::filesystem::create_directories(std::filesystem::path(imagePath).parent_path());
    std::filesystem::copy_file(image, imagePath);
    std::vector<std::string> command = {TOVRIN_VM, "--nvram", work / "nvram.toml", "--drive", "C=" + drive.Path()};
    if (run.imageDrive != 'C') {
        command.insert(command.end(), {"--drive", std::string(1, run.imageDrive) + "=" + Root(run.imageDrive)});
    }
    command.push_back(drive / "UTIL/FLASH.EXE");
    command.insert(command.end(), run.args.begin(), run.args.end());
    RunResult r = RunProgram(command, work.Path(), work.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath(run.shown) + kFinding + kCopying + kSuccess);
    EXPECT_EQ(ReadBytes(Root(run.dosromDrive) + "/" + run.dosromAt), ExpectedRomDosrom(ReadBytes(image)));
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, 24, run.requestPath));
}

INSTANTIATE_TEST_SUITE_P(Rom, RomFileRun,
                         testing::Values(RomRun{"BesideTheProgram",
                                                'C',
                                                "UTIL/BIOS.BIN",
                                                {"/ROM:BIOS.BIN", "/NR"},
                                                "C:\\UTIL\\BIOS.BIN",
                                                'C',
                                                "UTIL/DOSROM",
                                                "\\UTIL\\DOSROM"},
                                         RomRun{"InAnotherFolderAndDrive",
                                                'D',
                                                "IMG/BIOS.BIN",
                                                {"/rom:d:\\img\\bios.bin", "/nr"},
                                                "d:\\img\\bios.bin",
                                                'D',
                                                "IMG/DOSROM",
                                                "\\IMG\\DOSROM"},
                                         // staged in the current drive's root
                                         RomRun{"OnADriveWithoutFolder",
                                                'A',
                                                "BIOS.BIN",
                                                {"/ROM:A:BIOS.BIN", "/NR"},
                                                "A:BIOS.BIN",
                                                'C',
                                                "DOSROM",
                                                "\\DOSROM"}),
                         [](const testing::TestParamInfo<RomRun>& info) { return std::string(info.param.name); });

TEST_F(UtilityRun, TheScreenShowsTheStreamMessagesAndTheBannerInColour) {
    RunResult r = Vm({"/NR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Screen().find(msg::kBanner), std::string::npos) << Screen();
}

struct FlagCase {
    std::vector<std::string> args;
    uint16_t flags;
};

class FlagTableRun : public UtilityRun, public testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTableRun, StoresTheFlagsOfTheOptions) {
    std::vector<std::string> args = GetParam().args;
    args.push_back("/NR");
    RunResult r = Vm(args);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(GetParam().flags, kPackedImageOffset, "\\UTIL\\DOSROM"));
}

INSTANTIATE_TEST_SUITE_P(Options, FlagTableRun,
                         testing::Values(FlagCase{{"/ALL"}, 0x000A}, FlagCase{{"/C"}, 0x0001}, FlagCase{{"/X"}, 0x0002},
                                         FlagCase{{"/ME"}, 0x0004}, FlagCase{{"/GBE"}, 0x0010},
                                         FlagCase{{"/HOLE"}, 0x0020}, FlagCase{{"/QEL"}, 0x8000},
                                         FlagCase{{"/C", "/ALL"}, 0x000B},
                                         FlagCase{{"/c", "/all", "/me", "/gbe", "/hole", "/qel", "/x"}, 0x803F},
                                         FlagCase{{"/HOLE", "/C", "/X", "/QEL", "/GBE", "/ALL", "/ME", "/S"}, 0x803F},
                                         // not options: ignored without a message
                                         FlagCase{{"/SX", "/CX", "/ROMFILE", "ALL", "/"}, 0x0000}));

TEST_F(UtilityRun, AllSkipsTheCheck) {
    // an image of another model goes through with /ALL and with /X
    ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "64K", "--model", "TVR-X570 PRO", "-o", drive / "UTIL/OTHER.BIN"}).status,
              0);
    RunResult r = Vm({"/ROM:OTHER.BIN", "/ALL", "/NR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\UTIL\\OTHER.BIN") + kCopying + kSuccess);
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x000A, 24, "\\UTIL\\DOSROM"));
}

TEST_F(UtilityRun, LowerCaseOptionsActLikeUpperCase) {
    std::filesystem::copy_file(image, drive / "UTIL/X.ROM");
    RunResult r = Vm({"/s", "/rom:x.rom", "/nr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), ExpectedRomDosrom(ReadBytes(image)));
}

// ---- silence, usage, restart --------------------------------------------------

TEST_F(UtilityRun, SilentRunPrintsNothing) {
    RunResult r = Vm({"/S", "/NR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Screen(), "");
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), packed);
}

TEST_F(UtilityRun, SilentRunWarmBootsWithoutAWord) {
    RunResult r = Vm({"/S"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, kPackedImageOffset, "\\UTIL\\DOSROM"));
}

TEST_F(UtilityRun, CompletedRunWarmBoots) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/C"}}) {
        RunResult r = Vm(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + kSuccess);
        EXPECT_NE(r.err.find("tovrin-vm: warm boot"), std::string::npos) << r.err;
    }
}

TEST_F(UtilityRun, UsageTextOnlyEvenWhenSilent) {
    const std::string usage = DosText(msg::UsageText());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/?"}, std::vector<std::string>{"/S", "/?"},
                                                 std::vector<std::string>{"/NR", "/?", "/ALL"}}) {
        RunResult r = Vm(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
        EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
    }
    EXPECT_TRUE(Nvram().empty());
}

// ---- refusals -------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string expectedOut;
};

TEST_F(UtilityRun, RefusesAnImageOfAnotherModelOrTooOld) {
    ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "64K", "--model", "TVR-X570 PRO", "-o", drive / "UTIL/OTHER.BIN"}).status,
              0);
    ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "64K", "--version", "1.49", "-o", drive / "UTIL/OLD.BIN"}).status, 0);
    ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "64K", "--no-record", "-o", drive / "UTIL/BLANK.BIN"}).status, 0);
    const Refusal refusals[] = {
        {"OtherModel",
         {"/ROM:OTHER.BIN"},
         kBanner + PackFilePath("C:\\UTIL\\OTHER.BIN") + kFinding + msg::DosLine(msg::kOtherModel)},
        {"NoRecord", {"/ROM:BLANK.BIN", "/S"}, msg::DosLine(msg::kOtherModel)},
        {"TooOld",
         {"/ROM:OLD.BIN", "/NR"},
         kBanner + PackFilePath("C:\\UTIL\\OLD.BIN") + kFinding + msg::DosLine(msg::kTooOld)},
        {"MissingFile", {"/ROM:NOPE.BIN"}, kBanner + PackFilePath("C:\\UTIL\\NOPE.BIN") + msg::DosLine(msg::kNoPath)},
        {"MissingFileSilent", {"/ROM:NOPE.BIN", "/S"}, msg::DosLine(msg::kNoPath)},
        // an empty name is the program's folder, which does not open as a file
        {"EmptyName", {"/ROM:", "/NR"}, kBanner + PackFilePath("C:\\UTIL\\") + msg::DosLine(msg::kNoPath)},
        {"UnmappedDrive", {"/ROM:B:BIOS.BIN"}, kBanner + PackFilePath("B:BIOS.BIN") + msg::DosLine(msg::kNoPath)},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        RunResult r = Vm(refusal.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, refusal.expectedOut);
        EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
        EXPECT_TRUE(Nvram().empty());
    }
}

TEST_F(UtilityRun, RefusesAMachineWithoutIdentityRecord) {
    const std::string noIdentity = WithoutTable(DefaultProfile(), "identity");
    const std::string badSum = Replace(DefaultProfile(), "bad_checksum = false", "bad_checksum = true");
    for (const std::string& board : {noIdentity, badSum}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"/S", "/X"}}) {
            RunResult r = Vm(args, "UTIL/FLASH.EXE", Profile(board));
            EXPECT_EQ(r.status, 1) << r.err;
            const std::string banner = args.empty() ? kBanner : "";
            EXPECT_EQ(r.out, banner + msg::DosLine(msg::kNotThisPlatform));
            EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
        }
    }
}

TEST_F(UtilityRun, RefusesAPackedFileWithoutPlaceOffset) {
    // a plain image run as the program: its check passes, but it holds no record
    std::filesystem::copy_file(image, drive / "UTIL/PLAIN.EXE");
    RunResult r = Vm({"/NR"}, "UTIL/PLAIN.EXE");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              kBanner + PackFilePath("C:\\UTIL\\PLAIN.EXE") + kFinding + kCopying + msg::DosLine(msg::kNoPlaceOffset));
    EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
    EXPECT_TRUE(Nvram().empty());
}

TEST_F(UtilityRun, ReportsAFailedVariableWrite) {
    // The withdrawal's get finds nothing; the set is busy twice.
    const std::string busyTwice = Profile(Replace(DefaultProfile(), "statuses = []", "statuses = [0x0E, 0x87, 0x87]"));
    // Where nothing answers at the command port the run ends before DOSROM
    // (neither could an earlier request go nor this one be stored); without
    // a port it stages DOSROM as on a machine without the service.
    const struct {
        std::string board;
        bool staged;
    } boards[] = {{BoardFile("smi-silent.toml"), false}, {BoardFile("no-acpi.toml"), true}, {busyTwice, true}};
    for (const auto& b : boards) {
        SCOPED_TRACE(b.board);
        std::filesystem::remove(drive / "UTIL/DOSROM");
        RunResult r = Vm({"/NR"}, "UTIL/FLASH.EXE", b.board);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out,
                  kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + msg::DosLine(msg::kSetFailed));
        EXPECT_EQ(FileExists(drive / "UTIL/DOSROM"), b.staged);
        EXPECT_TRUE(Nvram().empty());
    }
}

// A file of 0 bytes holds no image, whatever the options: refused before
// the check and before anything is written.
TEST_F(UtilityRun, RefusesAnEmptyImage) {
    WriteBytes(drive / "UTIL/EMPTY.BIN", Bytes());
    const std::string shown = kBanner + PackFilePath("C:\\UTIL\\EMPTY.BIN");
    const struct {
        std::vector<std::string> args;
        std::string before;
    } runs[] = {{{"/ROM:EMPTY.BIN", "/X", "/NR"}, shown},
                {{"/ROM:EMPTY.BIN", "/ALL", "/S", "/NR"}, ""},
                {{"/ROM:EMPTY.BIN", "/NR"}, shown}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args[1]);
        RunResult r = Vm(run.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, run.before + msg::DosLine(msg::kDamaged));
        EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
        EXPECT_TRUE(Nvram().empty());
    }
}

// A disk cache whose writes fail: the check of DOSROM after the disk reset
// finds none, and no request is stored.
TEST_F(UtilityRun, ADosromTheCacheLostIsNoCopy) {
    const std::string lost = Profile(DefaultProfile() + "\n[disk]\ncache = \"write-behind\"\nflush_fails = true\n");
    std::filesystem::copy_file(image, drive / "UTIL/BIOS.BIN");
    const struct {
        std::vector<std::string> args;
        const char* shown;
    } runs[] = {{{"/NR"}, "C:\\UTIL\\FLASH.EXE"}, {{"/ROM:BIOS.BIN", "/NR"}, "C:\\UTIL\\BIOS.BIN"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.shown);
        RunResult r = Vm(run.args, "UTIL/FLASH.EXE", lost);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, kBanner + PackFilePath(run.shown) + kFinding + kCopying + msg::DosLine(msg::kCopyFailed));
        EXPECT_FALSE(FileExists(drive / "UTIL/DOSROM"));
        EXPECT_TRUE(Nvram().empty());
    }
}

TEST_F(UtilityRun, CompletesOnBoardsThatDemandMore) {
    // one busy answer is retried once; a decoy record ahead of the valid one
    for (const char* board : {"smi-busy-once.toml", "decoy-identity.toml"}) {
        SCOPED_TRACE(board);
        RunResult r = Vm({"/NR"}, "UTIL/FLASH.EXE", BoardFile(board));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + kSuccess);
        EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, kPackedImageOffset, "\\UTIL\\DOSROM"));
    }
}

TEST_F(UtilityRun, WithoutADisplayTheStreamGoesStraightToStandardOutput) {
    RunResult r = Vm({"/NR"}, "UTIL/FLASH.EXE", BoardFile("no-display.toml"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + kSuccess);
    // no console log: nothing of the stream reaches the screen by itself
    EXPECT_EQ(Screen().find(msg::kBanner), std::string::npos) << Screen();
}

// ---- staging mends ----------------------------------------------------------------

TEST_F(UtilityRun, ADosromThatCannotBeCreatedEndsTheRun) {
    std::filesystem::create_directory(drive / "UTIL/DOSROM");
    RunResult r = Vm({"/NR"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              kBanner + PackFilePath("C:\\UTIL\\FLASH.EXE") + kFinding + kCopying + msg::DosLine(msg::kCopyFailed));
    EXPECT_TRUE(std::filesystem::is_directory(drive / "UTIL/DOSROM"));
    EXPECT_TRUE(Nvram().empty());
}

TEST_F(UtilityRun, RefusesAnImageThatIsDosromItself) {
    std::filesystem::copy_file(image, drive / "UTIL/DOSROM");
    std::filesystem::copy_file(drive / "UTIL/FLASH.EXE", drive / "DOSROM");
    const std::string message = msg::DosLine(msg::kIsDosrom);
    // "/ROM:" naming DOSROM in the program's folder, in any spelling
    for (const char* arg : {"/ROM:DOSROM", "/ROM:dosrom", "/ROM:C:\\UTIL\\DOSROM"}) {
        SCOPED_TRACE(arg);
        RunResult r = Vm({arg, "/NR"});
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string shown = std::string(arg).substr(5).find(':') == std::string::npos
                                      ? "C:\\UTIL\\" + std::string(arg).substr(5)
                                      : std::string(arg).substr(5);
        EXPECT_EQ(r.out, kBanner + PackFilePath(shown) + kFinding + kCopying + message);
        EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), ReadBytes(image));
    }
    // a packed file named DOSROM
    RunResult r = Vm({"/NR"}, "DOSROM");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath("C:\\DOSROM") + kFinding + kCopying + message);
    EXPECT_EQ(ReadBytes(drive / "DOSROM"), packed);
    EXPECT_TRUE(Nvram().empty());
}

// A folder so deep that DOS's canonical name of DOSROM in it does not fit in
// 128 bytes: the guard compares the paths itself, and a trailing dot or a
// "." does not get DOSROM past it; the request path is worked out alike.
TEST_F(UtilityRun, RefusesDosromItselfWhereNoCanonicalNameFits) {
    std::string deep = "UTIL";
    std::string dosDeep = "C:\\UTIL";
    for (int i = 1; i <= 14; ++i) {
        const std::string folder = "FOLDER" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        deep += "/" + folder;
        dosDeep += "\\" + folder;
    }
    ASSERT_GT(dosDeep.size() + std::string("\\DOSROM").size(), 127u);
    std::filesystem::create_directories(drive / deep);
    std::filesystem::copy_file(drive / "UTIL/FLASH.EXE", drive / (deep + "/FLASH.EXE"));
    std::filesystem::copy_file(image, drive / (deep + "/DOSROM"));
    for (const char* arg : {"/ROM:DOSROM.", "/ROM:.\\DOSROM", "/ROM:FOLDER14\\..\\dosrom"}) {
        SCOPED_TRACE(arg);
        RunResult r = Vm({arg, "/NR"}, deep + "/FLASH.EXE");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, kBanner + PackFilePath(dosDeep + "\\" + std::string(arg).substr(5)) + kFinding + kCopying +
                             msg::DosLine(msg::kIsDosrom));
        EXPECT_EQ(ReadBytes(drive / (deep + "/DOSROM")), ReadBytes(image));
        EXPECT_TRUE(Nvram().empty());
    }
    // Another image in the same folder is staged as anywhere else.
    std::filesystem::copy_file(image, drive / (deep + "/BIOS.BIN"));
    RunResult r = Vm({"/ROM:BIOS.BIN", "/NR"}, deep + "/FLASH.EXE");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + PackFilePath(dosDeep + "\\BIOS.BIN") + kFinding + kCopying + kSuccess);
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, 24, dosDeep.substr(2) + "\\DOSROM"));
    // Without a canonical name the request still names the DOSROM written:
    // the utility cuts the parts and applies ".." as DOS does.
    std::filesystem::create_directories(drive / (deep + "/FIRMWARE"));
    std::filesystem::copy_file(image, drive / (deep + "/FIRMWARE/BIOS.BIN"));
    std::filesystem::remove(work / "nvram.toml");
    r = Vm({"/ROM:firmware2021\\..\\FIRMWARE2021\\BIOS.BIN", "/NR"}, deep + "/FLASH.EXE");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(drive / (deep + "/FIRMWARE/DOSROM")), ExpectedRomDosrom(ReadBytes(image)));
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, 24, dosDeep.substr(2) + "\\FIRMWARE\\DOSROM"));
}

// ---- the request names the DOSROM that DOS wrote ---------------------------------

// DOS cuts each part of a path to 8.3 and applies "." and "..": the request
// names the file DOS wrote, not the path as typed, both in the host build and
// in the DOS program on the emulated 386.
TEST_F(UtilityRun, TheRequestNamesTheDosromThatDosWrote) {
    struct {
        const char* rom;     // the /ROM: argument
        const char* folder;  // where the image lies and DOSROM is staged, under C:
        const char* request;
    } const cases[] = {
        {"/ROM:FIRMWARE2021\\BIOS.BIN", "UTIL/FIRMWARE", "\\UTIL\\FIRMWARE\\DOSROM"},
        {"/ROM:FIRMWARE.\\BIOS.BIN", "UTIL/FIRMWARE", "\\UTIL\\FIRMWARE\\DOSROM"},
        {"/ROM:firmware\\..\\FIRMWARE\\BIOS.BIN", "UTIL/FIRMWARE", "\\UTIL\\FIRMWARE\\DOSROM"},
        {"/ROM:.\\Firmware2021\\.\\bios.bin", "UTIL/FIRMWARE", "\\UTIL\\FIRMWARE\\DOSROM"},
        {"/ROM:C:\\UTIL\\FIRMWARE2021.ROMS\\BIOS.BIN", "UTIL/FIRMWARE.ROM", "\\UTIL\\FIRMWARE.ROM\\DOSROM"},
        {"/ROM:..\\IMAGES2021\\..\\IMG\\BIOS.BIN", "IMG", "\\IMG\\DOSROM"},
    };
    const bool dosProgram = FileExists(TOVRIN_DOS_PROGRAM);
    if (dosProgram) {
        RunResult pack = Tool({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, image, "-o", drive / "UTIL/FLASH.EXE"});
        ASSERT_EQ(pack.status, 0) << pack.err;
    }
    const Bytes expected = ExpectedRomDosrom(ReadBytes(image));
    for (const auto& c : cases) {
        std::filesystem::create_directories(drive / c.folder);
        std::filesystem::copy_file(image, drive / (std::string(c.folder) + "/BIOS.BIN"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    for (bool cpu : {false, true}) {
        if (cpu && !dosProgram) continue;  // TOVRIN.EXE is not built
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.rom) + (cpu ? " --cpu" : ""));
            std::vector<std::string> command = {TOVRIN_VM, "--nvram", work / "nvram.toml", "--drive",
                                                "C=" + drive.Path()};
            if (cpu) command.push_back("--cpu");
            command.insert(command.end(), {drive / "UTIL/FLASH.EXE", c.rom, "/NR"});
            RunResult r = RunProgram(command, work.Path(), work.Path());
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find(kSuccess), std::string::npos) << r.out;
            const std::string dosrom = drive / (std::string(c.folder) + "/DOSROM");
            EXPECT_EQ(ReadBytes(dosrom), expected);
            EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, 24, c.request));
            std::vector<KnownRequest> known = {
                {"this run's request", EncodeFlashRequest(0x0000, 24, c.request), ReadBytes(image)}};
            InvariantReport report = CheckStoredRequest(work / "nvram.toml", drive.Path(), known);
            EXPECT_TRUE(report.holds && report.hasRequest) << report.failure;
            std::filesystem::remove(dosrom);
            std::filesystem::remove(work / "nvram.toml");
        }
    }
}

// ---- the DOS program ----------------------------------------------------------------

// The host build run on the packed TOVRIN.EXE (its DOS code does not run
// here; tests/cpu does that).
TEST_F(UtilityRun, TheDosProgramPackedWithAnImageIsStagedWhole) {
    if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
    const Bytes dos = ReadBytes(TOVRIN_DOS_PROGRAM);
    RunResult pack = Tool({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, image, "-o", drive / "UTIL/FLASH.EXE"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    RunResult r = Vm({"/NR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(StoredRequest(), EncodeFlashRequest(0x0000, static_cast<uint32_t>(dos.size() + 25), "\\UTIL\\DOSROM"));
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), ReadBytes(drive / "UTIL/FLASH.EXE"));
}

}  // namespace

// The same whole runs twice on the same boards: the utility's host build
// (tovrin-vm) and the DOS program TOVRIN.EXE on the emulated 386
// (tovrin-vm --cpu). Output, exit status, every file on the drives (DOSROM
// wherever it is staged), NVRAM and screen must match.
#include <gtest/gtest.h>

#include "asm16.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/profile_edit.h"
#include "tests/support/subprocess.h"

namespace {

constexpr const char* kImageSize = "256K";

// What a placed file is made of: the flash image, the packed file, or the
// plain program with the image appended (no Place_Offset record of its own),
// or a folder.
enum class Source { kImage, kPacked, kProgramAndImage, kFolder };

// A file put on a drive before the run; `path` is under the drives' folder
// ("C/UTIL/X.ROM"). Cut to `size` bytes unless kWhole, then `cut` bytes
// taken off its end; one byte flipped `flipFromEnd` bytes before its end
// unless 0.
constexpr size_t kWhole = static_cast<size_t>(-1);
struct Placed {
    std::string path;
    Source source;
    size_t size = kWhole;
    size_t cut = 0;
    size_t flipFromEnd = 0;
};

struct Scenario {
    const char* name;
    std::string board;  // a profile in boards/, "" for the built-in board, or one made here
    std::vector<std::string> args;
    std::vector<std::string> imageOptions;  // tovrin-mkimage's, for the flash image
    int status;                             // what both runs must end with
    bool stored;                            // the flash request reaches NVRAM
    const char* outputHas;                  // a text standard output must hold
    std::vector<Placed> files = {};         // put on the drives before the run
    std::vector<std::string> drives = {};   // mapped besides C:, each to its own folder
    std::string program = "C/UTIL/FLASH.EXE";
    std::vector<std::string> previousArgs = {};  // a completed run made the same way first, when given
    std::vector<std::string> vmOptions = {};     // tovrin-vm's own, for the run itself
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// Everything a run leaves behind.
struct Outcome {
    RunResult run;
    std::map<std::string, Bytes> files;  // every file on every drive (DOSROM wherever it was staged)
    std::string nvram;                   // the NVRAM file as saved
    std::string screen;
};

// A profile made here: the default board with one edit ("" for a name
// that is not one of these).
std::string MadeProfile(const std::string& name) {
    if (name == "no-identity") return WithoutTable(DefaultProfile(), "identity");
    struct Edit {
        const char* name;
        const char* from;
        const char* to;
    };
    const Edit edits[] = {
        // the get finds nothing; the set is busy twice
        {"smi-87-twice", "statuses = []", "statuses = [0x0E, 0x87, 0x87]"},
        // the get finds a request; its delete is refused
        {"smi-out-of-resources", "statuses = []", "statuses = [0x05, 0x09]"},
        {"identity-bad-sum", "bad_checksum = false", "bad_checksum = true"},
        {"v86", "[pci]\n", "[cpu]\nv86 = true\n\n[pci]\n"},
        {"write-behind", "[pci]\n", "[disk]\ncache = \"write-behind\"\n\n[pci]\n"},
        // BIOSes that run their services in 32-bit code
        {"limits-reset", "[pci]\n", "[bios]\nsegment_limits = \"reset\"\n\n[pci]\n"},
        {"registers-clobbered", "[pci]\n", "[bios]\nregisters = \"clobbered\"\n\n[pci]\n"},
        {"bios-32-bit", "[pci]\n", "[bios]\nsegment_limits = \"reset\"\nregisters = \"clobbered\"\n\n[pci]\n"},
    };
    for (const Edit& e : edits) {
        if (name == e.name) return Replace(DefaultProfile(), e.from, e.to);
    }
    return std::string();
}

Bytes Made(Source source, const std::string& image, const std::string& packed) {
    if (source == Source::kImage) return ReadBytes(image);
    if (source == Source::kPacked) return ReadBytes(packed);
    Bytes bytes = ReadBytes(TOVRIN_DOS_PROGRAM);
    Bytes tail = ReadBytes(image);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::map<std::string, Bytes> FilesUnder(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().string().substr(root.size());
        files[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : Bytes{'<', 'd', 'i', 'r', '>'};
    }
    return files;
}

class SameRunBothWays : public testing::TestWithParam<Scenario> {
protected:
    // The scenario on `board` (see Scenario::board).
    Outcome RunOnce(bool cpu, const std::string& board) {
        ScratchFolder work;
        const std::string drives = work / "drives";
        const std::string drive = drives + "/C";
        std::filesystem::create_directories(drive + "/UTIL");
        std::filesystem::create_directories(drive + "/IMG");
        const Scenario& s = GetParam();

        std::vector<std::string> make = {TOVRIN_MKIMAGE, "--size", kImageSize, "-o", work / "BIOS.BIN"};
        make.insert(make.end(), s.imageOptions.begin(), s.imageOptions.end());
        EXPECT_EQ(RunProgram(make, work.Path(), work.Path()).status, 0);
        std::filesystem::copy_file(work / "BIOS.BIN", drive + "/IMG/BIOS.BIN");
        // Some scenarios' images carry no record on purpose.
        std::vector<std::string> pack = {TOVRIN_PACK, "--allow-no-record",      TOVRIN_DOS_PROGRAM, work / "BIOS.BIN",
                                         "-o",        drive + "/UTIL/FLASH.EXE"};
        EXPECT_EQ(RunProgram(pack, work.Path(), work.Path()).status, 0);
        for (const std::string& letter : s.drives) std::filesystem::create_directories(drives + "/" + letter);
        for (const Placed& f : s.files) {
            if (f.source == Source::kFolder) {
                std::filesystem::create_directories(drives + "/" + f.path);
                continue;
            }
            Bytes bytes = Made(f.source, work / "BIOS.BIN", drive + "/UTIL/FLASH.EXE");
            if (f.size != kWhole) bytes.resize(f.size);
            bytes.resize(bytes.size() - f.cut);
            if (f.flipFromEnd != 0) bytes[bytes.size() - f.flipFromEnd] ^= 0x40;
            std::filesystem::create_directories(std::filesystem::path(drives + "/" + f.path).parent_path());
            WriteBytes(drives + "/" + f.path, bytes);
        }

        std::vector<std::string> command = {TOVRIN_VM};
        const std::string made = MadeProfile(board);
        if (!made.empty()) {
            WriteBytes(work / "board.toml", Bytes(made.begin(), made.end()));
            command.insert(command.end(), {"--board", work / "board.toml"});
        } else if (!board.empty()) {
            command.insert(command.end(), {"--board", BoardFile(board)});
        }
        command.insert(command.end(),
                       {"--nvram", work / "nvram.toml", "--screen", work / "screen.txt", "--drive", "C=" + drive});
        for (const std::string& letter : s.drives) {
            command.insert(command.end(), {"--drive", letter + "=" + drives + "/" + letter});
        }
        if (cpu) command.push_back("--cpu");

        if (!s.previousArgs.empty()) {
            std::vector<std::string> previous = command;
            previous.push_back(drive + "/UTIL/FLASH.EXE");
            previous.insert(previous.end(), s.previousArgs.begin(), s.previousArgs.end());
            RunResult r = RunProgram(previous, work.Path(), work.Path());
            EXPECT_EQ(r.status, 0) << "the previous run: " << r.out << r.err;
        }

        command.insert(command.end(), s.vmOptions.begin(), s.vmOptions.end());
        command.push_back(drives + "/" + s.program);
        command.insert(command.end(), s.args.begin(), s.args.end());

        Outcome o;
        o.run = RunProgram(command, work.Path(), work.Path());
        // Each run has a scratch folder of its own, which host paths in its
        // lines name.
        for (size_t at; (at = o.run.err.find(work.Path())) != std::string::npos;)
            o.run.err.replace(at, work.Path().size(), "SCRATCH");
        o.files = FilesUnder(drives);
        o.nvram = ReadText(work / "nvram.toml");
        o.screen = ReadText(work / "screen.txt");
        return o;
    }
};

TEST_P(SameRunBothWays, OutputStatusFilesAndVariablesMatch) {
    if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off or failed)";
    const Scenario& s = GetParam();
    Outcome native = RunOnce(false, s.board);
    Outcome emulated = RunOnce(true, s.board);

    // What the run is about, so that two identical failures do not pass.
    EXPECT_EQ(native.run.status, s.status) << native.run.err;
    EXPECT_EQ(native.nvram.find("QelZQUtility") != std::string::npos, s.stored) << native.nvram;
    EXPECT_NE(native.run.out.find(s.outputHas), std::string::npos) << native.run.out;

    EXPECT_EQ(emulated.run.status, native.run.status) << emulated.run.err;
    EXPECT_EQ(emulated.run.out, native.run.out);
    EXPECT_EQ(emulated.run.err, native.run.err);
    EXPECT_EQ(emulated.files.size(), native.files.size());
    for (const auto& [name, bytes] : native.files) {
        auto found = emulated.files.find(name);
        if (found == emulated.files.end()) {
            ADD_FAILURE() << name << " is left only by the native run";
        } else {
            EXPECT_EQ(found->second == bytes, true) << name << " differs";
        }
    }
    EXPECT_EQ(emulated.nvram, native.nvram);
    EXPECT_EQ(emulated.screen, native.screen);
}

const Scenario kScenarios[] = {
    {"StoresTheRequestWithoutRestart", "", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"WarmBoot", "", {}, {}, 0, true, msg::kSetDone},
    {"SilentWarmBoot", "", {"/S"}, {}, 0, true, ""},
    {"AllFlagsWithoutCheck", "", {"/ALL", "/NR"}, {"--model", "TVR-OTHER"}, 0, true, msg::kCopying},
    {"BusyHandlerAnsweredOnRetry", "smi-busy-once.toml", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"SilentHandler", "smi-silent.toml", {"/NR"}, {}, 1, false, msg::kSetFailed},
    {"NoDisplay", "no-display.toml", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"NoAcpi", "no-acpi.toml", {"/NR"}, {}, 1, false, msg::kSetFailed},
    {"DecoyIdentityRecord", "decoy-identity.toml", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"NoIdentity", "no-identity", {"/NR"}, {}, 1, false, msg::kNotThisPlatform},
    {"Usage", "", {"/?", "/NR"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"RomFileStaging", "", {"/ROM:C:\\IMG\\BIOS.BIN", "/NR"}, {}, 0, true, "PackFilePath=C:\\IMG\\BIOS.BIN"},
    {"OtherModel", "", {"/NR"}, {"--model", "TVR-OTHER"}, 1, false, msg::kOtherModel},
    {"VersionTooLow", "", {"/NR"}, {"--version", "1.00"}, 1, false, msg::kTooOld},
    // ---- options ----
    {"AllOnTheBoardsModel", "", {"/ALL", "/NR"}, {}, 0, true, msg::kCopying},
    {"AgingWarmBootsWithoutPause", "", {"/C"}, {}, 0, true, msg::kSetDone},
    {"Qel", "", {"/QEL", "/NR"}, {}, 0, true, msg::kSetDone},
    {"EveryOptionAtOnce", "", {"/HOLE", "/C", "/X", "/QEL", "/GBE", "/ALL", "/ME", "/S", "/NR"}, {}, 0, true, ""},
    {"LowerCaseOptionsAndNonOptions",
     "",
     {"/c", "/all", "/me", "/gbe", "/hole", "/qel", "/x", "/SX", "/CX", "/ROMFILE", "ALL", "/", "/nr"},
     {},
     0,
     true,
     msg::kSetDone},
    {"LowerCaseSilentRomFile", "", {"/s", "/rom:x.rom", "/nr"}, {}, 0, true, "", {{"C/UTIL/X.ROM", Source::kImage}}},
    {"UsageEvenWhenSilent", "", {"/S", "/?"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"SilentWithoutRestart", "", {"/S", "/NR"}, {}, 0, true, ""},
    {"MoreThanSixteenArgumentsNoRestartLast",
     "",
     {"/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX", "/SX",
      "/ME", "/NR"},
     {},
     0,
     true,
     msg::kSetDone},
    // ---- where the image lies ----
    {"RomInASubfolder",
     "",
     {"/ROM:SUB\\BIOS.BIN", "/NR"},
     {},
     0,
     true,
     "PackFilePath=C:\\UTIL\\SUB\\BIOS.BIN",
     {{"C/UTIL/SUB/BIOS.BIN", Source::kImage}}},
    {"RomOnAnotherDrive",
     "",
     {"/ROM:D:\\IMG\\BIOS.BIN", "/NR"},
     {},
     0,
     true,
     "PackFilePath=D:\\IMG\\BIOS.BIN",
     {{"D/IMG/BIOS.BIN", Source::kImage}},
     {"D"}},
    {"RomOnAnotherDriveInLowerCase",
     "",
     {"/rom:d:\\img\\bios.bin", "/nr"},
     {},
     0,
     true,
     "PackFilePath=d:\\img\\bios.bin",
     {{"D/IMG/BIOS.BIN", Source::kImage}},
     {"D"}},
    {"RomOnADriveWithoutFolder",
     "",
     {"/ROM:A:BIOS.BIN", "/NR"},
     {},
     0,
     true,
     "PackFilePath=A:BIOS.BIN",
     {{"A/BIOS.BIN", Source::kImage}},
     {"A"}},
    // ---- images of the copy's sizes ----
    {"RomEmpty",
     "",
     {"/ROM:EMPTY.BIN", "/X", "/NR"},
     {},
     1,
     false,
     msg::kDamaged,
     {{"C/UTIL/EMPTY.BIN", Source::kImage, 0}}},
    {"RomOfOneChunk",
     "",
     {"/ROM:CHUNK.BIN", "/X", "/NR"},
     {},
     0,
     true,
     msg::kSetDone,
     {{"C/UTIL/CHUNK.BIN", Source::kImage, 0x8000}}},
    {"RomOfOneChunkAndAByte",
     "",
     {"/ROM:CHUNK.BIN", "/X", "/NR"},
     {},
     0,
     true,
     msg::kSetDone,
     {{"C/UTIL/CHUNK.BIN", Source::kImage, 0x8001}}},
    // ---- refusals ----
    {"MissingRomFile", "", {"/ROM:NOPE.BIN"}, {}, 1, false, msg::kNoPath},
    {"MissingRomFileSilent", "", {"/ROM:NOPE.BIN", "/S"}, {}, 1, false, msg::kNoPath},
    {"EmptyRomName", "", {"/ROM:", "/NR"}, {}, 1, false, msg::kNoPath},
    {"RomOnAnUnmappedDrive", "", {"/ROM:B:BIOS.BIN"}, {}, 1, false, msg::kNoPath},
    {"RomIsDosrom", "", {"/ROM:DOSROM", "/NR"}, {}, 1, false, msg::kIsDosrom, {{"C/UTIL/DOSROM", Source::kImage}}},
    {"PackedFileNamedDosrom",
     "",
     {"/NR"},
     {},
     1,
     false,
     msg::kIsDosrom,
     {{"C/DOSROM", Source::kPacked}},
     {},
     "C/DOSROM"},
    {"PackedFileCutShort",
     "",
     {"/NR"},
     {},
     1,
     false,
     msg::kDamaged,
     {{"C/UTIL/CUT.EXE", Source::kPacked, kWhole, 1000}},
     {},
     "C/UTIL/CUT.EXE"},
    {"PackedFileWithADamagedTrailer",
     "",
     {"/NR"},
     {},
     1,
     false,
     msg::kDamaged,
     {{"C/UTIL/BAD.EXE", Source::kPacked, kWhole, 0, 20}},
     {},
     "C/UTIL/BAD.EXE"},
    // The plain program with an image appended: its own Place_Offset is found,
    // with no trailer to agree with it.
    {"ImageAppendedWithoutPacking",
     "",
     {"/NR"},
     {},
     1,
     false,
     msg::kDamaged,
     {{"C/UTIL/PLAIN.EXE", Source::kProgramAndImage}},
     {},
     "C/UTIL/PLAIN.EXE"},
    // ---- what the firmware holds and answers ----
    {"AfterAPreviousRequest", "", {"/NR"}, {}, 0, true, msg::kSetDone, {}, {}, "C/UTIL/FLASH.EXE", {"/GBE", "/NR"}},
    {"BusyTwice", "smi-87-twice", {"/NR"}, {}, 1, false, msg::kSetFailed},
    {"OutOfResourcesWhenWithdrawing", "smi-out-of-resources", {"/NR"}, {}, 1, false, msg::kSetFailed},
    {"IdentityWithABadSum", "identity-bad-sum", {"/S", "/X"}, {}, 1, false, msg::kNotThisPlatform},
    // ---- more refusals and mends ----
    {"ImageWithoutRecordSilent", "", {"/S"}, {"--no-record"}, 1, false, msg::kOtherModel},
    {"OtherModelWithoutCheck", "", {"/X", "/NR"}, {"--model", "TVR-OTHER"}, 0, true, msg::kSetDone},
    {"UsageAmongOtherOptions", "", {"/NR", "/?", "/ALL"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"RomIsDosromByItsFullPath",
     "",
     {"/ROM:C:\\UTIL\\DOSROM", "/NR"},
     {},
     1,
     false,
     msg::kIsDosrom,
     {{"C/UTIL/DOSROM", Source::kImage}}},
    {"DosromCannotBeCreated", "", {"/NR"}, {}, 1, false, msg::kCopyFailed, {{"C/UTIL/DOSROM", Source::kFolder}}},
    {"PackedFileWithAWrongCheckByte",
     "",
     {"/NR"},
     {},
     1,
     false,
     msg::kDamaged,
     {{"C/UTIL/BAD.EXE", Source::kPacked, kWhole, 0, 1}},
     {},
     "C/UTIL/BAD.EXE"},
    // ---- DOS's 8.3 names ----
    {"RomByALongName",
     "",
     {"/ROM:FLASHUPDATE2021.BIN", "/NR"},
     {},
     0,
     true,
     "PackFilePath=C:\\UTIL\\FLASHUPDATE2021.BIN",
     {{"C/UTIL/FLASHUPD.BIN", Source::kImage}}},
    {"RomWithATrailingDot", "", {"/ROM:BIOS.", "/NR"}, {}, 0, true, msg::kSetDone, {{"C/UTIL/BIOS", Source::kImage}}},
    {"RomOfAHostNameDosCannotSee",
     "",
     {"/ROM:BIOSIMAGE.BIN", "/NR"},
     {},
     1,
     false,
     msg::kNoPath,
     {{"C/UTIL/BiosImage.bin", Source::kImage}}},
    {"RomWithABadCharacter",
     "",
     {"/ROM:BIOS+1.BIN", "/NR"},
     {},
     1,
     false,
     msg::kNoPath,
     {{"C/UTIL/BIOS+1.BIN", Source::kImage}}},
    {"RomIsDosromWithATrailingDot",
     "",
     {"/ROM:DOSROM.", "/NR"},
     {},
     1,
     false,
     msg::kIsDosrom,
     {{"C/UTIL/DOSROM", Source::kImage}}},
    // ---- machines that are not lenient ----
    {"MemoryManager", "v86", {"/NR"}, {}, 1, false, msg::kMemoryManager},
    {"UsageUnderAMemoryManager", "v86", {"/?"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"WriteBehindWarmBoot", "write-behind", {}, {}, 0, true, msg::kSetDone},
    {"WriteBehindRomAfterAPreviousRequest",
     "write-behind",
     {"/ROM:C:\\IMG\\BIOS.BIN", "/NR"},
     {},
     0,
     true,
     msg::kSetDone,
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {"/GBE", "/NR"}},
    // Cut after the new file beside DOSROM is created, inside the pass (the
    // packed file's blocks are the same DOS writes both ways; after a
    // previous run its request and DOSROM stay), after the withdrawal's get,
    // after the rename that makes the new file DOSROM, and right after the request is stored (behind the 65 blocks that
    // the disk reset writes and DOSROM's check). What the program had not yet written out of its output buffer is lost
    // with the power.
    {"PowerCutAfterTheNewFileIsCreated",
     "",
     {},
     {},
     3,
     false,
     "",
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {},
     {"--power-cut", "1"}},
    {"PowerCutInThePass", "", {}, {}, 3, false, "", {}, {}, "C/UTIL/FLASH.EXE", {}, {"--power-cut", "3"}},
    {"PowerCutAfterTheGet", "", {}, {}, 3, false, "", {}, {}, "C/UTIL/FLASH.EXE", {}, {"--power-cut", "8"}},
    {"PowerCutAfterTheRename", "", {}, {}, 3, false, "", {}, {}, "C/UTIL/FLASH.EXE", {}, {"--power-cut", "9"}},
    {"PowerCutInThePassWithWriteBehind",
     "write-behind",
     {},
     {},
     3,
     true,
     "",
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {"/GBE", "/NR"},
     {"--power-cut", "6"}},
    {"PowerCutAfterTheRequest",
     "write-behind",
     {"/ROM:C:\\IMG\\BIOS.BIN"},
     {},
     3,
     true,
     "",
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {},
     {"--power-cut", "80"}},
};

INSTANTIATE_TEST_SUITE_P(Boards, SameRunBothWays, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The same runs on a BIOS that sets the segment limits back or changes
// upper register halves at every service, and on the default board: the
// same DOSROM, request, output and screen, natively and under --cpu (the
// clobbered registers are a board of --cpu only).
class SameRunOnEveryBios : public SameRunBothWays {};

TEST_P(SameRunOnEveryBios, DosromRequestAndOutputAsOnTheDefaultBoard) {
    if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off or failed)";
    const Scenario& s = GetParam();
    for (bool cpu : {false, true}) {
        if (!cpu && s.board == "registers-clobbered") continue;
        SCOPED_TRACE(cpu ? "--cpu" : "native");
        Outcome plain = RunOnce(cpu, "");
        Outcome bios = RunOnce(cpu, s.board);
        EXPECT_EQ(plain.run.status, s.status) << plain.run.err;
        EXPECT_EQ(plain.nvram.find("QelZQUtility") != std::string::npos, s.stored) << plain.nvram;
        EXPECT_NE(plain.run.out.find(s.outputHas), std::string::npos) << plain.run.out;
        EXPECT_EQ(bios.run.status, plain.run.status) << bios.run.err;
        EXPECT_EQ(bios.run.out, plain.run.out);
        EXPECT_EQ(bios.run.err, plain.run.err);
        EXPECT_EQ(bios.files == plain.files, true) << "the drives differ";
        EXPECT_EQ(bios.nvram, plain.nvram);
        EXPECT_EQ(bios.screen, plain.screen);
    }
}

const Scenario kBiosScenarios[] = {
    {"LimitsResetRequest", "limits-reset", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"LimitsResetWarmBoot", "limits-reset", {}, {}, 0, true, msg::kSetDone},
    {"LimitsResetRomFile", "limits-reset", {"/ROM:C:\\IMG\\BIOS.BIN", "/NR"}, {}, 0, true, msg::kSetDone},
    {"LimitsResetAfterAPreviousRequest",
     "limits-reset",
     {"/NR"},
     {},
     0,
     true,
     msg::kSetDone,
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {"/GBE", "/NR"}},
    {"LimitsResetOtherModel", "limits-reset", {"/NR"}, {"--model", "TVR-OTHER"}, 1, false, msg::kOtherModel},
    {"RegistersClobberedRequest", "registers-clobbered", {"/NR"}, {}, 0, true, msg::kSetDone},
    {"RegistersClobberedWarmBoot", "registers-clobbered", {}, {}, 0, true, msg::kSetDone},
    {"RegistersClobberedRomFile", "registers-clobbered", {"/ROM:C:\\IMG\\BIOS.BIN", "/NR"}, {}, 0, true, msg::kSetDone},
    {"RegistersClobberedAfterAPreviousRequest",
     "registers-clobbered",
     {"/NR"},
     {},
     0,
     true,
     msg::kSetDone,
     {},
     {},
     "C/UTIL/FLASH.EXE",
     {"/GBE", "/NR"}},
    {"RegistersClobberedVersionTooLow", "registers-clobbered", {"/NR"}, {"--version", "1.00"}, 1, false, msg::kTooOld},
    {"RegistersClobberedUsage", "registers-clobbered", {"/?", "/NR"}, {}, 1, false, "/ROM:XXX - Assign a ROM file"},
    {"Bios32BitSilentAll", "bios-32-bit", {"/S", "/ALL", "/NR"}, {}, 0, true, ""},
    {"Bios32BitAllFlags", "bios-32-bit", {"/ALL", "/C"}, {}, 0, true, msg::kCopying},
};

INSTANTIATE_TEST_SUITE_P(Boards, SameRunOnEveryBios, testing::ValuesIn(kBiosScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A fault of the emulation ends the run as the board's own faults do.
TEST(CpuVm, AProgramFileThatIsNotAnMzExecutableIsAMachineFault) {
    ScratchFolder work;
    WriteBytes(work / "NOTEXE.EXE", Bytes{0xB4, 0x4C, 0xCD, 0x21});  // a .COM program's bytes
    RunResult r =
        RunProgram({TOVRIN_VM, "--cpu", "--drive", "C=" + work.Path(), work / "NOTEXE.EXE"}, work.Path(), work.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tovrin-vm: C:\\NOTEXE.EXE carries no flash image: pack it with tovrin-pack, or give /ROM:\n"
              "tovrin-vm: machine fault: C:\\NOTEXE.EXE: too short for an MZ header\n");
    EXPECT_EQ(r.out, "");
}

// --stats: after the run, the instructions the program ran, whichever way it
// ends; a loop of a known count of instructions shows that each is counted
// once.
TEST(CpuVm, StatsCountEveryInstructionTheProgramRan) {
    ScratchFolder work;
    asm16::Code code;
    code.Mov(asm16::CX, 100);      // 1
    code.Raw({0x49, 0x75, 0xFD});  // dec cx; jnz -3: 200
    code.Exit(7);                  // mov ax, 4C07h; int 21h: 2
    WriteBytes(work / "LOOP.EXE", asm16::MakeMz(asm16::Image(code)));
    WriteBytes(work / "X", Bytes(16, 0));  // the /ROM: image, so that no warning names it
    RunResult r =
        RunProgram({TOVRIN_VM, "--cpu", "--stats", "--drive", "C=" + work.Path(), work / "LOOP.EXE", "/ROM:X"},
                   work.Path(), work.Path());
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "tovrin-vm: 203 instructions\n");
    // Without --cpu there is nothing to count.
    RunResult native = RunProgram({TOVRIN_VM, "--stats", work / "LOOP.EXE"}, work.Path(), work.Path());
    EXPECT_EQ(native.status, 2);
    EXPECT_EQ(native.err, "tovrin-vm: --stats counts the instructions of a --cpu run (see tovrin-vm --help)\n");
}

}  // namespace

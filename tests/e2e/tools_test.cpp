// tovrin-pack and tovrin-mkimage as users run them: the packed file's bytes,
// the programs the packer refuses, and the sample image's identity record.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/driver.h"  // kUsageLines
#include "app/pack_format.h"
#include "firmware/bios_id_record.h"
#include "subprocess.h"
#include "tests/app/test_files.h"

namespace {

Bytes Template(uint32_t imageOffset = 0, const char* label = "TOVRIN-V1") {
    Bytes bytes(kPlaceOffsetSize, 0);
    memcpy(bytes.data(), "$OFFSET$", 8);
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(imageOffset >> (8 * i));
    memcpy(bytes.data() + 12, label, strlen(label));
    return bytes;
}

class Tools : public testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(args, work.Path(), work.Path()); }
    RunResult Pack(const Bytes& program, const Bytes& image) {
        WriteBytes(work / "PROG.EXE", program);
        WriteBytes(work / "IMAGE.BIN", image);
        // Filler images carry no identity record.
        return Run({TOVRIN_PACK, "--allow-no-record", work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "FLASH.EXE"});
    }
    ScratchFolder work;
};

TEST_F(Tools, PackLaysOutProgramBlockImageAndTrailer) {
    Bytes program = Filler(300);
    Plant(program, 100, Template());
    const Bytes image = Filler(5000, 9);
    RunResult r = Pack(program, image);
    ASSERT_EQ(r.status, 0) << r.err;

    const uint32_t offset = 300 + 25;
    Bytes expected = program;
    Plant(expected, 100, Template(offset));
    Bytes block(25, 0);
    memcpy(block.data(), "$OFFSET$", 8);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), image.begin(), image.end());
    Bytes trailer(kPackTrailerSize);
    MakePackTrailer(offset).Pack(trailer.data());
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(ReadBytes(work / "FLASH.EXE"), expected);
}

struct Refused {
    const char* name;
    Bytes program;
    const char* reason;  // part of the message on standard error
};

std::vector<Refused> RefusedPrograms() {
    std::vector<Refused> cases;
    cases.push_back({"NoRecord", Filler(300), "holds no Place_Offset record"});
    // a '$' 10 bytes ahead hides the template from the utility's scan
    Bytes hidden = Filler(300);
    Plant(hidden, 100, Template());
    hidden[90] = '$';
    cases.push_back({"HiddenTemplate", hidden, "holds no Place_Offset record"});
    Bytes hiddenThenOther = hidden;
    Plant(hiddenThenOther, 200, Template(0, "OTHER"));
    cases.push_back({"HiddenTemplateThenAnotherRecord", hiddenThenOther, "is not the program's template"});
    Bytes otherFirst = Filler(300);
    Plant(otherFirst, 50, Template(0, "OTHER"));
    Plant(otherFirst, 150, Template());
    cases.push_back({"AnotherRecordFirst", otherFirst, "is not the program's template"});
    Bytes twice = Filler(300);
    Plant(twice, 50, Template());
    Plant(twice, 150, Template());
    cases.push_back({"TwoTemplates", twice, "copies of the template"});
    return cases;
}

TEST_F(Tools, PackRefusesProgramsWhoseFirstRecordIsNotTheirTemplate) {
    for (const Refused& c : RefusedPrograms()) {
        SCOPED_TRACE(c.name);
        RunResult r = Pack(c.program, Filler(100));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    }
}

TEST_F(Tools, PackRefusesAPackedProgramAndOverwritingItsInputs) {
    Bytes program = Filler(300);
    Plant(program, 100, Template());
    ASSERT_EQ(Pack(program, Filler(100)).status, 0);
    RunResult again = Run({TOVRIN_PACK, work / "FLASH.EXE", work / "IMAGE.BIN", "-o", work / "TWICE.EXE"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("is a packed file already"), std::string::npos) << again.err;
    const Bytes imageBefore = ReadBytes(work / "IMAGE.BIN");
    RunResult onto = Run({TOVRIN_PACK, work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "IMAGE.BIN"});
    EXPECT_EQ(onto.status, 2);
    EXPECT_EQ(ReadBytes(work / "IMAGE.BIN"), imageBefore);
    EXPECT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE"}).status, 2);
    EXPECT_EQ(Run({TOVRIN_PACK, "--help"}).status, 0);
}

TEST_F(Tools, StandInCarriesOnlyTheTemplate) {
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "STANDIN.EXE"}).status, 0);
    const Bytes standIn = ReadBytes(work / "STANDIN.EXE");
    ASSERT_EQ(standIn.size(), 1024u);
    EXPECT_EQ(Bytes(standIn.begin() + 512, standIn.begin() + 536), Template());
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "IMAGE.BIN"}).status, 0);
    EXPECT_EQ(Run({TOVRIN_PACK, work / "STANDIN.EXE", work / "IMAGE.BIN", "-o", work / "F.EXE"}).status, 0);
}

TEST_F(Tools, MkimagePlacesOneCompleteRecordInADeterministicFiller) {
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "A.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "0x10000", "-o", work / "B.BIN"}).status, 0);
    const Bytes a = ReadBytes(work / "A.BIN");
    ASSERT_EQ(a.size(), 0x10000u);
    EXPECT_EQ(a, ReadBytes(work / "B.BIN"));
    BiosIdRecord r = BiosIdRecord::Unpack(a.data() + 0x1000);
    EXPECT_TRUE(BiosIdRecord::HasSignature(a.data() + 0x1000));
    EXPECT_EQ(ByteSum(a.data() + 0x1000, 64), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.modelName), 15), "TVR-B450 GAMING");
    EXPECT_EQ(r.modelName[15], 0);
    EXPECT_EQ(r.majorVersion, 1);
    EXPECT_EQ(r.minorVersion, 70);
    EXPECT_EQ(r.minMajor, 1);
    EXPECT_EQ(r.minMinor, 50);
    EXPECT_EQ(r.year, 2021);

    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "256", "--model", "X", "--version", "2.05", "--revision", "",
                   "-o", work / "SMALL.BIN"})
                  .status,
              0);
    const Bytes small = ReadBytes(work / "SMALL.BIN");
    ASSERT_EQ(small.size(), 256u);
    BiosIdRecord s = BiosIdRecord::Unpack(small.data());  // offset 0 in an image this small
    EXPECT_TRUE(BiosIdRecord::HasSignature(small.data()));
    EXPECT_EQ(s.majorVersion, 2);
    EXPECT_EQ(s.minorVersion, 5);
    EXPECT_EQ(s.revision, 0);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--size", "32", "-o", work / "C.BIN"},
          std::vector<std::string>{"--version", "1.256", "-o", work / "C.BIN"},
          std::vector<std::string>{"--model", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "-o", work / "C.BIN"},
          std::vector<std::string>{"--size", "1K"}}) {
        std::vector<std::string> command = {TOVRIN_MKIMAGE};
        command.insert(command.end(), bad.begin(), bad.end());
        EXPECT_EQ(Run(command).status, 2);
    }
    EXPECT_FALSE(FileExists(work / "C.BIN"));
}

}  // namespace

// ---- what every tool shares: --version, --help, bad options, unusable files ----

namespace {

#ifdef TOVRIN_INSPECT
const char* const kInspect = TOVRIN_INSPECT;
#else
const char* const kInspect = nullptr;
#endif

struct ToolName {
    const char* path;
    const char* name;
};

std::vector<ToolName> AllTools() {
    std::vector<ToolName> tools = {{TOVRIN_VM, "tovrin-vm"}, {TOVRIN_PACK, "tovrin-pack"},
                                   {TOVRIN_MKIMAGE, "tovrin-mkimage"}};
    if (kInspect != nullptr) tools.push_back({kInspect, "tovrin-inspect"});
#ifdef TOVRIN_CAPTURE
    tools.push_back({TOVRIN_CAPTURE, "tovrin-capture"});
#endif
    return tools;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One line on standard error, starting with the tool's name.
void ExpectOneLine(const RunResult& r, const std::string& name) {
    EXPECT_EQ(r.err.rfind(name + ": ", 0), 0u) << r.err;
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
}

// The tool with standard output on /dev/full.
RunResult RunToFullDisk(const std::vector<std::string>& args, const std::string& dir) {
    std::string command = "exec";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " > /dev/full";
    return RunProgram({"/bin/sh", "-c", command}, dir, dir);
}

TEST_F(Tools, VersionHelpAndBadOptionsAreAlikeInEveryTool) {
    for (const ToolName& t : AllTools()) {
        SCOPED_TRACE(t.name);
        RunResult version = Run({t.path, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(t.name) + " " + TOVRIN_VERSION + "\n");

        RunResult help = Run({t.path, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + t.name + " ", 0), 0u) << help.out;
        EXPECT_EQ(Count(help.out, "Usage: "), 1u) << help.out;
        EXPECT_NE(help.out.find("\nOptions:\n"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(Run({t.path, "--help", "--help"}).out, help.out);  // printed once
        EXPECT_EQ(help.err, "");

        RunResult bad = Run({t.path, "--no-such-option", "X"});
        EXPECT_EQ(bad.status, 2);
        ExpectOneLine(bad, t.name);
        EXPECT_EQ(bad.out, "");

        RunResult full = RunToFullDisk({t.path, "--help"}, work.Path());
        EXPECT_EQ(full.status, 2);
        ExpectOneLine(full, t.name);
        EXPECT_NE(full.err.find("standard output"), std::string::npos) << full.err;
    }
}

// A folder, a FIFO or a missing file where a file is expected, and output
// paths that cannot be written: status 2, one line naming the file and the
// reason, nothing written, and no folder removed.
TEST_F(Tools, UnusableFilesAreRefusedBeforeAnyWork) {
    const std::string dir = work / "DIR";
    const std::string empty = work / "EMPTY";
    const std::string fifo = work / "FIFO";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(empty);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(work / "C/UTIL");
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "PROG.EXE"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "C/UTIL/FLASH.EXE"}).status, 0);
    const std::string flash = work / "C/UTIL/FLASH.EXE";
    const std::string driveC = "C=" + work / "C";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;  // the file and the reason
    };
    std::vector<Case> cases = {
        {"PackProgramIsAFolder", {TOVRIN_PACK, dir, work / "BIOS.BIN", "-o", work / "OUT.EXE"},
         dir + ": is a folder, not a file"},
        {"PackImageIsAFolder", {TOVRIN_PACK, work / "PROG.EXE", dir, "-o", work / "OUT.EXE"},
         dir + ": is a folder, not a file"},
        {"PackImageIsAFifo", {TOVRIN_PACK, work / "PROG.EXE", fifo, "-o", work / "OUT.EXE"},
         fifo + ": is not a regular file"},
        {"PackImageIsMissing", {TOVRIN_PACK, work / "PROG.EXE", work / "NONE.BIN", "-o", work / "OUT.EXE"},
         work / "NONE.BIN: no such file"},
        {"PackOutputIsAFolder", {TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", empty},
         empty + ": is a folder, not a file"},
        {"PackOutputInNoFolder", {TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "NO/OUT.EXE"},
         work / "NO/OUT.EXE: its folder " + work / "NO does not exist"},
        {"StandInOutputIsAFolder", {TOVRIN_PACK, "--stand-in", "-o", empty}, empty + ": is a folder, not a file"},
        {"MkimageOutputIsAFolder", {TOVRIN_MKIMAGE, "-o", empty}, empty + ": is a folder, not a file"},
        {"MkimageOutputIsAFifo", {TOVRIN_MKIMAGE, "-o", fifo}, fifo + ": is not a regular file"},
        {"VmBoardIsAFolder", {TOVRIN_VM, "--board", dir, "--drive", driveC, flash, "/NR"},
         dir + ": is a folder, not a file"},
        {"VmProgramIsAFolder", {TOVRIN_VM, "--drive", driveC, work / "C/UTIL"}, work / "C/UTIL: is a folder"},
        {"VmNvramIsAFolder", {TOVRIN_VM, "--nvram", dir, "--drive", driveC, flash, "/NR"},
         dir + ": is a folder, not a file"},
        {"VmNvramIsAFifo", {TOVRIN_VM, "--nvram", fifo, "--drive", driveC, flash, "/NR"},
         fifo + ": is not a regular file"},
        {"VmNvramInNoFolder", {TOVRIN_VM, "--nvram", "/nonexistent/v.toml", "--drive", driveC, flash, "/NR"},
         "--nvram /nonexistent/v.toml: its folder /nonexistent does not exist"},
        {"VmScreenIsAFolder", {TOVRIN_VM, "--screen", empty, "--drive", driveC, flash, "/NR"},
         "--screen " + empty + ": is a folder, not a file"},
    };
    if (kInspect != nullptr) {
        cases.push_back({"InspectFolder", {kInspect, dir}, dir + ": is a folder, not a file"});
        cases.push_back({"InspectFifo", {kInspect, fifo}, fifo + ": is not a regular file"});
        cases.push_back({"InspectMissing", {kInspect, work / "NONE"}, work / "NONE: no such file"});
        cases.push_back({"InspectBoardIsAFolder", {kInspect, "--board", dir, work / "BIOS.BIN"},
                         dir + ": is a folder, not a file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunProgram(c.args, work.Path(), work.Path(), 60);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.status, 2);
        std::string name = c.args[0].substr(c.args[0].find_last_of('/') + 1);
        ExpectOneLine(r, name);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(work / "OUT.EXE"));
        EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM")) << "the run did its work before the check";
        EXPECT_TRUE(std::filesystem::is_directory(empty));
        EXPECT_TRUE(std::filesystem::is_empty(empty));
    }
    // Nothing was left beside the outputs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.Path()), {}), 8);

    if (kInspect != nullptr) {
        RunResult full = RunToFullDisk({kInspect, work / "BIOS.BIN"}, work.Path());
        EXPECT_EQ(full.status, 2);
        ExpectOneLine(full, "tovrin-inspect");
    }
}

// A packed file or image written again replaces the old one only when whole.
TEST_F(Tools, AnOutputIsReplacedWhole) {
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    const Bytes before = ReadBytes(work / "BIOS.BIN");
    // Refused after the output check: the old file stays.
    EXPECT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "--date", "2021/02/30", "-o", work / "BIOS.BIN"}).status, 2);
    EXPECT_EQ(ReadBytes(work / "BIOS.BIN"), before);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "32K", "-o", work / "BIOS.BIN"}).status, 0);
    EXPECT_EQ(ReadBytes(work / "BIOS.BIN").size(), 0x8000u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.Path()), {}), 3);  // and its two captures
}

// ---- tovrin-pack: images that cannot be right ----

TEST_F(Tools, PackRefusesImagesTheUtilityCouldNeverAccept) {
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "PROG.EXE"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "GOOD.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "--no-record", "-o", work / "BLANK.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "--bad-checksum", "-o", work / "BADSUM.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE", work / "GOOD.BIN", "-o", work / "PACKED.EXE"}).status, 0);
    WriteBytes(work / "EMPTY.BIN", Bytes());

    struct Case {
        const char* image;
        bool allowNoRecord;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"GOOD.BIN", false, 0, ""},
        {"EMPTY.BIN", true, 2, "EMPTY.BIN is empty"},
        {"PACKED.EXE", true, 2, "PACKED.EXE is a packed file, not a flash image"},
        {"PROG.EXE", true, 2, "PROG.EXE is a program file of the utility, not a flash image"},
        {"BLANK.BIN", false, 2, "BLANK.BIN holds no identity record whose bytes sum to zero"},
        {"BADSUM.BIN", false, 2, "BADSUM.BIN holds no identity record whose bytes sum to zero"},
        {"BLANK.BIN", true, 0, ""},
        {"BADSUM.BIN", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.allowNoRecord ? " --allow-no-record" : ""));
        std::filesystem::remove(work / "OUT.EXE");
        std::vector<std::string> args = {TOVRIN_PACK, work / "PROG.EXE", work / c.image, "-o", work / "OUT.EXE"};
        if (c.allowNoRecord) args.insert(args.begin() + 1, "--allow-no-record");
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(FileExists(work / "OUT.EXE"), c.status == 0);
        if (c.status != 0) {
            ExpectOneLine(r, "tovrin-pack");
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        }
    }
}

// ---- tovrin-mkimage: versions as the utility shows them, dates that exist ----

TEST_F(Tools, MkimageTakesVersionsAsShownAndOnlyDaysThatExist) {
    struct Case {
        std::vector<std::string> options;
        bool made;
        uint8_t major, minor;  // when made
        const char* reason;    // when refused
    };
    const Case cases[] = {
        {{"--image-version", "1.07"}, true, 1, 7, ""},
        {{"--image-version", "1.70"}, true, 1, 70, ""},
        {{"--version", "2.05"}, true, 2, 5, ""},
        {{"--image-version", "1.7"}, false, 0, 0, "bad --image-version 1.7: give MAJOR.MM"},
        {{"--image-version", "1.700"}, false, 0, 0, "bad --image-version 1.700"},
        {{"--image-version", "1."}, false, 0, 0, "bad --image-version 1."},
        {{"--image-version", "256.00"}, false, 0, 0, "bad --image-version 256.00"},
        {{"--min-version", "1.5"}, false, 0, 0, "bad --min-version 1.5"},
        {{"--date", "2020/02/29"}, true, 1, 70, ""},
        {{"--date", "2021/02/29"}, false, 0, 0, "bad --date 2021/02/29"},
        {{"--date", "2021/13/01"}, false, 0, 0, "bad --date 2021/13/01"},
        {{"--date", "2021/00/10"}, false, 0, 0, "bad --date 2021/00/10"},
        {{"--date", "2021/04/31"}, false, 0, 0, "bad --date 2021/04/31"},
        {{"--date", "2021/04/00"}, false, 0, 0, "bad --date 2021/04/00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::filesystem::remove(work / "IMG.BIN");
        std::vector<std::string> args = {TOVRIN_MKIMAGE, "--size", "256", "-o", work / "IMG.BIN"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.made ? 0 : 2) << r.err;
        EXPECT_EQ(FileExists(work / "IMG.BIN"), c.made);
        if (!c.made) {
            ExpectOneLine(r, "tovrin-mkimage");
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            continue;
        }
        BiosIdRecord record = BiosIdRecord::Unpack(ReadBytes(work / "IMG.BIN").data());
        EXPECT_EQ(record.majorVersion, c.major);
        EXPECT_EQ(record.minorVersion, c.minor);
    }
}

// ---- tovrin-vm: said once, without changing the run ----

TEST_F(Tools, VmWarnsAboutAProgramWithoutImageAndMisplacedOptions) {
    std::filesystem::create_directories(work / "C/UTIL");
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "C/UTIL/PLAIN.EXE"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/UTIL/BIOS.BIN"}).status, 0);
    ASSERT_EQ(
        Run({TOVRIN_PACK, work / "C/UTIL/PLAIN.EXE", work / "C/UTIL/BIOS.BIN", "-o", work / "C/UTIL/FLASH.EXE"})
            .status,
        0);
    const std::string noImage =
        "tovrin-vm: C:\\UTIL\\PLAIN.EXE carries no flash image: pack it with tovrin-pack, or give /ROM:\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string warnings;  // all of standard error before the run's own lines
    };
    const Case cases[] = {
        {"UnpackedWithoutRom", {"C/UTIL/PLAIN.EXE", "/NR"}, 1, noImage},
        {"UnpackedWithRom", {"C/UTIL/PLAIN.EXE", "/ROM:BIOS.BIN", "/NR"}, 0, ""},
        {"UnpackedUsageOnly", {"C/UTIL/PLAIN.EXE", "/?"}, 1, ""},
        {"Packed", {"C/UTIL/FLASH.EXE", "/NR"}, 0, ""},
        {"MisplacedOptions",
         {"C/UTIL/FLASH.EXE", "--nvram", "v.toml", "--screen=s.txt", "/NR"},
         0,
         "tovrin-vm: the utility ignores --nvram (tovrin-vm's own options come before PROGRAM)\n"
         "tovrin-vm: the utility ignores v.toml (not one of its options)\n"
         "tovrin-vm: the utility ignores --screen=s.txt (tovrin-vm's own options come before PROGRAM)\n"},
        // A real board would restart after the run: /NRR is no /NR.
        {"Typo", {"C/UTIL/FLASH.EXE", "/NR", "/NRR"}, 0, "tovrin-vm: the utility ignores /NRR (not one of its options)\n"},
        {"SecondRom",
         {"C/UTIL/PLAIN.EXE", "/rom:BIOS.BIN", "/ROM:OTHER.BIN", "/nr"},
         0,
         "tovrin-vm: the utility ignores /ROM:OTHER.BIN (only the first /ROM: counts)\n"},
        {"RomMissingOnTheHost",
         {"C/UTIL/PLAIN.EXE", "/ROM:MISSING.BIN", "/NR"},
         1,
         "tovrin-vm: the /ROM: image C:\\UTIL\\MISSING.BIN is " + work / "C/UTIL/MISSING.BIN" +
             " on the host: no such file\n"},
        {"RomIsAFolder",
         {"C/UTIL/PLAIN.EXE", "/ROM:C:\\UTIL", "/NR"},
         1,
         "tovrin-vm: the /ROM: image C:\\UTIL is " + work / "C/UTIL" + " on the host: is a folder, not a file\n"},
        {"RomOnNoDrive",
         {"C/UTIL/PLAIN.EXE", "/ROM:Q:\\BIOS.BIN", "/NR"},
         1,
         "tovrin-vm: the /ROM: image Q:\\BIOS.BIN lies on no mapped drive or in no folder on one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(work / "C/UTIL/DOSROM");
        std::vector<std::string> args = {TOVRIN_VM, "--drive", "C=" + work / "C"};
        for (const std::string& a : c.args) args.push_back(a.rfind("C/", 0) == 0 ? work / a : a);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err.substr(0, c.warnings.size()), c.warnings);
        if (c.status != 1) {
            EXPECT_EQ(r.err, c.warnings);
        }
        EXPECT_FALSE(FileExists(work / "v.toml"));
        EXPECT_FALSE(FileExists(work / "s.txt"));
    }
}

// The utility's own usage lines list what it acts on: none of those
// options gets the warning about an ignored argument, in any letter case.
TEST_F(Tools, VmKnowsEveryOptionOfTheUsageLines) {
    std::filesystem::create_directories(work / "C/UTIL");
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/UTIL/BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "C/UTIL/PLAIN.EXE"}).status, 0);
    std::vector<std::string> options;
    for (const char* line : kUsageLines) {
        const char* slash = strchr(line, '/');
        if (slash == nullptr) continue;
        std::string option(slash, strcspn(slash, " \t\n"));
        if (option == "/ROM:XXX") option = "/rom:BIOS.BIN";
        options.push_back(option);
    }
    ASSERT_GE(options.size(), 9u);
    options.push_back("/qel");  // stored in the request, though the usage leaves it out
    std::vector<std::string> args = {TOVRIN_VM, "--drive", "C=" + work / "C", work / "C/UTIL/PLAIN.EXE"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& usage : {std::string("/?"), std::string("/nr")}) {
        args.push_back(usage);
        RunResult r = Run(args);
        EXPECT_EQ(r.err.find("ignores"), std::string::npos) << r.err;
        args.pop_back();
    }
}

}  // namespace

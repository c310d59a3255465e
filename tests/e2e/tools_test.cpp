// tovrin-pack and tovrin-mkimage as users run them: the packed file's bytes,
// the programs the packer refuses, and the sample image's identity record.
#include <errno.h>
#include <gtest/gtest.h>
#include <pty.h>  // forkpty
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"  // kUsageLines
#include "tests/support/records.h"
#include "tests/support/subprocess.h"
#include "tests/support/utility_records.h"

namespace {

// The program's template as the DOS build lays it down.
Bytes Template(uint32_t imageOffset = 0, const char* label = "TOVRIN-V1") {
    // An offset of 0 is the record of a program not yet packed. The packer's result holds the same
    // record with the image's offset filled in, for example 325 in
    // PackLaysOutProgramBlockImageAndTrailer. A label other than the default, such as "OTHER",
    // gives a well-formed record that the packer must not take for the template.
    return PlaceOffsetRecord(imageOffset, label);
}

// The search resumes one character past the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A small image with no identity record (Pack allows that).
Bytes IdRecordImage() { return Filler(100); }

// GoogleTest builds a new fixture object for each test, so a test starts with its own scratch
// folder and sees no file of another test. Within one test the runs share that folder, and a file
// left by an earlier run is still there for the later ones.
class Tools : public testing::Test {
protected:
    // The scratch folder is both the working directory and the place of the captures. Relative
    // names in the arguments therefore land in it, and the two capture files count when a test
    // lists the folder.
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(args, work.Path(), work.Path()); }
    // Writes PROG.EXE and IMAGE.BIN anew on each call, and tests go on using both afterwards. An
    // old FLASH.EXE is not removed first, so a caller that expects a refusal after a successful
    // call has to delete it before checking that none was written.
    RunResult Pack(const Bytes& program, const Bytes& image) {
        WriteBytes(work / "PROG.EXE", program);
        WriteBytes(work / "IMAGE.BIN", image);
        // Filler images carry no identity record.
        return Run({TOVRIN_PACK, "--allow-no-record", work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "FLASH.EXE"});
    }
    // The / operator joins a name to the folder's path and gives text that further strings can be
    // added to. It binds tighter than +, which the expected messages below rely on.
    ScratchFolder work;
};

// Builds the expected packed file piece by piece and compares it whole, so a wrong, missing or
// extra byte anywhere fails the test.
TEST_F(Tools, PackLaysOutProgramBlockImageAndTrailer) {
    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    const Bytes image = Filler(5000, 9);
    RunResult r = Pack(program, image);
    ASSERT_EQ(r.status, 0) << r.err;

    // The image starts behind the 300 bytes of the program and the 25 bytes of the block, at 325.
    // The same number has to appear in the template and in the trailer.
    const uint32_t offset = 300 + 25;
    Bytes expected = program;
    // Of the program's own bytes just the record at 100 changes; the copy is patched in place, so
    // its length stays 300 and the offset above holds.
    Plant(expected, 100, Template(offset));
    // "$OFFSET$", four zero bytes, the tag, the image's length and CRC-32
    // (zlib's), little-endian.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), image.data(), static_cast<uInt>(image.size())));
    // The block describes the image alone, 5000 bytes here, and not the program in front of it.
    const Bytes block = DigestBlock(static_cast<uint32_t>(image.size()), crc);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), image.begin(), image.end());
    // The trailer repeats the image's offset at the very end of the file, behind the image.
    const Bytes trailer = PackTrailerRecord(offset);
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(ReadBytes(work / "FLASH.EXE"), expected);
}

// One program the packer must turn down. The name serves as the trace label, so a failure in the
// shared loop tells which case it was.
struct Refused {
    const char* name;
    Bytes program;
    const char* reason;  // part of the message on standard error
};

// The cases pin down how the record is looked for: the first visible record decides, it has to be
// the template, and there may be no second copy of it.
std::vector<Refused> RefusedPrograms() {
    std::vector<Refused> cases;
    cases.push_back({"NoRecord", AsDosProgram(Filler(300)), "holds no Place_Offset record"});
    // a '$' 10 bytes ahead hides the template from the utility's scan
    Bytes hidden = AsDosProgram(Filler(300));
    // The template is intact at 100; the '$' written at 90 next is the sole reason it is not
    // found.
    Plant(hidden, 100, Template());
    hidden[90] = '$';
    cases.push_back({"HiddenTemplate", hidden, "holds no Place_Offset record"});
    // The scan passes over the hidden template and goes on to the record at 200. The message
    // changes from "no record" to "not the template", which shows that the search did not end at
    // the '$'.
    Bytes hiddenThenOther = hidden;
    Plant(hiddenThenOther, 200, Template(0, "OTHER"));
    cases.push_back({"HiddenTemplateThenAnotherRecord", hiddenThenOther, "is not the program's template"});
    // A correct template at 150 does not help when another record comes before it at 50.
    Bytes otherFirst = AsDosProgram(Filler(300));
    Plant(otherFirst, 50, Template(0, "OTHER"));
    Plant(otherFirst, 150, Template());
    cases.push_back({"AnotherRecordFirst", otherFirst, "is not the program's template"});
    // Here the first record found is the right one, yet the second copy is still a reason to
    // refuse.
    Bytes twice = AsDosProgram(Filler(300));
    Plant(twice, 50, Template());
    Plant(twice, 150, Template());
    cases.push_back({"TwoTemplates", twice, "copies of the template"});
    return cases;
}

// The image is plain filler, which Pack allows by its flag, so the refusal has to come from the
// program. The cases share one folder and none may write FLASH.EXE, so there is nothing to delete
// between them.
TEST_F(Tools, PackRefusesProgramsWhoseFirstRecordIsNotTheirTemplate) {
    for (const Refused& c : RefusedPrograms()) {
        SCOPED_TRACE(c.name);
        RunResult r = Pack(c.program, Filler(100));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    }
}

// The first, successful Pack leaves PROG.EXE, IMAGE.BIN and FLASH.EXE behind, and the later runs
// take them as their inputs.
TEST_F(Tools, PackRefusesAPackedProgramAndOverwritingItsInputs) {
    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    ASSERT_EQ(Pack(program, Filler(100)).status, 0);
    // The packed file is given as PROGRAM, with an output name of its own, so the refusal concerns
    // the input and not the output.
    RunResult again = Run({TOVRIN_PACK, work / "FLASH.EXE", work / "IMAGE.BIN", "-o", work / "TWICE.EXE"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("is a packed file already"), std::string::npos) << again.err;
    // The image is read before the run that names it as its output, as that run could otherwise
    // destroy the bytes to compare with.
    const Bytes imageBefore = ReadBytes(work / "IMAGE.BIN");
    RunResult onto = Run({TOVRIN_PACK, work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "IMAGE.BIN"});
    EXPECT_EQ(onto.status, 2);
    EXPECT_EQ(ReadBytes(work / "IMAGE.BIN"), imageBefore);
    // With neither an image nor an output the command line is incomplete, which gives the same
    // status 2 as a refused file.
    EXPECT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE"}).status, 2);
    EXPECT_EQ(Run({TOVRIN_PACK, "--help"}).status, 0);
}

// The stand-in is no program DOS can load: it is packed only with the flag of
// its own, which lets no other such program through.
TEST_F(Tools, StandInCarriesOnlyTheTemplateAndIsPackedOnlyWhenAllowed) {
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "STANDIN.EXE"}).status, 0);
    const Bytes standIn = ReadBytes(work / "STANDIN.EXE");
    ASSERT_EQ(standIn.size(), 1024u);
    EXPECT_EQ(Bytes(standIn.begin() + 512, standIn.begin() + 536), Template());
    // This image carries a valid identity record, so the runs below need no --allow-no-record and
    // are decided by the program alone.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "IMAGE.BIN"}).status, 0);
    RunResult refused = Run({TOVRIN_PACK, work / "STANDIN.EXE", work / "IMAGE.BIN", "-o", work / "F.EXE"});
    EXPECT_EQ(refused.status, 2);
    // The whole of standard error is compared, because this message has to name the flag that
    // helps.
    EXPECT_EQ(refused.err, "tovrin-pack: " + work / "STANDIN.EXE" +
                               " is not a program that DOS can load: it is tovrin-pack's stand-in, which only the "
                               "virtual board runs (--allow-stand-in packs it for the virtual board)\n");
    EXPECT_FALSE(FileExists(work / "F.EXE"));
    EXPECT_EQ(
        Run({TOVRIN_PACK, "--allow-stand-in", work / "STANDIN.EXE", work / "IMAGE.BIN", "-o", work / "F.EXE"}).status,
        0);
    Bytes noHeader = Filler(1024);
    Plant(noHeader, 512, Template());
    WriteBytes(work / "NOHEADER.EXE", noHeader);
    RunResult other =
        Run({TOVRIN_PACK, "--allow-stand-in", work / "NOHEADER.EXE", work / "IMAGE.BIN", "-o", work / "G.EXE"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("NOHEADER.EXE is not a program that DOS can load: it does not start with an MZ header\n"),
              std::string::npos)
        << other.err;
    // The hint about the flag would mislead here, since the flag was given and did not help.
    EXPECT_EQ(other.err.find("--allow-stand-in packs"), std::string::npos) << other.err;
}

// Each check of DOS's loader, on a program that otherwise packs.
TEST_F(Tools, PackRefusesAProgramThatDosCannotLoad) {
    // The program is 2000 bytes, that is 3 full pages of 512 and a last page of 464. The cases
    // each change one header field of a fresh copy, so one check at a time is reached.
    Bytes good = AsDosProgram(Filler(2000));
    Plant(good, 1000, Template());
    struct Case {
        const char* name;
        size_t field;  // offset of the 16-bit field changed, or 0: the bytes below
        uint16_t value;
        const char* reason;
    };
    // Header and memory sizes count in paragraphs of 16 bytes. Five pages give 4 * 512 + 464 =
    // 2512 bytes; a header of 125 paragraphs is 2000 bytes, the whole file; 600 relocations of 4
    // bytes from 28 on end at 2428, beyond 2000. 0xA000 paragraphs are 640 KB before the program
    // itself is added. 0x4D4D spells "MM", whichever byte comes first.
    const Case cases[] = {
        {"Loads", 0, 0, ""},
        {"NoPages", 4, 0, "its MZ header gives no pages"},
        {"LastPageTooLong", 2, 512, "512 bytes in the last page, at most 511"},
        {"LongerThanTheFile", 4, 5, "its MZ header gives a program of 2512 bytes, but it holds 2000"},
        {"HeaderTooShort", 8, 1, "its MZ header is 16 bytes, too short"},
        {"HeaderCoversAll", 8, 125, "its MZ header of 2000 bytes leaves no load image"},
        {"RelocationsBeyond", 6, 600, "its relocation table (600 entries at 28) lies beyond the program"},
        {"MoreThan640K", 10, 0xA000, "KB of memory, more than DOS has below 640 KB"},
        {"NoSignature", 0, 0x4D4D, "it does not start with an MZ header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "Loads" case succeeds and writes FLASH.EXE, which would make the absence check of
        // the next case fail.
        std::filesystem::remove(work / "FLASH.EXE");
        Bytes program = good;
        // Field 0 with value 0 means that nothing is changed. Both have to be tested: "NoPages"
        // writes the value 0 at field 4, and "NoSignature" writes a value at field 0.
        if (c.value != 0 || c.field != 0) PutLe16At(program, c.field, c.value);
        RunResult r = Pack(program, IdRecordImage());
        // An empty reason marks the case that has to pack. It proves that the unchanged program is
        // accepted, so the refusals come from the changed field.
        if (*c.reason == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(" is not a program that DOS can load: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Exactly one line break: a single bad field must not set off a chain of messages.
        EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
        EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    }
    // "ZM" is the other order DOS takes.
    Bytes zm = good;
    // The rest of the header stays valid, so the swapped signature alone is on trial.
    zm[0] = 'Z';
    zm[1] = 'M';
    EXPECT_EQ(Pack(zm, IdRecordImage()).status, 0);
}

// Checks the image both as a whole, by comparing two runs, and through the fields of its record,
// first with the defaults and then with options.
TEST_F(Tools, MkimagePlacesOneCompleteRecordInADeterministicFiller) {
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "A.BIN"}).status, 0);
    // 0x10000 is 64K, 65536 bytes, written another way. Equal files show both that the two
    // notations agree and that the filler does not vary from run to run.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "0x10000", "-o", work / "B.BIN"}).status, 0);
    const Bytes a = ReadBytes(work / "A.BIN");
    ASSERT_EQ(a.size(), 0x10000u);
    EXPECT_EQ(a, ReadBytes(work / "B.BIN"));
    IdRecordFields r;
    // In the 64K image the record lies at 0x1000, a place that the 256-byte image below does not
    // have.
    EXPECT_TRUE(ReadIdRecord(a, 0x1000, r));  // the signature
    EXPECT_TRUE(r.goodSum);
    EXPECT_EQ(r.model, "TVR-B450 GAMING");  // and a NUL after it
    EXPECT_EQ(r.major, 1);
    EXPECT_EQ(r.minor, 70);
    EXPECT_EQ(r.minMajor, 1);
    EXPECT_EQ(r.minMinor, 50);
    EXPECT_EQ(r.year, 2021);

    // Together with other options --version sets the image's version instead of printing the
    // tool's. "2.05" is read as major 2 and minor 5, and the empty revision is stored as 0.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "256", "--model", "X", "--version", "2.05", "--revision", "", "-o",
                   work / "SMALL.BIN"})
                  .status,
              0);
    const Bytes small = ReadBytes(work / "SMALL.BIN");
    ASSERT_EQ(small.size(), 256u);
    IdRecordFields s;
    EXPECT_TRUE(ReadIdRecord(small, 0, s));  // offset 0 in an image this small
    EXPECT_EQ(s.major, 2);
    EXPECT_EQ(s.minor, 5);
    EXPECT_EQ(s.revision, 0);

    // In turn: a size of 32 bytes, a minor version of 256, one more than a byte holds, a model
    // name of 33 characters, and a command without an output. The first three name C.BIN, so the
    // one check after the loop covers them.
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
// Null means that there is no tovrin-inspect to run. The tests ask for this at run time and leave
// out their inspect part, and the code of that part is compiled either way.
const char* const kInspect = nullptr;
#endif

// The path is what gets run; the name is what the tool must call itself in its version line, its
// help and its errors.
struct ToolName {
    const char* path;
    const char* name;
};

// The optional tools join the list just where the build defines their paths, so the shared checks
// cover whichever tools there are.
std::vector<ToolName> AllTools() {
    std::vector<ToolName> tools = {
        {TOVRIN_VM, "tovrin-vm"}, {TOVRIN_PACK, "tovrin-pack"}, {TOVRIN_MKIMAGE, "tovrin-mkimage"}};
    if (kInspect != nullptr) tools.push_back({kInspect, "tovrin-inspect"});
#ifdef TOVRIN_CAPTURE
    tools.push_back({TOVRIN_CAPTURE, "tovrin-capture"});
#endif
    return tools;
}

// One line on standard error, starting with the tool's name.
void ExpectOneLine(const RunResult& r, const std::string& name) {
    // A backward search that starts at position 0 can match nowhere but at the start, so this
    // tests a prefix without scanning the rest of the text.
    EXPECT_EQ(r.err.rfind(name + ": ", 0), 0u) << r.err;
    // This fails for a second line and equally for a last line without its line break.
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
}

// The tool with standard output on /dev/full.
RunResult RunToFullDisk(const std::vector<std::string>& args, const std::string& dir) {
    // The exec replaces the shell by the tool, so the status is the tool's own. Writes to
    // /dev/full fail as on a full disk. Arguments are put in single quotes, which keeps blanks and
    // '$' intact, but an argument must not contain a single quote itself.
    std::string command = "exec";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " > /dev/full";
    return RunProgram({"/bin/sh", "-c", command}, dir, dir);
}

// Runs the same command lines through each tool and puts the tool's name into the expected text,
// so a tool added to AllTools is held to the same rules without a test of its own.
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
        // Giving the option twice must yield the same text as giving it once.
        EXPECT_EQ(Run({t.path, "--help", "--help"}).out, help.out);  // printed once
        EXPECT_EQ(help.err, "");

        RunResult bad = Run({t.path, "--no-such-option", "X"});
        EXPECT_EQ(bad.status, 2);
        ExpectOneLine(bad, t.name);
        EXPECT_EQ(bad.out, "");

        // The same command ended with status 0 above. Here its text cannot be written, and the
        // tool has to notice that and report it instead of ending as if the help had been shown.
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
    // DIR serves as the folder given in place of an input and EMPTY as the folder given in place
    // of an output, so the checks on EMPTY after each case concern the output side.
    const std::string dir = work / "DIR";
    const std::string empty = work / "EMPTY";
    const std::string fifo = work / "FIFO";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(empty);
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. A tool
    // has to look at the kind of file before it opens it, or it would wait without end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(work / "C/UTIL");
    // The files from here on are good ones, so the unusable path is the one thing wrong with a
    // case's command line.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "PROG.EXE"}).status, 0);
    ASSERT_EQ(
        Run({TOVRIN_PACK, "--allow-stand-in", work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "C/UTIL/FLASH.EXE"})
            .status,
        0);
    const std::string flash = work / "C/UTIL/FLASH.EXE";
    // The / is applied before the +, so this is "C=" followed by the path of the folder C.
    const std::string driveC = "C=" + work / "C";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;  // the file and the reason
    };
    // Several messages are written as one path expression: work / "NONE.BIN: no such file" is the
    // file's full path with the reason attached. The tools have to print the path as it was given
    // to them.
    std::vector<Case> cases = {
        {"PackProgramIsAFolder",
         {TOVRIN_PACK, dir, work / "BIOS.BIN", "-o", work / "OUT.EXE"},
         dir + ": is a folder, not a file"},
        {"PackImageIsAFolder",
         {TOVRIN_PACK, work / "PROG.EXE", dir, "-o", work / "OUT.EXE"},
         dir + ": is a folder, not a file"},
        {"PackImageIsAFifo",
         {TOVRIN_PACK, work / "PROG.EXE", fifo, "-o", work / "OUT.EXE"},
         fifo + ": is not a regular file"},
        {"PackImageIsMissing",
         {TOVRIN_PACK, work / "PROG.EXE", work / "NONE.BIN", "-o", work / "OUT.EXE"},
         work / "NONE.BIN: no such file"},
        {"PackOutputIsAFolder",
         {TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", empty},
         empty + ": is a folder, not a file"},
        {"PackOutputInNoFolder",
         {TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "NO/OUT.EXE"},
         work / "NO/OUT.EXE: its folder " + work / "NO does not exist"},
        {"StandInOutputIsAFolder", {TOVRIN_PACK, "--stand-in", "-o", empty}, empty + ": is a folder, not a file"},
        {"MkimageOutputIsAFolder", {TOVRIN_MKIMAGE, "-o", empty}, empty + ": is a folder, not a file"},
        {"MkimageOutputIsAFifo", {TOVRIN_MKIMAGE, "-o", fifo}, fifo + ": is not a regular file"},
        {"VmBoardIsAFolder",
         {TOVRIN_VM, "--board", dir, "--drive", driveC, flash, "/NR"},
         dir + ": is a folder, not a file"},
        {"VmProgramIsAFolder", {TOVRIN_VM, "--drive", driveC, work / "C/UTIL"}, work / "C/UTIL: is a folder"},
        {"VmNvramIsAFolder",
         {TOVRIN_VM, "--nvram", dir, "--drive", driveC, flash, "/NR"},
         dir + ": is a folder, not a file"},
        {"VmNvramIsAFifo",
         {TOVRIN_VM, "--nvram", fifo, "--drive", driveC, flash, "/NR"},
         fifo + ": is not a regular file"},
        {"VmNvramInNoFolder",
         {TOVRIN_VM, "--nvram", "/nonexistent/v.toml", "--drive", driveC, flash, "/NR"},
         "--nvram /nonexistent/v.toml: its folder /nonexistent does not exist"},
        {"VmScreenIsAFolder",
         {TOVRIN_VM, "--screen", empty, "--drive", driveC, flash, "/NR"},
         "--screen " + empty + ": is a folder, not a file"},
    };
    // These cases run the tool through the pointer, which must not be null, so they are added here
    // and not in the table above.
    if (kInspect != nullptr) {
        cases.push_back({"InspectFolder", {kInspect, dir}, dir + ": is a folder, not a file"});
        cases.push_back({"InspectFifo", {kInspect, fifo}, fifo + ": is not a regular file"});
        cases.push_back({"InspectMissing", {kInspect, work / "NONE"}, work / "NONE: no such file"});
        cases.push_back({"InspectBoardIsAFolderWithoutProfiles",
                         {kInspect, "--board", dir, work / "BIOS.BIN"},
                         dir + ": a folder that holds no board profile (*.toml)"});
        cases.push_back(
            {"InspectBoardIsAFifo", {kInspect, "--board", fifo, work / "BIOS.BIN"}, fifo + ": is not a regular file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunProgram(c.args, work.Path(), work.Path(), 60);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.status, 2);
        // Takes the part behind the last '/', so "/build/tovrin-vm" gives "tovrin-vm". A path
        // without a slash is kept whole, as the position found is then npos and adding 1 wraps it
        // to 0.
        std::string name = c.args[0].substr(c.args[0].find_last_of('/') + 1);
        ExpectOneLine(r, name);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(work / "OUT.EXE"));
        // DOSROM beside the program is the trace of a run of the utility. If it exists, the
        // virtual machine started the program before it looked at its own files.
        EXPECT_FALSE(FileExists(work / "C/UTIL/DOSROM")) << "the run did its work before the check";
        EXPECT_TRUE(std::filesystem::is_directory(empty));
        // Still being a folder is not enough: a temporary file made inside it would show here.
        EXPECT_TRUE(std::filesystem::is_empty(empty));
    }
    // Nothing was left beside the outputs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.Path()), {}), 8);

    if (kInspect != nullptr) {
        // Here the input is good and the report itself cannot be written, which also has to end
        // with status 2.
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
    // The second image is smaller than the first. Had it been written over the old bytes without
    // cutting the file, the size would still be 0x10000.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "32K", "-o", work / "BIOS.BIN"}).status, 0);
    EXPECT_EQ(ReadBytes(work / "BIOS.BIN").size(), 0x8000u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.Path()), {}), 3);  // and its two captures
}

// ---- tovrin-pack: images that cannot be right ----

TEST_F(Tools, PackRefusesImagesTheUtilityCouldNeverAccept) {
    // Prepares one file of each kind, a valid image among them, and then tries them as IMAGE with
    // the same program.
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "PROG.EXE"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "GOOD.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "--no-record", "-o", work / "BLANK.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "--bad-checksum", "-o", work / "BADSUM.BIN"}).status, 0);
    ASSERT_EQ(
        Run({TOVRIN_PACK, "--allow-stand-in", work / "PROG.EXE", work / "GOOD.BIN", "-o", work / "PACKED.EXE"}).status,
        0);
    // An empty file exists and can be read, so it gets past the checks for missing and unusable
    // files.
    WriteBytes(work / "EMPTY.BIN", Bytes());

    struct Case {
        const char* image;
        bool allowNoRecord;
        int status;
        const char* reason;
    };
    // EMPTY.BIN, PACKED.EXE and PROG.EXE are tried with the flag already given, to show that it
    // does not excuse them. BLANK.BIN and BADSUM.BIN appear twice, refused without the flag and
    // packed with it, so the flag alone makes the difference.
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
        // Cases that succeed leave OUT.EXE behind, and the existence check below has to speak of
        // the present run.
        std::filesystem::remove(work / "OUT.EXE");
        std::vector<std::string> args = {TOVRIN_PACK, "--allow-stand-in", work / "PROG.EXE", work / c.image};
        args.insert(args.end(), {"-o", work / "OUT.EXE"});
        // Position 1 is directly behind the tool's path, which has to stay first.
        if (c.allowNoRecord) args.insert(args.begin() + 1, "--allow-no-record");
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The file has to be there after a success and absent after a refusal; one comparison
        // covers both.
        EXPECT_EQ(FileExists(work / "OUT.EXE"), c.status == 0);
        if (c.status != 0) {
            ExpectOneLine(r, "tovrin-pack");
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        }
    }
}

// ---- tovrin-mkimage: versions as the utility shows them, dates that exist ----

TEST_F(Tools, MkimageTakesVersionsAsShownAndOnlyDaysThatExist) {
    // The version fields count for the accepted cases and the reason for the refused ones; the
    // other entries are placeholders.
    struct Case {
        std::vector<std::string> options;
        bool made;
        uint8_t major, minor;  // when made
        const char* reason;    // when refused
    };
    // "1.07" gives minor 7 and "1.70" gives minor 70, so "1.7" with its single digit is refused
    // and not read as either. "256.00" is one beyond what the major byte holds. 2020 is a leap
    // year and 2021 is not, which decides the two cases of 29 February. A case that sets just the
    // date expects the default version 1.70.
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
        // An image left by an accepted case would look like the output of a refused one.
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
        IdRecordFields record;
        // At 256 bytes the record lies at offset 0, not at 0x1000 as in the 64K image.
        ReadIdRecord(ReadBytes(work / "IMG.BIN"), 0, record);
        EXPECT_EQ(record.major, c.major);
        EXPECT_EQ(record.minor, c.minor);
    }
}

// ---- messages that say the real cause ----

// Every tool's option errors in one style: the option first, then what is
// wrong with it.
TEST_F(Tools, OptionErrorsNameTheOptionFirst) {
    // The line is compared with the whole of standard error, so changing the wording of a message
    // means changing it here too.
    struct Case {
        std::vector<std::string> args;
        std::string line;  // all of standard error
    };
    // The first case has a stray argument 1M before the unknown option, and the option is what
    // gets reported. 5G is 5368709120, and 0x100000000 is 4294967296, one more than the largest
    // size allowed; the seed has the same limit. An option followed by another option counts as
    // having no value, as in "--image-version -o".
    std::vector<Case> cases = {
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "1M", "--sise"},
         "tovrin-mkimage: unknown option --sise (see tovrin-mkimage --help)\n"},
        {{TOVRIN_MKIMAGE, "-O"}, "tovrin-mkimage: unknown option -O (see tovrin-mkimage --help)\n"},
        {{TOVRIN_MKIMAGE, "--version", "-o", "Q.BIN"},
         "tovrin-mkimage: --version: with other options it takes the image version MAJOR.MM; --version alone "
         "prints the tool's version\n"},
        {{TOVRIN_MKIMAGE, "--image-version", "-o", "Q.BIN"},
         "tovrin-mkimage: --image-version: a value is missing before -o (see tovrin-mkimage --help)\n"},
        {{TOVRIN_MKIMAGE, "-o"}, "tovrin-mkimage: -o: a value is missing (see tovrin-mkimage --help)\n"},
        {{TOVRIN_MKIMAGE, "--size", "1M"}, "tovrin-mkimage: --output is required (see tovrin-mkimage --help)\n"},
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "--size", "5G"}, "tovrin-mkimage: --size: at most 4294967295\n"},
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "--size", "0x100000000"}, "tovrin-mkimage: --size: at most 4294967295\n"},
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "--size", "lots"},
         "tovrin-mkimage: --size: lots is not a size (bytes, or with K, M or G; 0x for hex)\n"},
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "--seed", "4294967296"}, "tovrin-mkimage: --seed: at most 4294967295\n"},
        {{TOVRIN_MKIMAGE, "-o", "X.BIN", "--no-record=1"},
         "tovrin-mkimage: --no-record: takes no value (see tovrin-mkimage --help)\n"},
        {{TOVRIN_PACK, "--sise"}, "tovrin-pack: unknown option --sise (see tovrin-pack --help)\n"},
        {{TOVRIN_PACK, "A", "B", "C", "-o", "X"}, "tovrin-pack: unexpected argument C (see tovrin-pack --help)\n"},
    };
    if (kInspect != nullptr) {
        cases.push_back(
            {{kInspect, "--board"}, "tovrin-inspect: --board: a value is missing (see tovrin-inspect --help)\n"});
        cases.push_back(
            {{kInspect, "--jsn", "X"}, "tovrin-inspect: unknown option --jsn (see tovrin-inspect --help)\n"});
    }
#ifdef TOVRIN_CAPTURE
    cases.push_back(
        {{TOVRIN_CAPTURE, "--rot", "/"}, "tovrin-capture: unknown option --rot (see tovrin-capture --help)\n"});
#endif
    for (const Case& c : cases) {
        // The argument behind the tool's path labels the case, so each case needs at least one.
        SCOPED_TRACE(c.args[1]);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    // X.BIN and Q.BIN are relative names, and Run starts the tools in the scratch folder, so this
    // is where they would have appeared.
    EXPECT_FALSE(FileExists(work / "X.BIN"));
    EXPECT_FALSE(FileExists(work / "Q.BIN"));
}

// Gives two good files in the wrong order. The message has to recognise the program in second
// place instead of just complaining about the first file.
TEST_F(Tools, PackSaysProgramComesFirst) {
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    WriteBytes(work / "TOVRIN.EXE", program);
    RunResult r = Run({TOVRIN_PACK, work / "BIOS.BIN", work / "TOVRIN.EXE", "-o", work / "FLASH.EXE"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tovrin-pack: PROGRAM comes first: " + work / "TOVRIN.EXE" + " is the utility's program and " +
                         work / "BIOS.BIN" + " is not (tovrin-pack PROGRAM IMAGE -o PACKED)\n");
    EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    // The same two files in the right order are packed, so the order was all that was wrong.
    EXPECT_EQ(Run({TOVRIN_PACK, work / "TOVRIN.EXE", work / "BIOS.BIN", "-o", work / "FLASH.EXE"}).status, 0);
}

// A sparse file of more than 4 GiB: found from its size, before any read,
// without a hint of --allow-no-record (which could not help).
TEST_F(Tools, SizesBeyond4GiBAreFoundFromTheSize) {
    // 4294967296 + 4096 = 4294971392 bytes, beyond what 32 bits can express. A size cut to 32 bits
    // would come out as 4096 and look harmless.
    const uint64_t huge = 0x100000000ull + 4096;
    const std::string big = work / "BIG.BIN";
    WriteBytes(big, Bytes());
    // Extending an empty file with truncate leaves a hole, so the file has its full size without
    // the disk space being used, where the file system supports that.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(huge)), 0);
    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    WriteBytes(work / "PROG.EXE", program);
    RunResult r =
        RunProgram({TOVRIN_PACK, work / "PROG.EXE", big, "-o", work / "FLASH.EXE"}, work.Path(), work.Path(), 20);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 2);
    // The sum is program, block, image and trailer: 300 + 25 + 4294971392 + 32 = 4294971749. The
    // tool can know it before it reads the image, since the length of each part is known.
    EXPECT_EQ(r.err, "tovrin-pack: the packed file would be " + std::to_string(300 + 25 + huge + 32) +
                         " bytes; its offsets are 32-bit, so it must stay below 4 GB (4294967296 bytes)\n");
    EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    if (kInspect != nullptr) {
        // For reading there is nothing to add up; the file's own size of 4294971392 is already
        // over the limit.
        RunResult i = RunProgram({kInspect, big}, work.Path(), work.Path(), 20);
        EXPECT_FALSE(i.hung);
        EXPECT_EQ(i.status, 2);
        EXPECT_EQ(i.err, "tovrin-inspect: " + big + ": the file is " + std::to_string(huge) +
                             " bytes, larger than 4 GB (4294967295 bytes, the most a 32-bit offset reaches)\n");
    }
}

// "-" is standard input where a tool reads a file, standard output where it
// writes one; the bytes are those of the files.
TEST_F(Tools, ADashIsTheStandardStream) {
    // Redirections need a shell. It starts in the scratch folder, so the commands below use bare
    // file names, and their exec makes the status that of the tool.
    auto shell = [&](const std::string& command) {
        return RunProgram({"/bin/sh", "-c", command}, work.Path(), work.Path());
    };
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    // The image goes to standard output, where the shell stores it as OUT.BIN. It has to equal the
    // file made with -o, so no message of the tool may be mixed into the bytes.
    RunResult image = shell(std::string("exec '") + TOVRIN_MKIMAGE + "' --size 64K -o - > OUT.BIN");
    EXPECT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(ReadBytes(work / "OUT.BIN"), ReadBytes(work / "BIOS.BIN"));
    // A tool that took the dash for a name would have created this file.
    EXPECT_FALSE(FileExists(work / "-"));

    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    WriteBytes(work / "PROG.EXE", program);
    ASSERT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "FLASH.EXE"}).status, 0);
    // The first dash is the image, read from standard input, and the one behind -o is the packed
    // file, written to standard output.
    RunResult piped = shell(std::string("exec '") + TOVRIN_PACK + "' PROG.EXE - -o - < BIOS.BIN > PIPED.EXE");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadBytes(work / "PIPED.EXE"), ReadBytes(work / "FLASH.EXE"));
    // Standard input can be read through once, so it cannot supply both files.
    RunResult twice = shell(std::string("exec '") + TOVRIN_PACK + "' - - -o OUT.EXE < BIOS.BIN");
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "tovrin-pack: only one of PROGRAM and IMAGE can be standard input (-)\n");
    // With the packed file itself going to a full device, the message has to name standard output,
    // since there is no file name to give.
    RunResult full = shell(std::string("exec '") + TOVRIN_PACK + "' PROG.EXE BIOS.BIN -o - > /dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err.rfind("tovrin-pack: standard output: ", 0), 0u) << full.err;
    if (kInspect != nullptr) {
        RunResult a = Run({kInspect, work / "FLASH.EXE"});
        RunResult b = shell(std::string("exec '") + kInspect + "' - < FLASH.EXE");
        // The piped run is compared with the run on the file, so the test does not depend on which
        // status that is.
        EXPECT_EQ(b.status, a.status) << b.err;
        // The first line holds the name, "-" in one run and a path in the other, so the comparison
        // starts at the first line break. Both outputs must have one: without it find gives npos
        // and substr throws.
        EXPECT_EQ(b.out.substr(b.out.find('\n')), a.out.substr(a.out.find('\n')));  // all but the name
        EXPECT_EQ(b.out.rfind("-: packed file", 0), 0u) << b.out;
    }
}

// A board profile that is an NVRAM file, a flash image or no TOML says so.
TEST_F(Tools, ABoardProfileOfTheWrongKindSaysWhatItIs) {
    // Prepares a valid image and a packed program first, so the profile is the one unusable file
    // in the runs below.
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    Bytes program = AsDosProgram(Filler(300));
    Plant(program, 100, Template());
    std::filesystem::create_directories(work / "C");
    WriteBytes(work / "PROG.EXE", program);
    ASSERT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "C/FLASH.EXE"}).status, 0);
    const std::string nvram = work / "vars.toml";
    const std::string prose = work / "notes.txt";
    // This is well-formed TOML, so it has to be recognised by its content and not by a syntax
    // error.
    WriteBytes(nvram, Text("[[variable]]\nname = \"X\"\nguid = \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"\n"
                           "attributes = 7\ndata = \"00\"\n"));
    WriteBytes(prose, Text("Boards to test:\n"));
    struct Case {
        std::string profile;
        std::string reason;
    };
    const Case cases[] = {
        {nvram, nvram + ": an NVRAM file (firmware variables, as --nvram takes them), not a board profile\n"},
        {work / "BIOS.BIN", work / "BIOS.BIN: a binary file, not a board profile (TOML text)\n"},
        {prose, prose + ": not TOML, so no board profile: line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        std::vector<std::vector<std::string>> runs = {
            {TOVRIN_VM, "--board", c.profile, "--drive", "C=" + work / "C", work / "C/FLASH.EXE", "/NR"}};
        // BIOS.BIN is the file to inspect here, and in one case the profile as well.
        if (kInspect != nullptr) runs.push_back({kInspect, "--board", c.profile, work / "BIOS.BIN"});
        for (const std::vector<std::string>& args : runs) {
            RunResult r = Run(args);
            EXPECT_EQ(r.status, 2);
            std::string name = args[0].substr(args[0].find_last_of('/') + 1);
            EXPECT_EQ(r.err.rfind(name + ": " + c.reason, 0), 0u) << r.err;
            // The first two reasons end with a line break, so together with the prefix check this
            // fixes the whole message.
            ExpectOneLine(r, name);
        }
    }
    // The check stands behind the loop because no case may let the utility run, and DOSROM would
    // stay if one did.
    EXPECT_FALSE(FileExists(work / "C/DOSROM"));
}

// On a terminal the screen's colours are echoed, and every line ends plain:
// the host's own output after a coloured banner is not coloured.
TEST_F(Tools, OnATerminalEveryLineEndsPlain) {
    // Uses a pseudo-terminal instead of RunProgram, because with its output in a file the tool
    // would not be writing to a terminal.
    std::filesystem::create_directories(work / "C");
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "PROG.EXE"}).status, 0);
    ASSERT_EQ(
        Run({TOVRIN_PACK, "--allow-stand-in", work / "PROG.EXE", work / "BIOS.BIN", "-o", work / "C/FLASH.EXE"}).status,
        0);
    int master = -1;
    // The child gets the terminal as its standard input, output and error, so the text read from
    // the master holds its errors too.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string drive = "C=" + work / "C";
        const std::string flash = work / "C/FLASH.EXE";
        // The path is given twice, as the file to run and as the program's own name. The closing
        // null needs the cast because the arguments are variadic and have to end with a char
        // pointer.
        execl(TOVRIN_VM, TOVRIN_VM, "--drive", drive.c_str(), flash.c_str(), "/NR", static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves without running the test program's exit handlers
        // in the child, and 127 then fails the status check in the parent.
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reads to the end before waiting for the child. A terminal buffers a limited amount, so a
    // child with more to say would block while the parent waited for its exit.
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            // A signal interrupted the read before data came; the terminal is still open.
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // Without any colour in the output the checks below would pass without testing anything, so
    // the test stops here if the banner is missing.
    ASSERT_NE(out.find("\x1b[0;93m"), std::string::npos) << out;  // the yellow banner
    // The colour in force at each line end and at the end of the output.
    bool coloured = false;
    size_t lineEnds = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // Takes a sequence to reach from the escape to the next 'm', which holds for colour
        // sequences; another kind of sequence would swallow text up to some later 'm'. Just the
        // exact "\x1b[0m" counts as plain. "\x1b[0;93m" starts with a reset but then sets yellow,
        // so it counts as coloured.
        if (out[i] == '\x1b') {
            size_t m = out.find('m', i);
            ASSERT_NE(m, std::string::npos) << out;
            coloured = out.compare(i, m - i + 1, "\x1b[0m") != 0;
            i = m;
        } else if (out[i] == '\n' || out[i] == '\r') {
            // Carriage returns are checked too, since a terminal by default turns a line feed into
            // "\r\n" and the colour must be off before the first of the two.
            EXPECT_FALSE(coloured) << "a coloured line end at " << i << " of " << out;
            ++lineEnds;
        }
    }
    // The last piece of output may lack a line end, and the host's next output follows directly on
    // it.
    EXPECT_FALSE(coloured);
    // Shows that the loop had something to check. A line ending in "\r\n" counts twice.
    EXPECT_GT(lineEnds, 3u) << out;
}

// ---- tovrin-vm: said once, without changing the run ----

TEST_F(Tools, VmWarnsAboutAProgramWithoutImageAndMisplacedOptions) {
    std::filesystem::create_directories(work / "C/UTIL");
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "C/UTIL/PLAIN.EXE"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/UTIL/BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--allow-stand-in", work / "C/UTIL/PLAIN.EXE", work / "C/UTIL/BIOS.BIN", "-o",
                   work / "C/UTIL/FLASH.EXE"})
                  .status,
              0);
    // The message uses the DOS name: the host folder C is mapped as drive C:, so C/UTIL/PLAIN.EXE
    // becomes C:\UTIL\PLAIN.EXE. The backslashes are doubled for the C++ string.
    const std::string noImage =
        "tovrin-vm: C:\\UTIL\\PLAIN.EXE carries no flash image: pack it with tovrin-pack, or give /ROM:\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string warnings;  // all of standard error before the run's own lines
    };
    // Arguments behind the program belong to the utility. The separate "--nvram v.toml" therefore
    // gives two warnings and "--screen=s.txt" gives one. A bare image name is looked up in the
    // program's folder, so MISSING.BIN is reported as C:\UTIL\MISSING.BIN. Cases with warnings and
    // status 0 show that a warning does not stop the run.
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
        {"Typo",
         {"C/UTIL/FLASH.EXE", "/NR", "/NRR"},
         0,
         "tovrin-vm: the utility ignores /NRR (not one of its options)\n"},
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
        // The cases run in the same folder, so the DOSROM of one run is cleared before the next
        // one starts.
        std::filesystem::remove(work / "C/UTIL/DOSROM");
        std::vector<std::string> args = {TOVRIN_VM, "--drive", "C=" + work / "C"};
        // Arguments that start with "C/" are host files and get the scratch folder's path in
        // front. The rest is passed on as it is, "/ROM:C:\UTIL" included, since it starts with a
        // slash.
        for (const std::string& a : c.args) args.push_back(a.rfind("C/", 0) == 0 ? work / a : a);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Compares the start, as a run that ends with status 1 may add lines of its own. After a
        // status of 0 the next check demands that the warnings are all there is.
        EXPECT_EQ(r.err.substr(0, c.warnings.size()), c.warnings);
        if (c.status != 1) {
            EXPECT_EQ(r.err, c.warnings);
        }
        // An ignored option must not take effect after all, so neither of the files named in
        // "MisplacedOptions" may appear.
        EXPECT_FALSE(FileExists(work / "v.toml"));
        EXPECT_FALSE(FileExists(work / "s.txt"));
    }
}

// The utility's own usage lines list what it acts on: none of those
// options gets the warning about an ignored argument, in any letter case.
TEST_F(Tools, VmKnowsEveryOptionOfTheUsageLines) {
    // Takes the option names from the usage text itself, so an option added there is tested here
    // without a change to this list.
    std::filesystem::create_directories(work / "C/UTIL");
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/UTIL/BIOS.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "C/UTIL/PLAIN.EXE"}).status, 0);
    std::vector<std::string> options;
    for (const char* line : msg::kUsageLines) {
        // The option runs from the first slash of the line to the next blank, tab or line break;
        // lines without a slash describe none.
        const char* slash = strchr(line, '/');
        if (slash == nullptr) continue;
        std::string option(slash, strcspn(slash, " \t\n"));
        // XXX is a placeholder in the usage text. A file that exists takes its place, and the
        // lower-case spelling tests the letter case along the way.
        if (option == "/ROM:XXX") option = "/rom:BIOS.BIN";
        // A cancel ignores every other option: it is tried on its own below.
        if (option != "/CANCEL") options.push_back(option);
    }
    // If the usage lines changed their form and the loop found next to nothing, the checks below
    // would pass for lack of options.
    ASSERT_GE(options.size(), 9u);
    options.push_back("/qel");  // stored in the request, though the usage leaves it out
    std::vector<std::string> args = {TOVRIN_VM, "--drive", "C=" + work / "C", work / "C/UTIL/PLAIN.EXE"};
    args.insert(args.end(), options.begin(), options.end());
    // The options are passed together, once with "/?" and once with "/nr" at the end; the pop
    // restores the list for the next round. The status is not checked, just that no option is
    // called ignored.
    for (const std::string& usage : {std::string("/?"), std::string("/nr")}) {
        args.push_back(usage);
        RunResult r = Run(args);
        EXPECT_EQ(r.err.find("ignores"), std::string::npos) << r.err;
        args.pop_back();
    }
    // "/CANCEL" and "/S" beside it are taken; every other option is named.
    RunResult r = Run({TOVRIN_VM, "--drive", "C=" + work / "C", work / "C/UTIL/PLAIN.EXE", "/cancel", "/s"});
    EXPECT_EQ(r.err.find("ignores"), std::string::npos) << r.err;
    // With /CANCEL even options that are otherwise known are reported, and with a reason of their
    // own instead of "not one of its options".
    r = Run({TOVRIN_VM, "--drive", "C=" + work / "C", work / "C/UTIL/PLAIN.EXE", "/CANCEL", "/X", "/rom:BIOS.BIN"});
    EXPECT_NE(r.err.find("the utility ignores /X (ignored with /CANCEL)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the utility ignores /rom:BIOS.BIN (ignored with /CANCEL)"), std::string::npos) << r.err;
}

}  // namespace

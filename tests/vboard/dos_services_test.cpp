// DOS services of the board: drive mapping, paths, files, the device query
// and the command processor.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "vboard/board.h"

namespace vboard {
namespace {

// Puts DOS paths and calls to one Board and compares the outcome with the host files behind it.
// SetUp builds two host folders and maps them as C: and D:, which has to come before a path can
// resolve. Write and Read go straight to the host, while ReadThroughDos goes through the board, so
// a test can set up or inspect one side by way of the other. EightDotThree extends the same setup
// with host names that fit or break the 8.3 rules. gtest builds a new fixture for each test, so
// drives, COMSPEC and descriptors set in one do not reach the next.
class DosServices : public ::testing::Test {
protected:
    // The parent folders come before their contents, since mkdir makes one level at a time. The
    // host names are in mixed case so that an exact comparison with a DOS spelling would miss
    // them, and the drives are mapped once by a small and once by a capital letter.
    void SetUp() override {
        ASSERT_TRUE(scratch_.Ok());
        root_ = scratch_.Path();
        mkdir((root_ + "/c").c_str(), 0755);
        mkdir((root_ + "/c/Util").c_str(), 0755);
        mkdir((root_ + "/d").c_str(), 0755);
        Write("c/Util/Flash.exe", "MZ");
        Write("c/outside.txt", "c root");
        Write("d/image.rom", "ROM");
        board_.MapDrive('c', root_ + "/c");
        board_.MapDrive('D', root_ + "/d");
    }

    // The path is relative to root_, so "c/..." is on drive C: and "d/..." on D:.
    void Write(const std::string& rel, const std::string& text) { WriteText(root_ + "/" + rel, text); }
    std::string Read(const std::string& rel) { return ReadText(root_ + "/" + rel); }

    // What the board's DOS reads from the file; "(no file)" when it does not open.
    std::string ReadThroughDos(const char* dosPath) {
        FILE* f = board_.OpenFile(dosPath, "rb");
        if (f == nullptr) return "(no file)";
        std::string text;
        // c is an int so that a byte of 0xFF is not mistaken for EOF.
        for (int c; (c = fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
        fclose(f);
        return text;
    }

    ScratchFolder scratch_;
    std::string root_;
    Board board_;
};

TEST_F(DosServices, PathsResolveCaseInsensitivelyUnderTheirDrive) {
    // Each DOS spelling with the host path it must give. Existing parts take the host's letter
    // case: UTIL becomes Util. A path that climbs above the root is refused even when it comes
    // back down, as C:\UTIL\..\..\c\outside.txt does, although that host file exists.
    struct {
        const char* dos;
        const char* host;  // relative to root_; null: refused
    } const cases[] = {
        {"C:\\UTIL\\FLASH.EXE", "c/Util/Flash.exe"},
        {"c:\\util\\flash.exe", "c/Util/Flash.exe"},
        {"\\Util\\FLASH.exe", "c/Util/Flash.exe"},  // the current drive is C:
        {"util/flash.exe", "c/Util/Flash.exe"},     // its current folder the root
        {"C:UTIL\\.\\FLASH.EXE", "c/Util/Flash.exe"},
        {"C:\\UTIL\\..\\OUTSIDE.TXT", "c/outside.txt"},
        {"d:\\IMAGE.ROM", "d/image.rom"},
        {"C:\\UTIL\\DOSROM", "c/Util/DOSROM"},  // a new file keeps its name
        {"C:\\", "c"},
        {"C:\\..\\d\\image.rom", nullptr},  // never above the drive's root
        {"C:\\UTIL\\..\\..\\c\\outside.txt", nullptr},
        {"C:\\NOPE\\FLASH.EXE", nullptr},  // a missing folder
        {"E:\\FLASH.EXE", nullptr},        // an unmapped drive
        {"C:\\UTIL\\FL*SH.EXE", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string host;
        bool ok = board_.ResolveDosPath(c.dos, host);
        if (c.host == nullptr) {
            EXPECT_FALSE(ok) << c.dos << " -> " << host;
        } else {
            EXPECT_TRUE(ok) << c.dos;
            EXPECT_EQ(host, root_ + "/" + c.host) << c.dos;
        }
    }
}

TEST_F(DosServices, TrueNameIsUpperCaseFromTheRoot) {
    // The name is worked out from the path alone: neither C:\UTIL\DOSROM nor C:\X exists here, and
    // both still get one. A bare "c:" gives the current folder, which is the root.
    struct {
        const char* dos;
        const char* canonical;
    } const cases[] = {
        {"c:\\util\\dosrom", "C:\\UTIL\\DOSROM"},
        {"util/flash.exe", "C:\\UTIL\\FLASH.EXE"},
        {"D:image.rom", "D:\\IMAGE.ROM"},
        {"C:\\UTIL\\..\\X", "C:\\X"},
        {"c:", "C:\\"},
    };
    for (const auto& c : cases) {
        char out[128];
        ASSERT_TRUE(board_.TrueName(c.dos, out, sizeof out)) << c.dos;
        EXPECT_STREQ(out, c.canonical);
    }
    // The name takes 14 characters and a terminating null, 15 bytes in all, so a buffer of 8 must
    // make the call fail.
    char small[8];
    EXPECT_FALSE(board_.TrueName("C:\\UTIL\\DOSROM", small, sizeof small));
    char out[64];
    EXPECT_FALSE(board_.TrueName("Q:\\X", out, sizeof out));
    // One step above the root is refused here as it is when a path is resolved.
    EXPECT_FALSE(board_.TrueName("C:\\..", out, sizeof out));
}

TEST_F(DosServices, FilesOpenCreateAndRemoveThroughDosPaths) {
    EXPECT_EQ(ReadThroughDos("c:\\UTIL\\flash.EXE"), "MZ");

    FILE* f = board_.OpenFile("C:\\UTIL\\DOSROM", "wb");
    ASSERT_NE(f, nullptr);
    fputs("staged", f);
    fclose(f);
    // Read looks at the host folder directly, so this shows that the data reached the host file
    // under the name given.
    EXPECT_EQ(Read("c/Util/DOSROM"), "staged");
    f = board_.OpenFile("c:\\util\\dosrom", "wb");  // the existing file, not a second one
    ASSERT_NE(f, nullptr);
    fputs("again", f);
    fclose(f);
    // Had the lower-case spelling made a second file, this one would still hold "staged".
    EXPECT_EQ(Read("c/Util/DOSROM"), "again");

    EXPECT_EQ(board_.OpenFile("C:\\UTIL", "rb"), nullptr);  // a folder
    // Cleared first, so that the ENOENT checked below can come from no earlier call.
    errno = 0;
    EXPECT_EQ(board_.OpenFile("C:\\UTIL\\NO.ROM", "rb"), nullptr);  // in no letter case
    EXPECT_EQ(errno, ENOENT);
    // The file exists on the host under drive D:, but the path leaves C:'s root to reach it.
    EXPECT_EQ(board_.OpenFile("C:\\..\\d\\image.rom", "rb"), nullptr);
    EXPECT_TRUE(board_.RemoveFile("C:\\Util\\DosRom"));
    // The remove before it took the file away, so the same name now fails; a folder is refused
    // too.
    EXPECT_FALSE(board_.RemoveFile("C:\\UTIL\\DOSROM"));
    EXPECT_FALSE(board_.RemoveFile("C:\\UTIL"));
}

TEST_F(DosServices, DosPathOfAHostFile) {
    std::string dos;
    ASSERT_TRUE(board_.DosPathOfHostPath(root_ + "/c/Util/Flash.exe", dos));
    EXPECT_EQ(dos, "C:\\UTIL\\FLASH.EXE");
    // The path is put in its plain form before it is compared with the drives' folders, so
    // "d/../d" still falls under D:.
    ASSERT_TRUE(board_.DosPathOfHostPath(root_ + "/d/../d/image.rom", dos));
    EXPECT_EQ(dos, "D:\\IMAGE.ROM");
    EXPECT_FALSE(board_.DosPathOfHostPath("/etc/hostname", dos));
}

// DOS's 8.3 name rules, as the host build and the emulated DOS both meet
// them through the board.
class EightDotThree : public DosServices {
protected:
    // gtest calls just the most derived SetUp, so the base must be called by hand, and first: it
    // makes the folders and drives used here. The text marks each file's role: "hidden" must not
    // come back through DOS, while "cut" and "tool" belong to files that DOS can reach.
    void SetUp() override {
        DosServices::SetUp();
        Write("c/Util/FlashUpd.exe", "cut");
        Write("c/Util/LongFileName.bin", "hidden");
        Write("c/Util/Report.", "hidden");
        Write("c/Util/ONE.TWO.3", "hidden");
        Write("c/Util/A B.TXT", "hidden");
        mkdir((root_ + "/c/Programs").c_str(), 0755);
        Write("c/Programs/Tool.exe", "tool");
        mkdir((root_ + "/c/LongFolder").c_str(), 0755);
        Write("c/LongFolder/FLASH.EXE", "hidden");
    }
};

TEST_F(EightDotThree, LongPartsAreCutAndATrailingDotDropped) {
    // The name is cut to 8 characters and the extension to 3 before the host is searched:
    // FLASHUPDATE2021.EXE becomes FLASHUPD.EXE, which finds FlashUpd.exe. Folders are cut the same
    // way. A new file keeps the caller's letter case on the host, NewFileN.txt, while its
    // canonical name is in capitals.
    struct {
        const char* dos;
        const char* host;  // relative to root_
        const char* canonical;
    } const cases[] = {
        {"C:\\UTIL\\FLASHUPDATE2021.EXE", "c/Util/FlashUpd.exe", "C:\\UTIL\\FLASHUPD.EXE"},
        {"c:\\util\\flashupd.exe2021", "c/Util/FlashUpd.exe", "C:\\UTIL\\FLASHUPD.EXE"},
        {"C:\\PROGRAMSANDTOOLS\\TOOL.EXE", "c/Programs/Tool.exe", "C:\\PROGRAMS\\TOOL.EXE"},
        {"D:\\IMAGE.ROMFILE", "d/image.rom", "D:\\IMAGE.ROM"},
        {"C:\\UTIL.\\FLASH.EXE", "c/Util/Flash.exe", "C:\\UTIL\\FLASH.EXE"},
        {"C:\\UTIL\\DOSROM.", "c/Util/DOSROM", "C:\\UTIL\\DOSROM"},  // a new file, by its 8.3 name
        {"C:\\UTIL\\NewFileName.txt", "c/Util/NewFileN.txt", "C:\\UTIL\\NEWFILEN.TXT"},
    };
    for (const auto& c : cases) {
        std::string host;
        ASSERT_TRUE(board_.ResolveDosPath(c.dos, host)) << c.dos;
        EXPECT_EQ(host, root_ + "/" + c.host) << c.dos;
        char canonical[128];
        ASSERT_TRUE(board_.TrueName(c.dos, canonical, sizeof canonical)) << c.dos;
        EXPECT_STREQ(canonical, c.canonical);
    }
    EXPECT_EQ(ReadThroughDos("C:\\UTIL\\FLASHUPDATE2021.EXE"), "cut");
    FILE* f = board_.OpenFile("C:\\UTIL\\DOSROM.", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Created with a trailing dot and removed without one: both spellings name the same file.
    EXPECT_TRUE(board_.RemoveFile("C:\\UTIL\\DOSROM"));
}

TEST_F(EightDotThree, NamesDosRefusesMakeTheCallFail) {
    // Names with a second dot, an empty base or a space. FLASH.EXE. is refused although DOSROM. is
    // accepted, because its last dot comes after an extension. Flash.exe exists, so a board that
    // merely dropped the dot would find it.
    std::vector<std::string> names = {"ONE.TWO.3", ".EXE", "...", "FLASH.EXE.", "A B.TXT", "FLASH.EXE "};
    // Puts each forbidden character, two control codes among them, in the middle of a name that is
    // otherwise good.
    for (char bad : std::string("\"*+,:;<=>?[]|\x01\x1F")) names.push_back(std::string("FL") + bad + "SH.EXE");
    for (const std::string& name : names) {
        // Each name is tried as the last part and as a folder, since the rules hold for every part
        // of a path.
        for (const std::string& dos : {"C:\\UTIL\\" + name, "C:\\" + name + "\\FLASH.EXE"}) {
            std::string host;
            char canonical[128];
            EXPECT_FALSE(board_.ResolveDosPath(dos, host)) << dos << " -> " << host;
            EXPECT_FALSE(board_.TrueName(dos.c_str(), canonical, sizeof canonical)) << dos;
            // Mode "wb" would create the file if the name got through, so this checks more than a
            // failed lookup.
            EXPECT_EQ(board_.OpenFile(dos.c_str(), "wb"), nullptr) << dos;
            EXPECT_FALSE(board_.RemoveFile(dos.c_str())) << dos;
        }
    }
    // The host itself would allow a plus sign, so a missing file shows that the refusal came
    // before anything was created.
    EXPECT_FALSE(std::ifstream(root_ + "/c/Util/FL+SH.EXE").good());
}

TEST_F(EightDotThree, HostNamesThatAreNoDosNamesAreUnseen) {
    // Each exists on the host; DOS cannot reach it by any spelling.
    for (const char* dos :
         {"C:\\UTIL\\LONGFILENAME.BIN", "C:\\UTIL\\LongFileName.bin", "C:\\UTIL\\LONGFILE.BIN", "C:\\UTIL\\REPORT.",
          "C:\\UTIL\\Report", "C:\\LONGFOLDER\\FLASH.EXE", "C:\\LONGFOLD\\FLASH.EXE"}) {
        // The full spelling fails because it is cut to LONGFILE.BIN before the search, and that is
        // not the host's name. The cut spelling fails because no 8.3 alias stands in for the long
        // name.
        EXPECT_EQ(ReadThroughDos(dos), "(no file)") << dos;
        EXPECT_FALSE(board_.RemoveFile(dos)) << dos;
    }
    // A new file by the cut name is another file than the hidden one.
    FILE* f = board_.OpenFile("C:\\UTIL\\LONGFILENAME.BIN", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Opening with "wb" empties a file that exists, so the text would be gone if the call had
    // reached the long name.
    EXPECT_EQ(Read("c/Util/LongFileName.bin"), "hidden");
    EXPECT_EQ(Read("c/Util/LONGFILE.BIN"), "");

    // hidden must give the part of the path that DOS cannot name. For LongFolder/FLASH.EXE that is
    // the folder, since the file's own name is a good one.
    struct {
        std::string host;
        const char* hidden;  // "" when the file has a DOS path
    } const cases[] = {
        {root_ + "/c/Util/LongFileName.bin", "LongFileName.bin"},
        {root_ + "/c/Util/Report.", "Report."},
        {root_ + "/c/Util/A B.TXT", "A B.TXT"},
        {root_ + "/c/LongFolder/FLASH.EXE", "LongFolder"},
        {root_ + "/c/Util/FlashUpd.exe", ""},
    };
    for (const auto& c : cases) {
        // Starting from a marker shows that hidden is written in either case: emptied on success,
        // filled with the offending part on failure.
        std::string dos = "unchanged", hidden = "unchanged";
        // The call must succeed exactly where no hidden part is expected, that is where c.hidden
        // is an empty string.
        EXPECT_EQ(board_.DosPathOfHostPath(c.host, dos, &hidden), *c.hidden == '\0') << c.host;
        EXPECT_EQ(hidden, c.hidden) << c.host;
    }
    std::string hidden;
    std::string dos;
    EXPECT_FALSE(board_.DosPathOfHostPath("/etc/hostname", dos, &hidden));
    EXPECT_EQ(hidden, "");  // under no drive at all

    // The folder a drive maps to may have any name; the drive mapped deeper
    // sees what another drive's path hides.
    board_.MapDrive('E', root_ + "/c/LongFolder");
    // Through C: this file is out of reach, because LongFolder is too long. E: maps to that folder
    // itself, so its name is no longer part of the DOS path.
    ASSERT_TRUE(board_.DosPathOfHostPath(root_ + "/c/LongFolder/FLASH.EXE", dos, &hidden));
    EXPECT_EQ(dos, "E:\\FLASH.EXE");
    EXPECT_EQ(hidden, "");
    board_.MapDrive('F', root_ + "/c/Util");
    ASSERT_TRUE(board_.DosPathOfHostPath(root_ + "/c/Util/FlashUpd.exe", dos));
    // C: covers this file too, as C:\UTIL\FLASHUPD.EXE; the drive mapped to the deeper folder
    // wins.
    EXPECT_EQ(dos, "F:\\FLASHUPD.EXE");
}

TEST_F(DosServices, DeviceInformationDescribesTheRealDescriptor) {
    int file = open((root_ + "/c/outside.txt").c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The write end of a pipe counts as no device, like a plain file; /dev/null is a character
    // device on the host and must show as one.
    struct {
        int fd;
        bool device;
    } const cases[] = {{file, false}, {fds[1], false}, {null, true}};
    for (const auto& c : cases) {
        // Handle 1 is DOS's standard output, so changing the descriptor behind it changes what the
        // query describes.
        board_.SetStdoutDescriptor(c.fd);
        uint16_t info = 0;
        ASSERT_TRUE(board_.GetDeviceInformation(1, info));
        // Bit 7 of the information word tells a character device from a file.
        EXPECT_EQ((info & 0x80) != 0, c.device) << c.fd;
    }
    uint16_t info;
    // Handle 9 stands for nothing open on this board, so the query fails.
    EXPECT_FALSE(board_.GetDeviceInformation(9, info));
    close(file);
    close(null);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(DosServices, CommandProcessorNeedsComspecAndKnowsPause) {
    EXPECT_EQ(board_.RunCommandProcessor("pause"), -1);  // no COMSPEC by default
    board_.SetComspec("C:\\COMMAND.COM");
    EXPECT_EQ(board_.RunCommandProcessor("pause"), -1);  // names no file
    // An empty file is enough: COMSPEC has to name a file that exists, and the board carries out
    // pause itself.
    Write("c/COMMAND.COM", "");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // One byte answers the first pause. Closing the write end next makes the second pause meet end
    // of input; left open, the pipe would keep that read waiting.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    close(fds[1]);
    board_.SetStdinDescriptor(fds[0]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(board_.RunCommandProcessor("pause"), 0);
    EXPECT_EQ(board_.RunCommandProcessor("PAUSE"), 0);  // end of input counts as a key
    // Two prompts show that both spellings of the command ran, and that end of input still printed
    // the message before returning 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Press any key to continue . . .\nPress any key to continue . . .\n");
    close(fds[0]);
}

}  // namespace
}  // namespace vboard

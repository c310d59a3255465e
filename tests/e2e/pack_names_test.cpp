// tovrin-pack and the name it writes the packed file under: one DOS cannot
// run it by, or the utility refuses to run as, gets a warning line; the file
// is written all the same, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/subprocess.h"

namespace {

// Packs the same program and the same image once for each output name in a table, and checks the
// exit status, the whole of standard error and the bytes written. A doubtful name may change only
// the warning, never the status or the file. The image is made once, ahead of the loop, and shared
// by the cases.
TEST(PackNames, ANameDosCannotRunTheFileByIsWarnedAbout) {
    if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
    ScratchFolder work;
    ASSERT_EQ(RunProgram({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "BIOS.BIN"}, work.Path(), work.Path()).status,
              0);
    const std::string noName =
        "no DOS 8.3 name (at most 8 characters, a dot and 3 more; no blank or \"*+,/:;<=>?[\\]|): DOS cannot run "
        "the packed file under this name";
    struct Case {
        const char* name;
        std::string output;
        std::string warning;  // empty: none
    };
    // "FlashUpdate2021" has 15 characters before the dot, over the limit of 8. FLASH.BIN is a good
    // 8.3 name and fails on its extension alone. The warning says DOSROM in capitals even when the
    // name given is in lower case.
    const Case cases[] = {
        {"TooLong", "FlashUpdate2021.exe", noName},
        {"ABlank", "FLASH EXE", noName},
        {"TwoDots", "FLASH.2021.EXE", noName},
        {"Dosrom", "DOSROM", "the name of the file the utility stages: the utility refuses to run as DOSROM"},
        {"DosromInLowerCase", "dosrom",
         "the name of the file the utility stages: the utility refuses to run as DOSROM"},
        {"NoProgramExtension", "FLASH.BIN",
         "DOS runs a program as NAME.EXE or NAME.COM only: DOS cannot run the packed file under this name"},
        {"Plain", "FLASH.EXE", ""},
        {"AnyLetterCase", "flash.exe", ""},
        {"AComName", "FLASH.COM", ""},
        {"InAFolder", "out/F2021.EXE", ""},
    };
    std::filesystem::create_directory(work / "out");
    Bytes first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r =
            RunProgram({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, "BIOS.BIN", "-o", c.output}, work.Path(), work.Path());
        EXPECT_EQ(r.status, 0);
        // An empty warning demands empty standard error, so a stray message for a good name fails
        // too.
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "tovrin-pack: warning: " + c.output + ": " + c.warning + "\n");
        const Bytes packed = ReadBytes(work / c.output);
        // The first case supplies the reference; later names must give identical bytes.
        if (first.empty()) first = packed;
        EXPECT_EQ(packed, first);
    }
}

}  // namespace

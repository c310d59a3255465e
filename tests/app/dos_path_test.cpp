// Normalising DOS paths without DOS: "." and "..", separators, 8.3 names,
// and the refusals that make the DOSROM guard err on the safe side.
#include <gtest/gtest.h>
#include <string.h>

#include "app/dos_path.h"

namespace {

TEST(NormaliseDosPath, AppliesDotsSeparatorsAndEightDotThreeNames) {
    struct {
        const char* path;
        const char* normalised;
        bool full;
        const char* last;
    } const cases[] = {
        {"C:\\UTIL\\DOSROM", "C:\\UTIL\\DOSROM", true, "DOSROM"},
        {"c:\\util\\dosrom", "C:\\UTIL\\DOSROM", true, "DOSROM"},
        {"C:\\UTIL\\SUB\\..\\.\\DOSROM", "C:\\UTIL\\DOSROM", true, "DOSROM"},
        {"C:/UTIL//DOSROM\\", "C:\\UTIL\\DOSROM", true, "DOSROM"},
        {"C:\\UTIL\\DOSROM.", "C:\\UTIL\\DOSROM", true, "DOSROM"},
        {"C:\\UTILITIES\\FLASHUPDATE2021.EXEC", "C:\\UTILITIE\\FLASHUPD.EXE", true, "FLASHUPD.EXE"},
        {"C:\\A\\B\\..\\..\\X.BIN", "C:\\X.BIN", true, "X.BIN"},
        {"C:\\", "C:\\", true, ""},
        {"C:\\UTIL\\..", "C:\\", true, ""},
        // a current drive or folder stays in the way
        {"A:BIOS.BIN", "A:BIOS.BIN", false, "BIOS.BIN"},
        {"A:SUB\\..\\DOSROM", "A:DOSROM", false, "DOSROM"},
        {"\\DOSROM", "\\DOSROM", false, "DOSROM"},
        {"UTIL\\.\\dosrom", "UTIL\\DOSROM", false, "DOSROM"},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char out[64];
        ASSERT_TRUE(NormaliseDosPath(c.path, out, sizeof out));
        EXPECT_STREQ(out, c.normalised);
        EXPECT_LE(strlen(out), strlen(c.path));
        EXPECT_EQ(IsFullDosPath(out), c.full);
        EXPECT_STREQ(LastDosName(out), c.last);
    }
}

TEST(NormaliseDosPath, FailsWhereItCannotTell) {
    for (const char* path : {"C:\\..\\DOSROM", "C:\\UTIL\\..\\..\\DOSROM", "..\\DOSROM", "A:..\\DOSROM",
                             "C:\\ONE.TWO.3", "C:\\.EXE", "C:\\...\\DOSROM", "C:\\A B\\DOSROM", "C:\\DOS*ROM",
                             "C:\\UT:IL\\DOSROM", "C:\\DOSROM+", "C:\\[X]", "C:\\X|Y", "C:\\X\x01"}) {
        char out[64];
        EXPECT_FALSE(NormaliseDosPath(path, out, sizeof out)) << path;
    }
    // no room: the result and its NUL must fit
    char small[15];
    EXPECT_TRUE(NormaliseDosPath("C:\\UTIL\\DOSROM", small, 15));
    EXPECT_FALSE(NormaliseDosPath("C:\\UTIL\\DOSROM", small, 14));
    EXPECT_FALSE(NormaliseDosPath("C:\\UTIL\\DOSROM", small, 0));
}

}  // namespace

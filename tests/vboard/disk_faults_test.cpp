// The board's disk as a failing or nearly full one: [disk] flaky (a byte
// that reads right once, then with its bits flipped) and free_kb (what
// INT 21h 36h reports).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"
#include "vboard/board.h"

namespace vboard {
namespace {

// Runs a Board whose C: drive is a scratch folder and checks what a [disk] table makes it do.
// SetUp lays out the files, then each fixture test passes a table to MakeBoard and reads back
// through OpenFile or GetDiskSpace. The count of a flaky byte's reads belongs to the board, so it
// lasts across closing and reopening a file, and a new board starts it afresh. The closing test
// needs no board and checks the parsed profile and its error texts.
class DiskFaults : public ::testing::Test {
protected:
    // The same file name in two folders tells a match by name from a match by path, and BIOS.BIN
    // is the file neither should touch. In the text each digit equals its own offset, so a wrong
    // byte shows where it lies.
    void SetUp() override {
        ASSERT_TRUE(scratch_.Ok());
        root_ = scratch_.Path();
        mkdir((root_ + "/UTIL").c_str(), 0755);
        mkdir((root_ + "/OTHER").c_str(), 0755);
        for (const char* name : {"/UTIL/FLASH.EXE", "/OTHER/FLASH.EXE", "/UTIL/BIOS.BIN"}) {
            ASSERT_TRUE(WriteText(root_ + name, "0123456789"));
        }
    }
    // Takes the lines under [disk] as text. The cache is set after parsing, so it replaces
    // whatever the table chose. A table that does not load is noted with EXPECT, since gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<Board> MakeBoard(const std::string& diskTable, DiskCache cache = DiskCache::kNone) {
        Profile p;
        std::string error;
        EXPECT_TRUE(LoadProfile("[disk]\n" + diskTable, "", p, error)) << error;
        p.disk.cache = cache;
        auto board = std::make_unique<Board>(p);
        board->MapDrive('C', root_);
        return board;
    }

    // The whole file as the board's DOS reads it (one read per call).
    static std::string ReadThroughDos(Board& board, const char* dosPath, const char* mode = "rb") {
        FILE* f = board.OpenFile(dosPath, mode);
        if (f == nullptr) return "(no file)";
        // Larger than the ten-byte files, so one fread takes the whole file, flaky byte included.
        char buffer[64];
        size_t n = fread(buffer, 1, sizeof buffer, f);
        fclose(f);
        return std::string(buffer, n);
    }

    ScratchFolder scratch_;
    std::string root_;
};

TEST_F(DiskFaults, AFlakyByteReadsRightOnceThenFlipped) {
    std::string flipped = "0123456789";
    // '4' is 0x34, and with its bits flipped 0xCB, which is 203 as an int; the cast brings it back
    // to a char.
    flipped[4] = static_cast<char>('4' ^ 0xFF);
    struct Case {
        const char* name;
        std::string table;
        DiskCache cache;
        const char* path;  // the file read three times
        bool flaky;
    };
    const Case cases[] = {
        {"by name", "flaky = { file = \"flash.exe\", offset = 4 }\n", DiskCache::kNone, "C:\\UTIL\\FLASH.EXE", true},
        {"by name in another folder", "flaky = { file = \"FLASH.EXE\", offset = 4 }\n", DiskCache::kNone,
         "C:\\OTHER\\FLASH.EXE", true},
        {"by path", "flaky = { file = \"c:\\\\util\\\\flash.exe\", offset = 4 }\n", DiskCache::kNone,
         "C:\\UTIL\\FLASH.EXE", true},
        {"another folder than the path", "flaky = { file = \"C:\\\\UTIL\\\\FLASH.EXE\", offset = 4 }\n",
         DiskCache::kNone, "C:\\OTHER\\FLASH.EXE", false},
        {"another file", "flaky = { file = \"FLASH.EXE\", offset = 4 }\n", DiskCache::kNone, "C:\\UTIL\\BIOS.BIN",
         false},
        {"held by the write-behind cache", "flaky = { file = \"FLASH.EXE\", offset = 4 }\n", DiskCache::kWriteBehind,
         "C:\\UTIL\\FLASH.EXE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case, so no case inherits another's count of reads.
        std::unique_ptr<Board> board = MakeBoard(c.table, c.cache);
        // Opened for update, a write-behind cache holds the file.
        const char* mode = c.cache == DiskCache::kWriteBehind ? "rb+" : "rb";
        EXPECT_EQ(ReadThroughDos(*board, c.path, mode), "0123456789");
        EXPECT_EQ(ReadThroughDos(*board, c.path, mode), c.flaky ? flipped : "0123456789");
        // The third read shows that the flip stays: a byte that merely alternated would read right
        // again here.
        EXPECT_EQ(ReadThroughDos(*board, c.path, mode), c.flaky ? flipped : "0123456789");
    }
}

// Reads that pass the byte by count it only when they hold it.
TEST_F(DiskFaults, OnlyReadsOfTheFlakyByteCount) {
    std::unique_ptr<Board> board = MakeBoard("flaky = { file = \"FLASH.EXE\", offset = 9 }\n");
    FILE* f = board->OpenFile("C:\\UTIL\\FLASH.EXE", "rb");
    ASSERT_NE(f, nullptr);
    // Without this the stream would read ahead: asking for bytes 0 to 8 would pull in all ten, and
    // the flaky byte's one right read would be spent in the first round.
    setvbuf(f, nullptr, _IONBF, 0);
    char part[9];
    // Three rounds that stop just short of offset 9. Were they counted, the fgetc after the loop
    // would already return the flipped byte.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
        ASSERT_EQ(fread(part, 1, sizeof part, f), sizeof part);  // bytes 0 to 8
        EXPECT_EQ(std::string(part, sizeof part), "012345678");
    }
    EXPECT_EQ(fgetc(f), '9');  // the byte's first read
    // The first fgetc left the stream at offset 10, so it has to step back to read the byte again.
    ASSERT_EQ(fseek(f, 9, SEEK_SET), 0);
    // fgetc returns the byte as an unsigned value in an int, so 0x39 ^ 0xFF = 0xC6 compares
    // directly, with no cast.
    EXPECT_EQ(fgetc(f), '9' ^ 0xFF);
    fclose(f);
    // The host file itself is whole.
    EXPECT_EQ(ReadText(root_ + "/UTIL/FLASH.EXE"), "0123456789");
}

// The cast on the first factor makes the whole product 64-bit. For 100000 KB: 4 sectors of 512
// bytes by 50000 clusters is 102400000 bytes.
uint64_t FreeBytes(const DiskSpace& s) {
    return static_cast<uint64_t>(s.sectorsPerCluster) * s.bytesPerSector * s.freeClusters;
}

TEST_F(DiskFaults, FreeKbIsWhatTheDriveReports) {
    struct Case {
        uint32_t kb;
        uint64_t reported;  // bytes
    };
    // The cluster count stops at 65535, so a larger size needs larger clusters. 100001 KB in 2 KB
    // clusters is 50000 whole ones, and the odd KB is lost; 3000000 KB would be 93750 clusters of
    // 32 KB, so the count is held at 65535.
    const Case cases[] = {
        {0, 0},
        {100, 102400},
        {65535, 65535ull * 1024},     // 1 KB clusters: to the KB
        {100000, 100000ull * 1024},   // 2 KB clusters, an even count
        {100001, 100000ull * 1024},   // rounded down to the cluster
        {3000000, 65535ull * 32768},  // DOS's 2 GB at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kb);
        std::unique_ptr<Board> board = MakeBoard("free_kb = " + std::to_string(c.kb) + "\n");
        DiskSpace space{};
        // Drive 0 is the current drive, here C:, and must agree with drive 3 below.
        ASSERT_TRUE(board->GetDiskSpace(0, space));
        EXPECT_EQ(space.bytesPerSector, 512);
        EXPECT_EQ(FreeBytes(space), c.reported);
        EXPECT_GE(space.totalClusters, space.freeClusters);
        DiskSpace c3{};
        ASSERT_TRUE(board->GetDiskSpace(3, c3));  // C: by its letter
        EXPECT_EQ(FreeBytes(c3), c.reported);
    }
    std::unique_ptr<Board> board = MakeBoard("free_kb = 1\n");
    DiskSpace space{};
    EXPECT_FALSE(board->GetDiskSpace(5, space));  // E: is not mapped
    // Letters end at 26 for Z:, so 27 names no drive.
    EXPECT_FALSE(board->GetDiskSpace(27, space));
}

TEST_F(DiskFaults, WithoutFreeKbTheHostFileSystemAnswers) {
    std::unique_ptr<Board> board = MakeBoard("");
    DiskSpace space{};
    ASSERT_TRUE(board->GetDiskSpace(0, space));
    // The keyword is needed, because the function statvfs has the same name as the type.
    struct statvfs fs;
    ASSERT_EQ(statvfs(root_.c_str(), &fs), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
    const uint64_t host = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    const uint64_t cluster = static_cast<uint64_t>(space.sectorsPerCluster) * space.bytesPerSector;
    // A host with more room than 65535 clusters of the board's chosen size is reported at that
    // limit, so the expected value is cut the same way.
    const uint64_t expected = std::min<uint64_t>(host, 65535 * cluster);
    // The host's free space moves while other programs run: within a few clusters.
    EXPECT_NEAR(static_cast<double>(FreeBytes(space)), static_cast<double>(expected), 64.0 * cluster);
}

TEST(DiskProfile, FlakyAndFreeKbAreReadAndChecked) {
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfile("[disk]\nflaky = { file = \"FLASH.EXE\", offset = 0x1234 }\nfree_kb = 200\n", "", p, error))
        << error;
    ASSERT_TRUE(p.disk.flaky.has_value());
    EXPECT_EQ(p.disk.flaky->file, "FLASH.EXE");
    EXPECT_EQ(p.disk.flaky->offset, 0x1234u);
    EXPECT_EQ(p.disk.freeKb, 200u);
    // Loads into the same profile again: a flaky or freeKb left over from the first load would
    // show in the next two checks.
    ASSERT_TRUE(LoadProfile("[disk]\n", "", p, error)) << error;
    EXPECT_FALSE(p.disk.flaky.has_value());
    EXPECT_FALSE(p.disk.freeKb.has_value());

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"flaky = \"FLASH.EXE\"\n", "disk.flaky: expected a table"},
        {"flaky = { offset = 3 }\n", "disk.flaky.file: missing"},
        {"flaky = { file = \"FLASH.EXE\" }\n", "disk.flaky.offset: missing"},
        {"flaky = { file = \"\", offset = 3 }\n", "disk.flaky.file: must be 1 to 127 bytes"},
        {"flaky = { file = \"A\", offset = -1 }\n", "disk.flaky.offset: -1 is out of range"},
        {"flaky = { file = \"A\", offset = 1, bits = 2 }\n", "disk.flaky.bits: unknown key"},
        {"free_kb = -5\n", "disk.free_kb: -5 is out of range"},
        {"free_kb = \"lots\"\n", "disk.free_kb: expected an integer"},
    };
    // Each entry breaks one rule of the table, and the message must name the full key at fault.
    for (const Bad& b : bad) {
        EXPECT_FALSE(LoadProfile(std::string("[disk]\n") + b.text, "", p, error)) << b.text;
        // rfind with position 0 can match just at the start, so this is a prefix test; the message
        // may go on after the expected text.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace vboard

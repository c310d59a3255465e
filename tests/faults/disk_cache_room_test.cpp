// The board's write-behind cache as DOS has it: room is taken when the
// program writes, a reset never drops data for lack of room, each block it
// writes is one operation (a power cut may fall between two), and a cache
// whose writes fail loses what it held.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/faults/fault_env.h"
#include "tests/support/files.h"
#include "vboard/board.h"
#include "vboard/dos_disk.h"
#include "vboard/profile.h"

namespace {

constexpr uint64_t kPage = SmallFileSystem::kPage;

class CacheRoom : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.Ok()); }

    std::unique_ptr<vboard::Board> MakeBoard(bool writeBehind, bool flushFails = false) {
        vboard::Profile p = vboard::DefaultProfile();
        p.disk.cache = writeBehind ? vboard::DiskCache::kWriteBehind : vboard::DiskCache::kNone;
        p.disk.flushFails = flushFails;
        auto board = std::make_unique<vboard::Board>(p);
        board->MapDrive('C', root.Path());
        return board;
    }

    // Bytes written in one DOS write each, as the program's copy does.
    static size_t WriteThrough(vboard::Board& board, const char* dosPath, const Bytes& bytes, size_t chunk) {
        FILE* f = board.OpenFile(dosPath, "wb");
        if (f == nullptr) return 0;
        size_t done = 0;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            size_t n = std::min(chunk, bytes.size() - at);
            size_t wrote = fwrite(bytes.data() + at, 1, n, f);
            done += wrote;
            if (wrote != n) break;
        }
        fclose(f);
        return done;
    }

    static Bytes Pattern(size_t size) {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
        return b;
    }

    ScratchFolder root;
};

// With and without the cache, a disk with 4 pages free takes 4 pages at
// the writes; the cache then writes all it took at the reset.
TEST_F(CacheRoom, AFullDiskFailsTheWriteNotTheFlush) {
    SmallFileSystem fs;
    std::string error;
    if (!fs.Mount(root.Path(), 64 * kPage, 64, error)) GTEST_SKIP() << error;
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind ? "write-behind" : "no cache");
        ASSERT_TRUE(fs.LeaveFree(root / "BALLAST", 4 * kPage, error)) << error;
        auto board = MakeBoard(writeBehind);
        const Bytes bytes = Pattern(6 * kPage);
        EXPECT_EQ(WriteThrough(*board, "C:\\BIG.BIN", bytes, 1000), 4 * kPage) << "the writes took what fits";
        board->ResetDisk();
        Bytes onDisk = ReadBytes(root / "BIG.BIN");
        EXPECT_EQ(onDisk, Bytes(bytes.begin(), bytes.begin() + 4 * kPage)) << "the reset dropped data";
        ASSERT_EQ(remove((root / "BIG.BIN").c_str()), 0);
        ASSERT_EQ(remove((root / "BALLAST").c_str()), 0);
    }
}

// A file the cache replaces gives its room back; two held files share the
// disk's room.
TEST_F(CacheRoom, HeldFilesCountAgainstTheRoomAndAReplacedFileGivesItsBack) {
    SmallFileSystem fs;
    std::string error;
    if (!fs.Mount(root.Path(), 64 * kPage, 64, error)) GTEST_SKIP() << error;
    ASSERT_TRUE(WriteBytes(root / "OLD.BIN", Pattern(2 * kPage)));
    ASSERT_TRUE(fs.LeaveFree(root / "BALLAST", 3 * kPage, error)) << error;
    auto board = MakeBoard(true);
    EXPECT_EQ(WriteThrough(*board, "C:\\A.BIN", Pattern(2 * kPage), kPage), 2 * kPage);
    EXPECT_EQ(WriteThrough(*board, "C:\\OLD.BIN", Pattern(3 * kPage), kPage), 3 * kPage) << "its own 2 pages and 1";
    EXPECT_EQ(WriteThrough(*board, "C:\\B.BIN", Pattern(kPage), kPage), 0u) << "no page is left";
    board->ResetDisk();
    EXPECT_EQ(ReadBytes(root / "A.BIN"), Pattern(2 * kPage));
    EXPECT_EQ(ReadBytes(root / "OLD.BIN"), Pattern(3 * kPage));
}

// Each held block is one operation: a file of 3 blocks and a byte costs 4,
// the reset itself one more, and a cut after the second leaves two blocks.
TEST_F(CacheRoom, TheResetCountsEachBlockAndACutLeavesTheBlocksWritten) {
    const Bytes bytes = Pattern(3 * vboard::kCacheBlockSize + 1);
    {
        auto board = MakeBoard(true);
        ASSERT_EQ(WriteThrough(*board, "C:\\NEW.BIN", bytes, bytes.size()), bytes.size());
        const uint64_t before = board->OperationCount();
        board->ResetDisk();
        EXPECT_EQ(board->OperationCount(), before + 5);
        EXPECT_EQ(ReadBytes(root / "NEW.BIN"), bytes);
    }
    ASSERT_EQ(remove((root / "NEW.BIN").c_str()), 0);
    auto board = MakeBoard(true);
    ASSERT_EQ(WriteThrough(*board, "C:\\NEW.BIN", bytes, bytes.size()), bytes.size());
    board->SetPowerCut(board->OperationCount() + 2);
    EXPECT_THROW(board->ResetDisk(), vboard::PowerCutReached);
    EXPECT_EQ(ReadBytes(root / "NEW.BIN"), Bytes(bytes.begin(), bytes.begin() + 2 * vboard::kCacheBlockSize));
    // What the cut left in the cache is gone.
    board->SetPowerCut(0);
    board->ResetDisk();
    EXPECT_EQ(ReadBytes(root / "NEW.BIN").size(), 2 * vboard::kCacheBlockSize);
}

// The cache's writes fail: the reset writes nothing and what it held is
// lost; the program then reads what the disk has.
TEST_F(CacheRoom, AFlushThatFailsLosesWhatWasHeld) {
    ASSERT_TRUE(WriteBytes(root / "OLD.BIN", Bytes{'o', 'l', 'd'}));
    auto board = MakeBoard(true, true);
    ASSERT_EQ(WriteThrough(*board, "C:\\OLD.BIN", Pattern(5000), 5000), 5000u);
    ASSERT_EQ(WriteThrough(*board, "C:\\NEW.BIN", Pattern(10), 10), 10u);
    const uint64_t before = board->OperationCount();
    board->ResetDisk();
    EXPECT_EQ(board->OperationCount(), before + 1) << "only the reset itself";
    EXPECT_EQ(ReadBytes(root / "OLD.BIN"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(PathExists(root / "NEW.BIN"));
    EXPECT_FALSE(board->Disk().IsFile("C:\\NEW.BIN"));
    FILE* f = board->OpenFile("C:\\OLD.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'o');
    fclose(f);
}

TEST(DiskProfile, FlushFailsIsReadAndNeedsTheCache) {
    vboard::Profile p;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfile("[disk]\ncache = \"write-behind\"\nflush_fails = true\n", "", p, error)) << error;
    EXPECT_TRUE(p.disk.flushFails);
    EXPECT_FALSE(vboard::LoadProfile("[disk]\nflush_fails = true\n", "", p, error));
    EXPECT_EQ(error, "disk.flush_fails: needs cache = \"write-behind\"");
    EXPECT_FALSE(vboard::LoadProfile("[disk]\ncache = \"write-behind\"\nflush_fails = 1\n", "", p, error));
    EXPECT_EQ(error.rfind("disk.flush_fails: ", 0), 0u) << error;
}

}  // namespace

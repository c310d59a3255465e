// The board's disk as the program changes it: the write-behind cache, the
// count of operations that change what is stored, and the power cut.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/files.h"
#include "vboard/board.h"
#include "vboard/dos_disk.h"

namespace vboard {
namespace {

class BoardDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Ok());
        root_ = scratch_.Path();
        ASSERT_TRUE(WriteText(root_ + "/OLD.BIN", "old"));
    }
    std::unique_ptr<Board> MakeBoard(DiskCache cache) {
        Profile p = DefaultProfile();
        p.disk.cache = cache;
        auto board = std::make_unique<Board>(p);
        board->MapDrive('C', root_);
        return board;
    }

    bool OnHost(const std::string& name) const {
        struct stat st;
        return stat((root_ + "/" + name).c_str(), &st) == 0;
    }
    std::string HostText(const std::string& name) const { return ReadText(root_ + "/" + name); }
    static std::string ReadThrough(Board& board, const char* dosPath) {
        FILE* f = board.OpenFile(dosPath, "rb");
        if (f == nullptr) return "(none)";
        std::string text;
        for (int c; (c = fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
        fclose(f);
        return text;
    }
    static void WriteThrough(Board& board, const char* dosPath, const std::string& text) {
        FILE* f = board.OpenFile(dosPath, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    ScratchFolder scratch_;
    std::string root_;
};

TEST_F(BoardDisk, WithoutACacheWritesReachTheHostAtOnce) {
    auto board = MakeBoard(DiskCache::kNone);
    WriteThrough(*board, "C:\\NEW.BIN", "new");
    EXPECT_EQ(HostText("NEW.BIN"), "new");
    EXPECT_TRUE(board->RemoveFile("C:\\OLD.BIN"));
    EXPECT_FALSE(OnHost("OLD.BIN"));
}

TEST_F(BoardDisk, AWriteBehindCacheHoldsWritesAndDeletesUntilTheDiskReset) {
    auto board = MakeBoard(DiskCache::kWriteBehind);
    WriteThrough(*board, "C:\\NEW.BIN", "new");
    WriteThrough(*board, "c:\\old.bin", "rewritten");
    ASSERT_TRUE(board->RemoveFile("C:\\NEW.BIN"));
    WriteThrough(*board, "C:\\KEPT.BIN", "kept");
    EXPECT_FALSE(OnHost("KEPT.BIN"));
    EXPECT_EQ(HostText("OLD.BIN"), "old");
    // The program reads through the cache.
    EXPECT_EQ(ReadThrough(*board, "C:\\KEPT.BIN"), "kept");
    EXPECT_EQ(ReadThrough(*board, "C:\\OLD.BIN"), "rewritten");
    EXPECT_EQ(ReadThrough(*board, "C:\\NEW.BIN"), "(none)");
    EXPECT_FALSE(board->RemoveFile("C:\\NEW.BIN"));

    board->ResetDisk();
    EXPECT_EQ(HostText("KEPT.BIN"), "kept");
    EXPECT_EQ(HostText("OLD.BIN"), "rewritten");
    EXPECT_FALSE(OnHost("NEW.BIN"));
}

// DOS's rename: onto no file, folder or anything else, on the same drive,
// one operation; a write-behind cache holds it until the reset.
TEST_F(BoardDisk, RenamesOntoNothingAndACacheHoldsTheRename) {
    for (DiskCache cache : {DiskCache::kNone, DiskCache::kWriteBehind}) {
        SCOPED_TRACE(cache == DiskCache::kNone ? "no cache" : "write-behind");
        std::filesystem::remove(root_ + "/DOSROM");
        std::filesystem::create_directory(root_ + "/DIR");
        auto board = MakeBoard(cache);
        WriteThrough(*board, "C:\\DOSROM.NEW", "new");
        uint64_t before = board->OperationCount();
        EXPECT_FALSE(board->RenameFile("C:\\DOSROM.NEW", "C:\\OLD.BIN")) << "a file is there";
        EXPECT_FALSE(board->RenameFile("C:\\DOSROM.NEW", "C:\\DIR")) << "a folder is there";
        EXPECT_FALSE(board->RenameFile("C:\\NONE.BIN", "C:\\DOSROM")) << "nothing to rename";
        EXPECT_EQ(board->OperationCount(), before) << "a refused rename changes nothing";
        EXPECT_TRUE(board->RenameFile("c:\\dosrom.new", "C:\\DOSROM"));
        EXPECT_EQ(board->OperationCount(), before + 1);
        EXPECT_EQ(ReadThrough(*board, "C:\\DOSROM"), "new");
        EXPECT_EQ(ReadThrough(*board, "C:\\DOSROM.NEW"), "(none)");
        EXPECT_EQ(OnHost("DOSROM"), cache == DiskCache::kNone);
        board->ResetDisk();
        EXPECT_EQ(HostText("DOSROM"), "new");
        EXPECT_FALSE(OnHost("DOSROM.NEW"));
        EXPECT_EQ(HostText("OLD.BIN"), "old");
    }
}

TEST_F(BoardDisk, TheWarmBootLosesWhatTheCacheHolds) {
    auto board = MakeBoard(DiskCache::kWriteBehind);
    WriteThrough(*board, "C:\\OLD.BIN", "rewritten");
    WriteThrough(*board, "C:\\NEW.BIN", "new");
    EXPECT_THROW(board->JumpToResetVector(), WarmBootReached);
    EXPECT_EQ(HostText("OLD.BIN"), "old");
    EXPECT_FALSE(OnHost("NEW.BIN"));
    board->ResetDisk();  // nothing left to write
    EXPECT_FALSE(OnHost("NEW.BIN"));
}

// Creating, each write, each close, a delete, a disk reset and an SMI count;
// opening for reading and reading do not.
TEST_F(BoardDisk, CountsEveryOperationThatChangesWhatIsStored) {
    auto board = MakeBoard(DiskCache::kNone);
    FILE* f = board->OpenFile("C:\\NEW.BIN", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(board->OperationCount(), 1u);
    fwrite("ab", 1, 2, f);
    fwrite("cd", 1, 2, f);
    EXPECT_EQ(board->OperationCount(), 3u) << "each fwrite is one DOS write";
    fclose(f);
    EXPECT_EQ(board->OperationCount(), 4u);
    EXPECT_EQ(ReadThrough(*board, "C:\\NEW.BIN"), "abcd");
    EXPECT_EQ(board->OperationCount(), 5u) << "the close of a file opened for reading";
    board->RemoveFile("C:\\NEW.BIN");
    board->ResetDisk();
    board->TriggerSmi(SmiRegisters{0, 0, 0x01EF, board->SmiPort()});
    EXPECT_EQ(board->OperationCount(), 8u);
}

TEST_F(BoardDisk, PowerCutAfterTheNthOperationLosesWhatIsHeld) {
    auto board = MakeBoard(DiskCache::kWriteBehind);
    board->SetPowerCut(3);
    FILE* f = board->OpenFile("C:\\OLD.BIN", "wb");  // 1
    ASSERT_NE(f, nullptr);
    fwrite("new", 1, 3, f);  // 2
    try {
        board->ResetDisk();  // 3: written, then the power fails
        ADD_FAILURE() << "no power cut";
    } catch (const PowerCutReached& cut) {
        EXPECT_EQ(cut.operation, 3u);
    }
    EXPECT_EQ(HostText("OLD.BIN"), "new");
    fclose(f);
}

// Without a cache the host gets a program's writes in whole blocks and the
// rest of the last one later; whatever looks at the disk between two writes
// sees every byte written: the program through another handle or by name, a
// seek, a power cut or warm boot (Drop), the close.
TEST_F(BoardDisk, OddSizedWritesAreWholeWhereverTheDiskIsLookedAt) {
    enum class Look { kDrop, kOtherHandle, kByName, kSeek };
    const struct {
        Look look;
        const char* what;
    } kLooks[] = {
        {Look::kDrop, "a power cut or warm boot"},
        {Look::kOtherHandle, "a read through another handle"},
        {Look::kByName, "a call by name"},
        {Look::kSeek, "a seek of the file itself"},
    };
    const size_t kPieces[] = {0xFE00, 0xFE00, 100, 0x10000 - 100, 1, 0xFE00, 0x12345};
    Bytes data;
    for (size_t n : kPieces) {
        for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(data.size() * 7 + data.size() / 251));
    }
    for (const auto& look : kLooks) {
        SCOPED_TRACE(look.what);
        auto board = MakeBoard(DiskCache::kNone);
        DosDisk& disk = board->Disk();
        std::unique_ptr<DiskFile> file = disk.Create("C:\\NEW.BIN");
        ASSERT_NE(file, nullptr);
        size_t written = 0;
        for (size_t n : kPieces) {
            ASSERT_EQ(file->Write(data.data() + written, n), static_cast<long>(n));
            written += n;
            const Bytes expected(data.begin(), data.begin() + static_cast<long>(written));
            switch (look.look) {
            case Look::kDrop:
                disk.Drop();
                EXPECT_EQ(ReadBytes(root_ + "/NEW.BIN"), expected);
                break;
            case Look::kOtherHandle: {
                std::unique_ptr<DiskFile> other = disk.Open("C:\\NEW.BIN", false);
                ASSERT_NE(other, nullptr);
                Bytes seen(written + 1);
                EXPECT_EQ(other->Read(seen.data(), seen.size()), static_cast<long>(written));
                seen.resize(written);
                EXPECT_EQ(seen, expected);
                break;
            }
            case Look::kByName: {
                uint16_t attributes = 0xFFFF;
                EXPECT_TRUE(disk.Attributes("C:\\NEW.BIN", attributes));
                EXPECT_EQ(ReadBytes(root_ + "/NEW.BIN"), expected);
                break;
            }
            case Look::kSeek: {
                uint64_t position = 0;
                ASSERT_TRUE(file->Seek(0, SEEK_CUR, position));
                EXPECT_EQ(position, written);
                EXPECT_EQ(ReadBytes(root_ + "/NEW.BIN"), expected);
                break;
            }
            }
        }
        EXPECT_TRUE(file->Close());
        EXPECT_EQ(ReadBytes(root_ + "/NEW.BIN"), data);
    }
}

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
    return n;
}

// A run may end with its image file still open; like DOS at a program's end,
// the board closes it then, and that close is no operation of the program's.
TEST_F(BoardDisk, AStreamLeftOpenIsClosedUncountedWhenTheBoardGoes) {
    auto board = MakeBoard(DiskCache::kNone);
    const size_t before = OpenDescriptors();
    FILE* f = board->OpenFile("C:\\OLD.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'o');
    EXPECT_EQ(OpenDescriptors(), before + 1);
    board->SetPowerCut(board->OperationCount() + 1);  // a counted close would cut the power
    board.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace vboard

// The ways a real DOS fails, on the board of a native run: a disk error put
// to the program's critical-error handler or to the user at DOS's prompt
// ([disk] critical_error), network drives (remote_drives), and a timer tick
// that sets the FS limit back while the door's interrupt flag is set
// ([bios] timer_resets_limits).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "tests/support/bytes.h"  // little-endian fields
#include "tests/support/files.h"
#include "vboard/board.h"

namespace vboard {
namespace {

constexpr char kContent[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!?";  // 64 bytes
constexpr size_t kBlock = 16;
constexpr uint32_t kErrorOffset = 20;  // in the second block

class DiskError : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Ok());
        root_ = scratch_.Path();
        mkdir((root_ + "/UTIL").c_str(), 0755);
        ASSERT_TRUE(WriteText(root_ + "/UTIL/BIOS.BIN", kContent));
    }

    std::unique_ptr<Board> MakeBoard(const std::string& file, bool write, const char* answer) {
        Profile p = DefaultProfile();
        p.disk.criticalError = CriticalErrorProfile{file, kErrorOffset, write, Answer(answer)};
        auto board = std::make_unique<Board>(p);
        board->MapDrive('C', root_);
        return board;
    }

    static CriticalAnswer Answer(const std::string& word) {
        if (word == "ignore") return CriticalAnswer::kIgnore;
        if (word == "retry") return CriticalAnswer::kRetry;
        if (word == "abort") return CriticalAnswer::kAbort;
        return CriticalAnswer::kFail;
    }

    // The file read in blocks through the board's DOS, one DOS read per
    // block (the stream's buffer is a block); each block that fails reads
    // as "<failed>".
    static std::string ReadBlocks(Board& board, const char* path) {
        FILE* f = board.OpenFile(path, "rb");
        if (f == nullptr) return "(no file)";
        char streamBuffer[kBlock];
        setvbuf(f, streamBuffer, _IOFBF, sizeof streamBuffer);
        std::string text;
        for (;;) {
            char buffer[kBlock];
            size_t n = fread(buffer, 1, sizeof buffer, f);
            if (ferror(f)) {
                text += "<failed>";
                clearerr(f);
                continue;
            }
            text.append(buffer, n);
            if (n < sizeof buffer) break;
        }
        fclose(f);
        return text;
    }

    // The content written in blocks to a new file; the blocks the board
    // refuses are noted in `refused`.
    static void WriteBlocks(Board& board, const char* path, std::string& refused) {
        FILE* f = board.OpenFile(path, "wb");
        ASSERT_NE(f, nullptr);
        for (size_t at = 0; at < sizeof kContent - 1; at += kBlock) {
            if (fwrite(kContent + at, 1, kBlock, f) != kBlock) {
                refused += std::to_string(at) + " ";
                clearerr(f);
                fseek(f, static_cast<long>(at + kBlock), SEEK_SET);
            }
        }
        fclose(f);
    }

    ScratchFolder scratch_;
    std::string root_;
};

const std::string kWhole = kContent;
// An ignored read leaves the stream's buffer as it was: the block before it
// comes again.
const std::string kReadIgnored = kWhole.substr(0, 16) + kWhole.substr(0, 16) + kWhole.substr(32);
const std::string kReadFailed = kWhole.substr(0, 16) + "<failed>" + kWhole.substr(16);
const std::string kWriteIgnored = kWhole.substr(0, 16) + std::string(16, '\0') + kWhole.substr(32);

// Without a handler of the program's, the user's key at DOS's prompt
// decides; the call is the one whose range holds the byte, and only the
// first such call fails.
TEST_F(DiskError, WithoutAHandlerTheUsersKeyDecides) {
    struct Case {
        const char* answer;
        bool write;
        std::string content;  // what the program read, or what the file holds after the writes
        const char* refused;  // the blocks a write call refused
    };
    const Case cases[] = {
        {"ignore", false, kReadIgnored, ""},  // reported read, nothing read
        {"fail", false, kReadFailed, ""},     {"retry", false, kWhole, ""},
        {"ignore", true, kWriteIgnored, ""},  // reported written, nothing written
        {"fail", true, kWriteIgnored, "16 "}, {"retry", true, kWhole, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.write ? " write" : " read"));
        std::unique_ptr<Board> board = MakeBoard(c.write ? "DOSROM.NEW" : "bios.bin", c.write, c.answer);
        std::string refused;
        if (c.write) {
            WriteBlocks(*board, "C:\\UTIL\\DOSROM.NEW", refused);
            EXPECT_EQ(ReadText(root_ + "/UTIL/DOSROM.NEW"), c.content);
        } else {
            EXPECT_EQ(ReadBlocks(*board, "C:\\UTIL\\BIOS.BIN"), c.content);
            EXPECT_EQ(ReadBlocks(*board, "C:\\UTIL\\BIOS.BIN"), kWhole) << "the error came back";
        }
        EXPECT_EQ(refused, c.refused);
        ASSERT_EQ(board->CriticalErrors().size(), 1u);
        const CriticalErrorSeen& seen = board->CriticalErrors()[0];
        EXPECT_EQ(seen.error.path, c.write ? "C:\\UTIL\\DOSROM.NEW" : "C:\\UTIL\\BIOS.BIN");
        EXPECT_EQ(seen.error.write, c.write);
        EXPECT_EQ(seen.error.drive, 2);
        EXPECT_EQ(seen.answer, Answer(c.answer));
        EXPECT_FALSE(seen.byProgram);
        const char key = static_cast<char>(toupper(c.answer[0]));
        EXPECT_NE(board->ScreenText().find(std::string(c.write ? "Write fault error writing drive C\n"
                                                               : "Read fault error reading drive C\n") +
                                           "Abort, Retry, Ignore, Fail?" + key + "\n"),
                  std::string::npos)
            << board->ScreenText();
    }
}

// Abort: DOS ends the program there, with exit status 0.
TEST_F(DiskError, AbortEndsTheProgramWithStatusZero) {
    for (bool write : {false, true}) {
        std::unique_ptr<Board> board = MakeBoard(write ? "DOSROM.NEW" : "BIOS.BIN", write, "abort");
        int exitCode = -1;
        board->SetExitHandler([&](int code) {
            exitCode = code;
            throw ProgramEnded(code);
        });
        std::string refused;
        testing::internal::CaptureStderr();
        EXPECT_THROW(write ? WriteBlocks(*board, "C:\\UTIL\\DOSROM.NEW", refused)
                           : static_cast<void>(ReadBlocks(*board, "C:\\UTIL\\BIOS.BIN")),
                     ProgramEnded);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitCode, 0);
        EXPECT_NE(err.find("tovrin-vm: Abort at the disk error "), std::string::npos) << err;
        EXPECT_NE(err.find("DOS ended the program with exit status 0"), std::string::npos) << err;
    }
}

// The program's handler (the door's) answers Fail whatever the user would
// press, and no prompt shows; once it is restored, the key decides again.
TEST_F(DiskError, TheProgramsHandlerAnswersFail) {
    for (const char* answer : {"ignore", "retry", "abort", "fail"}) {
        SCOPED_TRACE(answer);
        std::unique_ptr<Board> board = MakeBoard("BIOS.BIN", false, answer);
        EXPECT_TRUE(board->InstallCriticalErrorHandler());
        EXPECT_TRUE(board->CriticalHandlerInstalled());
        EXPECT_EQ(ReadBlocks(*board, "C:\\UTIL\\BIOS.BIN"), kReadFailed);
        ASSERT_EQ(board->CriticalErrors().size(), 1u);
        EXPECT_TRUE(board->CriticalErrors()[0].byProgram);
        EXPECT_EQ(board->CriticalErrors()[0].answer, CriticalAnswer::kFail);
        EXPECT_EQ(board->ScreenText().find("Abort, Retry"), std::string::npos);
        board->RestoreCriticalErrorHandler();
        EXPECT_FALSE(board->CriticalHandlerInstalled());
    }
    std::unique_ptr<Board> board = MakeBoard("BIOS.BIN", false, "ignore");
    board->InstallCriticalErrorHandler();
    board->RestoreCriticalErrorHandler();
    EXPECT_EQ(ReadBlocks(*board, "C:\\UTIL\\BIOS.BIN"), kReadIgnored);
}

// A read that only ends before the byte, or another file, meets nothing.
TEST_F(DiskError, OnlyTheCallOverTheByteFails) {
    std::unique_ptr<Board> board = MakeBoard("BIOS.BIN", false, "fail");
    ASSERT_TRUE(WriteText(root_ + "/UTIL/OTHER.BIN", kContent));
    EXPECT_EQ(ReadBlocks(*board, "C:\\UTIL\\OTHER.BIN"), kWhole);
    FILE* f = board->OpenFile("C:\\UTIL\\BIOS.BIN", "rb");
    ASSERT_NE(f, nullptr);
    char streamBuffer[kErrorOffset];  // DOS reads of bytes 0 to 19, then 20 to 39
    setvbuf(f, streamBuffer, _IOFBF, sizeof streamBuffer);
    char buffer[kErrorOffset];
    EXPECT_EQ(fread(buffer, 1, kErrorOffset, f), kErrorOffset);  // bytes 0 to 19
    EXPECT_EQ(fgetc(f), EOF);                                    // byte 20
    EXPECT_TRUE(ferror(f));
    fclose(f);
    // A writer of the file does not meet a read's error.
    std::string refused;
    WriteBlocks(*board, "C:\\UTIL\\BIOS.BIN", refused);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(board->CriticalErrors().size(), 1u);
}

// A write-behind cache holds the file: the error and its answers are the
// same.
TEST_F(DiskError, AHeldFileFailsTheSame) {
    Profile p = DefaultProfile();
    p.disk.cache = DiskCache::kWriteBehind;
    p.disk.criticalError = CriticalErrorProfile{"DOSROM.NEW", kErrorOffset, true, CriticalAnswer::kIgnore};
    Board board(p);
    board.MapDrive('C', root_);
    std::string refused;
    WriteBlocks(board, "C:\\UTIL\\DOSROM.NEW", refused);
    EXPECT_EQ(refused, "");
    EXPECT_FALSE(PathExists(root_ + "/UTIL/DOSROM.NEW"));
    board.ResetDisk();
    EXPECT_EQ(ReadText(root_ + "/UTIL/DOSROM.NEW"), kWriteIgnored);
}

// IOCTL 4409h: bit 12 for the drives of remote_drives that are mapped.
TEST(RemoteDrives, TheDoorAsksIoctl4409) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    Profile p = DefaultProfile();
    p.disk.remoteDrives = {'D', 'E'};
    Board board(p);
    board.MapDrive('C', scratch.Path());
    board.MapDrive('D', scratch.Path());
    ActiveBoard active(board);
    EXPECT_FALSE(platform::IsRemoteDrive(0));  // C:, the current drive
    EXPECT_FALSE(platform::IsRemoteDrive(3));  // C:
    EXPECT_TRUE(platform::IsRemoteDrive(4));   // D:
    EXPECT_FALSE(platform::IsRemoteDrive(5));  // E: is listed, not mapped: the call fails
    EXPECT_FALSE(platform::IsRemoteDrive(27));
    uint16_t attributes = 0xFFFF;
    ASSERT_TRUE(board.DriveAttributes(4, attributes));
    EXPECT_EQ(attributes, 0x1000);
    ASSERT_TRUE(board.DriveAttributes(0, attributes));
    EXPECT_EQ(attributes, 0x0000);
    EXPECT_FALSE(board.DriveAttributes(5, attributes));
}

const uint8_t kFlatData[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00};

void SwitchToFlat(Board& board) {
    uint8_t table[24] = {};
    uint8_t operand[6] = {};
    memcpy(table + 16, kFlatData, 8);
    PutLe16At(operand, 0, 0x17);
    PutLe32At(operand, 2, board.PhysicalAddressOf(table, sizeof table));
    board.LoadFlatDescriptors(operand);
}

// A native run takes a tick at each flat access the door makes with its
// interrupt flag set: a burst must mask interrupts from before its switch.
TEST(TimerTick, SetsTheLimitsBackUnlessInterruptsAreMasked) {
    Profile p = DefaultProfile();
    p.bios.timerResetsLimits = true;
    Board board(p);
    ActiveBoard active(board);
    board.PortOut(0x92, 1, 0x02);
    SwitchToFlat(board);
    try {
        board.FlatRead(0xF8000, 4);
        ADD_FAILURE() << "an unmasked flat read passed";
    } catch (const MachineFault& fault) {
        EXPECT_STREQ(fault.what(),
                     "a flat read at 000F8000h after a timer tick taken with interrupts enabled set the FS limit "
                     "back to 64 KB, before a new switch");
    }

    const uint16_t flags = platform::MaskInterrupts();
    EXPECT_EQ(flags & 0x0200, 0x0200);
    EXPECT_FALSE(board.InterruptsEnabled());
    SwitchToFlat(board);
    EXPECT_NO_THROW(board.FlatRead(0xF8000, 4));
    uint8_t block[16];
    EXPECT_NO_THROW(board.FlatReadBlock(0xF8000, block, sizeof block));
    EXPECT_NO_THROW(board.FlatWrite(0x200000, 4, 1));
    // Nested: the inner restore leaves them masked.
    const uint16_t inner = platform::MaskInterrupts();
    EXPECT_EQ(inner & 0x0200, 0);
    platform::RestoreInterrupts(inner);
    EXPECT_FALSE(board.InterruptsEnabled());
    EXPECT_NO_THROW(board.FlatRead(0xF8000, 1));
    platform::RestoreInterrupts(flags);
    EXPECT_TRUE(board.InterruptsEnabled());
    EXPECT_THROW(board.FlatReadBlock(0xF8000, block, sizeof block), MachineFault);

    // Without the timer's work nothing changes.
    Board plain;
    plain.PortOut(0x92, 1, 0x02);
    SwitchToFlat(plain);
    EXPECT_NO_THROW(plain.FlatRead(0xF8000, 4));
    EXPECT_NO_THROW(plain.FlatRead(0xF8004, 4));
}

}  // namespace
}  // namespace vboard

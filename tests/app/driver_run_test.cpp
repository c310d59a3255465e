// The driver's end on a virtual board, in process: the "pause" through the
// command processor, the reset flag and jump of the warm boot, and the
// release of the console log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/globals.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "app/pack_format.h"
#include "failing_new.h"
#include "firmware/bios_id_record.h"
#include "firmware/bios_identity.h"
#include "firmware/smi_variable_service.h"
#include "hw/hardware_io.h"
#include "app/command_line.h"
#include "text/console_log.h"
#include "vboard/nvram.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/request_variable.h"
#include "tests/support/utility_records.h"  // kRequestGuid
#include "vboard/board.h"

namespace {

// An image the default board accepts: its model, version 1.70.
Bytes BoardImage() {
    Bytes image = Filler(4096);
    Plant(image, 1024, SampleIdRecord());
    return image;
}

struct EndCase {
    std::vector<const char*> options;
    bool pause;
    std::string out;  // standard output, as the host C library writes it
};

class DriverEnd : public testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directory(drive / "UTIL");
        WriteBytes(drive / "UTIL/BIOS.BIN", BoardImage());
        WriteBytes(drive / "COMMAND.COM", Bytes(16, 0x90));
        board.MapDrive('C', drive.Path());
        board.SetComspec("C:\\COMMAND.COM");
        nullInput = open("/dev/null", O_RDONLY);
        board.SetStdinDescriptor(nullInput);
    }
    void TearDown() override { close(nullInput); }

    ScratchFolder drive;
    vboard::Board board;
    int nullInput = -1;
};

TEST_P(DriverEnd, PausesUnlessQtAgingOrSilentThenWarmBoots) {
    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN"};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    argv.push_back(nullptr);
    std::streambuf* coutBuffer = std::cout.rdbuf();
    bool warmBoot = false;
    testing::internal::CaptureStdout();
    {
        vboard::ActiveBoard active(board);
        try {
            UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        } catch (const vboard::WarmBootReached&) {
            warmBoot = true;
        }
        ReleaseGlobals();  // what the process end would free
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(warmBoot);
    EXPECT_TRUE(board.ResetJumped());
    EXPECT_TRUE(board.ResetFlagAtJump()) << "1234h at 0040h:0072h before the jump";
    const std::string pause = "Press any key to continue . . .\n";
    EXPECT_EQ(out, GetParam().out + (GetParam().pause ? pause : ""));
    // the console log was deleted and gave std::cout its own buffer back
    EXPECT_EQ(std::cout.rdbuf(), coutBuffer);
    EXPECT_EQ(board.Nvram().Variables().size(), 1u);
}

const std::string kLoud = msg::Line(msg::kBanner) + msg::PackFilePathLine("C:\\UTIL\\BIOS.BIN") +
                          msg::Line(msg::kFinding) + msg::Line(msg::kCopying) + msg::Line(msg::kSetDone);

INSTANTIATE_TEST_SUITE_P(Options, DriverEnd,
                         testing::Values(EndCase{{}, true, kLoud}, EndCase{{"/C"}, false, kLoud},
                                         EndCase{{"/S"}, false, ""}, EndCase{{"/s", "/c"}, false, ""},
                                         EndCase{{"/ALL"},
                                                 true,
                                                 msg::Line(msg::kBanner) + msg::PackFilePathLine("C:\\UTIL\\BIOS.BIN") +
                                                     msg::Line(msg::kCopying) + msg::Line(msg::kSetDone)}));

TEST(WarmBoot, SetsTheResetFlagThenJumps) {
    vboard::Board board;
    vboard::ActiveBoard active(board);
    EXPECT_THROW(WarmBoot(), vboard::WarmBootReached);
    EXPECT_EQ(board.ResetFlagWord(), 0x1234);
    EXPECT_TRUE(board.ResetFlagAtJump());
}

// What an early exit leaves is freed by whoever comes after it (the process
// end, a test); a release that left its pointers set would free it twice.
TEST(ReleaseGlobals, ClearsEachPointerSoThatAnotherReleaseFreesNothing) {
    vboard::Board board;
    vboard::ActiveBoard active(board);
    std::streambuf* coutBuffer = std::cout.rdbuf();
    const char* argv[] = {"C:\\FLASH.EXE", nullptr};
    gCommandLine = new CommandLine(1, const_cast<char**>(argv));
    gHardwareIo = new HardwareIo();
    gConsoleLog = new ConsoleLog();
    gBiosIdentity = new BiosIdentity(*gHardwareIo);
    gSmiVariableService = new SmiVariableService(*gHardwareIo);
    ReleaseGlobals();
    EXPECT_EQ(gCommandLine, nullptr);
    EXPECT_EQ(gSmiVariableService, nullptr);
    EXPECT_EQ(gBiosIdentity, nullptr);
    EXPECT_EQ(gHardwareIo, nullptr);
    EXPECT_EQ(gConsoleLog, nullptr);
    EXPECT_EQ(std::cout.rdbuf(), coutBuffer);
    ReleaseGlobals();  // a double delete here fails the sanitizer pass
    EXPECT_EQ(std::cout.rdbuf(), coutBuffer);
}

// A run that ends without the release leaves the globals to the process end;
// a second run in the same process frees them first. A console log it only
// forgot would keep std::cout on that log's buffer (and be a lost block in
// the sanitizer pass).
TEST(UtilityMain, FreesWhatAnEarlierRunLeft) {
    ScratchFolder drive;
    vboard::Board board;
    board.MapDrive('C', drive.Path());
    const char* argv[] = {"C:\\FLASH.EXE", "/ROM:NONE.BIN", "/S", nullptr};
    std::streambuf* coutBuffer = std::cout.rdbuf();
    testing::internal::CaptureStdout();
    {
        vboard::ActiveBoard active(board);
        EXPECT_EQ(UtilityMain(3, const_cast<char**>(argv)), 1);  // no image file: nothing released
        EXPECT_NE(gConsoleLog, nullptr);
        EXPECT_NE(gHardwareIo, nullptr);
        EXPECT_EQ(UtilityMain(3, const_cast<char**>(argv)), 1);
        ReleaseGlobals();
    }
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), msg::Line(msg::kNoPath) + msg::Line(msg::kNoPath));
    EXPECT_EQ(std::cout.rdbuf(), coutBuffer);
}

}  // namespace

// Without storage for the variable service no earlier request can be
// withdrawn: DOSROM must stay as it is, or that request would name the new
// file with the old run's image offset and flags.
TEST(DriverWithoutVariableService, LeavesDosromAsItWasAndSaysSo) {
    // Only the service's allocation may fail.
    const size_t size = sizeof(SmiVariableService);
    ASSERT_NE(size, sizeof(CommandLine));
    ASSERT_NE(size, sizeof(HardwareIo));
    ASSERT_NE(size, sizeof(ConsoleLog));
    ASSERT_NE(size, sizeof(BiosIdentity));

    ScratchFolder drive;
    vboard::Board board;
    std::filesystem::create_directory(drive.Path() + "/UTIL");
    WriteBytes(drive.Path() + "/UTIL/BIOS.BIN", BoardImage());
    const Bytes earlier = Filler(100, 7);
    WriteBytes(drive.Path() + "/UTIL/DOSROM", earlier);
    board.MapDrive('C', drive.Path());
    board.Nvram().Set(RequestVariable({0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}));

    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN", "/NR", "/S", nullptr};
    int rc = -1;
    int failures = 0;
    testing::internal::CaptureStdout();
    {
        vboard::ActiveBoard active(board);
        FailingObjectAllocation failing(size);
        rc = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        failures = failing.Failures();
        ReleaseGlobals();
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, msg::Line(msg::kOutOfMemory));
    EXPECT_EQ(ReadBytes(drive.Path() + "/UTIL/DOSROM"), earlier);
    EXPECT_TRUE(board.SmiLog().empty());
}

// TOVRIN.EXE itself on the emulated 386 in this process, where the board
// can do what tovrin-vm's options do not: a standard output redirected to a
// file on drive C:, whose log must survive the warm boot; and the count of
// instructions the program runs with interrupts masked.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/profile_edit.h"
#include "tests/support/subprocess.h"
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"

namespace {

class DosRun : public testing::Test {
protected:
    void SetUp() override {
        if (!FileExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built (the DOS build is off)";
        ASSERT_TRUE(root.Ok());
        std::filesystem::create_directories(drive + "/UTIL");
        ASSERT_EQ(RunHostProgram({TOVRIN_MKIMAGE, "--size", "256K", "-o", root / "image.bin"}, root.Path()).status, 0);
        ASSERT_EQ(RunHostProgram({TOVRIN_PACK, TOVRIN_DOS_PROGRAM, root / "image.bin", "-o", drive + "/UTIL/FLASH.EXE"},
                                 root.Path())
                      .status,
                  0);
    }

    vboard::Profile Profile(const std::string& file) {
        vboard::Profile profile;
        std::string error;
        EXPECT_TRUE(vboard::LoadProfileFile(BoardFile(file), profile, error)) << error;
        return profile;
    }

    vboard::cpu::DosProgram Program(const std::vector<std::string>& args) {
        return vboard::cpu::DosProgram{drive + "/UTIL/FLASH.EXE", "C:\\UTIL\\FLASH.EXE", args};
    }

    ScratchFolder root;
    const std::string drive = root / "C";
};

// "FLASH.EXE > C:\LOG.TXT" and the warm boot: the run's log is on the disk,
// also behind a write-behind cache (the commit comes before the disk reset).
TEST_F(DosRun, TheRedirectedLogSurvivesTheWarmBoot) {
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind ? "write-behind" : "plain disk");
        vboard::Profile profile = Profile("default.toml");
        if (writeBehind) profile.disk.cache = vboard::DiskCache::kWriteBehind;
        vboard::Board board(profile);
        board.MapDrive('C', drive);
        board.RedirectStdout("C:\\LOG.TXT");
        EXPECT_THROW(vboard::cpu::RunDosProgram(board, Program({}), vboard::cpu::DosStreams{}),
                     vboard::WarmBootReached);
        const std::string log = ReadText(drive + "/LOG.TXT");
        EXPECT_NE(log.find("PackFilePath=C:\\UTIL\\FLASH.EXE"), std::string::npos) << log;
        EXPECT_NE(log.find(msg::kSetDone), std::string::npos) << log;
    }
}

// Not a check, a figure: the longest stretch of instructions that a whole
// run spends with interrupts masked (a burst of flat reads), on the default
// board and on one with a decoy identity record before the real one.
TEST_F(DosRun, LongestMaskedStretch) {
    for (const char* board : {"default.toml", "decoy-identity.toml"}) {
        vboard::Board b(Profile(board));
        b.MapDrive('C', drive);
        uint64_t instructions = 0;
        uint64_t masked = 0;
        vboard::cpu::DosProgram program = Program({"/NR"});
        program.instructions = &instructions;
        program.longestMasked = &masked;
        testing::internal::CaptureStdout();
        const int status = vboard::cpu::RunDosProgram(b, program, vboard::cpu::DosStreams{});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << out;
        std::cout << board << ": " << masked << " instructions with interrupts masked at most, of " << instructions
                  << std::endl;
        RecordProperty(std::string(board) + " longest masked", std::to_string(masked));
    }
}

}  // namespace

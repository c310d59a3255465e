// The files a board profile names ([[memory]] file = ...), as both tools that
// read profiles meet them: a file that fits its region is planted; a FIFO, a
// folder, a device or a file larger than its region is refused before the
// board is built, with one line naming the key, the file and what it is,
// instead of waiting for ever or reading without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/subprocess.h"

namespace {

namespace fs = std::filesystem;

// Far beyond a refusal's time, far below a wait without end.
constexpr int kHangSeconds = 10;

class ProfileFiles : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work / "C");
        ASSERT_EQ(
            RunProgram({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "C/BIOS.BIN"}, work.Path(), work.Path()).status,
            0);
    }

    // The profile: one [[memory]] plant of `file` at `address`, after `head`.
    void Profile(const std::string& file, const std::string& address, const std::string& head = "") {
        WriteText(work / "board.toml", head + "[[memory]]\naddress = " + address + "\nfile = \"" + file + "\"\n");
    }

    // Each tool that reads the profile: its status and standard error.
    std::vector<std::pair<std::string, RunResult>> RunBoth() {
        std::vector<std::pair<std::string, RunResult>> runs;
        runs.push_back({"tovrin-vm", RunProgram({TOVRIN_VM, "--board", "board.toml", "--drive", "C=C", "C/BIOS.BIN"},
                                                work.Path(), work.Path(), kHangSeconds)});
#ifdef TOVRIN_INSPECT
        runs.push_back({"tovrin-inspect", RunProgram({TOVRIN_INSPECT, "--board", "board.toml", "C/BIOS.BIN"},
                                                     work.Path(), work.Path(), kHangSeconds)});
#endif
        return runs;
    }

    ScratchFolder work;
};

TEST_F(ProfileFiles, AFileThatIsNoneOrDoesNotFitIsRefusedBeforeTheBoard) {
    ASSERT_EQ(mkfifo((work / "dump.fifo").c_str(), 0644), 0);
    fs::create_directory(work / "dumps");
    fs::create_symlink("/dev/zero", work / "zero.bin");
    WriteBytes(work / "region.bin", Bytes(0x20001, 0));  // one byte more than E0000h-FFFFFh
    WriteBytes(work / "low.bin", Bytes(0x101, 0));
    WriteBytes(work / "ram.bin", Bytes(0x100001, 0));
    struct Case {
        const char* name;
        std::string file;
        std::string address;
        std::string head;
        std::string cause;  // after "board.toml: "
    };
    const Case cases[] = {
        {"DevZero", "/dev/zero", "0xE0000", "", "memory[0].file: /dev/zero is a device, not a regular file"},
        {"ALinkToDevZero", "zero.bin", "0xE0000", "", "memory[0].file: ./zero.bin is a device, not a regular file"},
        {"Fifo", "dump.fifo", "0xE0000", "", "memory[0].file: ./dump.fifo is a FIFO, not a regular file"},
        {"Folder", "dumps", "0xE0000", "", "memory[0].file: ./dumps is a folder, not a regular file"},
        {"LargerThanTheFirmwareRegion", "region.bin", "0xE0000", "",
         "memory[0].file: ./region.bin is 131073 bytes, more than the 131072 bytes from 0xE0000 to the end of the "
         "firmware region at 0x100000"},
        {"LargerThanConventionalRam", "low.bin", "0x9FF00", "",
         "memory[0].file: ./low.bin is 257 bytes, more than the 256 bytes from 0x9FF00 to the end of conventional RAM "
         "at 0xA0000"},
        {"LargerThanRam", "ram.bin", "0x100000", "[ram]\nmegabytes = 2\n",
         "memory[0].file: ./ram.bin is 1048577 bytes, more than the 1048576 bytes from 0x100000 to the end of RAM at "
         "0x200000 ([ram] megabytes)"},
        {"InNoRegion", "low.bin", "0xA8000", "",
         "memory[0].address: the bytes do not lie in RAM, the upper memory area or the firmware region"},
        {"Missing", "gone.bin", "0xE0000", "", "memory[0].file: cannot read ./gone.bin: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile(c.file, c.address, c.head);
        for (const auto& [tool, r] : RunBoth()) {
            SCOPED_TRACE(tool);
            EXPECT_FALSE(r.hung);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, tool + ": board.toml: " + c.cause + "\n");
        }
    }
}

// The whole region, and a file that reaches the last byte of RAM, are
// planted: the refusals above are of a byte too many.
TEST_F(ProfileFiles, AFileThatFillsItsRegionExactlyIsPlanted) {
    WriteBytes(work / "ram.bin", Bytes(0x100000, 0x5A));
    Profile("ram.bin", "0x100000", "[ram]\nmegabytes = 2\n");
    for (const auto& [tool, r] : RunBoth()) {
        SCOPED_TRACE(tool);
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.err.find("board.toml"), std::string::npos) << r.err;
    }
}

}  // namespace

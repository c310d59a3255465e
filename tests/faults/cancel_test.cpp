// "/CANCEL" as whole runs on tovrin-vm, natively and with TOVRIN.EXE on the
// emulated 386: the stored request is withdrawn first, then the staged
// DOSROM it named is removed, and nothing else; a run without a request, a
// busy, refusing or silent firmware and a board without a command port each
// end as they must. tovrin-inspect reads the NVRAM file after every run, and
// a power cut after each operation of a cancel leaves either the request
// with its DOSROM or no request.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/faults/packed_files.h"
#include "tests/faults/request_invariant.h"
#include "tests/support/utility_records.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/nvram_file.h"  // RequestNvramFileText
#include "tests/support/profile_edit.h"
#include "tests/support/subprocess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kImageSize = 0x9000;
constexpr int kPowerCutStatus = 3;

using msg::kCancelled;
using msg::kNothingPending;
using msg::kSetFailed;

// What the NVRAM holds before the cancel.
enum class Pending {
    kNone,
    kStaged,         // a run staged DOSROM and stored its request
    kUserFile,       // a request names \UTIL\NOTES.TXT, a user's file
    kOtherDosrom,    // a request names \DOCS\DOSROM, a file that no run staged
    kOtherFolder,    // a request names \UTIL\SUB\DOSROM, which is not there
    kStagedRelative  // a request whose path names no root: no file is removed
};

class Cancel : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.Ok());
        if (Cpu() && !PathExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
        fs::create_directories(drive + "/UTIL");
        fs::create_directories(drive + "/DOCS");
        fs::create_directories(work);
        PackedFiles files;
        ASSERT_TRUE(MakePackedFiles(work, kImageSize, Cpu() ? TOVRIN_DOS_PROGRAM : "", files));
        packed = files.packed;
        imageOffset = files.imageOffset;
        ASSERT_TRUE(WriteBytes(drive + "/UTIL/FLASH.EXE", packed));
        ASSERT_TRUE(WriteText(drive + "/UTIL/NOTES.TXT", "the technician's own file\r\n"));
        ASSERT_TRUE(WriteText(drive + "/DOCS/DOSROM", "not a staged file\r\n"));
    }

    bool Cpu() const { return GetParam(); }

    RunResult Vm(const std::string& board, const std::vector<std::string>& args, uint64_t cut = 0) {
        WriteText(work + "/board.toml", board);
        std::vector<std::string> argv = {TOVRIN_VM, "--board",   work + "/board.toml", "--nvram", work + "/nvram.toml",
                                         "--drive", "C=" + drive};
        if (Cpu()) argv.push_back("--cpu");
        if (cut != 0) argv.insert(argv.end(), {"--power-cut", std::to_string(cut)});
        argv.push_back(drive + "/UTIL/FLASH.EXE");
        argv.insert(argv.end(), args.begin(), args.end());
        return RunHostProgram(argv, work, 120);
    }

    // An NVRAM file holding one request for `path`.
    void StoreRequestFor(const std::string& path) {
        ASSERT_TRUE(WriteText(work + "/nvram.toml", RequestNvramFileText(EncodeFlashRequest(0, imageOffset, path))));
    }

    void Prepare(Pending pending) {
        fs::remove(work + "/nvram.toml");
        fs::remove(drive + "/UTIL/DOSROM");
        switch (pending) {
        case Pending::kNone:
            break;
        case Pending::kStaged: {
            RunResult r = Vm(DefaultProfile(), {"/NR"});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            ASSERT_EQ(ReadBytes(drive + "/UTIL/DOSROM"), packed);
            break;
        }
        case Pending::kUserFile:
            StoreRequestFor("\\UTIL\\NOTES.TXT");
            break;
        case Pending::kOtherDosrom:
            StoreRequestFor("\\DOCS\\DOSROM");
            break;
        case Pending::kOtherFolder:
            ASSERT_TRUE(WriteBytes(drive + "/UTIL/DOSROM", packed));
            StoreRequestFor("\\UTIL\\SUB\\DOSROM");
            break;
        case Pending::kStagedRelative:
            ASSERT_TRUE(WriteBytes(drive + "/UTIL/DOSROM", packed));
            StoreRequestFor("UTIL\\DOSROM");
            break;
        }
    }

    bool RequestStored() {
        InvariantReport report = CheckStoredRequest(work + "/nvram.toml", drive, {});
        return report.hasRequest;
    }

    // tovrin-inspect reads what the run left in the NVRAM file.
    std::string Inspect() {
        RunResult r = RunHostProgram({TOVRIN_INSPECT, work + "/nvram.toml"}, work);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r.out;
    }

    ScratchFolder root;
    const std::string drive = root / "C";
    const std::string work = root / "work";
    Bytes packed;
    uint32_t imageOffset = 0;
};

TEST_P(Cancel, TakesBackTheRequestThenItsDosromAndNothingElse) {
    struct Case {
        const char* what;
        Pending pending;
        std::string board;
        std::vector<std::string> args;
        int status;
        const char* message;  // "" with "/S": nothing is printed
        bool requestLeft;
        bool dosromLeft;  // C:\UTIL\DOSROM
    };
    const std::string plain = DefaultProfile();
    const Case cases[] = {
        {"a staged update", Pending::kStaged, plain, {"/CANCEL"}, 0, kCancelled, false, false},
        {"a staged update, silent, other options ignored",
         Pending::kStaged,
         plain,
         {"/S", "/CANCEL", "/X", "/ROM:BIOS.BIN"},
         0,
         "",
         false,
         false},
        {"nothing pending", Pending::kNone, plain, {"/cancel"}, 0, kNothingPending, false, false},
        {"a request that names a user's file", Pending::kUserFile, plain, {"/CANCEL"}, 0, kCancelled, false, false},
        {"a request that names a DOSROM no run staged",
         Pending::kOtherDosrom,
         plain,
         {"/CANCEL"},
         0,
         kCancelled,
         false,
         false},
        {"a request that names another folder", Pending::kOtherFolder, plain, {"/CANCEL"}, 0, kCancelled, false, true},
        {"a request whose path has no root", Pending::kStagedRelative, plain, {"/CANCEL"}, 0, kCancelled, false, true},
        {"busy once",
         Pending::kStaged,
         Replace(plain, "statuses = []", "statuses = [0x87]"),
         {"/CANCEL"},
         0,
         kCancelled,
         false,
         false},
        {"the delete busy twice",
         Pending::kStaged,
         Replace(plain, "statuses = []", "statuses = [0x05, 0x87, 0x87]"),
         {"/CANCEL"},
         1,
         kSetFailed,
         true,
         true},
        {"refused",
         Pending::kStaged,
         Replace(plain, "statuses = []", "statuses = [0x09, 0x09]"),
         {"/CANCEL"},
         1,
         kSetFailed,
         true,
         true},
        {"nothing answers",
         Pending::kStaged,
         Replace(plain, "handler = true", "handler = false"),
         {"/CANCEL", "/S"},
         1,
         kSetFailed,
         true,
         true},
        {"no command port", Pending::kNone, WithoutTable(plain, "acpi"), {"/CANCEL"}, 1, kSetFailed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c.pending);
        RunResult r = Vm(c.board, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(r.err.find("warm boot") == std::string::npos) << "a cancel never restarts: " << r.err;
        if (*c.message != 0) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "") << "/S prints nothing on success";
        }
        EXPECT_EQ(r.out.find("PackFilePath"), std::string::npos) << "a cancel opens no image: " << r.out;
        EXPECT_EQ(RequestStored(), c.requestLeft);
        EXPECT_EQ(PathExists(drive + "/UTIL/DOSROM"), c.dosromLeft);
        EXPECT_EQ(ReadText(drive + "/UTIL/NOTES.TXT"), "the technician's own file\r\n");
        EXPECT_EQ(ReadText(drive + "/DOCS/DOSROM"), "not a staged file\r\n");
        EXPECT_EQ(ReadBytes(drive + "/UTIL/FLASH.EXE"), packed);
        EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM.NEW"));
        if (PathExists(work + "/nvram.toml")) {
            const std::string inspected = Inspect();
            EXPECT_EQ(inspected.find("QelZQUtility") != std::string::npos, c.requestLeft) << inspected;
        }
    }
}

// The request goes first, its DOSROM after: whatever operation the power
// fails after, the request is either there with its whole DOSROM, or gone.
TEST_P(Cancel, APowerCutLeavesTheRequestWithItsDosromOrNoRequest) {
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind ? "write-behind" : "plain disk");
        std::string board = DefaultProfile();
        if (writeBehind) board += "\n[disk]\ncache = \"write-behind\"\n";
        uint64_t cuts = 0;
        for (uint64_t n = 1; n < 50; ++n) {
            SCOPED_TRACE("power cut after operation " + std::to_string(n));
            Prepare(Pending::kStaged);
            RunResult r = Vm(board, {"/CANCEL"}, n);
            const bool stored = RequestStored();
            if (stored) {
                EXPECT_EQ(ReadBytes(drive + "/UTIL/DOSROM"), packed) << "a request without its DOSROM";
            }
            if (r.status != kPowerCutStatus) {
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_FALSE(stored);
                EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM"));
                break;
            }
            ++cuts;
        }
        EXPECT_GT(cuts, 0u);
        std::cout << "power cuts checked (cancel, " << (writeBehind ? "write-behind" : "plain disk") << "): " << cuts
                  << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(HostAndCpu, Cancel, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Cpu" : "Host"; });

}  // namespace

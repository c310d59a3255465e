// Power cuts at every point of a run: tovrin-vm --power-cut N for each N
// from the first operation that changes what is stored to the run's last,
// in both staging modes, with and without an earlier run's request, with and
// without a write-behind disk cache. After each cut the stored request (if
// any) must name a complete DOSROM holding its own image.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/faults/fault_env.h"
#include "tests/faults/request_invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kImageSize = 16 * 1024 + 200;  // one whole chunk and a short one
constexpr char kDosromPath[] = "\\UTIL\\DOSROM";
constexpr int kPowerCutStatus = 3;
// Far more operations than a run makes: a count that never ends is a fault.
constexpr uint64_t kMostOperations = 200;

enum class Mode { kPacked, kRom };

struct CutCase {
    const char* name;
    Mode mode;
    bool previous;     // an earlier run's request and DOSROM are there
    bool writeBehind;  // [disk] cache = "write-behind"
    bool cpu;          // TOVRIN.EXE on the emulated 386
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class PowerCut : public testing::TestWithParam<CutCase> {
protected:
    void SetUp() override {
        const CutCase& c = GetParam();
        ASSERT_TRUE(root.Ok());
        if (c.cpu && !PathExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
        fs::create_directories(start + "/C/UTIL");
        fs::create_directories(work);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "-o", work + "/image.bin"}), 0);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", "4000", "--version", "1.60", "--seed", "9", "-o",
                        work + "/previous.bin"}),
                  0);
        std::string program = work + "/PROGRAM.EXE";
        if (c.cpu)
            program = TOVRIN_DOS_PROGRAM;
        else
            ASSERT_EQ(Tool({TOVRIN_PACK, "--stand-in", "-o", program}), 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", program, work + "/image.bin", "-o", work + "/packed.bin"}), 0);
        image = ReadFileBytes(work + "/image.bin");
        packed = ReadFileBytes(work + "/packed.bin");
        ASSERT_TRUE(WriteFileBytes(start + "/C/FLASH.EXE", packed));
        ASSERT_TRUE(WriteFileBytes(start + "/C/UTIL/FLASH.EXE", packed));
        ASSERT_TRUE(WriteFileBytes(start + "/C/UTIL/BIOS.BIN", image));

        std::string board = ReadFileText(std::string(TOVRIN_BOARDS_DIR) + "/default.toml");
        ASSERT_TRUE(WriteFileText(work + "/plain.toml", board));
        if (c.writeBehind) board += "\n[disk]\ncache = \"write-behind\"\n";
        ASSERT_TRUE(WriteFileText(work + "/board.toml", board));

        if (c.previous) {
            ASSERT_TRUE(WriteFileBytes(start + "/C/UTIL/PREVIOUS.BIN", ReadFileBytes(work + "/previous.bin")));
            ProgramResult r = Vm(start, start + "/C/FLASH.EXE", {"/ROM:UTIL\\PREVIOUS.BIN", "/GBE", "/NR"},
                                 work + "/plain.toml", 0);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            known.push_back({"the previous run's request", EncodeFlashRequest(0x0010, 24, kDosromPath),
                             ReadFileBytes(work + "/previous.bin")});
        }
        const uint32_t offset = c.mode == Mode::kPacked ? static_cast<uint32_t>(packed.size() - 32 - image.size()) : 24;
        known.push_back({"this run's request", EncodeFlashRequest(0, offset, kDosromPath), image});
        dosromBefore = ReadFileBytes(start + "/C/UTIL/DOSROM");
        dosromExisted = PathExists(start + "/C/UTIL/DOSROM");
    }

    int Tool(const std::vector<std::string>& argv) {
        ProgramResult r = RunHostProgram(argv, work);
        EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
        return r.status;
    }

    // One run in `folder` (its C drive and NVRAM file), cut after operation
    // `cut` unless 0.
    ProgramResult Vm(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                     const std::string& board, uint64_t cut) {
        std::vector<std::string> argv = {TOVRIN_VM, "--board", board, "--nvram", folder + "/nvram.toml", "--drive",
                                         "C=" + folder + "/C"};
        if (GetParam().cpu) argv.push_back("--cpu");
        if (cut != 0) argv.insert(argv.end(), {"--power-cut", std::to_string(cut)});
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return RunHostProgram(argv, work, 60);
    }

    // The run under test, from the start state, without "/NR": it ends in
    // the warm boot.
    ProgramResult CutRun(uint64_t cut) {
        std::error_code ignored;
        fs::remove_all(run, ignored);
        fs::copy(start, run, fs::copy_options::recursive);
        if (GetParam().mode == Mode::kPacked) return Vm(run, run + "/C/UTIL/FLASH.EXE", {}, work + "/board.toml", cut);
        return Vm(run, run + "/C/FLASH.EXE", {"/ROM:UTIL\\BIOS.BIN"}, work + "/board.toml", cut);
    }

    Bytes CompleteDosrom() const { return GetParam().mode == Mode::kPacked ? packed : ExpectedRomDosrom(image); }

    Scratch root;
    const std::string start = root / "start";
    const std::string run = root / "run";
    const std::string work = root / "work";
    Bytes image;
    Bytes packed;
    Bytes dosromBefore;
    bool dosromExisted = false;
    std::vector<KnownRequest> known;
};

TEST_P(PowerCut, NoCutLeavesARequestForAnIncompleteDosrom) {
    const CutCase& c = GetParam();
    const std::string dosrom = run + "/C/UTIL/DOSROM";
    const Bytes complete = CompleteDosrom();
    uint64_t cuts = 0;
    for (uint64_t n = 1;; ++n) {
        ASSERT_LE(n, kMostOperations) << "the run never ends";
        SCOPED_TRACE("power cut after operation " + std::to_string(n));
        ProgramResult r = CutRun(n);
        ASSERT_FALSE(r.hung);
        InvariantReport report = CheckStoredRequest(run + "/nvram.toml", run + "/C", known);
        EXPECT_TRUE(report.holds) << report.failure;
        if (r.status != kPowerCutStatus) {
            // Fewer operations than n: the run ended as it does without a cut.
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
            EXPECT_EQ(report.known, static_cast<int>(known.size()) - 1) << "the run's request is not stored";
            EXPECT_EQ(ReadFileBytes(dosrom), complete);
            break;
        }
        ++cuts;
        EXPECT_EQ(r.err, "tovrin-vm: power cut after operation " + std::to_string(n) + "\n");
        // A cache writes everything at the one reset: DOSROM is as it was,
        // or complete.
        if (c.writeBehind) {
            bool before = PathExists(dosrom) == dosromExisted && ReadFileBytes(dosrom) == dosromBefore;
            EXPECT_TRUE(before || ReadFileBytes(dosrom) == complete) << "a cache held part of DOSROM";
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(cuts, 5u);
    std::cout << "power cuts checked (" << c.name << "): " << cuts << "\n";
}

const CutCase kCutCases[] = {
    {"Packed", Mode::kPacked, false, false, false},
    {"PackedAfterPrevious", Mode::kPacked, true, false, false},
    {"PackedWriteBehind", Mode::kPacked, false, true, false},
    {"PackedWriteBehindAfterPrevious", Mode::kPacked, true, true, false},
    {"Rom", Mode::kRom, false, false, false},
    {"RomAfterPrevious", Mode::kRom, true, false, false},
    {"RomWriteBehind", Mode::kRom, false, true, false},
    {"RomWriteBehindAfterPrevious", Mode::kRom, true, true, false},
    // The DOS program's own calls, on the emulated 386.
    {"CpuPacked", Mode::kPacked, false, false, true},
    {"CpuPackedWriteBehindAfterPrevious", Mode::kPacked, true, true, true},
    {"CpuRomAfterPrevious", Mode::kRom, true, false, true},
    {"CpuRomWriteBehind", Mode::kRom, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(EveryCut, PowerCut, testing::ValuesIn(kCutCases),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace

// Power cuts at every point of a run: tovrin-vm --power-cut N for each N
// from the first operation that changes what is stored to the run's last,
// in both staging modes, with and without an earlier run's request, with and
// without a write-behind disk cache (whose reset counts each block it
// writes, so that a cut falls inside the flush), with a cache whose writes
// fail, with firmware that answers the withdrawal in each way, and on a disk
// with room for one DOSROM only (rewritten in place). The cuts fall in the
// pass (DOSROM.NEW being written), in the replacement (the earlier DOSROM
// removed, the new file renamed), in the flush and after. After each cut
// the stored request (if any) must name a complete DOSROM holding its own
// image, and while the earlier request is stored its DOSROM is as it was.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/utility_records.h"
#include "tests/support/profile_edit.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/subprocess.h"
#include "tests/faults/request_invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kImageSize = 16 * 1024 + 200;  // one whole chunk and a short one
constexpr int kPowerCutStatus = 3;
// Far more operations than a run makes: a count that never ends is a fault.
constexpr uint64_t kMostOperations = 200;

enum class Mode { kPacked, kRom };
// How the run ends without a cut.
enum class End {
    kStored,      // the warm boot, with the request stored
    kRefused,     // "Set Varible Fail !!" before DOSROM is touched
    kCopyFailed,  // "Could not copy the BIOS file to DOSROM !!", no request
    kDamaged,     // "The BIOS file is incomplete or damaged !!" before anything is written
    kKept,        // "Could not copy the BIOS file to DOSROM !!" before the withdrawal: all kept
};
// The firmware's answers to the withdrawal (the board's own handler
// answers every call after a script).
enum class Answers { kPlain, kGetBusyOnce, kGetBusyTwice, kGetUndefined, kDeleteRefused, kSilent };
enum class Cache { kNone, kWriteBehind, kFlushFails };

// A row names the fields it sets (in this order); the others are a plain
// run's.
struct CutCase {
    const char* name;
    Mode mode;
    bool previous = false;  // an earlier run's request and DOSROM are there
    Cache cache = Cache::kNone;
    bool cpu = false;  // TOVRIN.EXE on the emulated 386
    Answers answers = Answers::kPlain;
    End end = End::kStored;
    bool inPlace = false;  // [disk] free_kb leaves room for one DOSROM only (with `previous`)
    // The earlier run staged an earlier release of this run's size, in this
    // run's form: with a cache whose writes fail only the read-back of
    // DOSROM tells the two apart.
    bool sameSize = false;
    bool romIsPacked = false;     // "/ROM:" names the packed file
    bool remote = false;          // [disk] remote_drives: C: is a network drive
    bool readOnlyDosrom = false;  // the earlier DOSROM is a read-only file
};

std::string BoardFor(const CutCase& c) {
    std::string board = DefaultProfile();
    switch (c.answers) {
    case Answers::kPlain:
        break;
    case Answers::kGetBusyOnce:
        board = Replace(board, "statuses = []", "statuses = [0x87]");
        break;
    case Answers::kGetBusyTwice:
        board = Replace(board, "statuses = []", "statuses = [0x87, 0x87]");
        break;
    case Answers::kGetUndefined:
        board = Replace(board, "statuses = []", "statuses = [0x09]");
        break;
    case Answers::kDeleteRefused:
        board = Replace(board, "statuses = []", "statuses = [0x09, 0x09]");
        break;
    case Answers::kSilent:
        board = Replace(board, "handler = true", "handler = false");
        break;
    }
    std::string disk;
    if (c.cache != Cache::kNone) disk += "cache = \"write-behind\"\n";
    if (c.cache == Cache::kFlushFails) disk += "flush_fails = true\n";
    // 28 clusters of 512 bytes: too few for the new file (33 or 35), enough
    // with the earlier DOSROM's 8.
    if (c.inPlace) disk += "free_kb = 14\n";
    if (c.remote) disk += "remote_drives = [\"C\"]\n";
    return disk.empty() ? board : board + "\n[disk]\n" + disk;
}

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
        const std::string previousSize = c.sameSize ? std::to_string(kImageSize) : "4000";
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", previousSize, "--version", "1.60", "--seed", "9", "-o",
                        work + "/previous.bin"}),
                  0);
        std::string program = work + "/PROGRAM.EXE";
        if (c.cpu)
            program = TOVRIN_DOS_PROGRAM;
        else
            ASSERT_EQ(Tool({TOVRIN_PACK, "--stand-in", "-o", program}), 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", program, work + "/image.bin", "-o", work + "/packed.bin"}), 0);
        image = ReadBytes(work + "/image.bin");
        packed = ReadBytes(work + "/packed.bin");
        ASSERT_TRUE(WriteBytes(start + "/C/FLASH.EXE", packed));
        ASSERT_TRUE(WriteBytes(start + "/C/UTIL/FLASH.EXE", packed));
        ASSERT_TRUE(WriteBytes(start + "/C/UTIL/BIOS.BIN", c.romIsPacked ? packed : image));

        ASSERT_TRUE(WriteText(work + "/plain.toml", DefaultProfile()));
        ASSERT_TRUE(WriteText(work + "/board.toml", BoardFor(c)));

        const uint32_t offset = c.mode == Mode::kPacked ? static_cast<uint32_t>(packed.size() - 32 - image.size()) : 24;
        if (c.previous && c.sameSize && c.mode == Mode::kPacked) {
            // An earlier release packed with the same program, run from where this run's packed file lies.
            ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", program, work + "/previous.bin", "-o",
                            start + "/C/UTIL/FLASH.EXE"}),
                      0);
            RunResult r = Vm(start, start + "/C/UTIL/FLASH.EXE", {"/GBE", "/NR"}, work + "/plain.toml", 0);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            ASSERT_TRUE(WriteBytes(start + "/C/UTIL/FLASH.EXE", packed));
            known.push_back({"the previous run's request", EncodeFlashRequest(0x0010, offset, kDosromPath),
                             ReadBytes(work + "/previous.bin")});
        } else if (c.previous) {
            ASSERT_TRUE(WriteBytes(start + "/C/UTIL/PREVIOUS.BIN", ReadBytes(work + "/previous.bin")));
            RunResult r =
                Vm(start, start + "/C/FLASH.EXE", {"/ROM:UTIL\\PREVIOUS.BIN", "/GBE", "/NR"}, work + "/plain.toml", 0);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            known.push_back({"the previous run's request", EncodeFlashRequest(0x0010, 24, kDosromPath),
                             ReadBytes(work + "/previous.bin")});
        }
        known.push_back({"this run's request", EncodeFlashRequest(0, offset, kDosromPath), image});
        if (c.readOnlyDosrom) {
            fs::permissions(start + "/C/UTIL/DOSROM", fs::perms::owner_read | fs::perms::group_read);
        }
        dosromBefore = ReadBytes(start + "/C/UTIL/DOSROM");
        dosromExisted = PathExists(start + "/C/UTIL/DOSROM");
    }

    int Tool(const std::vector<std::string>& argv) {
        RunResult r = RunHostProgram(argv, work);
        EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
        return r.status;
    }

    // One run in `folder` (its C drive and NVRAM file), cut after operation
    // `cut` unless 0.
    RunResult Vm(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                 const std::string& board, uint64_t cut) {
        std::vector<std::string> argv = {TOVRIN_VM, "--board",           board, "--nvram", folder + "/nvram.toml",
                                         "--drive", "C=" + folder + "/C"};
        if (GetParam().cpu) argv.push_back("--cpu");
        if (cut != 0) argv.insert(argv.end(), {"--power-cut", std::to_string(cut)});
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return RunHostProgram(argv, work, 60);
    }

    // The run under test, from the start state, without "/NR": it ends in
    // the warm boot.
    RunResult CutRun(uint64_t cut) {
        std::error_code ignored;
        fs::remove_all(run, ignored);
        fs::copy(start, run, fs::copy_options::recursive);
        if (GetParam().mode == Mode::kPacked) return Vm(run, run + "/C/UTIL/FLASH.EXE", {}, work + "/board.toml", cut);
        return Vm(run, run + "/C/FLASH.EXE", {"/ROM:UTIL\\BIOS.BIN"}, work + "/board.toml", cut);
    }

    Bytes CompleteDosrom() const { return GetParam().mode == Mode::kPacked ? packed : ExpectedRomDosrom(image); }

    ScratchFolder root;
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
    const int mine = static_cast<int>(known.size()) - 1;
    const std::string newFile = run + "/C/UTIL/DOSROM.NEW";
    uint64_t cuts = 0;
    uint64_t flushCuts = 0;    // DOSROM part written by the disk reset
    uint64_t passCuts = 0;     // DOSROM.NEW being written, DOSROM as it was
    uint64_t removedCuts = 0;  // the earlier DOSROM removed, the new file not yet renamed
    uint64_t renamedCuts = 0;  // DOSROM complete, no new file, no request yet
    for (uint64_t n = 1;; ++n) {
        ASSERT_LE(n, kMostOperations) << "the run never ends";
        SCOPED_TRACE("power cut after operation " + std::to_string(n));
        RunResult r = CutRun(n);
        ASSERT_FALSE(r.hung);
        InvariantReport report = CheckStoredRequest(run + "/nvram.toml", run + "/C", known);
        EXPECT_TRUE(report.holds) << report.failure;
        const bool dosromAsBefore = PathExists(dosrom) == dosromExisted && ReadBytes(dosrom) == dosromBefore;
        if (r.status != kPowerCutStatus) {
            // Fewer operations than n: the run ended as it does without a cut.
            switch (c.end) {
            case End::kStored:
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                EXPECT_EQ(r.err.rfind("tovrin-vm: warm boot", 0), 0u) << r.err;
                EXPECT_EQ(report.known, mine) << "the run's request is not stored";
                EXPECT_EQ(ReadBytes(dosrom), complete);
                break;
            case End::kRefused:
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(msg::kSetFailed), std::string::npos) << r.out;
                EXPECT_NE(report.known, mine);
                EXPECT_TRUE(dosromAsBefore) << "DOSROM was touched";
                break;
            case End::kCopyFailed:
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(msg::kCopyFailed), std::string::npos) << r.out;
                EXPECT_FALSE(report.hasRequest) << "a request is left";
                break;
            case End::kKept:
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(msg::kCopyFailed), std::string::npos) << r.out;
                EXPECT_TRUE(dosromAsBefore) << "DOSROM was touched";
                EXPECT_EQ(report.known, 0) << "the earlier request is gone";
                EXPECT_FALSE(PathExists(newFile)) << "the new file is left";
                break;
            case End::kDamaged:
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(msg::kDamaged), std::string::npos) << r.out;
                EXPECT_TRUE(dosromAsBefore) << "DOSROM was touched";
                EXPECT_FALSE(PathExists(newFile)) << "the new file was written";
                break;
            }
            break;
        }
        ++cuts;
        const std::string cutLine = "tovrin-vm: power cut after operation " + std::to_string(n) + "\n";
        if (c.romIsPacked) {
            // After tovrin-vm's own line on the /ROM: file.
            EXPECT_NE(r.err.find("ends in a PackTrailer"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), cutLine.size())), cutLine);
        } else {
            EXPECT_EQ(r.err, cutLine);
        }
        if (c.previous && report.known == 0) {
            EXPECT_TRUE(dosromAsBefore) << "the earlier request is stored, its DOSROM is not as it was";
        }
        const bool hasNew = PathExists(newFile);
        if (c.end == End::kDamaged) {
            EXPECT_TRUE(dosromAsBefore && !hasNew) << "a refusal before anything is written changed the disk";
        }
        if (c.end == End::kKept) {
            // At most a DOSROM.NEW of the pass, which the next run writes over.
            EXPECT_TRUE(dosromAsBefore) << "a refusal before the withdrawal changed DOSROM";
            EXPECT_EQ(report.known, 0) << "a refusal before the withdrawal gave up the earlier request";
        }
        if (hasNew && dosromAsBefore) ++passCuts;
        if (hasNew && dosromExisted && !PathExists(dosrom)) ++removedCuts;
        if (!hasNew && !report.hasRequest && ReadBytes(dosrom) == complete) ++renamedCuts;
        if (c.cache != Cache::kNone) {
            // A cache writes at the reset only: DOSROM is as it was,
            // complete, or cut short inside the flush (whole blocks of it).
            const Bytes now = ReadBytes(dosrom);
            const bool prefix = PathExists(dosrom) && now.size() < complete.size() &&
                                std::equal(now.begin(), now.end(), complete.begin());
            if (prefix && !dosromAsBefore) ++flushCuts;
            EXPECT_TRUE(dosromAsBefore || now == complete || prefix) << "a cache held part of DOSROM";
        }
        if (HasFailure()) break;
    }
    if (c.end != End::kRefused && c.end != End::kDamaged && c.end != End::kKept) {
        EXPECT_GT(cuts, 5u);
    }
    if (c.cache == Cache::kWriteBehind && c.end == End::kStored) {
        EXPECT_GT(flushCuts, 0u) << "no cut inside the flush";
    }
    if (c.cache == Cache::kFlushFails) {
        EXPECT_EQ(flushCuts, 0u);
    }
    // Without a cache the pass's writes and the replacement's steps reach
    // the disk one by one; with one they reach it at the reset.
    if (c.end != End::kRefused && c.end != End::kDamaged && c.end != End::kKept && !c.inPlace &&
        c.cache == Cache::kNone) {
        EXPECT_GT(passCuts, 0u) << "no cut inside the pass";
    }
    if (c.end == End::kStored && !c.inPlace && c.cache == Cache::kNone) {
        EXPECT_GT(renamedCuts, 0u) << "no cut between the rename and the request";
        if (c.previous) {
            EXPECT_GT(removedCuts, 0u) << "no cut between the removal and the rename";
        }
    }
    std::cout << "power cuts checked (" << c.name << "): " << cuts << ", in the pass: " << passCuts
              << ", between removal and rename: " << removedCuts << ", after the rename: " << renamedCuts
              << ", inside the flush: " << flushCuts << "\n";
}

const CutCase kCutCases[] = {
    {.name = "Packed", .mode = Mode::kPacked},
    {.name = "PackedAfterPrevious", .mode = Mode::kPacked, .previous = true},
    {.name = "PackedWriteBehind", .mode = Mode::kPacked, .cache = Cache::kWriteBehind},
    {.name = "PackedWriteBehindAfterPrevious", .mode = Mode::kPacked, .previous = true, .cache = Cache::kWriteBehind},
    {.name = "Rom", .mode = Mode::kRom},
    {.name = "RomAfterPrevious", .mode = Mode::kRom, .previous = true},
    {.name = "RomWriteBehind", .mode = Mode::kRom, .cache = Cache::kWriteBehind},
    {.name = "RomWriteBehindAfterPrevious", .mode = Mode::kRom, .previous = true, .cache = Cache::kWriteBehind},
    // A cache whose writes fail: DOSROM's check after the reset ends the run.
    {.name = "PackedFlushFails", .mode = Mode::kPacked, .cache = Cache::kFlushFails, .end = End::kCopyFailed},
    {.name = "PackedFlushFailsAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kFlushFails,
     .end = End::kCopyFailed},
    {.name = "RomFlushFails", .mode = Mode::kRom, .cache = Cache::kFlushFails, .end = End::kCopyFailed},
    {.name = "RomFlushFailsAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kFlushFails,
     .end = End::kCopyFailed},
    // The withdrawal's branches: the get busy once or twice, a status of no
    // meaning (the delete decides), a refused delete, nothing answering.
    {.name = "PackedGetBusyOnce", .mode = Mode::kPacked, .answers = Answers::kGetBusyOnce},
    {.name = "RomGetBusyOnceWriteBehindAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .answers = Answers::kGetBusyOnce},
    {.name = "RomGetBusyTwice", .mode = Mode::kRom, .cache = Cache::kWriteBehind, .answers = Answers::kGetBusyTwice},
    {.name = "PackedGetBusyTwiceAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .answers = Answers::kGetBusyTwice},
    {.name = "RomGetUndefined", .mode = Mode::kRom, .answers = Answers::kGetUndefined},
    {.name = "PackedGetUndefinedWriteBehindAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .answers = Answers::kGetUndefined},
    {.name = "PackedDeleteRefused",
     .mode = Mode::kPacked,
     .cache = Cache::kWriteBehind,
     .answers = Answers::kDeleteRefused,
     .end = End::kRefused},
    {.name = "RomDeleteRefusedAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .answers = Answers::kDeleteRefused,
     .end = End::kRefused},
    {.name = "RomSilent", .mode = Mode::kRom, .answers = Answers::kSilent, .end = End::kRefused},
    {.name = "PackedSilentWriteBehindAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .answers = Answers::kSilent,
     .end = End::kRefused},
    // The DOS program's own calls, on the emulated 386.
    {.name = "CpuPacked", .mode = Mode::kPacked, .cpu = true},
    {.name = "CpuPackedWriteBehindAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .cpu = true},
    {.name = "CpuRomAfterPrevious", .mode = Mode::kRom, .previous = true, .cpu = true},
    {.name = "CpuRomWriteBehind", .mode = Mode::kRom, .cache = Cache::kWriteBehind, .cpu = true},
    {.name = "CpuRomFlushFailsAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kFlushFails,
     .cpu = true,
     .end = End::kCopyFailed},
    {.name = "CpuPackedGetUndefinedAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cpu = true,
     .answers = Answers::kGetUndefined},
    // Room for one DOSROM only: the earlier one rewritten in place.
    {.name = "PackedInPlaceAfterPrevious", .mode = Mode::kPacked, .previous = true, .inPlace = true},
    {.name = "RomInPlaceWriteBehindAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .inPlace = true},
    {.name = "CpuRomInPlaceAfterPrevious", .mode = Mode::kRom, .previous = true, .cpu = true, .inPlace = true},
    // An earlier release of the same size behind a cache whose writes fail:
    // the read-back of DOSROM finds it.
    {.name = "PackedSameSizeFlushFailsAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kFlushFails,
     .end = End::kCopyFailed,
     .sameSize = true},
    {.name = "RomSameSizeFlushFailsAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kFlushFails,
     .end = End::kCopyFailed,
     .sameSize = true},
    {.name = "RomSameSizeInPlaceFlushFailsAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kFlushFails,
     .end = End::kCopyFailed,
     .inPlace = true,
     .sameSize = true},
    {.name = "PackedSameSizeWriteBehindAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .sameSize = true},
    {.name = "CpuPackedSameSizeFlushFailsAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cache = Cache::kFlushFails,
     .cpu = true,
     .end = End::kCopyFailed,
     .sameSize = true},
    // "/ROM:" given the packed file: refused before anything is written.
    {.name = "RomIsPackedAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .end = End::kDamaged,
     .romIsPacked = true},
    {.name = "CpuRomIsPacked",
     .mode = Mode::kRom,
     .cache = Cache::kWriteBehind,
     .cpu = true,
     .end = End::kDamaged,
     .romIsPacked = true},
    // What is checked before the withdrawal: a network drive, a read-only
    // DOSROM. Nothing of the earlier update is given up.
    {.name = "PackedRemoteDriveAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .end = End::kKept,
     .remote = true},
    {.name = "RomReadOnlyDosromWriteBehindAfterPrevious",
     .mode = Mode::kRom,
     .previous = true,
     .cache = Cache::kWriteBehind,
     .end = End::kKept,
     .readOnlyDosrom = true},
    {.name = "CpuPackedReadOnlyDosromAfterPrevious",
     .mode = Mode::kPacked,
     .previous = true,
     .cpu = true,
     .end = End::kKept,
     .readOnlyDosrom = true},
};

INSTANTIATE_TEST_SUITE_P(EveryCut, PowerCut, testing::ValuesIn(kCutCases),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace

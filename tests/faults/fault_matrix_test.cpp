// The fault matrix: whole runs of the utility on tovrin-vm with a scratch
// folder as C:, each against one fault (a staging folder that fills up or is
// read-only, with or without a write-behind cache, a cache whose writes
// fail, an image that cannot be read or is DOSROM itself, firmware without
// ACPI or FACP, an SMI handler that is silent, busy or refuses), with and
// without a previous run's request in NVRAM. Every run is checked for its
// exit code and message and for the stored-request invariant.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/utility_records.h"
#include "tests/support/profile_edit.h"
#include "tests/faults/fault_env.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/records.h"
#include "tests/support/subprocess.h"
#include "tests/faults/request_invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPage = SmallFileSystem::kPage;
// 16 pages, less the 24-byte header: header and image fill 16 pages exactly,
// so that only the trailer is left to find no room.
constexpr uint32_t kImageSize = 16 * kPage - 24;
// The previous run's image: its DOSROM (header, image, trailer) is one page.
constexpr uint32_t kPreviousImageSize = kPage - 56;
// A run takes well under a second; one still going after this has hung.
constexpr int kRunLimitSeconds = 60;

enum class Mode { kPacked, kRom };
enum class Storage { kDisk, kSmallFs, kNoInodes, kReadOnly };
enum class Image {
    kFile,
    kMissing,
    kDirectory,
    kFifo,
    kOver4GiB,  // a size that a 32-bit file size cannot hold
    kDosrom,
    kDosromByAnotherPath,
    kProgramIsDosrom,
    kDosromIsAFifo,
    kOtherModel,  // an image the check refuses
    // a packed file from a bad download
    kCutShort,
    kTrailerDamaged,
    kTrailerDisagrees,
};
enum class Firmware {
    kDefault,
    kNoAcpi,
    kNoFacp,
    kSmiSilent,
    kSmi87Twice,
    kSmi87Once,
    kSmiOutOfResources,
    kGetBusyOnce,
    kGetBusyTwice,
    kGetUndefined,
    kGetUndefinedDeleteRefused,
};
// The board's DOS: writes straight to the disk, held by a write-behind
// cache until the disk reset, or held by a cache whose writes fail.
enum class Disk { kPlain, kWriteBehind, kFlushFails };
// What the run leaves in the staging folder.
enum class Dosrom { kComplete, kAbsent, kUntouched };

struct Outcome {
    int exitCode;
    const char* message;  // a line the run prints; "" for the success line only
    bool stores = false;  // the run's own request is stored
    Dosrom dosrom;
    bool keepsEarlier = false;  // an earlier run's request stays stored
};

// A row names the fields it sets (in this order); the others are a plain
// run's.
struct FaultCase {
    const char* name;
    Mode mode;
    Storage storage = Storage::kDisk;
    // kSmallFs: whole pages left for DOSROM when the run begins.
    uint64_t freePages = 0;
    Image image = Image::kFile;
    Firmware firmware = Firmware::kDefault;
    Outcome alone;          // on an empty NVRAM store
    Outcome afterPrevious;  // after a completed run left its request
    Disk disk = Disk::kPlain;
    // After a completed run of an earlier release of this run's size and
    // form (same DOSROM size and image offset); null: not tried.
    const Outcome* afterSameSize = nullptr;
};

// The earlier run, if any: none, one with a DOSROM of one page, or one of
// an earlier release whose DOSROM has the new one's size.
enum class Earlier { kNone, kOnePage, kSameSize };

using msg::kCopyFailed;
using msg::kIsDosrom;
using msg::kNoPath;
using msg::kSetDone;
using msg::kSetFailed;
using msg::kUnreadable;
constexpr msg::Message kNotThisModel = msg::kOtherModel;

constexpr Outcome kStored = {.exitCode = 0, .message = kSetDone, .stores = true, .dosrom = Dosrom::kComplete};
constexpr Outcome kCopyRefused = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kAbsent};
// No command port: staging goes on and the write fails after it.
constexpr Outcome kSetRefused = {.exitCode = 1, .message = kSetFailed, .dosrom = Dosrom::kComplete};
// A packed file whose trailer is missing, damaged or disagrees with its record.
constexpr Outcome kDamaged = {.exitCode = 1, .message = msg::kDamaged, .dosrom = Dosrom::kUntouched};
// The firmware refuses to withdraw an earlier request, or nothing answers
// at its command port: DOSROM stays as it was.
constexpr Outcome kWithdrawRefused = {
    .exitCode = 1, .message = kSetFailed, .dosrom = Dosrom::kUntouched, .keepsEarlier = true};
// What a cache held is lost before it reached the disk: the previous run's
// DOSROM is what the disk still has.
constexpr Outcome kCopyRefusedHeld = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kUntouched};
// The new file finds no room beside the previous run's DOSROM, nor in its
// place: that DOSROM and its request stay as they were.
constexpr Outcome kCopyRefusedKept = {
    .exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kUntouched, .keepsEarlier = true};

// Pages of the packed file's DOSROM (a byte copy): stand-in program, block,
// image and trailer.
constexpr uint64_t kPackedPages = (1024 + 25 + kImageSize + 32 + kPage - 1) / kPage;
constexpr uint64_t kRomPages = 17;  // header + image (16 pages) + trailer

const FaultCase kCases[] = {
    // ---- the staging folder fills up --------------------------------------
    {.name = "RomFullAtOnce",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = 0,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedKept},
    {.name = "RomFullMidImage",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = 8,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedKept},
    {.name = "RomFullBeforeTrailer",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = 16,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedKept},
    {.name = "RomJustFits",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = kRomPages,
     .alone = kStored,
     .afterPrevious = kStored},
    {.name = "PackedFullMidImage",
     .mode = Mode::kPacked,
     .storage = Storage::kSmallFs,
     .freePages = kPackedPages / 2,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedKept},
    {.name = "PackedFullAtLastPage",
     .mode = Mode::kPacked,
     .storage = Storage::kSmallFs,
     .freePages = kPackedPages - 1,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedKept},
    {.name = "PackedJustFits",
     .mode = Mode::kPacked,
     .storage = Storage::kSmallFs,
     .freePages = kPackedPages,
     .alone = kStored,
     .afterPrevious = kStored},
    // No inode for a new DOSROM; an existing one is rewritten in place.
    {.name = "NoInodeForDosrom",
     .mode = Mode::kRom,
     .storage = Storage::kNoInodes,
     .alone = kCopyRefused,
     .afterPrevious = kStored},
    // ---- the staging folder is read-only ------------------------------------
    // The new file cannot be made: nothing is withdrawn, and a refused image
    // says why it is refused.
    {.name = "RomReadOnly",
     .mode = Mode::kRom,
     .storage = Storage::kReadOnly,
     .alone = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kAbsent},
     .afterPrevious = kCopyRefusedKept},
    {.name = "PackedReadOnly",
     .mode = Mode::kPacked,
     .storage = Storage::kReadOnly,
     .alone = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kAbsent},
     .afterPrevious = kCopyRefusedKept},
    {.name = "RomReadOnlyOtherModel",
     .mode = Mode::kRom,
     .storage = Storage::kReadOnly,
     .image = Image::kOtherModel,
     .alone = {.exitCode = 1, .message = kNotThisModel, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kNotThisModel, .dosrom = Dosrom::kUntouched, .keepsEarlier = true}},
    {.name = "PackedReadOnlyOtherModel",
     .mode = Mode::kPacked,
     .storage = Storage::kReadOnly,
     .image = Image::kOtherModel,
     .alone = {.exitCode = 1, .message = kNotThisModel, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kNotThisModel, .dosrom = Dosrom::kUntouched, .keepsEarlier = true}},
    // ---- the image cannot be read ---------------------------------------------
    {.name = "ImageMissing",
     .mode = Mode::kRom,
     .image = Image::kMissing,
     .alone = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kUntouched}},
    {.name = "ImageIsAFolder",
     .mode = Mode::kRom,
     .image = Image::kDirectory,
     .alone = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kUntouched}},
    {.name = "ImageIsAFifo",
     .mode = Mode::kRom,
     .image = Image::kFifo,
     .alone = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kNoPath, .dosrom = Dosrom::kUntouched}},
    {.name = "ImageOver4GiB",
     .mode = Mode::kRom,
     .image = Image::kOver4GiB,
     .alone = {.exitCode = 1, .message = kUnreadable, .dosrom = Dosrom::kAbsent},
     .afterPrevious = {.exitCode = 1, .message = kUnreadable, .dosrom = Dosrom::kUntouched}},
    // DOSROM is a FIFO: opening it for writing must not wait for a reader.
    {.name = "DosromIsAFifo",
     .mode = Mode::kRom,
     .image = Image::kDosromIsAFifo,
     .alone = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kUntouched},
     .afterPrevious = {.exitCode = 1, .message = kCopyFailed, .dosrom = Dosrom::kUntouched}},
    // ---- a packed file from a bad download --------------------------------------
    {.name = "PackedCutShort",
     .mode = Mode::kPacked,
     .image = Image::kCutShort,
     .alone = kDamaged,
     .afterPrevious = kDamaged},
    {.name = "PackedTrailerDamaged",
     .mode = Mode::kPacked,
     .image = Image::kTrailerDamaged,
     .alone = kDamaged,
     .afterPrevious = kDamaged},
    {.name = "PackedTrailerDisagrees",
     .mode = Mode::kPacked,
     .image = Image::kTrailerDisagrees,
     .alone = kDamaged,
     .afterPrevious = kDamaged},
    // ---- the image is DOSROM itself ---------------------------------------------
    {.name = "RomIsDosrom",
     .mode = Mode::kRom,
     .image = Image::kDosrom,
     .alone = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched},
     .afterPrevious = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched}},
    {.name = "RomIsDosromByAnotherPath",
     .mode = Mode::kRom,
     .image = Image::kDosromByAnotherPath,
     .alone = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched},
     .afterPrevious = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched}},
    {.name = "ProgramIsDosrom",
     .mode = Mode::kPacked,
     .image = Image::kProgramIsDosrom,
     .alone = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched},
     .afterPrevious = {.exitCode = 1, .message = kIsDosrom, .dosrom = Dosrom::kUntouched}},
    // ---- the firmware ----------------------------------------------------------------
    {.name = "NoAcpi",
     .mode = Mode::kRom,
     .firmware = Firmware::kNoAcpi,
     .alone = kSetRefused,
     .afterPrevious = kSetRefused},
    {.name = "NoFacp",
     .mode = Mode::kPacked,
     .firmware = Firmware::kNoFacp,
     .alone = kSetRefused,
     .afterPrevious = kSetRefused},
    // Nothing answers at the command port: the run ends before DOSROM.
    {.name = "SmiSilent",
     .mode = Mode::kPacked,
     .firmware = Firmware::kSmiSilent,
     .alone = kWithdrawRefused,
     .afterPrevious = kWithdrawRefused,
     .afterSameSize = &kWithdrawRefused},
    {.name = "SmiSilentRom",
     .mode = Mode::kRom,
     .firmware = Firmware::kSmiSilent,
     .alone = kWithdrawRefused,
     .afterPrevious = kWithdrawRefused},
    {.name = "Smi87Twice",
     .mode = Mode::kRom,
     .firmware = Firmware::kSmi87Twice,
     .alone = kWithdrawRefused,
     .afterPrevious = kWithdrawRefused},
    {.name = "Smi87Once",
     .mode = Mode::kRom,
     .firmware = Firmware::kSmi87Once,
     .alone = kStored,
     .afterPrevious = kStored},
    {.name = "SmiOutOfResources",
     .mode = Mode::kPacked,
     .firmware = Firmware::kSmiOutOfResources,
     .alone = kWithdrawRefused,
     .afterPrevious = kWithdrawRefused},
    // The withdrawal's get busy once (then 0Eh alone, 05h after the
    // previous run), busy twice, or with a status of no meaning: the delete
    // decides.
    {.name = "GetBusyOnce",
     .mode = Mode::kRom,
     .firmware = Firmware::kGetBusyOnce,
     .alone = kStored,
     .afterPrevious = kStored},
    {.name = "GetBusyTwice",
     .mode = Mode::kPacked,
     .firmware = Firmware::kGetBusyTwice,
     .alone = kStored,
     .afterPrevious = kStored},
    {.name = "GetUndefined",
     .mode = Mode::kRom,
     .firmware = Firmware::kGetUndefined,
     .alone = kStored,
     .afterPrevious = kStored},
    {.name = "GetUndefinedDeleteRefused",
     .mode = Mode::kPacked,
     .firmware = Firmware::kGetUndefinedDeleteRefused,
     .alone = kWithdrawRefused,
     .afterPrevious = kWithdrawRefused},
    // ---- a write-behind disk cache ---------------------------------------------------
    // Room is taken at the write: a nearly full disk fails the copy, not the flush.
    {.name = "WriteBehindRomFullMidImage",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = 8,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedHeld,
     .disk = Disk::kWriteBehind},
    {.name = "WriteBehindRomFullBeforeTrailer",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = 16,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedHeld,
     .disk = Disk::kWriteBehind},
    {.name = "WriteBehindRomJustFits",
     .mode = Mode::kRom,
     .storage = Storage::kSmallFs,
     .freePages = kRomPages,
     .alone = kStored,
     .afterPrevious = kStored,
     .disk = Disk::kWriteBehind},
    {.name = "WriteBehindPackedFullAtLastPage",
     .mode = Mode::kPacked,
     .storage = Storage::kSmallFs,
     .freePages = kPackedPages - 1,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedHeld,
     .disk = Disk::kWriteBehind},
    {.name = "WriteBehindPackedJustFits",
     .mode = Mode::kPacked,
     .storage = Storage::kSmallFs,
     .freePages = kPackedPages,
     .alone = kStored,
     .afterPrevious = kStored,
     .disk = Disk::kWriteBehind},
    // The cache's writes fail: the check after the reset finds no DOSROM,
    // or the previous one.
    // An earlier DOSROM of the new one's size is still there behind the
    // lost writes: only DOSROM read back tells it from the new one.
    {.name = "FlushFailsRom",
     .mode = Mode::kRom,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedHeld,
     .disk = Disk::kFlushFails,
     .afterSameSize = &kCopyRefusedHeld},
    {.name = "FlushFailsPacked",
     .mode = Mode::kPacked,
     .alone = kCopyRefused,
     .afterPrevious = kCopyRefusedHeld,
     .disk = Disk::kFlushFails,
     .afterSameSize = &kCopyRefusedHeld},
    // ---- nothing wrong ------------------------------------------------------------------
    {.name = "RomOnDisk", .mode = Mode::kRom, .alone = kStored, .afterPrevious = kStored, .afterSameSize = &kStored},
    {.name = "PackedOnDisk",
     .mode = Mode::kPacked,
     .alone = kStored,
     .afterPrevious = kStored,
     .afterSameSize = &kStored},
};

// The rows tried after an earlier release of the same size.
std::vector<FaultCase> SameSizeCases() {
    std::vector<FaultCase> cases;
    for (const FaultCase& c : kCases) {
        if (c.afterSameSize != nullptr) cases.push_back(c);
    }
    return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Earlier e, std::ostream* out) {
    *out << (e == Earlier::kNone ? "no earlier run" : e == Earlier::kOnePage ? "an earlier run" : "an earlier release");
}

// ---- board profiles ----------------------------------------------------------------

std::string MemoryPlant(uint32_t address, const Bytes& bytes) {
    char head[64];
    snprintf(head, sizeof head, "\n[[memory]]\naddress = 0x%X\nhex = \"", address);
    return head + Hex(bytes) + "\"\n";
}

// A valid RSDP below the board's own, so that it is the one found, whose
// RSDT lists an SSDT and nothing else: ACPI without an FACP.
std::string NoFacpPlants() {
    constexpr uint32_t kRsdt = 0x0F000000;
    constexpr uint32_t kSsdt = 0x0F000100;
    Bytes rsdp = MakeRsdp(kRsdt, 0);
    rsdp.resize(20);  // revision 0: its checksummed 20 bytes and nothing after them
    return MemoryPlant(0xE0000, rsdp) + MemoryPlant(kRsdt, MakeRsdt({kSsdt})) +
           MemoryPlant(kSsdt, MakeTable("SSDT", Bytes(8, 0)));
}

// freeKb (when not negative): what INT 21h 36h reports, the room of the
// staging folder's own file system (the drive C: itself lies on another).
std::string DiskTable(Disk disk, int64_t freeKb) {
    std::string table;
    switch (disk) {
    case Disk::kPlain:
        break;
    case Disk::kWriteBehind:
        table = "cache = \"write-behind\"\n";
        break;
    case Disk::kFlushFails:
        table = "cache = \"write-behind\"\nflush_fails = true\n";
        break;
    }
    if (freeKb >= 0) table += "free_kb = " + std::to_string(freeKb) + "\n";
    return table.empty() ? "" : "\n[disk]\n" + table;
}

std::string ProfileFor(Firmware firmware, Disk disk, int64_t freeKb) {
    const std::string base = DefaultProfile() + DiskTable(disk, freeKb);
    switch (firmware) {
    case Firmware::kDefault:
        return base;
    case Firmware::kNoAcpi:
        return WithoutTable(base, "acpi");
    case Firmware::kNoFacp:
        return base + NoFacpPlants();
    case Firmware::kSmiSilent:
        return Replace(base, "handler = true", "handler = false");
    // The get finds a request (05h), its delete is refused.
    case Firmware::kSmi87Twice:
        return Replace(base, "statuses = []", "statuses = [0x05, 0x87, 0x87]");
    case Firmware::kSmi87Once:
        return Replace(base, "statuses = []", "statuses = [0x05, 0x87]");
    case Firmware::kSmiOutOfResources:
        return Replace(base, "statuses = []", "statuses = [0x05, 0x09]");
    // Then the board's own handler answers.
    case Firmware::kGetBusyOnce:
        return Replace(base, "statuses = []", "statuses = [0x87]");
    case Firmware::kGetBusyTwice:
        return Replace(base, "statuses = []", "statuses = [0x87, 0x87]");
    case Firmware::kGetUndefined:
        return Replace(base, "statuses = []", "statuses = [0x09]");
    case Firmware::kGetUndefinedDeleteRefused:
        return Replace(base, "statuses = []", "statuses = [0x09, 0x09]");
    }
    return base;
}

// False for a board without the variable service: no command port.
bool HasCommandPort(Firmware firmware) { return firmware != Firmware::kNoAcpi && firmware != Firmware::kNoFacp; }

// ---- the runs ---------------------------------------------------------------------------

// What lies at a path: nothing, a file and its bytes, or something else
// (whose bytes are not read: a FIFO would block the test).
struct FileState {
    bool exists = false;
    bool regular = false;
    Bytes bytes;
    bool operator==(const FileState& o) const { return exists == o.exists && regular == o.regular && bytes == o.bytes; }
};

FileState StateOf(const std::string& path) {
    FileState state;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return state;
    state.exists = true;
    state.regular = S_ISREG(st.st_mode);
    if (state.regular) state.bytes = ReadBytes(path);
    return state;
}

// The DOSROM a run of this case writes when its copy completes.
Bytes ExpectedDosrom(Mode mode, const Bytes& image, const Bytes& packed) {
    return mode == Mode::kPacked ? packed : ExpectedRomDosrom(image);
}

class FaultMatrix : public testing::TestWithParam<std::tuple<FaultCase, Earlier>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.Ok());
        fs::create_directories(drive);
        fs::create_directories(util);
        fs::create_directories(work);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "--record-offset", "0x100", "-o",
                        work + "/image.bin"}),
                  0);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kPreviousImageSize), "--record-offset", "0x40",
                        "--version", "1.60", "--seed", "9", "-o", work + "/previous.bin"}),
                  0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--stand-in", "-o", work + "/PROGRAM.EXE"}), 0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", work + "/PROGRAM.EXE", work + "/image.bin", "-o",
                        work + "/packed.bin"}),
                  0);
        ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "--model", "TVR-OTHER", "-o",
                        work + "/other.bin"}),
                  0);
        ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", work + "/PROGRAM.EXE", work + "/other.bin", "-o",
                        work + "/other-packed.bin"}),
                  0);
        image = ReadBytes(work + "/image.bin");
        previousImage = ReadBytes(work + "/previous.bin");
        packed = ReadBytes(work + "/packed.bin");
        ASSERT_EQ(image.size(), kImageSize);
        ASSERT_GT(packed.size(), image.size() + 32);
        packedImageOffset = static_cast<uint32_t>(packed.size() - 32 - image.size());
        // The program of a "/ROM:" run lies outside the staging folder.
        ASSERT_TRUE(WriteBytes(drive + "/FLASH.EXE", packed));
    }

    int Tool(const std::vector<std::string>& argv) {
        RunResult r = RunHostProgram(argv, work);
        EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
        return r.status;
    }

    RunResult Vm(const std::string& program, const std::vector<std::string>& args, Firmware firmware,
                 Disk disk = Disk::kPlain) {
        RunResult r;
        if (!WriteText(work + "/board.toml", ProfileFor(firmware, disk, freeKb))) return r;
        std::vector<std::string> argv = {
            TOVRIN_VM,    "--board",  work + "/board.toml", "--nvram", work + "/nvram.toml", "--drive",
            "C=" + drive, "--screen", work + "/screen.txt", program};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("/NR");
        return RunHostProgram(argv, work, kRunLimitSeconds);
    }

    // A completed run with another image in the same folder: its request
    // and its DOSROM are in place when the faulty run starts. With
    // `sameSize`, an earlier release of this run's size, staged in this
    // run's form (a packed file run from the staging folder).
    void RunPrevious(Mode mode, bool sameSize) {
        uint32_t offset = 24;
        RunResult r;
        if (sameSize) {
            ASSERT_EQ(Tool({TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "--record-offset", "0x100",
                            "--version", "1.60", "--seed", "9", "-o", work + "/previous.bin"}),
                      0);
            previousImage = ReadBytes(work + "/previous.bin");
        }
        if (sameSize && mode == Mode::kPacked) {
            ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", work + "/PROGRAM.EXE", work + "/previous.bin", "-o",
                            util + "/FLASH.EXE"}),
                      0);
            offset = packedImageOffset;
            r = Vm(util + "/FLASH.EXE", {"/GBE"}, Firmware::kDefault);
        } else {
            ASSERT_TRUE(WriteBytes(util + "/PREVIOUS.BIN", previousImage));
            // "/GBE" tells its request from this run's.
            r = Vm(drive + "/FLASH.EXE", {"/ROM:UTIL\\PREVIOUS.BIN", "/GBE"}, Firmware::kDefault);
        }
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        if (sameSize) {
            ASSERT_EQ(ReadBytes(dosrom).size(), ExpectedDosrom(mode, image, packed).size());
        }
        known.push_back({"the previous run's request", EncodeFlashRequest(0x0010, offset, kDosromPath), previousImage});
        InvariantReport report = CheckStoredRequest(work + "/nvram.toml", drive, known);
        ASSERT_TRUE(report.holds && report.known == 0) << report.failure;
    }

    // Mounts the staging folder's own file system, before anything is put in it.
    void MountSmall(uint64_t inodes) {
        std::string error;
        if (!fs_.Mount(util, 2 << 20, inodes, error)) GTEST_SKIP() << error;
    }

    // The program a run starts and its arguments.
    struct Launch {
        std::string program;
        std::vector<std::string> args;
    };

    // Puts the case's image where the run looks for it: a packed file is
    // the program in the staging folder, a "/ROM:" image lies beside it.
    void PlaceImage(const FaultCase& c, Launch& launch) {
        launch.program = drive + "/FLASH.EXE";
        launch.args = {"/ROM:UTIL\\BIOS.BIN"};
        if (c.mode == Mode::kPacked) {
            launch.program = util + "/FLASH.EXE";
            launch.args.clear();
        }
        const std::string& program = launch.program;
        switch (c.image) {
        case Image::kFile:
            ASSERT_TRUE(WriteBytes(c.mode == Mode::kPacked ? program : util + "/BIOS.BIN",
                                   c.mode == Mode::kPacked ? packed : image));
            break;
        case Image::kOtherModel:
            ASSERT_TRUE(WriteBytes(c.mode == Mode::kPacked ? program : util + "/BIOS.BIN",
                                   ReadBytes(work + (c.mode == Mode::kPacked ? "/other-packed.bin" : "/other.bin"))));
            break;
        case Image::kMissing:
            break;
        case Image::kDirectory:
            ASSERT_TRUE(fs::create_directory(util + "/BIOS.BIN"));
            break;
        case Image::kFifo:
            ASSERT_EQ(mkfifo((util + "/BIOS.BIN").c_str(), 0644), 0);
            break;
        case Image::kOver4GiB: {
            // Sparse: no byte of it is ever written.
            ASSERT_TRUE(WriteBytes(util + "/BIOS.BIN", Bytes()));
            std::error_code sparse;
            fs::resize_file(util + "/BIOS.BIN", 0x100000001ull, sparse);
            if (sparse) GTEST_SKIP() << "no file of 4 GiB + 1 here: " << sparse.message();
            break;
        }
        case Image::kCutShort:
        case Image::kTrailerDamaged:
        case Image::kTrailerDisagrees:
            ASSERT_TRUE(WriteBytes(program, BadDownload(c.image)));
            break;
        case Image::kDosromIsAFifo:
            ASSERT_TRUE(WriteBytes(util + "/BIOS.BIN", image));
            ASSERT_EQ(mkfifo(dosrom.c_str(), 0644), 0);
            break;
        case Image::kDosrom:
        case Image::kDosromByAnotherPath:
            if (!PathExists(dosrom)) {
                ASSERT_TRUE(WriteBytes(dosrom, image));
            }
            launch.args = {c.image == Image::kDosrom ? "/ROM:UTIL\\dosrom" : "/ROM:c:\\Util\\..\\UTIL\\.\\DosRom"};
            break;
        case Image::kProgramIsDosrom:
            if (!PathExists(dosrom)) {
                ASSERT_TRUE(WriteBytes(dosrom, packed));
            }
            launch.program = dosrom;
            break;
        }
    }

    // The packed file as a bad download leaves it.
    Bytes BadDownload(Image kind) const {
        Bytes bad = packed;
        if (kind == Image::kCutShort) bad.resize(bad.size() - 1000);
        if (kind == Image::kTrailerDamaged) bad[bad.size() - 20] ^= 0x40;
        if (kind == Image::kTrailerDisagrees) {
            // Another offset, with a check byte that fits it.
            bad[bad.size() - 32 + 10] = static_cast<uint8_t>(bad[bad.size() - 32 + 10] - 1);
            bad[bad.size() - 1] = static_cast<uint8_t>(bad[bad.size() - 1] - 1);
        }
        return bad;
    }

    // Leaves the staging folder's file system as the case wants it: the
    // pages it has room for, no inode free, or read-only.
    void FillStorage(const FaultCase& c) {
        std::string error;
        if (c.storage == Storage::kSmallFs) {
            // Opening DOSROM for writing gives back the pages of the one there.
            uint64_t freed = PathExists(dosrom) ? PagesFor(fs::file_size(dosrom)) : 0;
            uint64_t leave = c.freePages > freed ? c.freePages - freed : 0;
            ASSERT_TRUE(fs_.LeaveFree(util + "/BALLAST", leave * kPage, error)) << error;
            freeKb = static_cast<int64_t>(leave * kPage / 1024);
        } else if (c.storage == Storage::kNoInodes) {
            for (int i = 0; fs_.FreeInodes() > 0 && i < 64; ++i) {
                ASSERT_TRUE(WriteBytes(util + "/INODE" + std::to_string(i), Bytes()));
            }
            ASSERT_EQ(fs_.FreeInodes(), 0u);
        } else if (c.storage == Storage::kReadOnly) {
            ASSERT_TRUE(fs_.RemountReadOnly(error)) << error;
        }
    }

    // The stored-request invariant after the run, and whose request it is.
    void CheckRequestAfterRun(const FaultCase& c, bool previous, const Outcome& expect) {
        const uint32_t offset = c.mode == Mode::kPacked ? packedImageOffset : 24;
        known.push_back({"this run's request", EncodeFlashRequest(0, offset, kDosromPath), image});
        const int mine = static_cast<int>(known.size()) - 1;
        InvariantReport report = CheckStoredRequest(work + "/nvram.toml", drive, known);
        EXPECT_TRUE(report.holds) << report.failure;
        if (previous && expect.keepsEarlier) {
            EXPECT_EQ(report.known, 0) << "the earlier request is gone";
        }
        if (expect.stores) {
            EXPECT_EQ(report.known, mine) << "the run's request is not stored";
        } else {
            EXPECT_NE(report.known, mine) << "a failed run stored its request";
        }
    }

    // What the run left in the staging folder.
    void CheckDosrom(const FaultCase& c, const Outcome& expect, const FileState& before) {
        switch (expect.dosrom) {
        case Dosrom::kComplete:
            EXPECT_EQ(ReadBytes(dosrom), ExpectedDosrom(c.mode, image, packed)) << "DOSROM is not complete";
            break;
        case Dosrom::kAbsent:
            EXPECT_FALSE(PathExists(dosrom)) << "a partial DOSROM is left";
            break;
        case Dosrom::kUntouched:
            EXPECT_TRUE(StateOf(dosrom) == before) << "DOSROM was changed";
            break;
        }
        EXPECT_FALSE(PathExists(util + "/DOSROM.NEW")) << "the new file is left";
    }

    ScratchFolder root;
    const std::string drive = root / "C";
    const std::string util = root / "C/UTIL";
    const std::string dosrom = root / "C/UTIL/DOSROM";
    const std::string work = root / "work";
    Bytes image;
    Bytes previousImage;
    Bytes packed;
    uint32_t packedImageOffset = 0;
    int64_t freeKb = -1;
    std::vector<KnownRequest> known;
    SmallFileSystem fs_;
};

TEST_P(FaultMatrix, LeavesOnlyARequestForACompleteDosrom) {
    const FaultCase& c = std::get<0>(GetParam());
    const Earlier earlier = std::get<1>(GetParam());
    const bool previous = earlier != Earlier::kNone;
    const Outcome& expect = earlier == Earlier::kSameSize ? *c.afterSameSize : (previous ? c.afterPrevious : c.alone);

    if (c.storage != Storage::kDisk) {
        MountSmall(c.storage == Storage::kNoInodes ? 32 : 1024);
        if (IsSkipped()) return;
    }
    if (previous) {
        if (!HasCommandPort(c.firmware)) {
            // No request can be stored on a machine without the service; the
            // run goes on as without it.
            GTEST_SKIP() << "no command port on this board: no earlier request can be stored on it";
        }
        if (c.image == Image::kDosromIsAFifo) GTEST_SKIP() << "the earlier run's DOSROM would be the FIFO";
        RunPrevious(c.mode, earlier == Earlier::kSameSize);
        if (HasFatalFailure()) return;
    }
    Launch launch;
    PlaceImage(c, launch);
    if (HasFatalFailure() || IsSkipped()) return;
    FillStorage(c);
    if (HasFatalFailure()) return;
    const FileState dosromBefore = StateOf(dosrom);

    RunResult r = Vm(launch.program, launch.args, c.firmware, c.disk);
    ASSERT_FALSE(r.hung) << "the run did not end";
    EXPECT_EQ(r.status, expect.exitCode) << r.out << r.err;
    EXPECT_NE(r.out.find(expect.message), std::string::npos) << "expected \"" << expect.message << "\" in:\n" << r.out;
    if (expect.exitCode != 0) {
        EXPECT_EQ(r.out.find(kSetDone), std::string::npos) << r.out;
    }
    CheckRequestAfterRun(c, previous, expect);
    CheckDosrom(c, expect, dosromBefore);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<FaultCase, Earlier>>& info) {
    const char* after[] = {"", "AfterPrevious", "AfterSameSize"};
    return std::string(std::get<0>(info.param).name) + after[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Earlier::kNone, Earlier::kOnePage)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(SameSize, FaultMatrix,
                         testing::Combine(testing::ValuesIn(SameSizeCases()), testing::Values(Earlier::kSameSize)),
                         CaseName);

}  // namespace

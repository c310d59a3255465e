// The one read of the image, as whole runs on tovrin-vm, natively and with
// TOVRIN.EXE on the emulated 386 (--cpu): a compatible image is staged from
// the bytes the pass read; a refused, damaged or digest-less image, a drive
// that answers a second read differently (the board's flaky byte) and a disk
// with room for one DOSROM only each end as they must, after an earlier
// run's DOSROM and request are in place. Every run is checked against the
// stored-request invariant and for a DOSROM.NEW left behind.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/utility_records.h"
#include "tests/support/profile_edit.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/subprocess.h"
#include "tests/faults/packed_files.h"
#include "tests/faults/request_invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kImageSize = 0x30000;  // three of the pass's largest blocks and a part
constexpr uint32_t kSector = 512;
constexpr uint16_t kPreviousFlags = 0x0010;  // the earlier run's "/GBE"

using msg::kCopyFailed;
using msg::kDamaged;
using msg::kOtherModel;
using msg::kTooOld;
constexpr msg::Message kStored = msg::kSetDone;

// Where a flaky byte or a damage lies, and in which file.
enum class Place { kProgram, kTemplate, kBlock, kImage, kTrailer };

class OnePass : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.Ok());
        if (Cpu() && !PathExists(TOVRIN_DOS_PROGRAM)) GTEST_SKIP() << "TOVRIN.EXE is not built";
        fs::create_directories(drive + "/UTIL");
        fs::create_directories(work);
        PackedFiles files;
        ASSERT_TRUE(MakePackedFiles(work, kImageSize, Cpu() ? TOVRIN_DOS_PROGRAM : "", files));
        image = files.image;
        packed = files.packed;
        imageOffset = files.imageOffset;
        known.push_back({"this run's request (packed)", EncodeFlashRequest(0, imageOffset, kDosromPath), image});
        known.push_back({"this run's request (/ROM:)", EncodeFlashRequest(0, 24, kDosromPath), image});
        board = DefaultProfile();
    }

    bool Cpu() const { return GetParam(); }

    int Tool(const std::vector<std::string>& argv) { return RunTool(argv, work); }

    RunResult Vm(const std::string& programUnderC, const std::vector<std::string>& args) {
        WriteText(work + "/board.toml", board);
        std::vector<std::string> argv = {TOVRIN_VM, "--board",   work + "/board.toml", "--nvram", work + "/nvram.toml",
                                         "--drive", "C=" + drive};
        if (Cpu()) argv.push_back("--cpu");
        argv.push_back(drive + "/" + programUnderC);
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("/NR");
        return RunHostProgram(argv, work, 120);
    }

    // An earlier run staged the same image with "/GBE": its DOSROM (as large
    // as this run's) and its request are there when the run under test starts.
    void RunEarlier(bool romMode) {
        ASSERT_TRUE(WriteBytes(drive + "/UTIL/FLASH.EXE", packed));
        ASSERT_TRUE(WriteBytes(drive + "/UTIL/BIOS.BIN", image));
        std::vector<std::string> args = {"/GBE"};
        if (romMode) args.push_back("/ROM:BIOS.BIN");
        const std::string saved = board;
        board = DefaultProfile();
        RunResult r = Vm("UTIL/FLASH.EXE", args);
        board = saved;
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        known.push_back({"the earlier run's request",
                         EncodeFlashRequest(kPreviousFlags, romMode ? 24 : imageOffset, kDosromPath), image});
        earlier = static_cast<int>(known.size()) - 1;
        earlierDosrom = ReadBytes(drive + "/UTIL/DOSROM");
    }

    // The file offset of a place in the packed file.
    uint32_t OffsetOf(Place place) const {
        switch (place) {
        case Place::kProgram:
            return 100;
        case Place::kTemplate:
            return static_cast<uint32_t>(FirstPlaceOffset(packed)) + 9;
        case Place::kBlock:
            return imageOffset - 2;
        case Place::kImage:
            return imageOffset + kImageSize / 2;
        case Place::kTrailer:
            return static_cast<uint32_t>(packed.size() - 1);
        }
        return 0;
    }

    InvariantReport Invariant() { return CheckStoredRequest(work + "/nvram.toml", drive, known); }

    // The run left the earlier update as it was: DOSROM, request, no new file.
    void ExpectEarlierKept() {
        EXPECT_EQ(ReadBytes(drive + "/UTIL/DOSROM"), earlierDosrom) << "the earlier DOSROM was changed";
        InvariantReport report = Invariant();
        EXPECT_TRUE(report.holds) << report.failure;
        EXPECT_EQ(report.known, earlier) << "the earlier request is gone";
        EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM.NEW")) << "the new file is left";
    }

    // The run staged `expected` and stored request `mine`.
    void ExpectStaged(const Bytes& expected, int mine) {
        EXPECT_EQ(ReadBytes(drive + "/UTIL/DOSROM"), expected) << "DOSROM is not the file the pass read";
        InvariantReport report = Invariant();
        EXPECT_TRUE(report.holds) << report.failure;
        EXPECT_EQ(report.known, mine) << "the run's request is not stored";
        EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM.NEW")) << "the new file is left";
    }

    ScratchFolder root;
    const std::string drive = root / "C";
    const std::string work = root / "work";
    std::string board;
    Bytes image;
    Bytes packed;
    uint32_t imageOffset = 0;
    std::vector<KnownRequest> known;
    int earlier = -1;
    Bytes earlierDosrom;
};

TEST_P(OnePass, StagesACompatibleImageFromThePass) {
    RunEarlier(false);
    RunResult r = Vm("UTIL/FLASH.EXE", {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string expected = msg::DosLine(msg::kFinding) + msg::DosLine(msg::kCopying);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    ExpectStaged(packed, 0);
    // The same with "/ROM:": header, image, trailer.
    r = Vm("UTIL/FLASH.EXE", {"/ROM:BIOS.BIN"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ExpectStaged(ExpectedRomDosrom(image), 1);
}

// A packed file from before the digest (bytes 8 to 24 of its block zero) is
// staged as it is, whatever its image holds.
TEST_P(OnePass, StagesAPackedFileWithoutADigest) {
    Bytes plain = packed;
    std::fill(plain.begin() + imageOffset - 17, plain.begin() + imageOffset, 0);
    plain[imageOffset + 5000] ^= 0x01;  // nothing tells this byte from the packer's
    ASSERT_TRUE(WriteBytes(drive + "/UTIL/FLASH.EXE", plain));
    RunResult r = Vm("UTIL/FLASH.EXE", {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kStored), std::string::npos) << r.out;
    Bytes changedImage(plain.begin() + imageOffset, plain.end() - 32);
    known[0].image = changedImage;
    ExpectStaged(plain, 0);
}

TEST_P(OnePass, ARefusedImageLeavesTheEarlierUpdate) {
    struct Case {
        const char* what;
        std::vector<std::string> make;
        const char* message;
    };
    const Case cases[] = {
        {"another model", {"--model", "TVR-OTHER"}, kOtherModel},
        {"too old", {"--image-version", "1.40"}, kTooOld},
    };
    for (bool romMode : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (romMode ? ", /ROM:" : ", packed"));
            fs::remove_all(drive + "/UTIL");
            fs::create_directories(drive + "/UTIL");
            fs::remove(work + "/nvram.toml");
            known.resize(2);
            RunEarlier(romMode);
            std::vector<std::string> make = {TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "-o",
                                             work + "/refused.bin"};
            make.insert(make.end(), c.make.begin(), c.make.end());
            ASSERT_EQ(Tool(make), 0);
            std::string program = "UTIL/FLASH.EXE";
            std::vector<std::string> args = {"/ROM:REFUSED.BIN"};
            ASSERT_TRUE(WriteBytes(drive + "/UTIL/REFUSED.BIN", ReadBytes(work + "/refused.bin")));
            if (!romMode) {
                ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", Cpu() ? TOVRIN_DOS_PROGRAM : work + "/PROGRAM.EXE",
                                work + "/refused.bin", "-o", drive + "/UTIL/REFUSED.EXE"}),
                          0);
                program = "UTIL/REFUSED.EXE";
                args.clear();
            }
            RunResult r = Vm(program, args);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Copying file"), std::string::npos) << "the verdict comes first: " << r.out;
            ExpectEarlierKept();
        }
    }
}

// The digest catches what the trailer's check byte cannot: the image changed
// anywhere, or cut or lengthened inside (the trailer kept), with or without
// "/X".
TEST_P(OnePass, ADigestMismatchIsRefusedWhateverTheOptions) {
    struct Damage {
        const char* what;
        void (*apply)(Bytes& file, uint32_t imageOffset);
    };
    const Damage damages[] = {
        {"a byte changed", [](Bytes& f, uint32_t at) { f[at + kImageSize / 2] ^= 0x20; }},
        {"a sector zeroed",
         [](Bytes& f, uint32_t at) { std::fill(f.begin() + at + 20 * kSector, f.begin() + at + 21 * kSector, 0); }},
        {"two sectors swapped",
         [](Bytes& f, uint32_t at) {
             std::swap_ranges(f.begin() + at + 3 * kSector, f.begin() + at + 4 * kSector, f.begin() + at + 7 * kSector);
         }},
        {"the image cut by a sector",
         [](Bytes& f, uint32_t at) { f.erase(f.begin() + at + 10 * kSector, f.begin() + at + 11 * kSector); }},
        {"the image lengthened by a sector",
         [](Bytes& f, uint32_t at) { f.insert(f.begin() + at + 10 * kSector, kSector, 0x5A); }},
        {"the digest's own CRC changed", [](Bytes& f, uint32_t at) { f[at - 1] ^= 0x01; }},
        {"the block's zero bytes set", [](Bytes& f, uint32_t at) { f[at - 25 + 9] = 0x01; }},
        // Zeros over the block must not read as "no digest". (Zeros that
        // reach into the program would stop the program itself under --cpu.)
        {"a sector zeroed from the block on",
         [](Bytes& f, uint32_t at) { std::fill(f.begin() + at - 25, f.begin() + at - 25 + kSector, 0); }},
        {"the block's signature zeroed",
         [](Bytes& f, uint32_t at) { std::fill(f.begin() + at - 25, f.begin() + at - 17, 0); }},
        {"the whole block zeroed", [](Bytes& f, uint32_t at) { std::fill(f.begin() + at - 25, f.begin() + at, 0); }},
    };
    RunEarlier(false);
    for (const Damage& d : damages) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"/X"}, std::vector<std::string>{"/ALL", "/S"}}) {
            SCOPED_TRACE(std::string(d.what) + (args.empty() ? "" : ", " + args[0]));
            Bytes bad = packed;
            d.apply(bad, imageOffset);
            ASSERT_TRUE(WriteBytes(drive + "/UTIL/BAD.EXE", bad));
            RunResult r = Vm("UTIL/BAD.EXE", args);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find(kDamaged), std::string::npos) << r.out;
            ExpectEarlierKept();
        }
    }
}

// "/ROM:" takes a plain image only: a file that ends in a PackTrailer (a
// packed file, or a DOSROM or DOSROM.NEW copied under another name) would
// be flashed with the program in front of its image. Refused before
// anything is written, with or without "/X".
TEST_P(OnePass, RomRefusesAFileThatEndsInAPackTrailer) {
    RunEarlier(false);
    struct Case {
        const char* what;
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"a packed file", "PACKED.EXE", packed},
        {"a DOSROM under another name", "OLDROM.BIN", earlierDosrom},
        {"a /ROM: DOSROM.NEW under another name", "NEWROM.BIN", ExpectedRomDosrom(image)},
    };
    for (const Case& c : cases) {
        for (bool noCheck : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (noCheck ? ", /X" : ""));
            ASSERT_TRUE(WriteBytes(drive + "/UTIL/" + c.name, c.bytes));
            std::vector<std::string> args = {std::string("/ROM:") + c.name};
            if (noCheck) args.push_back("/X");
            RunResult r = Vm("UTIL/FLASH.EXE", args);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find(kDamaged), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Finding model name"), std::string::npos) << "refused after the read: " << r.out;
            ExpectEarlierKept();
            fs::remove(drive + "/UTIL/" + c.name);
        }
    }
}

// What the firmware reads is what was checked: a write-behind cache whose
// writes fail loses the new file, the delete and the rename, and an earlier
// DOSROM of the same size and image offset stays (an earlier release of the
// board, or another model's image staged with "/X"). DOSROM read back after
// the reset finds it: no request, in either form, beside DOSROM or in place.
TEST_P(OnePass, AStaleDosromOfTheSameSizeIsNeverRequested) {
    struct Case {
        const char* what;
        std::vector<std::string> make;
        const char* option;  // of the earlier run
    };
    const Case cases[] = {
        {"an earlier release", {"--image-version", "1.60", "--seed", "5"}, "/GBE"},
        {"another model's image staged with /X", {"--model", "TVR-OTHER", "--seed", "6"}, "/X"},
    };
    for (bool inPlace : {false, true}) {
        for (bool romMode : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (romMode ? ", /ROM:" : ", packed") +
                             (inPlace ? ", in place" : ", beside DOSROM"));
                fs::remove_all(drive + "/UTIL");
                fs::create_directories(drive + "/UTIL");
                fs::remove(work + "/nvram.toml");
                std::vector<std::string> make = {TOVRIN_MKIMAGE, "--size", std::to_string(kImageSize), "-o",
                                                 work + "/earlier.bin"};
                make.insert(make.end(), c.make.begin(), c.make.end());
                ASSERT_EQ(Tool(make), 0);
                std::string program = "UTIL/FLASH.EXE";
                std::vector<std::string> args = {c.option};
                if (romMode) {
                    ASSERT_TRUE(WriteBytes(drive + "/UTIL/FLASH.EXE", packed));
                    ASSERT_TRUE(WriteBytes(drive + "/UTIL/BIOS.BIN", ReadBytes(work + "/earlier.bin")));
                    args.push_back("/ROM:BIOS.BIN");
                } else {
                    ASSERT_EQ(Tool({TOVRIN_PACK, "--allow-stand-in", Cpu() ? TOVRIN_DOS_PROGRAM : work + "/PROGRAM.EXE",
                                    work + "/earlier.bin", "-o", drive + "/UTIL/FLASH.EXE"}),
                              0);
                }
                board = DefaultProfile();
                RunResult r = Vm(program, args);
                ASSERT_EQ(r.status, 0) << r.out << r.err;
                const Bytes stale = ReadBytes(drive + "/UTIL/DOSROM");
                const Bytes mine = romMode ? ExpectedRomDosrom(image) : packed;
                ASSERT_EQ(stale.size(), mine.size());
                ASSERT_NE(stale, mine);

                ASSERT_TRUE(WriteBytes(drive + "/UTIL/FLASH.EXE", packed));
                ASSERT_TRUE(WriteBytes(drive + "/UTIL/BIOS.BIN", image));
                board = DefaultProfile() + "\n[disk]\ncache = \"write-behind\"\nflush_fails = true\n" +
                        (inPlace ? "free_kb = 4\n" : "");
                r = Vm(program, romMode ? std::vector<std::string>{"/ROM:BIOS.BIN"} : std::vector<std::string>{});
                board = DefaultProfile();
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(kCopyFailed), std::string::npos) << r.out;
                EXPECT_EQ(r.out.find(kStored), std::string::npos) << r.out;
                InvariantReport report = Invariant();
                EXPECT_TRUE(report.holds) << report.failure;
                EXPECT_FALSE(report.hasRequest) << "a request for the stale DOSROM";
                EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM.NEW")) << "the new file is left";
            }
        }
    }
}

// What can be checked before the earlier request is withdrawn is checked
// first: a DOSROM on a network drive (which the firmware cannot read) or a
// read-only DOSROM (which DOS neither deletes nor overwrites) ends the run
// with the earlier DOSROM and its request still in place.
TEST_P(OnePass, ADosromTheFirmwareCannotReachOrThatCannotBeReplacedKeepsTheEarlierUpdate) {
    for (bool romMode : {false, true}) {
        for (bool remote : {false, true}) {
            SCOPED_TRACE(std::string(remote ? "a network drive" : "a read-only DOSROM") +
                         (romMode ? ", /ROM:" : ", packed"));
            fs::remove_all(drive + "/UTIL");
            fs::create_directories(drive + "/UTIL");
            fs::remove(work + "/nvram.toml");
            known.resize(2);
            RunEarlier(romMode);
            if (remote) {
                board = DefaultProfile() + "\n[disk]\nremote_drives = [\"C\"]\n";
            } else {
                fs::permissions(drive + "/UTIL/DOSROM", fs::perms::owner_read | fs::perms::group_read);
            }
            RunResult r =
                Vm("UTIL/FLASH.EXE", romMode ? std::vector<std::string>{"/ROM:BIOS.BIN"} : std::vector<std::string>{});
            board = DefaultProfile();
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find(kCopyFailed), std::string::npos) << r.out;
            ExpectEarlierKept();
            fs::permissions(drive + "/UTIL/DOSROM", fs::perms::owner_write, fs::perm_options::add);
        }
    }
}

// A drive that returns a byte right once and wrong from the second read on:
// the pass reads each byte once, so DOSROM holds what was checked. A disk
// with room for one DOSROM only reads the file again for the copy in place,
// which then differs from the pass: refused, with no request for it.
TEST_P(OnePass, AFlakyDriveNeverStagesAByteThePassDidNotSee) {
    struct Case {
        const char* what;
        Place place;
        bool romMode;
    };
    const Case cases[] = {
        {"in the program", Place::kProgram, false}, {"in the template", Place::kTemplate, false},
        {"in the block", Place::kBlock, false},     {"in the image", Place::kImage, false},
        {"in the trailer", Place::kTrailer, false}, {"in a /ROM: image", Place::kImage, true},
    };
    for (bool inPlace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ", beside DOSROM"));
            fs::remove_all(drive + "/UTIL");
            fs::create_directories(drive + "/UTIL");
            fs::remove(work + "/nvram.toml");
            known.resize(2);
            RunEarlier(c.romMode);
            uint32_t offset = OffsetOf(c.place);
            std::string file = "FLASH.EXE";
            if (c.romMode) {
                offset -= imageOffset;
                file = "BIOS.BIN";
            }
            board = DefaultProfile() + "\n[disk]\nflaky = { file = \"" + file +
                    "\", offset = " + std::to_string(offset) + " }\n" + (inPlace ? "free_kb = 4\n" : "");
            RunResult r = Vm("UTIL/FLASH.EXE",
                             c.romMode ? std::vector<std::string>{"/ROM:BIOS.BIN"} : std::vector<std::string>{});
            board = DefaultProfile();
            if (inPlace) {
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_NE(r.out.find(kCopyFailed), std::string::npos) << r.out;
                InvariantReport report = Invariant();
                EXPECT_TRUE(report.holds) << report.failure;
                EXPECT_FALSE(report.hasRequest) << "a request for a DOSROM the pass did not see";
                EXPECT_FALSE(PathExists(drive + "/UTIL/DOSROM")) << "a DOSROM the pass did not see is left";
            } else {
                EXPECT_EQ(r.status, 0) << r.out << r.err;
                ExpectStaged(c.romMode ? ExpectedRomDosrom(image) : packed, c.romMode ? 1 : 0);
            }
        }
    }
}

// A disk with room for one DOSROM but not two: the run checks, withdraws,
// and rewrites DOSROM in place.
TEST_P(OnePass, ADiskWithRoomForOneDosromOnlyStillStages) {
    for (bool romMode : {false, true}) {
        SCOPED_TRACE(romMode ? "/ROM:" : "packed");
        fs::remove(work + "/nvram.toml");
        known.resize(2);
        RunEarlier(romMode);
        board = DefaultProfile() + "\n[disk]\nfree_kb = 4\n";
        RunResult r =
            Vm("UTIL/FLASH.EXE", romMode ? std::vector<std::string>{"/ROM:BIOS.BIN"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        ExpectStaged(romMode ? ExpectedRomDosrom(image) : packed, romMode ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(HostAndCpu, OnePass, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Cpu" : "Host"; });

}  // namespace

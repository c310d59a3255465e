// An image that shrinks between the measurement of its size and the copy
// (another machine rewriting it on a network drive, a truncation). tovrin-vm
// offers no deterministic moment to truncate a file in the middle of a run,
// so the file is a stream of our own (fopencookie): it reports its full size
// at its end, and once that size has been taken it yields only the first
// bytes. Staged directly, and in a whole run on a board that hands the
// utility that stream for the image.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "app/pack_format.h"
#include "app/staging.h"
#include "firmware/bios_id_record.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/faults/request_invariant.h"
#include "text/string.h"
#include "vboard/board.h"

namespace {

// The bytes of a file that is cut to `keep` bytes after its size was taken.
struct Shrinking {
    Bytes bytes;
    size_t keep;
    bool measured = false;
    off64_t at = 0;

    size_t Size() const { return measured ? std::min(keep, bytes.size()) : bytes.size(); }

    static ssize_t Read(void* cookie, char* buffer, size_t size) {
        Shrinking* s = static_cast<Shrinking*>(cookie);
        size_t end = s->Size();
        if (s->at >= static_cast<off64_t>(end)) return 0;
        size_t n = std::min(size, end - static_cast<size_t>(s->at));
        memcpy(buffer, s->bytes.data() + s->at, n);
        s->at += static_cast<off64_t>(n);
        return static_cast<ssize_t>(n);
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        Shrinking* s = static_cast<Shrinking*>(cookie);
        off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : static_cast<off64_t>(s->Size());
        if (whence == SEEK_END) s->measured = true;  // the size is taken from here
        if (base + *offset < 0) return -1;
        s->at = base + *offset;
        *offset = s->at;
        return 0;
    }
    static int Close(void*) { return 0; }

    FILE* Open() {
        cookie_io_functions_t io = {Read, nullptr, Seek, Close};
        return fopencookie(this, "rb", io);
    }
};

// An image the default board accepts: its model, version 1.70, the record
// near the start, so that the check still finds it in what is left.
Bytes BoardImage(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i * 7 + 3) & 0x7F) | 0x01;
    std::replace(image.begin(), image.end(), static_cast<uint8_t>('$'), static_cast<uint8_t>('%'));
    Plant(image, 0x100, SampleIdRecord());
    return image;
}

uint32_t MeasuredSize(FILE* file) {
    EXPECT_EQ(fseek(file, 0, SEEK_END), 0);
    long size = ftell(file);
    EXPECT_GE(size, 0);
    return static_cast<uint32_t>(size);
}

struct ShrinkCase {
    const char* name;
    size_t size;
    size_t keep;
    bool rom;  // StageRomFile, else StagePackedFile
};

class ShrinkingStage : public testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkingStage, RefusesAndRemovesTheShortDosrom) {
    const ShrinkCase& c = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    Shrinking source{BoardImage(c.size), c.keep};
    FILE* image = source.Open();
    ASSERT_NE(image, nullptr);
    uint32_t size = MeasuredSize(image);
    ASSERT_EQ(size, c.size);

    // No board: the platform door opens host paths as they are given.
    const std::string staging = folder / "DOSROM";
    bool staged;
    if (c.rom) {
        Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
        staged = StageRomFile(image, size, String(staging.c_str()), record);
    } else {
        staged = StagePackedFile(image, size, String(staging.c_str()));
    }
    fclose(image);
    EXPECT_FALSE(staged);
    EXPECT_FALSE(PathExists(staging)) << "a short DOSROM is left";
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShrinkingStage,
                         testing::Values(ShrinkCase{"RomToNothing", 0x9000, 0, true},
                                         ShrinkCase{"RomInTheFirstChunk", 0x9000, 0x1000, true},
                                         ShrinkCase{"RomInTheLastChunk", 0x9000, 0x8FFF, true},
                                         ShrinkCase{"RomAtAChunkBorder", 0x10000, 0x8000, true},
                                         ShrinkCase{"PackedInTheFirstChunk", 0x9000, 0x10, false},
                                         ShrinkCase{"PackedByOneByte", 0x9000, 0x8FFF, false}),
                         [](const testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.name); });

TEST(ShrinkingStage, CopiesAnImageThatKeepsItsSize) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    Shrinking source{BoardImage(0x9000), 0x9000};
    FILE* image = source.Open();
    ASSERT_NE(image, nullptr);
    const std::string staging = folder / "DOSROM";
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    EXPECT_TRUE(StageRomFile(image, MeasuredSize(image), String(staging.c_str()), record));
    fclose(image);
    EXPECT_EQ(ReadBytes(staging).size(), 0x9000u + 24 + 32);
}

// A board whose DOS file service hands out the shrinking stream for one file.
class ShrinkingBoard : public vboard::Board {
public:
    ShrinkingBoard(const std::string& dosPath, Shrinking& image) : dosPath_(dosPath), image_(image) {}
    FILE* OpenFile(const char* dosPath, const char* mode) override {
        if (dosPath != nullptr && strcasecmp(dosPath, dosPath_.c_str()) == 0 && strcmp(mode, "rb") == 0)
            return image_.Open();
        return vboard::Board::OpenFile(dosPath, mode);
    }

private:
    std::string dosPath_;
    Shrinking& image_;
};

TEST(ShrinkingRun, FailsWithoutAFlashRequest) {
    ScratchFolder drive;
    ASSERT_TRUE(drive.Ok());
    std::filesystem::create_directory(drive / "UTIL");
    Bytes bytes = BoardImage(0x20000);
    ASSERT_TRUE(WriteBytes(drive / "UTIL/BIOS.BIN", bytes));
    Shrinking source{bytes, 0x11000};
    ShrinkingBoard board("C:\\UTIL\\BIOS.BIN", source);
    board.MapDrive('C', drive.Path());

    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN", "/NR", nullptr};
    int status = -1;
    testing::internal::CaptureStdout();
    {
        vboard::ActiveBoard active(board);
        status = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        // The read's failure exit leaves the globals to the process end.
        ReleaseGlobals();
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(source.measured);
    EXPECT_EQ(status, 1) << out;
    // The one read ends short of the size measured: no verdict, no copy.
    EXPECT_NE(out.find(msg::kUnreadable), std::string::npos) << out;
    EXPECT_EQ(board.Nvram().Find("QelZQUtility", kRequestGuid), nullptr);
    EXPECT_FALSE(PathExists(drive / "UTIL/DOSROM"));
    EXPECT_FALSE(PathExists(drive / "UTIL/DOSROM.NEW"));
}

}  // namespace

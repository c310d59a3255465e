// Staging: the image and staging paths, DOSROM in both modes byte for byte,
// and the failures that must leave no incomplete DOSROM behind.
#include <gtest/gtest.h>
#include <string.h>

#include <set>

#include "app/command_line.h"
#include "app/pack_format.h"
#include "app/staging.h"
#include "failing_new.h"
#include "platform/host/machine.h"
#include "platform/host/minimal_machine.h"
#include "tests/support/files.h"
#include "tests/support/utility_records.h"

namespace {

struct PathCase {
    std::vector<const char*> argv;  // argv[0] is the program's DOS path
    bool romGiven;
    const char* imagePath;
    const char* stagingPath;
};

class PathTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathTest, ResolvesTheImageAndPutsDosromBesideIt) {
    const PathCase& c = GetParam();
    CommandLine commandLine(static_cast<int>(c.argv.size()), c.argv.data());
    String image = ResolveImagePath(c.argv[0], commandLine, c.romGiven);
    EXPECT_STREQ(image.CStr(), c.imagePath);
    EXPECT_STREQ(MakeStagingPath(image).CStr(), c.stagingPath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    testing::Values(
        PathCase{{"C:\\UTIL\\FLASH.EXE"}, false, "C:\\UTIL\\FLASH.EXE", "C:\\UTIL\\DOSROM"},
        PathCase{{"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN"}, true, "C:\\UTIL\\BIOS.BIN", "C:\\UTIL\\DOSROM"},
        PathCase{
            {"C:\\UTIL\\FLASH.EXE", "/ROM:SUB\\BIOS.BIN"}, true, "C:\\UTIL\\SUB\\BIOS.BIN", "C:\\UTIL\\SUB\\DOSROM"},
        PathCase{{"C:\\UTIL\\FLASH.EXE", "/ROM:D:\\IMG\\BIOS.BIN"}, true, "D:\\IMG\\BIOS.BIN", "D:\\IMG\\DOSROM"},
        PathCase{{"C:\\UTIL\\FLASH.EXE", "/ROM:A:BIOS.BIN"}, true, "A:BIOS.BIN", "\\DOSROM"},
        // the name keeps the letter case typed; the option's does not matter
        PathCase{{"C:\\UTIL\\FLASH.EXE", "/x", "/rom:Bios.Rom"}, true, "C:\\UTIL\\Bios.Rom", "C:\\UTIL\\DOSROM"},
        // an empty name resolves to the program's directory
        PathCase{{"C:\\UTIL\\FLASH.EXE", "/ROM:"}, true, "C:\\UTIL\\", "C:\\UTIL\\DOSROM"},
        PathCase{{"C:\\FLASH.EXE", "/ROM:BIOS.BIN"}, true, "C:\\BIOS.BIN", "C:\\DOSROM"}));

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class StagingTest : public testing::TestWithParam<size_t> {
protected:
    // The image file opened for reading, as the driver holds it.
    FILE* OpenImage(const Bytes& bytes) {
        WriteBytes(folder / "BIOS.BIN", bytes);
        image = fopen((folder / "BIOS.BIN").c_str(), "rb");
        return image;
    }
    ~StagingTest() override {
        if (image != nullptr) fclose(image);
    }
    ScratchFolder folder;
    FILE* image = nullptr;
};

TEST_P(StagingTest, RomFileGetsHeaderImageAndTrailer) {
    const Bytes contents = Filler(GetParam());
    ASSERT_NE(OpenImage(contents), nullptr);
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    record.imageOffset = 0x12345678;
    const std::string dosrom = folder / "DOSROM";
    ASSERT_TRUE(StageRomFile(image, static_cast<uint32_t>(contents.size()), String(dosrom.c_str()), record));
    EXPECT_EQ(record.imageOffset, 24u);
    EXPECT_EQ(ReadBytes(dosrom), Concat({PlaceOffsetRecord(24), contents, PackTrailerRecord(24)}));
}

TEST_P(StagingTest, PackedFileIsCopiedByteForByte) {
    const Bytes contents = Filler(GetParam(), 7);
    ASSERT_NE(OpenImage(contents), nullptr);
    fseek(image, 5, SEEK_SET);  // the copy seeks to the start itself
    const std::string dosrom = folder / "DOSROM";
    WriteBytes(dosrom, Filler(100000, 3));  // an older, longer DOSROM is replaced
    ASSERT_TRUE(StagePackedFile(image, static_cast<uint32_t>(contents.size()), String(dosrom.c_str())));
    EXPECT_EQ(ReadBytes(dosrom), contents);
}

// 0 bytes gives a 56-byte DOSROM; 8000h is one chunk, 8001h a chunk and one byte.
INSTANTIATE_TEST_SUITE_P(Sizes, StagingTest, testing::Values(0, 1, 0x7FFF, 0x8000, 0x8001, 0x18003));

// DOSROM on a full disk: "FULL" opens the host's /dev/full; removals are noted.
class FullDiskMachine : public platform::MinimalMachine {
public:
    FILE* OpenFile(const char* dosPath, const char* mode) override {
        if (strcmp(dosPath, "FULL") == 0) return fopen("/dev/full", mode);
        return MinimalMachine::OpenFile(dosPath, mode);
    }
    bool RemoveFile(const char* dosPath) override {
        removed.insert(dosPath);
        if (strcmp(dosPath, "FULL") == 0) return true;
        return MinimalMachine::RemoveFile(dosPath);
    }
    std::set<std::string> removed;
};

class StagingFailureTest : public StagingTest {
protected:
    StagingFailureTest() { platform::SetMachine(&machine); }
    ~StagingFailureTest() override { platform::SetMachine(nullptr); }
    FullDiskMachine machine;
};

TEST_P(StagingFailureTest, AFullDiskFailsAndRemovesDosrom) {
    const Bytes contents = Filler(GetParam());
    ASSERT_NE(OpenImage(contents), nullptr);
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    const uint32_t size = static_cast<uint32_t>(contents.size());
    // small files fail only when the buffered bytes reach the disk at the close
    EXPECT_FALSE(StageRomFile(image, size, String("FULL"), record));
    EXPECT_EQ(machine.removed.count("FULL"), 1u);
    machine.removed.clear();
    if (size > 0) {
        EXPECT_FALSE(StagePackedFile(image, size, String("FULL")));
        EXPECT_EQ(machine.removed.count("FULL"), 1u);
    }
}

TEST_P(StagingFailureTest, AShortReadOfTheImageFailsAndRemovesDosrom) {
    const Bytes contents = Filler(GetParam());
    ASSERT_NE(OpenImage(contents), nullptr);
    const std::string dosrom = folder / "DOSROM";
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    const uint32_t claimed = static_cast<uint32_t>(contents.size()) + 1;
    EXPECT_FALSE(StageRomFile(image, claimed, String(dosrom.c_str()), record));
    EXPECT_FALSE(FileExists(dosrom));
    EXPECT_FALSE(StagePackedFile(image, claimed, String(dosrom.c_str())));
    EXPECT_FALSE(FileExists(dosrom));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StagingFailureTest, testing::Values(0, 100, 0x8000, 0x8001));

TEST_F(StagingFailureTest, NoCopyBufferFailsAndRemovesDosrom) {
    const Bytes contents = Filler(0x8001);
    ASSERT_NE(OpenImage(contents), nullptr);
    const std::string dosrom = folder / "DOSROM";
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    {
        FailingArrayAllocation noChunk(kCopyChunkSize);
        EXPECT_FALSE(StageRomFile(image, 0x8001, String(dosrom.c_str()), record));
        EXPECT_FALSE(StagePackedFile(image, 0x8001, String(dosrom.c_str())));
        EXPECT_EQ(noChunk.Failures(), 2);
    }
    EXPECT_FALSE(FileExists(dosrom));
}

TEST_F(StagingFailureTest, ADosromThatCannotBeCreatedFailsAndRemovesNothing) {
    const Bytes contents = Filler(10);
    ASSERT_NE(OpenImage(contents), nullptr);
    const std::string dosrom = folder / "MISSING/DOSROM";
    Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
    EXPECT_FALSE(StageRomFile(image, 10, String(dosrom.c_str()), record));
    EXPECT_FALSE(StagePackedFile(image, 10, String(dosrom.c_str())));
    EXPECT_TRUE(machine.removed.empty());
}

TEST(IsSameFile, ComparesCanonicalNames) {
    ScratchFolder folder;
    WriteBytes(folder / "DOSROM", Filler(10));
    WriteBytes(folder / "BIOS.BIN", Filler(10));
    const std::string dosrom = folder / "DOSROM";
    const std::string spelled = folder.Path() + "/./DOSROM";
    EXPECT_TRUE(IsSameFile(String(dosrom.c_str()), String(spelled.c_str())));
    EXPECT_FALSE(IsSameFile(String((folder / "BIOS.BIN").c_str()), String(dosrom.c_str())));
    // a DOSROM that does not exist yet is no other file's name
    ScratchFolder empty;
    EXPECT_FALSE(IsSameFile(String((folder / "BIOS.BIN").c_str()), String((empty / "DOSROM").c_str())));
}

// A DOS without canonical names (INT 21h 60h fails for every path): the
// guard compares the paths itself.
class NoTrueNameMachine : public platform::MinimalMachine {
public:
    bool TrueName(const char*, char*, uint16_t) override { return false; }
};

TEST(IsSameFile, WithoutCanonicalNamesComparesNormalisedPathsAndErrsOnTheSafeSide) {
    NoTrueNameMachine machine;
    platform::SetMachine(&machine);
    struct {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"C:\\UTIL\\DOSROM", "C:\\UTIL\\DOSROM", true},
        {"c:\\util\\dosrom", "C:\\UTIL\\DOSROM", true},
        {"C:\\UTIL\\SUB\\..\\DOSROM", "C:\\UTIL\\DOSROM", true},
        {"C:\\UTIL\\.\\DOSROM", "C:\\UTIL\\DOSROM", true},
        {"C:\\UTIL\\DOSROM.", "C:\\UTIL\\DOSROM", true},
        {"C:\\UTILITIES\\DOSROM", "C:\\UTILITIE\\DOSROM", true},
        {"C:\\UTIL\\BIOS.BIN", "C:\\UTIL\\DOSROM", false},
        {"D:\\UTIL\\DOSROM", "C:\\UTIL\\DOSROM", false},
        {"C:\\UTIL\\SUB\\DOSROM", "C:\\UTIL\\DOSROM", false},
        {"A:BIOS.BIN", "\\DOSROM", false},  // two names: two files
        // cannot be told apart: counted as one
        {"A:DOSROM", "\\DOSROM", true},
        {"UTIL\\DOSROM", "C:\\UTIL\\DOSROM", true},
        {"C:\\..\\DOSROM", "C:\\DOSROM", true},
        {"C:\\UTIL\\DOS ROM", "C:\\UTIL\\DOSROM", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameFile(String(c.a), String(c.b)), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(IsSameFile(String(c.b), String(c.a)), c.same) << c.b << " / " << c.a;
    }
    {
        // no storage to normalise in: one file, rather than risk the image
        const String image("C:\\UTIL\\BIOS.BIN");
        const String dosrom("C:\\UTIL\\DOSROM");
        FailingArrayAllocation noBuffer(static_cast<size_t>(image.Length()) + 1);
        EXPECT_TRUE(IsSameFile(image, dosrom));
        EXPECT_EQ(noBuffer.Failures(), 1);
    }
    platform::SetMachine(nullptr);
}

}  // namespace

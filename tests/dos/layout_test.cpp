// TOVRIN.EXE's file layout: the MZ header describes just the load image and
// a 64 KB data segment, and the first record that the utility's own scan
// finds in the file is the place-offset template at the start of the data.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/pack_format.h"
#include "record/le.h"
#include "tests/support/file_io.h"  // ReadBytes

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDataSegmentSize = 0x10000;
constexpr uint32_t kTemplatePadding = 32;  // zero bytes ahead of the template

struct MzHeader {
    uint16_t lastPageBytes, pages, relocations, headerParagraphs, minExtra, maxExtra, ss, sp, ip, cs;
};

MzHeader ReadHeader(const std::vector<uint8_t>& exe) {
    const uint8_t* p = exe.data();
    return MzHeader{GetLe16(p, 2),  GetLe16(p, 4),  GetLe16(p, 6),  GetLe16(p, 8),  GetLe16(p, 10),
                    GetLe16(p, 12), GetLe16(p, 14), GetLe16(p, 16), GetLe16(p, 20), GetLe16(p, 22)};
}

class DosLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        exe = ReadBytes(TOVRIN_EXE_PATH);
        ASSERT_GT(exe.size(), kHeaderSize) << TOVRIN_EXE_PATH;
        ASSERT_EQ(0, memcmp(exe.data(), "MZ", 2));
        header = ReadHeader(exe);
        dataStart = kHeaderSize + header.ss * 16u;
        templateAt = dataStart + kTemplatePadding;
    }
    std::vector<uint8_t> exe;
    MzHeader header;
    uint32_t dataStart = 0;
    uint32_t templateAt = 0;
};

TEST_F(DosLayoutTest, HeaderDescribesTheLoadImageAndTheDataSegment) {
    uint32_t described = (header.pages - 1) * 512u + (header.lastPageBytes == 0 ? 512u : header.lastPageBytes);
    EXPECT_EQ(exe.size(), described) << "the page count must cover exactly the file as built";
    EXPECT_EQ(0, header.relocations);
    EXPECT_EQ(kHeaderSize / 16, header.headerParagraphs);
    EXPECT_EQ(0, header.cs);
    EXPECT_EQ(0, header.ip);
    // Code, then the data segment: the load image plus the extra paragraphs
    // reach exactly 64 KB past SS.
    EXPECT_EQ(0u, (exe.size() - kHeaderSize) % 16);
    EXPECT_EQ(header.ss * 16u + kDataSegmentSize, exe.size() - kHeaderSize + header.minExtra * 16u);
    EXPECT_EQ(0, header.sp % 4);
    EXPECT_GT(header.sp, exe.size() - dataStart);
}

TEST_F(DosLayoutTest, FirstPlaceOffsetFoundByTheScanIsTheTemplate) {
    ASSERT_LT(templateAt + kPlaceOffsetSize, exe.size());
    for (uint32_t i = dataStart; i < templateAt; ++i) {
        EXPECT_EQ(0, exe[i]) << "padding byte at " << i;
    }
    EXPECT_EQ(0, memcmp(&exe[templateAt], kPlaceOffsetTemplate, kPlaceOffsetSize))
        << "the data segment must open with the template";

    FILE* file = fopen(TOVRIN_EXE_PATH, "rb");
    ASSERT_NE(nullptr, file);
    Place_Offset record;
    bool found = FindPlaceOffsetInFile(file, record);
    long after = ftell(file);
    fclose(file);
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<long>(templateAt + kPlaceOffsetSize), after);
    EXPECT_EQ(0, memcmp(record.label, kPlaceOffsetTemplate + kPlaceOffsetLabelOffset, kPlaceOffsetLabelSize));

    const uint8_t* first = static_cast<const uint8_t*>(memmem(exe.data(), exe.size(), "$OFFSET$", 8));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(templateAt, static_cast<uint32_t>(first - exe.data()));
}

}  // namespace

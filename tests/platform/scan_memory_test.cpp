// Scan memory on the host, as the DOS runtime's test program checks it on
// DOS: a file read in at an offset, searched, moved down, copied out and
// read back through the scan loads; no memory above the largest size.
#include <gtest/gtest.h>
#include <stdio.h>

#include "platform/scan_memory.h"

namespace {

TEST(ScanMemory, HoldsWhatIsReadMovedAndPut) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 3000; ++i) fputc(i & 0xFF, file);
    rewind(file);
    platform::ScanMemory memory(3100);
    ASSERT_TRUE(memory.Ready());
    EXPECT_FALSE(memory.OutsideTheHeap());
    EXPECT_EQ(memory.Read(file, 5, 3000), 3000u);
    EXPECT_EQ(memory.Read(file, 3005, 50), 0u);
    fclose(file);

    EXPECT_EQ(memory.Find(5, 3000, 0x10), 5u + 0x10);
    EXPECT_EQ(memory.Find(5 + 0x11, 300, 0x10), 5u + 0x110);
    EXPECT_EQ(memory.Find(5, 10, 0xEE), 15u);
    EXPECT_EQ(memory.Find(7, 0, 0x02), 7u);

    memory.MoveDown(0, 5 + 256, 100);
    uint8_t out[100];
    memory.CopyOut(0, out, sizeof out);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(out[i], i) << i;
    memory.Put(0, 0x77);
    platform::ScanAddress base = memory.Select();
    EXPECT_EQ(platform::ScanByte(base), 0x77u);
    EXPECT_EQ(platform::ScanByte(base + 99), 99u);
    EXPECT_EQ(platform::ScanLe32(base + 1), 0x04030201u);
}

TEST(ScanMemory, NoneLargerThanOneDosBlock) {
    EXPECT_TRUE(platform::ScanMemory(platform::ScanMemory::kMaxSize).Ready());
    EXPECT_FALSE(platform::ScanMemory(platform::ScanMemory::kMaxSize + 1).Ready());
}

}  // namespace

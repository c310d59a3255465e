// The host door forwards to the machine that is set, and falls back to the
// minimal machine.
#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>

#include "platform/host/machine.h"
#include "platform/host/minimal_machine.h"
#include "platform/platform.h"

namespace {

class PortMachine : public platform::MinimalMachine {
public:
    uint32_t PortIn(uint16_t port, int width) override { return port * 0x10u + static_cast<uint32_t>(width); }
    void PortOut(uint16_t port, int width, uint32_t value) override {
        lastPort = port;
        lastWidth = width;
        lastValue = value;
    }
    uint16_t lastPort = 0;
    int lastWidth = 0;
    uint32_t lastValue = 0;
};

TEST(PlatformHost, ForwardsPortsWithTheirWidthToTheActiveMachine) {
    PortMachine machine;
    platform::SetMachine(&machine);
    EXPECT_EQ(platform::InPort8(0x3DA), static_cast<uint8_t>(0x3DA1));
    EXPECT_EQ(platform::InPort16(0xCFC), 0xCFC2);
    EXPECT_EQ(platform::InPort32(0xCF8), 0xCF84u);
    platform::OutPort32(0xCF8, 0x8000C000u);
    EXPECT_EQ(machine.lastPort, 0xCF8);
    EXPECT_EQ(machine.lastWidth, 4);
    EXPECT_EQ(machine.lastValue, 0x8000C000u);
    platform::SetMachine(nullptr);
    EXPECT_EQ(&platform::CurrentMachine(), &platform::MinimalMachine());
}

TEST(PlatformHost, MinimalMachineOpensHostFilesAndHasNoCommandProcessor) {
    char name[] = "/tmp/tovrin-door-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE* f = platform::OpenFile(name, "wb");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);
    char canonical[512];
    EXPECT_TRUE(platform::TrueName(name, canonical, sizeof canonical));
    EXPECT_TRUE(platform::RemoveFile(name));
    EXPECT_EQ(platform::OpenFile(name, "rb"), nullptr);
    EXPECT_EQ(platform::RunCommandProcessor("pause"), -1);
}

// INT 21h 36h's registers from bytes: the smallest cluster that counts the
// free space in 65535 clusters, DOS's 2 GB at most.
TEST(PlatformHost, DiskSpaceInDosClusters) {
    struct Case {
        uint64_t free;
        uint64_t total;
        DiskSpace expected;  // sectors per cluster, free clusters, bytes per sector, total clusters
    };
    const Case cases[] = {
        {0, 0, {1, 0, 512, 0}},
        {1000, 0, {1, 1, 512, 1}},  // a partial cluster is no room; total at least free
        {102400, 1u << 20, {1, 200, 512, 2048}},
        {65535ull * 512, 0, {1, 65535, 512, 65535}},
        {65536ull * 512, 0, {2, 32768, 512, 32768}},
        {100ull << 30, 200ull << 30, {64, 65535, 512, 65535}},  // beyond 2 GB
    };
    for (const Case& c : cases) {
        DiskSpace s = platform::DiskSpaceOf(c.free, c.total);
        EXPECT_EQ(s.sectorsPerCluster, c.expected.sectorsPerCluster) << c.free;
        EXPECT_EQ(s.freeClusters, c.expected.freeClusters) << c.free;
        EXPECT_EQ(s.bytesPerSector, c.expected.bytesPerSector) << c.free;
        EXPECT_EQ(s.totalClusters, c.expected.totalClusters) << c.free;
    }
    // The minimal machine knows only the current drive.
    DiskSpace space{};
    EXPECT_TRUE(platform::GetDiskSpace(0, space));
    EXPECT_EQ(space.bytesPerSector, 512);
    EXPECT_FALSE(platform::GetDiskSpace(3, space));
}

TEST(PlatformHost, DeviceInformationTellsFilesFromCharacterDevices) {
    uint16_t info = 0;
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(platform::GetDeviceInformation(static_cast<uint16_t>(fileno(f)), info));
    EXPECT_EQ(info & 0x80, 0);
    fclose(f);
    FILE* null = fopen("/dev/null", "wb");
    ASSERT_NE(null, nullptr);
    ASSERT_TRUE(platform::GetDeviceInformation(static_cast<uint16_t>(fileno(null)), info));
    EXPECT_EQ(info & 0x80, 0x80);
    fclose(null);
}

}  // namespace

// HardwareIo utility operations: port blocks with skip lists, index/data
// pairs, the PCI device search, CPUID, keystrokes, the refresh delay and the
// northbridge index/data register pair.
#include "hw/hardware_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_board.h"

namespace {

using hwtest::In;
using hwtest::kDataPort;
using hwtest::kIndexPort;
using hwtest::Out;
using hwtest::PortEvent;

class UtilTest : public hwtest::BoardTest {
protected:
    void Start(const std::string& functions = "") {
        Use(std::string(hwtest::kRam16) + functions);
        io = std::make_unique<HardwareIo>();
        for (int i = 0; i < 256; ++i) board->pairRegisters[i] = static_cast<uint8_t>(0xA0 ^ i);
        board->ClearLogs();
    }
    void SetUp() override { Start(); }
    std::unique_ptr<HardwareIo> io;
};

// ---- Port blocks --------------------------------------------------------------------

TEST_F(UtilTest, PortBlocksAdvanceThePortAndPassOverTheSkipList) {
    const uint16_t skip[] = {1, 3};
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    io->InPortBlock(0x300, buffer, 4, 2, skip);
    const std::vector<PortEvent> reads = {In(0x300, 1, 0xFF), In(0x302, 1, 0xFF)};
    EXPECT_EQ(reads, board->PortLog());
    const uint8_t expected[4] = {0xFF, 0x00, 0xFF, 0x00};
    EXPECT_EQ(0, memcmp(expected, buffer, 4));

    board->ClearLogs();
    const uint8_t data[4] = {0x10, 0x11, 0x12, 0x13};
    io->OutPortBlock(0x300, data, 4, 2, skip);
    const std::vector<PortEvent> writes = {Out(0x300, 1, 0x10), Out(0x302, 1, 0x12)};
    EXPECT_EQ(writes, board->PortLog());

    board->ClearLogs();
    uint8_t block[256];
    io->InPortBlock256(0x400, block);
    ASSERT_EQ(256u, board->PortLog().size());
    EXPECT_EQ(0x4FFu, board->PortLog().back().port);
}

// ---- Index/data pairs -----------------------------------------------------------------

TEST_F(UtilTest, IndexedReadsGoFromTheHighIndexDown) {
    EXPECT_EQ(0xB1B0u, io->ReadIndexed16(kIndexPort, kDataPort, 0x10));
    const std::vector<PortEvent> expected16 = {
        Out(kIndexPort, 1, 0x11),
        In(kDataPort, 1, 0xB1),
        Out(kIndexPort, 1, 0x10),
        In(kDataPort, 1, 0xB0),
    };
    EXPECT_EQ(expected16, board->PortLog());

    board->ClearLogs();
    EXPECT_EQ(0xA3A2A1A0u, io->ReadIndexed32(kIndexPort, kDataPort, 0x00));
    std::vector<uint32_t> indexes;
    for (const PortEvent& e : board->AtPort(kIndexPort)) indexes.push_back(e.value);
    EXPECT_EQ(std::vector<uint32_t>({3, 2, 1, 0}), indexes);
    EXPECT_EQ(0xA5u, io->ReadIndexed8(kIndexPort, kDataPort, 0x05));
}

TEST_F(UtilTest, IndexedWritesGoFromTheLowIndexUp) {
    io->WriteIndexed16(kIndexPort, kDataPort, 0x20, 0x1234);
    const std::vector<PortEvent> expected16 = {
        Out(kIndexPort, 1, 0x20),
        Out(kDataPort, 1, 0x34),
        Out(kIndexPort, 1, 0x21),
        Out(kDataPort, 1, 0x12),
    };
    EXPECT_EQ(expected16, board->PortLog());

    board->ClearLogs();
    io->WriteIndexed32(kIndexPort, kDataPort, 0x30, 0x44332211u);
    const std::vector<PortEvent> expected32 = {
        Out(kIndexPort, 1, 0x30), Out(kDataPort, 1, 0x11), Out(kIndexPort, 1, 0x31), Out(kDataPort, 1, 0x22),
        Out(kIndexPort, 1, 0x32), Out(kDataPort, 1, 0x33), Out(kIndexPort, 1, 0x33), Out(kDataPort, 1, 0x44),
    };
    EXPECT_EQ(expected32, board->PortLog());
    io->WriteIndexed8(kIndexPort, kDataPort, 0x40, 0x5A);
    EXPECT_EQ(0x5A, board->pairRegisters[0x40]);
}

TEST_F(UtilTest, IndexedBlocksWithSkipLists) {
    const uint16_t skip7[] = {7};
    uint8_t buffer[256];
    memset(buffer, 0xEE, sizeof buffer);
    io->ReadIndexedBlock256(kIndexPort, kDataPort, buffer, 1, skip7);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(i == 7 ? 0 : (0xA0 ^ i), buffer[i]) << i;
    }
    for (const PortEvent& e : board->AtPort(kIndexPort)) EXPECT_NE(7u, e.value);
    EXPECT_EQ(255u, board->AtPort(kDataPort).size());

    // A block from a first index fills the buffer from its start.
    memset(buffer, 0xEE, sizeof buffer);
    io->ReadIndexedBlock(kIndexPort, kDataPort, 0x10, buffer, 0x13);
    EXPECT_EQ(0xB0, buffer[0]);
    EXPECT_EQ(0xB2, buffer[2]);
    EXPECT_EQ(0xEE, buffer[3]);

    board->ClearLogs();
    const uint16_t skip12[] = {0x12};
    const uint8_t data[4] = {0x01, 0x02, 0x03, 0x04};
    io->WriteIndexedBlock(kIndexPort, kDataPort, 0x10, data, 0x14, 1, skip12);
    const std::vector<PortEvent> expected = {
        Out(kIndexPort, 1, 0x10), Out(kDataPort, 1, 0x01),  Out(kIndexPort, 1, 0x11),
        Out(kDataPort, 1, 0x02),  Out(kIndexPort, 1, 0x13), Out(kDataPort, 1, 0x04),
    };
    EXPECT_EQ(expected, board->PortLog());

    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    io->WriteIndexedBlock256(kIndexPort, kDataPort, all);
    EXPECT_EQ(0xFF, board->pairRegisters[0xFF]);
    EXPECT_EQ(0x12, board->pairRegisters[0x12]);
}

// ---- PCI device search ---------------------------------------------------------------------

// 0:0 has functions 0 and 2 (multi-function), 0:1 is single-function but its
// function 1 also answers, 1:0.0 is a USB controller.
std::string SearchBoard() {
    using hwtest::PciFunction;
    return PciFunction(0, 0, 0, 0x1022, 0x1480, 0x060000, 0x80) + PciFunction(0, 0, 2, 0x1022, 0x1481, 0x080600) +
           PciFunction(0, 1, 0, 0x8086, 0x1234, 0x020000) + PciFunction(0, 1, 1, 0x8086, 0x5678, 0x020000) +
           PciFunction(1, 0, 0, 0x1022, 0x43BA, 0x0C0330);
}

struct SearchCase {
    const char* name;
    uint8_t mode;
    uint32_t match;
    uint8_t occurrence;
    uint16_t expected;
};

const SearchCase kSearchCases[] = {
    {"AnyDeviceOfVendorFirst", 0, 0xFFFF1022u, 0, 0x0000},
    {"AnyDeviceOfVendorSecond", 0, 0xFFFF1022u, 1, 0x0002},
    {"AnyDeviceOfVendorThird", 0, 0xFFFF1022u, 2, 0x0100},
    {"AnyDeviceOfVendorPastTheLast", 0, 0xFFFF1022u, 3, 0xFFFF},
    {"ExactId", 0, 0x14811022u, 0, 0x0002},
    {"AnyVendorOfDevice", 0, 0x1234FFFFu, 0, 0x0008},
    {"SingleFunctionDeviceHidesFunction1", 0, 0x56788086u, 0, 0xFFFF},
    {"AllOnesMatchesNoAbsentFunction", 0, 0xFFFFFFFFu, 0, 0xFFFF},
    {"ExactClass", 1, 0x0C0330u, 0, 0x0100},
    {"AnyInterface", 1, 0x0C03FFu, 0, 0x0100},
    {"AnySubClassAndInterface", 1, 0x06FFFFu, 0, 0x0000},
    {"AnyBaseClass", 1, 0xFF0600u, 0, 0x0002},
    {"AnyBaseClassAndSubClass", 1, 0xFFFF30u, 0, 0x0100},
    {"AnyBaseClassAndInterface", 1, 0xFF06FFu, 0, 0x0002},
    {"AnySubClass", 1, 0x0CFF30u, 0, 0x0100},
    {"ClassSecondOccurrence", 1, 0xFFFF00u, 1, 0x0002},
    {"AllThreeAnyIsNoMatch", 1, 0xFFFFFFu, 0, 0xFFFF},
    {"UnknownMode", 2, 0xFFFF1022u, 0, 0xFFFF},
};

TEST_F(UtilTest, FindPciDeviceInBusDeviceFunctionOrder) {
    Start(SearchBoard());
    for (const SearchCase& c : kSearchCases) {
        EXPECT_EQ(c.expected, io->FindPciDevice(c.match, c.occurrence, c.mode)) << c.name;
    }
    EXPECT_EQ(0x0002u, io->FindPciDeviceById(0xFFFF1022u, 1));
    EXPECT_EQ(0x0000u, io->FindPciDeviceById(0xFFFF1022u));
    EXPECT_EQ(0x0100u, io->FindPciDeviceByClass(0x0C0330u));
    EXPECT_TRUE(io->MatchPciDevice(0, 1, 1, 0x56788086u, 0));
    EXPECT_FALSE(io->MatchPciDevice(0, 0, 1, 0xFFFF1022u, 0));
}

// ---- Processor and platform --------------------------------------------------------------------

TEST_F(UtilTest, CpuidPassesOnlyEaxIn) {
    board->SetCpuid(1, RegisterSet{0x00A20F12u, 0x11223344u, 0x55667788u, 0x99AABBCCu});
    RegisterSet regs = {1, 0xDEAD, 0xBEEF, 0xF00D};
    io->Cpuid(regs);  // always true: the registers are the check
    EXPECT_EQ(0x00A20F12u, regs.eax);
    EXPECT_EQ(0x11223344u, regs.ebx);
    EXPECT_EQ(0x55667788u, regs.ecx);
    EXPECT_EQ(0x99AABBCCu, regs.edx);
}

TEST_F(UtilTest, PushKeystrokeReachesTheKeyboardBuffer) {
    EXPECT_EQ(0u, io->PushKeystroke(0x1C0D) & 0xFF);
    ASSERT_EQ(1u, board->KeyboardBuffer().size());
    EXPECT_EQ(0x1C0Du, board->KeyboardBuffer()[0]);
}

TEST_F(UtilTest, WaitRefreshTogglesCountsChangesOfBit4) {
    io->WaitRefreshToggles(3);
    std::vector<PortEvent> reads = board->AtPort(0x61);
    ASSERT_EQ(reads.size(), board->PortLog().size());
    int changes = 0;
    for (size_t i = 1; i < reads.size(); ++i) {
        if ((reads[i].value ^ reads[i - 1].value) & 0x10) ++changes;
    }
    EXPECT_EQ(3, changes);
    ASSERT_GE(reads.size(), 2u);
    // It returns at the third change, not after more reads.
    EXPECT_NE(reads.back().value & 0x10, reads[reads.size() - 2].value & 0x10);
}

TEST_F(UtilTest, NorthbridgeIndexedConfigOrderOnAnAbsentDevice) {
    // Without the device every read is all ones, so bit 31 ends each wait at once.
    EXPECT_EQ(0xFFFFFFFFu, io->ReadIndexedConfig(0x98, 0x00000012u));
    io->WriteIndexedConfig(0x98, 0x00000012u, 0xCAFEF00Du);
    const std::vector<PortEvent> expected = {
        Out(0xCF8, 4, 0x8000C298u), Out(0xCFC, 4, 0x00000012u), Out(0xCF8, 4, 0x8000C298u), In(0xCFC, 4, 0xFFFFFFFFu),
        Out(0xCF8, 4, 0x8000C29Cu), In(0xCFC, 4, 0xFFFFFFFFu),  Out(0xCF8, 4, 0x8000C29Cu), Out(0xCFC, 4, 0xCAFEF00Du),
        Out(0xCF8, 4, 0x8000C298u), Out(0xCFC, 4, 0x40000012u), Out(0xCF8, 4, 0x8000C298u), In(0xCFC, 4, 0xFFFFFFFFu),
    };
    EXPECT_EQ(expected, board->PortLog());
}

TEST_F(UtilTest, NorthbridgeIndexedConfigOnThePair) {
    // The board's function keeps what is written; an index with bit 31 set
    // reads back as done.
    Start(hwtest::PciFunction(0, 0x18, 2, 0x1022, 0x1202, 0x060000));
    io->WriteIndexedConfig(0x98, 0x80000005u, 0x12345678u);
    EXPECT_EQ(0x12345678u, io->PciRead32(0, 0x18, 2, 0x9C));
    EXPECT_EQ(0xC0000005u, io->PciRead32(0, 0x18, 2, 0x98));
    EXPECT_EQ(0x12345678u, io->ReadIndexedConfig(0x98, 0x80000005u));
}

}  // namespace

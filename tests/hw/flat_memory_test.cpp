// FlatMemory on the virtual board: the A20 gate, the descriptor table handed
// over at the switch, and accesses anywhere below 4 GB.
#include "hw/flat_memory.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_board.h"
#include "vboard/memory_map.h"

namespace {

using hwtest::BoardTest;
using hwtest::Out;

class FlatMemoryTest : public BoardTest {
protected:
    void SetUp() override { Use(hwtest::kRam16); }
};

TEST_F(FlatMemoryTest, AccessBeforeTheSwitchFaults) {
    EXPECT_THROW(platform::ReadFlat8(0x100000), vboard::MachineFault);
    EXPECT_THROW(platform::WriteFlat32(0x100000, 1), vboard::MachineFault);
}

// SMSW is the only thing asked: no port, no memory.
TEST_F(FlatMemoryTest, VirtualModeShowsInTheMachineStatusWordAlone) {
    EXPECT_FALSE(FlatMemory::InVirtual8086Mode());
    Use(std::string(hwtest::kRam16) + "[cpu]\nv86 = true\n");
    EXPECT_TRUE(FlatMemory::InVirtual8086Mode());
    EXPECT_TRUE(board->PortLog().empty());
    // There the memory manager stops the switch.
    try {
        FlatMemory flat;
        ADD_FAILURE() << "the switch went through in virtual-8086 mode";
    } catch (const vboard::MachineFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("LGDT in virtual-8086 mode"), std::string::npos) << fault.what();
    }
    EXPECT_FALSE(board->FlatMode());
}

TEST_F(FlatMemoryTest, ConstructionOpensA20ThenLoadsTheFlatDescriptors) {
    ASSERT_FALSE(board->A20Open());
    FlatMemory flat;
    EXPECT_TRUE(board->A20Open());
    EXPECT_TRUE(board->FlatMode());
    // Port 92h is written, not read first: only bit 1 (A20) is set.
    EXPECT_EQ(std::vector<hwtest::PortEvent>({Out(0x92, 1, 0x02)}), board->PortLog());

    const std::vector<uint8_t> gdtr = {0x17, 0x00};
    ASSERT_EQ(6u, board->gdtrSeen.size());
    EXPECT_EQ(gdtr, std::vector<uint8_t>(board->gdtrSeen.begin(), board->gdtrSeen.begin() + 2));
    const std::vector<uint8_t> table = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // null
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x9A, 0x00, 0x00,  // 08h: 16-bit code
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00,  // 10h: 4 GB data
    };
    EXPECT_EQ(table, board->gdtSeen);
}

TEST_F(FlatMemoryTest, ReadAboveOneMegabyteNeedsTheGate) {
    board->PokePhys8(0x000000, 0x11);
    board->PokePhys8(0x100000, 0x22);
    FlatMemory flat;
    EXPECT_EQ(0x22, flat.ReadFlat8(0x100000));

    // With the gate closed the address wraps at 1 MB; a new construction
    // opens it again.
    board->SetA20(false);
    EXPECT_EQ(0x11, flat.ReadFlat8(0x100000));
    FlatMemory again;
    EXPECT_EQ(0x22, flat.ReadFlat8(0x100000));
}

TEST_F(FlatMemoryTest, LastDoublewordOfTheAddressSpace) {
    // The firmware region is decoded again just below 4 GB.
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    board->PokePhys(vboard::kFirmwareEnd - 4, bytes, 4);
    FlatMemory flat;
    EXPECT_EQ(0x12345678u, flat.ReadFlat32(0xFFFFFFFCu));
    EXPECT_EQ(0x1234u, flat.ReadFlat16(0xFFFFFFFEu));
    EXPECT_EQ(0x12u, flat.ReadFlat8(0xFFFFFFFFu));
}

TEST_F(FlatMemoryTest, WritesAreLittleEndianAndUnaligned) {
    FlatMemory flat;
    flat.WriteFlat32(0x200001, 0xA1B2C3D4u);
    flat.WriteFlat16(0x200005, 0xE5F6);
    flat.WriteFlat8(0x200007, 0x07);
    const std::vector<uint8_t> expected = {0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5, 0x07};
    EXPECT_EQ(expected, board->PeekPhys(0x200001, 7));
    EXPECT_EQ(0xA1B2C3D4u, flat.ReadFlat32(0x200001));
    EXPECT_EQ(0xE5F6u, flat.ReadFlat16(0x200005));
}

TEST_F(FlatMemoryTest, SecondConstructionRepeatsTheFirst) {
    FlatMemory first;
    std::vector<hwtest::PortEvent> firstPorts = board->PortLog();
    std::vector<uint8_t> firstTable = board->gdtSeen;
    board->ClearLogs();

    FlatMemory second;
    EXPECT_EQ(firstPorts, board->PortLog());
    EXPECT_EQ(firstTable, board->gdtSeen);
    EXPECT_EQ(0x17, board->gdtrSeen[0]);
    EXPECT_TRUE(board->A20Open());
    EXPECT_TRUE(board->FlatMode());
    EXPECT_EQ(0u, board->MappedWindowCount());
}

}  // namespace

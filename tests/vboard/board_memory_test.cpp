// The board's memory rules: A20, the flat-mode switch, windows, the map.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "tests/support/bytes.h"  // little-endian fields
#include "vboard/board.h"

namespace vboard {
namespace {

const uint8_t kFlatData[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00};

// A GDT in host memory, reached by the board only through the physical
// address the operand names.
struct Gdt {
    uint8_t table[24] = {};
    uint8_t operand[6] = {};

    Gdt(Board& board, const uint8_t* descriptor10, uint16_t limit = 0x17, int32_t baseShift = 0) {
        memcpy(table + 16, descriptor10, 8);
        PutLe16At(operand, 0, limit);
        PutLe32At(operand, 2, board.PhysicalAddressOf(table, sizeof table) + static_cast<uint32_t>(baseShift));
    }
};

void SwitchToFlat(Board& board) {
    Gdt gdt(board, kFlatData);
    board.LoadFlatDescriptors(gdt.operand);
}

TEST(BoardMemory, A20GateWrapsAtOneMegabyteUntilPort92Bit1) {
    Board board;
    board.PokePhys8(0x000000, 0xAA);
    board.PokePhys8(0x100000, 0x55);
    SwitchToFlat(board);

    ASSERT_FALSE(board.A20Open());
    EXPECT_EQ(board.FlatRead(0x100000, 1), 0xAAu);
    board.FlatWrite(0x100001, 1, 0x11);
    EXPECT_EQ(board.PeekPhys8(0x000001), 0x11);

    board.PortOut(0x92, 1, 0x02);
    EXPECT_TRUE(board.A20Open());
    EXPECT_EQ(board.PortIn(0x92, 1), 0x02u);
    EXPECT_EQ(board.FlatRead(0x100000, 1), 0x55u);
    EXPECT_EQ(board.FlatRead(0x000000, 1), 0xAAu);
}

TEST(BoardMemory, FastResetThroughPort92IsAFault) {
    Board board;
    EXPECT_THROW(board.PortOut(0x92, 1, 0x03), MachineFault);
}

TEST(BoardMemory, FlatAccessBeforeTheSwitchFaults) {
    Board board;
    board.PortOut(0x92, 1, 0x02);
    EXPECT_THROW(board.FlatRead(0xF8000, 1), MachineFault);
    EXPECT_THROW(board.FlatWrite(0x1000, 4, 0), MachineFault);
    EXPECT_FALSE(board.FlatMode());
    SwitchToFlat(board);
    EXPECT_TRUE(board.FlatMode());
    EXPECT_NO_THROW(board.FlatRead(0xF8000, 1));
}

// Each door call that stands for a BIOS service or a DOS call.
struct ServiceCall {
    const char* name;
    void (*call)(Board& board);
};

const ServiceCall kServiceCalls[] = {
    {"INT 10h teletype", [](Board& b) { b.ConsolePutChar('x', 7); }},
    {"INT 10h cursor",
     [](Board& b) {
         ConsoleState state;
         b.GetConsoleState(state);
     }},
    {"INT 10h cells",
     [](Board& b) {
         char c = 'y';
         uint8_t attribute = 7;
         b.WriteConsoleCells(&c, &attribute, 1);
     }},
    {"INT 1Ah", [](Board& b) { b.ClockTicks(); }},
    {"INT 16h", [](Board& b) { b.PushKeystroke(0x1C0D); }},
    {"INT 21h 4400h",
     [](Board& b) {
         uint16_t info;
         b.GetDeviceInformation(1, info);
     }},
    {"INT 21h 3Dh", [](Board& b) { b.OpenFile("C:\\NONE.BIN", "rb"); }},
    {"INT 21h 41h", [](Board& b) { b.RemoveFile("C:\\NONE.BIN"); }},
    {"INT 21h 0Dh", [](Board& b) { b.ResetDisk(); }},
    {"INT 21h 4409h", [](Board& b) { b.IsRemoteDrive(0); }},
    {"INT 21h 35h, 25h", [](Board& b) { b.InstallCriticalErrorHandler(); }},
    {"INT 21h 25h", [](Board& b) { b.RestoreCriticalErrorHandler(); }},
    {"INT 21h 45h, 3Eh", [](Board& b) { b.CommitStandardOutput(); }},
    {"INT 21h 60h",
     [](Board& b) {
         char out[128];
         b.TrueName("C:\\X", out, sizeof out);
     }},
};

Profile BiosProfile(SegmentLimits limits) {
    Profile p = DefaultProfile();
    p.bios.segmentLimits = limits;
    return p;
}

TEST(BoardMemory, ABiosThatResetsSegmentLimitsUndoesTheSwitchAtEveryService) {
    for (const ServiceCall& c : kServiceCalls) {
        Board reset(BiosProfile(SegmentLimits::kReset));
        reset.PortOut(0x92, 1, 0x02);
        SwitchToFlat(reset);
        c.call(reset);
        EXPECT_FALSE(reset.FlatMode()) << c.name;
        try {
            reset.FlatRead(0xF8000, 1);
            ADD_FAILURE() << c.name << ": the flat read passed";
        } catch (const MachineFault& fault) {
            EXPECT_STREQ(fault.what(),
                         "a flat read at 000F8000h after a BIOS or DOS call set the FS limit back to 64 KB, "
                         "before a new switch")
                << c.name;
        }
        SwitchToFlat(reset);
        EXPECT_NO_THROW(reset.FlatRead(0xF8000, 1)) << c.name;

        Board kept(BiosProfile(SegmentLimits::kKept));
        SwitchToFlat(kept);
        c.call(kept);
        EXPECT_TRUE(kept.FlatMode()) << c.name;
    }
}

TEST(BoardMemory, FlatAccessRunningPast4GbFaults) {
    Board board;
    board.PortOut(0x92, 1, 0x02);
    SwitchToFlat(board);
    EXPECT_THROW(board.FlatRead(0xFFFFFFFE, 4), MachineFault);
    // the top of the 32-bit space decodes the firmware region: the reset vector's last bytes
    EXPECT_EQ(board.FlatRead(0xFFFFFFFC, 4), board.PeekPhys32(0xFFFFC));
    EXPECT_EQ(board.FlatRead(0xFFFFFFF0, 1), 0xEAu);  // JMP FAR at FFFF:0000
}

struct DescriptorCase {
    const char* name;
    uint8_t descriptor[8];
    uint16_t limit;
    int32_t baseShift;
    const char* diagnostic;  // part of the fault message; null: accepted
};

const DescriptorCase kDescriptorCases[] = {
    {"canonical", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00}, 0x17, 0, nullptr},
    {"accessed bit and 16-bit size are fine", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00}, 0x17, 0, nullptr},
    {"not present", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x12, 0xCF, 0x00}, 0x17, 0, "not present"},
    {"system descriptor", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x82, 0xCF, 0x00}, 0x17, 0, "system descriptor"},
    {"code segment", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x9A, 0xCF, 0x00}, 0x17, 0, "code segment"},
    {"expand-down", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x96, 0xCF, 0x00}, 0x17, 0, "expand-down"},
    {"read-only", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x90, 0xCF, 0x00}, 0x17, 0, "not writable"},
    {"base not zero", {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x92, 0xCF, 0x00}, 0x17, 0, "base is 00010000h"},
    {"base high byte", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x80}, 0x17, 0, "base is 80000000h"},
    {"byte granular", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0x4F, 0x00}, 0x17, 0, "byte granularity"},
    {"limit short", {0xFE, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00}, 0x17, 0, "FFFFEh pages"},
    {"limit nibble", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xC0, 0x00}, 0x17, 0, "0FFFFh pages"},
    {"GDTR limit misses 10h", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00}, 0x0F, 0, "does not cover selector 10h"},
    {"GDTR base off by 8", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00}, 0x17, 8, "descriptor"},
    {"GDTR base one MB off", {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00}, 0x17, 0x100000, "descriptor"},
};

class DescriptorLoad : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorLoad, OnlyAFlatWritableDataDescriptorAtItsPhysicalAddressIsAccepted) {
    const DescriptorCase& c = GetParam();
    Board board;
    board.PortOut(0x92, 1, 0x02);
    Gdt gdt(board, c.descriptor, c.limit, c.baseShift);
    if (c.diagnostic == nullptr) {
        board.LoadFlatDescriptors(gdt.operand);
        EXPECT_TRUE(board.FlatMode());
        return;
    }
    try {
        board.LoadFlatDescriptors(gdt.operand);
        FAIL() << "accepted";
    } catch (const MachineFault& fault) {
        EXPECT_NE(std::string(fault.what()).find(c.diagnostic), std::string::npos) << fault.what();
    }
    EXPECT_FALSE(board.FlatMode());
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptorLoad, ::testing::ValuesIn(kDescriptorCases),
                         [](const ::testing::TestParamInfo<DescriptorCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

TEST(BoardMemory, TheDescriptorTableIsReadWithTheA20Rule) {
    // A table above 1 MB is reached only with the gate open.
    Board board;
    uint8_t operand[6];
    PutLe16At(operand, 0, 0x17);
    PutLe32At(operand, 2, 0x300000);
    board.PokePhys(0x200010, kFlatData, 8);
    board.PokePhys(0x300010, kFlatData, 8);
    uint8_t garbage[8] = {};
    board.PokePhys(0x200010, garbage, 8);  // 300000h with bit 20 cleared
    EXPECT_THROW(board.LoadFlatDescriptors(operand), MachineFault);
    board.SetA20(true);
    EXPECT_NO_THROW(board.LoadFlatDescriptors(operand));
}

TEST(BoardMemory, WindowsMapProgramMemoryUntilTheNextDescriptorLoad) {
    Board board;
    uint8_t buffer[40];
    memset(buffer, 0x5A, sizeof buffer);
    uint32_t a = board.PhysicalAddressOf(buffer, sizeof buffer);
    EXPECT_GE(a, kScratchStart);
    EXPECT_LT(a + sizeof buffer, kConventionalEnd);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(board.PhysicalAddressOf(buffer + 32, 4), a + 32);  // inside the window: as seg x 16 + offset

    uint8_t other[3] = {1, 2, 3};
    uint32_t b = board.PhysicalAddressOf(other, sizeof other);
    EXPECT_GE(b, a + sizeof buffer);
    EXPECT_EQ(b % 16, 0u);

    EXPECT_EQ(board.PeekPhys8(a + 5), 0x5A);
    board.PokePhys8(a + 5, 0x77);
    EXPECT_EQ(buffer[5], 0x77);  // the board writes the program's own storage
    EXPECT_EQ(board.PeekPhys8(b + 2), 3);

    SwitchToFlat(board);
    EXPECT_EQ(board.MappedWindowCount(), 0u);
    EXPECT_EQ(board.PeekPhys8(a + 5), 0x00);  // plain conventional RAM again
}

TEST(BoardMemory, AddressMapRamRomAndUnmappedSpace) {
    Board board;  // 256 MB, configuration window at E0000000h
    board.PortOut(0x92, 1, 0x02);
    SwitchToFlat(board);
    struct {
        uint32_t address;
        bool writable;
        uint8_t initial;
    } const cases[] = {
        {0x00500, true, 0x00},   // conventional RAM
        {0xA0000, false, 0xFF},  // video memory: unmapped
        {0xC0000, false, 0xFF},  // upper memory area: ROM to the system, FFh where nothing is planted
        {0xDFFFF, false, 0xFF},    {0xE0000, false, 0xFF},  // firmware region: ROM to the system
        {0x100000, true, 0x00},                             // RAM above 1 MB
        {0x0FFFFFFF, true, 0x00},                           // the last byte of RAM
        {0x10000000, false, 0xFF},                          // above RAM
        {0xD0000000, false, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(board.FlatRead(c.address, 1), c.initial);
        board.FlatWrite(c.address, 1, 0x3C);
        EXPECT_EQ(board.FlatRead(c.address, 1), c.writable ? 0x3Cu : c.initial);
    }
    board.PokePhys8(0xE0000, 0x42);  // planting reaches the ROM
    EXPECT_EQ(board.FlatRead(0xE0000, 1), 0x42u);
    EXPECT_EQ(board.FlatRead(0xFFFE0000, 1), 0x42u);
    board.PokePhys8(0xD1000, 0x43);
    EXPECT_EQ(board.FlatRead(0xD1000, 1), 0x43u);
    EXPECT_EQ(board.FlatRead(0xFFFD1000, 1), 0xFFu);  // only the firmware region is decoded again
}

TEST(BoardMemory, WordAndDoublewordAccessesAreLittleEndian) {
    Board board;
    board.SetA20(true);
    SwitchToFlat(board);
    board.FlatWrite(0x123457, 4, 0x11223344);  // unaligned
    EXPECT_EQ(board.PeekPhys8(0x123457), 0x44);
    EXPECT_EQ(board.PeekPhys8(0x12345A), 0x11);
    EXPECT_EQ(board.FlatRead(0x123458, 2), 0x2233u);
}

TEST(BoardMemory, RealModeWordWritesUseSegmentTimes16AndTheGate) {
    Board board;
    board.WriteRealModeWord(0x0040, 0x0072, 0x1234);
    EXPECT_EQ(board.ResetFlagWord(), 0x1234);
    EXPECT_EQ(board.PeekPhys8(0x472), 0x34);
    board.WriteRealModeWord(0xFFFF, 0x0020, 0xBEEF);  // 100010h wraps to 10h with the gate closed
    EXPECT_EQ(board.PeekPhys8(0x10), 0xEF);
    board.SetA20(true);
    board.WriteRealModeWord(0xFFFF, 0x0030, 0xCAFE);
    EXPECT_EQ(board.PeekPhys8(0x100020), 0xFE);
    EXPECT_THROW(board.WriteRealModeWord(0x1000, 0xFFFF, 0), MachineFault);
}

TEST(BoardMemory, ResetJumpRecordsTheFlagAndEndsTheRun) {
    Board board;
    board.WriteRealModeWord(0x0040, 0x0072, 0x1234);
    EXPECT_THROW(board.JumpToResetVector(), WarmBootReached);
    EXPECT_TRUE(board.ResetJumped());
    EXPECT_TRUE(board.ResetFlagAtJump());

    Board cold;
    bool called = false;
    cold.SetResetHandler([&] {
        called = true;
        throw 7;
    });
    EXPECT_THROW(cold.JumpToResetVector(), int);
    EXPECT_TRUE(called);
    EXPECT_FALSE(cold.ResetFlagAtJump());
}

TEST(BoardMemory, TheFaultHandlerReceivesTheDiagnostic) {
    Board board;
    std::string seen;
    board.SetFaultHandler([&](const std::string& d) {
        seen = d;
        throw 1;
    });
    EXPECT_THROW(board.FlatRead(0xF0000, 1), int);
    EXPECT_NE(seen.find("000F0000h before the switch to flat real mode"), std::string::npos) << seen;
}

TEST(BoardMemory, ActiveBoardInstallsAndRemovesTheMachine) {
    Board board;
    {
        ActiveBoard active(board);
        EXPECT_EQ(&platform::CurrentMachine(), &board);
        platform::OutPort8(0x92, 0x02);
        EXPECT_TRUE(board.A20Open());
    }
    EXPECT_EQ(&platform::CurrentMachine(), &platform::MinimalMachine());
}

// A block read gives the bytes that one-byte flat reads give, across every
// edge of the map, with the A20 gate closed and open.
TEST(BoardMemory, FlatBlockReadsAsOneByteReads) {
    Board board;
    uint8_t program[64];
    for (uint32_t i = 0; i < sizeof program; ++i) program[i] = static_cast<uint8_t>(0xC0 + i);
    SwitchToFlat(board);
    const uint32_t window = board.PhysicalAddressOf(program, sizeof program);
    for (uint32_t i = 0; i < 0x40; ++i) {
        board.PokePhys8(0x0FFFE0 + i, static_cast<uint8_t>(0x40 + i));
        board.PokePhys8(0x1FFFE0 + i, static_cast<uint8_t>(0x80 + i));
        board.PokePhys8(0x07FFE0 + i, static_cast<uint8_t>(0x10 + i));
        board.PokePhys8(0x0DFFE0 + i, static_cast<uint8_t>(0x20 + i));
    }
    const uint32_t ramTop = *board.BoardProfile().ramMegabytes << 20;
    for (uint32_t i = 0; i < 0x10; ++i) {
        board.PokePhys8(0x300FF0 + i, static_cast<uint8_t>(0x60 + i));  // a page whose next one was never written
        board.PokePhys8(ramTop - 0x10 + i, static_cast<uint8_t>(0x70 + i));
    }
    const struct {
        uint32_t address;
        uint32_t count;
    } kRanges[] = {
        {0x00000, 0x100},   {0x07FF00, 0x200},  {window - 0x10, 0x60}, {0x9FFF0, 0x20},       {0x0DFFF0, 0x20},
        {0xE0000, 0x20000}, {0x0FFFF0, 0x40},   {0x1FFFF0, 0x40},      {0xFFFFFFF0, 0x10},    {0xFFFFFFF8, 0x10},
        {0xFFFDFFF0, 0x20}, {0x7FFFF0, 0x40},   {0x300FE0, 0x40},      {ramTop - 0x20, 0x40}, {0x0FF000, 0x3000},
        {0xBFFF0, 0x20},    {0xC0000, 0x40000},
    };
    for (bool a20 : {false, true}) {
        board.SetA20(a20);
        for (const auto& r : kRanges) {
            std::vector<uint8_t> block(r.count, 0x5A);
            board.FlatReadBlock(r.address, block.data(), r.count);
            for (uint32_t i = 0; i < r.count; ++i) {
                ASSERT_EQ(block[i], board.FlatRead(r.address + i, 1))
                    << "A20 " << a20 << ", block at " << std::hex << r.address << ", byte " << i;
            }
        }
    }
}

TEST(BoardMemory, FlatBlockReadBeforeTheSwitchFaults) {
    Board board;
    uint8_t byte = 0;
    EXPECT_NO_THROW(board.FlatReadBlock(0xF8000, &byte, 0));
    EXPECT_THROW(board.FlatReadBlock(0xF8000, &byte, 1), MachineFault);
}

TEST(BoardMemory, BlockPokesAsOneBytePokes) {
    Board byBlock;
    Board byByte;
    const struct {
        uint32_t address;
        uint32_t count;
    } kRanges[] = {
        {0x00010, 0x100},   {kScratchStart - 0x10, 0x20}, {0x9FFF0, 0x20}, {0xBFFF0, 0x20},
        {0xDFFF0, 0x20},    {0xE0000, 0x20000},           {0xFFFF0, 0x20}, {0xFFFDFFF0, 0x20},
        {0xFFFFFFF0, 0x10},
    };
    uint8_t value = 1;
    for (const auto& r : kRanges) {
        std::vector<uint8_t> bytes(r.count);
        for (uint8_t& b : bytes) b = value++;
        byBlock.PokePhys(r.address, bytes);
        for (uint32_t i = 0; i < r.count; ++i) byByte.PokePhys8(r.address + i, bytes[i]);
    }
    EXPECT_EQ(byBlock.PeekPhys(0, 0x110000), byByte.PeekPhys(0, 0x110000));
    EXPECT_EQ(byBlock.PeekPhys(kFirmwareAlias, kFirmwareSize), byByte.PeekPhys(kFirmwareAlias, kFirmwareSize));
}

// A board's memory is stored in the buffers of the last one destroyed: a
// board built after a used one is gone starts as the first board did.
TEST(BoardMemory, ANewBoardStartsFreshInTheStorageOfAUsedOne) {
    const uint32_t kSpan = 0x110000;  // the first megabyte and a little beyond
    std::vector<uint8_t> low, alias;
    {
        Board first;
        low = first.PeekPhys(0, kSpan);
        alias = first.PeekPhys(kFirmwareAlias, kFirmwareSize);
    }
    for (int round = 0; round < 2; ++round) {
        {
            Board used;
            used.PokePhys(0, std::vector<uint8_t>(kSpan, 0x5A));  // RAM, upper memory, firmware region
            used.PokePhys(0x00400000, std::vector<uint8_t>(16, 0x5A));
            ASSERT_EQ(used.PeekPhys8(0xF0000), 0x5A);
        }
        Board next;
        EXPECT_EQ(next.PeekPhys(0, kSpan), low);
        EXPECT_EQ(next.PeekPhys(kFirmwareAlias, kFirmwareSize), alias);
        EXPECT_EQ(next.PeekPhys8(0x00400000), 0x00);
        // Two boards at once each have storage of their own.
        Board other;
        other.PokePhys8(0x1000, 0x77);
        EXPECT_EQ(next.PeekPhys8(0x1000), low[0x1000]);
    }
}

}  // namespace
}  // namespace vboard

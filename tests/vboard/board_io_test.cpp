// Ports, PCI configuration (CF8h and the memory-mapped window), MSRs, CPUID,
// the keyboard buffer and the console of the board.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/bytes.h"  // little-endian fields
#include "vboard/board.h"

namespace vboard {
namespace {

constexpr uint32_t kEcam = 0xE0000000;  // the default board's window

uint32_t Cf8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    return 0x80000000u | (static_cast<uint32_t>(reg & 0xF00) << 16) | (static_cast<uint32_t>(bus) << 16) |
           (static_cast<uint32_t>(device) << 11) | (static_cast<uint32_t>(function) << 8) | (reg & 0xFC);
}

uint32_t ConfigRead(Board& board, uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, int width) {
    board.PortOut(0xCF8, 4, Cf8(bus, device, function, reg));
    return board.PortIn(static_cast<uint16_t>(0xCFC + (reg & 3)), width);
}

void EnableFlat(Board& board) {
    uint8_t table[24] = {};
    const uint8_t flat[8] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00};
    memcpy(table + 16, flat, 8);
    uint8_t operand[6];
    PutLe16At(operand, 0, 0x17);
    PutLe32At(operand, 2, board.PhysicalAddressOf(table, sizeof table));
    board.PortOut(0x92, 1, 0x02);
    board.LoadFlatDescriptors(operand);
}

struct ConfigCase {
    uint8_t bus, device, function;
    uint16_t reg;
    int width;
    uint32_t expected;
};

// The default board: 0:0.0 1022h:1480h, 0:14h.3 1022h:790Eh rev 51h, 0:18h.0 1022h:1200h.
const ConfigCase kConfigCases[] = {
    {0, 0, 0, 0x00, 4, 0x14801022},    {0, 0, 0, 0x00, 2, 0x1022},        {0, 0, 0, 0x02, 2, 0x1480},
    {0, 0, 0, 0x03, 1, 0x14},          {0, 0, 0, 0x08, 4, 0x06000000},    {0, 0, 0, 0x0E, 1, 0x80},
    {0, 0, 0, 0x0E, 2, 0x0080},        {0, 0x14, 3, 0x08, 4, 0x06010051}, {0, 0x14, 3, 0x0B, 1, 0x06},
    {0, 0x18, 0, 0x00, 4, 0x12001022}, {0, 0x18, 1, 0x00, 4, 0xFFFFFFFF},  // absent function
    {0, 0x01, 0, 0x00, 2, 0xFFFF},                                         // absent device
    {7, 0x00, 0, 0x0E, 1, 0xFF},                                           // absent bus
};

TEST(BoardPci, Cf8AndTheMemoryMappedWindowSeeTheSameSpaces) {
    Board board;
    EnableFlat(board);
    for (const ConfigCase& c : kConfigCases) {
        SCOPED_TRACE(testing::Message() << int(c.bus) << ":" << int(c.device) << "." << int(c.function) << " reg "
                                        << c.reg << " width " << c.width);
        EXPECT_EQ(ConfigRead(board, c.bus, c.device, c.function, c.reg, c.width), c.expected);
        uint32_t mmio = kEcam + (static_cast<uint32_t>(c.bus) << 20) + (static_cast<uint32_t>(c.device) << 15) +
                        (static_cast<uint32_t>(c.function) << 12) + c.reg;
        EXPECT_EQ(board.FlatRead(mmio, c.width), c.expected);
    }
}

TEST(BoardPci, DataPortWithoutTheEnableBitReadsAllOnes) {
    Board board;
    board.PortOut(0xCF8, 4, Cf8(0, 0, 0, 0) & 0x7FFFFFFF);
    EXPECT_EQ(board.PortIn(0xCFC, 4), 0xFFFFFFFFu);
    EXPECT_EQ(board.PortIn(0xCF8, 4), 0x00000000u);
}

TEST(BoardPci, WritesReachTheirByteLaneAndIdentityRegistersStayReadOnly) {
    Board board;
    EnableFlat(board);
    board.PortOut(0xCF8, 4, Cf8(0, 0, 0, 0x40));
    board.PortOut(0xCFE, 1, 0xAB);  // register 42h
    EXPECT_EQ(ConfigRead(board, 0, 0, 0, 0x40, 4), 0x00AB0000u);
    board.PortOut(0xCF8, 4, Cf8(0, 0, 0, 0x44));
    board.PortOut(0xCFD, 2, 0x1234);  // registers 45h-46h
    EXPECT_EQ(board.FlatRead(kEcam + 0x44, 4), 0x00123400u);
    board.FlatWrite(kEcam + 0x48, 4, 0xCAFEF00D);
    EXPECT_EQ(ConfigRead(board, 0, 0, 0, 0x48, 4), 0xCAFEF00Du);

    board.PortOut(0xCF8, 4, Cf8(0, 0, 0, 0));
    board.PortOut(0xCFC, 4, 0xDEADBEEF);
    board.FlatWrite(kEcam + 0x0E, 1, 0x00);
    EXPECT_EQ(ConfigRead(board, 0, 0, 0, 0, 4), 0x14801022u);
    EXPECT_EQ(ConfigRead(board, 0, 0, 0, 0x0E, 1), 0x80u);
    ASSERT_NE(board.PciFunction(0, 0, 0), nullptr);
    EXPECT_EQ((*board.PciFunction(0, 0, 0))[0x42], 0xAB);
    EXPECT_EQ(board.PciFunction(0, 1, 0), nullptr);
}

TEST(BoardPci, ExtendedRegisterBitsCountOnlyWithTheMsrBit) {
    Board board;
    EnableFlat(board);
    board.FlatWrite(kEcam + (0x18 << 15) + 0x104, 4, 0x11111111);  // extended register 104h
    board.FlatWrite(kEcam + (0x18 << 15) + 0x004, 4, 0x00000004);  // register 04h

    EXPECT_EQ(ConfigRead(board, 0, 0x18, 0, 0x104, 4), 0x00000004u);  // bits 27-24 ignored

    RegisterSet regs{0, 0, 0xC001001F, 0};
    board.ReadMsr(regs, 0, 0);
    regs.edx |= 1u << 14;  // MSR bit 46
    board.WriteMsr(regs, 0, 0);
    EXPECT_EQ(ConfigRead(board, 0, 0x18, 0, 0x104, 4), 0x11111111u);
    EXPECT_EQ(ConfigRead(board, 0, 0x18, 0, 0x004, 4), 0x00000004u);
    EXPECT_EQ(board.PciConfigAddressRegister(), 0x8000C004u);
}

TEST(BoardPci, NoWindowWithoutEcamBase) {
    Profile p = DefaultProfile();
    p.pci.ecamBase.reset();
    Board board(p);
    EnableFlat(board);
    EXPECT_EQ(board.FlatRead(kEcam, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ConfigRead(board, 0, 0, 0, 0, 4), 0x14801022u);
}

TEST(BoardPorts, DisplayRefreshAndUnclaimedPorts) {
    Board board;
    EXPECT_EQ(board.PortIn(0x3DA, 1), 0x00u);
    uint32_t first = board.PortIn(0x61, 1) & 0x10;
    uint32_t second = board.PortIn(0x61, 1) & 0x10;
    uint32_t third = board.PortIn(0x61, 1) & 0x10;
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(board.PortIn(0x80, 1), 0xFFu);
    EXPECT_EQ(board.PortIn(0x70, 2), 0xFFFFu);

    Profile p = DefaultProfile();
    p.displayStatus.reset();
    Board headless(p);
    EXPECT_EQ(headless.PortIn(0x3DA, 1), 0xFFu);
}

TEST(BoardPorts, TheTraceRecordsEveryAccess) {
    Board board;
    board.PortOut(0x92, 1, 0x02);
    board.PortIn(0x3DA, 1);
    board.PortOut(0xCF8, 4, 0x80000000);
    ASSERT_EQ(board.PortTrace().size(), 3u);
    EXPECT_TRUE(board.PortTrace()[0].write);
    EXPECT_EQ(board.PortTrace()[0].port, 0x92);
    EXPECT_EQ(board.PortTrace()[0].value, 0x02u);
    EXPECT_FALSE(board.PortTrace()[1].write);
    EXPECT_EQ(board.PortTrace()[2].width, 4);
    board.ClearPortTrace();
    EXPECT_TRUE(board.PortTrace().empty());
}

TEST(BoardProcessor, MsrsRecordTheAccessValuesAndUnknownOnesFault) {
    Board board;
    RegisterSet regs{0x89ABCDEF, 0, 0xC001001F, 0x01234567};
    board.WriteMsr(regs, 0x11112222, 0x33334444);
    EXPECT_EQ(board.Msr(0xC001001F), 0x0123456789ABCDEFull);
    RegisterSet back{0, 0x55, 0xC001001F, 0};
    board.ReadMsr(back, 0x5555, 0x6666);
    EXPECT_EQ(back.eax, 0x89ABCDEFu);
    EXPECT_EQ(back.edx, 0x01234567u);
    EXPECT_EQ(back.ebx, 0x55u);
    ASSERT_EQ(board.MsrLog().size(), 2u);
    EXPECT_TRUE(board.MsrLog()[0].write);
    EXPECT_EQ(board.MsrLog()[0].esi, 0x11112222u);
    EXPECT_EQ(board.MsrLog()[0].edi, 0x33334444u);
    EXPECT_EQ(board.MsrLog()[1].esi, 0x5555u);

    RegisterSet unknown{0, 0, 0x1B, 0};
    EXPECT_THROW(board.ReadMsr(unknown, 0, 0), MachineFault);
}

TEST(BoardProcessor, CpuidAnswersTheVendorAndZerosForUnknownLeaves) {
    Board board;
    RegisterSet r{0, 0, 0, 0};
    board.Cpuid(r);
    char vendor[13] = {};
    memcpy(vendor, &r.ebx, 4);
    memcpy(vendor + 4, &r.edx, 4);
    memcpy(vendor + 8, &r.ecx, 4);
    EXPECT_STREQ(vendor, "AuthenticAMD");
    RegisterSet high{0x40000000, 1, 1, 1};
    board.Cpuid(high);
    EXPECT_EQ(high.eax | high.ebx | high.ecx | high.edx, 0u);
    board.SetCpuid(0x40000000, RegisterSet{1, 2, 3, 4});
    high.eax = 0x40000000;
    board.Cpuid(high);
    EXPECT_EQ(high.edx, 4u);
}

TEST(BoardBios, KeyboardBufferHoldsSixteenKeys) {
    Board board;
    for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(board.PushKeystroke(static_cast<uint16_t>(0x1E61 + i)) & 0xFF, 0);
    EXPECT_EQ(board.PushKeystroke(0x1C0D) & 0xFF, 1);
    ASSERT_EQ(board.KeyboardBuffer().size(), 16u);
    EXPECT_EQ(board.KeyboardBuffer().front(), 0x1E61);
}

TEST(BoardConsole, TeletypeMovesTheCursorAndKeepsTheText) {
    Board board;
    const char* text = "AB\r\nC\n";
    for (const char* p = text; *p; ++p) board.ConsolePutChar(*p, 0x0E);
    EXPECT_EQ(board.ScreenText(), "AB\nC\n");
    ASSERT_EQ(board.ConsoleOutput().size(), 6u);
    EXPECT_EQ(board.ConsoleOutput()[0].attribute, 0x0E);
    ConsoleState s;
    board.GetConsoleState(s);
    EXPECT_EQ(s.cursorRow, 2);
    EXPECT_EQ(s.cursorColumn, 1);  // LF alone keeps the column
    EXPECT_EQ(board.Screen().Cell(0, 0).c, 'A');
    EXPECT_EQ(board.Screen().Cell(1, 1).c, ' ');
    EXPECT_EQ(board.Screen().Cell(0, 1).c, 'C');

    s.cursorRow = 24;
    board.SetConsoleState(s);
    board.ConsolePutChar('\n', 0x07);  // scrolls
    EXPECT_EQ(board.Screen().Cell(0, 0).c, 'C');
}

}  // namespace
}  // namespace vboard

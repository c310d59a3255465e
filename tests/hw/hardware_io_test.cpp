// HardwareIo on the virtual board: construction (base probe, AMD extended
// configuration), CF8h and memory-mapped configuration access, the MSR and
// physical memory blocks.
#include "hw/hardware_io.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_board.h"

namespace {

using hwtest::BoardTest;
using hwtest::In;
using hwtest::Out;
using hwtest::PciFunction;
using hwtest::PortEvent;

constexpr uint32_t kNbConfigMsr = 0xC001001Fu;
constexpr uint64_t kBit46 = 1ull << 46;
constexpr uint64_t kBit50 = 1ull << 50;

std::string WithEcam(uint32_t base, const std::string& functions) {
    char text[64];
    snprintf(text, sizeof text, "[pci]\necam_base = 0x%08X\n", base);
    return std::string(hwtest::kRam16) + text + functions;
}

// ---- The base probe -------------------------------------------------------------

struct ProbeCase {
    const char* name;
    bool window;  // the board has a memory-mapped window
    uint32_t windowBase;
    int device;  // bus 0 device of the only function, -1 for none
    uint32_t expectedBase;
    std::vector<uint32_t> expectedReads;  // flat doubleword reads, in order
};

std::vector<uint32_t> CandidatesDownTo(uint32_t last, uint32_t offset) {
    std::vector<uint32_t> out;
    for (uint32_t c = 0xFE000000u; c >= last; c -= 0x02000000u) out.push_back(c + offset);
    return out;
}

std::vector<ProbeCase> ProbeCases() {
    std::vector<uint32_t> laterCandidate = CandidatesDownTo(0xE2000000u, 0);
    laterCandidate.push_back(0xE0000000u);
    laterCandidate.push_back(0xE0000008u);
    return {
        {"FirstCandidate", true, 0xFE000000u, 0, 0xFE000000u, {0xFE000000u, 0xFE000008u}},
        {"FirstAnsweringDeviceIsUsed", true, 0xFE000000u, 3, 0xFE000000u, {0xFE018000u, 0xFE018008u}},
        {"LaterCandidate", true, 0xE0000000u, 0, 0xE0000000u, laterCandidate},
        // B0000000h is below the last candidate: no base is known, not an untested one.
        {"WindowBelowTheCandidates", true, 0xB0000000u, 0, 0xFFFFFFFFu, CandidatesDownTo(0xB2000000u, 0)},
        {"NoWindow", false, 0, 0, 0xFFFFFFFFu, CandidatesDownTo(0xB2000000u, 0)},
        {"NoDevice", true, 0xFE000000u, -1, 0xFFFFFFFFu, {}},
    };
}

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeTest : public BoardTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, FindsTheBaseWithTheFewestReads) {
    const ProbeCase& c = GetParam();
    std::string functions = c.device < 0 ? "" : PciFunction(0, c.device, 0, 0x1022, 0x1480, 0x060000);
    Use(c.window ? WithEcam(c.windowBase, functions) : std::string(hwtest::kRam16) + functions);

    HardwareIo io;
    EXPECT_EQ(c.expectedBase, io.pciExpressBase);
    std::vector<uint32_t> reads;
    for (const hwtest::FlatAccess& a : board->flatLog) {
        EXPECT_FALSE(a.write);
        EXPECT_EQ(4, a.width);
        reads.push_back(a.address);
    }
    EXPECT_EQ(c.expectedReads, reads);
}

INSTANTIATE_TEST_SUITE_P(Hw, ProbeTest, ::testing::ValuesIn(ProbeCases()),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST_F(BoardTest, ProbeWalksEveryBusAndDeviceWhenNoneAnswers) {
    Use(WithEcam(0xFE000000u, ""));
    HardwareIo io;
    std::vector<PortEvent> addresses = board->AtPort(0xCF8);
    // 256 buses x 32 devices, then the AMD check at 0:18h.0.
    ASSERT_EQ(256u * 32u + 1u, addresses.size());
    EXPECT_EQ(Out(0xCF8, 4, 0x80000000u), addresses.front());
    EXPECT_EQ(Out(0xCF8, 4, 0x80FFF800u), addresses[256 * 32 - 1]);
    EXPECT_EQ(Out(0xCF8, 4, 0x8000C000u), addresses.back());

    // Without a base the memory-mapped reads give all ones and touch nothing.
    board->ClearLogs();
    EXPECT_EQ(0xFFFFFFFFu, io.EcamRead32(0, 0, 0, 0));
    EXPECT_EQ(0xFFFFu, io.EcamRead16(0, 0, 0, 2));
    EXPECT_EQ(0xFFu, io.EcamRead8(0, 0, 0, 1));
    EXPECT_TRUE(board->flatLog.empty());
}

// ---- AMD extended configuration ------------------------------------------------------

struct AmdCase {
    const char* name;
    uint16_t vendor;
    uint16_t deviceId;
    bool enables;
};

void PrintTo(const AmdCase& c, std::ostream* os) { *os << c.name; }

class AmdConfigTest : public BoardTest, public ::testing::WithParamInterface<AmdCase> {};

TEST_P(AmdConfigTest, OnlyTheNorthbridgeIdSetsBit46) {
    const AmdCase& c = GetParam();
    Use(std::string(hwtest::kRam16) + PciFunction(0, 0x18, 0, c.vendor, c.deviceId));
    const uint64_t before = 0x0000000012345678ull | kBit50;
    board->SetMsr(kNbConfigMsr, before);

    HardwareIo io;
    const std::vector<vboard::MsrAccess>& log = board->MsrLog();
    if (!c.enables) {
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(before, board->Msr(kNbConfigMsr));
        return;
    }
    ASSERT_EQ(2u, log.size());
    EXPECT_FALSE(log[0].write);
    EXPECT_TRUE(log[1].write);
    EXPECT_EQ(kNbConfigMsr, log[0].msr);
    EXPECT_EQ(kNbConfigMsr, log[1].msr);
    EXPECT_EQ(before | kBit46, log[1].value);
    EXPECT_EQ(before | kBit46, board->Msr(kNbConfigMsr));
    // The access values: EDI the processor's code for protected MSRs, ESI 0.
    for (const vboard::MsrAccess& a : log) {
        EXPECT_EQ(0u, a.esi);
        EXPECT_EQ(0x9C5A203Au, a.edi);
    }

    // A second construction changes nothing more.
    HardwareIo again;
    EXPECT_EQ(before | kBit46, board->Msr(kNbConfigMsr));
    EXPECT_EQ(io.pciExpressBase, again.pciExpressBase);
}

INSTANTIATE_TEST_SUITE_P(Hw, AmdConfigTest,
                         ::testing::Values(AmdCase{"Northbridge", 0x1022, 0x1200, true},
                                           AmdCase{"OtherAmdDevice", 0x1022, 0x1480, false},
                                           AmdCase{"OtherVendor", 0x8086, 0x1200, false}),
                         [](const ::testing::TestParamInfo<AmdCase>& info) { return info.param.name; });

TEST_F(BoardTest, NoNorthbridgeNoMsrAccess) {
    Use(hwtest::kRam16);
    HardwareIo io;
    EXPECT_TRUE(board->MsrLog().empty());
}

TEST_F(BoardTest, ClearNbConfigBit50KeepsTheOtherBits) {
    Use(hwtest::kRam16);
    HardwareIo io;
    board->SetMsr(kNbConfigMsr, kBit50 | kBit46 | 0xFFull);
    io.ClearNbConfigBit50();
    EXPECT_EQ(kBit46 | 0xFFull, board->Msr(kNbConfigMsr));

    RegisterSet regs = {0xAAAAAAAAu, 0xBBBBBBBBu, kNbConfigMsr, 0};
    const size_t accesses = board->MsrLog().size();
    io.ReadMsr(regs);  // always true: what it read is the check
    ASSERT_EQ(accesses + 1, board->MsrLog().size());
    EXPECT_FALSE(board->MsrLog().back().write);
    EXPECT_EQ(kNbConfigMsr, board->MsrLog().back().msr);
    EXPECT_EQ(0xFFu, regs.eax);
    EXPECT_EQ(static_cast<uint32_t>(kBit46 >> 32), regs.edx);
    EXPECT_EQ(0xBBBBBBBBu, regs.ebx);
    EXPECT_EQ(kNbConfigMsr, regs.ecx);
}

// ---- CF8h configuration access ------------------------------------------------------

struct Cf8Case {
    uint8_t bus, device, function;
    uint16_t reg;
    uint32_t address;
    uint16_t dataPort;
};

const Cf8Case kCf8Cases[] = {
    {0x00, 0x18, 3, 0x104, 0x8100C304u, 0xCFC}, {0x00, 0x18, 0, 0x000, 0x8000C000u, 0xCFC},
    {0x00, 0x00, 0, 0x00E, 0x8000000Cu, 0xCFE}, {0x01, 0x02, 3, 0x10A, 0x81011308u, 0xCFE},
    {0xFF, 0x1F, 7, 0xFFF, 0x8FFFFFFCu, 0xCFF},
};

TEST_F(BoardTest, PciConfigAddressComposition) {
    Use(hwtest::kRam16);
    HardwareIo io;
    for (const Cf8Case& c : kCf8Cases) {
        SCOPED_TRACE(c.address);
        io.MakePciConfigAddress(c.bus, c.device, c.function, c.reg);
        EXPECT_EQ(c.address, io.pciConfigAddress);
        EXPECT_EQ(c.dataPort, io.pciDataPort);

        // The bus/device/function word form composes the same.
        uint16_t word = static_cast<uint16_t>((c.bus << 8) | (c.device << 3) | c.function);
        board->ClearLogs();
        io.PciRead8(word, c.reg);
        ASSERT_EQ(2u, board->PortLog().size());
        EXPECT_EQ(Out(0xCF8, 4, c.address), board->PortLog()[0]);
        EXPECT_EQ(c.dataPort, board->PortLog()[1].port);
    }
}

TEST_F(BoardTest, PciAccessWidthsAndValues) {
    Use(std::string(hwtest::kRam16) + PciFunction(0, 2, 0, 0x10EC, 0x8168, 0x020000));
    HardwareIo io;
    board->ClearLogs();

    EXPECT_EQ(0x816810ECu, io.PciRead32(0, 2, 0, 0));
    EXPECT_EQ(0x8168u, io.PciRead16(0, 2, 0, 2));
    EXPECT_EQ(0x02u, io.PciRead8(0, 2, 0, 0x0B));
    io.PciWrite32(0, 2, 0, 0x40, 0x11223344u);
    io.PciWrite16(0, 2, 0, 0x42, 0xAABB);
    io.PciWrite8(0, 2, 0, 0x41, 0xCC);
    const std::vector<PortEvent> expected = {
        Out(0xCF8, 4, 0x80001000u), In(0xCFC, 4, 0x816810ECu), Out(0xCF8, 4, 0x80001000u), In(0xCFE, 2, 0x8168u),
        Out(0xCF8, 4, 0x80001008u), In(0xCFF, 1, 0x02u),       Out(0xCF8, 4, 0x80001040u), Out(0xCFC, 4, 0x11223344u),
        Out(0xCF8, 4, 0x80001040u), Out(0xCFE, 2, 0xAABBu),    Out(0xCF8, 4, 0x80001040u), Out(0xCFD, 1, 0xCCu),
    };
    EXPECT_EQ(expected, board->PortLog());
    EXPECT_EQ(0xAABBCC44u, io.PciRead32(static_cast<uint16_t>(0x0010), 0x40));
    // An absent function reads all ones.
    EXPECT_EQ(0xFFFFFFFFu, io.PciRead32(0, 3, 0, 0));
}

TEST_F(BoardTest, PciSpaceDumpAndLoad) {
    Use(std::string(hwtest::kRam16) + PciFunction(0, 2, 0, 0x10EC, 0x8168, 0x020000));
    HardwareIo io;
    uint32_t data[64];
    for (uint32_t k = 0; k < 64; ++k) data[k] = 0x01010101u * k;
    board->ClearLogs();
    io.WritePciSpace256(static_cast<uint16_t>(0x0010), data);
    std::vector<PortEvent> addresses = board->AtPort(0xCF8);
    ASSERT_EQ(64u, addresses.size());
    EXPECT_EQ(Out(0xCF8, 4, 0x80001000u), addresses.front());
    EXPECT_EQ(Out(0xCF8, 4, 0x800010FCu), addresses.back());

    uint32_t dump[64];
    io.ReadPciSpace256(0, 2, 0, dump);
    EXPECT_EQ(0x816810ECu, dump[0]);  // identity registers are read-only
    EXPECT_EQ(data[0x10], dump[0x10]);
    EXPECT_EQ(data[63], dump[63]);
}

// ---- Memory-mapped configuration ---------------------------------------------------------

class EcamTest : public BoardTest {
protected:
    void SetUp() override {
        Use(WithEcam(0xE0000000u, PciFunction(0, 0, 0, 0x1022, 0x1480) + PciFunction(1, 2, 3, 0x1022, 0x43BA)));
        io = std::make_unique<HardwareIo>();
        ASSERT_EQ(0xE0000000u, io->pciExpressBase);
        vboard::PciConfigSpace* space = board->PciFunction(1, 2, 3);
        ASSERT_NE(nullptr, space);
        const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
        std::copy(bytes, bytes + 4, space->begin() + 0x108);
        board->ClearLogs();
    }
    uint32_t ConfigDword(uint16_t reg) { return Le32At(board->PciFunction(1, 2, 3)->data() + reg); }
    std::unique_ptr<HardwareIo> io;
};

TEST_F(EcamTest, AddressAndLane) {
    EXPECT_TRUE(io->MakeEcamAddress(1, 2, 3, 0x10A));
    EXPECT_EQ(0xE0113108u, io->ecamAddress);
    EXPECT_EQ(2, io->ecamByteLane);
}

TEST_F(EcamTest, ReadsTakeOneAlignedDoubleword) {
    struct Case {
        uint16_t reg;
        int width;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x108, 4, 0x44332211u}, {0x10B, 4, 0x44332211u}, {0x108, 2, 0x2211u}, {0x109, 2, 0x4433u},
        {0x10A, 2, 0x4433u},     {0x10B, 2, 0x4433u},     {0x108, 1, 0x11u},   {0x109, 1, 0x22u},
        {0x10A, 1, 0x33u},       {0x10B, 1, 0x44u},       {0x000, 2, 0x1022u}, {0x002, 2, 0x43BAu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reg " << c.reg << " width " << c.width);
        board->ClearLogs();
        uint32_t value = c.width == 4   ? io->EcamRead32(1, 2, 3, c.reg)
                         : c.width == 2 ? io->EcamRead16(1, 2, 3, c.reg)
                                        : io->EcamRead8(1, 2, 3, c.reg);
        EXPECT_EQ(c.expected, value);
        ASSERT_EQ(1u, board->flatLog.size());
        EXPECT_EQ(0xE0113000u + (c.reg & 0xFFCu), board->flatLog[0].address);
        EXPECT_EQ(4, board->flatLog[0].width);
    }
}

TEST_F(EcamTest, NarrowWritesChangeOnlyTheirLane) {
    struct Case {
        uint16_t reg;
        int width;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x10B, 1, 0xAB, 0xAB332211u},        {0x108, 1, 0xAB, 0x443322ABu},
        {0x109, 1, 0xAB, 0x4433AB11u},        {0x108, 2, 0xBEEF, 0x4433BEEFu},
        {0x10A, 2, 0xBEEF, 0xBEEF2211u},      {0x109, 2, 0xBEEF, 0xBEEF2211u},  // any lane but 0 is the high half
        {0x108, 4, 0xCAFEF00Du, 0xCAFEF00Du},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reg " << c.reg << " width " << c.width);
        const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
        std::copy(bytes, bytes + 4, board->PciFunction(1, 2, 3)->begin() + 0x108);
        bool done = c.width == 4   ? io->EcamWrite32(1, 2, 3, c.reg, c.value)
                    : c.width == 2 ? io->EcamWrite16(1, 2, 3, c.reg, static_cast<uint16_t>(c.value))
                                   : io->EcamWrite8(1, 2, 3, c.reg, static_cast<uint8_t>(c.value));
        EXPECT_TRUE(done);
        EXPECT_EQ(c.expected, ConfigDword(0x108));
    }
}

TEST_F(EcamTest, WritesAreRefusedWithoutABase) {
    io->pciExpressBase = HardwareIo::kNoPciExpressBase;
    std::vector<uint32_t> data(1024, 0x5A5A5A5Au);
    EXPECT_FALSE(io->MakeEcamAddress(1, 2, 3, 0x108));
    EXPECT_FALSE(io->EcamWrite8(1, 2, 3, 0x108, 0));
    EXPECT_FALSE(io->EcamWrite16(1, 2, 3, 0x108, 0));
    EXPECT_FALSE(io->EcamWrite32(1, 2, 3, 0x108, 0));
    EXPECT_FALSE(io->WriteEcamSpace4K(1, 2, 3, data.data()));
    EXPECT_TRUE(board->flatLog.empty());
    EXPECT_EQ(0x44332211u, ConfigDword(0x108));
}

TEST_F(EcamTest, SpaceDumpAndLoad) {
    std::vector<uint32_t> data(1024);
    for (uint32_t k = 0; k < 1024; ++k) data[k] = 0x00010001u * k;
    EXPECT_TRUE(io->WriteEcamSpace4K(1, 2, 3, data.data()));
    EXPECT_EQ(data[0x108 / 4], ConfigDword(0x108));
    EXPECT_EQ(data[1023], ConfigDword(0xFFC));

    std::vector<uint32_t> dump(1024);
    EXPECT_TRUE(io->ReadEcamSpace4K(1, 2, 3, dump.data()));
    EXPECT_EQ(0x43BA1022u, dump[0]);
    EXPECT_EQ(data[1023], dump[1023]);
    uint32_t low[64];
    EXPECT_TRUE(io->ReadEcamSpace256(1, 2, 3, low));
    EXPECT_EQ(dump[63], low[63]);
}

// ---- Physical memory blocks ---------------------------------------------------------------

TEST_F(BoardTest, PhysBlocksMoveBytesInAscendingOrder) {
    Use(hwtest::kRam16);
    HardwareIo io;
    uint8_t data[256];
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(255 - i);
    board->ClearLogs();
    io.WritePhysBlock256(0x300000, data);  // always true: the accesses are the check
    ASSERT_EQ(256u, board->flatLog.size());
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(0x300000u + i, board->flatLog[i].address);
        EXPECT_EQ(1, board->flatLog[i].width);
    }
    uint8_t back[256] = {};
    io.ReadPhysBlock(0x300000, back, 256);
    EXPECT_EQ(0, memcmp(data, back, 256));
    uint8_t one[2] = {0xEE, 0xEE};
    io.ReadPhysBlock(0x3000FF, one, 1);
    EXPECT_EQ(0x00, one[0]);
    EXPECT_EQ(0xEE, one[1]);

    board->ClearLogs();
    io.WritePhys16(0x300010, 0x1234);
    io.WritePhys32(0x300012, 0x89ABCDEFu);
    io.WritePhys8(0x300016, 0x5A);
    // one access each, of its own width
    ASSERT_EQ(3u, board->flatLog.size());
    EXPECT_EQ(2, board->flatLog[0].width);
    EXPECT_EQ(4, board->flatLog[1].width);
    EXPECT_EQ(1, board->flatLog[2].width);
    EXPECT_EQ(0xCDEF1234u, io.ReadPhys32(0x300010));
    EXPECT_EQ(0x89ABu, io.ReadPhys16(0x300014));
    EXPECT_EQ(0x5Au, io.ReadPhys8(0x300016));
}

}  // namespace

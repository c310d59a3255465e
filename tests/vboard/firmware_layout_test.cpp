// What the board's firmware leaves in memory: identity record, ACPI tables,
// planted bytes.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/bytes.h"  // little-endian fields
#include "vboard/board.h"

namespace vboard {
namespace {

uint8_t Sum(const std::vector<uint8_t>& bytes) {
    uint8_t s = 0;
    for (uint8_t b : bytes) s = static_cast<uint8_t>(s + b);
    return s;
}

Profile Parse(const std::string& text) {
    Profile p;
    std::string error;
    EXPECT_TRUE(LoadProfile(text, "", p, error)) << error;
    return p;
}

TEST(FirmwareLayout, IdentityRecordFieldsAtTheirOffsets) {
    Board board;
    std::vector<uint8_t> r = board.PeekPhys(0xF8000, 64);
    EXPECT_EQ(std::string(r.begin(), r.begin() + 8), "$CN1368$");
    EXPECT_EQ(r[8], 2);
    EXPECT_EQ(r[9], 64);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[10])), "TVR-B450 GAMING");
    EXPECT_EQ(r[10 + 15], 0);  // NUL padding
    EXPECT_EQ(r[41], 0);
    EXPECT_EQ(r[42], 'P');
    EXPECT_EQ(r[43], 1);
    EXPECT_EQ(r[44], 70);
    EXPECT_EQ(r[45], '0');
    EXPECT_EQ(Le16At(r.data() + 46), 2021);
    EXPECT_EQ(r[48], 3);
    EXPECT_EQ(r[49], 3);
    EXPECT_EQ(std::string(r.begin() + 50, r.begin() + 55), "AB12C");
    EXPECT_EQ(r[55], 1);
    EXPECT_EQ(r[56], 50);
    for (int i = 57; i < 63; ++i) EXPECT_EQ(r[i], 0) << i;
    EXPECT_EQ(Sum(r), 0);
}

TEST(FirmwareLayout, BadChecksumAndEmptyRevision) {
    Board board(
        Parse("[identity]\nbad_checksum = true\nrevision = \"\"\nmodel = \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"\n"));
    std::vector<uint8_t> r = board.PeekPhys(0xF8000, 64);
    EXPECT_NE(Sum(r), 0);
    EXPECT_EQ(r[45], 0);
    EXPECT_EQ(std::string(r.begin() + 10, r.begin() + 42), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

TEST(FirmwareLayout, DecoyProfilePlantsABadRecordAheadOfTheGoodOne) {
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfileFile(std::string(TOVRIN_SOURCE_DIR) + "/boards/decoy-identity.toml", p, error)) << error;
    Board board(p);
    std::vector<uint32_t> found;
    for (uint32_t a = kFirmwareStart; a + 8 <= kFirmwareEnd; ++a) {
        if (memcmp(board.PeekPhys(a, 8).data(), "$CN1368$", 8) == 0) found.push_back(a);
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(Sum(board.PeekPhys(found[0], 64)), 0);
    EXPECT_EQ(Sum(board.PeekPhys(found[1], 64)), 0);
}

struct AcpiView {
    uint32_t rsdp, rsdt, fadt;
};

// Follows the tables as a reader of firmware memory would, checking each.
AcpiView WalkAcpi(Board& board, uint32_t rsdpAddress, uint8_t revision) {
    AcpiView v{rsdpAddress, 0, 0};
    std::vector<uint8_t> rsdp = board.PeekPhys(rsdpAddress, 36);
    EXPECT_EQ(std::string(rsdp.begin(), rsdp.begin() + 8), "RSD PTR ");
    EXPECT_EQ(Sum(std::vector<uint8_t>(rsdp.begin(), rsdp.begin() + 20)), 0);
    EXPECT_EQ(rsdp[15], revision);
    if (revision == 2) {
        EXPECT_EQ(Le32At(rsdp.data() + 20), 36u);
        EXPECT_EQ(Sum(rsdp), 0);
    }
    v.rsdt = Le32At(rsdp.data() + 16);
    std::vector<uint8_t> rsdt = board.PeekPhys(v.rsdt, Le32At(board.PeekPhys(v.rsdt, 8).data() + 4));
    EXPECT_EQ(std::string(rsdt.begin(), rsdt.begin() + 4), "RSDT");
    EXPECT_EQ(Sum(rsdt), 0);
    for (uint32_t off = 36; off + 4 <= rsdt.size(); off += 4) {
        uint32_t t = Le32At(rsdt.data() + off);
        std::vector<uint8_t> header = board.PeekPhys(t, 36);
        std::vector<uint8_t> table = board.PeekPhys(t, Le32At(header.data() + 4));
        EXPECT_EQ(Sum(table), 0) << std::string(header.begin(), header.begin() + 4);
        if (memcmp(header.data(), "FACP", 4) == 0) v.fadt = t;
    }
    return v;
}

TEST(FirmwareLayout, AcpiTablesRevisionZeroInHighRam) {
    Board board;
    AcpiView v = WalkAcpi(board, 0xF6A00, 0);
    ASSERT_NE(v.fadt, 0u);
    EXPECT_GE(v.rsdt, kHighRamStart);  // above 1 MB: only reachable with A20 open
    std::vector<uint8_t> fadt = board.PeekPhys(v.fadt, 116);
    EXPECT_EQ(Le32At(fadt.data() + 4), 116u);
    EXPECT_EQ(Le32At(fadt.data() + 48), 0xB2u);  // SMI_CMD
    uint32_t facs = Le32At(fadt.data() + 36), dsdt = Le32At(fadt.data() + 40);
    std::vector<uint8_t> facsBytes = board.PeekPhys(facs, 8);
    EXPECT_EQ(std::string(facsBytes.begin(), facsBytes.begin() + 4), "FACS");
    EXPECT_EQ(Le32At(facsBytes.data() + 4), 64u);
    EXPECT_EQ(facs % 64, 0u);
    std::vector<uint8_t> dsdtHeader = board.PeekPhys(dsdt, 36);
    EXPECT_EQ(std::string(dsdtHeader.begin(), dsdtHeader.begin() + 4), "DSDT");
    EXPECT_EQ(Sum(board.PeekPhys(dsdt, Le32At(dsdtHeader.data() + 4))), 0);
}

TEST(FirmwareLayout, AcpiRevisionTwoWithoutHighRamLivesInTheFirmwareRegion) {
    Board board(Parse("[acpi]\nrsdp_address = 0xF0010\nrsdp_revision = 2\nsmi_command_port = 0x1234\n"));
    AcpiView v = WalkAcpi(board, 0xF0010, 2);
    EXPECT_GE(v.rsdt, kFirmwareStart);
    EXPECT_LT(v.rsdt, kFirmwareEnd);
    ASSERT_NE(v.fadt, 0u);
    EXPECT_EQ(Le32At(board.PeekPhys(v.fadt, 52).data() + 48), 0x1234u);
    EXPECT_EQ(board.SmiPort(), 0x1234);  // no [smi] port: the FACP's
}

TEST(FirmwareLayout, NoAcpiTableNoRsdp) {
    Board board(Parse("[identity]\n"));
    for (uint32_t a = kFirmwareStart; a < kFirmwareEnd; a += 16)
        ASSERT_NE(memcmp(board.PeekPhys(a, 8).data(), "RSD PTR ", 8), 0) << a;
}

TEST(FirmwareLayout, MemoryPlantsComeLastAndMayOverwrite) {
    Board board(Parse(
        "[identity]\n[[memory]]\naddress = 0xF8000\nhex = \"5858\"\n[[memory]]\naddress = 0x500\nhex = \"0102\"\n"));
    EXPECT_EQ(board.PeekPhys8(0xF8000), 0x58);
    EXPECT_EQ(board.PeekPhys8(0xF8001), 0x58);
    EXPECT_EQ(board.PeekPhys8(0xF8002), 'N');  // the record's own byte after the plant
    EXPECT_EQ(board.PeekPhys8(0x501), 0x02);
}

// Option ROMs and firmware tables lie in the upper memory area C0000h-DFFFFh;
// the video memory below it and what reaches into it stay refused.
TEST(FirmwareLayout, MemoryPlantsInTheUpperMemoryArea) {
    Board board(
        Parse("[[memory]]\naddress = 0xC0000\nhex = \"55AA\"\n"
              "[[memory]]\naddress = 0xD1000\nhex = \"52534454\"\n"
              "[[memory]]\naddress = 0xDFFFF\nhex = \"01\"\n"));
    EXPECT_EQ(board.PeekPhys(0xC0000, 3), (std::vector<uint8_t>{0x55, 0xAA, 0xFF}));
    EXPECT_EQ(board.PeekPhys(0xD0FFF, 6), (std::vector<uint8_t>{0xFF, 'R', 'S', 'D', 'T', 0xFF}));
    EXPECT_EQ(board.PeekPhys8(0xDFFFF), 0x01);
    EXPECT_EQ(board.PeekPhys8(0xC8000), 0xFF);
}

}  // namespace
}  // namespace vboard

// tovrin-capture on firmware that no one here wrote: SeaBIOS as Debian's
// seabios package ships it, booted under QEMU (machines pc and q35), and
// qboot (qemu-system-data, machine pc), their memory dumped by the
// seabios_dump fixture. The captured profile must lead the utility to the
// firmware's own RSDP, FACP and SMI command port, and, with an
// identity record planted in unused bytes of the dump, to a staged DOSROM and
// a stored request.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "capture_env.h"
#include "firmware/acpi_tables.h"
#include "firmware/smi_variable_service.h"
#include "tools/tovrin-inspect/hardware_on_board.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "tests/support/messages.h"

namespace {

constexpr uint32_t kRegionStart = 0xE0000;
constexpr uint32_t kPackedImageOffset = 1024 + 25;  // behind the stand-in program and the block

// What the fixture dumped, and the facts read from it here, apart from the
// tool: where the RSDP, RSDT and FACP lie and the FACP's SMI_CMD.
struct SeabiosDump {
    Bytes region;  // E0000h-FFFFFh
    uint32_t tablesAt = 0;
    Bytes tables;  // the ACPI tables' range
    uint32_t rsdp = 0;
    uint32_t rsdt = 0;
    uint32_t facp = 0;
    uint32_t smiCommand = 0;
    std::vector<std::pair<std::string, Bytes>> exported;  // as Linux names them

    Bytes Table(uint32_t address) const {
        if (address < tablesAt || address - tablesAt + 8 > tables.size()) return Bytes();
        const uint32_t at = address - tablesAt;
        return Bytes(tables.begin() + at, tables.begin() + at + Le32At(tables, at + 4));
    }
};

bool LoadDump(const std::string& machine, SeabiosDump& d) {
    const std::string stem = std::string(TOVRIN_SEABIOS_DUMPS) + "/" + machine;
    d.region = ReadBytes(stem + ".region.bin");
    d.tables = ReadBytes(stem + ".tables.bin");
    d.tablesAt = static_cast<uint32_t>(std::stoul(ReadText(stem + ".tables.txt"), nullptr, 16));
    if (d.region.size() != 0x20000 || d.tables.empty()) return false;
    for (uint32_t at = 0; at + 20 <= d.region.size() && d.rsdp == 0; at += 16) {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < 20; ++i) sum = static_cast<uint8_t>(sum + d.region[at + i]);
        if (memcmp(&d.region[at], "RSD PTR ", 8) == 0 && sum == 0) d.rsdp = kRegionStart + at;
    }
    if (d.rsdp == 0) return false;
    d.rsdt = Le32At(d.region, d.rsdp - kRegionStart + 16);
    const Bytes rsdt = d.Table(d.rsdt);
    if (rsdt.size() < 36) return false;
    for (uint32_t at = 36; at + 4 <= rsdt.size(); at += 4) {
        const Bytes t = d.Table(Le32At(rsdt, at));
        if (t.size() < 36) return false;
        d.exported.push_back({std::string(t.begin(), t.begin() + 4), t});
        if (memcmp(t.data(), "FACP", 4) == 0) {
            d.facp = Le32At(rsdt, at);
            d.smiCommand = Le32At(t, 48);
            d.exported.push_back({"FACS", d.Table(Le32At(t, 36))});
            d.exported.push_back({"DSDT", d.Table(Le32At(t, 40))});
        }
    }
    return d.facp != 0;
}

// The first 64 bytes on a 16-byte boundary that are all zero: room for a
// record that SeaBIOS does not use.
uint32_t UnusedBytes(const Bytes& region) {
    for (uint32_t at = 0; at + 64 <= region.size(); at += 16) {
        bool zero = true;
        for (uint32_t i = 0; i < 64 && zero; ++i) zero = region[at + i] == 0;
        if (zero) return at;
    }
    return 0xFFFFFFFF;
}

class Seabios : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadDump(GetParam(), dump)) << "the seabios_dump fixture left no usable dump of " << GetParam();
    }
    // A fake root of the dumps (the region as given), captured.
    std::string CaptureOf(const Bytes& region) {
        FakeRoot root(work / "root");
        root.PlantMemory(kRegionStart, region);
        root.PlantMemory(dump.tablesAt, dump.tables);
        for (const auto& [name, bytes] : dump.exported) root.ExportTable(name, bytes);
        const std::string profile = work / "board.toml";
        RunResult r = Capture(root.Path(), profile, work.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        return profile;
    }

    SeabiosDump dump;
    ScratchFolder work;
    PackedFile packed;
};

TEST_P(Seabios, CapturedProfileLeadsToItsOwnRsdpFacpAndCommandPort) {
    ASSERT_EQ(dump.smiCommand, 0xB2u);
    const std::string profilePath = CaptureOf(dump.region);
    const std::string text = ReadText(profilePath);
    EXPECT_EQ(text.find("[acpi]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[identity]"), std::string::npos) << text;
    EXPECT_NE(Comments(text).find("No identity record in E0000h-FFFFFh sums to zero"), std::string::npos) << text;
    EXPECT_EQ(ReadBytes(work / "board.E0000.bin"), dump.region);

    vboard::Profile profile;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfileFile(profilePath, profile, error)) << error;
    vboard::Board board(profile);
    inspect::HardwareOnBoard hardware(board);
    ASSERT_TRUE(hardware.Ready());
    std::unique_ptr<AcpiTables> tables(new (std::nothrow) AcpiTables(hardware.Io()));
    ASSERT_TRUE(tables && tables->found);
    const auto* rsdp = static_cast<const AcpiTableEntry*>(tables->entries->GetAt(0));
    const auto* rsdt = static_cast<const AcpiTableEntry*>(tables->entries->GetAt(1));
    ASSERT_TRUE(rsdp && rsdt);
    EXPECT_EQ(rsdp->address, dump.rsdp);
    EXPECT_EQ(rsdt->address, dump.rsdt);
    uint32_t facp = 0;
    uint32_t length = 0;
    ASSERT_TRUE(tables->FindTable("FACP", facp, length));
    EXPECT_EQ(facp, dump.facp);
    const uint8_t* copy = tables->ReadTable("FACP");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bytes(copy, copy + length), dump.Table(dump.facp));
    std::unique_ptr<SmiVariableService> service(new (std::nothrow) SmiVariableService(hardware.Io()));
    ASSERT_TRUE(service);
    EXPECT_EQ(service->smiCommandPort, 0xB2);
    EXPECT_EQ(board.SmiPort(), 0xB2);

    DryRun run = packed.Run(profilePath);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(msg::kNotThisPlatform), std::string::npos) << run.out;
}

TEST_P(Seabios, WithARecordPlantedTheRunStagesDosromAndStoresTheRequest) {
    Bytes region = dump.region;
    const uint32_t at = UnusedBytes(region);
    ASSERT_NE(at, 0xFFFFFFFFu);
    Plant(region, at, SampleIdRecord());
    const std::string profile = CaptureOf(region);
    char where[16];
    snprintf(where, sizeof where, "%Xh", kRegionStart + at);
    EXPECT_NE(Comments(ReadText(profile))
                  .find(std::string("Identity record at ") + where +
                        ": model \"TVR-B450 GAMING\", version P1.70, date 2021/03/03, minimum version 1.50."),
              std::string::npos)
        << ReadText(profile);

    DryRun run = packed.Run(profile);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find(msg::kSetDone), std::string::npos) << run.out;
    ASSERT_TRUE(run.hasDosrom);
    EXPECT_EQ(run.dosrom, packed.Bytes_());
    ASSERT_EQ(run.variables.size(), 1u);
    EXPECT_EQ(run.variables[0].name, "QelZQUtility");
    EXPECT_EQ(run.variables[0].guid, kRequestGuidText);
    EXPECT_EQ(run.variables[0].attributes, 7);
    EXPECT_EQ(run.variables[0].data, EncodeFlashRequest(0x0000, kPackedImageOffset, "\\UTIL\\DOSROM"));

    WriteBytes(work / "FLASH.EXE", packed.Bytes_());
    RunResult inspect = RunTool({TOVRIN_INSPECT, "--board", profile, work / "FLASH.EXE"}, work.Path());
    EXPECT_NE(inspect.out.find("on the board: compatible"), std::string::npos) << inspect.out;
    // The stand-in program part (which DOS cannot load) is its one problem.
    EXPECT_EQ(inspect.status, 1) << inspect.out << inspect.err;
    EXPECT_NE(inspect.out.find("  problem: the program part is no program that DOS can load: it is tovrin-pack's "
                               "stand-in, which only the virtual board runs\n  => inconsistent (1 problem)\n"),
              std::string::npos)
        << inspect.out;
}

// qboot's tables lie in the upper memory area (D0000h): planted there, they
// lead the utility to its FACP as SeaBIOS's do.
INSTANTIATE_TEST_SUITE_P(Machines, Seabios, testing::Values("pc", "q35", "qboot/pc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) c = c == '/' ? '_' : c;
                             return name;
                         });

}  // namespace

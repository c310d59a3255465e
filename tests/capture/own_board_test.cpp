// tovrin-capture on fake roots made from virtual boards of our own: the
// board's memory and tables dumped, captured, and run again; the captured
// profile must give the same output, DOSROM and NVRAM as the board itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture_env.h"
#include "tests/support/messages.h"
#include "vboard/profile.h"

namespace {

// The text with one edit applied; a miss fails the test.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to edit";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string Default() { return ReadText(BoardFile("default.toml")); }

class OwnBoard : public testing::Test {
protected:
    std::string Original(const std::string& text) {
        WriteText(work / "original.toml", text);
        return work / "original.toml";
    }
    // Captures the fake root into work/captured/board.toml.
    std::string CaptureRoot() {
        std::filesystem::create_directories(work / "captured");
        const std::string profile = work / "captured/board.toml";
        RunResult r = Capture(root.Path(), profile, work.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        lastOut = r.out;
        return profile;
    }
    void ExpectSameRun(const std::string& original, const std::string& captured) {
        DryRun a = packed.Run(original);
        DryRun b = packed.Run(captured);
        EXPECT_EQ(b.status, a.status) << b.err;
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, a.err);
        EXPECT_EQ(b.hasDosrom, a.hasDosrom);
        EXPECT_EQ(b.dosrom, a.dosrom);
        ASSERT_EQ(b.variables.size(), a.variables.size());
        for (size_t i = 0; i < a.variables.size(); ++i) {
            EXPECT_EQ(b.variables[i].name, a.variables[i].name);
            EXPECT_EQ(b.variables[i].guid, a.variables[i].guid);
            EXPECT_EQ(b.variables[i].attributes, a.variables[i].attributes);
            EXPECT_EQ(b.variables[i].data, a.variables[i].data);
        }
    }
    // tovrin-inspect's verdict on the packed file against a profile, the
    // profile's own path left out.
    std::string Verdict(const std::string& board) {
        WriteBytes(work / "FLASH.EXE", packed.Bytes_());
        RunResult r = RunTool({TOVRIN_INSPECT, "--board", board, work / "FLASH.EXE"}, work.Path());
        std::string out = r.out;
        for (size_t at; (at = out.find(board)) != std::string::npos;) out.replace(at, board.size(), "BOARD");
        return std::to_string(r.status) + " " + out;
    }
    static void WriteText(const std::string& path, const std::string& text) {
        WriteBytes(path, Bytes(text.begin(), text.end()));
    }

    ScratchFolder work;
    FakeRoot root{work / "root"};
    std::string lastOut;  // of the last capture
    PackedFile packed;
};

struct BoardCase {
    const char* name;
    std::string profile;  // the original board
    int status;           // of the dry run, on either board
    const char* note;     // part of the captured profile's comments
};

std::vector<BoardCase> Boards() {
    const std::string d = Default();
    return {
        {"DefaultBoard", d, 0,
         "Identity record at F8000h: model \"TVR-B450 GAMING\", version P1.70, date 2021/03/03, minimum version "
         "1.50."},
        {"Revision2WithXsdt", Edit(d, "rsdp_revision = 0", "rsdp_revision = 2"), 0,
         "RSDP at F6A00h: revision 2, RSDT at FFF0000h, XSDT at FFF0040h."},
        {"AnotherCommandPort",
         Edit(Edit(d, "smi_command_port = 0xB2", "smi_command_port = 0xB0"), "port = 0xB2", "port = 0xB0"), 0,
         "FACP at FFF0100h, 116 bytes, SMI command port B0h"},
        {"TablesNear3GB", Edit(d, "megabytes = 256", "megabytes = 3072"), 0,
         "the utility finds the RSDP at F6A00h, the FACP at BFFF0100h and SMI command port B2h."},
        {"TablesInTheFirmwareRegion", Edit(d, "[ram]\nmegabytes = 256\n", ""), 0,
         "RSDT at E0000h, 44 bytes, in the firmware region"},
        {"NoRecordSumsToZero", Edit(d, "bad_checksum = false", "bad_checksum = true"), 1,
         "No identity record in E0000h-FFFFFh sums to zero"},
        {"DecoyAheadOfTheRecord", ReadText(BoardFile("decoy-identity.toml")), 0, "Identity record at F8000h"},
        // firmware bytes that are no text: escaped in the comment, which must stay a comment
        {"ModelWithControlAndHighBytes", Edit(d, "model = \"TVR-B450 GAMING\"", "model = \"TVR\\nB450\\u00E9\\\\\""), 1,
         "model \"TVR\\x0AB450\\xC3\\xA9\\x5C\""},
        {"AnotherModel", Edit(Edit(d, "address = 0xF8000", "address = 0xE0040"), "TVR-B450 GAMING", "TVR-X570 PRO"), 1,
         "Identity record at E0040h: model \"TVR-X570 PRO\""},
    };
}

TEST_F(OwnBoard, CapturedProfileRunsAsTheBoardItself) {
    for (const BoardCase& c : Boards()) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root.Path());
        root = FakeRoot(work / "root");
        DumpBoard(c.profile, root);
        const std::string original = Original(c.profile);
        const std::string captured = CaptureRoot();
        const std::string text = ReadText(captured);
        EXPECT_NE(Comments(text).find(c.note), std::string::npos) << text;
        EXPECT_EQ(text.find("[identity]"), std::string::npos);
        EXPECT_EQ(text.find("[acpi]"), std::string::npos) << "the machine's own tables stand";
        ExpectSameRun(original, captured);
        EXPECT_EQ(packed.Run(captured).status, c.status);
        EXPECT_EQ(Verdict(captured), Verdict(original));
    }
}

TEST_F(OwnBoard, DumpsAreTheMemoryAsReadAndTheRamHoldsThem) {
    const std::string text = Edit(Default(), "megabytes = 256", "megabytes = 3072");
    DumpBoard(text, root);
    const std::string profile = CaptureRoot();
    vboard::Profile original;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfile(text, TOVRIN_BOARDS_DIR, original, error)) << error;
    vboard::Board board(original);

    EXPECT_EQ(ReadBytes(work / "captured/board.E0000.bin"), board.PeekPhys(0xE0000, 0x20000));
    // RSDT, XSDT space, APIC, FACP, FACS, DSDT: one dump from the RSDT to the DSDT's end
    const Bytes tables = ReadBytes(work / "captured/board.BFFF0000.bin");
    ASSERT_GT(tables.size(), 0x240u);
    EXPECT_EQ(tables, board.PeekPhys(0xBFFF0000, static_cast<uint32_t>(tables.size())));
    EXPECT_EQ(FolderNames(work / "captured"),
              (std::set<std::string>{"board.toml", "board.E0000.bin", "board.BFFF0000.bin"}));

    vboard::Profile captured;
    ASSERT_TRUE(vboard::LoadProfileFile(profile, captured, error)) << error;
    EXPECT_EQ(captured.ramMegabytes, 3072u);
    EXPECT_FALSE(captured.identity);
    EXPECT_FALSE(captured.acpi);
    EXPECT_EQ(captured.displayStatus, 0x00);
    ASSERT_TRUE(captured.smi);
    EXPECT_TRUE(captured.smi->handler);
    EXPECT_EQ(captured.smi->port, 0xB2);
    EXPECT_NE(Comments(ReadText(profile)).find("The firmware's own SMI handler cannot be captured"), std::string::npos);
    EXPECT_EQ(lastOut,
              "tovrin-capture: wrote " + profile +
                  " and 2 dumps beside it\n"
                  "  Identity record at F8000h: model \"TVR-B450 GAMING\", version P1.70, date 2021/03/03, "
                  "minimum version 1.50.\n"
                  "  On this profile the utility finds the RSDP at F6A00h, the FACP at BFFF0100h and SMI command "
                  "port B2h.\n");
}

// Firmware that keeps its ACPI tables in the upper memory area, as qboot
// does under QEMU: the default board's RSDT, APIC, FACP and FACS moved to
// D0000h and a DSDT at D1A00h-D1AD7h, the RSDP in the firmware region
// pointing there. The board holds them, so they are planted where they lie
// and the dry run meets the machine's own FACP.
TEST_F(OwnBoard, TablesInTheUpperMemoryAreaArePlantedWhereTheyLie) {
    // The default board's tables: RSDT +0, APIC +80h, FACP +100h, FACS +200h, DSDT +240h.
    constexpr uint32_t kOldTables = 0xFFF0000;
    constexpr uint32_t kRsdp = 0xF6A00;
    constexpr uint32_t kRsdt = 0xD0000, kApic = 0xD0080, kFacp = 0xD0100, kFacs = 0xD0200, kDsdt = 0xD1A00;
    constexpr uint32_t kDsdtLength = 0xD8;
    const std::string original = Original(Default());
    DumpBoard(Default(), root);
    const Bytes old = root.ReadMemory(kOldTables, 0x300);
    auto table = [&](uint32_t offset) {
        return Bytes(old.begin() + offset, old.begin() + offset + Le32At(old, offset + 4));
    };
    Bytes rsdt = table(0), apic = table(0x80), facp = table(0x100), facs = table(0x200), dsdt = table(0x240);
    ASSERT_EQ(rsdt.size(), 44u);
    ASSERT_EQ(Le32At(rsdt, 40), kOldTables + 0x100) << "the RSDT's second entry is the FACP";
    PutLe32At(rsdt, 36, kApic);
    PutLe32At(rsdt, 40, kFacp);
    FixSum(rsdt, 9, rsdt.size());
    PutLe32At(facp, 36, kFacs);
    PutLe32At(facp, 40, kDsdt);
    FixSum(facp, 9, facp.size());
    dsdt.resize(kDsdtLength, 0x00);
    PutLe32At(dsdt, 4, kDsdtLength);
    FixSum(dsdt, 9, dsdt.size());
    root.PlantMemory(kOldTables, Bytes(old.size(), 0x00));
    root.PlantMemory(kRsdt, rsdt);
    root.PlantMemory(kApic, apic);
    root.PlantMemory(kFacp, facp);
    root.PlantMemory(kFacs, facs);
    root.PlantMemory(kDsdt, dsdt);
    root.ExportTable("FACP", facp);
    root.ExportTable("DSDT", dsdt);
    Bytes rsdp = root.ReadMemory(kRsdp, 20);
    PutLe32At(rsdp, 16, kRsdt);
    FixSum(rsdp, 8, rsdp.size());
    root.PlantMemory(kRsdp, rsdp);

    const std::string captured = CaptureRoot();
    const std::string text = ReadText(captured);
    EXPECT_EQ(text.find("[acpi]"), std::string::npos) << "the machine's own tables stand: " << text;
    for (const char* note :
         {"RSDT at D0000h, 44 bytes", "FACP at D0100h, 116 bytes, SMI command port B2h", "DSDT at D1A00h, 216 bytes",
          "On this profile the utility finds the RSDP at F6A00h, the FACP at D0100h and SMI "
          "command port B2h."})
        EXPECT_NE(Comments(text).find(note), std::string::npos) << note << "\n" << text;
    vboard::Profile profile;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfileFile(captured, profile, error)) << error;
    vboard::Board board(profile);
    EXPECT_EQ(board.PeekPhys(kFacp, static_cast<uint32_t>(facp.size())), facp);
    EXPECT_EQ(board.PeekPhys(kDsdt, kDsdtLength), dsdt);
    EXPECT_EQ(board.PeekPhys32(kRsdp + 16), kRsdt);

    ExpectSameRun(original, captured);
    DryRun run = packed.Run(captured);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(msg::kSetDone), std::string::npos) << run.out;
    EXPECT_EQ(run.variables.size(), 1u);
}

struct StandInCase {
    const char* name;
    bool revision2;           // the board's RSDP has revision 2 (36 bytes, and an XSDT)
    uint32_t facpMovedTo;     // the FACP copied there and the RSDT pointed at it (0: left as it is)
    uint64_t memoryEnds;      // dev/mem ends here (0: as dumped)
    bool exportFacp;          // sys/firmware/acpi/tables/FACP is there
    bool boardTablesStandIn;  // [acpi] in the captured profile
    int status;               // of the dry run on the captured profile
    const char* note;
};

// The default board's tables lie at FFF0000h: RSDT +0, APIC +80h, FACP
// +100h, FACS +200h, DSDT +240h.
const StandInCase kStandIns[] = {
    {"TablesPastTheEnd", false, 0, 0x100000, true, true, 0,
     "The RSDT at FFF0000h cannot be read (ROOT/dev/mem ends before FFF0000h): the board's own ACPI tables stand in "
     "([acpi]), with the machine's SMI command port B2h from ROOT/sys/firmware/acpi/tables/FACP. The RSDP's 20 "
     "bytes at F6A00h are left out of the planted region"},
    {"Revision2TablesPastTheEnd", true, 0, 0x100000, true, true, 0, "The RSDP's 36 bytes at F6A00h are left out"},
    {"RsdtReadableFacpNot", false, 0, 0xFFF0080, true, true, 0,
     "The RSDT lists no FACP that can be read: its entry at FFF0080h"},
    {"DsdtFromTheKernel", false, 0, 0xFFF0240, true, false, 0,
     "DSDT at FFF0240h, 43 bytes, from ROOT/sys/firmware/acpi/tables/DSDT"},
    {"FacpAbove3584MB", false, 0xF0000100, 0, true, true, 0,
     "The FACP at F0000100h lies at F0000100h-F0000173h, where the virtual board has no memory: the board's own ACPI "
     "tables stand in ([acpi]), with the machine's SMI command port B2h from its FACP at F0000100h."},
    {"NoFacpAnywhere", false, 0, 0x100000, false, false, 1, "and no FACP can be read anywhere"},
};

TEST_F(OwnBoard, UnreadableTablesAreSaidAndStoodInFor) {
    for (const StandInCase& c : kStandIns) {
        SCOPED_TRACE(c.name);
        const std::string board = c.revision2 ? Edit(Default(), "rsdp_revision = 0", "rsdp_revision = 2") : Default();
        const std::string original = Original(board);
        std::filesystem::remove_all(root.Path());
        root = FakeRoot(work / "root");
        DumpBoard(board, root);
        if (c.facpMovedTo != 0) {
            root.PlantMemory(c.facpMovedTo, root.ReadMemory(0xFFF0100, 116));
            Bytes entry(4);
            PutLe32At(entry, 0, c.facpMovedTo);
            root.PlantMemory(0xFFF0000 + 40, entry);  // the RSDT's second entry
        }
        if (c.memoryEnds != 0) root.CutMemory(c.memoryEnds);
        if (!c.exportFacp) std::filesystem::remove(root.TablesFolder() + "/FACP");
        const std::string captured = CaptureRoot();
        const std::string text = ReadText(captured);
        std::string note = c.note;
        for (size_t at; (at = note.find("ROOT")) != std::string::npos;) note.replace(at, 4, root.Path());
        EXPECT_NE(Comments(text).find(note), std::string::npos) << text;
        EXPECT_EQ(text.find("[acpi]") != std::string::npos, c.boardTablesStandIn) << text;
        if (c.status == 0) {
            ExpectSameRun(original, captured);
        } else {
            DryRun run = packed.Run(captured);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_NE(run.out.find(msg::kSetFailed), std::string::npos) << run.out;
            EXPECT_TRUE(run.variables.empty());
        }
    }
}

}  // namespace

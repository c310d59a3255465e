// Reading the firmware's view of a machine into a board profile: the region
// E0000h-FFFFFh byte for byte, and the ACPI tables the RSDP leads to, planted
// at their own physical addresses.
#include "tools/tovrin-capture/capture.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "firmware/acpi_tables.h"
#include "record/byte_sum.h"
#include "record/le.h"
#include "tools/tovrin-capture/utility_view.h"
#include "vboard/firmware_layout.h"
#include "vboard/memory_map.h"

namespace capture {

namespace {

// The board has RAM up to [ram] megabytes, at most this far.
constexpr uint64_t kBoardRamLimit = static_cast<uint64_t>(vboard::kMaxRamMegabytes) << 20;
constexpr uint32_t kMegabyte = 0x100000;
// Far above any real firmware's table count; stops a loop of tables.
constexpr size_t kMaxTables = 256;
// Tables this close together share one dump, gap included.
constexpr uint32_t kMergeGap = 0x1000;
// Room for the board's own ACPI tables when they stand in (below its top).
constexpr uint32_t kStandInRamMegabytes = 16;

constexpr uint32_t kRsdpXsdtAddressOffset = 24;  // 64-bit, revision 2 and later
constexpr uint32_t kXsdtEntrySize = 8;
constexpr uint32_t kRsdtEntrySize = 4;
constexpr uint32_t kFadtXFirmwareCtrlOffset = 132;  // 64-bit
constexpr uint32_t kFadtXDsdtOffset = 140;          // 64-bit
constexpr uint32_t kFadtXFieldsEnd = 148;

uint64_t GetLe64(const uint8_t* bytes, uint32_t offset) {
    return GetLe32(bytes, offset) | (static_cast<uint64_t>(GetLe32(bytes, offset + 4)) << 32);
}

// One ACPI structure the walk met: where a pointer led, and what is there.
struct Table {
    uint64_t address = 0;
    std::string expected;  // the signature the pointer promises ("" for a list entry)
    Bytes bytes;           // the whole table; empty when it could not be read
    std::string source;    // where the bytes came from when not from memory
    std::string problem;   // why it is not read, or not planted
    bool plantable = false;

    bool Read() const { return !bytes.empty(); }
    uint64_t End() const { return address + bytes.size(); }
    bool InRegion() const { return address >= vboard::kFirmwareStart && End() <= vboard::kFirmwareEnd; }
    std::string Signature() const {
        if (Read()) return hostlib::PrintableReversible(bytes.data(), 4);
        return expected.empty() ? "table" : expected;
    }
    bool Is(const char* signature) const { return Read() && memcmp(bytes.data(), signature, 4) == 0; }
};

// The addresses an RSDT (32-bit) or XSDT (64-bit) lists, zero entries left out.
std::vector<uint64_t> ListedAddresses(const Table& t) {
    std::vector<uint64_t> listed;
    const uint32_t size = t.Is("RSDT") ? kRsdtEntrySize : t.Is("XSDT") ? kXsdtEntrySize : 0;
    if (size == 0) return listed;
    for (uint32_t at = kAcpiHeaderSize; at + size <= t.bytes.size(); at += size) {
        uint64_t address = size == kRsdtEntrySize ? GetLe32(t.bytes.data(), at) : GetLe64(t.bytes.data(), at);
        if (address != 0) listed.push_back(address);
    }
    return listed;
}

std::optional<uint16_t> FacpPort(const Bytes& facp) {
    if (facp.size() < kFadtSmiCmdOffset + 2) return std::nullopt;
    return GetLe16(facp.data(), kFadtSmiCmdOffset);
}

// Follows the RSDP's pointers through memory, as far as they lead.
class TableWalk {
public:
    explicit TableWalk(MachineRoot& root) : root_(root) {}

    void Run(uint32_t rsdtAddress, uint64_t xsdtAddress) {
        if (rsdtAddress != 0) Add(rsdtAddress, "RSDT");
        if (xsdtAddress != 0) Add(xsdtAddress, "XSDT");
        for (size_t i = 0; i < tables_.size(); ++i) {
            ReadTable(tables_[i]);
            Expand(tables_[i]);  // may grow tables_: no reference is kept across
        }
    }

    const std::vector<Table>& Tables() const { return tables_; }
    const Table* At(uint64_t address) const {
        for (const Table& t : tables_)
            if (t.address == address) return &t;
        return nullptr;
    }

private:
    void Add(uint64_t address, const char* expected) {
        if (address == 0 || At(address) != nullptr || tables_.size() >= kMaxTables) return;
        Table t;
        t.address = address;
        t.expected = expected;
        tables_.push_back(std::move(t));
    }

    void ReadTable(Table& t) {
        std::string why;
        Bytes header;
        if (root_.ReadMemory(t.address, kAcpiHeaderSize, header, why)) {
            uint32_t length = GetLe32(header.data(), kAcpiLengthOffset);
            if (length < kAcpiHeaderSize || length > kMaxTableLength) {
                t.problem = "its header gives a length of " + std::to_string(length) + " bytes";
                return;
            }
            if (root_.ReadMemory(t.address, length, t.bytes, why)) return Place(t);
        }
        // The kernel exports the FACS and DSDT under their signatures; where
        // the pointer names the signature, that copy is the table.
        if (!t.expected.empty()) {
            if (const Bytes* copy = root_.SysfsTable(t.expected)) {
                if (copy->size() >= kAcpiHeaderSize) {
                    t.bytes = *copy;
                    t.source = root_.SysfsPath() + t.expected;
                    return Place(t);
                }
            }
        }
        t.problem = "cannot be read (" + why + ")";
    }

    // Whether the board has memory where the table lies.
    static void Place(Table& t) {
        t.plantable = t.End() <= vboard::kConventionalEnd ||
                      (t.address >= vboard::kUpperMemoryStart && t.End() <= kBoardRamLimit);
        if (!t.plantable)
            t.problem =
                "lies at " + Hex(t.address) + "-" + Hex(t.End() - 1) + ", where the virtual board has no memory";
    }

    void Expand(const Table& t) {
        std::vector<std::pair<uint64_t, const char*>> next;
        for (uint64_t address : ListedAddresses(t)) next.push_back({address, ""});
        if (t.Is("FACP")) {
            const uint8_t* f = t.bytes.data();
            if (t.bytes.size() >= kFadtDsdtOffset + 4) {
                next.push_back({GetLe32(f, kFadtFirmwareCtrlOffset), "FACS"});
                next.push_back({GetLe32(f, kFadtDsdtOffset), "DSDT"});
            }
            if (t.bytes.size() >= kFadtXFieldsEnd) {
                next.push_back({GetLe64(f, kFadtXFirmwareCtrlOffset), "FACS"});
                next.push_back({GetLe64(f, kFadtXDsdtOffset), "DSDT"});
            }
        }
        for (const auto& [address, expected] : next) Add(address, expected);
    }

    MachineRoot& root_;
    std::vector<Table> tables_;
};

struct Rsdp {
    uint32_t address = 0;
    uint8_t revision = 0;
    uint32_t rsdtAddress = 0;
    uint64_t xsdtAddress = 0;
};

// The first RSDP the utility's own search accepts: a 16-byte slot with the
// signature whose first 20 bytes sum to 0. Slots are found by their first
// byte with memchr and the signature compared as one 64-bit number: a loop
// over the 8192 slots, or a memcmp at each, would cost a fuzzer a
// comparison hook or an intercepted call at every slot.
bool FindRsdp(const Bytes& region, Rsdp& rsdp) {
    uint64_t signature;
    memcpy(&signature, "RSD PTR ", sizeof signature);
    if (region.size() < kRsdpChecksumSize) return false;
    const uint8_t* const begin = region.data();
    const uint8_t* const last = begin + (region.size() - kRsdpChecksumSize);  // the last start with room
    for (const uint8_t* p = begin; p <= last; ++p) {
        p = static_cast<const uint8_t*>(memchr(p, 'R', static_cast<size_t>(last - p) + 1));
        if (p == nullptr) return false;
        const uint32_t at = static_cast<uint32_t>(p - begin);
        if (at % kRsdpStride != 0) continue;
        uint64_t slot;
        memcpy(&slot, p, sizeof slot);
        if (slot != signature || ByteSum(p, kRsdpChecksumSize) != 0) continue;
        rsdp.address = vboard::kFirmwareStart + at;
        rsdp.revision = p[kRsdpRevisionOffset];
        rsdp.rsdtAddress = GetLe32(p, kRsdpRsdtAddressOffset);
        if (rsdp.revision >= 2 && at + kRsdpXsdtAddressOffset + 8 <= region.size())
            rsdp.xsdtAddress = GetLe64(p, kRsdpXsdtAddressOffset);
        return true;
    }
    return false;
}

// Whether every byte is zero: each byte against the one after it in one
// memcmp, rather than a byte loop (a comparison hook at every byte under a
// fuzzer).
bool AllZero(const Bytes& bytes) {
    return bytes.empty() || (bytes[0] == 0 && memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// The planted tables as dumps, neighbours (and the few bytes between them)
// in one dump each.
std::vector<Dump> TableDumps(const std::vector<const Table*>& planted, const MachineRoot& root) {
    std::vector<const Table*> sorted = planted;
    std::sort(sorted.begin(), sorted.end(), [](const Table* a, const Table* b) { return a->address < b->address; });
    std::vector<Dump> dumps;
    for (const Table* t : sorted) {
        if (!dumps.empty()) {
            Dump& last = dumps.back();
            const uint64_t end = last.address + last.bytes.size();
            Bytes gap;
            std::string why;
            bool joined =
                t->address <= end || (t->address - end <= kMergeGap &&
                                      root.ReadMemory(end, static_cast<uint32_t>(t->address - end), gap, why));
            if (joined) {
                last.bytes.insert(last.bytes.end(), gap.begin(), gap.end());
                const uint64_t from = std::max(end, t->address);
                if (t->End() > from)
                    last.bytes.insert(last.bytes.end(), t->bytes.begin() + (from - t->address), t->bytes.end());
                last.what += ", " + t->Signature();
                continue;
            }
        }
        dumps.push_back(Dump{static_cast<uint32_t>(t->address), t->bytes, t->Signature()});
    }
    return dumps;
}

std::string TableLine(const Table& t, const std::optional<uint16_t>& port) {
    std::string line = "  " + t.Signature() + " at " + Hex(t.address);
    if (!t.Read() || !t.plantable) return line + ": " + t.problem + "; not planted";
    line += ", " + std::to_string(t.bytes.size()) + " bytes";
    if (t.InRegion()) line += ", in the firmware region";
    if (!t.source.empty()) line += ", from " + t.source;
    if (t.Is("FACP") && port) line += ", SMI command port " + Hex(*port);
    return line;
}

std::string IdentityNote(const UtilityView& view, const Bytes& region) {
    if (!view.identityFound)
        return "No identity record in E0000h-FFFFFh sums to zero: the utility will say it is not for this platform.";
    std::string at;
    auto found = std::search(region.begin(), region.end(), view.identityRecord.begin(), view.identityRecord.end());
    if (found != region.end()) at = " at " + Hex(vboard::kFirmwareStart + (found - region.begin()));
    return "Identity record" + at + ": model \"" + Printable(view.model) + "\", version " + Printable(view.version) +
           ", date " + view.date + ", minimum version " + view.minVersion + ".";
}

std::string ViewNote(const UtilityView& view) {
    if (!view.rsdpAddress) return "On this profile the utility finds no RSDP, hence no SMI command port.";
    std::string note = "On this profile the utility finds the RSDP at " + Hex(*view.rsdpAddress);
    if (!view.facpAddress) return note + " and no FACP, hence no SMI command port.";
    note += ", the FACP at " + Hex(*view.facpAddress);
    if (!view.smiPort) return note + " and no SMI command port in it.";
    return note + " and SMI command port " + Hex(*view.smiPort) + ".";
}

// The FACP the utility meets: the first one in RSDT order; else the first
// RSDT entry that could not be read or planted (it may have been the FACP).
struct MetFacp {
    const Table* facp = nullptr;
    const Table* unreadEntry = nullptr;
};

MetFacp FacpTheUtilityMeets(const TableWalk& walk, const Rsdp& rsdp) {
    MetFacp met;
    const Table* rsdt = walk.At(rsdp.rsdtAddress);
    if (rsdt == nullptr) return met;
    for (uint64_t address : ListedAddresses(*rsdt)) {
        const Table* t = walk.At(address);
        if (t == nullptr) continue;
        if (t->Is("FACP")) {
            met.facp = t;
            return met;
        }
        if ((!t->Read() || !t->plantable) && met.unreadEntry == nullptr) met.unreadEntry = t;
    }
    return met;
}

// Why the machine's own tables cannot lead the utility to its FACP on the
// board; empty when they can.
std::string StandInReason(const TableWalk& walk, const Rsdp& rsdp, const MetFacp& met) {
    const Table* rsdt = walk.At(rsdp.rsdtAddress);
    if (rsdt != nullptr && (!rsdt->Read() || !rsdt->plantable))
        return "The RSDT at " + Hex(rsdt->address) + " " + rsdt->problem;
    if (met.facp != nullptr && !met.facp->plantable)
        return "The FACP at " + Hex(met.facp->address) + " " + met.facp->problem;
    if (met.facp == nullptr && met.unreadEntry != nullptr)
        return "The RSDT lists no FACP that can be read: its entry at " + Hex(met.unreadEntry->address) + " " +
               met.unreadEntry->problem;
    return std::string();
}

// The machine's SMI command port: from the FACP the utility meets, else from
// any FACP read (one the XSDT lists), else from the kernel's copy.
std::optional<uint16_t> MachineSmiPort(const TableWalk& walk, const MetFacp& met, MachineRoot& root,
                                       std::string& from) {
    const Table* facp = met.facp;
    for (const Table& t : walk.Tables())
        if (facp == nullptr && t.Is("FACP")) facp = &t;
    if (facp != nullptr) {
        from = "its FACP at " + Hex(facp->address);
        return FacpPort(facp->bytes);
    }
    if (const Bytes* copy = root.SysfsTable("FACP")) {
        from = root.SysfsPath() + "FACP";
        return FacpPort(*copy);
    }
    return std::nullopt;
}

std::string RsdpNote(const Rsdp& rsdp) {
    std::string note = "RSDP at " + Hex(rsdp.address) + ": revision " + std::to_string(rsdp.revision) + ", RSDT at " +
                       Hex(rsdp.rsdtAddress);
    if (rsdp.revision >= 2) note += ", XSDT at " + Hex(rsdp.xsdtAddress);
    if (rsdp.rsdtAddress == 0) note += " (no RSDT: the utility, which works from the RSDT alone, finds no FACP)";
    return note + ".";
}

// The region as read (moved into the first dump) and every table that could
// be read, at its own address; [ram] up to the last of them.
void PlantOwnTables(Bytes&& region, const TableWalk& walk, const MachineRoot& root, Capture& capture,
                    std::vector<std::string>& notes) {
    capture.dumps.push_back(
        Dump{vboard::kFirmwareStart, std::move(region), "the firmware region E0000h-FFFFFh as read"});
    std::vector<const Table*> planted;
    notes.push_back("ACPI tables planted at their own addresses:");
    for (const Table& t : walk.Tables()) {
        notes.push_back(TableLine(t, FacpPort(t.bytes)));
        if (t.Read() && t.plantable && !t.InRegion()) planted.push_back(&t);
    }
    for (Dump& d : TableDumps(planted, root)) {
        const uint64_t end = static_cast<uint64_t>(d.address) + d.bytes.size();
        if (end > kMegabyte)
            capture.ramMegabytes =
                std::max<uint32_t>(capture.ramMegabytes, static_cast<uint32_t>((end + kMegabyte - 1) / kMegabyte));
        capture.dumps.push_back(std::move(d));
    }
}

// The board's own tables with the machine's RSDP address and command port;
// the region planted around the RSDP, where the board lays down its own.
// Returns what the note says of the left-out bytes.
std::string PlantStandIn(const Bytes& region, const Rsdp& rsdp, uint16_t port, Capture& capture) {
    vboard::AcpiProfile acpi;
    acpi.rsdpAddress = rsdp.address;
    acpi.rsdpRevision = rsdp.revision >= 2 && rsdp.address + vboard::RsdpSize(2) <= vboard::kResetVector ? 2 : 0;
    acpi.smiCommandPort = port;
    capture.acpi = acpi;
    capture.ramMegabytes = kStandInRamMegabytes;
    const uint32_t gapStart = rsdp.address - vboard::kFirmwareStart;
    const uint32_t gapEnd = gapStart + vboard::RsdpSize(acpi.rsdpRevision);
    if (gapStart > 0)
        capture.dumps.push_back(Dump{vboard::kFirmwareStart, Bytes(region.begin(), region.begin() + gapStart),
                                     "the firmware region up to the RSDP, as read"});
    if (gapEnd < region.size())
        capture.dumps.push_back(Dump{vboard::kFirmwareStart + gapEnd, Bytes(region.begin() + gapEnd, region.end()),
                                     "the firmware region after the RSDP, as read"});
    return "The RSDP's " + std::to_string(gapEnd - gapStart) + " bytes at " + Hex(rsdp.address) +
           " are left out of the planted region; the board's own RSDP takes their place.";
}

}  // namespace

std::string Printable(const std::string& text) { return hostlib::PrintableReversible(text); }

vboard::Profile ToProfile(const Capture& capture) {
    vboard::Profile p;
    p.ramMegabytes = capture.ramMegabytes;
    for (const Dump& d : capture.dumps) p.memory.push_back(vboard::MemoryPlant{d.address, d.bytes});
    p.acpi = capture.acpi;
    p.displayStatus = 0x00;
    p.smi = vboard::SmiProfile{};
    p.smi->port = capture.smiPort;
    return p;
}

bool CaptureMachine(MachineRoot& root, Capture& capture, std::string& error) {
    capture = Capture{};
    if (!root.OpenMemory(error)) return false;
    Bytes region;
    std::string why;
    if (!root.ReadMemory(vboard::kFirmwareStart, vboard::kFirmwareSize, region, why)) {
        error = "cannot read E0000h-FFFFFh from " + root.MemoryPath() + ": " + why;
        return false;
    }
    Rsdp rsdp;
    if (!root.OwnMachine() && AllZero(region)) {
        error = "E0000h-FFFFFh of " + root.MemoryPath() +
                " holds only zeros: the copy lacks the firmware region (its bytes belong at offset E0000h of the "
                "file, as \"A machine without /dev/mem\" in the README shows)";
        return false;
    }
    if (!FindRsdp(region, rsdp)) {
        error =
            "no RSDP in E0000h-FFFFFh: this machine has no legacy BIOS region (booted through UEFI?), "
            "and the utility needs one";
        return false;
    }

    TableWalk walk(root);
    walk.Run(rsdp.rsdtAddress, rsdp.xsdtAddress);
    const MetFacp met = FacpTheUtilityMeets(walk, rsdp);
    std::string portFrom;
    const std::optional<uint16_t> port = MachineSmiPort(walk, met, root, portFrom);
    const std::string standIn = StandInReason(walk, rsdp, met);

    std::vector<std::string> tableNotes = {RsdpNote(rsdp)};
    std::string standInNote;
    // Without a stand-in for the tables, the region moves whole into the
    // first dump.
    const bool regionDumped = standIn.empty() || !port;
    if (standIn.empty()) {
        PlantOwnTables(std::move(region), walk, root, capture, tableNotes);
    } else if (port) {
        const std::string leftOut = PlantStandIn(region, rsdp, *port, capture);
        standInNote = standIn +
                      ": the board's own ACPI tables stand in ([acpi]), with the machine's SMI command "
                      "port " +
                      Hex(*port) + " from " + portFrom + ". " + leftOut;
    } else {
        capture.dumps.push_back(
            Dump{vboard::kFirmwareStart, std::move(region), "the firmware region E0000h-FFFFFh as read"});
        standInNote = standIn +
                      ", and no FACP can be read anywhere: the utility will find no SMI command port "
                      "on this profile.";
    }
    if (!standInNote.empty()) tableNotes.push_back(standInNote);

    capture.smiPort = port;
    UtilityView view;
    if (!ViewOnBoard(ToProfile(capture), view, why)) {
        error = "cannot make a board profile of what was read: " + why;
        return false;
    }
    if (view.smiPort) capture.smiPort = view.smiPort;

    capture.summary.push_back(IdentityNote(view, regionDumped ? capture.dumps.front().bytes : region));
    if (!standInNote.empty()) capture.summary.push_back(standInNote);
    capture.summary.push_back(ViewNote(view));
    capture.notes.push_back(capture.summary.front());
    capture.notes.insert(capture.notes.end(), tableNotes.begin(), tableNotes.end());
    capture.notes.push_back(capture.summary.back());
    capture.notes.push_back(
        "The firmware's own SMI handler cannot be captured: [smi] answers as the virtual "
        "board's handler does" +
        (capture.smiPort ? ", at port " + Hex(*capture.smiPort) : std::string()) + ".");
    return true;
}

}  // namespace capture

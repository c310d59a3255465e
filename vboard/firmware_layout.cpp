// Laying out the board's firmware structures in physical memory.
#include "vboard/firmware_layout.h"

#include <stdio.h>
#include <string.h>

#include "vboard/byte_order.h"
#include "vboard/acpi_builder.h"

namespace vboard {

namespace {

struct Range {
    uint32_t start;
    uint32_t size;
    const char* key;
    const char* what;
};

bool Overlap(const Range& a, const Range& b) { return a.start < b.start + b.size && b.start < a.start + a.size; }

// Real firmware keeps a far jump to its POST entry at FFFF0h, then its date.
void PlaceResetVector(const Profile& profile, PhysicalMemory& memory) {
    uint8_t bytes[16];
    memset(bytes, 0xFF, sizeof bytes);
    const uint8_t jump[5] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};  // JMP F000:E05B
    memcpy(bytes, jump, sizeof jump);
    unsigned month = 1, day = 1, year = 2021;
    if (profile.identity) {
        month = profile.identity->month;
        day = profile.identity->day;
        year = profile.identity->year;
    }
    char date[9];
    snprintf(date, sizeof date, "%02u/%02u/%02u", month % 100, day % 100, year % 100);
    memcpy(bytes + 5, date, 8);
    bytes[14] = 0xFC;  // model byte: AT class
    memory.WriteBlock(kResetVector, bytes, sizeof bytes, PhysicalMemory::Writer::kBoard);
}

}  // namespace

std::vector<uint8_t> BuildIdentityRecord(const IdentityProfile& id) {
    std::vector<uint8_t> r(kIdentityRecordSize, 0);
    memcpy(r.data(), "$CN1368$", 8);
    r[8] = 2;  // layout version
    r[9] = kIdentityRecordSize;
    memcpy(r.data() + 10, id.model.data(), id.model.size() < 32 ? id.model.size() : 32);
    r[42] = static_cast<uint8_t>(id.phase);
    r[43] = id.major;
    r[44] = id.minor;
    r[45] = static_cast<uint8_t>(id.revision);
    SetLe16(r.data(), 46, id.year);
    r[48] = id.month;
    r[49] = id.day;
    memcpy(r.data() + 50, id.tag.data(), id.tag.size() < 5 ? id.tag.size() : 5);
    r[55] = id.minMajor;
    r[56] = id.minMinor;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < kIdentityRecordSize - 1; ++i) sum = static_cast<uint8_t>(sum + r[i]);
    r[63] = static_cast<uint8_t>(0x100 - sum);
    if (id.badChecksum) r[63] = static_cast<uint8_t>(r[63] + 1);
    return r;
}

uint32_t AcpiTableArea(const Profile& profile) {
    uint32_t megabytes = profile.ramMegabytes.value_or(1);
    if (megabytes >= 2) return (megabytes << 20) - 0x10000;
    return kFirmwareStart;
}

bool CheckFirmwareLayout(const Profile& profile, std::string& error) {
    std::vector<Range> ranges;
    if (profile.identity)
        ranges.push_back({profile.identity->address, kIdentityRecordSize, "identity.address", "the identity record"});
    if (profile.acpi) {
        ranges.push_back(
            {profile.acpi->rsdpAddress, RsdpSize(profile.acpi->rsdpRevision), "acpi.rsdp_address", "the RSDP"});
        ranges.push_back(
            {AcpiTableArea(profile), kAcpiAreaSize, "acpi", "the ACPI tables (E0000h-E03FFh without RAM above 1 MB)"});
    }
    ranges.push_back({kResetVector, 16, "", "the reset vector"});
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (Overlap(ranges[i], ranges[j])) {
                const Range& named = ranges[i].key[0] != '\0' ? ranges[i] : ranges[j];
                const Range& other = &named == &ranges[i] ? ranges[j] : ranges[i];
                error = std::string(named.key) + ": " + named.what + " overlaps " + other.what;
                return false;
            }
        }
    }
    return true;
}

void LayOutFirmware(const Profile& profile, PhysicalMemory& memory) {
    PlaceResetVector(profile, memory);
    if (profile.acpi) BuildAcpiTables(*profile.acpi, AcpiTableArea(profile), memory);
    if (profile.identity) {
        std::vector<uint8_t> record = BuildIdentityRecord(*profile.identity);
        memory.WriteBlock(profile.identity->address, record.data(), kIdentityRecordSize,
                          PhysicalMemory::Writer::kBoard);
    }
    for (const MemoryPlant& plant : profile.memory) {
        memory.WriteBlock(plant.address, plant.bytes.data(), static_cast<uint32_t>(plant.bytes.size()),
                          PhysicalMemory::Writer::kBoard);
    }
}

}  // namespace vboard

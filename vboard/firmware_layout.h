// What the board's firmware leaves in memory: the identity record, the ACPI
// tables, the reset vector and the profile's planted bytes.
#ifndef TOVRIN_VBOARD_FIRMWARE_LAYOUT_H
#define TOVRIN_VBOARD_FIRMWARE_LAYOUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "vboard/physical_memory.h"
#include "vboard/profile.h"

namespace vboard {

constexpr uint32_t kIdentityRecordSize = 64;  // "$CN1368$"
constexpr uint32_t kAcpiAreaSize = 0x400;     // RSDT, XSDT, APIC, FACP, FACS, DSDT
constexpr uint32_t kResetVector = 0xFFFF0;    // FFFF:0000

inline uint32_t RsdpSize(uint8_t revision) { return revision == 0 ? 20 : 36; }

// The 64 identity bytes for an [identity] table.
std::vector<uint8_t> BuildIdentityRecord(const IdentityProfile& identity);

// Where the ACPI tables other than the RSDP go: the top 64 KB of RAM when
// the board has RAM above 1 MB (as firmware reserves it), otherwise the
// start of the firmware region.
uint32_t AcpiTableArea(const Profile& profile);

// Profile error when the identity record, the RSDP and the ACPI table area
// overlap one another.
bool CheckFirmwareLayout(const Profile& profile, std::string& error);

// Writes everything into memory; [[memory]] plants last.
void LayOutFirmware(const Profile& profile, PhysicalMemory& memory);

}  // namespace vboard

#endif

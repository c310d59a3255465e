// The board's ACPI tables: RSDP, RSDT (and XSDT), APIC, FACP, FACS, DSDT.
#ifndef TOVRIN_VBOARD_ACPI_BUILDER_H
#define TOVRIN_VBOARD_ACPI_BUILDER_H

#include <stdint.h>

#include "vboard/physical_memory.h"
#include "vboard/profile.h"

namespace vboard {

// Offsets of the tables inside the table area (see AcpiTableArea).
constexpr uint32_t kRsdtOffset = 0x000;
constexpr uint32_t kXsdtOffset = 0x040;
constexpr uint32_t kApicOffset = 0x080;
constexpr uint32_t kFadtOffset = 0x100;
constexpr uint32_t kFacsOffset = 0x200;  // 64-byte aligned, as the FACS must be
constexpr uint32_t kDsdtOffset = 0x240;

// Writes the RSDP at the profile's address and the other tables at `area`,
// every table with its signature, length, revision and checksum. The RSDT
// lists APIC and then FACP; revision 2 adds the XSDT and the FADT's 64-bit
// fields.
void BuildAcpiTables(const AcpiProfile& acpi, uint32_t area, PhysicalMemory& memory);

}  // namespace vboard

#endif

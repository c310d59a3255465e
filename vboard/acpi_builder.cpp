// Building the ACPI tables the way firmware lays them down.
#include "vboard/acpi_builder.h"

#include <string.h>

#include <vector>

#include "vboard/byte_order.h"
#include "vboard/firmware_layout.h"  // RsdpSize

namespace vboard {

namespace {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFadtSize1 = 116;  // ACPI 1.0 FADT
constexpr uint32_t kFadtSize3 = 244;  // ACPI 2.0 FADT
constexpr uint32_t kFacsSize = 64;

uint8_t Sum(const uint8_t* bytes, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

// A table of `length` bytes with its standard header; the checksum is set by Seal.
std::vector<uint8_t> Table(const char* signature, uint32_t length, uint8_t revision) {
    std::vector<uint8_t> t(length, 0);
    memcpy(t.data(), signature, 4);
    SetLe32(t.data(), 4, length);
    t[8] = revision;
    memcpy(t.data() + 10, "VBOARD", 6);    // OEM ID
    memcpy(t.data() + 16, "VIRTUAL ", 8);  // OEM table ID
    SetLe32(t.data(), 24, 1);              // OEM revision
    memcpy(t.data() + 28, "VBRD", 4);      // creator ID
    SetLe32(t.data(), 32, 1);              // creator revision
    return t;
}

void Seal(std::vector<uint8_t>& t) {
    t[9] = 0;
    t[9] = static_cast<uint8_t>(0x100 - Sum(t.data(), static_cast<uint32_t>(t.size())));
}

void Put(PhysicalMemory& memory, uint32_t address, const std::vector<uint8_t>& bytes) {
    memory.WriteBlock(address, bytes.data(), static_cast<uint32_t>(bytes.size()), PhysicalMemory::Writer::kBoard);
}

}  // namespace

void BuildAcpiTables(const AcpiProfile& acpi, uint32_t area, PhysicalMemory& memory) {
    const bool acpi2 = acpi.rsdpRevision >= 2;
    const uint32_t rsdt = area + kRsdtOffset, xsdt = area + kXsdtOffset, apic = area + kApicOffset;
    const uint32_t fadt = area + kFadtOffset, facs = area + kFacsOffset, dsdt = area + kDsdtOffset;

    std::vector<uint8_t> r = Table("RSDT", kHeaderSize + 8, 1);
    SetLe32(r.data(), 36, apic);
    SetLe32(r.data(), 40, fadt);
    Seal(r);
    Put(memory, rsdt, r);

    if (acpi2) {
        std::vector<uint8_t> x = Table("XSDT", kHeaderSize + 16, 1);
        SetLe32(x.data(), 36, apic);
        SetLe32(x.data(), 44, fadt);
        Seal(x);
        Put(memory, xsdt, x);
    }

    // MADT: local APIC at FEE00000h, PC-AT compatible, one processor
    std::vector<uint8_t> m = Table("APIC", kHeaderSize + 8 + 8, acpi2 ? 3 : 1);
    SetLe32(m.data(), 36, 0xFEE00000);
    SetLe32(m.data(), 40, 1);
    const uint8_t lapic[8] = {0, 8, 0, 0, 1, 0, 0, 0};
    memcpy(m.data() + 44, lapic, sizeof lapic);
    Seal(m);
    Put(memory, apic, m);

    std::vector<uint8_t> f = Table("FACP", acpi2 ? kFadtSize3 : kFadtSize1, acpi2 ? 3 : 1);
    SetLe32(f.data(), 36, facs);                 // FIRMWARE_CTRL
    SetLe32(f.data(), 40, dsdt);                 // DSDT
    SetLe16(f.data(), 46, 9);                    // SCI_INT
    SetLe32(f.data(), 48, acpi.smiCommandPort);  // SMI_CMD
    f[52] = 0xA0;                                // ACPI_ENABLE
    f[53] = 0xA1;                                // ACPI_DISABLE
    SetLe32(f.data(), 56, 0x800);                // PM1a_EVT_BLK
    SetLe32(f.data(), 64, 0x804);                // PM1a_CNT_BLK
    SetLe32(f.data(), 76, 0x808);                // PM_TMR_BLK
    SetLe32(f.data(), 80, 0x820);                // GPE0_BLK
    f[88] = 4;                                   // PM1_EVT_LEN
    f[89] = 2;                                   // PM1_CNT_LEN
    f[91] = 4;                                   // PM_TMR_LEN
    f[92] = 8;                                   // GPE0_BLK_LEN
    SetLe32(f.data(), 112, 0x000004A5);          // flags: WBINVD, PROC_C1, SLP_BUTTON, RTC_S4, RESET_REG_SUP
    if (acpi2) {
        SetLe32(f.data(), 132, facs);  // X_FIRMWARE_CTRL
        SetLe32(f.data(), 140, dsdt);  // X_DSDT
    }
    Seal(f);
    Put(memory, fadt, f);

    // The FACS has no checksum and no revision byte: version at 32.
    std::vector<uint8_t> s(kFacsSize, 0);
    memcpy(s.data(), "FACS", 4);
    SetLe32(s.data(), 4, kFacsSize);
    s[32] = acpi2 ? 1 : 0;
    Put(memory, facs, s);

    // Scope (\_SB_) {}
    const uint8_t aml[] = {0x10, 0x06, 0x5C, 0x5F, 0x53, 0x42, 0x5F};
    std::vector<uint8_t> d = Table("DSDT", kHeaderSize + sizeof aml, 2);
    memcpy(d.data() + kHeaderSize, aml, sizeof aml);
    Seal(d);
    Put(memory, dsdt, d);

    std::vector<uint8_t> p(RsdpSize(acpi.rsdpRevision), 0);
    memcpy(p.data(), "RSD PTR ", 8);
    memcpy(p.data() + 9, "VBOARD", 6);
    p[15] = acpi.rsdpRevision;
    SetLe32(p.data(), 16, rsdt);
    if (acpi2) {
        SetLe32(p.data(), 20, 36);  // length
        SetLe32(p.data(), 24, xsdt);
    }
    p[8] = static_cast<uint8_t>(0x100 - Sum(p.data(), 20));
    if (acpi2) p[32] = static_cast<uint8_t>(0x100 - Sum(p.data(), 36));
    Put(memory, acpi.rsdpAddress, p);
}

}  // namespace vboard

// PLANT.EXE [/ID]: lays down in DOSBox's RAM at E0000h-EFFFFh what a
// supported firmware would show the utility: its identity record and ACPI
// tables (RSDP, RSDT, FACP without an SMI command port, FACS, DSDT). DOSBox
// has no SMM, so SMI_CMD is 0, as on a machine without the service. The
// same machine is described for tovrin-vm by plant_board.toml. With "/ID"
// the identity record only, so that a BIOS's own ACPI tables are the ones
// found. Exit code 0 when every byte reads back, 2 when the region is not
// writable.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tests/dos/far_memory.h"

namespace {

constexpr uint16_t kSegment = 0xE000;         // every record lies in E000:xxxx
constexpr uint16_t kRsdpOffset = 0x0000;      // E0000h
constexpr uint16_t kRsdtOffset = 0x0100;      // E0100h
constexpr uint16_t kFacpOffset = 0x0200;      // E0200h
constexpr uint16_t kFacsOffset = 0x0400;      // E0400h
constexpr uint16_t kDsdtOffset = 0x0500;      // E0500h
constexpr uint16_t kIdentityOffset = 0x8000;  // E8000h
constexpr uint32_t kBase = static_cast<uint32_t>(kSegment) << 4;
constexpr uint16_t kSmiCommandPort = 0;  // none

void Put16(uint8_t* p, uint32_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t at, uint32_t v) {
    Put16(p, at, static_cast<uint16_t>(v));
    Put16(p, at + 2, static_cast<uint16_t>(v >> 16));
}

// The byte at `at` makes bytes [0, n) sum to 0.
void SetChecksum(uint8_t* p, uint32_t n, uint32_t at) {
    uint8_t sum = 0;
    p[at] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sum = static_cast<uint8_t>(sum + p[i]);
    }
    p[at] = static_cast<uint8_t>(0 - sum);
}

// A 36-byte ACPI table header; the table's checksum is set by the caller.
void PutHeader(uint8_t* p, const char* signature, uint32_t length, uint8_t revision) {
    memcpy(p, signature, 4);
    Put32(p, 4, length);
    p[8] = revision;
    memcpy(p + 10, "TOVRIN", 6);
    memcpy(p + 16, "TESTBORD", 8);
    Put32(p, 24, 1);
    memcpy(p + 28, "TVRN", 4);
    Put32(p, 32, 1);
}

bool Plant(uint16_t offset, const uint8_t* bytes, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        PokeFar(kSegment, static_cast<uint16_t>(offset + i), bytes[i]);
    }
    for (uint16_t i = 0; i < n; ++i) {
        if (PeekFar(kSegment, static_cast<uint16_t>(offset + i)) != bytes[i]) {
            printf("E000:%04X does not keep what was written\n", static_cast<unsigned>(offset + i));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    bool identityOnly = argc > 1 && strcmp(argv[1], "/ID") == 0;
    uint8_t rsdp[20] = {};
    memcpy(rsdp, "RSD PTR ", 8);
    memcpy(rsdp + 9, "TOVRIN", 6);
    rsdp[15] = 0;  // ACPI 1.0
    Put32(rsdp, 16, kBase + kRsdtOffset);
    SetChecksum(rsdp, 20, 8);

    uint8_t rsdt[40] = {};
    PutHeader(rsdt, "RSDT", sizeof rsdt, 1);
    Put32(rsdt, 36, kBase + kFacpOffset);
    SetChecksum(rsdt, sizeof rsdt, 9);

    uint8_t facp[116] = {};
    PutHeader(facp, "FACP", sizeof facp, 1);
    Put32(facp, 36, kBase + kFacsOffset);
    Put32(facp, 40, kBase + kDsdtOffset);
    Put32(facp, 48, kSmiCommandPort);
    facp[52] = 0xA0;  // ACPI_ENABLE
    facp[53] = 0xA1;  // ACPI_DISABLE
    SetChecksum(facp, sizeof facp, 9);

    uint8_t facs[64] = {};
    memcpy(facs, "FACS", 4);
    Put32(facs, 4, sizeof facs);

    uint8_t dsdt[36] = {};
    PutHeader(dsdt, "DSDT", sizeof dsdt, 1);
    SetChecksum(dsdt, sizeof dsdt, 9);

    uint8_t identity[64] = {};
    memcpy(identity, "$CN1368$", 8);
    identity[8] = 2;   // layout version
    identity[9] = 64;  // size
    memcpy(identity + 10, "TVR-B450 GAMING", 15);
    identity[42] = 'P';
    identity[43] = 1;  // 1.70
    identity[44] = 70;
    identity[45] = '0';
    Put16(identity, 46, 2021);
    identity[48] = 3;
    identity[49] = 3;
    memcpy(identity + 50, "AB12C", 5);
    identity[55] = 1;  // accepts images from 1.50 on
    identity[56] = 50;
    SetChecksum(identity, sizeof identity, 63);

    bool ok = Plant(kIdentityOffset, identity, sizeof identity);
    if (ok && !identityOnly) {
        ok = Plant(kRsdpOffset, rsdp, sizeof rsdp) && Plant(kRsdtOffset, rsdt, sizeof rsdt) &&
             Plant(kFacpOffset, facp, sizeof facp) && Plant(kFacsOffset, facs, sizeof facs) &&
             Plant(kDsdtOffset, dsdt, sizeof dsdt);
    }
    if (!ok) {
        return 2;
    }
    printf("planted\n");
    return 0;
}

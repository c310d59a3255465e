// DUMP.EXE: writes what tovrin-capture reads of a machine's memory, from
// inside an emulator: the firmware region E0000h-FFFFFh and each ACPI table
// that the RSDP found there leads to (the RSDT, the tables it lists, the
// FACS and DSDT of a FACP), wherever below 4 GB it lies. Each piece goes to
// a file named by its physical address in hex (000E0000.BIN, FFFEC000.BIN),
// and one line per piece to standard output ("RSDT FFFEC000 52"). Exit code
// 0, 1 when no RSDP or no RSDT is found, 2 when a file cannot be written.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "hw/flat_memory.h"
#include "platform/platform.h"  // ReadFlatBlock
#include "record/le.h"

namespace {

constexpr uint32_t kRegionStart = 0xE0000;
constexpr uint32_t kRegionSize = 0x20000;
constexpr uint32_t kRsdpStride = 16;
constexpr uint32_t kRsdpChecksumSize = 20;
constexpr uint32_t kRsdpRsdtOffset = 16;
constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kLengthOffset = 4;
constexpr uint32_t kFacpFacsOffset = 36;
constexpr uint32_t kFacpDsdtOffset = 40;
// Larger than any table of an emulator's BIOS; a longer header is no table's.
constexpr uint32_t kMaxTableLength = 0x10000;
constexpr uint32_t kMaxListed = 32;
constexpr uint32_t kChunk = 4096;

uint8_t gChunk[kChunk];

// One burst of flat reads, as the utility makes them.
void ReadPhysical(FlatMemory& memory, uint32_t address, uint8_t* buffer, uint32_t count) {
    FlatBurst burst(memory);
    platform::ReadFlatBlock(address, buffer, count);
}

// `count` bytes at `address` into <address>.BIN; a line naming them.
bool Dump(FlatMemory& memory, const char* what, uint32_t address, uint32_t count) {
    char name[16];
    snprintf(name, sizeof name, "%08lX.BIN", static_cast<unsigned long>(address));
    FILE* f = fopen(name, "wb");
    if (f == nullptr) {
        printf("cannot write %s\n", name);
        return false;
    }
    bool ok = true;
    for (uint32_t done = 0; ok && done < count; done += kChunk) {
        uint32_t n = count - done < kChunk ? count - done : kChunk;
        ReadPhysical(memory, address + done, gChunk, n);
        ok = fwrite(gChunk, 1, n, f) == n;
    }
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        printf("cannot write %s\n", name);
        return false;
    }
    printf("%s %08lX %lu\n", what, static_cast<unsigned long>(address), static_cast<unsigned long>(count));
    return true;
}

// The table at `address`: its signature (5 bytes with the NUL) and its
// length, 0 when its header gives none that a table could have.
uint32_t TableAt(FlatMemory& memory, uint32_t address, char* signature) {
    uint8_t header[kHeaderSize];
    ReadPhysical(memory, address, header, sizeof header);
    memcpy(signature, header, 4);
    signature[4] = '\0';
    uint32_t length = GetLe32(header, kLengthOffset);
    return length >= 8 && length <= kMaxTableLength ? length : 0;
}

bool DumpTable(FlatMemory& memory, uint32_t address) {
    char signature[5];
    uint32_t length = TableAt(memory, address, signature);
    if (length == 0) {
        printf("no table at %08lX\n", static_cast<unsigned long>(address));
        return true;
    }
    return Dump(memory, signature, address, length);
}

}  // namespace

int main() {
    FlatMemory memory;
    if (!Dump(memory, "region", kRegionStart, kRegionSize)) return 2;

    uint32_t rsdp = 0;
    for (uint32_t at = kRegionStart; rsdp == 0 && at < kRegionStart + kRegionSize; at += kRsdpStride) {
        uint8_t bytes[kRsdpChecksumSize];
        ReadPhysical(memory, at, bytes, sizeof bytes);
        uint8_t sum = 0;
        for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
        if (memcmp(bytes, "RSD PTR ", 8) == 0 && sum == 0) rsdp = at;
    }
    if (rsdp == 0) {
        printf("no RSDP\n");
        return 1;
    }
    uint8_t rsdpBytes[kRsdpChecksumSize];
    ReadPhysical(memory, rsdp, rsdpBytes, sizeof rsdpBytes);
    uint32_t rsdtAddress = GetLe32(rsdpBytes, kRsdpRsdtOffset);
    printf("RSDP %08lX revision %u\n", static_cast<unsigned long>(rsdp), static_cast<unsigned>(rsdpBytes[15]));

    char signature[5];
    uint32_t rsdtLength = TableAt(memory, rsdtAddress, signature);
    if (rsdtLength < kHeaderSize || strcmp(signature, "RSDT") != 0) {
        printf("no RSDT at %08lX\n", static_cast<unsigned long>(rsdtAddress));
        return 1;
    }
    if (!Dump(memory, "RSDT", rsdtAddress, rsdtLength)) return 2;
    uint8_t listed[kMaxListed * 4];
    uint32_t count = (rsdtLength - kHeaderSize) / 4;
    if (count > kMaxListed) count = kMaxListed;
    ReadPhysical(memory, rsdtAddress + kHeaderSize, listed, count * 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t address = GetLe32(listed, 4 * i);
        if (!DumpTable(memory, address)) return 2;
        if (TableAt(memory, address, signature) != 0 && strcmp(signature, "FACP") == 0) {
            uint8_t pointers[8];
            ReadPhysical(memory, address + kFacpFacsOffset, pointers, sizeof pointers);
            static_assert(kFacpDsdtOffset == kFacpFacsOffset + 4, "FIRMWARE_CTRL, then DSDT");
            if (!DumpTable(memory, GetLe32(pointers, 0)) || !DumpTable(memory, GetLe32(pointers, 4))) return 2;
        }
    }
    return 0;
}

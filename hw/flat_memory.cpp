// FlatMemory: the A20 gate, the switch into flat real mode and the flat
// accessors.
#include "hw/flat_memory.h"

#include <string.h>

#include "platform/platform.h"
#include "record/le.h"

namespace {

constexpr uint16_t kSystemControlPortA = 0x92;
constexpr uint8_t kA20Enable = 0x02;               // bit 1; bit 0 (fast reset) and the rest 0
constexpr uint16_t kMswProtectionEnable = 0x0001;  // PE

// Null; 08h: 16-bit code, base 0, limit FFFFh (never loaded); 10h: data,
// base 0, limit FFFFFh pages = 4 GB, the descriptor that FS takes.
const uint8_t kGdtTemplate[FlatMemory::kGdtSize] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
    0x00, 0x9A, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x92, 0xCF, 0x00,
};

// Limit 0017h (three descriptors), then the 32-bit linear base of the table,
// filled in at the switch.
const uint8_t kGdtrTemplate[FlatMemory::kGdtrSize] = {0x17, 0x00, 0x00, 0x00, 0x00, 0x00};
static_assert(FlatMemory::kGdtSize - 1 == 0x17, "GDTR limit covers the three descriptors");

}  // namespace

FlatMemory::FlatMemory() { SwitchToFlatMode(); }

void FlatMemory::SwitchToFlatMode() {
    EnableA20();
    EnterFlatRealMode();
}

bool FlatMemory::InVirtual8086Mode() {
    // The program runs in real mode or in virtual-8086 mode; only the latter
    // shows PE.
    return (platform::StoreMachineStatusWord() & kMswProtectionEnable) != 0;
}

// The port is written whole, not read and changed in bit 1: intended, so
// that the fast-reset bit and the others are always left 0.
void FlatMemory::EnableA20() { platform::OutPort8(kSystemControlPortA, kA20Enable); }

void FlatMemory::EnterFlatRealMode() {
    // Both live in this frame only: the processor needs the table just while
    // FS is loaded from it.
    uint8_t table[kGdtSize];
    uint8_t gdtr[kGdtrSize];
    memcpy(table, kGdtTemplate, sizeof table);
    memcpy(gdtr, kGdtrTemplate, sizeof gdtr);
    PutLe32(gdtr, 2, platform::PhysicalAddressOf(table, kGdtSize));
    platform::LoadFlatDescriptors(gdtr);
}

uint8_t FlatMemory::ReadFlat8(uint32_t address) { return platform::ReadFlat8(address); }
uint16_t FlatMemory::ReadFlat16(uint32_t address) { return platform::ReadFlat16(address); }
uint32_t FlatMemory::ReadFlat32(uint32_t address) { return platform::ReadFlat32(address); }
void FlatMemory::WriteFlat8(uint32_t address, uint8_t value) { platform::WriteFlat8(address, value); }
void FlatMemory::WriteFlat16(uint32_t address, uint16_t value) { platform::WriteFlat16(address, value); }
void FlatMemory::WriteFlat32(uint32_t address, uint32_t value) { platform::WriteFlat32(address, value); }

FlatBurst::FlatBurst(FlatMemory& memory) : flags_(platform::MaskInterrupts()) { memory.SwitchToFlatMode(); }

FlatBurst::~FlatBurst() { platform::RestoreInterrupts(flags_); }

// HardwareIo: construction, ports, CF8h and memory-mapped configuration
// access, the MSR, physical memory and the pattern search.
#include "hw/hardware_io.h"

#include <string.h>

HardwareIo* gHardwareIo = nullptr;

namespace {

constexpr uint32_t kPciEnable = 0x80000000u;

// Memory-mapped configuration base probe: FE000000h down to B2000000h in
// 32 MB steps (39 candidates).
constexpr uint32_t kEcamProbeFirst = 0xFE000000u;
constexpr uint32_t kEcamProbeStep = 0x02000000u;
constexpr uint32_t kEcamProbeFloor = 0xB0000000u;  // not itself a candidate

constexpr uint32_t kNbConfigExtendedCf8 = 1u << 14;  // MSR bit 46, in edx

// The values that RDMSR and WRMSR see in ESI and EDI, kept as 16-bit halves
// and joined at run time. EDI carries 9C5A203Ah, the code that AMD processors
// require in EDI for their write-protected MSRs and ignore for all others;
// ESI carries 0, which no processor gives a meaning.
const volatile uint16_t kMsrAccessEsiHalves[2] = {0x0000, 0x0000};  // high, low
const volatile uint16_t kMsrAccessEdiHalves[2] = {0x9C5A, 0x203A};

uint32_t JoinHalves(const volatile uint16_t* halves) { return (static_cast<uint32_t>(halves[0]) << 16) | halves[1]; }

}  // namespace

HardwareIo::HardwareIo()
    : pciExpressBase(kNoPciExpressBase),
      pciConfigAddress(0),
      pciDataPort(kPciConfigDataPort),
      ecamAddress(0),
      ecamByteLane(0) {
    // A run needs neither the memory-mapped window nor the extended registers;
    // the PCI walk, the probe and the MSR write are made on every construction
    // all the same, on purpose: the object meets the machine the same way
    // whatever its user goes on to do.
    DiscoverPciExpressBase();
    if (PciRead32(0, kAmdNbDevice, 0, 0) == kAmdNbConfigId) {
        EnableAmdExtendedConfig();
    }
}

// ---- I/O ports ---------------------------------------------------------------

uint8_t HardwareIo::InPort8(uint16_t port) { return platform::InPort8(port); }
uint16_t HardwareIo::InPort16(uint16_t port) { return platform::InPort16(port); }
uint32_t HardwareIo::InPort32(uint16_t port) { return platform::InPort32(port); }
void HardwareIo::OutPort8(uint16_t port, uint8_t value) { platform::OutPort8(port, value); }
void HardwareIo::OutPort16(uint16_t port, uint16_t value) { platform::OutPort16(port, value); }
void HardwareIo::OutPort32(uint16_t port, uint32_t value) { platform::OutPort32(port, value); }

// ---- PCI configuration through CF8h/CFCh ----------------------------------------

void HardwareIo::MakePciConfigAddress(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    pciConfigAddress = kPciEnable + (static_cast<uint32_t>(reg & 0xF00) << 16) + (static_cast<uint32_t>(bus) << 16) +
                       (static_cast<uint32_t>(device) << 11) + (static_cast<uint32_t>(function) << 8) + (reg & 0xFCu);
    pciDataPort = static_cast<uint16_t>(kPciConfigDataPort + (reg & 3));
}

uint8_t HardwareIo::PciRead8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    return InPort8(pciDataPort);
}

uint16_t HardwareIo::PciRead16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    return InPort16(pciDataPort);
}

uint32_t HardwareIo::PciRead32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    return InPort32(pciDataPort);
}

void HardwareIo::PciWrite8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    OutPort8(pciDataPort, value);
}

void HardwareIo::PciWrite16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint16_t value) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    OutPort16(pciDataPort, value);
}

void HardwareIo::PciWrite32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint32_t value) {
    MakePciConfigAddress(bus, device, function, reg);
    OutPort32(kPciConfigAddressPort, pciConfigAddress);
    OutPort32(pciDataPort, value);
}

// ---- Memory-mapped PCI configuration ----------------------------------------------

bool HardwareIo::MakeEcamAddress(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    if (pciExpressBase == kNoPciExpressBase) {
        return false;
    }
    ecamAddress = pciExpressBase + static_cast<uint32_t>(bus) * 0x100000u + static_cast<uint32_t>(device) * 0x8000u +
                  static_cast<uint32_t>(function) * 0x1000u + (reg & 0xFFCu);
    ecamByteLane = static_cast<uint8_t>(reg & 3);
    return true;
}

uint8_t HardwareIo::EcamRead8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return 0xFF;
    }
    return static_cast<uint8_t>(ReadPhys32(ecamAddress) >> (8 * ecamByteLane));
}

uint16_t HardwareIo::EcamRead16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return 0xFFFF;
    }
    uint32_t dword = ReadPhys32(ecamAddress);
    return static_cast<uint16_t>(ecamByteLane == 0 ? dword : dword >> 16);
}

uint32_t HardwareIo::EcamRead32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return 0xFFFFFFFFu;
    }
    return ReadPhys32(ecamAddress);
}

void HardwareIo::DiscoverPciExpressBase() {
    pciExpressBase = kNoPciExpressBase;

    // Only the first function 0 that answers through CF8h is looked up.
    uint8_t bus = 0;
    uint8_t device = 0;
    uint32_t id = kAbsent;
    for (uint16_t b = 0; b <= 0xFF && id == kAbsent; ++b) {
        for (uint8_t d = 0; d < 32; ++d) {
            id = PciRead32(static_cast<uint8_t>(b), d, 0, 0);
            if (id != kAbsent) {
                bus = static_cast<uint8_t>(b);
                device = d;
                break;
            }
        }
    }
    if (id == kAbsent) {
        return;
    }
    uint32_t classRevision = PciRead32(bus, device, 0, 8);

    FlatBurst burst(*this);
    for (uint32_t candidate = kEcamProbeFirst; candidate > kEcamProbeFloor; candidate -= kEcamProbeStep) {
        pciExpressBase = candidate;
        if (EcamRead32(bus, device, 0, 0) == id && EcamRead32(bus, device, 0, 8) == classRevision) {
            return;
        }
    }
    // No candidate holds the device: none known, rather than a base that was
    // never tested.
    pciExpressBase = kNoPciExpressBase;
}

// ---- Processor -------------------------------------------------------------------

bool HardwareIo::ReadMsr(RegisterSet& regs) {
    platform::ReadMsr(regs, JoinHalves(kMsrAccessEsiHalves), JoinHalves(kMsrAccessEdiHalves));
    return true;
}

bool HardwareIo::WriteMsr(const RegisterSet& regs) {
    platform::WriteMsr(regs, JoinHalves(kMsrAccessEsiHalves), JoinHalves(kMsrAccessEdiHalves));
    return true;
}

void HardwareIo::EnableAmdExtendedConfig() {
    RegisterSet regs = {0, 0, kAmdNbConfigMsr, 0};
    ReadMsr(regs);
    regs.edx |= kNbConfigExtendedCf8;
    WriteMsr(regs);
}

// ---- Physical memory ---------------------------------------------------------------

uint8_t HardwareIo::ReadPhys8(uint32_t address) { return ReadFlat8(address); }
uint16_t HardwareIo::ReadPhys16(uint32_t address) { return ReadFlat16(address); }
uint32_t HardwareIo::ReadPhys32(uint32_t address) { return ReadFlat32(address); }

bool HardwareIo::WritePhys8(uint32_t address, uint8_t value) {
    WriteFlat8(address, value);
    return true;
}

bool HardwareIo::WritePhys16(uint32_t address, uint16_t value) {
    WriteFlat16(address, value);
    return true;
}

bool HardwareIo::WritePhys32(uint32_t address, uint32_t value) {
    WriteFlat32(address, value);
    return true;
}

bool HardwareIo::ReadPhysBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    // The same one-byte reads as ReadPhys8 in a row, in one door call.
    platform::ReadFlatBlock(address, buffer, count);
    return true;
}

bool HardwareIo::ReadPhysBlock256(uint32_t address, uint8_t* buffer) { return ReadPhysBlock(address, buffer, 256); }

bool HardwareIo::WritePhysBlock(uint32_t address, const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        WritePhys8(address + i, data[i]);
    }
    return true;
}

bool HardwareIo::WritePhysBlock256(uint32_t address, const uint8_t* data) { return WritePhysBlock(address, data, 256); }

// ---- Pattern search ------------------------------------------------------------------

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                                     const uint8_t* pattern, uint16_t patternLength) {
    if (patternLength == 0 || patternLength > kMaxPatternLength) {
        return kNotFound;
    }
    if (stride == 0) {
        stride = 1;
    }
    // The range stops at the top of the 32-bit space; from here on every
    // position is an offset from start, so start + length never has to be
    // formed (it is 0 for a range that ends at 4 GB).
    uint32_t room = 0u - start;
    if (start != 0 && length > room) {
        length = room;
    }
    if (length < patternLength) {
        return kNotFound;
    }
    const uint32_t lastCandidate = length - patternLength;

    uint8_t window[kMaxPatternLength];
    uint32_t windowStart = 0;  // offset of the next candidate not yet tested
    for (;;) {
        // A window starts at a candidate whose pattern fits in the range, so
        // it always holds at least that one.
        uint32_t windowSize = length - windowStart;
        if (windowSize > kMaxPatternLength) {
            windowSize = kMaxPatternLength;
        }
        ReadPhysBlock(start + windowStart, window, windowSize);

        // Candidates at offsets 0 to fit lie whole in this window.
        const uint32_t fit = windowSize - patternLength;
        uint32_t at = 0;  // candidate offset inside the window
        for (;;) {
            if (stride == 1) {
                // Straight on to the next candidate that begins with the
                // pattern's first byte; past fit when there is none.
                const void* first = memchr(window + at, pattern[0], fit - at + 1);
                at = first != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(first) - window) : fit + 1;
                if (at > fit) break;
            }
            if (memcmp(window + at, pattern, patternLength) == 0) {
                if (occurrence == 0) {
                    return start + windowStart + at;
                }
                --occurrence;
            }
            if (stride > lastCandidate - (windowStart + at)) {
                return kNotFound;
            }
            at += stride;
            if (at > fit) {
                break;  // its pattern runs past this window: the next one starts there
            }
        }
        if (windowStart + at > lastCandidate) {
            return kNotFound;  // the last window had no more candidates
        }
        windowStart += at;
    }
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                                     const char* pattern) {
    size_t n = strlen(pattern);
    // A text longer than any window must not be cut down to a short pattern.
    uint16_t patternLength = n > kMaxPatternLength ? kMaxPatternLength + 1 : static_cast<uint16_t>(n);
    return FindPhysPattern(start, length, stride, occurrence, reinterpret_cast<const uint8_t*>(pattern), patternLength);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                                     const String& pattern) {
    int16_t n = pattern.Length();
    return FindPhysPattern(start, length, stride, occurrence, reinterpret_cast<const uint8_t*>(pattern.CStr()),
                           static_cast<uint16_t>(n > 0 ? n : 0));
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const uint8_t* pattern,
                                     uint16_t patternLength) {
    return FindPhysPattern(start, length, stride, static_cast<uint16_t>(0), pattern, patternLength);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const char* pattern) {
    return FindPhysPattern(start, length, stride, static_cast<uint16_t>(0), pattern);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const String& pattern) {
    return FindPhysPattern(start, length, stride, static_cast<uint16_t>(0), pattern);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const uint8_t* pattern,
                                     uint16_t patternLength) {
    return FindPhysPattern(start, length, 1u, occurrence, pattern, patternLength);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const char* pattern) {
    return FindPhysPattern(start, length, 1u, occurrence, pattern);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const String& pattern) {
    return FindPhysPattern(start, length, 1u, occurrence, pattern);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, const uint8_t* pattern, uint16_t patternLength) {
    return FindPhysPattern(start, length, 1u, static_cast<uint16_t>(0), pattern, patternLength);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, const char* pattern) {
    return FindPhysPattern(start, length, 1u, static_cast<uint16_t>(0), pattern);
}

uint32_t HardwareIo::FindPhysPattern(uint32_t start, uint32_t length, const String& pattern) {
    return FindPhysPattern(start, length, 1u, static_cast<uint16_t>(0), pattern);
}

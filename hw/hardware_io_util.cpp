// HardwareIo utility operations: port blocks and index/data pairs, the
// bus/device/function word forms, whole-function configuration dumps and
// loads, the PCI device search, memory-mapped writes, CPUID, the keystroke
// injector, the refresh delay and the northbridge index/data pair.
//
// The utility's run calls none of these: they are kept on purpose as the
// hardware library of the object, tested here like the rest of it.
#include "hw/hardware_io.h"

namespace {

constexpr uint16_t kRefreshPort = 0x61;
constexpr uint8_t kRefreshToggle = 0x10;  // bit 4 of port 61h

constexpr uint8_t kNbIndexFunction = 2;
constexpr uint32_t kIndexDone = 0x80000000u;   // bit 31 of the index register
constexpr uint32_t kIndexWrite = 0x40000000u;  // bit 30: the access is a write

constexpr uint32_t kNbConfigBit50 = 1u << 18;  // in edx

bool InSkipList(uint32_t position, uint16_t skipCount, const uint16_t* skipList) {
    uint16_t low = static_cast<uint16_t>(position);
    for (uint16_t k = 0; k < skipCount; ++k) {
        if (skipList[k] == low) {
            return true;
        }
    }
    return false;
}

uint8_t BusOf(uint16_t busDevFn) { return static_cast<uint8_t>(busDevFn >> 8); }
uint8_t DeviceOf(uint16_t busDevFn) { return static_cast<uint8_t>((busDevFn >> 3) & 0x1F); }
uint8_t FunctionOf(uint16_t busDevFn) { return static_cast<uint8_t>(busDevFn & 7); }

}  // namespace

// ---- Port blocks -----------------------------------------------------------------

void HardwareIo::InPortBlock(uint16_t port, uint8_t* buffer, uint32_t count) {
    InPortBlock(port, buffer, count, 0, nullptr);
}

void HardwareIo::InPortBlock(uint16_t port, uint8_t* buffer, uint32_t count, uint16_t skipCount,
                             const uint16_t* skipList) {
    for (uint32_t i = 0; i < count; ++i) {
        buffer[i] = InSkipList(i, skipCount, skipList) ? 0 : InPort8(static_cast<uint16_t>(port + i));
    }
}

void HardwareIo::InPortBlock256(uint16_t port, uint8_t* buffer) { InPortBlock(port, buffer, 256, 0, nullptr); }

void HardwareIo::InPortBlock256(uint16_t port, uint8_t* buffer, uint16_t skipCount, const uint16_t* skipList) {
    InPortBlock(port, buffer, 256, skipCount, skipList);
}

void HardwareIo::OutPortBlock(uint16_t port, const uint8_t* data, uint32_t count) {
    OutPortBlock(port, data, count, 0, nullptr);
}

void HardwareIo::OutPortBlock(uint16_t port, const uint8_t* data, uint32_t count, uint16_t skipCount,
                              const uint16_t* skipList) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!InSkipList(i, skipCount, skipList)) {
            OutPort8(static_cast<uint16_t>(port + i), data[i]);
        }
    }
}

void HardwareIo::OutPortBlock256(uint16_t port, const uint8_t* data) { OutPortBlock(port, data, 256, 0, nullptr); }

void HardwareIo::OutPortBlock256(uint16_t port, const uint8_t* data, uint16_t skipCount, const uint16_t* skipList) {
    OutPortBlock(port, data, 256, skipCount, skipList);
}

// ---- Index/data pairs ------------------------------------------------------------------

uint8_t HardwareIo::ReadIndexed8(uint16_t indexPort, uint16_t dataPort, uint8_t index) {
    OutPort8(indexPort, index);
    return InPort8(dataPort);
}

uint16_t HardwareIo::ReadIndexed16(uint16_t indexPort, uint16_t dataPort, uint8_t index) {
    uint16_t high = ReadIndexed8(indexPort, dataPort, static_cast<uint8_t>(index + 1));
    uint16_t low = ReadIndexed8(indexPort, dataPort, index);
    return static_cast<uint16_t>((high << 8) | low);
}

uint32_t HardwareIo::ReadIndexed32(uint16_t indexPort, uint16_t dataPort, uint8_t index) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = (value << 8) | ReadIndexed8(indexPort, dataPort, static_cast<uint8_t>(index + k));
    }
    return value;
}

void HardwareIo::WriteIndexed8(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint8_t value) {
    OutPort8(indexPort, index);
    OutPort8(dataPort, value);
}

void HardwareIo::WriteIndexed16(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint16_t value) {
    WriteIndexed8(indexPort, dataPort, index, static_cast<uint8_t>(value));
    WriteIndexed8(indexPort, dataPort, static_cast<uint8_t>(index + 1), static_cast<uint8_t>(value >> 8));
}

void HardwareIo::WriteIndexed32(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        WriteIndexed8(indexPort, dataPort, static_cast<uint8_t>(index + k), static_cast<uint8_t>(value >> (8 * k)));
    }
}

void HardwareIo::ReadIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, uint8_t* buffer, uint16_t end) {
    ReadIndexedBlock(indexPort, dataPort, first, buffer, end, 0, nullptr);
}

void HardwareIo::ReadIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, uint8_t* buffer, uint16_t end,
                                  uint16_t skipCount, const uint16_t* skipList) {
    for (uint32_t i = first; i < end; ++i) {
        buffer[i - first] =
            InSkipList(i, skipCount, skipList) ? 0 : ReadIndexed8(indexPort, dataPort, static_cast<uint8_t>(i));
    }
}

void HardwareIo::ReadIndexedBlock256(uint16_t indexPort, uint16_t dataPort, uint8_t* buffer) {
    ReadIndexedBlock(indexPort, dataPort, 0, buffer, 256, 0, nullptr);
}

void HardwareIo::ReadIndexedBlock256(uint16_t indexPort, uint16_t dataPort, uint8_t* buffer, uint16_t skipCount,
                                     const uint16_t* skipList) {
    ReadIndexedBlock(indexPort, dataPort, 0, buffer, 256, skipCount, skipList);
}

void HardwareIo::WriteIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, const uint8_t* data,
                                   uint16_t end) {
    WriteIndexedBlock(indexPort, dataPort, first, data, end, 0, nullptr);
}

void HardwareIo::WriteIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, const uint8_t* data,
                                   uint16_t end, uint16_t skipCount, const uint16_t* skipList) {
    for (uint32_t i = first; i < end; ++i) {
        if (!InSkipList(i, skipCount, skipList)) {
            WriteIndexed8(indexPort, dataPort, static_cast<uint8_t>(i), data[i - first]);
        }
    }
}

void HardwareIo::WriteIndexedBlock256(uint16_t indexPort, uint16_t dataPort, const uint8_t* data) {
    WriteIndexedBlock(indexPort, dataPort, 0, data, 256, 0, nullptr);
}

void HardwareIo::WriteIndexedBlock256(uint16_t indexPort, uint16_t dataPort, const uint8_t* data, uint16_t skipCount,
                                      const uint16_t* skipList) {
    WriteIndexedBlock(indexPort, dataPort, 0, data, 256, skipCount, skipList);
}

// ---- Bus/device/function word forms -------------------------------------------------------

uint8_t HardwareIo::PciRead8(uint16_t busDevFn, uint16_t reg) {
    return PciRead8(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg);
}

uint16_t HardwareIo::PciRead16(uint16_t busDevFn, uint16_t reg) {
    return PciRead16(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg);
}

uint32_t HardwareIo::PciRead32(uint16_t busDevFn, uint16_t reg) {
    return PciRead32(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg);
}

void HardwareIo::PciWrite8(uint16_t busDevFn, uint16_t reg, uint8_t value) {
    PciWrite8(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg, value);
}

void HardwareIo::PciWrite16(uint16_t busDevFn, uint16_t reg, uint16_t value) {
    PciWrite16(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg, value);
}

void HardwareIo::PciWrite32(uint16_t busDevFn, uint16_t reg, uint32_t value) {
    PciWrite32(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), reg, value);
}

// ---- Whole-function dumps and loads ---------------------------------------------------------

void HardwareIo::ReadPciSpace256(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer) {
    for (uint16_t k = 0; k < 64; ++k) {
        buffer[k] = PciRead32(bus, device, function, static_cast<uint16_t>(4 * k));
    }
}

void HardwareIo::ReadPciSpace256(uint16_t busDevFn, uint32_t* buffer) {
    ReadPciSpace256(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), buffer);
}

void HardwareIo::ReadPciSpace4K(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer) {
    for (uint16_t k = 0; k < 1024; ++k) {
        buffer[k] = PciRead32(bus, device, function, static_cast<uint16_t>(4 * k));
    }
}

void HardwareIo::WritePciSpace256(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data) {
    for (uint16_t k = 0; k < 64; ++k) {
        PciWrite32(bus, device, function, static_cast<uint16_t>(4 * k), data[k]);
    }
}

void HardwareIo::WritePciSpace256(uint16_t busDevFn, const uint32_t* data) {
    WritePciSpace256(BusOf(busDevFn), DeviceOf(busDevFn), FunctionOf(busDevFn), data);
}

void HardwareIo::WritePciSpace4K(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data) {
    for (uint16_t k = 0; k < 1024; ++k) {
        PciWrite32(bus, device, function, static_cast<uint16_t>(4 * k), data[k]);
    }
}

// ---- PCI device search -------------------------------------------------------------------------

uint16_t HardwareIo::FindPciDevice(uint32_t match, uint8_t occurrence, uint8_t mode) {
    for (uint16_t bus = 0; bus <= 0xFF; ++bus) {
        for (uint8_t device = 0; device < 32; ++device) {
            if (PciRead32(static_cast<uint8_t>(bus), device, 0, 0) == kAbsent) {
                continue;
            }
            uint8_t functions = (PciRead8(static_cast<uint8_t>(bus), device, 0, 0x0E) & 0x80) ? 8 : 1;
            for (uint8_t function = 0; function < functions; ++function) {
                if (!MatchPciDevice(static_cast<uint8_t>(bus), device, function, match, mode)) {
                    continue;
                }
                if (occurrence == 0) {
                    return static_cast<uint16_t>((bus << 8) | (device << 3) | function);
                }
                --occurrence;
            }
        }
    }
    return kNoPciDevice;
}

bool HardwareIo::MatchPciDevice(uint8_t bus, uint8_t device, uint8_t function, uint32_t match, uint8_t mode) {
    if (mode == kMatchById) {
        uint32_t id = PciRead32(bus, device, function, 0);
        // An absent function of a multi-function device reads all ones,
        // which would otherwise pass for a device under a wildcard.
        if (id == kAbsent) {
            return false;
        }
        return id == match || (id | 0x0000FFFFu) == match || (id | 0xFFFF0000u) == match;
    }
    if (mode == kMatchByClass) {
        uint32_t classRevision = PciRead32(bus, device, function, 8);
        if (classRevision == kAbsent) {
            return false;
        }
        uint32_t c = classRevision >> 8;
        // Each byte of the base class, sub-class, programming interface
        // triple that may be "any": one or two of them at a time.
        static const uint32_t kWildcards[] = {
            0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu, 0xFFFF00u,
        };
        if (c == match) {
            return true;
        }
        for (uint32_t wildcard : kWildcards) {
            if ((c | wildcard) == match) {
                return true;
            }
        }
        return false;
    }
    return false;
}

uint16_t HardwareIo::FindPciDeviceById(uint32_t match, uint8_t occurrence) {
    return FindPciDevice(match, occurrence, kMatchById);
}

uint16_t HardwareIo::FindPciDeviceByClass(uint32_t match, uint8_t occurrence) {
    return FindPciDevice(match, occurrence, kMatchByClass);
}

// ---- Memory-mapped configuration writes --------------------------------------------------------

bool HardwareIo::EcamWrite8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return false;
    }
    uint32_t shift = 8u * ecamByteLane;
    uint32_t dword = ReadPhys32(ecamAddress);
    dword = (dword & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    return WritePhys32(ecamAddress, dword);
}

bool HardwareIo::EcamWrite16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint16_t value) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return false;
    }
    uint32_t dword = ReadPhys32(ecamAddress);
    if (ecamByteLane == 0) {
        dword = (dword & 0xFFFF0000u) | value;
    } else {
        dword = (dword & 0x0000FFFFu) | (static_cast<uint32_t>(value) << 16);
    }
    return WritePhys32(ecamAddress, dword);
}

bool HardwareIo::EcamWrite32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint32_t value) {
    if (!MakeEcamAddress(bus, device, function, reg)) {
        return false;
    }
    return WritePhys32(ecamAddress, value);
}

bool HardwareIo::ReadEcamSpace256(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer) {
    for (uint16_t k = 0; k < 64; ++k) {
        buffer[k] = EcamRead32(bus, device, function, static_cast<uint16_t>(4 * k));
    }
    return true;
}

bool HardwareIo::ReadEcamSpace4K(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer) {
    for (uint16_t k = 0; k < 1024; ++k) {
        buffer[k] = EcamRead32(bus, device, function, static_cast<uint16_t>(4 * k));
    }
    return true;
}

bool HardwareIo::WriteEcamSpace4K(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data) {
    for (uint16_t k = 0; k < 1024; ++k) {
        if (!EcamWrite32(bus, device, function, static_cast<uint16_t>(4 * k), data[k])) {
            return false;
        }
    }
    return true;
}

// ---- Processor and platform ----------------------------------------------------------------------

bool HardwareIo::Cpuid(RegisterSet& regs) {
    RegisterSet result = {regs.eax, 0, 0, 0};
    platform::Cpuid(result);
    regs = result;
    return true;
}

uint16_t HardwareIo::PushKeystroke(uint16_t key) { return platform::PushKeystroke(key); }

void HardwareIo::WaitRefreshToggles(uint16_t count) {
    uint8_t last = InPort8(kRefreshPort) & kRefreshToggle;
    for (uint16_t n = 0; n < count; ++n) {
        uint8_t now;
        do {
            now = InPort8(kRefreshPort) & kRefreshToggle;
        } while (now == last);
        last = now;
    }
}

uint32_t HardwareIo::ReadIndexedConfig(uint16_t indexRegister, uint32_t index) {
    PciWrite32(0, kAmdNbDevice, kNbIndexFunction, indexRegister, index);
    while ((PciRead32(0, kAmdNbDevice, kNbIndexFunction, indexRegister) & kIndexDone) == 0) {
    }
    return PciRead32(0, kAmdNbDevice, kNbIndexFunction, static_cast<uint16_t>(indexRegister + 4));
}

void HardwareIo::WriteIndexedConfig(uint16_t indexRegister, uint32_t index, uint32_t value) {
    PciWrite32(0, kAmdNbDevice, kNbIndexFunction, static_cast<uint16_t>(indexRegister + 4), value);
    PciWrite32(0, kAmdNbDevice, kNbIndexFunction, indexRegister, index | kIndexWrite);
    while ((PciRead32(0, kAmdNbDevice, kNbIndexFunction, indexRegister) & kIndexDone) == 0) {
    }
}

void HardwareIo::ClearNbConfigBit50() {
    RegisterSet regs = {0, 0, kAmdNbConfigMsr, 0};
    ReadMsr(regs);
    regs.edx &= ~kNbConfigBit50;
    WriteMsr(regs);
}

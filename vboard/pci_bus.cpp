// PCI configuration spaces filled in from the profile's functions.
#include "vboard/pci_bus.h"

namespace vboard {

namespace {

// Holds one 4 KB register image per PCI function, in a map keyed by bus, device and function. The
// constructor writes the identity registers straight into the images; later writes go through
// WriteByte, which drops those aimed at them.
bool IsIdentityRegister(uint16_t reg) { return reg <= 0x03 || (reg >= 0x08 && reg <= 0x0B) || reg == 0x0E; }

}  // namespace

PciBus::PciBus(const std::vector<PciFunctionProfile>& functions) {
    for (const PciFunctionProfile& f : functions) {
        // A repeated bus, device and function reuses the entry and is zeroed again, so the last
        // one wins.
        PciConfigSpace& space = functions_[Key(f.bus, f.device, f.function)];
        space.fill(0x00);
        // Multi-byte registers are stored low byte first: 1234h becomes 34h, 12h.
        space[0x00] = static_cast<uint8_t>(f.vendor);
        space[0x01] = static_cast<uint8_t>(f.vendor >> 8);
        space[0x02] = static_cast<uint8_t>(f.deviceId);
        space[0x03] = static_cast<uint8_t>(f.deviceId >> 8);
        space[0x08] = f.revision;
        space[0x09] = static_cast<uint8_t>(f.classCode);        // programming interface
        space[0x0A] = static_cast<uint8_t>(f.classCode >> 8);   // sub-class
        space[0x0B] = static_cast<uint8_t>(f.classCode >> 16);  // base class
        space[0x0E] = f.headerType;
    }
}

PciConfigSpace* PciBus::Find(uint8_t bus, uint8_t device, uint8_t function) {
    auto it = functions_.find(Key(bus, device, function));
    return it == functions_.end() ? nullptr : &it->second;
}

uint8_t PciBus::ReadByte(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
    PciConfigSpace* space = Find(bus, device, function);
    // The mask keeps the index inside the array: register 1004h reads 004h.
    return space == nullptr ? 0xFF : (*space)[reg & 0xFFF];
}

void PciBus::WriteByte(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value) {
    PciConfigSpace* space = Find(bus, device, function);
    if (space != nullptr && !IsIdentityRegister(reg & 0xFFF)) (*space)[reg & 0xFFF] = value;
}

}  // namespace vboard

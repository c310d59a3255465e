// The board's PCI functions and their 4 KB configuration spaces.
#ifndef TOVRIN_VBOARD_PCI_BUS_H
#define TOVRIN_VBOARD_PCI_BUS_H

#include <stdint.h>

#include <array>
#include <map>
#include <vector>

#include "vboard/profile.h"

namespace vboard {

using PciConfigSpace = std::array<uint8_t, 4096>;

class PciBus {
public:
    explicit PciBus(const std::vector<PciFunctionProfile>& functions);

    // Null for an absent function.
    PciConfigSpace* Find(uint8_t bus, uint8_t device, uint8_t function);

    // One configuration byte; an absent function reads FFh and drops writes.
    // The identity registers (vendor, device, revision, class, header type)
    // are read-only to the system.
    uint8_t ReadByte(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    void WriteByte(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value);

private:
    static uint32_t Key(uint8_t bus, uint8_t device, uint8_t function) {
        return (static_cast<uint32_t>(bus) << 8) | (static_cast<uint32_t>(device) << 3) | function;
    }
    std::map<uint32_t, PciConfigSpace> functions_;
};

}  // namespace vboard

#endif

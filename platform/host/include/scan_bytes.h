// The host reads of scan memory (platform/scan_memory.h): ordinary loads.
#ifndef TOVRIN_PLATFORM_HOST_SCAN_BYTES_H
#define TOVRIN_PLATFORM_HOST_SCAN_BYTES_H

#include <stdint.h>

namespace platform {

inline uint32_t ScanByte(uintptr_t address) { return *reinterpret_cast<const uint8_t*>(address); }

inline uint32_t ScanLe32(uintptr_t address) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(address);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t ScanAddLe32(uint32_t sum, uintptr_t address) { return sum + ScanLe32(address); }

}  // namespace platform

#endif

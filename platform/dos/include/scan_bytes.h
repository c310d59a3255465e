// The DOS reads of the selected scan memory (platform/scan_memory.h): one
// GS-relative load each. The memory operand lets the compiler form the
// address (base, index, displacement) as for an ordinary load.
#ifndef TOVRIN_PLATFORM_DOS_SCAN_BYTES_H
#define TOVRIN_PLATFORM_DOS_SCAN_BYTES_H

#include <stdint.h>

namespace platform {

__attribute__((always_inline)) inline uint32_t ScanByte(uintptr_t address) {
    uint32_t value;
    asm("movzbl %%gs:%1, %0" : "=r"(value) : "m"(*reinterpret_cast<const uint8_t*>(address)));
    return value;
}

__attribute__((always_inline)) inline uint32_t ScanLe32(uintptr_t address) {
    typedef uint32_t __attribute__((may_alias)) Dword;
    uint32_t value;
    asm("movl %%gs:%1, %0" : "=r"(value) : "m"(*reinterpret_cast<const Dword*>(address)));
    return value;
}

// sum + the little-endian doubleword there, in one instruction: the loop of
// a quick sum (app/staged_sum.h) needs no separate load.
__attribute__((always_inline)) inline uint32_t ScanAddLe32(uint32_t sum, uintptr_t address) {
    typedef uint32_t __attribute__((may_alias)) Dword;
    asm("addl %%gs:%1, %0" : "+r"(sum) : "m"(*reinterpret_cast<const Dword*>(address)));
    return sum;
}

}  // namespace platform

#endif

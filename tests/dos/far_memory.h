// Byte reads and writes at segment:offset for the DOS test programs, through
// ES (saved around each access).
#ifndef TOVRIN_TESTS_DOS_FAR_MEMORY_H
#define TOVRIN_TESTS_DOS_FAR_MEMORY_H

#include <stdint.h>

inline uint8_t PeekFar(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tmovb %%es:(%%bx), %0\n\tpopw %%es"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

inline void PokeFar(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("pushw %%es\n\tmovw %0, %%es\n\tmovb %2, %%es:(%%bx)\n\tpopw %%es"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

#endif

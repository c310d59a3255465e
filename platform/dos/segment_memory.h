// Byte moves and searches in memory of another segment than the data
// segment, one string instruction each (32-bit offsets and count); the data
// segment's own pointers are near ones, as everywhere in the runtime.
#ifndef TOVRIN_PLATFORM_DOS_SEGMENT_MEMORY_H
#define TOVRIN_PLATFORM_DOS_SEGMENT_MEMORY_H

#include <stdint.h>

namespace dos {

// count bytes from the data segment to segment:offset.
inline void CopyToSegment(uint16_t segment, uint32_t offset, const void* from, uint32_t count) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "addr32 rep movsb\n\t"
        "popw %%es"
        : "+D"(offset), "+S"(from), "+c"(count)
        : "r"(segment)
        : "memory");
}

// count bytes from segment:offset to the data segment.
inline void CopyFromSegment(uint16_t segment, uint32_t offset, void* to, uint32_t count) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w3, %%ds\n\t"
        "addr32 rep movsb\n\t"
        "popw %%ds"
        : "+S"(offset), "+D"(to), "+c"(count)
        : "r"(segment)
        : "memory");
}

// count bytes from `from` to `to` inside the segment, to below from.
inline void MoveDownInSegment(uint16_t segment, uint32_t to, uint32_t from, uint32_t count) {
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w3, %%ds\n\t"
        "movw %w3, %%es\n\t"
        "addr32 rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(from), "+D"(to), "+c"(count)
        : "r"(segment)
        : "memory");
}

// The offset of the first `value` in segment:[from, from + count), or
// from + count.
inline uint32_t FindInSegment(uint16_t segment, uint32_t from, uint32_t count, uint8_t value) {
    if (count == 0) return from;
    bool found;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w4, %%es\n\t"
        "addr32 repne scasb\n\t"
        "popw %%es"
        : "=@ccz"(found), "+D"(from), "+c"(count)
        : "a"(value), "r"(segment)
        : "memory");
    // EDI stands one past the byte compared last.
    return found ? from - 1 : from;
}

}  // namespace dos

#endif

// The board's own little-endian packing of the records it lays down and reads
// (identity record, ACPI tables, SMI parameter block, MZ header). Kept apart
// from the utility's helpers on purpose: the board is the oracle for that
// code, so a fault there must not be repeated here.
#ifndef TOVRIN_VBOARD_BYTE_ORDER_H
#define TOVRIN_VBOARD_BYTE_ORDER_H

#include <stdint.h>

namespace vboard {

// The `width` bytes at bytes + offset, lowest first.
inline uint32_t LittleEndian(const uint8_t* bytes, uint32_t offset, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[offset + i];
    return value;
}

inline void SetLittleEndian(uint8_t* bytes, uint32_t offset, int width, uint32_t value) {
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t Le16(const uint8_t* bytes, uint32_t offset) {
    return static_cast<uint16_t>(LittleEndian(bytes, offset, 2));
}
inline uint32_t Le32(const uint8_t* bytes, uint32_t offset) { return LittleEndian(bytes, offset, 4); }
inline void SetLe16(uint8_t* bytes, uint32_t offset, uint16_t value) { SetLittleEndian(bytes, offset, 2, value); }
inline void SetLe32(uint8_t* bytes, uint32_t offset, uint32_t value) { SetLittleEndian(bytes, offset, 4, value); }

}  // namespace vboard

#endif

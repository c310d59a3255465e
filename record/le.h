// Little-endian packing of record fields: every on-disk and in-memory record
// is built and read through these, never by casting a struct over bytes.
#ifndef TOVRIN_RECORD_LE_H
#define TOVRIN_RECORD_LE_H

#include <stdint.h>

// Always inline: gcc -Os would call them out of line in the DOS build, where
// a call costs more than the loads and stores (which it merges into one).
#define TOVRIN_LE_INLINE inline __attribute__((always_inline))

TOVRIN_LE_INLINE uint16_t GetLe16(const uint8_t* buf, uint32_t offset) {
    return static_cast<uint16_t>(buf[offset] | (buf[offset + 1] << 8));
}

TOVRIN_LE_INLINE uint32_t GetLe32(const uint8_t* buf, uint32_t offset) {
    return static_cast<uint32_t>(buf[offset]) | (static_cast<uint32_t>(buf[offset + 1]) << 8) |
           (static_cast<uint32_t>(buf[offset + 2]) << 16) | (static_cast<uint32_t>(buf[offset + 3]) << 24);
}

TOVRIN_LE_INLINE void PutLe16(uint8_t* buf, uint32_t offset, uint16_t value) {
    buf[offset] = static_cast<uint8_t>(value);
    buf[offset + 1] = static_cast<uint8_t>(value >> 8);
}

TOVRIN_LE_INLINE void PutLe32(uint8_t* buf, uint32_t offset, uint32_t value) {
    buf[offset] = static_cast<uint8_t>(value);
    buf[offset + 1] = static_cast<uint8_t>(value >> 8);
    buf[offset + 2] = static_cast<uint8_t>(value >> 16);
    buf[offset + 3] = static_cast<uint8_t>(value >> 24);
}

#undef TOVRIN_LE_INLINE

#endif

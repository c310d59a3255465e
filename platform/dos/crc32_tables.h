// The DOS side of the CRC-32 fold (platform/platform.h): table-driven, eight
// bytes a turn ("slicing by 8"): eight 1 KB tables, built by the compiler,
// let one turn fold two dwords with eight lookups instead of eight byte
// steps. A header, so that the host tests can check it against zlib.
//
// The fold works on the CRC's running state (the CRC-32 with its final XOR
// undone); the door's functions convert.
#ifndef TOVRIN_PLATFORM_DOS_CRC32_TABLES_H
#define TOVRIN_PLATFORM_DOS_CRC32_TABLES_H

#include <stdint.h>

#include "platform/scan_memory.h"  // ScanAddress, ScanByte, ScanLe32

namespace platform {
namespace crc32_tables {
// Unnamed: each program has one user, whose calls gcc may then tailor.
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
constexpr uint32_t kSlices = 8;

// bytes[k][b]: the CRC state's change from the byte b followed by k zero
// bytes; bytes[0] is the classic byte-at-a-time table.
struct Tables {
    uint32_t bytes[kSlices][256];

    constexpr Tables() : bytes() {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t crc = b;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kReflectedPolynomial : 0);
            bytes[0][b] = crc;
        }
        for (uint32_t k = 1; k < kSlices; ++k) {
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t prev = bytes[k - 1][b];
                bytes[k][b] = (prev >> 8) ^ bytes[0][prev & 0xFF];
            }
        }
    }
};

// Static data (8 KB of the data segment), not built at run time.
constexpr Tables kTables;

// gcc's reassociation of a turn's XOR chain would keep both dwords' bytes
// alive at once, and in 16-bit code the registers run out (about 3.0
// instructions a byte instead of 2.7): a turn is folded in the order written.
#if defined(__GNUC__) && !defined(__clang__)
#define TOVRIN_CRC_KEEP_ORDER __attribute__((optimize("no-tree-reassoc")))
#else
#define TOVRIN_CRC_KEEP_ORDER
#endif

// The two ways of reading the bytes that are folded in (inline: gcc -Os
// would call them).
#define TOVRIN_CRC_READ static __attribute__((always_inline)) inline
struct OrdinaryBytes {
    typedef const uint8_t* Address;
    TOVRIN_CRC_READ uint32_t Byte(Address at) { return *at; }
    TOVRIN_CRC_READ uint32_t Le32(Address at) {
        return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
               (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    }
    TOVRIN_CRC_READ uint32_t LowBits(Address at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }
};

struct ScanBytes {
    typedef ScanAddress Address;
    TOVRIN_CRC_READ uint32_t Byte(Address at) { return ScanByte(at); }
    TOVRIN_CRC_READ uint32_t Le32(Address at) { return ScanLe32(at); }
    TOVRIN_CRC_READ uint32_t LowBits(Address at) { return static_cast<uint32_t>(at); }
};
#undef TOVRIN_CRC_READ

__attribute__((always_inline)) inline uint32_t FoldByte(uint32_t state, uint32_t byte) {
    return (state >> 8) ^ kTables.bytes[0][(state ^ byte) & 0xFF];
}

// One turn: the first dword goes through the state, the second dword's bytes
// are looked up as they are loaded.
template <typename Reader>
__attribute__((always_inline)) TOVRIN_CRC_KEEP_ORDER inline uint32_t FoldTurn(uint32_t state,
                                                                              typename Reader::Address at) {
    uint32_t low = state ^ Reader::Le32(at);
    uint32_t next = kTables.bytes[7][low & 0xFF];
    next ^= kTables.bytes[6][(low >> 8) & 0xFF];
    low = (low >> 16) | (low << 16);  // bytes 2 and 3 where bytes 0 and 1 were
    next ^= kTables.bytes[5][low & 0xFF];
    next ^= kTables.bytes[4][(low >> 8) & 0xFF];
    next ^= kTables.bytes[3][Reader::Byte(at + 4)];
    next ^= kTables.bytes[2][Reader::Byte(at + 5)];
    next ^= kTables.bytes[1][Reader::Byte(at + 6)];
    next ^= kTables.bytes[0][Reader::Byte(at + 7)];
    return next;
}

// The state after count bytes from `at`.
template <typename Reader>
TOVRIN_CRC_KEEP_ORDER uint32_t Fold(uint32_t state, typename Reader::Address at, uint32_t count) {
    // Single bytes up to a dword boundary, so that the turns' loads are
    // aligned (an unaligned dword costs a 386 a second bus cycle).
    while (count != 0 && (Reader::LowBits(at) & 3) != 0) {
        state = FoldByte(state, Reader::Byte(at));
        ++at;
        --count;
    }
    // Two turns a loop: the loop's own count and jump come once per 16 bytes.
    uint32_t pairs = count / (2 * kSlices);
    if (pairs != 0) {
        do {
            state = FoldTurn<Reader>(state, at);
            state = FoldTurn<Reader>(state, at + kSlices);
            at += 2 * kSlices;
        } while (--pairs != 0);
    }
    if ((count & kSlices) != 0) {
        state = FoldTurn<Reader>(state, at);
        at += kSlices;
    }
    for (count %= kSlices; count != 0; --count) {
        state = FoldByte(state, Reader::Byte(at));
        ++at;
    }
    return state;
}

}  // namespace
}  // namespace crc32_tables
}  // namespace platform

#endif

// Crc32: table-driven, eight bytes a turn ("slicing by 8"): eight 1 KB
// tables, built by the compiler, let one turn fold two dwords with eight
// lookups instead of eight byte steps.
#include "app/crc32.h"

#include "record/le.h"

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
    TOVRIN_CRC_READ uint32_t Le32(Address at) { return GetLe32(at, 0); }
    TOVRIN_CRC_READ uint32_t LowBits(Address at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }
};

struct ScanBytes {
    typedef platform::ScanAddress Address;
    TOVRIN_CRC_READ uint32_t Byte(Address at) { return platform::ScanByte(at); }
    TOVRIN_CRC_READ uint32_t Le32(Address at) { return platform::ScanLe32(at); }
    TOVRIN_CRC_READ uint32_t LowBits(Address at) { return static_cast<uint32_t>(at); }
};

__attribute__((always_inline)) inline uint32_t FoldByte(uint32_t crc, uint32_t byte) {
    return (crc >> 8) ^ kTables.bytes[0][(crc ^ byte) & 0xFF];
}

// One turn: the first dword goes through the state, the second dword's bytes
// are looked up as they are loaded.
template <typename Reader>
__attribute__((always_inline)) TOVRIN_CRC_KEEP_ORDER inline uint32_t FoldTurn(uint32_t crc,
                                                                              typename Reader::Address at) {
    uint32_t low = crc ^ Reader::Le32(at);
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

template <typename Reader>
TOVRIN_CRC_KEEP_ORDER uint32_t Fold(uint32_t crc, typename Reader::Address at, uint32_t count) {
    // Single bytes up to a dword boundary, so that the turns' loads are
    // aligned (an unaligned dword costs a 386 a second bus cycle).
    while (count != 0 && (Reader::LowBits(at) & 3) != 0) {
        crc = FoldByte(crc, Reader::Byte(at));
        ++at;
        --count;
    }
    // Two turns a loop: the loop's own count and jump come once per 16 bytes.
    uint32_t pairs = count / (2 * kSlices);
    if (pairs != 0) {
        do {
            crc = FoldTurn<Reader>(crc, at);
            crc = FoldTurn<Reader>(crc, at + kSlices);
            at += 2 * kSlices;
        } while (--pairs != 0);
    }
    if ((count & kSlices) != 0) {
        crc = FoldTurn<Reader>(crc, at);
        at += kSlices;
    }
    for (count %= kSlices; count != 0; --count) {
        crc = FoldByte(crc, Reader::Byte(at));
        ++at;
    }
    return crc;
}

}  // namespace

void Crc32::Add(const uint8_t* bytes, uint32_t count) { state_ = Fold<OrdinaryBytes>(state_, bytes, count); }

void Crc32::AddScan(platform::ScanAddress at, uint32_t count) { state_ = Fold<ScanBytes>(state_, at, count); }

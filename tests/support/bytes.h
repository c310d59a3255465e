// The tests' own byte helpers: little-endian fields in a byte vector, the
// byte sum that ACPI and firmware records end in, hex text, filler bytes. Written apart
// from the system's record/le.h and the board's vboard/byte_order.h, so that
// a test built on them checks that code rather than repeating it. A field
// outside its vector throws (std::out_of_range), which fails the test.
#ifndef TOVRIN_TESTS_SUPPORT_BYTES_H
#define TOVRIN_TESTS_SUPPORT_BYTES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutLe16At(Bytes& bytes, size_t at, uint16_t value) {
    for (size_t i = 0; i < 2; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutLe32At(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// The same into a fixed buffer (an SMI parameter block, a descriptor operand).
inline void PutLe16At(uint8_t* bytes, size_t at, uint16_t value) {
    for (size_t i = 0; i < 2; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutLe32At(uint8_t* bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t Le16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Le32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t Le32At(const Bytes& bytes, size_t at) {
    bytes.at(at + 3);
    return Le32At(&bytes[at]);
}

// The 8-bit sum of `count` bytes (the PackTrailer's check byte).
inline uint8_t SumOfBytes(const uint8_t* p, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return sum;
}

// Sets bytes[at] so that bytes[0 .. count-1] add up to 0.
inline void FixSum(Bytes& bytes, size_t at, size_t count) {
    bytes.at(at) = 0;
    if (count > 0) bytes.at(count - 1);
    bytes[at] = static_cast<uint8_t>(0x100 - SumOfBytes(bytes.data(), count));
}

// Upper-case hex digits, two a byte, as the NVRAM file and the board
// profiles' [[memory]] plants write them.
inline std::string Hex(const Bytes& bytes) {
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// The bytes of hex text; false for an odd length or a character that is no
// hex digit.
inline bool ParseHex(const std::string& hex, Bytes& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Deterministic filler bytes without a '$', so that only planted records
// are found.
inline Bytes Filler(size_t size, uint8_t seed = 1) {
    Bytes bytes(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>(x >> 16);
        bytes[i] = b == '$' ? 0x25 : b;
    }
    return bytes;
}

// Copies `what` into `bytes` at `offset`, growing `bytes` to hold it.
inline void Plant(Bytes& bytes, size_t offset, const Bytes& what) {
    if (bytes.size() < offset + what.size()) bytes.resize(offset + what.size());
    std::copy(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The characters of a C string as bytes, without the closing NUL.
inline Bytes Text(const char* text) {
    Bytes bytes;
    for (const char* p = text; *p != 0; ++p) bytes.push_back(static_cast<uint8_t>(*p));
    return bytes;
}

#endif

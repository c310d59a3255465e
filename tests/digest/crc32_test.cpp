// Crc32 against zlib's crc32: every length around the turn sizes, every
// alignment, pieces split anywhere, and the scan-memory fold alike.
#include <gtest/gtest.h>
#include <stdint.h>
#include <zlib.h>

#include <vector>

#include "app/crc32.h"
#include "platform/scan_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that no table entry could hide behind: a simple generator, never 0
// for long.
Bytes Noise(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

uint32_t Zlib(const uint8_t* bytes, size_t count) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(count)));
}

TEST(Crc32, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    // The check value of the CRC-32 catalogues, and the empty input.
    const Case cases[] = {{"", 0x00000000}, {"123456789", 0xCBF43926}, {"a", 0xE8B7BE43}};
    for (const Case& c : cases) {
        Crc32 crc;
        crc.Add(reinterpret_cast<const uint8_t*>(c.text), static_cast<uint32_t>(strlen(c.text)));
        EXPECT_EQ(crc.Value(), c.crc) << c.text;
    }
}

// Lengths 0 to 70 (every remainder of the 8- and 16-byte turns, several
// turns) and some long ones, at each of the eight alignments.
TEST(Crc32, AgreesWithZlibForEveryLengthAndAlignment) {
    const Bytes data = Noise(70000, 1);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n : {127, 128, 129, 4095, 4096, 4097, 32768, 65521, 69990}) lengths.push_back(n);
    for (size_t align = 0; align < 8; ++align) {
        for (size_t n : lengths) {
            Crc32 crc;
            crc.Add(data.data() + align, static_cast<uint32_t>(n));
            ASSERT_EQ(crc.Value(), Zlib(data.data() + align, n)) << "length " << n << " at " << align;
        }
    }
}

// One image folded in pieces: the result is that of the whole.
TEST(Crc32, PiecesFoldAsTheWhole) {
    const Bytes data = Noise(5000, 2);
    const uint32_t whole = Zlib(data.data(), data.size());
    const std::vector<std::vector<size_t>> splits = {
        {0}, {1}, {3, 4}, {7, 8, 9}, {15, 16, 17}, {2500}, {1, 2, 3, 4}, {4999}, {5000}, {13, 1000, 1003, 4096},
    };
    for (const std::vector<size_t>& points : splits) {
        Crc32 crc;
        size_t from = 0;
        for (size_t at : points) {
            crc.Add(data.data() + from, static_cast<uint32_t>(at - from));
            from = at;
        }
        crc.Add(data.data() + from, static_cast<uint32_t>(data.size() - from));
        EXPECT_EQ(crc.Value(), whole) << "first split at " << points[0];
    }
    // Byte by byte.
    Crc32 bytewise;
    for (uint8_t b : data) bytewise.Add(&b, 1);
    EXPECT_EQ(bytewise.Value(), whole);
}

// The fold of scan memory, as the check's pass folds its blocks: each block
// from where the bytes kept from the last one end, at any offset.
TEST(Crc32, ScanMemoryFoldsAsOrdinaryMemory) {
    const Bytes data = Noise(20000, 3);
    platform::ScanMemory memory(static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(memory.Ready());
    for (uint32_t i = 0; i < data.size(); ++i) memory.Put(i, data[i]);
    const platform::ScanAddress base = memory.Select();
    struct Case {
        uint32_t from;
        uint32_t count;
    };
    const Case cases[] = {{0, 0}, {0, 1}, {1, 7}, {3, 16}, {5, 17}, {0, 20000}, {63, 16321}, {7, 19993}};
    for (const Case& c : cases) {
        Crc32 crc;
        crc.AddScan(base + c.from, c.count);
        EXPECT_EQ(crc.Value(), Zlib(data.data() + c.from, c.count)) << c.from << "+" << c.count;
    }
    // Scan pieces and ordinary pieces of one image mix.
    Crc32 mixed;
    mixed.AddScan(base, 9999);
    mixed.Add(data.data() + 9999, 2);
    mixed.AddScan(base + 10001, 9999);
    EXPECT_EQ(mixed.Value(), Zlib(data.data(), data.size()));
}

}  // namespace

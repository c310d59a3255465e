// The CRC-32 folds against zlib's crc32: the DOS side's tables (compiled
// here for the host) and the door that the host build uses, every length
// around the turn sizes, every alignment, pieces split anywhere, and the
// scan-memory fold alike; Crc32 over the door.
#include <gtest/gtest.h>
#include <stdint.h>
#include <zlib.h>

#include <vector>

#include "app/crc32.h"
#include "platform/dos/crc32_tables.h"
#include "platform/platform.h"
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

// One side of the door's fold: over ordinary memory and over scan memory.
struct Fold {
    const char* name;
    uint32_t (*ordinary)(uint32_t crc, const uint8_t* bytes, uint32_t count);
    uint32_t (*scan)(uint32_t crc, platform::ScanAddress at, uint32_t count);
};

uint32_t TablesOrdinary(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    using namespace platform::crc32_tables;
    return ~platform::crc32_tables::Fold<OrdinaryBytes>(~crc, bytes, count);
}

uint32_t TablesScan(uint32_t crc, platform::ScanAddress at, uint32_t count) {
    using namespace platform::crc32_tables;
    return ~platform::crc32_tables::Fold<ScanBytes>(~crc, at, count);
}

const Fold kFolds[] = {
    {"DOS tables", TablesOrdinary, TablesScan},
    {"host door", platform::FoldCrc32, platform::FoldScanCrc32},
};

TEST(Crc32, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    // The check value of the CRC-32 catalogues, and the empty input.
    const Case cases[] = {{"", 0x00000000}, {"123456789", 0xCBF43926}, {"a", 0xE8B7BE43}};
    for (const Case& c : cases) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.text);
        const uint32_t count = static_cast<uint32_t>(strlen(c.text));
        for (const Fold& fold : kFolds) EXPECT_EQ(fold.ordinary(0, bytes, count), c.crc) << fold.name << ": " << c.text;
        Crc32 crc;
        crc.Add(bytes, count);
        EXPECT_EQ(crc.Value(), c.crc) << c.text;
    }
}

// Nothing folded on keeps the CRC so far, even from no buffer at all (zlib
// answers 0 for a null one).
TEST(Crc32, NoBytesKeepTheCrc) {
    const uint8_t nine[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (const Fold& fold : kFolds) {
        EXPECT_EQ(fold.ordinary(0xCBF43926, nine, 0), 0xCBF43926u) << fold.name;
        EXPECT_EQ(fold.ordinary(0xCBF43926, nullptr, 0), 0xCBF43926u) << fold.name;
        EXPECT_EQ(fold.scan(0xCBF43926, 0, 0), 0xCBF43926u) << fold.name;
    }
    Crc32 crc;
    crc.Add(nine, sizeof nine);
    crc.Add(nullptr, 0);
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
}

// Lengths 0 to 70 (every remainder of the 8- and 16-byte turns, several
// turns) and some long ones, at each of the eight alignments.
TEST(Crc32, AgreesWithZlibForEveryLengthAndAlignment) {
    const Bytes data = Noise(70000, 1);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n : {127, 128, 129, 4095, 4096, 4097, 32768, 65521, 69990}) lengths.push_back(n);
    for (const Fold& fold : kFolds) {
        for (size_t align = 0; align < 8; ++align) {
            for (size_t n : lengths) {
                ASSERT_EQ(fold.ordinary(0, data.data() + align, static_cast<uint32_t>(n)), Zlib(data.data() + align, n))
                    << fold.name << ": length " << n << " at " << align;
            }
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
    for (const Fold& fold : kFolds) {
        for (const std::vector<size_t>& points : splits) {
            uint32_t crc = 0;
            size_t from = 0;
            for (size_t at : points) {
                crc = fold.ordinary(crc, data.data() + from, static_cast<uint32_t>(at - from));
                from = at;
            }
            crc = fold.ordinary(crc, data.data() + from, static_cast<uint32_t>(data.size() - from));
            EXPECT_EQ(crc, whole) << fold.name << ": first split at " << points[0];
        }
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
    for (const Fold& fold : kFolds) {
        for (const Case& c : cases) {
            EXPECT_EQ(fold.scan(0, base + c.from, c.count), Zlib(data.data() + c.from, c.count))
                << fold.name << ": " << c.from << "+" << c.count;
        }
    }
    // Scan pieces and ordinary pieces of one image mix.
    Crc32 mixed;
    mixed.AddScan(base, 9999);
    mixed.Add(data.data() + 9999, 2);
    mixed.AddScan(base + 10001, 9999);
    EXPECT_EQ(mixed.Value(), Zlib(data.data(), data.size()));
}

}  // namespace

// ImagePass: the one read finds what the separate scans find, wherever the
// records fall against the pass's blocks, writes every byte it read, and
// judges the packed block's digest against an independent CRC-32.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/image_pass.h"
#include "app/pack_format.h"
#include "tests/support/files.h"

namespace {

constexpr uint32_t kBlock = 0xFE00;  // the pass's first block, as the host always has the memory

// The CRC-32 of zip and PNG, bit by bit: the oracle.
uint32_t BitwiseCrc32(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
    }
    return crc ^ 0xFFFFFFFF;
}

const uint8_t kSignature[] = {'$', 'O', 'F', 'F', 'S', 'E', 'T', '$'};

// A packed file laid out by hand: `programSize` bytes of program with a
// Place_Offset at `templateAt`, the 25-byte block (a digest unless
// `withDigest` is false), the image and a trailer.
Bytes PackedFile(uint32_t programSize, uint32_t templateAt, uint32_t imageSize, bool withDigest, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes file(programSize, 0);
    for (uint8_t& b : file) b = static_cast<uint8_t>(random() % 200 + 40);  // no '$' (24h)
    const uint32_t imageOffset = programSize + 25;
    std::copy(kSignature, kSignature + 8, file.begin() + templateAt);
    PutLe32At(file, templateAt + 8, imageOffset);
    Bytes block(25, 0);
    std::copy(kSignature, kSignature + 8, block.begin());
    Bytes image(imageSize);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    if (withDigest) {
        const char tag[] = "CRC32";
        std::copy(tag, tag + 5, block.begin() + 12);
        PutLe32At(block, 17, imageSize);
        PutLe32At(block, 21, BitwiseCrc32(image.data(), image.size()));
    }
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), image.begin(), image.end());
    Bytes trailer = {'#', 'Q', 'e', 'l', 'Z', 'Q', '1', '2', 0x01, 0x20};
    trailer.resize(32, 0);
    PutLe32At(trailer, 10, imageOffset);
    trailer[31] = SumOfBytes(trailer.data(), 31);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

struct Pass {
    explicit Pass(const Bytes& bytes, ImageForm form = ImageForm::kPacked)
        : temp(bytes), pass(temp.Get(), static_cast<uint32_t>(bytes.size()), form) {}
    PassResult Run() {
        PassResult result = pass.Run(nullptr, nullptr);
        EXPECT_NE(result.ending, PassEnding::kNoMemory);
        return result;
    }
    TempFile temp;
    ImagePass pass;
};

// Where the template, the block and the trailer fall against the pass's
// blocks: inside one, across a boundary, right before or after it.
TEST(ImagePass, FindsTheRecordsWhereverTheBlocksEnd) {
    struct Case {
        uint32_t programSize;
        uint32_t templateAt;
        uint32_t imageSize;
    };
    const Case cases[] = {
        {1024, 32, 0x30000},
        {kBlock - 10, kBlock - 40, 0x20000},   // template across the first boundary
        {kBlock - 12, 100, 0x20000},           // the block across it
        {kBlock + 30, kBlock - 1, 0x20000},    // the template's '$' the block's last byte
        {kBlock - 25, 64, kBlock - 32},        // the image starts at the boundary, the file ends at the next
        {2 * kBlock - 63, kBlock + 5, 1000},   // the template in the second block, the kept tail's edge
        {2000, 1000, 2 * kBlock - 2049 - 16},  // the trailer across the last boundary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("program " + std::to_string(c.programSize) + ", template at " + std::to_string(c.templateAt));
        for (bool withDigest : {true, false}) {
            Bytes file = PackedFile(c.programSize, c.templateAt, c.imageSize, withDigest, c.templateAt);
            Pass p(file);
            PassResult result = p.Run();
            EXPECT_EQ(result.ending, PassEnding::kRead);
            ASSERT_TRUE(result.placeOffsetFound);
            const Place_Offset& found = result.placeOffset;
            Place_Offset scanned;
            ASSERT_TRUE(FindPlaceOffsetInFile(p.temp.Get(), scanned));
            EXPECT_EQ(found.imageOffset, scanned.imageOffset);
            EXPECT_EQ(found.imageOffset, c.programSize + 25);
            EXPECT_TRUE(result.trailerAgrees);
            EXPECT_EQ(result.trailerAgrees,
                      PackedFileIsWhole(p.temp.Get(), static_cast<uint32_t>(file.size()), scanned.imageOffset));
            EXPECT_EQ(result.digest, withDigest ? DigestVerdict::kAgrees : DigestVerdict::kNone);
        }
    }
}

// The Place_Offset rule over random files full of '$' and signatures: the
// pass finds what FindPlaceOffsetInFile finds, or nothing when it finds
// nothing.
TEST(ImagePass, ThePlaceOffsetScanIsTheFileScans) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes file(kBlock + 200 + random() % 3000);
        for (uint8_t& b : file) b = random() % 16 == 0 ? '$' : static_cast<uint8_t>(random());
        for (int k = 0; k < 3; ++k) {
            size_t at = random() % (file.size() - 24);
            if (round % 4 == 0) at = kBlock - 30 + random() % 40;
            std::copy(kSignature, kSignature + 8, file.begin() + at);
        }
        Pass p(file);
        PassResult result = p.Run();
        const Place_Offset& found = result.placeOffset;
        Place_Offset scanned;
        bool passFound = result.placeOffsetFound;
        ASSERT_EQ(passFound, FindPlaceOffsetInFile(p.temp.Get(), scanned)) << round;
        if (passFound) {
            EXPECT_EQ(found.imageOffset, scanned.imageOffset) << round;
            EXPECT_EQ(memcmp(found.label, scanned.label, sizeof found.label), 0) << round;
        }
    }
}

// Staging's sink is told every byte of the file once, in order, after the
// pass's own taps.
TEST(ImagePass, HandsEveryByteToItsSinkOnce) {
    Bytes file = PackedFile(5000, 10, 3 * kBlock + 77, true, 3);
    Pass p(file);
    Bytes seen;
    p.pass.SetSink(
        [](void* context, const ScanBlock& block) {
            Bytes& out = *static_cast<Bytes*>(context);
            size_t at = out.size();
            out.resize(at + (block.filled - block.fresh));
            block.memory->CopyOut(block.fresh, out.data() + at, block.filled - block.fresh);
        },
        &seen);
    EXPECT_EQ(p.Run().ending, PassEnding::kRead);
    EXPECT_EQ(seen, file);
}

TEST(ImagePass, AFileShorterThanMeasuredIsIncomplete) {
    Bytes file = PackedFile(1024, 32, 4000, true, 5);
    TempFile temp(file);
    ImagePass pass(temp.Get(), static_cast<uint32_t>(file.size() + 1), ImageForm::kPacked);
    EXPECT_EQ(pass.Run(nullptr, nullptr).ending, PassEnding::kIncomplete);
}

// What the digest says of damage anywhere in the image, and of a block of
// no known form.
TEST(ImagePass, TheDigestDisagreesWithADamagedImage) {
    const uint32_t imageOffset = 1024 + 25;
    const Bytes good = PackedFile(1024, 32, 2 * kBlock, true, 11);
    struct Case {
        const char* what;
        size_t at;  // the byte changed
        DigestVerdict verdict;
    };
    const Case cases[] = {
        {"the image's first byte", imageOffset, DigestVerdict::kDisagrees},
        {"a byte at a block's end", kBlock - 1, DigestVerdict::kDisagrees},
        {"the image's last byte", good.size() - 33, DigestVerdict::kDisagrees},
        {"the digest's length", imageOffset - 8, DigestVerdict::kDisagrees},
        {"a zero byte of the block", imageOffset - 25 + 10, DigestVerdict::kDisagrees},
        {"the digest's tag", imageOffset - 25 + 12, DigestVerdict::kDisagrees},
        {"a program byte", 500, DigestVerdict::kAgrees},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] ^= 0x08;
        Pass p(bad);
        EXPECT_EQ(p.Run().digest, c.verdict) << c.what;
    }
}

}  // namespace

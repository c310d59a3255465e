// PackedFileIsWhole on packed files as they arrive from a good and from bad
// downloads.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "app/pack_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kImageOffset = 0x419;

// Program, block, image and trailer, as the packer writes them.
Bytes PackedFile() {
    Bytes bytes(kImageOffset, 0x90);
    bytes.resize(kImageOffset + 0x3000, 0x5A);
    uint8_t trailer[kPackTrailerSize];
    MakePackTrailer(kImageOffset).Pack(trailer);
    bytes.insert(bytes.end(), trailer, trailer + kPackTrailerSize);
    return bytes;
}

void FixCheckByte(Bytes& b) { b.back() = PackTrailerCheckSum(&b[b.size() - kPackTrailerSize]); }

struct WholeCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    uint32_t recordOffset;  // what the first Place_Offset says
    bool whole;
};

class PackedCheck : public testing::TestWithParam<WholeCase> {};

TEST_P(PackedCheck, TellsAWholeFileFromADamagedOne) {
    Bytes bytes = PackedFile();
    GetParam().damage(bytes);
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    EXPECT_EQ(PackedFileIsWhole(file, static_cast<uint32_t>(bytes.size()), GetParam().recordOffset), GetParam().whole);
    fclose(file);
}

const WholeCase kWholeCases[] = {
    {"AsPacked", [](Bytes&) {}, kImageOffset, true},
    {"CutByOneByte", [](Bytes& b) { b.pop_back(); }, kImageOffset, false},
    {"CutInTheImage", [](Bytes& b) { b.resize(b.size() - 0x1000); }, kImageOffset, false},
    {"CutBeforeTheImage", [](Bytes& b) { b.resize(0x400); }, kImageOffset, false},
    {"ShorterThanATrailer", [](Bytes& b) { b.resize(31); }, 0, false},
    {"Empty", [](Bytes& b) { b.clear(); }, 0, false},
    {"CheckByteWrong", [](Bytes& b) { b.back() ^= 0x01; }, kImageOffset, false},
    {"SignatureWrong",
     [](Bytes& b) {
         b[b.size() - kPackTrailerSize] = '$';
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"VersionWrong",
     [](Bytes& b) {
         b[b.size() - kPackTrailerSize + kPackTrailerVersionOffset] = 2;
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"ReservedNotZero",
     [](Bytes& b) {
         b[b.size() - kPackTrailerSize + kPackTrailerReservedOffset] = 1;
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"RecordDisagrees", [](Bytes&) {}, kImageOffset + 1, false},
    // A record and trailer that agree on an offset past the trailer.
    {"OffsetPastTheTrailer",
     [](Bytes& b) {
         uint8_t trailer[kPackTrailerSize];
         MakePackTrailer(0x10000).Pack(trailer);
         std::copy(trailer, trailer + kPackTrailerSize, b.end() - kPackTrailerSize);
     },
     0x10000, false},
    // An empty image: the trailer right after the block.
    {"EmptyImage",
     [](Bytes& b) {
         b.resize(kImageOffset);
         uint8_t trailer[kPackTrailerSize];
         MakePackTrailer(kImageOffset).Pack(trailer);
         b.insert(b.end(), trailer, trailer + kPackTrailerSize);
     },
     kImageOffset, true},
};

INSTANTIATE_TEST_SUITE_P(Downloads, PackedCheck, testing::ValuesIn(kWholeCases),
                         [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

}  // namespace

// PackedFileIsWhole on packed files as they arrive from a good and from bad
// downloads.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "app/pack_format.h"
#include "tests/support/utility_records.h"

namespace {

constexpr uint32_t kImageOffset = 0x419;
constexpr size_t kTrailer = layout::kPackTrailer;

// Program, block, image and trailer, as the packer writes them.
Bytes PackedFile() {
    Bytes bytes(kImageOffset, 0x90);
    bytes.resize(kImageOffset + 0x3000, 0x5A);
    const Bytes trailer = PackTrailerRecord(kImageOffset);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    return bytes;
}

void FixCheckByte(Bytes& b) { b.back() = SumOfBytes(&b[b.size() - kTrailer], kTrailer - 1); }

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
         b[b.size() - kTrailer] = '$';
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"VersionWrong",
     [](Bytes& b) {
         b[b.size() - kTrailer + 8] = 2;  // the version
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"ReservedNotZero",
     [](Bytes& b) {
         b[b.size() - kTrailer + 14] = 1;  // the first reserved byte
         FixCheckByte(b);
     },
     kImageOffset, false},
    {"RecordDisagrees", [](Bytes&) {}, kImageOffset + 1, false},
    // A record and trailer that agree on an offset past the trailer.
    {"OffsetPastTheTrailer",
     [](Bytes& b) {
         const Bytes trailer = PackTrailerRecord(0x10000);
         std::copy(trailer.begin(), trailer.end(), b.end() - kTrailer);
     },
     0x10000, false},
    // An empty image: the trailer right after the block.
    {"EmptyImage",
     [](Bytes& b) {
         b.resize(kImageOffset);
         const Bytes trailer = PackTrailerRecord(kImageOffset);
         b.insert(b.end(), trailer.begin(), trailer.end());
     },
     kImageOffset, true},
};

INSTANTIATE_TEST_SUITE_P(Downloads, PackedCheck, testing::ValuesIn(kWholeCases),
                         [](const testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

}  // namespace

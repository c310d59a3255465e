// StagedSum: the same bytes give the same sum however they are split between
// ordinary and scan memory, and what a failing disk returns does not.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "app/staged_sum.h"
#include "platform/scan_memory.h"
#include "tests/support/bytes.h"

namespace {

// The bytes fed in pieces of the given sizes (the last piece takes the
// rest), alternately from ordinary memory and from scan memory.
StagedSum SumInPieces(const Bytes& bytes, const std::vector<size_t>& pieces) {
    StagedSum sum;
    platform::ScanMemory scan(platform::ScanMemory::kMaxSize);
    EXPECT_TRUE(scan.Ready());
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        size_t size = i < pieces.size() ? pieces[i] : bytes.size() - at;
        if (size > bytes.size() - at) size = bytes.size() - at;
        if (i % 2 == 0) {
            sum.Add(bytes.data() + at, static_cast<uint32_t>(size));
        } else {
            for (size_t k = 0; k < size; ++k) scan.Put(static_cast<uint32_t>(3 + k), bytes[at + k]);
            sum.AddScan(scan.Select() + 3, static_cast<uint32_t>(size));
        }
        at += size;
    }
    return sum;
}

TEST(StagedSum, IsTheSameHoweverTheBytesAreSplit) {
    const Bytes bytes = Filler(5000, 1);
    const StagedSum whole = SumInPieces(bytes, {});
    EXPECT_EQ(whole.Count(), 5000u);
    const std::vector<std::vector<size_t>> splits = {
        {24, 4000, 33}, {1, 1, 1, 1, 1}, {3, 31, 64, 7}, {0, 5000}, {4999}, {24, 65, 2, 130, 999, 3},
    };
    for (const std::vector<size_t>& split : splits) EXPECT_TRUE(SumInPieces(bytes, split) == whole);
}

TEST(StagedSum, TellsWhatAFailingDiskReturns) {
    const Bytes written = Filler(4096 * 4 + 56, 2);
    const StagedSum expected = SumInPieces(written, {24, 4096});
    struct Case {
        const char* what;
        Bytes read;
    };
    Bytes zeroed = written;
    std::fill(zeroed.begin() + 4096, zeroed.begin() + 8192, 0);
    Bytes stale = written;
    const Bytes earlier = Filler(written.size(), 3);
    std::copy(earlier.begin() + 8192, earlier.begin() + 12288, stale.begin() + 8192);
    Bytes changed = written;
    changed[777] ^= 0x10;
    Bytes shorter(written.begin(), written.end() - 1);
    Bytes longer = written;
    longer.push_back(0);
    const Case cases[] = {
        {"a block lost as zeros", zeroed}, {"a block of an earlier file", stale}, {"a byte changed", changed},
        {"one byte short", shorter},       {"one zero byte more", longer},        {"an earlier file", earlier},
    };
    for (const Case& c : cases) EXPECT_TRUE(SumInPieces(c.read, {4096}) != expected) << c.what;
}

}  // namespace

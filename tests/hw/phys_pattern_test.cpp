// FindPhysPattern: range ends, 256-byte windows, occurrences, strides, the
// pattern-length limits, the top of the address space and every form.
#include "hw/hardware_io.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_board.h"
#include "text/string.h"
#include "vboard/memory_map.h"

namespace {

constexpr uint32_t kBase = 0x200000;  // in RAM, zero until planted
constexpr uint32_t kNone = 0xFFFFFFFFu;
const uint8_t kSig[] = {'$', 'S', 'I', 'G'};

class PatternTest : public hwtest::BoardTest {
protected:
    void SetUp() override {
        Use(hwtest::kRam16);
        io = std::make_unique<HardwareIo>();
        board->ClearLogs();
    }
    void Plant(uint32_t address) { board->PokePhys(address, kSig, sizeof kSig); }
    uint32_t Find(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence) {
        return io->FindPhysPattern(start, length, stride, occurrence, kSig, static_cast<uint16_t>(sizeof kSig));
    }
    std::unique_ptr<HardwareIo> io;
};

struct RangeCase {
    const char* name;
    uint32_t planted;  // offset from kBase
    uint32_t length;
    uint32_t stride;
    uint32_t expected;  // offset from kBase, or kNone
};

// Each case plants one pattern and searches kBase .. kBase + length - 1.
const RangeCase kRangeCases[] = {
    {"AtStart", 0, 0x400, 1, 0},
    {"LastByteIsLastOfRange", 0x3FC, 0x400, 1, 0x3FC},
    {"OneBytePastTheRange", 0x3FD, 0x400, 1, kNone},
    {"StraddlesFirstWindow", 0xFE, 0x400, 1, 0xFE},
    {"PastTheRangeAtAWindowEnd", 0xFD, 0x100, 1, kNone},
    {"EndsAtFirstWindowEnd", 0xFC, 0x400, 1, 0xFC},
    {"StartsAtSecondWindow", 0x100, 0x400, 1, 0x100},
    {"StrideZeroIsOne", 0x1FF, 0x400, 0, 0x1FF},
    {"Stride16Aligned", 0x110, 0x400, 16, 0x110},
    {"Stride16Misaligned", 0x111, 0x400, 16, kNone},
    {"Stride16LastCandidate", 0x3F0, 0x3F4, 16, 0x3F0},
    {"StrideLargerThanWindow", 0x300, 0x400, 0x300, 0x300},
    {"StrideLargerThanRange", 0, 0x10, 0x1000, 0},
    {"RangeShorterThanPattern", 0, 3, 1, kNone},
    {"EmptyRange", 0, 0, 1, kNone},
};

TEST_F(PatternTest, RangeEndsWindowsAndStrides) {
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Plant(kBase + c.planted);
        uint32_t found = Find(kBase, c.length, c.stride, 0);
        EXPECT_EQ(c.expected == kNone ? kNone : kBase + c.expected, found);
        for (const hwtest::FlatAccess& a : board->flatLog) {
            ASSERT_GE(a.address, kBase);
            ASSERT_LT(a.address, kBase + c.length);
        }
    }
}

TEST_F(PatternTest, OccurrencesComeInAddressOrderAndOnce) {
    // Two of them straddle window ends: the first window ends at 100h, and
    // the second, which starts at the first untested candidate FDh, at 1FDh.
    const std::vector<uint32_t> planted = {0x10, 0xFE, 0x1FB, 0x230, 0x3FC};
    for (uint32_t offset : planted) Plant(kBase + offset);
    for (uint16_t n = 0; n < planted.size(); ++n) {
        EXPECT_EQ(kBase + planted[n], Find(kBase, 0x400, 1, n)) << "occurrence " << n;
    }
    EXPECT_EQ(kNone, Find(kBase, 0x400, 1, static_cast<uint16_t>(planted.size())));
}

TEST_F(PatternTest, OverlappingMatchesCountSeparately) {
    const uint8_t aaaa[] = {'A', 'A', 'A', 'A', 'A'};
    board->PokePhys(kBase + 0xFE, aaaa, sizeof aaaa);
    const uint8_t pattern[] = {'A', 'A'};
    for (uint16_t n = 0; n < 4; ++n) {
        EXPECT_EQ(kBase + 0xFE + n, io->FindPhysPattern(kBase, 0x400, n, pattern, 2));
    }
    EXPECT_EQ(kNone, io->FindPhysPattern(kBase, 0x400, static_cast<uint16_t>(4), pattern, 2));
}

// Every stride and pattern length against a plain search over the same bytes.
TEST_F(PatternTest, AgreesWithAPlainSearch) {
    std::vector<uint8_t> bytes(0x500);
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>('a' + ((seed >> 16) % 2));  // two letters: many matches
    }
    board->PokePhys(kBase, bytes);
    const uint32_t start = kBase + 3;
    const uint32_t length = 0x4F0;
    struct Case {
        uint32_t stride;
        uint16_t patternLength;
    };
    const Case cases[] = {{1, 1}, {1, 3}, {1, 9}, {3, 5}, {16, 2}, {7, 255}, {1, 256}, {100, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << c.stride << " length " << c.patternLength);
        const uint8_t* pattern = bytes.data() + 0x40;  // a pattern that occurs at least once
        std::vector<uint32_t> expected;
        for (uint32_t p = 0; p + c.patternLength <= length; p += c.stride) {
            if (memcmp(bytes.data() + 3 + p, pattern, c.patternLength) == 0) expected.push_back(start + p);
        }
        std::vector<uint32_t> found;
        for (uint16_t n = 0;; ++n) {
            uint32_t at = io->FindPhysPattern(start, length, c.stride, n, pattern, c.patternLength);
            if (at == kNone || found.size() > expected.size()) break;
            found.push_back(at);
        }
        EXPECT_EQ(expected, found);
    }
}

TEST_F(PatternTest, PatternLengthOutsideOneTo256ReadsNothing) {
    std::vector<uint8_t> big(257, 0);
    for (uint16_t length : {0, 257, 0xFFFF}) {
        EXPECT_EQ(kNone, io->FindPhysPattern(kBase, 0x1000, big.data(), length)) << length;
    }
    // A text longer than 256 characters is not cut to a shorter pattern.
    EXPECT_EQ(kNone, io->FindPhysPattern(kBase, 0x1000, std::string(257, 'x').c_str()));
    EXPECT_EQ(kNone, io->FindPhysPattern(kBase, 0x1000, ""));
    EXPECT_TRUE(board->flatLog.empty());
    // 256 is the longest pattern, and zeroed RAM holds it.
    EXPECT_EQ(kBase, io->FindPhysPattern(kBase, 0x1000, big.data(), 256));
}

TEST_F(PatternTest, RangeEndingAtFourGigabytes) {
    // The firmware region is decoded again at FFFE0000h.
    board->PokePhys(vboard::kFirmwareEnd - 4, kSig, sizeof kSig);
    EXPECT_EQ(0xFFFFFFFCu, Find(0xFFFFF000u, 0x1000, 1, 0));
    EXPECT_EQ(0xFFFFFFFCu, Find(0xFFFFF000u, 0x1000, 4, 0));
    // A length past the end of the space stops there instead of wrapping.
    board->ClearLogs();
    EXPECT_EQ(kNone, Find(0xFFFFF000u, 0x2000, 1, 1));
    for (const hwtest::FlatAccess& a : board->flatLog) ASSERT_GE(a.address, 0xFFFFF000u);
}

TEST_F(PatternTest, EveryFormFillsInItsDefaults) {
    const std::vector<uint32_t> planted = {0x00, 0x21, 0x40};  // stride 32 sees 00h and 40h
    for (uint32_t offset : planted) Plant(kBase + offset);
    const char* text = "$SIG";
    const String string(text);
    const uint8_t* bytes = kSig;
    const uint32_t b = kBase;
    const uint32_t n = 0x100;
    const uint32_t stride = 32;
    const uint16_t one = 1;
    struct Case {
        const char* form;
        uint32_t found;
        uint32_t expected;
    };
    const Case cases[] = {
        {"stride, occurrence, bytes", io->FindPhysPattern(b, n, stride, one, bytes, 4), b + 0x40},
        {"stride, occurrence, text", io->FindPhysPattern(b, n, stride, one, text), b + 0x40},
        {"stride, occurrence, String", io->FindPhysPattern(b, n, stride, one, string), b + 0x40},
        {"stride, bytes", io->FindPhysPattern(b + 1, n, stride, bytes, 4), b + 0x21},
        {"stride, text", io->FindPhysPattern(b + 1, n, stride, text), b + 0x21},
        {"stride, String", io->FindPhysPattern(b + 1, n, stride, string), b + 0x21},
        {"occurrence, bytes", io->FindPhysPattern(b, n, one, bytes, 4), b + 0x21},
        {"occurrence, text", io->FindPhysPattern(b, n, one, text), b + 0x21},
        {"occurrence, String", io->FindPhysPattern(b, n, one, string), b + 0x21},
        {"bytes", io->FindPhysPattern(b + 1, n, bytes, 4), b + 0x21},
        {"text", io->FindPhysPattern(b + 1, n, text), b + 0x21},
        {"String", io->FindPhysPattern(b + 1, n, string), b + 0x21},
        {"stride 0", io->FindPhysPattern(b + 1, n, static_cast<uint32_t>(0), string), b + 0x21},
        {"empty String", io->FindPhysPattern(b, n, String()), kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.found) << c.form;
}

}  // namespace

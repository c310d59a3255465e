// BlockScanner: block reads, the marker search and the sampling pattern
// search of the file scans.
#include "app/block_scanner.h"

#include "app/progress_line.h"
#include "record/le.h"

#include <string.h>  // memset

using platform::ScanAddress;
using platform::ScanByte;
using platform::ScanLe32;

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(blockSize + reach),
      found_(),
      patternHead_(0),
      patternTail_(0),
      progress_(nullptr),
      sink_(nullptr),
      sinkContext_(nullptr),
      blockSize_(blockSize),
      reach_(reach),
      base_(0),
      filled_(0),
      next_(0),
      ended_(false) {}

bool BlockScanner::Rewind() {
    base_ = 0;
    filled_ = 0;
    next_ = 0;
    ended_ = false;
    return fseek(file_, 0, SEEK_SET) == 0;
}

void BlockScanner::Refill() {
    uint32_t kept = filled_ - next_;
    buffer_.MoveDown(0, next_, kept);
    base_ += next_;
    filled_ = kept;
    next_ = 0;
    // Whole blocks at block-aligned offsets: the stream can hand them over
    // without staging them in its own buffer.
    uint32_t want = blockSize_;
    uint32_t got = buffer_.Read(file_, kept, want);
    filled_ += got;
    // The spare byte, which the pattern search may look at.
    buffer_.Put(filled_, 0);
    if (got < want) ended_ = true;
    if (sink_ != nullptr) {
        ScanBlock block = {&buffer_, base_, kept, filled_, ended_};
        sink_(sinkContext_, block);
    }
    if (progress_ != nullptr) progress_->Update(base_ + filled_);
}

bool BlockScanner::ReadBlock() {
    uint32_t limit = Limit();
    if (next_ < limit) next_ = limit;
    if (ended_) return false;
    Refill();
    return true;
}

void BlockScanner::ReadToEnd() {
    while (ReadBlock()) {
    }
}

// Bytes before this offset in the buffer may be examined: their `reach`
// bytes are in, or the file has ended behind them.
uint32_t BlockScanner::Limit() const {
    if (ended_) return filled_;
    return filled_ >= reach_ ? filled_ - reach_ + 1 : 0;
}

bool BlockScanner::Found(uint32_t at, uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    next_ = at;
    offset = base_ + at;
    length = filled_ - at < reach_ ? filled_ - at : reach_;
    buffer_.CopyOut(at, found_, length);
    bytes = found_;
    return true;
}

bool BlockScanner::FindNext(uint8_t marker, uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    for (;;) {
        uint32_t limit = Limit();
        if (next_ < limit) {
            uint32_t at = buffer_.Find(next_, limit - next_, marker);
            if (at < limit) return Found(at, offset, bytes, length);
            next_ = limit;
        }
        if (ended_) return false;
        Refill();
    }
}

// ---- The pattern search -----------------------------------------------------
// FindNextPattern samples the buffer rather than comparing at every offset. A
// pattern of n bytes (kPatternLength) that starts anywhere in [s, s + n) covers
// the byte at s + n - 1, so the search looks at one byte in every n: a sample
// that is none of the pattern's bytes rules out all n starts it stands for.
// Four samples are looked up together in a turn (turnHits), and only those that
// hit are looked at further. For such a sample the tables give the starts that
// would put it into the pattern (places), kept only where a neighbour of the
// sample agrees (followers, leaders); what is left is compared in full,
// earliest start first. Samples go forward, and the n starts a sample stands
// for (those up to the sample itself) all lie before the next sample's, so the
// first start found is the first in the buffer, as a comparison at every offset
// would find it.

namespace {

// The pattern search's tables, for one pattern at a time and shared by every
// scanner: in .bss they cost neither the 4 KB stack nor the heap's peak. A
// search first makes sure that they are its own pattern's.
struct SampleTables {
    bool built;
    uint32_t head;  // the pattern they are for, as BlockScanner keeps it
    uint32_t tail;
    // Bit j of places[b]: byte j of the pattern is b; of followers[b]: byte
    // j + 1 is b; of leaders[b]: byte j - 1 is b.
    uint8_t places[256];
    uint8_t followers[256];
    uint8_t leaders[256];
    // turnHits[kTurnSamples * b + i]: bit i when b is one of the pattern's
    // bytes, so that the lookups of a turn's samples together say which of
    // them hit.
    static constexpr uint32_t kTurnSamples = 4;
    uint8_t turnHits[kTurnSamples * 256];
};

SampleTables gTables;

void BuildTables(uint32_t head, uint32_t tail) {
    uint8_t pattern[BlockScanner::kPatternLength];
    PutLe32(pattern, 0, head);
    PutLe32(pattern, 4, tail);
    memset(&gTables, 0, sizeof gTables);
    for (uint32_t j = 0; j < BlockScanner::kPatternLength; ++j) {
        uint8_t b = pattern[j];
        gTables.places[b] |= static_cast<uint8_t>(1u << j);
        if (j > 0) gTables.followers[b] |= static_cast<uint8_t>(1u << (j - 1));
        if (j + 1 < BlockScanner::kPatternLength) gTables.leaders[b] |= static_cast<uint8_t>(1u << (j + 1));
        for (uint32_t i = 0; i < SampleTables::kTurnSamples; ++i) {
            gTables.turnHits[SampleTables::kTurnSamples * b + i] = static_cast<uint8_t>(1u << i);
        }
    }
    gTables.head = head;
    gTables.tail = tail;
    gTables.built = true;
}

// Of the starts around `sample` (bit j: sample - j), the earliest before
// `end` where the whole pattern lies, or end.
ScanAddress FirstStart(ScanAddress sample, uint32_t starts, ScanAddress end) {
    while (starts != 0) {
        // The highest bit first: the earliest start.
        uint32_t j = 31 - static_cast<uint32_t>(__builtin_clz(starts));
        starts ^= 1u << j;
        ScanAddress start = sample - j;
        if (start < end && ScanLe32(start) == gTables.head && ScanLe32(start + 4) == gTables.tail) return start;
    }
    return end;
}

// The earliest start around `sample`, before `end`, where the whole pattern
// lies, or end. Inline, the quick test: bit j of `starts` stands for a start
// at sample - j, and it is set only where a neighbour agrees (the byte after
// the sample is the pattern's byte j + 1, or the byte before it the
// pattern's byte j - 1); only those go to the full comparison. (The byte
// after the last one filled is the spare byte or a stale one: a start it
// lets through is one that the full comparison turns down, as that start's
// pattern would run past the bytes filled.)
__attribute__((always_inline)) inline ScanAddress StartAround(ScanAddress sample, ScanAddress end) {
    uint8_t starts = gTables.places[ScanByte(sample)] &
                     (gTables.followers[ScanByte(sample + 1)] | gTables.leaders[ScanByte(sample - 1)]);
    return starts != 0 ? FirstStart(sample, starts, end) : end;
}

}  // namespace

void BlockScanner::SetPattern(const uint8_t* pattern) {
    patternHead_ = GetLe32(pattern, 0);
    patternTail_ = GetLe32(pattern, 4);
}

// The search looks at one byte in every n (the pattern's length): a pattern
// that begins anywhere in [s, s + n) holds the byte at s + n - 1, as its own
// byte j for a start of s + n - 1 - j. The first start in [next_, end) where
// the whole pattern lies, or end.
uint32_t BlockScanner::FirstPatternStart(uint32_t end) const {
    constexpr uint32_t n = kPatternLength;
    constexpr uint32_t k = SampleTables::kTurnSamples;
    if (next_ >= end) return end;
    const ScanAddress base = buffer_.Select();
    const ScanAddress endStart = base + end;
    // The bytes looked at lie before end + n - 1, which the buffer holds.
    const ScanAddress last = endStart + (n - 2);
    ScanAddress sample = base + next_ + (n - 1);
    // Four samples a turn while four are left: bit i of `turn` is set when
    // sample i is one of the pattern's bytes, and only those samples are
    // looked at further.
    if (last - sample >= (k - 1) * n) {
        const ScanAddress lastTurn = last - (k - 1) * n;
        do {
            uint8_t turn = gTables.turnHits[k * ScanByte(sample)] | gTables.turnHits[k * ScanByte(sample + n) + 1] |
                           gTables.turnHits[k * ScanByte(sample + 2 * n) + 2] |
                           gTables.turnHits[k * ScanByte(sample + 3 * n) + 3];
            sample += k * n;
            if (turn == 0) continue;
            for (uint32_t hits = turn; hits != 0;) {
                ScanAddress hit = sample - k * n + n * static_cast<uint32_t>(__builtin_ctz(hits));
                hits &= hits - 1;
                ScanAddress start = StartAround(hit, endStart);
                if (start != endStart) return static_cast<uint32_t>(start - base);
            }
        } while (sample <= lastTurn);
    }
    for (; sample <= last; sample += n) {
        ScanAddress start = StartAround(sample, endStart);
        if (start != endStart) return static_cast<uint32_t>(start - base);
    }
    return end;
}

bool BlockScanner::FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    constexpr uint32_t n = kPatternLength;
    if (!gTables.built || gTables.head != patternHead_ || gTables.tail != patternTail_) {
        BuildTables(patternHead_, patternTail_);
    }
    for (;;) {
        uint32_t limit = Limit();
        // Starts whose whole pattern lies in the buffer.
        uint32_t end = filled_ >= n ? filled_ - n + 1 : 0;
        if (end > limit) end = limit;
        uint32_t start = FirstPatternStart(end);
        if (start < end) return Found(start, offset, bytes, length);
        // What lies between end and limit is too short to hold the pattern.
        if (next_ < limit) next_ = limit;
        if (ended_) return false;
        Refill();
    }
}

void BlockScanner::Advance(uint32_t count) {
    uint32_t rest = filled_ - next_;
    next_ += count < rest ? count : rest;
}

// BlockScanner: block reads and marker search for the file scans.
#include "app/block_scanner.h"

#include "app/progress_line.h"
#include "text/le.h"

#include <new>
#include <string.h>  // memchr, memmove, memset

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[blockSize + reach]()),
      patternHead_(0),
      patternTail_(0),
      progress_(nullptr),
      blockSize_(blockSize),
      reach_(reach),
      base_(0),
      filled_(0),
      next_(0),
      ended_(false) {}

BlockScanner::~BlockScanner() { delete[] buffer_; }

bool BlockScanner::Rewind() {
    base_ = 0;
    filled_ = 0;
    next_ = 0;
    ended_ = false;
    return fseek(file_, 0, SEEK_SET) == 0;
}

void BlockScanner::Refill() {
    uint32_t kept = filled_ - next_;
    memmove(buffer_, buffer_ + next_, kept);
    base_ += next_;
    filled_ = kept;
    next_ = 0;
    // Whole blocks at block-aligned offsets: the stream can hand them over
    // without staging them in its own buffer.
    uint32_t want = blockSize_;
    size_t got = fread(buffer_ + kept, 1, want, file_);
    filled_ += static_cast<uint32_t>(got);
    if (got < want) ended_ = true;
    if (progress_ != nullptr) progress_->Update(base_ + filled_);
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
    bytes = buffer_ + at;
    length = filled_ - at < reach_ ? filled_ - at : reach_;
    return true;
}

bool BlockScanner::FindNext(uint8_t marker, uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    for (;;) {
        uint32_t limit = Limit();
        if (next_ < limit) {
            const void* found = memchr(buffer_ + next_, marker, limit - next_);
            if (found != nullptr) {
                return Found(static_cast<uint32_t>(static_cast<const uint8_t*>(found) - buffer_), offset, bytes,
                             length);
            }
            next_ = limit;
        }
        if (ended_) return false;
        Refill();
    }
}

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
// `end` where the whole pattern lies, or null.
const uint8_t* FirstStart(const uint8_t* sample, uint32_t starts, const uint8_t* end) {
    while (starts != 0) {
        // The highest bit first: the earliest start.
        uint32_t j = 31 - static_cast<uint32_t>(__builtin_clz(starts));
        starts ^= 1u << j;
        const uint8_t* start = sample - j;
        if (start < end && GetLe32(start, 0) == gTables.head && GetLe32(start, 4) == gTables.tail) return start;
    }
    return nullptr;
}

// The earliest start around `sample`, before `end`, where the whole pattern
// lies, or null. Inline, the quick test: bit j of `starts` stands for a start
// at sample - j, and it is set only where a neighbour agrees (the byte after
// the sample is the pattern's byte j + 1, or the byte before it the
// pattern's byte j - 1); only those go to the full comparison. (The byte
// after the last one filled is the spare byte or a stale one: a start it
// lets through is one that the full comparison turns down, as that start's
// pattern would run past the bytes filled.)
__attribute__((always_inline)) inline const uint8_t* StartAround(const uint8_t* sample, const uint8_t* end) {
    uint8_t starts = gTables.places[*sample] & (gTables.followers[sample[1]] | gTables.leaders[sample[-1]]);
    return starts != 0 ? FirstStart(sample, starts, end) : nullptr;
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
    const uint8_t* const endStart = buffer_ + end;
    // The bytes looked at lie before end + n - 1, which the buffer holds.
    const uint8_t* const last = endStart + (n - 2);
    const uint8_t* sample = buffer_ + next_ + (n - 1);
    // Four samples a turn while four are left: bit i of `turn` is set when
    // sample i is one of the pattern's bytes, and only those samples are
    // looked at further.
    if (last - sample >= static_cast<int32_t>((k - 1) * n)) {
        const uint8_t* const lastTurn = last - (k - 1) * n;
        do {
            uint8_t turn = gTables.turnHits[k * sample[0]] | gTables.turnHits[k * sample[n] + 1] |
                           gTables.turnHits[k * sample[2 * n] + 2] | gTables.turnHits[k * sample[3 * n] + 3];
            sample += k * n;
            if (turn == 0) continue;
            for (uint32_t hits = turn; hits != 0;) {
                const uint8_t* hit = sample - k * n + n * static_cast<uint32_t>(__builtin_ctz(hits));
                hits &= hits - 1;
                const uint8_t* start = StartAround(hit, endStart);
                if (start != nullptr) return static_cast<uint32_t>(start - buffer_);
            }
        } while (sample <= lastTurn);
    }
    for (; sample <= last; sample += n) {
        const uint8_t* start = StartAround(sample, endStart);
        if (start != nullptr) return static_cast<uint32_t>(start - buffer_);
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

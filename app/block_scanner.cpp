// BlockScanner: block reads and marker search for the file scans.
#include "app/block_scanner.h"

#include "app/progress_line.h"
#include "text/le.h"

#include <new>
#include <string.h>  // memchr, memmove, memset

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[blockSize + reach - 1]),
      patternHead_(0),
      patternTail_(0),
      progress_(nullptr),
      blockSize_(blockSize),
      reach_(reach),
      base_(0),
      filled_(0),
      next_(0),
      ended_(false) {
    memset(places_, 0, sizeof places_);
}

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

// The search looks at one byte in every n (the pattern's length): a pattern
// that begins anywhere in [s, s + n) holds the byte at s + n - 1, as its own
// byte j for a start of s + n - 1 - j. From `sample` on, in steps of n, the
// first byte that is one of the pattern's (places[b] not zero), or the first
// place at or past `stop` when none is.
const uint8_t* NextSampleHit(const uint8_t* places, const uint8_t* sample, const uint8_t* stop, uint32_t n) {
    // Four samples a turn while four are left, then one at a time.
    if (stop - sample > static_cast<int32_t>(3 * n)) {
        const uint8_t* lastTurn = stop - 3 * n;
        do {
            if ((places[sample[0]] | places[sample[n]] | places[sample[2 * n]] | places[sample[3 * n]]) != 0) break;
            sample += 4 * n;
        } while (sample < lastTurn);
    }
    while (sample < stop && places[*sample] == 0) sample += n;
    return sample;
}

}  // namespace

void BlockScanner::SetPattern(const uint8_t* pattern) {
    memset(places_, 0, sizeof places_);
    for (uint32_t j = 0; j < kPatternLength; ++j) places_[pattern[j]] |= static_cast<uint8_t>(1u << j);
    patternHead_ = GetLe32(pattern, 0);
    patternTail_ = GetLe32(pattern, 4);
}

// The first start in [next_, end) where the whole pattern lies, or end.
uint32_t BlockScanner::FirstPatternStart(uint32_t end) const {
    constexpr uint32_t n = kPatternLength;
    if (next_ >= end) return end;
    // The bytes looked at lie before end + n - 1, which the buffer holds.
    const uint8_t* stop = buffer_ + end + (n - 1);
    for (const uint8_t* sample = buffer_ + next_ + (n - 1);; sample += n) {
        sample = NextSampleHit(places_, sample, stop, n);
        if (sample >= stop) return end;
        // Bit j stands for a start at sample - j. It stays only where a
        // neighbour agrees: the byte after the sample is the pattern's byte
        // j + 1, or the byte before it the pattern's byte j - 1 (the
        // buffer's last byte has none after it).
        uint32_t after = sample + 1 < buffer_ + filled_ ? places_[sample[1]] >> 1 : 0;
        uint32_t before = static_cast<uint32_t>(places_[sample[-1]]) << 1;
        uint32_t places = places_[*sample] & (after | before);
        while (places != 0) {
            // The highest bit first: the earliest start.
            uint32_t j = 31 - static_cast<uint32_t>(__builtin_clz(places));
            places ^= 1u << j;
            const uint8_t* start = sample - j;
            if (start < buffer_ + end && GetLe32(start, 0) == patternHead_ && GetLe32(start, 4) == patternTail_) {
                return static_cast<uint32_t>(start - buffer_);
            }
        }
    }
}

bool BlockScanner::FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    constexpr uint32_t n = kPatternLength;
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

// BlockScanner: block reads and marker search for the file scans.
#include "app/block_scanner.h"

#include <new>
#include <string.h>  // memchr, memmove, memset

namespace {
constexpr uint32_t kByteValues = 256;
}  // namespace

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[blockSize + reach - 1 + kByteValues]),
      inPattern_(buffer_ != nullptr ? buffer_ + blockSize + reach - 1 : nullptr),
      pattern_(nullptr),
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

void BlockScanner::SetPattern(const uint8_t* pattern) {
    pattern_ = pattern;
    memset(inPattern_, 0, kByteValues);
    for (uint32_t k = 0; k < kPatternLength; ++k) {
        lower_[k] = inPattern_[pattern[k]];
        inPattern_[pattern[k]] = static_cast<uint8_t>(k + 1);
    }
}

bool BlockScanner::MatchAtProbe(uint32_t probe, uint32_t end, uint32_t& at) const {
    for (uint32_t k1 = inPattern_[buffer_[probe]]; k1 != 0; k1 = lower_[k1 - 1]) {
        uint32_t start = probe - (k1 - 1);
        if (start < next_ || start >= end) continue;
        // Mostly the first or second byte differs: no call for it.
        const uint8_t* candidate = buffer_ + start;
        uint32_t same = 0;
        while (same < kPatternLength && candidate[same] == pattern_[same]) ++same;
        if (same == kPatternLength) {
            at = start;
            return true;
        }
    }
    return false;
}

bool BlockScanner::FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    constexpr uint32_t n = kPatternLength;
    const uint8_t* const flags = inPattern_;
    for (;;) {
        const uint8_t* const b = buffer_;
        uint32_t limit = Limit();
        // Starts whose whole pattern lies in the buffer.
        uint32_t end = filled_ >= n ? filled_ - n + 1 : 0;
        if (end > limit) end = limit;
        // A pattern that starts at p >= next_ covers exactly one probe
        // next_ + n - 1 + j * n; a probe byte that is pattern[k] stands for
        // the start probe - k. Probe by probe, and within a probe highest k
        // first, the starts go up: matches come in file order.
        const uint32_t stop = end + n - 1;                           // the probes lie below this
        const uint32_t groupStop = stop > 3 * n ? stop - 3 * n : 0;  // a group of four starts below this
        uint32_t probe = next_ + n - 1;
        uint32_t at;
        while (probe < stop) {
            // Four probes, 32 bytes, at a time while none is a pattern byte
            // (a pointer walk: few live values, none spilled in 16-bit code).
            if (probe < groupStop) {
                const uint8_t* q = b + probe;
                const uint8_t* const qStop = b + groupStop;
                while (q < qStop && (flags[q[0]] | flags[q[n]] | flags[q[2 * n]] | flags[q[3 * n]]) == 0) q += 4 * n;
                probe = static_cast<uint32_t>(q - b);
            }
            if (probe < groupStop) {
                // One of these four is.
                if ((flags[b[probe]] != 0 && MatchAtProbe(probe, end, at)) ||
                    (flags[b[probe + n]] != 0 && MatchAtProbe(probe + n, end, at)) ||
                    (flags[b[probe + 2 * n]] != 0 && MatchAtProbe(probe + 2 * n, end, at)) ||
                    (flags[b[probe + 3 * n]] != 0 && MatchAtProbe(probe + 3 * n, end, at))) {
                    return Found(at, offset, bytes, length);
                }
                probe += 4 * n;
            } else {
                // The last few, one at a time.
                if (flags[b[probe]] != 0 && MatchAtProbe(probe, end, at)) return Found(at, offset, bytes, length);
                probe += n;
            }
        }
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

// BlockScanner: block reads and marker search for the file scans.
#include "app/block_scanner.h"

#include <new>
#include <string.h>  // memchr, memmove

namespace {
constexpr uint32_t kByteValues = 256;
}  // namespace

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[blockSize + reach - 1 + kByteValues]),
      inPattern_(buffer_ != nullptr ? buffer_ + blockSize + reach - 1 : nullptr),
      pattern_(nullptr),
      patternLength_(0),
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

void BlockScanner::SetPattern(const uint8_t* pattern, uint32_t patternLength) {
    pattern_ = pattern;
    patternLength_ = patternLength;
    memset(inPattern_, 0, kByteValues);
    for (uint32_t k = 0; k < patternLength; ++k) inPattern_[pattern[k]] = 1;
}

bool BlockScanner::FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    const uint32_t n = patternLength_;
    for (;;) {
        uint32_t limit = Limit();
        // Starts whose whole pattern lies in the buffer.
        uint32_t end = filled_ >= n ? filled_ - n + 1 : 0;
        if (end > limit) end = limit;
        // A pattern that starts at p >= next_ covers exactly one probe
        // next_ + n - 1 + j * n; a probe byte that is pattern[k] stands for
        // the start probe - k. Within a probe the starts go up as k goes
        // down, so matches come in file order.
        for (uint32_t probe = next_ + n - 1; probe < end + n - 1; probe += n) {
            uint8_t b = buffer_[probe];
            if (inPattern_[b] == 0) continue;
            for (uint32_t k = n; k-- > 0;) {
                if (pattern_[k] != b || probe - k < next_ || probe - k >= end) continue;
                // Mostly the first or second byte differs: no call for it.
                const uint8_t* at = buffer_ + probe - k;
                uint32_t same = 0;
                while (same < n && at[same] == pattern_[same]) ++same;
                if (same == n) return Found(probe - k, offset, bytes, length);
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

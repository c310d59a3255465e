// BlockScanner: block reads and marker search for the file scans.
#include "app/block_scanner.h"

#include "app/progress_line.h"

#include <new>
#include <string.h>  // memchr, memcmp, memmove

BlockScanner::BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach)
    : file_(file),
      buffer_(new (std::nothrow) uint8_t[blockSize + reach - 1]),
      pattern_(nullptr),
      anchor_(0),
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

void BlockScanner::SetPattern(const uint8_t* pattern, uint32_t anchor) {
    pattern_ = pattern;
    anchor_ = anchor;
}

bool BlockScanner::FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length) {
    constexpr uint32_t n = kPatternLength;
    for (;;) {
        uint32_t limit = Limit();
        // Starts whose whole pattern lies in the buffer.
        uint32_t end = filled_ >= n ? filled_ - n + 1 : 0;
        if (end > limit) end = limit;
        // Each start holds its anchor byte anchor_ bytes on: one search for
        // that byte over the starts, a full compare only where it is.
        uint32_t start = next_;
        while (start < end) {
            const void* found = memchr(buffer_ + start + anchor_, pattern_[anchor_], end - start);
            if (found == nullptr) break;
            start = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - buffer_) - anchor_;
            if (memcmp(buffer_ + start, pattern_, n) == 0) return Found(start, offset, bytes, length);
            ++start;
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

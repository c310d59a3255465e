// ByteWindow: a few bytes at a known place of a file, kept as a scan's
// blocks go by (the packed block, the trailer).
#ifndef TOVRIN_APP_BYTE_WINDOW_H
#define TOVRIN_APP_BYTE_WINDOW_H

#include <stdint.h>

struct ScanBlock;

class ByteWindow {
public:
    static constexpr uint32_t kMaxSize = 32;

    ByteWindow() : start_(0), size_(0), have_(0), lost_(false), bytes_() {}

    // The window is [start, start + size) of the file; size at most kMaxSize.
    void Place(uint32_t start, uint32_t size);
    // Copies what the block holds of the window.
    void Take(const ScanBlock& block);

    // Every byte of the window was seen.
    bool Whole() const { return !lost_ && size_ != 0 && have_ == size_; }
    const uint8_t* Bytes() const { return bytes_; }

private:
    uint32_t start_;
    uint32_t size_;
    uint32_t have_;
    bool lost_;  // some of its bytes went by before it was placed
    uint8_t bytes_[kMaxSize];
};

#endif

// ByteWindow: the bytes of a window copied out of the blocks that hold them.
#include "app/byte_window.h"

#include "app/block_scanner.h"

void ByteWindow::Place(uint32_t start, uint32_t size) {
    start_ = start;
    size_ = size <= kMaxSize ? size : kMaxSize;
    have_ = 0;
    lost_ = false;
}

void ByteWindow::Take(const ScanBlock& block) {
    if (lost_ || have_ == size_) return;
    uint32_t next = start_ + have_;
    if (next < block.base) {
        lost_ = true;
        return;
    }
    uint32_t end = block.base + block.filled;
    if (end > start_ + size_) end = start_ + size_;
    if (next >= end) return;
    block.memory->CopyOut(next - block.base, bytes_ + have_, end - next);
    have_ += end - next;
}

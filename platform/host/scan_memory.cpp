// Scan memory on the host: heap memory, reached by ordinary addresses.
#include "platform/scan_memory.h"

#include <new>
#include <string.h>

namespace platform {

ScanMemory::ScanMemory(uint32_t size)
    : heap_(size <= kMaxSize ? new (std::nothrow) uint8_t[size] : nullptr),
      segment_(0),
      size_(heap_ != nullptr ? size : 0) {}

ScanMemory::~ScanMemory() { delete[] heap_; }

ScanAddress ScanMemory::Select() const { return reinterpret_cast<ScanAddress>(heap_); }

uint32_t ScanMemory::Read(FILE* file, uint32_t at, uint32_t count) {
    return static_cast<uint32_t>(fread(heap_ + at, 1, count, file));
}

uint32_t ScanMemory::Write(FILE* file, uint32_t at, uint32_t count) const {
    return static_cast<uint32_t>(fwrite(heap_ + at, 1, count, file));
}

void ScanMemory::MoveDown(uint32_t to, uint32_t from, uint32_t count) { memmove(heap_ + to, heap_ + from, count); }

void ScanMemory::CopyOut(uint32_t from, uint8_t* out, uint32_t count) const { memcpy(out, heap_ + from, count); }

void ScanMemory::Put(uint32_t at, uint8_t value) { heap_[at] = value; }

uint32_t ScanMemory::Find(uint32_t from, uint32_t count, uint8_t value) const {
    const void* found = count != 0 ? memchr(heap_ + from, value, count) : nullptr;
    return found != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(found) - heap_) : from + count;
}

}  // namespace platform

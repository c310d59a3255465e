// Scan memory on DOS: a DOS memory block of its own when DOS has room for
// one, heap memory otherwise; either way reached through a segment register
// (GS for the scan's own loads) with offsets inside that segment.
#include "platform/scan_memory.h"

#include <new>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"
#include "platform/dos/segment_memory.h"

namespace {

uint32_t gLargestDosBlock = 0;

// The offset of the memory's byte 0 in its segment: heap memory keeps its
// data-segment offsets (GS then equals DS), a DOS block begins at 0.
uint32_t Base(const uint8_t* heap) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap)); }

}  // namespace

namespace platform {

ScanMemory::ScanMemory(uint32_t size) : heap_(nullptr), segment_(0), size_(0) {
    if (size == 0 || size > kMaxSize) return;
    uint16_t segment;
    uint16_t largest;
    if (dos::AllocateBlock(static_cast<uint16_t>((size + 15) / 16), segment, largest)) {
        segment_ = segment;
        size_ = size;
        if (size > gLargestDosBlock) gLargestDosBlock = size;
        return;
    }
    heap_ = new (std::nothrow) uint8_t[size];
    if (heap_ == nullptr) return;
    segment_ = dos::DataSegment();
    size_ = size;
}

ScanMemory::~ScanMemory() {
    if (heap_ != nullptr) {
        delete[] heap_;
    } else if (size_ != 0) {
        dos::FreeBlock(segment_);
    }
}

ScanAddress ScanMemory::Select() const {
    asm volatile("movw %w0, %%gs" : : "r"(segment_));
    return Base(heap_);
}

uint32_t ScanMemory::Read(FILE* file, uint32_t at, uint32_t count) {
    return dosrt::ReadToSegment(file, segment_, Base(heap_) + at, count);
}

uint32_t ScanMemory::Write(FILE* file, uint32_t at, uint32_t count) const {
    return dosrt::WriteFromSegment(file, segment_, Base(heap_) + at, count);
}

void ScanMemory::MoveDown(uint32_t to, uint32_t from, uint32_t count) {
    dos::MoveDownInSegment(segment_, Base(heap_) + to, Base(heap_) + from, count);
}

void ScanMemory::CopyOut(uint32_t from, uint8_t* out, uint32_t count) const {
    dos::CopyFromSegment(segment_, Base(heap_) + from, out, count);
}

void ScanMemory::Put(uint32_t at, uint8_t value) { dos::CopyToSegment(segment_, Base(heap_) + at, &value, 1); }

uint32_t ScanMemory::Find(uint32_t from, uint32_t count, uint8_t value) const {
    return dos::FindInSegment(segment_, Base(heap_) + from, count, value) - Base(heap_);
}

}  // namespace platform

namespace dosrt {

uint32_t LargestDosScanMemory() { return gLargestDosBlock; }

}  // namespace dosrt

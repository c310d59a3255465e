// Scan memory on DOS: a DOS memory block of its own when DOS has room for
// one, heap memory otherwise; either way reached through a segment register
// (GS for the scan's own loads) with offsets inside that segment.
#include "platform/scan_memory.h"

#include <new>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"

namespace {

uint32_t gLargestDosBlock = 0;

// count bytes from segment:offset to the data segment.
void CopyFromSegment(uint16_t segment, uint32_t offset, void* to, uint32_t count) {
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%ds"
                 : "+S"(offset), "+D"(to), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

}  // namespace

namespace platform {

ScanMemory::ScanMemory(uint32_t size) : heap_(nullptr), segment_(0), size_(0) {
    if (size == 0 || size > kMaxSize) return;
    uint16_t segment;
    if (dos::AllocateBlock(static_cast<uint16_t>((size + 15) / 16), segment)) {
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

// Heap memory keeps its data-segment offsets: GS then equals DS.
ScanAddress ScanMemory::Select() const {
    asm volatile("movw %w0, %%gs" : : "r"(segment_));
    return reinterpret_cast<ScanAddress>(heap_);
}

uint32_t ScanMemory::Read(FILE* file, uint32_t at, uint32_t count) {
    return dosrt::ReadToSegment(file, segment_, Select() + at, count);
}

void ScanMemory::MoveDown(uint32_t to, uint32_t from, uint32_t count) {
    uint32_t base = Select();
    uint32_t source = base + from;
    uint32_t target = base + to;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %w3, %%ds\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(source), "+D"(target), "+c"(count)
                 : "r"(segment_)
                 : "memory");
}

void ScanMemory::CopyOut(uint32_t from, uint8_t* out, uint32_t count) const {
    CopyFromSegment(segment_, Select() + from, out, count);
}

void ScanMemory::Put(uint32_t at, uint8_t value) {
    dos::CopyToSegment(segment_, Select() + at, &value, 1);
}

uint32_t ScanMemory::Find(uint32_t from, uint32_t count, uint8_t value) const {
    if (count == 0) return from;
    uint32_t base = Select();
    uint32_t at = base + from;
    bool found;
    asm volatile("pushw %%es\n\t"
                 "movw %w4, %%es\n\t"
                 "addr32 repne scasb\n\t"
                 "popw %%es"
                 : "=@ccz"(found), "+D"(at), "+c"(count)
                 : "a"(value), "r"(segment_)
                 : "memory");
    // EDI stands one past the byte compared last.
    return found ? at - 1 - base : at - base;
}

}  // namespace platform

namespace dosrt {

uint32_t LargestDosScanMemory() { return gLargestDosBlock; }

}  // namespace dosrt

// The heap of the DOS runtime: malloc/free and the allocation operators over
// the part of the data segment between .bss and the stack.
//
// Blocks lie back to back, each after a 4-byte header holding its size
// (header included, a multiple of 4) with bit 0 set while it is in use.
// malloc takes the first free block that fits, joining it with the free
// blocks after it first; free only clears the bit.
#include <new>
#include <stdlib.h>

#include "platform/dos/runtime.h"

extern "C" char __heap_start[];
extern "C" char __stack_limit[];

namespace {

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kUsed = 1;

uint8_t* gHeapBegin = nullptr;
uint8_t* gHeapEnd = nullptr;
uint32_t gInUse = 0;
uint32_t gPeakInUse = 0;
uint32_t gPeakReach = 0;  // the furthest end of a block in use, from the heap's start

uint32_t& HeaderAt(uint8_t* block) { return *reinterpret_cast<uint32_t*>(block); }

void InitHeap() {
    gHeapBegin = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(__heap_start) + 3) & ~uintptr_t(3));
    gHeapEnd = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(__stack_limit) & ~uintptr_t(3));
    HeaderAt(gHeapBegin) = static_cast<uint32_t>(gHeapEnd - gHeapBegin);
}

[[noreturn]] void HeapCorrupted() {
    dosrt::WriteError("Heap corrupted\r\n");
    dosrt::FlushAllFiles();
    abort();
}

}  // namespace

extern "C" void* malloc(size_t size) {
    if (gHeapBegin == nullptr) {
        InitHeap();
    }
    uint32_t heapSize = static_cast<uint32_t>(gHeapEnd - gHeapBegin);
    if (size > heapSize) {
        return nullptr;
    }
    uint32_t need = (static_cast<uint32_t>(size) + kHeaderSize + 3) & ~uint32_t(3);
    for (uint8_t* block = gHeapBegin; block < gHeapEnd;) {
        uint32_t header = HeaderAt(block);
        uint32_t blockSize = header & ~uint32_t(3);
        if (blockSize == 0 || blockSize > static_cast<uint32_t>(gHeapEnd - block)) {
            HeapCorrupted();
        }
        if ((header & kUsed) == 0) {
            uint8_t* next = block + blockSize;
            while (next < gHeapEnd && (HeaderAt(next) & kUsed) == 0) {
                uint32_t nextSize = HeaderAt(next);
                if (nextSize == 0 || nextSize > static_cast<uint32_t>(gHeapEnd - next)) {
                    HeapCorrupted();
                }
                blockSize += nextSize;
                next = block + blockSize;
            }
            HeaderAt(block) = blockSize;
            if (blockSize >= need) {
                if (blockSize - need >= kHeaderSize + 4) {
                    HeaderAt(block + need) = blockSize - need;
                    blockSize = need;
                }
                HeaderAt(block) = blockSize | kUsed;
                gInUse += blockSize;
                if (gInUse > gPeakInUse) {
                    gPeakInUse = gInUse;
                }
                uint32_t reach = static_cast<uint32_t>(block + blockSize - gHeapBegin);
                if (reach > gPeakReach) {
                    gPeakReach = reach;
                }
                return block + kHeaderSize;
            }
        }
        block += blockSize;
    }
    return nullptr;
}

extern "C" void free(void* p) {
    if (p == nullptr) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(p) - kHeaderSize;
    if (block < gHeapBegin || block >= gHeapEnd || (HeaderAt(block) & kUsed) == 0) {
        HeapCorrupted();
    }
    HeaderAt(block) &= ~kUsed;
    gInUse -= HeaderAt(block);
}

namespace dosrt {

HeapFigures GetHeapFigures() {
    if (gHeapBegin == nullptr) {
        InitHeap();
    }
    return HeapFigures{static_cast<uint32_t>(gHeapEnd - gHeapBegin), gPeakInUse, gInUse, gPeakReach};
}

}  // namespace dosrt

namespace std {
const nothrow_t nothrow{};
}

namespace {
[[noreturn]] void OutOfMemory() {
    dosrt::WriteError("Out of memory\r\n");
    exit(255);
}
}  // namespace

void* operator new(size_t size) {
    void* p = malloc(size);
    if (p == nullptr) {
        OutOfMemory();
    }
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

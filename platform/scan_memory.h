// Part of the platform door: the memory a file scan reads the file into.
//
// On DOS it is a DOS memory block of its own (INT 21h 48h) when DOS has room
// for it, so that a block can be as large as one DOS read without taking the
// data segment's 64 KB, and heap memory otherwise. Either way its bytes are
// reached through GS, which Select() loads with the block's segment (or the
// data segment's), and ScanByte and ScanLe32 read through it. On the host it
// is heap memory and a scan address is an ordinary address.
#ifndef TOVRIN_PLATFORM_SCAN_MEMORY_H
#define TOVRIN_PLATFORM_SCAN_MEMORY_H

#include <stdint.h>
#include <stdio.h>  // FILE

namespace platform {

// Where a byte of the selected scan memory lies: on DOS an offset in GS, on
// the host its address.
typedef uintptr_t ScanAddress;

class ScanMemory {
public:
    // size is at most kMaxSize. Ready() is false when there was no room.
    explicit ScanMemory(uint32_t size);
    ~ScanMemory();
    ScanMemory(const ScanMemory&) = delete;
    ScanMemory& operator=(const ScanMemory&) = delete;

    // One DOS memory block less its header, rounded down to a dword.
    static constexpr uint32_t kMaxSize = 0xFFF0;

    bool Ready() const { return size_ != 0; }

    // Makes the memory the one that ScanByte and ScanLe32 read, until the
    // next call of the door; returns the scan address of its byte 0.
    ScanAddress Select() const;

    // fread of count bytes from the file into [at, at + count); the bytes
    // read.
    uint32_t Read(FILE* file, uint32_t at, uint32_t count);
    // fwrite of the count bytes at [at, at + count) to a binary file; the
    // bytes written.
    uint32_t Write(FILE* file, uint32_t at, uint32_t count) const;
    // count bytes from `from` to `to`, to below from (memmove).
    void MoveDown(uint32_t to, uint32_t from, uint32_t count);
    // count bytes from `from` into ordinary memory.
    void CopyOut(uint32_t from, uint8_t* out, uint32_t count) const;
    void Put(uint32_t at, uint8_t value);
    // The first `value` in [from, from + count), or from + count.
    uint32_t Find(uint32_t from, uint32_t count, uint8_t value) const;

    // Whether it is a DOS memory block (always false on the host).
    bool OutsideTheHeap() const { return heap_ == nullptr && size_ != 0; }

private:
    uint8_t* heap_;     // the memory when it is on the heap
    uint16_t segment_;  // DOS: its segment (the data segment's for heap memory)
    uint32_t size_;     // 0: no memory
};

// FoldCrc32 (platform/platform.h) of count bytes of the selected scan memory
// from `at` (a scan address that Select() gave, plus an offset).
uint32_t FoldScanCrc32(uint32_t crc, ScanAddress at, uint32_t count);

}  // namespace platform

// ScanByte(ScanAddress): the byte there, zero-extended; ScanLe32: the
// little-endian doubleword there; ScanAddLe32(sum, at): sum + ScanLe32(at).
// Each target has its own inline set.
#include "scan_bytes.h"

#endif

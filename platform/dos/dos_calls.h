// DOS and BIOS calls of the runtime: one asm block per call, the carry flag
// taken as the result through the flag output (true = the call succeeded).
// DS = ES = SS throughout, so every buffer is a near pointer in DS.
#ifndef TOVRIN_PLATFORM_DOS_DOS_CALLS_H
#define TOVRIN_PLATFORM_DOS_DOS_CALLS_H

#include <stdint.h>

namespace dos {

// Offset of a data-segment pointer as DOS takes it in DX, SI or DI.
inline uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

inline uint16_t DataSegment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// 3Dh: opens an existing file; mode 0 read, 1 write, 2 both.
inline bool Open(const char* path, uint8_t mode, uint16_t& handle) {
    bool carry;
    uint16_t ax = static_cast<uint16_t>(0x3D00 | mode);
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax) : "d"(Near(path)) : "memory");
    handle = ax;
    return !carry;
}

// 3Ch: creates a file, or empties an existing one; normal attributes.
inline bool Create(const char* path, uint16_t& handle) {
    bool carry;
    uint16_t ax = 0x3C00;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax) : "c"(0), "d"(Near(path)) : "memory");
    handle = ax;
    return !carry;
}

// 3Eh
inline bool Close(uint16_t handle) {
    bool carry;
    uint16_t ax = 0x3E00;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax) : "b"(handle) : "memory");
    return !carry;
}

// 3Fh into segment:offset, which need not be the data segment; done < count
// at the end of the file.
inline bool ReadToSegment(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count, uint16_t& done) {
    bool carry;
    uint16_t ax = 0x3F00;
    asm volatile("pushw %%ds\n\t"
                 "movw %w5, %%ds\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "=@ccc"(carry), "+a"(ax)
                 : "b"(handle), "c"(count), "d"(offset), "r"(segment)
                 : "memory");
    done = carry ? 0 : ax;
    return !carry;
}

// 40h: done < count when the disk is full.
inline bool Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    bool carry;
    uint16_t ax = 0x4000;
    asm volatile("stc\n\tint $0x21"
                 : "=@ccc"(carry), "+a"(ax)
                 : "b"(handle), "c"(count), "d"(Near(buffer))
                 : "memory");
    done = carry ? 0 : ax;
    return !carry;
}

// 41h
inline bool Delete(const char* path) {
    bool carry;
    uint16_t ax = 0x4100;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax) : "d"(Near(path)) : "memory");
    return !carry;
}

// 0Dh: disk reset; the call has no result.
inline void ResetDisk() {
    uint16_t ax = 0x0D00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
}

// 42h: whence 0 start, 1 current, 2 end; the new position comes back.
inline bool Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
    bool carry;
    uint16_t ax = static_cast<uint16_t>(0x4200 | whence);
    uint16_t dx = static_cast<uint16_t>(offset);
    asm volatile("stc\n\tint $0x21"
                 : "=@ccc"(carry), "+a"(ax), "+d"(dx)
                 : "b"(handle), "c"(static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16))
                 : "memory");
    position = (static_cast<uint32_t>(dx) << 16) | ax;
    return !carry;
}

// 4400h: device information word of a handle (bit 7: character device).
inline bool DeviceInformation(uint16_t handle, uint16_t& info) {
    bool carry;
    uint16_t ax = 0x4400;
    uint16_t dx = 0;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax), "+d"(dx) : "b"(handle) : "memory");
    info = dx;
    return !carry;
}

// 4Ah: resizes the memory block at segment to paragraphs.
inline bool ResizeBlock(uint16_t segment, uint16_t paragraphs) {
    bool carry;
    uint16_t ax = 0x4A00;
    uint16_t bx = paragraphs;
    asm volatile("pushw %%es\n\t"
                 "movw %3, %%es\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx)
                 : "r"(segment)
                 : "memory");
    return !carry;
}

// 48h: a memory block of paragraphs; its segment, or when there is no room
// the largest block DOS has (in paragraphs).
inline bool AllocateBlock(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    bool carry;
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax), "+b"(bx) : : "memory");
    segment = carry ? 0 : ax;
    largest = carry ? bx : paragraphs;
    return !carry;
}

// 49h: frees the memory block at segment.
inline bool FreeBlock(uint16_t segment) {
    bool carry;
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %w2, %%es\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "=@ccc"(carry), "+a"(ax)
                 : "r"(segment)
                 : "memory");
    return !carry;
}

// 4Dh: exit code of the last child program (AL).
inline uint8_t ChildExitCode() {
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "dx", "memory");
    return static_cast<uint8_t>(ax);
}

// 60h: canonical path into a 128-byte buffer.
inline bool TrueName(const char* path, char* out) {
    bool carry;
    uint16_t ax = 0x6000;
    asm volatile("stc\n\tint $0x21" : "=@ccc"(carry), "+a"(ax) : "S"(Near(path)), "D"(Near(out)) : "memory");
    return !carry;
}

// 36h: free space of a drive (0 current, 1 A:, ...); no carry flag: AX =
// FFFFh for a drive DOS does not know. DOS may change any register it
// returns nothing in, upper halves, FS and GS included: EBP, FS and GS are
// kept on the stack, ESI and EDI named as clobbers, the four results taken
// whole.
inline bool FreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters, uint16_t& bytesPerSector,
                      uint16_t& totalClusters) {
    uint32_t ax = 0x3600;
    uint32_t bx = 0;
    uint32_t cx = 0;
    uint32_t dx = drive;
    asm volatile("pushl %%ebp\n\tpushw %%fs\n\tpushw %%gs\n\t"
                 "int $0x21"
                 "\n\tpopw %%gs\n\tpopw %%fs\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "cc", "memory");
    sectorsPerCluster = static_cast<uint16_t>(ax);
    freeClusters = static_cast<uint16_t>(bx);
    bytesPerSector = static_cast<uint16_t>(cx);
    totalClusters = static_cast<uint16_t>(dx);
    return static_cast<uint16_t>(ax) != 0xFFFF;
}

// 4Ch
[[noreturn]] inline void Terminate(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// A byte outside the data segment (PSP, environment).
inline uint8_t PeekFar(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\t"
                 "movw %1, %%es\n\t"
                 "movb %%es:(%%bx), %0\n\t"
                 "popw %%es"
                 : "=q"(value)
                 : "r"(segment), "b"(offset));
    return value;
}

// And one written there (the BIOS data area).
inline void PokeFar(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("pushw %%es\n\t"
                 "movw %0, %%es\n\t"
                 "movb %2, %%es:(%%bx)\n\t"
                 "popw %%es"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

}  // namespace dos

#endif

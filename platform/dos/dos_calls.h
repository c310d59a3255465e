// The DOS calls of the runtime and the door: one asm block per call, the
// carry flag taken as the result through the flag output (true = the call
// succeeded). Each such call sets the flag first (`stc` before `int $0x21`):
// a DOS that lacks the function returns with the flag as it found it, and
// the call then reads as failed. DS = ES = SS throughout, so every buffer is
// a near pointer in DS.
#ifndef TOVRIN_PLATFORM_DOS_DOS_CALLS_H
#define TOVRIN_PLATFORM_DOS_DOS_CALLS_H

#include <stdint.h>

// A BIOS or DOS service may change any register it returns nothing in, the
// upper halves and FS and GS included (a BIOS that runs 32-bit code). Each
// call's asm keeps EBP, FS and GS on the stack around it (the compiler may
// hold values in EBP and never reloads FS or GS) and names every other
// general register as a 32-bit operand or a clobber, so that the compiler
// keeps nothing in them across the call. The pops leave the flags alone.
#define DOS_KEEP_BEGIN "pushl %%ebp\n\tpushw %%fs\n\tpushw %%gs\n\t"
#define DOS_KEEP_END "\n\tpopw %%gs\n\tpopw %%fs\n\tpopl %%ebp"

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
    uint32_t ax = 0x3D00u | mode;
    uint32_t dx = Near(path);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+d"(dx)
                 :
                 : "ebx", "ecx", "esi", "edi", "memory");
    handle = static_cast<uint16_t>(ax);
    return !carry;
}

// 3Ch: creates a file, or empties an existing one; normal attributes.
inline bool Create(const char* path, uint16_t& handle) {
    bool carry;
    uint32_t ax = 0x3C00;
    uint32_t cx = 0;
    uint32_t dx = Near(path);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+c"(cx), "+d"(dx)
                 :
                 : "ebx", "esi", "edi", "memory");
    handle = static_cast<uint16_t>(ax);
    return !carry;
}

// 3Eh
inline bool Close(uint16_t handle) {
    bool carry;
    uint32_t ax = 0x3E00;
    uint32_t bx = handle;
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    return !carry;
}

// 3Fh or 40h (`function`) through segment:offset, which need not be the data
// segment. SI carries the segment into DS (neither call reads SI).
inline bool TransferAtSegment(uint8_t function, uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count,
                              uint16_t& done) {
    bool carry;
    uint32_t ax = static_cast<uint32_t>(function) << 8;
    uint32_t bx = handle;
    uint32_t cx = count;
    uint32_t dx = offset;
    uint32_t si = segment;
    asm volatile(DOS_KEEP_BEGIN
                 "pushw %%ds\n\t"
                 "movw %%si, %%ds\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%ds" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si)
                 :
                 : "edi", "memory");
    done = carry ? 0 : static_cast<uint16_t>(ax);
    return !carry;
}

// 3Fh: done < count at the end of the file.
inline bool ReadToSegment(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count, uint16_t& done) {
    return TransferAtSegment(0x3F, handle, segment, offset, count, done);
}

// 40h: done < count when the disk is full.
inline bool WriteFromSegment(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count, uint16_t& done) {
    return TransferAtSegment(0x40, handle, segment, offset, count, done);
}

// 40h: done < count when the disk is full.
inline bool Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    bool carry;
    uint32_t ax = 0x4000;
    uint32_t bx = handle;
    uint32_t cx = count;
    uint32_t dx = Near(buffer);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "memory");
    done = carry ? 0 : static_cast<uint16_t>(ax);
    return !carry;
}

// 41h
inline bool Delete(const char* path) {
    bool carry;
    uint32_t ax = 0x4100;
    uint32_t dx = Near(path);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+d"(dx)
                 :
                 : "ebx", "ecx", "esi", "edi", "memory");
    return !carry;
}

// 4300h: a file's attributes (bit 0 read-only, bit 4 a folder) in CX.
inline bool FileAttributes(const char* path, uint16_t& attributes) {
    bool carry;
    uint32_t ax = 0x4300;
    uint32_t cx = 0;
    uint32_t dx = Near(path);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+c"(cx), "+d"(dx)
                 :
                 : "ebx", "esi", "edi", "memory");
    attributes = static_cast<uint16_t>(cx);
    return !carry;
}

// 56h: DS:DX the old name, ES:DI the new one (ES = DS).
inline bool Rename(const char* from, const char* to) {
    bool carry;
    uint32_t ax = 0x5600;
    uint32_t dx = Near(from);
    uint32_t di = Near(to);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+d"(dx), "+D"(di)
                 :
                 : "ebx", "ecx", "esi", "memory");
    return !carry;
}

// 0Dh: disk reset; the call has no result.
inline void ResetDisk() {
    uint32_t ax = 0x0D00;
    asm volatile(DOS_KEEP_BEGIN "int $0x21" DOS_KEEP_END
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

// 42h: whence 0 start, 1 current, 2 end; the new position comes back.
inline bool Seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
    bool carry;
    uint32_t ax = 0x4200u | whence;
    uint32_t bx = handle;
    uint32_t cx = static_cast<uint32_t>(offset) >> 16;
    uint32_t dx = static_cast<uint16_t>(offset);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "memory");
    position = (dx << 16) | static_cast<uint16_t>(ax);
    return !carry;
}

// 44xxh, an IOCTL that answers a word in DX: `function` in AL, `bx` in BX.
inline bool IoctlWord(uint8_t function, uint16_t bx, uint16_t& dx) {
    bool carry;
    uint32_t ax = 0x4400u | function;
    uint32_t b = bx;
    uint32_t d = 0;
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(b), "+d"(d)
                 :
                 : "ecx", "esi", "edi", "memory");
    dx = static_cast<uint16_t>(d);
    return !carry;
}

// 4400h: device information word of a handle (bit 7: character device).
inline bool DeviceInformation(uint16_t handle, uint16_t& info) { return IoctlWord(0x00, handle, info); }

// 4409h: the attribute word of a drive (0 current, 1 A:, ...); bit 12 is
// set for a network drive.
inline bool DriveAttributes(uint8_t drive, uint16_t& attributes) { return IoctlWord(0x09, drive, attributes); }

// 45h: a second handle for the file of `handle`.
inline bool DuplicateHandle(uint16_t handle, uint16_t& duplicate) {
    bool carry;
    uint32_t ax = 0x4500;
    uint32_t bx = handle;
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    duplicate = static_cast<uint16_t>(ax);
    return !carry;
}

// 30h: the major version in AL (0 for DOS 1, which lacks the call).
inline uint8_t MajorVersion() {
    uint32_t ax = 0x3000;
    asm volatile(DOS_KEEP_BEGIN "int $0x21" DOS_KEEP_END
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint8_t>(ax);
}

// 35h: an interrupt vector; ES carries its segment out (and is put back).
inline void GetVector(uint8_t number, uint16_t& segment, uint16_t& offset) {
    uint32_t ax = 0x3500u | number;
    uint32_t bx = 0;
    uint32_t cx = 0;
    asm volatile(DOS_KEEP_BEGIN
                 "pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%cx\n\t"
                 "popw %%es" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx), "+c"(cx)
                 :
                 : "edx", "esi", "edi", "cc", "memory");
    segment = static_cast<uint16_t>(cx);
    offset = static_cast<uint16_t>(bx);
}

// 25h: sets an interrupt vector to segment:offset (CX carries the segment
// into DS).
inline void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
    uint32_t ax = 0x2500u | number;
    uint32_t cx = segment;
    uint32_t dx = offset;
    asm volatile(DOS_KEEP_BEGIN
                 "pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds" DOS_KEEP_END
                 : "+a"(ax), "+c"(cx), "+d"(dx)
                 :
                 : "ebx", "esi", "edi", "cc", "memory");
}

inline uint16_t CodeSegment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// 4Ah: resizes the memory block at segment (CX carries it into ES) to
// paragraphs.
inline bool ResizeBlock(uint16_t segment, uint16_t paragraphs) {
    bool carry;
    uint32_t ax = 0x4A00;
    uint32_t bx = paragraphs;
    uint32_t cx = segment;
    asm volatile(DOS_KEEP_BEGIN
                 "pushw %%es\n\t"
                 "movw %%cx, %%es\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%es" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx)
                 :
                 : "edx", "esi", "edi", "memory");
    return !carry;
}

// 48h: a memory block of paragraphs; its segment, or when there is no room
// the largest block DOS has (in paragraphs).
inline bool AllocateBlock(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    bool carry;
    uint32_t ax = 0x4800;
    uint32_t bx = paragraphs;
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    segment = carry ? 0 : static_cast<uint16_t>(ax);
    largest = carry ? static_cast<uint16_t>(bx) : paragraphs;
    return !carry;
}

// 49h: frees the memory block at segment (BX carries it into ES).
inline bool FreeBlock(uint16_t segment) {
    bool carry;
    uint32_t ax = 0x4900;
    uint32_t bx = segment;
    asm volatile(DOS_KEEP_BEGIN
                 "pushw %%es\n\t"
                 "movw %%bx, %%es\n\t"
                 "stc\n\t"
                 "int $0x21\n\t"
                 "popw %%es" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory");
    return !carry;
}

// 4Dh: exit code of the last child program (AL).
inline uint8_t ChildExitCode() {
    uint32_t ax = 0x4D00;
    asm volatile(DOS_KEEP_BEGIN "int $0x21" DOS_KEEP_END
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint8_t>(ax);
}

// 60h: canonical path into a 128-byte buffer.
inline bool TrueName(const char* path, char* out) {
    bool carry;
    uint32_t ax = 0x6000;
    uint32_t si = Near(path);
    uint32_t di = Near(out);
    asm volatile(DOS_KEEP_BEGIN "stc\n\tint $0x21" DOS_KEEP_END
                 : "=@ccc"(carry), "+a"(ax), "+S"(si), "+D"(di)
                 :
                 : "ebx", "ecx", "edx", "memory");
    return !carry;
}

// 36h: free space of a drive (0 current, 1 A:, ...); no carry flag: AX =
// FFFFh for a drive DOS does not know.
inline bool FreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters, uint16_t& bytesPerSector,
                      uint16_t& totalClusters) {
    uint32_t ax = 0x3600;
    uint32_t bx = 0;
    uint32_t cx = 0;
    uint32_t dx = drive;
    asm volatile(DOS_KEEP_BEGIN "int $0x21" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "esi", "edi", "cc", "memory");
    sectorsPerCluster = static_cast<uint16_t>(ax);
    freeClusters = static_cast<uint16_t>(bx);
    bytesPerSector = static_cast<uint16_t>(cx);
    totalClusters = static_cast<uint16_t>(dx);
    return static_cast<uint16_t>(ax) != 0xFFFF;
}

// 4Ch: does not return, so nothing needs keeping.
[[noreturn]] inline void Terminate(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// A byte outside the data segment (PSP, environment).
inline uint8_t PeekFar(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile(
        "pushw %%es\n\t"
        "movw %1, %%es\n\t"
        "movb %%es:(%%bx), %0\n\t"
        "popw %%es"
        : "=q"(value)
        : "r"(segment), "b"(offset));
    return value;
}

// And one written there (the BIOS data area).
inline void PokeFar(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %0, %%es\n\t"
        "movb %2, %%es:(%%bx)\n\t"
        "popw %%es"
        :
        : "r"(segment), "b"(offset), "q"(value)
        : "memory");
}

}  // namespace dos

#endif

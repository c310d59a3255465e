// A few 16-bit real-mode instructions encoded by hand, and an MZ file around
// them: the small programs the emulated processor's tests run.
#ifndef TOVRIN_TESTS_CPU_ASM16_H
#define TOVRIN_TESTS_CPU_ASM16_H

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/bytes.h"  // PutLe16At

namespace asm16 {

enum Reg16 : uint8_t { AX = 0, CX = 1, DX = 2, BX = 3, SP = 4, BP = 5, SI = 6, DI = 7 };
enum Sreg : uint8_t { ES = 0, CS = 1, SS = 2, DS = 3, FS = 4, GS = 5 };

class Code {
public:
    std::vector<uint8_t> bytes;

    uint16_t Here() const { return static_cast<uint16_t>(bytes.size()); }
    Code& Raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    Code& Imm16(uint16_t v) { return Raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    Code& Imm32(uint32_t v) { return Imm16(static_cast<uint16_t>(v)).Imm16(static_cast<uint16_t>(v >> 16)); }

    Code& Mov(Reg16 r, uint16_t v) { return Raw({static_cast<uint8_t>(0xB8 + r)}).Imm16(v); }          // mov r16, imm16
    Code& Mov32(Reg16 r, uint32_t v) { return Raw({0x66, static_cast<uint8_t>(0xB8 + r)}).Imm32(v); }  // mov r32, imm32
    Code& MovAl(uint8_t v) { return Raw({0xB0, v}); }
    Code& MovSreg(Sreg s, Reg16 r) { return Raw({0x8E, static_cast<uint8_t>(0xC0 | (s << 3) | r)}); }  // mov sreg, r16
    Code& MovFromSreg(Reg16 r, Sreg s) { return Raw({0x8C, static_cast<uint8_t>(0xC0 | (s << 3) | r)}); }
    // Notes CS at 0000:0500 for the test to find the program, then DS = CS:
    // the program's data lives in its one segment.
    Code& Prologue() {
        Raw({0x31, 0xC0, 0x8E, 0xC0, 0x8C, 0xC8});  // xor ax, ax; mov es, ax; mov ax, cs
        Raw({0x26, 0xA3, 0x00, 0x05});              // mov es:[0500h], ax
        return MovSreg(DS, AX);
    }
    // EAX = the linear address of CS:offset.
    Code& LinearOf(uint16_t offset) {
        Raw({0x8C, 0xC8, 0x66, 0x0F, 0xB7, 0xC0, 0x66, 0xC1, 0xE0, 0x04});  // mov ax, cs; movzx eax, ax; shl eax, 4
        return Raw({0x66, 0x05}).Imm32(offset);                             // add eax, offset
    }
    Code& StoreEsWordImm(uint16_t at, uint16_t v) { return Raw({0x26, 0xC7, 0x06}).Imm16(at).Imm16(v); }
    Code& StoreEbx(uint16_t at) { return Raw({0x66, 0x89, 0x1E}).Imm16(at); }
    Code& StoreEcx(uint16_t at) { return Raw({0x66, 0x89, 0x0E}).Imm16(at); }
    // DS = CS: the program's data lives in its one segment.
    Code& DataIsCode() { return MovFromSreg(AX, CS).MovSreg(DS, AX); }
    Code& StoreAx(uint16_t at) { return Raw({0xA3}).Imm16(at); }                                  // mov [at], ax
    Code& StoreEax(uint16_t at) { return Raw({0x66, 0xA3}).Imm16(at); }                           // mov [at], eax
    Code& StoreAl(uint16_t at) { return Raw({0xA2}).Imm16(at); }                                  // mov [at], al
    Code& StoreEdx(uint16_t at) { return Raw({0x66, 0x89, 0x16}).Imm16(at); }                     // mov [at], edx
    Code& StoreBx(uint16_t at) { return Raw({0x89, 0x1E}).Imm16(at); }                            // mov [at], bx
    Code& StoreDx(uint16_t at) { return Raw({0x89, 0x16}).Imm16(at); }                            // mov [at], dx
    Code& LoadAx(uint16_t at) { return Raw({0xA1}).Imm16(at); }                                   // mov ax, [at]
    Code& StoreWordImm(uint16_t at, uint16_t v) { return Raw({0xC7, 0x06}).Imm16(at).Imm16(v); }  // mov word [at], imm
    Code& StoreFlags(uint16_t at) { return Raw({0x9C, 0x58}).StoreAx(at); }  // pushf; pop ax; mov [at], ax
    Code& Int(uint8_t n) { return Raw({0xCD, n}); }
    Code& Dos(uint16_t ax) { return Mov(AX, ax).Int(0x21); }
    Code& Exit(uint8_t code) { return Dos(static_cast<uint16_t>(0x4C00 | code)); }
    Code& OutDxAl() { return Raw({0xEE}); }
    Code& InAlDx() { return Raw({0xEC}); }
    Code& Rdmsr() { return Raw({0x0F, 0x32}); }
    Code& Wrmsr() { return Raw({0x0F, 0x30}); }
    Code& Cpuid() { return Raw({0x0F, 0xA2}); }
    Code& FarJump(uint16_t segment, uint16_t offset) { return Raw({0xEA}).Imm16(offset).Imm16(segment); }

    // The flat switch as the DOS door does it, on a GDT at `gdt` (24 bytes
    // planted by the caller) with the 6-byte operand at `operand`; with
    // interrupts enabled after it, or left masked.
    Code& FlatSwitch(uint16_t operand, bool enableInterrupts = true) {
        Raw({0xFA});                                   // cli
        Raw({0x66, 0x0F, 0x01, 0x16}).Imm16(operand);  // lgdtl [operand]
        Raw({0x0F, 0x20, 0xC0, 0x0C, 0x01});           // mov eax, cr0; or al, 1
        Raw({0x0F, 0x22, 0xC0, 0xEB, 0x00});           // mov cr0, eax; jmp $+2
        Mov(AX, 0x10).MovSreg(FS, AX);
        Raw({0x0F, 0x20, 0xC0, 0x24, 0xFE});            // mov eax, cr0; and al, FEh
        Raw({0x0F, 0x22, 0xC0, 0xEB, 0x00});            // mov cr0, eax; jmp $+2
        Raw({0x31, 0xC0}).MovSreg(FS, AX);              // xor ax, ax; mov fs, ax
        return enableInterrupts ? Raw({0xFB}) : *this;  // sti
    }
    // mov eax, fs:[ebx] / mov fs:[ebx], eax with 32-bit addressing.
    Code& FlatReadEbx() { return Raw({0x64, 0x67, 0x66, 0x8B, 0x03}); }
    Code& FlatWriteEbx() { return Raw({0x64, 0x67, 0x66, 0x89, 0x03}); }
};

// An MZ file: 32-byte header, code and data in one segment at offset 0 of
// the load image (padded to `imageSize`), SS = CS with SP at the top, and
// whatever `appended` holds after the load image.
inline std::vector<uint8_t> MakeMz(const std::vector<uint8_t>& image, const std::vector<uint8_t>& appended = {},
                                   uint16_t minExtra = 0x1000) {
    std::vector<uint8_t> file(32, 0);
    uint32_t size = 32 + static_cast<uint32_t>(image.size());
    auto put = [&](uint32_t at, uint16_t v) { PutLe16At(file, at, v); };
    put(0x00, 0x5A4D);
    put(0x02, static_cast<uint16_t>(size % 512));
    put(0x04, static_cast<uint16_t>((size + 511) / 512));
    put(0x08, 2);
    put(0x0A, minExtra);
    put(0x0C, 0xFFFF);
    put(0x0E, 0);       // SS
    put(0x10, 0xFFFE);  // SP
    put(0x14, 0);       // IP
    put(0x16, 0);       // CS
    put(0x18, 0x1C);
    file.insert(file.end(), image.begin(), image.end());
    file.insert(file.end(), appended.begin(), appended.end());
    return file;
}

// Code at 0, data bytes planted at their offsets.
inline std::vector<uint8_t> Image(const Code& code, uint16_t size = 0x400) {
    std::vector<uint8_t> image = code.bytes;
    if (image.size() < size) image.resize(size, 0);
    return image;
}

inline void Plant(std::vector<uint8_t>& image, uint16_t at, const std::vector<uint8_t>& bytes) {
    if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), 0);
    for (size_t i = 0; i < bytes.size(); ++i) image[at + i] = bytes[i];
}

inline void Plant(std::vector<uint8_t>& image, uint16_t at, const std::string& text) {
    Plant(image, at, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace asm16

#endif

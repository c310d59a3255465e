// The registers a BIOS or DOS service reads and returns, as the emulated
// processor holds them at the INT instruction.
#ifndef TOVRIN_VBOARD_CPU_CPU_REGISTERS_H
#define TOVRIN_VBOARD_CPU_CPU_REGISTERS_H

#include <stdint.h>

namespace vboard::cpu {

constexpr uint32_t kCarryFlag = 0x0001;

struct CpuRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint16_t cs = 0, ds = 0, es = 0, ss = 0;
    uint16_t ip = 0;  // after the INT instruction
    uint32_t eflags = 0;

    uint16_t Ax() const { return static_cast<uint16_t>(eax); }
    uint16_t Bx() const { return static_cast<uint16_t>(ebx); }
    uint16_t Cx() const { return static_cast<uint16_t>(ecx); }
    uint16_t Dx() const { return static_cast<uint16_t>(edx); }
    uint16_t Si() const { return static_cast<uint16_t>(esi); }
    uint16_t Di() const { return static_cast<uint16_t>(edi); }
    uint8_t Al() const { return static_cast<uint8_t>(eax); }
    uint8_t Ah() const { return static_cast<uint8_t>(eax >> 8); }
    uint8_t Bl() const { return static_cast<uint8_t>(ebx); }
    uint8_t Bh() const { return static_cast<uint8_t>(ebx >> 8); }
    uint8_t Cl() const { return static_cast<uint8_t>(ecx); }
    uint8_t Ch() const { return static_cast<uint8_t>(ecx >> 8); }
    uint8_t Dl() const { return static_cast<uint8_t>(edx); }
    uint8_t Dh() const { return static_cast<uint8_t>(edx >> 8); }

    // Only the low 16 bits change, as a 16-bit service leaves them.
    static void Set16(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
    void SetAx(uint16_t v) { Set16(eax, v); }
    void SetBx(uint16_t v) { Set16(ebx, v); }
    void SetCx(uint16_t v) { Set16(ecx, v); }
    void SetDx(uint16_t v) { Set16(edx, v); }
    void SetAl(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }

    void SetCarry(bool carry) { eflags = carry ? (eflags | kCarryFlag) : (eflags & ~kCarryFlag); }
    // DOS's error return: carry set, the error code in AX.
    void Fail(uint16_t error) {
        SetCarry(true);
        SetAx(error);
    }
};

}  // namespace vboard::cpu

#endif

// The DOS side of the door's hardware operations: one small asm block per
// port, flat-memory, processor, BIOS, SMI and reset operation, for g++ in
// 16-bit real mode (.code16gcc: 32-bit registers and addresses get their
// size prefixes from the assembler).
#include "platform/platform.h"

#include "platform/dos/dos_calls.h"  // DOS_KEEP_BEGIN, DOS_KEEP_END

namespace platform {

// ---- I/O ports -----------------------------------------------------------------

uint8_t InPort8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

uint16_t InPort16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

uint32_t InPort32(uint16_t port) {
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutPort8(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

void OutPort16(uint16_t port, uint16_t value) { asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port)); }

void OutPort32(uint16_t port, uint32_t value) { asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port)); }

// ---- Flat real mode --------------------------------------------------------------

// The operand is reached through a register, never through ESP, because the
// pushes move the stack under it. lgdtl loads all 32 bits of the base. The
// near jumps flush the prefetch queue after each CR0 change; CS is not
// reloaded. Loading FS with 0 afterwards changes only its base: the cached
// 4 GB limit stays. Every general register and the flags come back by the
// pops, interrupts included.
void LoadFlatDescriptors(const uint8_t* gdtrOperand) {
    asm volatile(
        "pushal\n\t"
        "pushfl\n\t"
        "cli\n\t"
        "lgdtl (%0)\n\t"
        "movl %%cr0, %%eax\n\t"
        "orb $1, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 1f\n"
        "1:\n\t"
        "movw $0x10, %%ax\n\t"
        "movw %%ax, %%fs\n\t"
        "movl %%cr0, %%eax\n\t"
        "andb $0xFE, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 2f\n"
        "2:\n\t"
        "xorw %%ax, %%ax\n\t"
        "movw %%ax, %%fs\n\t"
        "popfl\n\t"
        "popal"
        :
        : "r"(gdtrOperand)
        : "memory", "cc");
}

// Each access saves FS, sets it to 0 and uses the 32-bit address in a
// register (address-size override), then restores FS.
uint8_t ReadFlat8(uint32_t address) {
    uint8_t value;
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovb %%fs:(%1), %0\n\tpopw %%fs"
                 : "=q"(value)
                 : "r"(address)
                 : "memory");
    return value;
}

uint16_t ReadFlat16(uint32_t address) {
    uint16_t value;
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovw %%fs:(%1), %0\n\tpopw %%fs"
                 : "=r"(value)
                 : "r"(address)
                 : "memory");
    return value;
}

uint32_t ReadFlat32(uint32_t address) {
    uint32_t value;
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovl %%fs:(%1), %0\n\tpopw %%fs"
                 : "=r"(value)
                 : "r"(address)
                 : "memory");
    return value;
}

// MOVSB moves one byte per step, in ascending order (the direction flag is
// clear); ESI wraps at 4 GB as the address does.
void ReadFlatBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\trep movsb %%fs:(%%esi), %%es:(%%edi)\n\tpopw %%fs"
                 : "+S"(address), "+D"(buffer), "+c"(count)
                 :
                 : "memory");
}

void WriteFlat8(uint32_t address, uint8_t value) {
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovb %0, %%fs:(%1)\n\tpopw %%fs"
                 :
                 : "q"(value), "r"(address)
                 : "memory");
}

void WriteFlat16(uint32_t address, uint16_t value) {
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovw %0, %%fs:(%1)\n\tpopw %%fs"
                 :
                 : "r"(value), "r"(address)
                 : "memory");
}

void WriteFlat32(uint32_t address, uint32_t value) {
    asm volatile("pushw %%fs\n\tpushw $0\n\tpopw %%fs\n\tmovl %0, %%fs:(%1)\n\tpopw %%fs"
                 :
                 : "r"(value), "r"(address)
                 : "memory");
}

// The flags leave through the stack and come back the same way; nothing
// else changes. The memory clobbers keep the flat accesses between the two.
uint16_t MaskInterrupts() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

void RestoreInterrupts(uint16_t flags) { asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc"); }

// Through ES, saved and restored; the offset is zero-extended, so the access
// stays within the segment's 64 KB.
void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovw %w2, %%es:(%1)\n\tpopw %%es"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
                 : "memory");
}

// ---- Processor ---------------------------------------------------------------------

// ESI and EDI carry the caller's access values; the constraints leave every
// other general register as it was (RDMSR changes only EAX and EDX). The
// 64-bit value comes in two halves: EDX the high one, EAX the low one.
void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) {
    uint32_t low;
    uint32_t high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(regs.ecx), "S"(esi), "D"(edi));
    regs.eax = low;
    regs.edx = high;
}

// The value goes out in the same halves, EDX:EAX.
void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) {
    asm volatile("wrmsr" : : "c"(regs.ecx), "a"(regs.eax), "d"(regs.edx), "S"(esi), "D"(edi) : "memory");
}

void Cpuid(RegisterSet& regs) {
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(regs.eax));
    regs.eax = a;
    regs.ebx = b;
    regs.ecx = c;
    regs.edx = d;
}

// SMSW is not privileged: it answers in virtual-8086 mode too.
uint16_t StoreMachineStatusWord() {
    uint16_t msw;
    asm volatile("smsw %w0" : "=r"(msw));
    return msw;
}

// ---- BIOS and firmware -----------------------------------------------------------------

// INT 16h AH = 05h: store the keystroke in CX; AL = 0 stored, 1 buffer full.
// What the call keeps is as for the DOS calls (dos_calls.h).
uint16_t PushKeystroke(uint16_t key) {
    uint32_t ax = 0x0500;
    uint32_t cx = key;
    asm volatile(DOS_KEEP_BEGIN "int $0x16" DOS_KEEP_END
                 : "+a"(ax), "+c"(cx)
                 :
                 : "ebx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint16_t>(ax);
}

// The firmware's handler may leave any general register changed in the
// state it resumes, so all of them are taken as changed but EBP and ESP.
void TriggerSmi(const SmiRegisters& regs) {
    uint32_t ebx = regs.ebx;
    uint32_t esi = regs.esi;
    uint32_t eax = regs.ax;
    uint32_t edx = regs.dx;
    asm volatile("outb %%al, %%dx" : "+b"(ebx), "+S"(esi), "+a"(eax), "+d"(edx) : : "ecx", "edi", "cc", "memory");
}

void JumpToResetVector() {
    asm volatile("ljmp $0xFFFF, $0x0000");
    __builtin_unreachable();
}

}  // namespace platform

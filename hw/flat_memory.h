// FlatMemory: byte, word and doubleword access anywhere below 4 GB from real
// mode, through an FS segment whose cached limit is 4 GB (flat real mode).
//
// Construction opens the A20 gate and switches FS to the flat limit; it must
// run before any accessor, and running it again is harmless. The class has
// no data: all of its state is processor state (the A20 gate, the hidden
// limit of FS), which stays changed after the program ends.
//
// A BIOS that runs its services in 32-bit code (or a DOS with a protected-
// mode block move) returns with the FS limit back at 64 KB, so the switch
// holds only until the next BIOS or DOS call: every burst of flat accesses
// begins with SwitchToFlatMode, and none makes such a call before it ends.
// An interrupt can do the same (a disk cache flushing on the timer, a TSR
// moving extended memory through INT 15h 87h or an XMS driver): a burst
// runs in a FlatBurst, with interrupts masked from before its switch.
#ifndef TOVRIN_HW_FLAT_MEMORY_H
#define TOVRIN_HW_FLAT_MEMORY_H

#include <stdint.h>

class FlatMemory {
public:
    // Size of the descriptor table built for the switch: null, code, flat data.
    static constexpr uint32_t kGdtSize = 24;
    // Size of the GDTR operand: 16-bit limit, 32-bit linear base.
    static constexpr uint32_t kGdtrSize = 6;

    // SwitchToFlatMode.
    FlatMemory();

    // EnableA20, then EnterFlatRealMode: the switch as construction makes it.
    void SwitchToFlatMode();

    // True when the processor runs DOS in virtual-8086 mode, as a memory
    // manager does (SMSW shows PE = 1): there the descriptor load and the CR0
    // write of the switch are stopped. Touches no port and no memory, so it
    // may run before any construction.
    static bool InVirtual8086Mode();

    // One access of the given width at a 32-bit physical address; words and
    // doublewords are little-endian and need no alignment.
    uint8_t ReadFlat8(uint32_t address);
    uint16_t ReadFlat16(uint32_t address);
    uint32_t ReadFlat32(uint32_t address);
    void WriteFlat8(uint32_t address, uint8_t value);
    void WriteFlat16(uint32_t address, uint16_t value);
    void WriteFlat32(uint32_t address, uint32_t value);

private:
    // Writes 02h to system control port A (92h): A20 on, every other bit 0.
    static void EnableA20();
    // Builds the descriptor table and the GDTR operand on the stack and hands
    // them to the processor, which leaves FS with base 0 and a 4 GB limit.
    static void EnterFlatRealMode();
};

// One burst of flat accesses, for as long as the object lives: interrupts
// masked, then a fresh switch; at the end the interrupt flag goes back as it
// was. A burst makes no BIOS or DOS call; bursts may nest.
class FlatBurst {
public:
    explicit FlatBurst(FlatMemory& memory);
    ~FlatBurst();
    FlatBurst(const FlatBurst&) = delete;
    FlatBurst& operator=(const FlatBurst&) = delete;

private:
    uint16_t flags_;
};

#endif

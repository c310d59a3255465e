// The BIOS of the emulated PC: INT 10h on the board's text screen, INT 16h
// on its keyboard buffer and INT 1Ah on its clock, plus the data-area fields
// they imply.
#ifndef TOVRIN_VBOARD_CPU_BIOS_SERVICES_H
#define TOVRIN_VBOARD_CPU_BIOS_SERVICES_H

#include <stdint.h>

#include <string>

#include "vboard/board.h"
#include "vboard/cpu/cpu_registers.h"
#include "vboard/cpu/guest_memory.h"

namespace vboard::cpu {

// BIOS data area fields (segment 0040h).
constexpr uint16_t kBiosDataSegment = 0x40;
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;
constexpr uint16_t kBdaLastRow = 0x84;
constexpr uint8_t kTextMode = 3;  // 80 x 25 colour text

class BiosServices {
public:
    BiosServices(Board& board, GuestMemory& memory);

    // Writes the data-area fields of the text mode the screen is in.
    void SetUpDataArea();
    void Int10(CpuRegisters& r);
    void Int16(CpuRegisters& r);
    void Int1A(CpuRegisters& r);
    // Writes a cell that 09h stored, and no teletype followed, in place.
    void Flush();

private:
    void WriteCharacter(CpuRegisters& r);
    void Teletype(CpuRegisters& r);
    [[noreturn]] void NotModelled(const CpuRegisters& r, const char* interrupt);

    // 09h writes a cell without moving the cursor; the cell waits for the
    // 0Eh of the same character that the console output sends next, and the
    // pair reaches the board as one output character in the 09h attribute.
    // Without that 0Eh it is a cell drawn in place.
    struct StoredCell {
        bool set = false;
        char c = 0;
        uint8_t attribute = 0;
        uint8_t column = 0;
        uint8_t row = 0;
    };

    Board& board_;
    GuestMemory& memory_;
    StoredCell stored_;
};

}  // namespace vboard::cpu

#endif

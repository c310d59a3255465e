// Physical memory as the emulated processor and the DOS services see it on
// the board: conventional RAM directly, everything else through the board's
// A20, flat-mode and ROM rules.
#ifndef TOVRIN_VBOARD_CPU_GUEST_MEMORY_H
#define TOVRIN_VBOARD_CPU_GUEST_MEMORY_H

#include <stdint.h>

#include <string>

#include "vboard/board.h"

namespace vboard::cpu {

// The highest byte a real-mode segment with its 64 KB limit reaches
// (FFFF:FFFF); anything above it needs the flat FS.
constexpr uint32_t kRealModeTop = 0x10FFEF;

class GuestMemory {
public:
    explicit GuestMemory(Board& board);

    // One access of the processor at a physical address outside the
    // conventional RAM (width 1, 2 or 4). Before the flat switch an address
    // above kRealModeTop is a machine fault (the board reports it); below it
    // the A20 gate applies and the firmware region is read-only.
    uint32_t Read(uint32_t address, int width);
    void Write(uint32_t address, int width, uint32_t value);

    // Real-mode segment:offset, the offset wrapping at 64 KB and the
    // address at 1 MB while the A20 gate is closed.
    uint32_t Linear(uint16_t segment, uint32_t offset) const;
    uint8_t Byte(uint16_t segment, uint16_t offset);
    uint16_t Word(uint16_t segment, uint16_t offset);
    void PutByte(uint16_t segment, uint16_t offset, uint8_t value);
    void PutWord(uint16_t segment, uint16_t offset, uint16_t value);
    void CopyOut(uint16_t segment, uint16_t offset, uint8_t* out, uint32_t count);
    void CopyIn(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint32_t count);
    // A string up to `terminator` (not included), at most `limit` bytes;
    // false when it does not end within them.
    bool String(uint16_t segment, uint16_t offset, char terminator, uint32_t limit, std::string& out);

    uint8_t* Ram() { return ram_; }

    // The linear range the services above wrote since the last call (empty:
    // first == last), for the processor to drop code it translated from there.
    void TakeWritten(uint32_t& first, uint32_t& last);

private:
    uint8_t RealModeByte(uint32_t linear);
    void PutRealModeByte(uint32_t linear, uint8_t value);

    void NoteWritten(uint32_t linear, uint32_t count);

    Board& board_;
    uint8_t* ram_;
    uint32_t writtenFirst_ = 0;
    uint32_t writtenLast_ = 0;
};

}  // namespace vboard::cpu

#endif

// Memory rules of the emulated processor on the board.
#include "vboard/cpu/guest_memory.h"

#include "vboard/memory_map.h"

namespace vboard::cpu {

namespace {
constexpr uint32_t kA20Bit = 0x100000;
}  // namespace

GuestMemory::GuestMemory(Board& board) : board_(board), ram_(board.ConventionalMemory()) {}

uint32_t GuestMemory::Read(uint32_t address, int width) {
    // After the switch the access is exactly the one the flat FS makes.
    if (board_.FlatMode() || static_cast<uint64_t>(address) + static_cast<uint64_t>(width) - 1 > kRealModeTop)
        return board_.FlatRead(address, width);
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(RealModeByte(address + static_cast<uint32_t>(i))) << (8 * i);
    return value;
}

void GuestMemory::Write(uint32_t address, int width, uint32_t value) {
    if (board_.FlatMode() || static_cast<uint64_t>(address) + static_cast<uint64_t>(width) - 1 > kRealModeTop) {
        board_.FlatWrite(address, width, value);
        return;
    }
    for (int i = 0; i < width; ++i)
        PutRealModeByte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> (8 * i)));
}

uint8_t GuestMemory::RealModeByte(uint32_t linear) {
    if (!board_.A20Open()) linear &= ~kA20Bit;
    return linear < kConventionalEnd ? ram_[linear] : board_.PeekPhys8(linear);
}

void GuestMemory::PutRealModeByte(uint32_t linear, uint8_t value) {
    if (!board_.A20Open()) linear &= ~kA20Bit;
    if (linear < kConventionalEnd)
        ram_[linear] = value;
    else if (linear < kUpperMemoryStart || linear >= kFirmwareEnd)  // the upper memory area and firmware region are ROM
        board_.PokePhys8(linear, value);
}

uint32_t GuestMemory::Linear(uint16_t segment, uint32_t offset) const {
    uint32_t linear = static_cast<uint32_t>(segment) * 16 + (offset & 0xFFFF);
    return board_.A20Open() ? linear : linear & ~kA20Bit;
}

uint8_t GuestMemory::Byte(uint16_t segment, uint16_t offset) { return RealModeByte(Linear(segment, offset)); }

uint16_t GuestMemory::Word(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(Byte(segment, offset) | (Byte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void GuestMemory::PutByte(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t linear = Linear(segment, offset);
    NoteWritten(linear, 1);
    PutRealModeByte(linear, value);
}

void GuestMemory::PutWord(uint16_t segment, uint16_t offset, uint16_t value) {
    PutByte(segment, offset, static_cast<uint8_t>(value));
    PutByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void GuestMemory::CopyOut(uint16_t segment, uint16_t offset, uint8_t* out, uint32_t count) {
    uint32_t start = Linear(segment, offset);
    if (offset + count <= 0x10000 && start + count <= kConventionalEnd) {
        for (uint32_t i = 0; i < count; ++i) out[i] = ram_[start + i];
        return;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = Byte(segment, static_cast<uint16_t>(offset + i));
}

void GuestMemory::CopyIn(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint32_t count) {
    uint32_t start = Linear(segment, offset);
    if (offset + count <= 0x10000 && start + count <= kConventionalEnd) {
        NoteWritten(start, count);
        for (uint32_t i = 0; i < count; ++i) ram_[start + i] = bytes[i];
        return;
    }
    for (uint32_t i = 0; i < count; ++i) PutByte(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

void GuestMemory::NoteWritten(uint32_t linear, uint32_t count) {
    if (count == 0) return;
    if (writtenFirst_ == writtenLast_) {
        writtenFirst_ = linear;
        writtenLast_ = linear + count;
        return;
    }
    if (linear < writtenFirst_) writtenFirst_ = linear;
    if (linear + count > writtenLast_) writtenLast_ = linear + count;
}

void GuestMemory::TakeWritten(uint32_t& first, uint32_t& last) {
    first = writtenFirst_;
    last = writtenLast_;
    writtenFirst_ = writtenLast_ = 0;
}

bool GuestMemory::String(uint16_t segment, uint16_t offset, char terminator, uint32_t limit, std::string& out) {
    out.clear();
    for (uint32_t i = 0; i < limit; ++i) {
        char c = static_cast<char>(Byte(segment, static_cast<uint16_t>(offset + i)));
        if (c == terminator) return true;
        out.push_back(c);
    }
    return false;
}

}  // namespace vboard::cpu

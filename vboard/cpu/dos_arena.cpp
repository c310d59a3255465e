// First-fit DOS memory blocks.
#include "vboard/cpu/dos_arena.h"

namespace vboard::cpu {

DosArena::DosArena(uint16_t first, uint16_t end) : first_(first), end_(end) {}

uint32_t DosArena::RoomBefore(size_t i) const {
    uint32_t from = i == 0 ? first_ : static_cast<uint32_t>(blocks_[i - 1].segment) + blocks_[i - 1].paragraphs;
    uint32_t to = i == blocks_.size() ? end_ : static_cast<uint32_t>(blocks_[i].segment) - 1;
    return to > from ? to - from - 1 : 0;  // one paragraph for the header
}

bool DosArena::Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    for (size_t i = 0; i <= blocks_.size(); ++i) {
        if (RoomBefore(i) >= paragraphs) {
            uint32_t from = i == 0 ? first_ : static_cast<uint32_t>(blocks_[i - 1].segment) + blocks_[i - 1].paragraphs;
            segment = static_cast<uint16_t>(from + 1);
            blocks_.insert(blocks_.begin() + static_cast<long>(i), Block{segment, paragraphs});
            return true;
        }
    }
    largest = Largest();
    return false;
}

bool DosArena::Free(uint16_t segment) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].segment == segment) {
            blocks_.erase(blocks_.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

bool DosArena::Resize(uint16_t segment, uint16_t paragraphs, bool& known, uint16_t& largest) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].segment != segment) continue;
        known = true;
        uint32_t limit = i + 1 == blocks_.size() ? end_ : static_cast<uint32_t>(blocks_[i + 1].segment) - 1;
        uint32_t most = limit - segment;
        if (paragraphs > most) {
            largest = static_cast<uint16_t>(most);
            return false;
        }
        blocks_[i].paragraphs = paragraphs;
        return true;
    }
    known = false;
    return false;
}

uint16_t DosArena::Largest() const {
    uint32_t best = 0;
    for (size_t i = 0; i <= blocks_.size(); ++i) {
        uint32_t room = RoomBefore(i);
        if (room > best) best = room;
    }
    return static_cast<uint16_t>(best > 0xFFFF ? 0xFFFF : best);
}

uint16_t DosArena::BlockEnd(uint16_t segment) const {
    for (const Block& b : blocks_) {
        if (b.segment == segment) return static_cast<uint16_t>(b.segment + b.paragraphs);
    }
    return 0;
}

}  // namespace vboard::cpu

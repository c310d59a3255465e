// DOS memory blocks of conventional memory (INT 21h 48h, 49h, 4Ah): each
// block is a run of paragraphs preceded by the paragraph of its arena header.
#ifndef TOVRIN_VBOARD_CPU_DOS_ARENA_H
#define TOVRIN_VBOARD_CPU_DOS_ARENA_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vboard::cpu {

class DosArena {
public:
    // Memory from segment `first` (the first arena header) up to, not
    // including, segment `end`.
    DosArena(uint16_t first, uint16_t end);

    // First fit. False when no free run is large enough; `largest` is then
    // the largest block that could be had.
    bool Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
    // False when no block starts at `segment`.
    bool Free(uint16_t segment);
    // Grows or shrinks a block in place. False when there is no such block
    // (`known` false) or it cannot grow that far (`largest` is the most it can have).
    bool Resize(uint16_t segment, uint16_t paragraphs, bool& known, uint16_t& largest);

    uint16_t Largest() const;
    // The segment just after a block (the PSP's "memory top"); 0 when unknown.
    uint16_t BlockEnd(uint16_t segment) const;

private:
    struct Block {
        uint16_t segment;  // first paragraph of the block; its header is one below
        uint16_t paragraphs;
    };
    // The free paragraphs (header excluded) before block i, or before the
    // end when i == blocks_.size().
    uint32_t RoomBefore(size_t i) const;

    uint16_t first_;
    uint16_t end_;
    std::vector<Block> blocks_;  // by segment
};

}  // namespace vboard::cpu

#endif

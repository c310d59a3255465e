// PlaceOffsetFinder: the Place_Offset scan over a file's blocks.
#include "app/place_offset_finder.h"

#include <string.h>

#include "app/block_scanner.h"
#include "record/le.h"

PlaceOffsetFinder::PlaceOffsetFinder()
    : done_(false), found_(false), next_(0), recordOffset_(0), imageOffset_(0), record_() {}

void PlaceOffsetFinder::Take(void* finder, const ScanBlock& block) {
    PlaceOffsetFinder& self = *static_cast<PlaceOffsetFinder*>(finder);
    if (!self.done_) self.Scan(block);
}

void PlaceOffsetFinder::Scan(const ScanBlock& block) {
    uint32_t end = block.base + block.filled;
    uint32_t limit = block.ended ? end : (end >= kPlaceOffsetSize - 1 ? end - (kPlaceOffsetSize - 1) : block.base);
    while (next_ < limit) {
        uint32_t at = block.memory->Find(next_ - block.base, limit - next_, '$');
        if (block.base + at >= limit) {
            next_ = limit;
            break;
        }
        if (block.base + at + kPlaceOffsetSize > end) {
            done_ = true;
            return;
        }
        uint8_t candidate[kPlaceOffsetSize];
        block.memory->CopyOut(at, candidate, kPlaceOffsetSize);
        // The signature compared is the template's own: the program holds
        // no second copy of the text.
        if (memcmp(candidate, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize) == 0) {
            memcpy(record_, candidate, kPlaceOffsetSize);
            recordOffset_ = block.base + at;
            imageOffset_ = GetLe32(record_, kPlaceOffsetImageOffsetOffset);
            found_ = true;
            done_ = true;
            return;
        }
        next_ = block.base + at + kPlaceOffsetSize;
    }
    if (block.ended) done_ = true;
}

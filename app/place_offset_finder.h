// PlaceOffsetFinder: the one form of the Place_Offset rule, told the blocks
// of a file as a BlockScanner reads them (the one pass, FindPlaceOffsetInFile).
#ifndef TOVRIN_APP_PLACE_OFFSET_FINDER_H
#define TOVRIN_APP_PLACE_OFFSET_FINDER_H

#include <stdint.h>

#include "app/pack_format.h"

struct ScanBlock;

// Each '$' opens a candidate of 24 bytes; one that is no record makes the
// scan go on after it, its 23 bytes unexamined; one cut short by the file's
// end ends the scan. A candidate needs its 24 bytes in the buffer, so a
// block's last 23 bytes wait for the next block, whose kept tail holds them:
// the scanner's reach must be at least 24.
class PlaceOffsetFinder {
public:
    PlaceOffsetFinder();

    // A BlockSink: `finder` is the PlaceOffsetFinder.
    static void Take(void* finder, const ScanBlock& block);

    // The scan has ended: a record found, or none in the file.
    bool Done() const { return done_; }
    bool Found() const { return found_; }
    // The first record, and its offset in the file (when Found()).
    Place_Offset Record() const { return Place_Offset::Unpack(record_); }
    uint32_t RecordOffset() const { return recordOffset_; }
    uint32_t ImageOffset() const { return imageOffset_; }

private:
    void Scan(const ScanBlock& block);

    bool done_;
    bool found_;
    uint32_t next_;  // the file offset the scan goes on from
    uint32_t recordOffset_;
    uint32_t imageOffset_;
    uint8_t record_[kPlaceOffsetSize];
};

#endif

// BlockScanner: the file scans' reader. Reads a file from its start in
// blocks and finds marker bytes or an 8-byte pattern in them, with the bytes
// that follow each find.
#ifndef TOVRIN_APP_BLOCK_SCANNER_H
#define TOVRIN_APP_BLOCK_SCANNER_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "platform/scan_memory.h"

class ProgressLine;

// What a block sink is told after each read: the buffer, the file offset of
// its byte 0, where the bytes just read begin in it, how many bytes it holds
// and whether the file has ended. Bytes before `fresh` came with an earlier
// read (the tail kept for a find that reaches into this block).
struct ScanBlock {
    const platform::ScanMemory* memory;
    uint32_t base;
    uint32_t fresh;
    uint32_t filled;
    bool ended;
};
typedef void (*BlockSink)(void* context, const ScanBlock& block);

// A scan that looks at `reach` bytes from each find sees them all in
// one buffer of blockSize + reach - 1 bytes (and one spare byte, zero or
// stale, that the pattern search may look at): the unexamined tail of a
// block (fewer than reach bytes) moves to the front before the next block is
// read behind it. Each byte of the file is read once, a block at a time.
// The buffer is scan memory (on DOS outside the data segment when DOS has
// room); a find's bytes are handed out as a copy.
class BlockScanner {
public:
    // Ready() is false when the buffer could not be had, or reach is more
    // than kMaxReach.
    BlockScanner(FILE* file, uint32_t blockSize, uint32_t reach);
    BlockScanner(const BlockScanner&) = delete;
    BlockScanner& operator=(const BlockScanner&) = delete;

    static constexpr uint32_t kMaxReach = 64;

    bool Ready() const { return buffer_.Ready() && reach_ <= kMaxReach; }

    // Told the bytes read so far after each block (null: nothing is told).
    void SetProgress(ProgressLine* progress) { progress_ = progress; }

    // Told every block as it is read (null: nobody is told).
    void SetSink(BlockSink sink, void* context) {
        sink_ = sink;
        sinkContext_ = context;
    }

    // Reads the next block without a search (for a sink); the tail each
    // block keeps is that of a search. False when the file had ended.
    bool ReadBlock();
    // ReadBlock up to the file's end.
    void ReadToEnd();

    // Seeks the file to its start and scans from there; false when the seek
    // fails.
    bool Rewind();

    // The next `marker` byte at or after the scan position becomes the scan
    // position. True with its file offset and the bytes from it: `reach` of
    // them, or fewer when the file ends first. False when the file holds no
    // more (a read error ends the file). The bytes stay valid until the
    // next call.
    bool FindNext(uint8_t marker, uint32_t& offset, const uint8_t*& bytes, uint32_t& length);

    // FindNextPattern looks for patterns of this length (the identity
    // signature's), at most reach.
    static constexpr uint32_t kPatternLength = 8;

    // Sets the pattern of FindNextPattern (which needs one): kPatternLength
    // bytes, copied.
    void SetPattern(const uint8_t* pattern);

    // The next place at or after the scan position where the pattern begins
    // becomes the scan position; true and false as for FindNext.
    bool FindNextPattern(uint32_t& offset, const uint8_t*& bytes, uint32_t& length);

    // Moves the scan position on by count bytes; count is at most the
    // length the last FindNext returned.
    void Advance(uint32_t count);

private:
    uint32_t Limit() const;
    void Refill();
    bool Found(uint32_t at, uint32_t& offset, const uint8_t*& bytes, uint32_t& length);
    uint32_t FirstPatternStart(uint32_t end) const;
    FILE* file_;
    platform::ScanMemory buffer_;
    uint8_t found_[kMaxReach];  // the bytes of the last find
    uint32_t patternHead_;      // the pattern's bytes 0-3 and 4-7 (little-endian)
    uint32_t patternTail_;
    ProgressLine* progress_;
    BlockSink sink_;
    void* sinkContext_;
    uint32_t blockSize_;
    uint32_t reach_;
    uint32_t base_;    // file offset of buffer_[0]
    uint32_t filled_;  // bytes in the buffer
    uint32_t next_;    // the scan position in the buffer
    bool ended_;       // the file has no bytes beyond the buffer
};

#endif

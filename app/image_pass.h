// The one pass over the image file: each block read once is scanned for
// identity records, for the packed file's Place_Offset, block and trailer,
// folded into the image's digest and written to the file that will become
// DOSROM, so that what is staged is what was checked.
#ifndef TOVRIN_APP_IMAGE_PASS_H
#define TOVRIN_APP_IMAGE_PASS_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "app/crc32.h"
#include "app/pack_format.h"
#include "app/rom_check.h"

class ProgressLine;
struct ScanBlock;

// What the digest in a packed file's block says of the image the pass read.
enum class DigestVerdict : uint8_t {
    kNone,       // the block carries no digest (bytes 8 to 24 zero), or the file is no packed file
    kAgrees,     // the image's length and CRC-32 are the digest's
    kDisagrees,  // they are not, or the block is of no known form
};

class ImagePass {
public:
    // `packed`: the image file is a packed file (no "/ROM:"), whose
    // Place_Offset, block and trailer the pass looks for.
    ImagePass(FILE* image, uint32_t imageSize, bool packed);
    ImagePass(const ImagePass&) = delete;
    ImagePass& operator=(const ImagePass&) = delete;

    // The file the bytes go to as they are read (null: nowhere). The pass
    // writes only the image file's bytes; the caller writes what goes
    // around them.
    void WriteTo(FILE* out) { out_ = out; }
    // The CRC-32 of the whole image file as the pass read it (FileCrc),
    // for a copy that reads the file a second time.
    void KeepFileCrc() { keepFileCrc_ = true; }

    // Reads the whole file once from its start. With `rules`, applies the
    // compatibility check to the identity records it meets. False when no
    // block memory could be had (nothing was read).
    bool Run(RomCheckRules* rules, ProgressLine* progress);

    // Every byte of the file was read, and it held imageSize of them.
    bool Complete() const { return complete_; }
    // Every byte read went to the file of WriteTo (and one was given).
    bool Written() const { return out_ != nullptr && !writeFailed_; }
    uint32_t FileCrc() const { return fileCrc_.Value(); }

    // Of a packed file: its first Place_Offset, as the utility's scan finds
    // it (false: none).
    bool FoundPlaceOffset(Place_Offset& record) const;
    // The trailer read at its end is sound and places the image where the
    // Place_Offset does (the rule of PackedFileIsWhole).
    bool TrailerAgrees() const;
    DigestVerdict Digest() const;

private:
    static void Take(void* pass, const ScanBlock& block);
    void FindPlaceOffset(const ScanBlock& block);
    void FoldImage(const ScanBlock& block);
    bool Capture(const ScanBlock& block, uint32_t start, uint32_t size, uint8_t* out, uint32_t& have) const;

    FILE* image_;
    uint32_t imageSize_;
    bool packed_;
    FILE* out_;
    bool keepFileCrc_;
    bool writeFailed_;
    bool complete_;
    uint32_t read_;  // bytes read so far

    // The Place_Offset scan: where it stands, and what it found.
    bool placeOffsetDone_;
    bool placeOffsetFound_;
    uint32_t placeOffsetNext_;
    uint8_t placeOffset_[kPlaceOffsetSize];
    uint32_t imageOffset_;  // the found record's

    // The block behind the program, the trailer, and the image's CRC-32,
    // each taken from the bytes as they pass; a part that went by before
    // the Place_Offset told where it lies is lost.
    uint8_t block_[kPackedBlockSize];
    uint32_t blockHave_;
    bool blockLost_;
    uint8_t trailer_[kPackTrailerSize];
    uint32_t trailerHave_;
    bool digestWanted_;
    Crc32 imageCrc_;
    uint32_t imageFolded_;  // image bytes folded in
    bool imageLost_;
    Crc32 fileCrc_;
};

#endif

// The one pass over the image file: each block read once is scanned for
// identity records, for the packed file's Place_Offset, block and trailer,
// folded into the image's digest and handed to staging's sink, which writes
// it to the file that will become DOSROM: what is staged is what was checked.
#ifndef TOVRIN_APP_IMAGE_PASS_H
#define TOVRIN_APP_IMAGE_PASS_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "app/block_scanner.h"  // BlockSink
#include "app/byte_window.h"
#include "app/crc32.h"
#include "app/pack_format.h"
#include "app/place_offset_finder.h"
#include "app/rom_check.h"

class ProgressLine;

// What the digest in a packed file's block says of the image the pass read.
enum class DigestVerdict : uint8_t {
    kNone,       // the block carries no digest ("$OFFSET$" and 17 zero bytes), or the file is no packed file
    kAgrees,     // the image's length and CRC-32 are the digest's
    kDisagrees,  // they are not, or the block is damaged (of no known form)
};

// How the read ended.
enum class PassEnding : uint8_t {
    kRead,        // every byte, and the file held as many as were measured
    kIncomplete,  // it could not be read from its start, ended early or has grown
    kNoMemory,    // no block memory could be had: nothing was read
};

// What the pass found. Of a packed file only: the Place_Offset, the trailer
// and the digest.
struct PassResult {
    PassEnding ending = PassEnding::kNoMemory;
    bool placeOffsetFound = false;
    Place_Offset placeOffset = {};  // the first one, as FindPlaceOffsetInFile finds it
    bool trailerAgrees = false;     // a sound trailer that places the image where the Place_Offset does
    DigestVerdict digest = DigestVerdict::kNone;
};

class ImagePass {
public:
    ImagePass(FILE* image, uint32_t imageSize, ImageForm form);
    ImagePass(const ImagePass&) = delete;
    ImagePass& operator=(const ImagePass&) = delete;

    // Told every block after the pass's own taps (staging's writer); none
    // by default.
    void SetSink(BlockSink sink, void* context) {
        sink_ = sink;
        sinkContext_ = context;
    }

    // Reads the whole file once from its start. With `rules`, applies the
    // compatibility check to the identity records it meets.
    PassResult Run(RomCheckRules* rules, ProgressLine* progress);

private:
    static void Take(void* pass, const ScanBlock& block);
    void TakePacked(const ScanBlock& block);
    void FoldImage(const ScanBlock& block);
    DigestVerdict Digest() const;

    FILE* image_;
    uint32_t imageSize_;
    ImageForm form_;
    BlockSink sink_;
    void* sinkContext_;
    uint32_t read_;  // bytes read so far

    // The taps of a packed file: the Place_Offset; once it tells where the
    // image lies, the block ahead of the image, the image's CRC-32 (when the
    // block holds a digest) and the trailer, each taken from the bytes as
    // they pass. A part that went by before its place was known is lost.
    PlaceOffsetFinder placeOffset_;
    bool placed_;
    ByteWindow block_;
    ByteWindow trailer_;
    BlockDigest blockDigest_;
    ImageDigest digest_;
    Crc32 imageCrc_;
    uint32_t imageFolded_;  // image bytes folded in
    bool imageLost_;
};

#endif

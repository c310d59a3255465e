// The records that mark a flash image inside a file: Place_Offset (where the
// image begins), the packed block's image digest, and PackTrailer (the end
// of a packed or staged file).
#ifndef TOVRIN_APP_PACK_FORMAT_H
#define TOVRIN_APP_PACK_FORMAT_H

#include <stdint.h>
#include <stdio.h>  // FILE

// The two forms of an image file: a packed file (the program, the 25-byte
// block, the image and its PackTrailer; DOSROM is a byte copy of it) or a
// plain flash image named by "/ROM:" (DOSROM gets a Place_Offset ahead of it
// and a PackTrailer behind it).
enum class ImageForm : uint8_t { kPacked, kPlainImage };

// ---- Place_Offset: 24 bytes ------------------------------------------------
constexpr uint32_t kPlaceOffsetSize = 24;
constexpr uint32_t kPlaceOffsetSignatureSize = 8;  // "$OFFSET$"
constexpr uint32_t kPlaceOffsetLabelSize = 12;
constexpr uint32_t kPlaceOffsetSignatureOffset = 0;
constexpr uint32_t kPlaceOffsetImageOffsetOffset = 8;  // 32-bit
constexpr uint32_t kPlaceOffsetLabelOffset = 12;
static_assert(kPlaceOffsetSignatureOffset + kPlaceOffsetSignatureSize == kPlaceOffsetImageOffsetOffset,
              "the offset follows the signature");
static_assert(kPlaceOffsetImageOffsetOffset + 4 == kPlaceOffsetLabelOffset, "the label follows the offset");
static_assert(kPlaceOffsetLabelOffset + kPlaceOffsetLabelSize == kPlaceOffsetSize, "the label closes the record");

struct Place_Offset {
    uint8_t signature[kPlaceOffsetSignatureSize];
    uint32_t imageOffset;                  // byte offset of the image in the file holding the record
    uint8_t label[kPlaceOffsetLabelSize];  // NUL-padded, never interpreted

    static Place_Offset Unpack(const uint8_t* bytes);
    void Pack(uint8_t* bytes) const;
};

// The template in the program's own data: signature "$OFFSET$", imageOffset
// (patched in the packed file to the program's size + 25), the label
// "TOVRIN-V1" and three NULs.
//
// It must be the first record FindPlaceOffsetInFile meets in the program
// file, and that holds by construction:
// - the scan compares against these very signature bytes, so the program
//   holds no second copy of the text;
// - it is writable and has external linkage, so the compiler cannot fold its
//   bytes into immediates in the code;
// - it sits alone in the section ".data.placeoffset", which the DOS linker
//   script puts at the very start of the data area behind at least 24 zero
//   bytes: a '$' further ahead ends its 24-byte candidate before the
//   template begins.
extern uint8_t kPlaceOffsetTemplate[kPlaceOffsetSize];

// The block that the packer puts between the program and the image:
// "$OFFSET$", four zero bytes (so that it never reads as a Place_Offset with
// an offset) and the image's digest in bytes 12 to 24. A block whose bytes 8
// to 24 are all zero carries no digest.
constexpr uint32_t kPackedBlockSize = 25;

// ---- the image's digest: bytes 12 to 24 of the packed block -------------------
constexpr uint32_t kDigestTagSize = 5;  // "CRC32"
constexpr uint32_t kDigestTagOffset = 12;
constexpr uint32_t kDigestLengthOffset = 17;  // 32-bit: the image's length in bytes
constexpr uint32_t kDigestCrcOffset = 21;     // 32-bit: its CRC-32 (app/crc32.h)
constexpr uint32_t kDigestSize = kPackedBlockSize - kDigestTagOffset;
static_assert(kDigestTagOffset == kPlaceOffsetImageOffsetOffset + 4, "bytes 8 to 11 of the block stay zero");
static_assert(kDigestCrcOffset + 4 == kPackedBlockSize, "the digest fills the block");
static_assert(kDigestSize == kDigestTagSize + 4 + 4, "tag, length, CRC-32");

extern const uint8_t kDigestTag[kDigestTagSize];

struct ImageDigest {
    uint8_t tag[kDigestTagSize];
    uint32_t imageLength;
    uint32_t crc32;

    // From and into the 25-byte block (its bytes 12 to 24).
    static ImageDigest Unpack(const uint8_t* block);
    void Pack(uint8_t* block) const;
};

// What a packed block holds.
enum class BlockDigest {
    kNone,     // "$OFFSET$" and 17 zero bytes: a packed file without a digest
    kDigest,   // "$OFFSET$", bytes 8 to 11 zero and the tag: a digest
    kUnknown,  // anything else (not a block this packer writes)
};

// Classifies a 25-byte block; with kDigest, `digest` is filled. Both forms
// begin with "$OFFSET$": a block damaged anywhere (a zeroed sector across
// it, say) is kUnknown, so that damage never reads as "no digest".
BlockDigest ReadBlockDigest(const uint8_t* block, ImageDigest& digest);

// The 25-byte block with the digest of an image of `imageLength` bytes
// whose CRC-32 is `crc32`.
void MakePackedBlock(uint8_t* block, uint32_t imageLength, uint32_t crc32);

// Scans the file from its start for the first "$OFFSET$" record. A '$' that
// does not begin a record makes the scan pass over the 23 bytes after it
// unexamined, and a candidate with fewer than 24 bytes left is no record.
// True with `record` filled and the file positioned right after the record;
// false when the file holds none.
bool FindPlaceOffsetInFile(FILE* file, Place_Offset& record);

// ---- PackTrailer: 32 bytes, the last of a packed or staged file --------------
constexpr uint32_t kPackTrailerSize = 32;
constexpr uint32_t kPackTrailerSignatureSize = 8;  // "#QelZQ12"
constexpr uint32_t kPackTrailerReservedSize = 17;
constexpr uint32_t kPackTrailerSignatureOffset = 0;
constexpr uint32_t kPackTrailerVersionOffset = 8;
constexpr uint32_t kPackTrailerSizeOffset = 9;
constexpr uint32_t kPackTrailerImageOffsetOffset = 10;  // 32-bit
constexpr uint32_t kPackTrailerReservedOffset = 14;
constexpr uint32_t kPackTrailerCheckSumOffset = 31;
constexpr uint8_t kPackTrailerVersion = 0x01;
static_assert(kPackTrailerSignatureOffset + kPackTrailerSignatureSize == kPackTrailerVersionOffset,
              "the version follows the signature");
static_assert(kPackTrailerImageOffsetOffset + 4 == kPackTrailerReservedOffset, "the reserved bytes follow the offset");
static_assert(kPackTrailerReservedOffset + kPackTrailerReservedSize == kPackTrailerCheckSumOffset,
              "the check byte follows the reserved bytes");
static_assert(kPackTrailerCheckSumOffset + 1 == kPackTrailerSize, "the check byte closes the trailer");

struct PackTrailer {
    uint8_t signature[kPackTrailerSignatureSize];
    uint8_t version;  // 01h
    uint8_t size;     // 20h, the trailer's length
    uint32_t imageOffset;
    uint8_t reserved[kPackTrailerReservedSize];
    uint8_t checkSum;  // plain sum of bytes 0 to 30, modulo 256

    static PackTrailer Unpack(const uint8_t* bytes);
    void Pack(uint8_t* bytes) const;
};

// "#QelZQ12", version 01h, size 20h, every other byte zero.
extern const uint8_t kPackTrailerTemplate[kPackTrailerSize];

// The template with `imageOffset` stored and its check byte set.
PackTrailer MakePackTrailer(uint32_t imageOffset);

// The check byte of packed trailer bytes: the sum of bytes 0 to 30.
uint8_t PackTrailerCheckSum(const uint8_t* bytes);

// ---- whether a file arrived whole ---------------------------------------------
// True when the 32 bytes, read from the end of a file of fileSize bytes, are
// a sound PackTrailer (signature, version 01h, size 20h, zero reserved bytes,
// right check byte) that places an image no later than itself.
bool IsPackTrailer(const uint8_t* trailerBytes, uint32_t fileSize);

// IsPackTrailer, and its imageOffset is `imageOffset`.
bool TrailerPlacesImage(const uint8_t* trailerBytes, uint32_t fileSize, uint32_t imageOffset);

// TrailerPlacesImage on the last 32 of the file's fileSize bytes: a download
// cut short or damaged fails it, so that no flash request is made for it.
// The file position afterwards is unspecified.
bool PackedFileIsWhole(FILE* file, uint32_t fileSize, uint32_t imageOffset);

// Reads the last 32 of the file's fileSize bytes into trailerBytes; false
// when they cannot be read.
bool ReadTrailerBytes(FILE* file, uint32_t fileSize, uint8_t* trailerBytes);

// IsPackTrailer on the last 32 of the file's fileSize bytes, whatever image
// offset it names. The file position afterwards is unspecified.
bool FileEndsInPackTrailer(FILE* file, uint32_t fileSize);

#endif

// Place_Offset, the packed block's digest and PackTrailer: packing, the built-in
// templates, the record scan.
#include "app/pack_format.h"

#include <string.h>

#include "app/block_scanner.h"
#include "app/place_offset_finder.h"
#include "record/byte_sum.h"
#include "record/le.h"

// Writable, external and in a section of its own: see the header.
__attribute__((section(".data.placeoffset"), used)) uint8_t kPlaceOffsetTemplate[kPlaceOffsetSize] = {
    '$',  'O',  'F',  'F',  'S', 'E', 'T', '$',               // signature
    0x00, 0x00, 0x00, 0x00,                                   // imageOffset, patched by the packer
    'T',  'O',  'V',  'R',  'I', 'N', '-', 'V', '1', 0, 0, 0  // label
};

const uint8_t kPackTrailerTemplate[kPackTrailerSize] = {
    '#',
    'Q',
    'e',
    'l',
    'Z',
    'Q',
    '1',
    '2',  // signature
    kPackTrailerVersion,
    kPackTrailerSize,  // version, size
};

const uint8_t kDigestTag[kDigestTagSize] = {'C', 'R', 'C', '3', '2'};

ImageDigest ImageDigest::Unpack(const uint8_t* block) {
    ImageDigest digest;
    memcpy(digest.tag, block + kDigestTagOffset, kDigestTagSize);
    digest.imageLength = GetLe32(block, kDigestLengthOffset);
    digest.crc32 = GetLe32(block, kDigestCrcOffset);
    return digest;
}

void ImageDigest::Pack(uint8_t* block) const {
    memcpy(block + kDigestTagOffset, tag, kDigestTagSize);
    PutLe32(block, kDigestLengthOffset, imageLength);
    PutLe32(block, kDigestCrcOffset, crc32);
}

BlockDigest ReadBlockDigest(const uint8_t* block, ImageDigest& digest) {
    if (memcmp(block, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize) != 0) {
        return BlockDigest::kUnknown;
    }
    bool zero = true;
    for (uint32_t i = kPlaceOffsetSignatureSize; i < kPackedBlockSize; ++i) zero = zero && block[i] == 0;
    if (zero) return BlockDigest::kNone;
    if (GetLe32(block, kPlaceOffsetImageOffsetOffset) != 0 ||
        memcmp(block + kDigestTagOffset, kDigestTag, kDigestTagSize) != 0) {
        return BlockDigest::kUnknown;
    }
    digest = ImageDigest::Unpack(block);
    return BlockDigest::kDigest;
}

void MakePackedBlock(uint8_t* block, uint32_t imageLength, uint32_t crc32) {
    memset(block, 0, kPackedBlockSize);
    memcpy(block, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize);
    ImageDigest digest;
    memcpy(digest.tag, kDigestTag, kDigestTagSize);
    digest.imageLength = imageLength;
    digest.crc32 = crc32;
    digest.Pack(block);
}

Place_Offset Place_Offset::Unpack(const uint8_t* bytes) {
    Place_Offset record;
    memcpy(record.signature, bytes + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize);
    record.imageOffset = GetLe32(bytes, kPlaceOffsetImageOffsetOffset);
    memcpy(record.label, bytes + kPlaceOffsetLabelOffset, kPlaceOffsetLabelSize);
    return record;
}

void Place_Offset::Pack(uint8_t* bytes) const {
    memcpy(bytes + kPlaceOffsetSignatureOffset, signature, kPlaceOffsetSignatureSize);
    PutLe32(bytes, kPlaceOffsetImageOffsetOffset, imageOffset);
    memcpy(bytes + kPlaceOffsetLabelOffset, label, kPlaceOffsetLabelSize);
}

namespace {

// The template scan's blocks, largest first: the template lies in the
// program file, ahead of the image, so the scan usually ends within a few.
constexpr uint32_t kPlaceOffsetBlockSizes[] = {4096, 256, 32};

}  // namespace

bool FindPlaceOffsetInFile(FILE* file, Place_Offset& record) {
    for (uint32_t blockSize : kPlaceOffsetBlockSizes) {
        BlockScanner scanner(file, blockSize, kPlaceOffsetSize);
        if (!scanner.Ready()) continue;
        PlaceOffsetFinder finder;
        scanner.SetSink(PlaceOffsetFinder::Take, &finder);
        if (!scanner.Rewind()) return false;
        while (!finder.Done() && scanner.ReadBlock()) {
        }
        if (!finder.Found()) return false;
        record = finder.Record();
        fseek(file, static_cast<long>(finder.RecordOffset() + kPlaceOffsetSize), SEEK_SET);
        return true;
    }
    return false;
}

PackTrailer PackTrailer::Unpack(const uint8_t* bytes) {
    PackTrailer trailer;
    memcpy(trailer.signature, bytes + kPackTrailerSignatureOffset, kPackTrailerSignatureSize);
    trailer.version = bytes[kPackTrailerVersionOffset];
    trailer.size = bytes[kPackTrailerSizeOffset];
    trailer.imageOffset = GetLe32(bytes, kPackTrailerImageOffsetOffset);
    memcpy(trailer.reserved, bytes + kPackTrailerReservedOffset, kPackTrailerReservedSize);
    trailer.checkSum = bytes[kPackTrailerCheckSumOffset];
    return trailer;
}

void PackTrailer::Pack(uint8_t* bytes) const {
    memcpy(bytes + kPackTrailerSignatureOffset, signature, kPackTrailerSignatureSize);
    bytes[kPackTrailerVersionOffset] = version;
    bytes[kPackTrailerSizeOffset] = size;
    PutLe32(bytes, kPackTrailerImageOffsetOffset, imageOffset);
    memcpy(bytes + kPackTrailerReservedOffset, reserved, kPackTrailerReservedSize);
    bytes[kPackTrailerCheckSumOffset] = checkSum;
}

uint8_t PackTrailerCheckSum(const uint8_t* bytes) { return ByteSum(bytes, kPackTrailerCheckSumOffset); }

PackTrailer MakePackTrailer(uint32_t imageOffset) {
    PackTrailer trailer = PackTrailer::Unpack(kPackTrailerTemplate);
    trailer.imageOffset = imageOffset;
    uint8_t bytes[kPackTrailerSize];
    trailer.Pack(bytes);
    trailer.checkSum = PackTrailerCheckSum(bytes);
    return trailer;
}

bool IsPackTrailer(const uint8_t* bytes, uint32_t fileSize) {
    PackTrailer trailer = PackTrailer::Unpack(bytes);
    if (fileSize < kPackTrailerSize || trailer.imageOffset > fileSize - kPackTrailerSize) return false;
    PackTrailer expected = PackTrailer::Unpack(kPackTrailerTemplate);
    if (memcmp(trailer.signature, expected.signature, kPackTrailerSignatureSize) != 0 ||
        trailer.version != expected.version || trailer.size != expected.size ||
        memcmp(trailer.reserved, expected.reserved, kPackTrailerReservedSize) != 0) {
        return false;
    }
    return trailer.checkSum == PackTrailerCheckSum(bytes);
}

bool TrailerPlacesImage(const uint8_t* bytes, uint32_t fileSize, uint32_t imageOffset) {
    return IsPackTrailer(bytes, fileSize) && GetLe32(bytes, kPackTrailerImageOffsetOffset) == imageOffset;
}

bool ReadTrailerBytes(FILE* file, uint32_t fileSize, uint8_t* bytes) {
    return fileSize >= kPackTrailerSize && fseek(file, static_cast<long>(fileSize - kPackTrailerSize), SEEK_SET) == 0 &&
           fread(bytes, 1, kPackTrailerSize, file) == kPackTrailerSize;
}

bool FileEndsInPackTrailer(FILE* file, uint32_t fileSize) {
    uint8_t bytes[kPackTrailerSize];
    return ReadTrailerBytes(file, fileSize, bytes) && IsPackTrailer(bytes, fileSize);
}

bool PackedFileIsWhole(FILE* file, uint32_t fileSize, uint32_t imageOffset) {
    uint8_t bytes[kPackTrailerSize];
    return ReadTrailerBytes(file, fileSize, bytes) && TrailerPlacesImage(bytes, fileSize, imageOffset);
}

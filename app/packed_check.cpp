// PackedFileIsWhole: the trailer of a packed file against its Place_Offset.
#include "app/packed_check.h"

#include <string.h>

#include "app/pack_format.h"

bool PackedFileIsWhole(FILE* file, uint32_t fileSize, uint32_t imageOffset) {
    if (fileSize < kPackTrailerSize || imageOffset > fileSize - kPackTrailerSize) return false;
    uint8_t bytes[kPackTrailerSize];
    if (fseek(file, static_cast<long>(fileSize - kPackTrailerSize), SEEK_SET) != 0 ||
        fread(bytes, 1, kPackTrailerSize, file) != kPackTrailerSize) {
        return false;
    }
    return TrailerPlacesImage(bytes, fileSize, imageOffset);
}

bool TrailerPlacesImage(const uint8_t* bytes, uint32_t fileSize, uint32_t imageOffset) {
    if (fileSize < kPackTrailerSize || imageOffset > fileSize - kPackTrailerSize) return false;
    PackTrailer trailer = PackTrailer::Unpack(bytes);
    PackTrailer expected = PackTrailer::Unpack(kPackTrailerTemplate);
    if (memcmp(trailer.signature, expected.signature, kPackTrailerSignatureSize) != 0 ||
        trailer.version != expected.version || trailer.size != expected.size ||
        memcmp(trailer.reserved, expected.reserved, kPackTrailerReservedSize) != 0) {
        return false;
    }
    return trailer.checkSum == PackTrailerCheckSum(bytes) && trailer.imageOffset == imageOffset;
}

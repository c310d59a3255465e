// The check that a packed file arrived whole: it ends with a sound
// PackTrailer that places the image where its first Place_Offset does.
#ifndef TOVRIN_APP_PACKED_CHECK_H
#define TOVRIN_APP_PACKED_CHECK_H

#include <stdint.h>
#include <stdio.h>  // FILE

// True when the last 32 of the file's fileSize bytes are a PackTrailer
// (signature, version 01h, size 20h, zero reserved bytes, right check byte)
// whose imageOffset equals `imageOffset`, and the image starts no later
// than the trailer. A download cut short or damaged fails it, so that no
// flash request is made for it. The file position afterwards is unspecified.
bool PackedFileIsWhole(FILE* file, uint32_t fileSize, uint32_t imageOffset);

// The same rule on the trailer's 32 bytes, already read from the end of a
// file of fileSize bytes.
bool TrailerPlacesImage(const uint8_t* trailerBytes, uint32_t fileSize, uint32_t imageOffset);

#endif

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

#endif

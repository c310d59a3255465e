// Staging: where the image file and DOSROM lie, and the writing of DOSROM in
// its two modes (a byte copy of the packed file, or header + image + trailer).
#ifndef TOVRIN_APP_STAGING_H
#define TOVRIN_APP_STAGING_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "app/pack_format.h"
#include "text/string.h"

class CommandLine;
class Crc32;
class ProgressLine;

// The image offset inside a DOSROM staged from a "/ROM:" file: right after
// its Place_Offset header.
constexpr uint32_t kRomImageOffset = kPlaceOffsetSize;
// The copy goes through one heap buffer of at most this many bytes at a time.
constexpr uint32_t kCopyChunkSize = 0x8000;

// The program's own path, or with romGiven the "/ROM:" name: taken whole
// when it names a drive, else relative to the program's directory.
String ResolveImagePath(const char* programPath, CommandLine& commandLine, bool romGiven);

// DOSROM in the image file's directory; "\DOSROM" when the path has no
// backslash.
String MakeStagingPath(const String& imagePath);

// The new file is written beside DOSROM under DOSROM's name and this
// extension ("DOSROM.NEW", a name a user will not have), until it replaces
// DOSROM.
constexpr char kNewFileSuffix[] = ".NEW";

// DOSROM replaced by the new file: the earlier DOSROM deleted (when there is
// one), then the new file renamed. False when the rename failed.
bool ReplaceStagedFile(const String& newPath, const String& stagingPath);

// True when the two DOS paths name one file, compared in their canonical
// form (INT 21h 60h). When DOS cannot give one, the paths are compared as
// dos_path.h normalises them, and two that cannot be told apart (a path that
// does not normalise, a current folder in the way) count as one file.
// Writing DOSROM over the image file would empty it before it is copied.
bool IsSameFile(const String& pathA, const String& pathB);

// Copies byteCount bytes from the start of source to destination in chunks
// of kCopyChunkSize through one heap buffer. False when the buffer cannot be
// had or a read or write comes up short. A progress line, when given, is
// told the bytes copied after each chunk; a CRC, when given, folds in every
// byte read.
bool CopyFileContents(FILE* source, FILE* destination, uint32_t byteCount, ProgressLine* progress = nullptr,
                      Crc32* crc = nullptr);

// With "/ROM:": sets record.imageOffset to 24 and writes record, the whole
// image and a PackTrailer to the staging path.
// Without: a byte copy of the whole (packed) image file.
// Both return false when DOSROM could not be created or written in full;
// an incomplete DOSROM is removed again. The copy tells `progress` how far
// it is and folds the image file's bytes into `crc`.
bool StageRomFile(FILE* image, uint32_t imageSize, const String& stagingPath, Place_Offset& record,
                  ProgressLine* progress = nullptr, Crc32* crc = nullptr);
bool StagePackedFile(FILE* image, uint32_t imageSize, const String& stagingPath, ProgressLine* progress = nullptr,
                     Crc32* crc = nullptr);

// The size of the DOSROM that staging writes for an image file of
// imageSize bytes: the record and the trailer around it with "/ROM:".
uint32_t StagedSize(uint32_t imageSize, bool romGiven);

// What a "/ROM:" DOSROM holds around the image: the template with
// imageOffset 24 ahead of it, and the PackTrailer for offset 24 behind it.
Place_Offset RomPlaceOffset();
bool WritePlaceOffset(FILE* staging, const Place_Offset& record);
bool WriteRomTrailer(FILE* staging);

// DOSROM as the disk has it, after the disk reset and before a request may
// point at it: opened again, it must have `size` bytes and end in a
// PackTrailer that places the image at `imageOffset`. A disk cache that
// lost what it held, or a disk that took less than was written, fails it;
// then DOSROM is removed (and the removal reset to the disk) and the result
// is false.
bool StagedFileIsOnDisk(const String& stagingPath, uint32_t size, uint32_t imageOffset);

#endif

// DOS paths as DOS reads them, worked out by the program itself for when DOS
// cannot give the canonical name.
#ifndef TOVRIN_APP_DOS_PATH_H
#define TOVRIN_APP_DOS_PATH_H

#include <stddef.h>

// Writes `path` with "." and ".." applied, "/" read as "\", empty parts
// dropped and each name in its upper-case 8.3 form: the name part cut to 8
// characters, the extension to 3, a trailing dot dropped. The drive and a
// leading "\" stay as written, so a relative path stays relative. The result
// is never longer than `path`. False when it cannot be done: a name DOS
// refuses (an empty name part, a second dot, a blank, a control character or
// one of "*+,:;<=>?[]|), ".." above the start of the path, or no room.
bool NormaliseDosPath(const char* path, char* out, size_t size);

// True when a normalised path names its drive and starts at its root
// ("C:\UTIL\DOSROM"), so that no current drive or folder is in it.
bool IsFullDosPath(const char* normalised);

// The last name of a normalised path ("DOSROM" of "C:\UTIL\DOSROM").
const char* LastDosName(const char* normalised);

#endif

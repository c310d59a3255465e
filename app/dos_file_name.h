// How DOS names a file: its canonical name, or else the path as DOS reads it.
// One rule for the checks that two paths name one file and for the path the
// flash request names.
#ifndef TOVRIN_APP_DOS_FILE_NAME_H
#define TOVRIN_APP_DOS_FILE_NAME_H

#include "text/string.h"

// DOS's canonical name of `path` (INT 21h 60h) when DOS gives one that starts
// at a drive's root, with `canonical` true; else the path with "." and ".."
// applied and each part cut to 8.3 (dos_path.h), else the path as written,
// with `canonical` false.
String DosFileName(const String& path, bool& canonical);

// True when the two DOS paths name one file, compared in their canonical
// form. When DOS cannot give one, the paths are compared as dos_path.h
// normalises them, and two that cannot be told apart (a path that does not
// normalise, a current folder in the way) count as one file.
bool IsSameFile(const String& pathA, const String& pathB);

#endif

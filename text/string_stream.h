// Reading a String from an input stream (kept out of text/string.h, which
// needs only the output side of the stream library).
#ifndef TOVRIN_TEXT_STRING_STREAM_H
#define TOVRIN_TEXT_STRING_STREAM_H

#include <istream>

#include "text/string.h"

// Reads into the String's existing buffer at most Length - 1 characters,
// stopping before a newline; the stored length is unchanged. A String of
// stored length 0 reads nothing.
std::istream& operator>>(std::istream& in, String& s);

#endif

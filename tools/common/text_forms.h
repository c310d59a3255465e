// How the tools write numbers, bytes and strings: hex with an h suffix for
// people, hex byte runs, JSON string literals for scripts.
#ifndef TOVRIN_TOOLS_COMMON_TEXT_FORMS_H
#define TOVRIN_TOOLS_COMMON_TEXT_FORMS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace tool {

// "7FE1A49h": upper-case hex digits, no leading zeros, then h.
std::string Hex(uint64_t value);

// "0A1B2C": the first `count` bytes (all of them when there are fewer), two
// upper-case hex digits each.
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t count);

// A JSON string literal of 8-bit text: bytes above 7Eh are taken as Latin-1
// and written as \u00XX, so that the document is ASCII whatever the records
// hold.
std::string JsonString(const std::string& text);

}  // namespace tool

#endif

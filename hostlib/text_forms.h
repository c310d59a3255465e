// How the host side writes numbers, bytes and text: hex with an h suffix for
// people, hex byte runs, ASCII upper case, and each escaped form of 8-bit
// text (for a terminal, a comment line, a one-line message, a TOML or JSON
// string literal), all written with one escaping loop.
#ifndef TOVRIN_HOSTLIB_TEXT_FORMS_H
#define TOVRIN_HOSTLIB_TEXT_FORMS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace hostlib {

// "7FE1A49h": upper-case hex digits, at least `digits` of them (leading
// zeros: Hex(0x0F, 2) is "0Fh", Hex(0x40, 4) "0040h"), then h.
std::string Hex(uint64_t value, int digits = 1);

// "0A1B2C": the first `count` bytes (all of them when there are fewer), two
// upper-case hex digits each.
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t count);

// HexBytes read back: pairs of hex digits, either case. False for an odd
// count or any other character.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>& bytes);

// 'a'-'z' as 'A'-'Z'; every other byte as it is, whatever the locale.
char UpperAscii(char c);
std::string UpperAscii(std::string text);

// Text for a terminal: printable ASCII (20h-7Eh) as it is, every other byte
// as \xNN.
std::string Printable(const std::string& text);

// Bytes as a comment line holds them so that they can be read back: as
// Printable, and the backslash as \x5C too.
std::string PrintableReversible(const uint8_t* bytes, size_t count);
std::string PrintableReversible(const std::string& text);

// A message as one line: the control bytes (00h-1Fh, 7Fh; newlines among
// them, which a key or a quoted bad character may hold) as \xNN, everything
// else, UTF-8 included, as it is.
std::string OneLine(const std::string& message);

// `text` as a TOML basic string: in double quotes, '"' and '\' after a
// backslash, the control bytes (tab included) as \u00NN, UTF-8 as it is.
std::string TomlString(const std::string& text);

// A JSON string literal of 8-bit text: in double quotes, '"' and '\' after a
// backslash, \n, \r and \t, and every other byte outside 20h-7Eh taken as
// Latin-1 and written as \u00NN, so that the document is ASCII whatever the
// records hold.
std::string JsonString(const std::string& text);

}  // namespace hostlib

#endif

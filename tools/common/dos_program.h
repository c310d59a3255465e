// The checks that DOS's loader makes of an MZ program before it runs it,
// shared by the packer (which refuses such a PROGRAM) and inspect (which
// reports such a program part), and DOS's rule for a name, as the tools'
// messages give it.
#ifndef TOVRIN_TOOLS_COMMON_DOS_PROGRAM_H
#define TOVRIN_TOOLS_COMMON_DOS_PROGRAM_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace tool {

// The fixed part of the MZ header.
constexpr size_t kMzHeaderSize = 28;
constexpr size_t kMzPageSize = 512;
// The most a program's load image and its minimum extra memory, with its
// 256-byte PSP, can take: conventional memory below A0000h.
constexpr uint32_t kDosMemoryParagraphs = 0xA000;

// The text that marks tovrin-pack's stand-in program at kStandInNoteOffset.
constexpr size_t kStandInNoteOffset = 64;
extern const char kStandInNote[];  // "Tovrin stand-in program file"

// True when `bytes` (the whole program part, `size` bytes) is tovrin-pack's
// stand-in.
bool IsStandIn(const uint8_t* bytes, size_t size);

// What DOS takes as the name of a file or folder: "at most 8 characters, ...".
constexpr char kDosNameRule[] = "at most 8 characters, a dot and 3 more; no blank or \"*+,/:;<=>?[\\]|";

// Why DOS could not load the `size` bytes at `bytes` as a program whose load
// image lies inside them ("no MZ header", "its MZ header gives ..."), or ""
// when it could.
std::string DosLoadRefusal(const uint8_t* bytes, size_t size);

}  // namespace tool

#endif

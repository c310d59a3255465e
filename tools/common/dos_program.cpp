// The MZ header as DOS's loader reads it.
#include "tools/common/dos_program.h"

#include <string.h>

namespace tool {

namespace {

// Field offsets of the MZ header.
constexpr size_t kMzLastPageBytes = 2;
constexpr size_t kMzPages = 4;
constexpr size_t kMzRelocations = 6;
constexpr size_t kMzHeaderParagraphs = 8;
constexpr size_t kMzMinimumParagraphs = 10;
constexpr size_t kMzRelocationTable = 24;
constexpr uint32_t kPspParagraphs = 16;

uint32_t Le16(const uint8_t* bytes, size_t at) { return bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8; }

}  // namespace

const char kStandInNote[] = "Tovrin stand-in program file";

bool IsStandIn(const uint8_t* bytes, size_t size) {
    const size_t note = sizeof kStandInNote - 1;
    return size >= kStandInNoteOffset + note && memcmp(bytes + kStandInNoteOffset, kStandInNote, note) == 0;
}

std::string DosLoadRefusal(const uint8_t* bytes, size_t size) {
    if (IsStandIn(bytes, size)) return "it is tovrin-pack's stand-in, which only the virtual board runs";
    if (size < kMzHeaderSize) return "it is " + std::to_string(size) + " bytes, too short for an MZ header";
    // DOS takes either byte order of the signature.
    if (!((bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M'))) {
        return "it does not start with an MZ header";
    }
    const uint32_t lastPage = Le16(bytes, kMzLastPageBytes);
    const uint32_t pages = Le16(bytes, kMzPages);
    const uint32_t header = Le16(bytes, kMzHeaderParagraphs) * 16;
    if (pages == 0) return "its MZ header gives no pages";
    if (lastPage >= kMzPageSize) {
        return "its MZ header gives " + std::to_string(lastPage) + " bytes in the last page, at most 511";
    }
    const uint64_t end = static_cast<uint64_t>(pages) * kMzPageSize - (lastPage != 0 ? kMzPageSize - lastPage : 0);
    if (end > size) {
        return "its MZ header gives a program of " + std::to_string(end) + " bytes, but it holds " +
               std::to_string(size);
    }
    if (header < kMzHeaderSize) return "its MZ header is " + std::to_string(header) + " bytes, too short";
    if (header >= end) return "its MZ header of " + std::to_string(header) + " bytes leaves no load image";
    const uint64_t relocations = Le16(bytes, kMzRelocations);
    const uint64_t table = Le16(bytes, kMzRelocationTable);
    if (relocations != 0 && table + relocations * 4 > end) {
        return "its relocation table (" + std::to_string(relocations) + " entries at " + std::to_string(table) +
               ") lies beyond the program";
    }
    const uint64_t paragraphs = (end - header + 15) / 16 + Le16(bytes, kMzMinimumParagraphs) + kPspParagraphs;
    if (paragraphs > kDosMemoryParagraphs) {
        return "it needs " + std::to_string(paragraphs * 16 / 1024) + " KB of memory, more than DOS has below 640 KB";
    }
    return "";
}

}  // namespace tool

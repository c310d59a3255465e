// The load image of a DOS MZ executable: what DOS copies into memory, where
// it relocates segment words, and the entry registers from the header.
#ifndef TOVRIN_VBOARD_CPU_MZ_IMAGE_H
#define TOVRIN_VBOARD_CPU_MZ_IMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace vboard::cpu {

struct MzRelocation {
    uint16_t offset;
    uint16_t segment;  // relative to the load segment
};

struct MzImage {
    std::vector<uint8_t> image;  // the load image only: no header, nothing appended after it
    std::vector<MzRelocation> relocations;
    uint16_t minExtraParagraphs = 0;
    uint16_t maxExtraParagraphs = 0;
    uint16_t ss = 0;  // relative to the load segment
    uint16_t sp = 0;
    uint16_t cs = 0;  // relative to the load segment
    uint16_t ip = 0;

    // Paragraphs the load image occupies.
    uint32_t ImageParagraphs() const { return (static_cast<uint32_t>(image.size()) + 15) / 16; }
};

// Field offsets of the 28-byte MZ header.
constexpr uint32_t kMzSignature = 0x00;      // "MZ" (or "ZM")
constexpr uint32_t kMzLastPageBytes = 0x02;  // 0: the last page is full
constexpr uint32_t kMzPages = 0x04;          // 512-byte pages, the header included
constexpr uint32_t kMzRelocationCount = 0x06;
constexpr uint32_t kMzHeaderParagraphs = 0x08;
constexpr uint32_t kMzMinExtra = 0x0A;
constexpr uint32_t kMzMaxExtra = 0x0C;
constexpr uint32_t kMzSs = 0x0E;
constexpr uint32_t kMzSp = 0x10;
constexpr uint32_t kMzIp = 0x14;
constexpr uint32_t kMzCs = 0x16;
constexpr uint32_t kMzRelocationTable = 0x18;
constexpr uint32_t kMzHeaderSize = 0x1C;

// Reads the header, cuts the load image out of the file (data appended after
// the last page is left out) and reads the relocation table. False with a
// reason for a file DOS would refuse.
bool ParseMzImage(const std::vector<uint8_t>& file, MzImage& mz, std::string& error);

// Adds the load segment to every relocated word of `image` (the image as
// loaded at `loadSegment`).
void ApplyRelocations(const MzImage& mz, uint16_t loadSegment, std::vector<uint8_t>& image);

}  // namespace vboard::cpu

#endif

// MZ header decoding and relocation.
#include "vboard/cpu/mz_image.h"

#include "vboard/byte_order.h"

namespace vboard::cpu {

namespace {
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kParagraph = 16;
}  // namespace

bool ParseMzImage(const std::vector<uint8_t>& file, MzImage& mz, std::string& error) {
    const uint8_t* f = file.data();
    if (file.size() < kMzHeaderSize) {
        error = "too short for an MZ header";
        return false;
    }
    uint16_t signature = Le16(f, kMzSignature);
    if (signature != 0x5A4D && signature != 0x4D5A) {
        error = "not an MZ executable";
        return false;
    }
    uint16_t lastPageBytes = Le16(f, kMzLastPageBytes);
    uint16_t pages = Le16(f, kMzPages);
    uint32_t headerSize = Le16(f, kMzHeaderParagraphs) * kParagraph;
    if (pages == 0 || lastPageBytes >= kPageSize) {
        error = "bad page count in the MZ header";
        return false;
    }
    uint32_t loadEnd = static_cast<uint32_t>(pages) * kPageSize;
    if (lastPageBytes != 0) loadEnd -= kPageSize - lastPageBytes;
    if (headerSize < kMzHeaderSize || headerSize > loadEnd) {
        error = "the MZ header is larger than the load image";
        return false;
    }
    if (loadEnd > file.size()) {
        error = "the file ends inside its load image";
        return false;
    }
    uint16_t count = Le16(f, kMzRelocationCount);
    uint32_t table = Le16(f, kMzRelocationTable);
    if (count != 0 && table + static_cast<uint32_t>(count) * 4 > headerSize) {
        error = "the relocation table lies outside the MZ header";
        return false;
    }
    mz.image.assign(file.begin() + headerSize, file.begin() + loadEnd);
    mz.relocations.clear();
    for (uint32_t i = 0; i < count; ++i) {
        MzRelocation r{Le16(f, table + 4 * i), Le16(f, table + 4 * i + 2)};
        uint32_t at = static_cast<uint32_t>(r.segment) * kParagraph + r.offset;
        if (at + 2 > mz.image.size()) {
            error = "a relocation points outside the load image";
            return false;
        }
        mz.relocations.push_back(r);
    }
    mz.minExtraParagraphs = Le16(f, kMzMinExtra);
    mz.maxExtraParagraphs = Le16(f, kMzMaxExtra);
    mz.ss = Le16(f, kMzSs);
    mz.sp = Le16(f, kMzSp);
    mz.ip = Le16(f, kMzIp);
    mz.cs = Le16(f, kMzCs);
    return true;
}

void ApplyRelocations(const MzImage& mz, uint16_t loadSegment, std::vector<uint8_t>& image) {
    for (const MzRelocation& r : mz.relocations) {
        uint32_t at = static_cast<uint32_t>(r.segment) * kParagraph + r.offset;
        if (at + 2 > image.size()) continue;
        SetLe16(image.data(), at, static_cast<uint16_t>(Le16(image.data(), at) + loadSegment));
    }
}

}  // namespace vboard::cpu

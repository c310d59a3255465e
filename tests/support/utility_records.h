// The utility's own records, built and read from their documented layouts
// and never from the system's code: Place_Offset, PackTrailer, the packed
// file's 25-byte block, the DOSROM a "/ROM:" run writes, and the flash
// request with the name, GUID and attributes of its variable. A field
// outside its vector throws (std::out_of_range), which fails the test.
#ifndef TOVRIN_TESTS_SUPPORT_UTILITY_RECORDS_H
#define TOVRIN_TESTS_SUPPORT_UTILITY_RECORDS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <string>

#include "tests/support/bytes.h"

namespace layout {

constexpr size_t kPlaceOffset = 24;  // "$OFFSET$", imageOffset, a 12-byte label
constexpr size_t kPackTrailer = 32;  // "#QelZQ12", 01h, 20h, imageOffset, 17 zero bytes, check byte
constexpr size_t kPackedBlock = 25;  // behind the program in a packed file
constexpr size_t kRequestHeader = 9;
constexpr uint32_t kRomImageOffset = 24;  // the image's offset in a "/ROM:" DOSROM

}  // namespace layout

// A Place_Offset record: the label is cut to 12 bytes and padded with NULs.
inline Bytes PlaceOffsetRecord(uint32_t imageOffset, const char* label = "TOVRIN-V1") {
    Bytes bytes = Text("$OFFSET$");
    bytes.resize(layout::kPlaceOffset, 0);
    PutLe32At(bytes, 8, imageOffset);
    memcpy(&bytes[12], label, strnlen(label, 12));
    return bytes;
}

// A PackTrailer whose check byte is the plain 8-bit sum of bytes 0 to 30.
inline Bytes PackTrailerRecord(uint32_t imageOffset) {
    Bytes bytes = Text("#QelZQ12");
    bytes.resize(layout::kPackTrailer, 0);
    bytes[8] = 0x01;
    bytes[9] = 0x20;
    PutLe32At(bytes, 10, imageOffset);
    bytes[31] = SumOfBytes(bytes.data(), 31);
    return bytes;
}

// The 25-byte block that tovrin-pack writes behind the program: "$OFFSET$",
// four zero bytes, the tag "CRC32", the image's length and CRC-32.
inline Bytes DigestBlock(uint32_t imageLength, uint32_t crc32) {
    Bytes bytes = Text("$OFFSET$");
    bytes.resize(layout::kPackedBlock, 0);
    memcpy(&bytes[12], "CRC32", 5);
    PutLe32At(bytes, 17, imageLength);
    PutLe32At(bytes, 21, crc32);
    return bytes;
}

// The DOSROM a "/ROM:" run writes for `image`: the Place_Offset template
// with imageOffset 24, the image, a PackTrailer with offset 24.
inline Bytes ExpectedRomDosrom(const Bytes& image) {
    Bytes dosrom = PlaceOffsetRecord(layout::kRomImageOffset);
    dosrom.insert(dosrom.end(), image.begin(), image.end());
    const Bytes trailer = PackTrailerRecord(layout::kRomImageOffset);
    dosrom.insert(dosrom.end(), trailer.begin(), trailer.end());
    return dosrom;
}

// The utility's rule for its first Place_Offset, as a plain model over the
// file's bytes: a '$' that does not open a whole record makes the scan go on
// 24 bytes later. -1 when there is none.
inline long FirstPlaceOffset(const Bytes& file) {
    size_t i = 0;
    while (i < file.size()) {
        if (file[i] != '$') {
            ++i;
            continue;
        }
        if (file.size() - i >= layout::kPlaceOffset && memcmp(&file[i], "$OFFSET$", 8) == 0)
            return static_cast<long>(i);
        i += layout::kPlaceOffset;
    }
    return -1;
}

// ---- the flash request and its variable ----

constexpr char kRequestName[] = "QelZQUtility";
// The request path of the DOSROM the tests stage in C:\UTIL.
constexpr char kDosromPath[] = "\\UTIL\\DOSROM";
constexpr char kRequestGuidText[] = "BBD1FC96-035D-41E6-A79C-7C5F9DAC5108";
// The GUID in memory order (the board's vboard::Guid is the same type).
constexpr std::array<uint8_t, 16> kRequestGuid = {0x96, 0xFC, 0xD1, 0xBB, 0x5D, 0x03, 0xE6, 0x41,
                                                  0xA7, 0x9C, 0x7C, 0x5F, 0x9D, 0xAC, 0x51, 0x08};
constexpr uint32_t kRequestAttributes = 7;  // non-volatile, boot-service and runtime access

// The request record's fields.
struct FlashRequestFields {
    uint8_t version = 0;
    uint16_t flags = 0;
    uint8_t totalSize = 0;
    uint32_t imageOffset = 0;
    uint8_t reserved = 0;
    std::string path;  // the UCS-2 path as 8-bit text: "\UTIL\DOSROM"
};

// The record a run stores for these fields (as the firmware's flasher reads
// it): version 2, flags LE16, totalSize (the low 8 bits of 9 + 2n),
// imageOffset LE32, reserved 0, then the path's n characters in UCS-2.
inline Bytes EncodeFlashRequest(uint16_t flags, uint32_t imageOffset, const std::string& path) {
    Bytes bytes(layout::kRequestHeader + 2 * path.size(), 0);
    bytes[0] = 0x02;
    PutLe16At(bytes, 1, flags);
    bytes[3] = static_cast<uint8_t>(bytes.size());
    PutLe32At(bytes, 4, imageOffset);
    for (size_t i = 0; i < path.size(); ++i) bytes[layout::kRequestHeader + 2 * i] = static_cast<uint8_t>(path[i]);
    return bytes;
}

// Decodes the 9 header bytes and the UCS-2 path; false with `problem` when
// the record is malformed (the fields read so far are filled in).
inline bool DecodeFlashRequest(const Bytes& data, FlashRequestFields& fields, std::string& problem) {
    if (data.size() < layout::kRequestHeader) {
        problem = "request of " + std::to_string(data.size()) + " bytes is shorter than its header";
        return false;
    }
    if ((data.size() - layout::kRequestHeader) % 2 != 0) {
        problem = "request path is not whole UCS-2 units";
        return false;
    }
    fields.version = data[0];
    fields.flags = Le16At(&data[1]);
    fields.totalSize = data[3];
    fields.imageOffset = Le32At(&data[4]);
    fields.reserved = data[8];
    fields.path.clear();
    for (size_t i = layout::kRequestHeader; i < data.size(); i += 2) {
        if (data[i + 1] != 0 || data[i] == 0) {
            problem = "request path holds a unit that is not an 8-bit character";
            return false;
        }
        fields.path.push_back(static_cast<char>(data[i]));
    }
    if (fields.version != 2) {
        problem = "request version " + std::to_string(fields.version);
        return false;
    }
    if (fields.totalSize != static_cast<uint8_t>(data.size())) {
        problem =
            "request totalSize " + std::to_string(fields.totalSize) + " for " + std::to_string(data.size()) + " bytes";
        return false;
    }
    if (fields.reserved != 0) {
        problem = "request reserved byte is not 0";
        return false;
    }
    if (fields.flags & 0x7FC0) {
        problem = "request flags carry unused bits";
        return false;
    }
    return true;
}

#endif

// The flash request decoded for the tools.
#include "tools/common/request_view.h"

#include "app/flash_request.h"
#include "hostlib/text_forms.h"
#include "record/le.h"
#include "tools/common/request_flags.h"

namespace tool {

namespace {

using hostlib::Hex;

std::string Problem(const std::string& what) { return "flash request " + what; }

}  // namespace

bool DecodeFlashRequest(const std::vector<uint8_t>& data, FlashRequestView& view, std::vector<std::string>& problems) {
    if (data.size() < kFlashRequestHeaderSize) {
        problems.push_back(Problem("is " + std::to_string(data.size()) + " bytes, shorter than its 9-byte header"));
        return false;
    }
    // The header as the utility reads it back; the path below is all of it,
    // which a malformed record's description needs.
    FlashRequest unpacked;
    UnpackFlashRequest(data.data(), static_cast<uint32_t>(data.size()), unpacked);
    view = FlashRequestView();
    view.version = unpacked.version;
    view.flags = unpacked.flags;
    view.totalSize = unpacked.totalSize;
    view.imageOffset = unpacked.imageOffset;
    view.reserved = unpacked.reserved;
    view.totalSizeAgrees = view.totalSize == static_cast<uint8_t>(data.size());
    uint16_t known = 0;
    for (size_t i = 0; i < kFlagNameCount; ++i) {
        known = static_cast<uint16_t>(known | kFlagNames[i].bit);
        if (view.flags & kFlagNames[i].bit) view.options.push_back(kFlagNames[i].option);
    }
    view.unknownFlags = static_cast<uint16_t>(view.flags & ~known);

    const size_t pathBytes = data.size() - kFlashRequestPathOffset;
    view.pathLength = static_cast<uint32_t>(pathBytes / 2);
    bool wide = false;
    for (uint32_t i = 0; i < view.pathLength; ++i) {
        uint16_t unit = GetLe16(data.data(), static_cast<uint32_t>(kFlashRequestPathOffset + 2 * i));
        if (unit > 0xFF && !wide) {
            problems.push_back(Problem("path character " + std::to_string(i + 1) + " is " + Hex(unit, 4) +
                                       ", not an 8-bit character"));
            wide = true;
        }
        view.path.push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
    }

    if (view.version != kFlashRequestVersion)
        problems.push_back(
            Problem("version is " + Hex(view.version, 2) + ", expected " + Hex(kFlashRequestVersion, 2)));
    if (view.unknownFlags != 0) problems.push_back(Problem("flags carry unknown bits " + Hex(view.unknownFlags, 4)));
    if (!view.totalSizeAgrees) {
        problems.push_back(Problem("totalSize is " + Hex(view.totalSize, 2) + ", but the data size " +
                                   std::to_string(data.size()) + " gives " + Hex(data.size() & 0xFF, 2)));
    }
    if (view.reserved != 0) problems.push_back(Problem("reserved byte is " + Hex(view.reserved, 2) + ", expected 00h"));
    if (pathBytes % 2 != 0)
        problems.push_back(Problem("path has an odd number of bytes (" + std::to_string(pathBytes) + ")"));
    if (view.pathLength == 0) problems.push_back(Problem("path is empty"));
    return true;
}

}  // namespace tool

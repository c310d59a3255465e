// A stored flash request as the tools show it: the fields that
// UnpackFlashRequest (app/flash_request.h) reads, the option names of its
// flag bits, its whole path and each way in which it is not a record such as
// the utility writes (tovrin-inspect's problems; tovrin-vm's report).
#ifndef TOVRIN_TOOLS_COMMON_REQUEST_VIEW_H
#define TOVRIN_TOOLS_COMMON_REQUEST_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

namespace tool {

struct FlashRequestView {
    uint8_t version = 0;
    uint16_t flags = 0;
    std::vector<std::string> options;  // "/C", "/X", ... for the known bits set
    uint16_t unknownFlags = 0;
    uint8_t totalSize = 0;
    bool totalSizeAgrees = false;  // equals the data size modulo 256
    uint32_t imageOffset = 0;
    uint8_t reserved = 0;
    // Every whole UCS-2 unit, however many, as an 8-bit character ('?' for
    // one above FFh).
    std::string path;
    uint32_t pathLength = 0;
};

// Decodes the data of a stored QelZQUtility into `view`, adding a line to
// `problems` for each field that is not as the utility writes it. False, with
// its line, for data too short for the 9-byte header.
bool DecodeFlashRequest(const std::vector<uint8_t>& data, FlashRequestView& view, std::vector<std::string>& problems);

}  // namespace tool

#endif

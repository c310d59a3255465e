// The CRC-32 fold on the host: zlib's crc32.
#include <zlib.h>

#include "platform/platform.h"
#include "platform/scan_memory.h"

namespace platform {

uint32_t FoldCrc32(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    // zlib answers 0 for a null buffer, whatever the CRC so far.
    if (count == 0) return crc;
    return static_cast<uint32_t>(crc32(crc, bytes, count));
}

uint32_t FoldScanCrc32(uint32_t crc, ScanAddress at, uint32_t count) {
    return FoldCrc32(crc, reinterpret_cast<const uint8_t*>(at), count);
}

}  // namespace platform

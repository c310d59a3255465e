// The CRC-32 fold on DOS: the tables of crc32_tables.h.
#include "platform/dos/crc32_tables.h"
#include "platform/platform.h"

namespace platform {

// The fold's own order of XORs holds here too, so that it is inlined.
TOVRIN_CRC_KEEP_ORDER uint32_t FoldCrc32(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    return ~crc32_tables::Fold<crc32_tables::OrdinaryBytes>(~crc, bytes, count);
}

TOVRIN_CRC_KEEP_ORDER uint32_t FoldScanCrc32(uint32_t crc, ScanAddress at, uint32_t count) {
    return ~crc32_tables::Fold<crc32_tables::ScanBytes>(~crc, at, count);
}

}  // namespace platform

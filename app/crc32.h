// Crc32: the CRC-32 of zip and PNG (polynomial 04C11DB7h, reflected; initial
// value and final XOR FFFFFFFFh), folded in piece by piece, from ordinary
// memory or from the selected scan memory, by the platform door's fold.
#ifndef TOVRIN_APP_CRC32_H
#define TOVRIN_APP_CRC32_H

#include <stdint.h>

#include "platform/platform.h"     // FoldCrc32
#include "platform/scan_memory.h"  // FoldScanCrc32

class Crc32 {
public:
    Crc32() : crc_(0) {}

    // Folds in count bytes at `bytes`.
    void Add(const uint8_t* bytes, uint32_t count) { crc_ = platform::FoldCrc32(crc_, bytes, count); }
    // Folds in count bytes of the selected scan memory from `at` (a scan
    // address that ScanMemory::Select() gave, plus an offset).
    void AddScan(platform::ScanAddress at, uint32_t count) { crc_ = platform::FoldScanCrc32(crc_, at, count); }

    // The CRC-32 of every byte folded in so far.
    uint32_t Value() const { return crc_; }

private:
    uint32_t crc_;  // of the bytes folded in so far
};

#endif

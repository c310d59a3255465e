// Crc32: the CRC-32 of zip and PNG (polynomial 04C11DB7h, reflected; initial
// value and final XOR FFFFFFFFh), folded in piece by piece, from ordinary
// memory or from the selected scan memory.
#ifndef TOVRIN_APP_CRC32_H
#define TOVRIN_APP_CRC32_H

#include <stdint.h>

#include "platform/scan_memory.h"

class Crc32 {
public:
    Crc32() : state_(kInitial) {}

    // Folds in count bytes at `bytes`.
    void Add(const uint8_t* bytes, uint32_t count);
    // Folds in count bytes of the selected scan memory from `at` (a scan
    // address that ScanMemory::Select() gave, plus an offset).
    void AddScan(platform::ScanAddress at, uint32_t count);

    // The CRC-32 of every byte folded in so far.
    uint32_t Value() const { return state_ ^ kFinalXor; }

private:
    static constexpr uint32_t kInitial = 0xFFFFFFFF;
    static constexpr uint32_t kFinalXor = 0xFFFFFFFF;
    uint32_t state_;
};

#endif

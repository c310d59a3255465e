// StagedSum: a quick sum of a staged file's bytes, so that DOSROM as DOS
// reads it back can be compared with what was written.
#ifndef TOVRIN_APP_STAGED_SUM_H
#define TOVRIN_APP_STAGED_SUM_H

#include <stdint.h>

#include "platform/scan_memory.h"

// The bytes are taken as little-endian doublewords (the bytes of an
// unfinished last one kept apart) and added modulo 2^32, and the byte count
// is kept beside the sum. A lost block (zeros, or an earlier file's bytes in
// its place), a stale or a changed one moves the sum; two blocks that trade
// places do not, and nothing here resists an attacker: the digest checks the
// image. One addition per doubleword keeps it cheap enough to run on every
// byte written and again on every byte read back. The same bytes give the
// same sum however they are split up.
class StagedSum {
public:
    StagedSum() : sum_(0), count_(0), pending_(0) {}

    void Add(const uint8_t* bytes, uint32_t count);
    // count bytes of the selected scan memory from `at`.
    void AddScan(platform::ScanAddress at, uint32_t count);

    uint32_t Count() const { return count_; }
    // Equal sums of equal counts: the same bytes, as far as a sum can tell.
    bool operator==(const StagedSum& other) const {
        return count_ == other.count_ && sum_ == other.sum_ && pending_ == other.pending_;
    }
    bool operator!=(const StagedSum& other) const { return !(*this == other); }

private:
    void AddByte(uint32_t byte);

    uint32_t sum_;
    uint32_t count_;
    uint32_t pending_;  // the bytes of an unfinished doubleword, low byte first
};

#endif

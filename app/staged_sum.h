// StagedSum: a quick sum of a staged file's bytes, so that DOSROM as DOS
// reads it back can be compared with what was written.
#ifndef TOVRIN_APP_STAGED_SUM_H
#define TOVRIN_APP_STAGED_SUM_H

#include <stdint.h>

#include "platform/scan_memory.h"

// The bytes are taken as little-endian doublewords d1, d2, ... (the bytes
// of an unfinished last one kept apart); `low` is the sum of the d_i and `high` the sum of
// the running lows (Fletcher's form, modulo 2^32), and the byte count is
// kept beside them. A lost block (zeros, or an earlier file's bytes), a
// stale or a changed one moves `low`; a block moved to another place moves
// `high`. It is no defence against an attacker: the digest checks the
// image. The same bytes give the same sum however they are split up.
class StagedSum {
public:
    StagedSum() : low_(0), high_(0), count_(0), pending_(0) {}

    void Add(const uint8_t* bytes, uint32_t count);
    // count bytes of the selected scan memory from `at`.
    void AddScan(platform::ScanAddress at, uint32_t count);

    uint32_t Count() const { return count_; }
    // Equal sums of equal counts: the same bytes, as far as a sum can tell.
    bool operator==(const StagedSum& other) const;
    bool operator!=(const StagedSum& other) const { return !(*this == other); }

private:
    void AddByte(uint32_t byte);

    uint32_t low_;
    uint32_t high_;
    uint32_t count_;
    uint32_t pending_;  // the bytes of an unfinished doubleword, low byte first
};

#endif

// Generated files for the scan comparisons: random or near-signature bytes
// with '$', "$C", cut and whole identity records and Place_Offset records
// planted at random, around every 4 KB boundary and near the end.
#ifndef TOVRIN_TESTS_PERF_SCAN_FILES_H
#define TOVRIN_TESTS_PERF_SCAN_FILES_H

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "tests/perf/reference_scans.h"

namespace scanfiles {

using Bytes = std::vector<uint8_t>;

// Model names of the planted records, against the running "TVR-B450 GAMING".
const char* const kModels[] = {
    "TVR-B450 GAMING",   // the running model
    "tvr-b450 Gaming",   // the same ignoring case
    "TVR-B450 GAMING ",  // a trailing blank: no match
    "TVR-B450",          // a prefix: no match
    "TVR-X570 PRO",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",  // fills the field without a NUL
};

inline Bytes IdRecord(std::mt19937& rng, size_t model) {
    Bytes r(reference::kIdRecordSize);
    for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
    memcpy(r.data(), reference::kIdSignature, reference::kIdSignatureSize);
    memset(r.data() + reference::kModelNameOffset, 0, reference::kModelNameSize);
    memcpy(r.data() + reference::kModelNameOffset, kModels[model], strlen(kModels[model]));
    // versions on both sides of 1.50 and 1.70
    static const uint8_t kMajors[] = {0, 1, 1, 1, 1, 2, 0xFF};
    static const uint8_t kMinors[] = {0, 49, 50, 69, 70, 71, 0xFF};
    r[reference::kMajorOffset] = kMajors[rng() % 7];
    r[reference::kMinorOffset] = kMinors[rng() % 7];
    return r;
}

inline Bytes PlaceOffsetRecord(std::mt19937& rng) {
    Bytes r(reference::kPlaceOffsetSize);
    for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
    memcpy(r.data(), reference::kPlaceOffsetSignature, 8);
    return r;
}

// One of the things planted: whole records, cut ones, lone markers.
inline Bytes Piece(std::mt19937& rng) {
    switch (rng() % 10) {
    case 0:
    case 1:
        return IdRecord(rng, rng() % (sizeof kModels / sizeof kModels[0]));
    case 2: {  // the signature cut to 1..7 bytes, then something else
        Bytes sig(reference::kIdSignature, reference::kIdSignature + 1 + rng() % 7);
        sig.push_back(static_cast<uint8_t>('#'));
        return sig;
    }
    case 3:
        return {'$', 'C'};
    case 4:
        return {'$'};
    case 5:
        return PlaceOffsetRecord(rng);
    case 6: {  // a '$' 1..23 bytes ahead of a Place_Offset hides it
        Bytes r(1 + rng() % 23, static_cast<uint8_t>('x'));
        r[0] = '$';
        Bytes p = PlaceOffsetRecord(rng);
        r.insert(r.end(), p.begin(), p.end());
        return r;
    }
    case 7: {  // "$OFFSET$" cut short
        Bytes p(reference::kPlaceOffsetSignature, reference::kPlaceOffsetSignature + 1 + rng() % 7);
        p.push_back(static_cast<uint8_t>('#'));
        return p;
    }
    case 8: {  // a record straight after another's signature: they overlap
        Bytes r(reference::kIdSignature, reference::kIdSignature + 7);
        Bytes whole = IdRecord(rng, 0);
        r.insert(r.end(), whole.begin(), whole.end());
        return r;
    }
    default:
        return Bytes(1 + rng() % 8, static_cast<uint8_t>('$'));
    }
}

// Bytes drawn mostly from the signatures' own characters, so that partial
// matches are everywhere.
inline uint8_t NearSignatureByte(std::mt19937& rng) {
    static const char kAlphabet[] = "$$$$CCN1368OFSET\0\xFF";
    return static_cast<uint8_t>(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
}

// File number `seed`: its size, filler and planted pieces all follow from it.
inline Bytes Make(uint32_t seed) {
    std::mt19937 rng(seed);
    size_t size;
    switch (rng() % 4) {
    case 0:
        size = rng() % 200;  // shorter than a block, down to empty
        break;
    case 1:
        size = 4096 * (1 + rng() % 6) + (rng() % 161) - 80;  // around a block's end
        break;
    case 2:
        size = rng() % 40000;
        break;
    default:
        size = 40000 + rng() % 40000;  // several blocks
        break;
    }
    Bytes file(size);
    bool nearSignature = rng() % 3 == 0;
    uint32_t dollarPerMille = rng() % 4 == 0 ? 0 : rng() % 300;
    for (uint8_t& b : file) {
        if (nearSignature) {
            b = NearSignatureByte(rng);
        } else {
            b = static_cast<uint8_t>(rng());
            if (rng() % 1000 < dollarPerMille) b = '$';
        }
    }
    if (size == 0) return file;
    auto plant = [&](size_t at, const Bytes& piece) {
        for (size_t i = 0; i < piece.size() && at + i < file.size(); ++i) file[at + i] = piece[i];
    };
    size_t pieces = size / 300 + rng() % 4;
    for (size_t i = 0; i < pieces; ++i) plant(rng() % size, Piece(rng));
    // Across every 4 KB boundary (the blocks are whole multiples of it) and
    // within a record's length of the end.
    for (size_t boundary = 4096; boundary < size + 80; boundary += 4096) {
        if (rng() % 2 == 0) continue;
        size_t back = rng() % 80;
        if (back <= boundary) plant(boundary - back, Piece(rng));
    }
    for (int i = 0; i < 2; ++i) {
        size_t back = 1 + rng() % 80;
        if (back <= size) plant(size - back, Piece(rng));
    }
    return file;
}

}  // namespace scanfiles

#endif

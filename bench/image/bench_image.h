// The benchmarks' flash image: the identity scan's worst case, with '$' and
// "$C" bytes all through it, decoy records of other models, cut signatures,
// and records of the default board's model spread to the end (the last one
// is new enough, so the default board accepts the image).
#ifndef TOVRIN_BENCH_IMAGE_BENCH_IMAGE_H
#define TOVRIN_BENCH_IMAGE_BENCH_IMAGE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "firmware/bios_id_record.h"
#include "tests/support/records.h"  // SampleIdRecord

namespace benchimage {

constexpr uint32_t kMegabyte = 1u << 20;
constexpr uint32_t kDollarEvery = 48;    // a '$' per 48 bytes on average
constexpr uint32_t kDollarCEvery = 256;  // a "$C" that opens a candidate
constexpr uint32_t kCutSignatureEvery = 16 * 1024;
constexpr uint32_t kDecoyEvery = 64 * 1024;
constexpr uint32_t kRecordEvery = kMegabyte;
// The default board: model "TVR-B450 GAMING", accepts 1.50 and up.
constexpr char kBoardModel[] = "TVR-B450 GAMING";

inline void PutRecord(std::vector<uint8_t>& image, uint32_t at, const char* model, uint8_t major, uint8_t minor) {
    Plant(image, at, SampleIdRecord(model, major, minor));
}

// `size` bytes (at least 2 MB for the whole layout), the same every time.
inline std::vector<uint8_t> Make(uint32_t size) {
    uint32_t state = 0x2545F491u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(next() >> 24);
    for (uint32_t i = 0; i < size / kDollarEvery; ++i) image[next() % size] = '$';
    for (uint32_t i = 0; i < size / kDollarCEvery; ++i) {
        uint32_t at = next() % (size - 1);
        image[at] = '$';
        image[at + 1] = 'C';
    }
    // Signatures cut short: "$CN1368" and a byte that is not '$'.
    for (uint32_t at = kCutSignatureEvery / 2; at + 8 <= size; at += kCutSignatureEvery) {
        memcpy(&image[at], kBiosIdSignature, 7);
        image[at + 7] = '#';
    }
    // Records of another model, and of this one with a trailing blank (no match).
    for (uint32_t at = kDecoyEvery / 3; at + kBiosIdRecordSize <= size; at += kDecoyEvery) {
        PutRecord(image, at, (at / kDecoyEvery) % 2 == 0 ? "TVR-X570 PRO" : "TVR-B450 GAMING ", 9, 99);
    }
    // Matching records, every other one below the minimum, some in lower case.
    uint32_t n = 0;
    for (uint32_t at = kRecordEvery / 2; at + kBiosIdRecordSize <= size; at += kRecordEvery, ++n) {
        bool low = n % 2 == 1;
        PutRecord(image, at, n % 3 == 2 ? "tvr-b450 gaming" : kBoardModel, 1, low ? 40 : 70);
    }
    // The last word: new enough.
    PutRecord(image, size - kBiosIdRecordSize - 100, kBoardModel, 1, 70);
    return image;
}

}  // namespace benchimage

#endif

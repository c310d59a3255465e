// tovrin-bench-image: a flash image that is the identity scan's worst case:
// '$' and "$C" bytes all through it, decoy records of other models, cut
// signatures, and records of the default board's model spread to the end.
//   tovrin-bench-image SIZE_MB OUTPUT
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "firmware/bios_id_record.h"

namespace {

constexpr uint32_t kMegabyte = 1u << 20;
constexpr uint32_t kDollarEvery = 48;       // a '$' per 48 bytes on average
constexpr uint32_t kDollarCEvery = 256;     // a "$C" that opens a candidate
constexpr uint32_t kCutSignatureEvery = 16 * 1024;
constexpr uint32_t kDecoyEvery = 64 * 1024;
constexpr uint32_t kRecordEvery = kMegabyte;
// The default board: model "TVR-B450 GAMING", accepts 1.50 and up.
constexpr char kBoardModel[] = "TVR-B450 GAMING";

uint32_t gState = 0x2545F491u;
uint32_t Next() {
    gState ^= gState << 13;
    gState ^= gState >> 17;
    gState ^= gState << 5;
    return gState;
}

void PutRecord(std::vector<uint8_t>& image, uint32_t at, const char* model, uint8_t major, uint8_t minor) {
    BiosIdRecord r{};
    memcpy(r.signature, kBiosIdSignature, kBiosIdSignatureSize);
    r.version = 2;
    r.size = static_cast<uint8_t>(kBiosIdRecordSize);
    memcpy(r.modelName, model, strlen(model));
    r.phaseCode = 'P';
    r.majorVersion = major;
    r.minorVersion = minor;
    r.revision = '0';
    r.year = 2021;
    r.month = 3;
    r.day = 3;
    memcpy(r.tag, "AB12C", kTagSize);
    r.minMajor = 1;
    r.minMinor = 50;
    r.SetCheckSum();
    r.Pack(image.data() + at);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tovrin-bench-image SIZE_MB OUTPUT\n");
        return 2;
    }
    long megabytes = strtol(argv[1], nullptr, 10);
    if (megabytes < 1 || megabytes > 2048) {
        fprintf(stderr, "tovrin-bench-image: SIZE_MB must be 1 to 2048\n");
        return 2;
    }
    uint32_t size = static_cast<uint32_t>(megabytes) * kMegabyte;
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
        uint32_t x = Next();
        memcpy(&image[i], &x, 4);
    }
    for (uint32_t i = 0; i < size / kDollarEvery; ++i) image[Next() % size] = '$';
    for (uint32_t i = 0; i < size / kDollarCEvery; ++i) {
        uint32_t at = Next() % (size - 1);
        image[at] = '$';
        image[at + 1] = 'C';
    }
    // Signatures cut short: "$CN1368" and a byte that is not '$'.
    for (uint32_t at = kCutSignatureEvery / 2; at + 8 <= size; at += kCutSignatureEvery) {
        memcpy(&image[at], kBiosIdSignature, 7);
        image[at + 7] = '#';
    }
    // Records of other models, and of this model in lower case (still a match).
    for (uint32_t at = kDecoyEvery / 3; at + kBiosIdRecordSize <= size; at += kDecoyEvery) {
        PutRecord(image, at, (at / kDecoyEvery) % 2 == 0 ? "TVR-X570 PRO" : "TVR-B450 GAMING ", 9, 99);
    }
    // Matching records, every other one below the minimum: the last one,
    // near the end of the image, is new enough, so the run stages.
    uint32_t n = 0;
    for (uint32_t at = kRecordEvery / 2; at + kBiosIdRecordSize <= size; at += kRecordEvery, ++n) {
        bool low = n % 2 == 1;
        PutRecord(image, at, n % 3 == 2 ? "tvr-b450 gaming" : kBoardModel, 1, low ? 40 : 70);
    }
    PutRecord(image, size - kBiosIdRecordSize - 100, kBoardModel, 1, 70);

    FILE* out = fopen(argv[2], "wb");
    if (out == nullptr || fwrite(image.data(), 1, size, out) != size || fclose(out) != 0) {
        fprintf(stderr, "tovrin-bench-image: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}

// The file scans as plain byte loops over a stream, one fgetc at a time with
// the short seeks back: the reference the block scans must agree with, and
// the "before" figure of the benchmarks.
#ifndef TOVRIN_TESTS_PERF_REFERENCE_SCANS_H
#define TOVRIN_TESTS_PERF_REFERENCE_SCANS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace reference {

constexpr uint32_t kIdRecordSize = 64;
constexpr char kIdSignature[] = "$CN1368$";
constexpr uint32_t kIdSignatureSize = 8;
constexpr uint32_t kModelNameOffset = 10;
constexpr uint32_t kModelNameSize = 32;
constexpr uint32_t kMajorOffset = 43;
constexpr uint32_t kMinorOffset = 44;
constexpr uint32_t kPlaceOffsetSize = 24;
constexpr char kPlaceOffsetSignature[] = "$OFFSET$";

// One candidate of the identity scan: where its '$' lies and the bytes read
// from there (64, or fewer at the end of the file).
struct Candidate {
    uint32_t offset;
    std::vector<uint8_t> bytes;
    bool operator==(const Candidate& o) const { return offset == o.offset && bytes == o.bytes; }
};

// Read a byte; at a '$' read the next; not 'C': step back one and go on;
// 'C': step back two, read 64 bytes, report them when they open with the
// signature, and go on from the byte after the '$'.
inline std::vector<Candidate> IdCandidates(FILE* file) {
    std::vector<Candidate> found;
    fseek(file, 0, SEEK_SET);
    uint8_t candidate[kIdRecordSize];
    for (;;) {
        int c = fgetc(file);
        if (c == EOF) break;
        if (c != '$') continue;
        c = fgetc(file);
        if (c == EOF) break;
        if (c != 'C') {
            fseek(file, -1, SEEK_CUR);
            continue;
        }
        fseek(file, -2, SEEK_CUR);
        long offset = ftell(file);
        size_t got = fread(candidate, 1, kIdRecordSize, file);
        if (got >= kIdSignatureSize && memcmp(candidate, kIdSignature, kIdSignatureSize) == 0) {
            found.push_back({static_cast<uint32_t>(offset), std::vector<uint8_t>(candidate, candidate + got)});
        }
        fseek(file, 1 - static_cast<long>(got), SEEK_CUR);
    }
    return found;
}

// The model and version rules over the candidates: 0 Compatible,
// 1 VersionTooLow, 2 NoMatchingModel.
inline int Verdict(const std::vector<Candidate>& candidates, int minMajor, int minMinor, const std::string& model) {
    int result = 2;
    for (const Candidate& c : candidates) {
        if (c.bytes.size() != kIdRecordSize) continue;
        uint8_t image[kModelNameSize];
        uint8_t current[kModelNameSize] = {};
        memcpy(image, c.bytes.data() + kModelNameOffset, kModelNameSize);
        for (size_t i = 0; i < model.size() && i < kModelNameSize && model[i] != 0; ++i) current[i] = model[i];
        bool same = true;
        for (size_t i = 0; i < kModelNameSize; ++i) {
            uint8_t a = image[i] >= 'a' && image[i] <= 'z' ? image[i] - 32 : image[i];
            uint8_t b = current[i] >= 'a' && current[i] <= 'z' ? current[i] - 32 : current[i];
            if (a != b) {
                same = false;
                break;
            }
            if (a == 0) break;
        }
        if (!same) continue;
        int major = c.bytes[kMajorOffset];
        int minor = c.bytes[kMinorOffset];
        result = major > minMajor || (major == minMajor && minor >= minMinor) ? 0 : 1;
    }
    return result;
}

// The first Place_Offset: at each '$' step back one and read 24 bytes; a
// record ends the scan, anything else goes on after the 24 bytes. Fills the
// record's bytes and the file position after it.
inline bool PlaceOffset(FILE* file, uint8_t* record, long& positionAfter) {
    fseek(file, 0, SEEK_SET);
    for (;;) {
        int c = fgetc(file);
        if (c == EOF) return false;
        if (c != '$') continue;
        fseek(file, -1, SEEK_CUR);
        size_t got = fread(record, 1, kPlaceOffsetSize, file);
        if (got == kPlaceOffsetSize && memcmp(record, kPlaceOffsetSignature, 8) == 0) {
            positionAfter = ftell(file);
            return true;
        }
    }
}

}  // namespace reference

#endif

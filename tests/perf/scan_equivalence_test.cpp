// The block scans against the byte loops: on many generated files the
// identity scan reports the same candidates and the check the same verdicts,
// the template scan the same record; each byte is read from the stream once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/block_scanner.h"
#include "app/pack_format.h"
#include "app/rom_check.h"
#include "tests/perf/failing_allocations.h"
#include "tests/perf/reference_scans.h"
#include "tests/perf/scan_files.h"
#include "tests/support/files.h"            // TempFile, MemoryFile
#include "tests/support/utility_records.h"  // PlaceOffsetRecord
#include "text/string.h"

namespace {

using reference::Candidate;
using scanfiles::Bytes;

constexpr uint32_t kFiles = 800;

std::vector<Candidate> ReferenceCandidates(const Bytes& bytes) {
    MemoryFile file(bytes);
    EXPECT_NE(file.Get(), nullptr);
    return file.Get() != nullptr ? reference::IdCandidates(file.Get()) : std::vector<Candidate>();
}

struct ReferencePlace {
    bool found = false;
    uint8_t record[kPlaceOffsetSize] = {};
    long after = -1;
};

ReferencePlace ReferencePlaceOffset(const Bytes& bytes) {
    MemoryFile file(bytes);
    ReferencePlace r;
    EXPECT_NE(file.Get(), nullptr);
    if (file.Get() != nullptr) r.found = reference::PlaceOffset(file.Get(), r.record, r.after);
    return r;
}

void Collect(void* context, uint32_t offset, const uint8_t* bytes, uint32_t length) {
    static_cast<std::vector<Candidate>*>(context)->push_back({offset, std::vector<uint8_t>(bytes, bytes + length)});
}

std::vector<Candidate> Scanned(FILE* file) {
    std::vector<Candidate> seen;
    EXPECT_TRUE(ScanIdRecords(file, Collect, &seen));
    return seen;
}

struct Rule {
    int16_t minMajor;
    int16_t minMinor;
    const char* model;
};

const Rule kRules[] = {
    {1, 50, "TVR-B450 GAMING"}, {1, 70, "TVR-B450 GAMING"}, {2, 0, "tvr-b450 gaming"},
    {0, 0, "TVR-X570 PRO"},     {1, 50, "TVR-B450"},        {0, 0, "abcdefghijklmnopqrstuvwxyz0123456789"},
};

TEST(ScanEquivalence, IdentityCandidatesAndVerdictsEqualTheByteLoop) {
    size_t candidates = 0;
    size_t decided = 0;
    for (uint32_t seed = 0; seed < kFiles; ++seed) {
        const Bytes bytes = scanfiles::Make(seed);
        SCOPED_TRACE("file " + std::to_string(seed) + ", " + std::to_string(bytes.size()) + " bytes");
        TempFile file(bytes);
        ASSERT_NE(file.Get(), nullptr);
        const std::vector<Candidate> expected = ReferenceCandidates(bytes);
        ASSERT_EQ(Scanned(file.Get()), expected);
        candidates += expected.size();
        for (const Rule& r : kRules) {
            int verdict = reference::Verdict(expected, r.minMajor, r.minMinor, r.model);
            EXPECT_EQ(static_cast<int>(CheckRomCompatibility(file.Get(), r.minMajor, r.minMinor, String(r.model))),
                      verdict)
                << r.model << " " << r.minMajor << "." << r.minMinor;
            decided += verdict != 2;
        }
    }
    // The files hold what they are meant to.
    EXPECT_GT(candidates, kFiles);
    EXPECT_GT(decided, kFiles / 4);
}

TEST(ScanEquivalence, PlaceOffsetEqualsTheByteLoop) {
    size_t found = 0;
    for (uint32_t seed = 0; seed < kFiles; ++seed) {
        const Bytes bytes = scanfiles::Make(seed);
        SCOPED_TRACE("file " + std::to_string(seed) + ", " + std::to_string(bytes.size()) + " bytes");
        TempFile file(bytes);
        ASSERT_NE(file.Get(), nullptr);
        const ReferencePlace expected = ReferencePlaceOffset(bytes);
        Place_Offset record{};
        ASSERT_EQ(FindPlaceOffsetInFile(file.Get(), record), expected.found);
        if (!expected.found) continue;
        ++found;
        uint8_t packed[kPlaceOffsetSize];
        record.Pack(packed);
        EXPECT_EQ(memcmp(packed, expected.record, kPlaceOffsetSize), 0);
        EXPECT_EQ(ftell(file.Get()), expected.after);
    }
    EXPECT_GT(found, kFiles / 4);
}

// Hand-made files for the places where a block scan could go wrong.
struct EdgeCase {
    const char* name;
    size_t size;
    std::vector<std::pair<size_t, Bytes>> pieces;
};

Bytes Record() {
    std::mt19937 rng(7);
    return scanfiles::IdRecord(rng, 0);
}

std::vector<EdgeCase> EdgeCases() {
    const Bytes record = Record();
    const Bytes place = PlaceOffsetRecord(0x04030201, "LABEL-LABEL!");
    std::vector<EdgeCase> cases;
    for (size_t boundary : {4096u, 8192u, 16384u, 24576u, 32768u, 49152u, 65536u}) {
        // Every place of the record against the identity scan's one-in-eight
        // samples, and the template's edges.
        for (size_t back : {0u,  1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  10u, 11u,
                            12u, 13u, 14u, 15u, 23u, 24u, 25u, 62u, 63u, 64u, 65u}) {
            std::string at = std::to_string(boundary) + "-" + std::to_string(back);
            cases.push_back({"record", boundary + 200, {{boundary - back, record}}});
            cases.push_back({"place", boundary + 200, {{boundary - back, place}}});
            // a '$' just ahead of the record, across the boundary
            cases.push_back(
                {"dollar-place", boundary + 200, {{boundary - back, Text("$")}, {boundary - back + 5, place}}});
            cases.push_back(
                {"dollar-record", boundary + 200, {{boundary - back, Text("$$")}, {boundary - back + 2, record}}});
            // the file ends within the record
            cases.push_back({"cut-record", boundary, {{boundary - back, record}}});
            cases.push_back({"cut-place", boundary, {{boundary - back, place}}});
        }
    }
    for (size_t at = 0; at < 9; ++at) {
        cases.push_back({"record at the start", 200, {{at, record}}});
        cases.push_back({"signature at the end", 100 + at, {{92 + at, Text("$CN1368$")}}});
    }
    // Bytes of the signature on every side of one, and a run of near misses.
    cases.push_back({"signature bytes around", 4200, {{4090, Text("CN1368$CN1368$$CN1368$C")}}});
    cases.push_back({"near misses", 6000, {}});
    for (size_t at = 1; at + 16 <= 6000; at += 21) {
        cases.back().pieces.push_back({at, Text("$CN1368#$CN136$$$CN1368")});
    }
    cases.push_back({"all-dollars", 30000, {{0, Bytes(30000, '$')}}});
    cases.push_back({"all-signatures", 20000, {}});
    for (size_t at = 0; at + 8 <= 20000; at += 7) cases.back().pieces.push_back({at, Text("$CN1368$")});
    return cases;
}

Bytes Build(const EdgeCase& c) {
    Bytes bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 131) % 251) == '$' ? 0 : (i * 131) % 251;
    for (const auto& p : c.pieces) {
        for (size_t i = 0; i < p.second.size() && p.first + i < bytes.size(); ++i) bytes[p.first + i] = p.second[i];
    }
    return bytes;
}

TEST(ScanEquivalence, RecordsAtBlockBoundariesAndTheEnd) {
    for (const EdgeCase& c : EdgeCases()) {
        const Bytes bytes = Build(c);
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.pieces.empty() ? 0 : c.pieces[0].first) + " in " +
                     std::to_string(c.size));
        TempFile file(bytes);
        ASSERT_NE(file.Get(), nullptr);
        EXPECT_EQ(Scanned(file.Get()), ReferenceCandidates(bytes));
        const ReferencePlace expected = ReferencePlaceOffset(bytes);
        Place_Offset record{};
        ASSERT_EQ(FindPlaceOffsetInFile(file.Get(), record), expected.found);
        if (expected.found) {
            uint8_t packed[kPlaceOffsetSize];
            record.Pack(packed);
            EXPECT_EQ(memcmp(packed, expected.record, kPlaceOffsetSize), 0);
            EXPECT_EQ(ftell(file.Get()), expected.after);
        }
    }
}

// The pattern search's tables are shared: two scanners whose searches take
// turns each find their own pattern, and only it.
TEST(ScanEquivalence, ScannersTakingTurnsFindTheirOwnPatterns) {
    const char* const patterns[] = {"$CN1368$", "$OFFSET$"};
    Bytes bytes = scanfiles::Make(7);
    bytes.resize(100000);
    std::vector<uint32_t> planted[2];
    for (uint32_t at = 1000, i = 0; at + 8 <= bytes.size(); at += 9001, ++i) {
        memcpy(&bytes[at], patterns[i % 2], 8);
        planted[i % 2].push_back(at);
    }
    TempFile first(bytes);
    TempFile second(bytes);
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_NE(second.Get(), nullptr);
    BlockScanner a(first.Get(), 4096, 8);
    BlockScanner b(second.Get(), 4096, 8);
    ASSERT_TRUE(a.Ready() && b.Ready() && a.Rewind() && b.Rewind());
    a.SetPattern(reinterpret_cast<const uint8_t*>(patterns[0]));
    b.SetPattern(reinterpret_cast<const uint8_t*>(patterns[1]));
    std::vector<uint32_t> found[2];
    BlockScanner* scanners[] = {&a, &b};
    for (bool more[] = {true, true}; more[0] || more[1];) {
        for (int i = 0; i < 2; ++i) {
            uint32_t offset;
            const uint8_t* at;
            uint32_t length;
            if (!more[i]) continue;
            more[i] = scanners[i]->FindNextPattern(offset, at, length);
            if (!more[i]) continue;
            found[i].push_back(offset);
            scanners[i]->Advance(1);
        }
    }
    // The filler may hold a pattern of its own: every planted one is found,
    // and each find is that scanner's pattern.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(patterns[i]);
        for (uint32_t at : planted[i]) EXPECT_NE(std::find(found[i].begin(), found[i].end(), at), found[i].end()) << at;
        for (uint32_t at : found[i]) EXPECT_EQ(memcmp(&bytes[at], patterns[i], 8), 0) << at;
    }
}

// With less memory the identity scan takes a smaller block, and without any
// block both scans fall back to the byte loop: the results stay the same.
TEST(ScanEquivalence, WithLessMemoryTheResultsStayTheSame) {
    struct Step {
        const char* name;
        int failures;  // allocations that fail, the first ones of the call
    };
    const Step kIdentitySteps[] = {{"41 KB block", 1}, {"32 KB block", 2}, {"4 KB block", 3}, {"byte loop", 4}};
    for (uint32_t seed = 0; seed < 100; ++seed) {
        const Bytes bytes = scanfiles::Make(seed);
        SCOPED_TRACE("file " + std::to_string(seed));
        TempFile file(bytes);
        ASSERT_NE(file.Get(), nullptr);
        const std::vector<Candidate> expected = ReferenceCandidates(bytes);
        for (const Step& step : kIdentitySteps) {
            SCOPED_TRACE(step.name);
            std::vector<Candidate> seen;
            {
                FailingAllocations fail(step.failures);
                EXPECT_TRUE(ScanIdRecords(file.Get(), Collect, &seen));
                EXPECT_EQ(fail.Failed(), step.failures);
            }
            EXPECT_EQ(seen, expected);
        }

        const ReferencePlace place = ReferencePlaceOffset(bytes);
        Place_Offset record{};
        bool found;
        {
            FailingAllocations noBlock(1);
            found = FindPlaceOffsetInFile(file.Get(), record);
            EXPECT_EQ(noBlock.Failed(), 1);
        }
        ASSERT_EQ(found, place.found);
        if (found) {
            uint8_t packed[kPlaceOffsetSize];
            record.Pack(packed);
            EXPECT_EQ(memcmp(packed, place.record, kPlaceOffsetSize), 0);
            EXPECT_EQ(ftell(file.Get()), place.after);
        }
    }
}

// A stream that counts what is read from beneath it: the stdio buffer's
// refills, each seek's re-read included.
struct CountingSource {
    const Bytes* bytes;
    size_t position = 0;
    size_t bytesRead = 0;
    size_t reads = 0;
};

ssize_t CountingRead(void* cookie, char* out, size_t size) {
    CountingSource& s = *static_cast<CountingSource*>(cookie);
    size_t n = s.position < s.bytes->size() ? std::min(size, s.bytes->size() - s.position) : 0;
    memcpy(out, s.bytes->data() + s.position, n);
    s.position += n;
    s.bytesRead += n;
    ++s.reads;
    return static_cast<ssize_t>(n);
}

int CountingSeek(void* cookie, off64_t* offset, int whence) {
    CountingSource& s = *static_cast<CountingSource*>(cookie);
    off64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<off64_t>(s.position)
                                        : static_cast<off64_t>(s.bytes->size());
    if (base + *offset < 0) return -1;
    s.position = static_cast<size_t>(base + *offset);
    *offset = static_cast<off64_t>(s.position);
    return 0;
}

FILE* OpenCounting(CountingSource& source) {
    cookie_io_functions_t io = {CountingRead, nullptr, CountingSeek, nullptr};
    return fopencookie(&source, "rb", io);
}

TEST(ScanEquivalence, TheIdentityScanReadsEachByteOnceInBlocks) {
    // Dense with '$' and "$C": the byte loop's seeks back make the stream
    // read much of it again.
    Bytes bytes = scanfiles::Make(3);
    bytes.resize(300000);
    std::mt19937 rng(5);
    for (size_t i = 0; i < bytes.size(); i += 1 + rng() % 40) bytes[i] = '$';
    for (size_t i = 0; i + 1 < bytes.size(); i += 1 + rng() % 200) {
        bytes[i] = '$';
        bytes[i + 1] = 'C';
    }
    CountingSource blocks{&bytes};
    FILE* file = OpenCounting(blocks);
    ASSERT_NE(file, nullptr);
    std::vector<Candidate> seen;
    EXPECT_TRUE(ScanIdRecords(file, Collect, &seen));
    fclose(file);
    EXPECT_LE(blocks.bytesRead, bytes.size());
    // whole blocks, not a stream refill per byte or per seek
    EXPECT_LE(blocks.reads, bytes.size() / 4096 + 2);

    CountingSource bytewise{&bytes};
    file = OpenCounting(bytewise);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(reference::IdCandidates(file), seen);
    fclose(file);
    EXPECT_GT(bytewise.reads, blocks.reads * 10);
}

}  // namespace

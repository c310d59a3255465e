// The file scans and the copy over in-memory streams: the identity scan on
// a 64 MB image (the benchmark image, random bytes, and the worst cases for
// the probe: all '$', all '8'), a plain byte loop beside it, the template
// scan and the copy.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/pack_format.h"
#include "app/rom_check.h"
#include "app/staging.h"
#include "bench/image/bench_image.h"
#include "tests/perf/reference_scans.h"
#include "text/string.h"

namespace {

constexpr uint32_t kImageSize = 64u << 20;

enum Content { kBenchImage, kRandom, kAllDollars, kAllEights };

const std::vector<uint8_t>& Image(int content) {
    static std::vector<uint8_t> images[4];
    std::vector<uint8_t>& image = images[content];
    if (!image.empty()) return image;
    switch (content) {
    case kBenchImage:
        image = benchimage::Make(kImageSize);
        break;
    case kRandom: {
        image.resize(kImageSize);
        uint32_t x = 1;
        for (uint8_t& b : image) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        break;
    }
    case kAllDollars:
        image.assign(kImageSize, '$');
        break;
    default:
        image.assign(kImageSize, '8');
        break;
    }
    return image;
}

// A read-only stream over the bytes.
class MemoryFile {
public:
    explicit MemoryFile(const std::vector<uint8_t>& bytes)
        : file_(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb")) {}
    ~MemoryFile() {
        if (file_ != nullptr) fclose(file_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* Get() const { return file_; }

private:
    FILE* file_;
};

void CountCandidate(void* context, uint32_t, const uint8_t*, uint32_t) { ++*static_cast<uint32_t*>(context); }

void BM_ScanIdRecords(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image(static_cast<int>(state.range(0)));
    MemoryFile file(image);
    uint32_t candidates = 0;
    for (auto _ : state) {
        candidates = 0;
        ScanIdRecords(file.Get(), CountCandidate, &candidates);
    }
    state.counters["candidates"] = candidates;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ScanIdRecords)
    ->ArgName("content")
    ->Arg(kBenchImage)
    ->Arg(kRandom)
    ->Arg(kAllDollars)
    ->Arg(kAllEights)
    ->Unit(benchmark::kMillisecond);

void BM_CheckRomCompatibility(benchmark::State& state) {
    MemoryFile file(Image(kBenchImage));
    const String model("TVR-B450 GAMING");
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckRomCompatibility(file.Get(), 1, 50, model));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_CheckRomCompatibility)->Unit(benchmark::kMillisecond);

// A plain byte loop over the same image, for comparison with the block scan.
void BM_ByteLoopScan(benchmark::State& state) {
    MemoryFile file(Image(kBenchImage));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::IdCandidates(file.Get()).size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_ByteLoopScan)->Unit(benchmark::kMillisecond)->Iterations(2);

// The template scan over a packed file's start: 30 KB of program, with '$'
// bytes in it, before the template.
void BM_FindPlaceOffsetInFile(benchmark::State& state) {
    std::vector<uint8_t> packed(Image(kBenchImage).begin(), Image(kBenchImage).begin() + (1u << 20));
    for (uint8_t& b : packed) b = b == '$' ? 0 : b;
    for (size_t i = 0; i < 30000; i += 97) packed[i] = '$';
    memcpy(&packed[30000], kPlaceOffsetTemplate, kPlaceOffsetSize);
    MemoryFile file(packed);
    for (auto _ : state) {
        Place_Offset record;
        benchmark::DoNotOptimize(FindPlaceOffsetInFile(file.Get(), record));
    }
}
BENCHMARK(BM_FindPlaceOffsetInFile)->Unit(benchmark::kMicrosecond);

// The copy of 64 MB to /dev/null: the chunked reads and writes alone.
void BM_CopyFileContents(benchmark::State& state) {
    MemoryFile file(Image(kRandom));
    FILE* sink = fopen("/dev/null", "wb");
    for (auto _ : state) {
        benchmark::DoNotOptimize(CopyFileContents(file.Get(), sink, kImageSize));
    }
    if (sink != nullptr) fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_CopyFileContents)->Unit(benchmark::kMillisecond);

}  // namespace

// FindPhysPattern over the 128 KB firmware region of the default virtual
// board: the identity record's search as the utility runs it, a search that
// finds nothing, and the byte reads beneath them.
#include <benchmark/benchmark.h>

#include "hw/hardware_io.h"
#include "vboard/board.h"
#include "vboard/profile.h"

namespace {

constexpr uint32_t kRegionStart = 0xE0000;
constexpr uint32_t kRegionLength = 0x20000;
const uint8_t kIdentitySignature[] = {'$', 'C', 'N', '1', '3', '6', '8', '$'};
const uint8_t kAbsent[] = {'$', 'N', 'O', 'N', 'E', '$', '$', '$'};

struct DefaultBoard {
    DefaultBoard() : board(vboard::DefaultProfile()), active(board) {}
    vboard::Board board;
    vboard::ActiveBoard active;
    HardwareIo io;
};

DefaultBoard& Board() {
    static DefaultBoard b;
    return b;
}

// Occurrence 0, 1, ... until none is left, as the identity record's search
// does it: each search starts again at E0000h.
void BM_FindPhysPattern_IdentitySearch(benchmark::State& state) {
    HardwareIo& io = Board().io;
    uint16_t found = 0;
    for (auto _ : state) {
        found = 0;
        while (io.FindPhysPattern(kRegionStart, kRegionLength, found, kIdentitySignature, 8) != 0xFFFFFFFFu) ++found;
    }
    state.counters["matches"] = found;
}
BENCHMARK(BM_FindPhysPattern_IdentitySearch)->Unit(benchmark::kMillisecond);

void BM_FindPhysPattern_WholeRegion(benchmark::State& state) {
    HardwareIo& io = Board().io;
    for (auto _ : state) {
        benchmark::DoNotOptimize(io.FindPhysPattern(kRegionStart, kRegionLength, kAbsent, 8));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRegionLength);
}
BENCHMARK(BM_FindPhysPattern_WholeRegion)->Unit(benchmark::kMillisecond);

// The reads alone: one ReadPhys8 per byte of the region.
void BM_ReadPhysBlock_WholeRegion(benchmark::State& state) {
    HardwareIo& io = Board().io;
    static uint8_t region[kRegionLength];
    for (auto _ : state) {
        io.ReadPhysBlock(kRegionStart, region, kRegionLength);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRegionLength);
}
BENCHMARK(BM_ReadPhysBlock_WholeRegion)->Unit(benchmark::kMillisecond);

}  // namespace

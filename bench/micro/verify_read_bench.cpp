// One more read of a staged 64 MB DOSROM on the default board, as a verify
// after the commit would make it: through the board's DOS file service, in
// the check's largest blocks of scan memory, each folded into a CRC-32; and
// the same reads without the fold.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/crc32.h"
#include "app/rom_check.h"  // kScanBlockSizes
#include "bench/image/bench_image.h"
#include "platform/host/machine.h"
#include "platform/platform.h"
#include "platform/scan_memory.h"
#include "vboard/board.h"

namespace {

constexpr uint32_t kFileSize = 64u << 20;

// A default board whose drive C: is a scratch folder holding DOSROM.
class StagedDosrom {
public:
    StagedDosrom() {
        char folder[] = "/tmp/tovrin-verify.XXXXXX";
        if (mkdtemp(folder) != nullptr) folder_ = folder;
        const std::vector<uint8_t> bytes = benchimage::Make(kFileSize);
        FILE* out = fopen((folder_ + "/DOSROM").c_str(), "wb");
        if (out != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
        }
        board_.MapDrive('C', folder_);
        active_.emplace(board_);
    }
    ~StagedDosrom() {
        active_.reset();
        unlink((folder_ + "/DOSROM").c_str());
        rmdir(folder_.c_str());
    }

    // Reads DOSROM whole in the check's blocks; the CRC-32 when folding,
    // else the bytes read.
    static uint32_t Read(bool fold) {
        FILE* file = platform::OpenFile("C:\\DOSROM", "rb");
        platform::ScanMemory memory(kScanBlockSizes[0]);
        if (file == nullptr || !memory.Ready()) abort();
        Crc32 crc;
        uint32_t total = 0;
        for (;;) {
            uint32_t got = memory.Read(file, 0, kScanBlockSizes[0]);
            if (got == 0) break;
            if (fold) crc.AddScan(memory.Select(), got);
            total += got;
        }
        fclose(file);
        return fold ? crc.Value() : total;
    }

private:
    std::string folder_;
    vboard::Board board_;
    std::optional<vboard::ActiveBoard> active_;  // the board as the door's machine
};

void BM_VerifyRead(benchmark::State& state) {
    StagedDosrom staged;
    const bool fold = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(StagedDosrom::Read(fold));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    state.SetLabel(fold ? "read and CRC-32" : "read only");
}
BENCHMARK(BM_VerifyRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

// CRCBENCH.EXE: the image digest's CRC-32 on its own, for counting its
// instructions under tovrin-vm --cpu --stats (bench/crc32_instructions.sh).
//   CRCBENCH /SCAN ROUNDS   folds a 65,520-byte block of scan memory ROUNDS times
//   CRCBENCH /MEM ROUNDS    folds a 32,768-byte heap buffer ROUNDS times
// Prints the CRC-32 and the bytes folded; exit code 0.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/crc32.h"
#include "platform/scan_memory.h"

namespace {

constexpr uint32_t kScanBlock = platform::ScanMemory::kMaxSize;
constexpr uint32_t kHeapBlock = 0x8000;

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        printf("usage: CRCBENCH /SCAN|/MEM ROUNDS\n");
        return 2;
    }
    uint32_t rounds = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));
    Crc32 crc;
    uint32_t folded = 0;
    if (strcmp(argv[1], "/SCAN") == 0) {
        platform::ScanMemory memory(kScanBlock);
        if (!memory.Ready()) {
            printf("no scan memory\n");
            return 1;
        }
        for (uint32_t i = 0; i < kScanBlock; ++i) memory.Put(i, static_cast<uint8_t>(i * 7));
        for (uint32_t r = 0; r < rounds; ++r) {
            crc.AddScan(memory.Select(), kScanBlock);
            folded += kScanBlock;
        }
    } else {
        uint8_t* block = static_cast<uint8_t*>(malloc(kHeapBlock));
        if (block == nullptr) {
            printf("no memory\n");
            return 1;
        }
        for (uint32_t i = 0; i < kHeapBlock; ++i) block[i] = static_cast<uint8_t>(i * 7);
        for (uint32_t r = 0; r < rounds; ++r) {
            crc.Add(block, kHeapBlock);
            folded += kHeapBlock;
        }
        free(block);
    }
    printf("CRC-32 %08lX of %lu bytes\n", static_cast<unsigned long>(crc.Value()), static_cast<unsigned long>(folded));
    return 0;
}

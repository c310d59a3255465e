// SCAN16.EXE: the parts of the utility's run on an image file, one at a time,
// for the DOS benchmark's breakdown.
//   SCAN16 /READ[:n] FILE  reads the file in blocks of n bytes (16384) and
//                          nothing else
//   SCAN16 /SCAN FILE    ScanIdRecords over the file
//   SCAN16 /CHECK FILE   CheckRomCompatibility as the default board runs it
// Prints what it found; exit code 0.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/rom_check.h"
#include "text/string.h"

namespace {

constexpr uint32_t kBlock = 0xFE00;  // the largest DOS read

void Count(void* context, uint32_t, const uint8_t*, uint32_t) { ++*static_cast<uint32_t*>(context); }

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        printf("usage: SCAN16 /READ|/SCAN|/CHECK FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[2], "rb");
    if (file == nullptr) {
        printf("cannot open %s\n", argv[2]);
        return 1;
    }
    if (strncmp(argv[1], "/READ", 5) == 0) {
        // "/READ:n": in blocks of n bytes (default 16384)
        uint32_t size = argv[1][5] == ':' ? static_cast<uint32_t>(strtoul(argv[1] + 6, nullptr, 10)) : 16384;
        if (size == 0 || size > kBlock) size = kBlock;
        uint8_t* block = static_cast<uint8_t*>(malloc(size));
        uint32_t total = 0;
        size_t got;
        while (block != nullptr && (got = fread(block, 1, size, file)) > 0) total += static_cast<uint32_t>(got);
        printf("%lu bytes\n", static_cast<unsigned long>(total));
    } else if (strcmp(argv[1], "/SCAN") == 0) {
        uint32_t candidates = 0;
        ScanIdRecords(file, Count, &candidates);
        printf("%lu candidates\n", static_cast<unsigned long>(candidates));
    } else {
        RomCheckResult r = CheckRomCompatibility(file, 1, 50, String("TVR-B450 GAMING"));
        printf("result %d\n", static_cast<int>(r));
    }
    fclose(file);
    return 0;
}

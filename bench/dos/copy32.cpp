// COPY32.EXE [/FLOOR] SOURCE DESTINATION: copies a file in 32 KB chunks
// through one buffer, as the utility's staging copy does, and nothing else.
// With /FLOOR it first reads the source through once in 32 KB chunks: two
// reads and one write of the file, the least a checked copy can cost.
// Exit code 0 when every byte went across.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
constexpr uint32_t kChunk = 0x8000;
}  // namespace

int main(int argc, char* argv[]) {
    bool floor = argc == 4 && strcmp(argv[1], "/FLOOR") == 0;
    if (argc != 3 && !floor) {
        printf("usage: COPY32 [/FLOOR] SOURCE DESTINATION\n");
        return 2;
    }
    FILE* in = fopen(argv[argc - 2], "rb");
    FILE* out = fopen(argv[argc - 1], "wb");
    uint8_t* buffer = static_cast<uint8_t*>(malloc(kChunk));
    if (in == nullptr || out == nullptr || buffer == nullptr) {
        printf("cannot open the files\n");
        return 1;
    }
    if (floor) {
        while (fread(buffer, 1, kChunk, in) == kChunk) {
        }
        fseek(in, 0, SEEK_SET);
    }
    bool ok = true;
    for (;;) {
        size_t got = fread(buffer, 1, kChunk, in);
        if (got > 0 && fwrite(buffer, 1, got, out) != got) ok = false;
        if (got < kChunk) break;
    }
    ok = fclose(out) == 0 && ok;
    fclose(in);
    return ok ? 0 : 1;
}

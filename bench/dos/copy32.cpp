// COPY32.EXE SOURCE DESTINATION: copies a file in 32 KB chunks through one
// buffer, as the utility's staging copy does, and nothing else. Exit code 0
// when every byte went across.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {
constexpr uint32_t kChunk = 0x8000;
}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        printf("usage: COPY32 SOURCE DESTINATION\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    uint8_t* buffer = static_cast<uint8_t*>(malloc(kChunk));
    if (in == nullptr || out == nullptr || buffer == nullptr) {
        printf("cannot open the files\n");
        return 1;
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

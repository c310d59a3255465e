// SCREEN.EXE [FILE]: writes what the 80x25 colour text screen shows to FILE
// (SCREEN.TXT by default),
// one line per row: the 80 characters, a '|', then the 80 attributes as two
// hex digits each. Lets a DOSBox test see colours that never reach a file.
#include <stdint.h>
#include <stdio.h>

#include "tests/dos/far_memory.h"

namespace {

constexpr uint16_t kTextSegment = 0xB800;
constexpr int kColumns = 80;
constexpr int kRows = 25;

}  // namespace

int main(int argc, char* argv[]) {
    FILE* f = fopen(argc > 1 ? argv[1] : "SCREEN.TXT", "wb");
    if (f == nullptr) {
        return 2;
    }
    for (int row = 0; row < kRows; ++row) {
        char line[kColumns * 3 + 3];
        int n = 0;
        for (int column = 0; column < kColumns; ++column) {
            uint8_t c = PeekFar(kTextSegment, static_cast<uint16_t>((row * kColumns + column) * 2));
            line[n++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        line[n++] = '|';
        for (int column = 0; column < kColumns; ++column) {
            uint8_t a = PeekFar(kTextSegment, static_cast<uint16_t>((row * kColumns + column) * 2 + 1));
            n += snprintf(line + n, 3, "%02X", a);
        }
        line[n++] = '\n';
        fwrite(line, 1, static_cast<size_t>(n), f);
    }
    fclose(f);
    return 0;
}

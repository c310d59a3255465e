// LOWMEM.EXE: runs a command while DOS has little memory left.
//   LOWMEM KB COMMAND...
// Takes DOS memory until the largest free block holds KB kilobytes, runs
// the command through the command processor and gives back the command
// processor's exit code (255 when it could not run, 254 for a bad argument).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/platform.h"

int main(int argc, char* argv[]) {
    if (argc < 3) {
        printf("usage: LOWMEM KB COMMAND...\n");
        return 254;
    }
    uint32_t keep = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)) * 64;  // paragraphs
    char command[128];
    size_t length = 0;
    for (int i = 2; i < argc; ++i) {
        size_t n = strlen(argv[i]);
        if (length + n + 2 > sizeof command) return 254;
        if (i > 2) command[length++] = ' ';
        memcpy(command + length, argv[i], n);
        length += n;
    }
    command[length] = '\0';
    uint16_t segment;
    uint16_t largest;
    dos::AllocateBlock(0xFFFF, segment, largest);
    // The block taken is never given back: DOS frees it when this program ends.
    if (largest > keep + 1 && !dos::AllocateBlock(static_cast<uint16_t>(largest - keep - 1), segment, largest)) {
        return 254;
    }
    int code = platform::RunCommandProcessor(command);
    return code < 0 ? 255 : code;
}

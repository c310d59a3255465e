// A small DOS program of the runtime's own: arguments, printf, files, the
// stream library, the heap and global construction, checked under DOSBox.
#include <fstream>
#include <iostream>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace {

int gConstructed = 0;
struct Global {
    Global() { gConstructed = 42; }
};
Global gGlobal;

}  // namespace

int main(int argc, char* argv[]) {
    printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) {
        printf("argv[%d]=%s\n", i, argv[i]);
    }
    printf("global=%d\n", gConstructed);
    printf("[%5d|%-5d|%05d|%x|%X|%lX|%o|%lo|%c|%s|%.3s|%*d|%+d|%#x|%u]\n", 42, 42, 42, 255, 255, 0xDEADBEEFul, 8,
           8ul, 'Z', "str", "abcdef", 4, 7, 5, 0x1f, 4000000000u);
    std::cout << "cout line" << std::endl;
    printf("after cout\n");
    FILE* f = platform::OpenFile("TEST.BIN", "wb");
    if (f == nullptr) {
        printf("open for writing failed\n");
        return 2;
    }
    for (int i = 0; i < 3000; ++i) {
        fputc(i & 0xFF, f);
    }
    fclose(f);
    f = platform::OpenFile("TEST.BIN", "rb");
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    long sum = 0;
    int c;
    while ((c = fgetc(f)) != EOF) {
        sum += c;
    }
    fclose(f);
    printf("size=%ld sum=%ld\n", size, sum);
    char* big = new (std::nothrow) char[32768];
    printf("heap 32K %s\n", big != nullptr ? "ok" : "failed");
    delete[] big;
    std::ofstream log("LOG.TXT");
    log << "log line" << std::endl;
    log.close();
    return 3;
}

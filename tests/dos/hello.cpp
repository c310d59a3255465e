// HELLO.EXE: a DOS program of the runtime's own, run under DOSBox: arguments,
// global construction and destruction, printf formats, std::cout in order with printf, a
// file written and scanned back with short seeks, the heap, the text-mode
// log file, the command processor and the other DOS operations of the door.
#include <fstream>
#include <iostream>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "platform/scan_memory.h"

namespace {

int gConstructed = 0;
struct Global {
    Global() { gConstructed = 42; }
    // Runs at exit, before the files are flushed.
    ~Global() { printf("global destroyed\n"); }
};
Global gGlobal;

constexpr int kFileSize = 3000;

// Reads the file byte by byte as the utility's scans do: at each '$'-like
// mark (every 97th byte) it seeks back 2 bytes and reads 24, then seeks
// back 22 to go on after the mark. Returns the sum of the bytes taken in
// sequence, or -1 on a wrong byte.
long ScanWithSeeksBack(FILE* f) {
    long sum = 0;
    for (int at = 0;; ++at) {
        int c = fgetc(f);
        if (c == EOF) {
            return at == kFileSize ? sum : -1;
        }
        if (c != (at & 0xFF)) {
            return -1;
        }
        sum += c;
        if (at % 97 == 96 && at + 24 < kFileSize) {
            unsigned char block[24];
            fseek(f, -2, SEEK_CUR);
            if (fread(block, 1, sizeof block, f) != sizeof block) {
                return -1;
            }
            for (int i = 0; i < 24; ++i) {
                if (block[i] != ((at - 1 + i) & 0xFF)) {
                    return -1;
                }
            }
            fseek(f, -22, SEEK_CUR);
        }
    }
}

// Scan memory of 3,100 bytes, from DOS or (with DOS memory all taken) from
// the heap: TEST.BIN read into it at offset 5, searched, moved down, copied
// out, written and read through GS.
bool ScanMemoryWorks(bool dosFull) {
    uint16_t hog = 0;
    uint16_t largest;
    if (dosFull && !dos::AllocateBlock(0xFFFF, hog, largest) && !dos::AllocateBlock(largest, hog, largest)) {
        return false;
    }
    bool ok;
    {
        platform::ScanMemory memory(3100);
        FILE* f = platform::OpenFile("TEST.BIN", "rb");
        ok = memory.Ready() && memory.OutsideTheHeap() == !dosFull && f != nullptr && memory.Read(f, 5, 3000) == 3000 &&
             memory.Read(f, 3005, 50) == 0;
        if (f != nullptr) fclose(f);
        ok = ok && memory.Find(5, 3000, 0x10) == 5 + 0x10 && memory.Find(5 + 0x11, 300, 0x10) == 5 + 0x110 &&
             memory.Find(5, 10, 0xEE) == 15;
        memory.MoveDown(0, 5 + 256, 100);
        uint8_t out[100];
        memory.CopyOut(0, out, sizeof out);
        for (int i = 0; i < 100; ++i) ok = ok && out[i] == i;
        memory.Put(0, 0x77);
        platform::ScanAddress base = memory.Select();
        ok = ok && platform::ScanByte(base) == 0x77 && platform::ScanByte(base + 99) == 99 &&
             platform::ScanLe32(base + 1) == 0x04030201u;
    }
    if (dosFull) dos::FreeBlock(hog);
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) {
        printf("argv[%d]=%s\n", i, argv[i]);
    }
    printf("global=%d\n", gConstructed);
    printf("[%5d|%-5d|%05d|%x|%X|%lX|%o|%lo|%c|%s|%.3s|%*d|%+d|%#x|%u]\n", 42, 42, 42, 255, 255, 0xDEADBEEFul, 8, 8ul,
           'Z', "str", "abcdef", 4, 7, 5, 0x1f, 4000000000u);
    printf("[%*lu|%*lo|%.*X|%.*lX|%c%d.%02d|%d|%ld|%5.3d|%-4s|%%|%#o|%llu|%lld|%hhu|% d|%.0d]\n", 8, 123ul, 8, 8ul, 2,
           10u, 8, 0xABCul, 'P', 1, 5, -5, -2147483647L - 1, 7, "ab", 8, 18446744073709551615ull, -9000000000ll, 300u,
           3, 0);
    char* end;
    unsigned long hex = strtoul(" 0x1Fz", &end, 0);
    printf("strtoul %lu%s %lu %lu %lu %lu %ld %ld\n", hex, end, strtoul("017", nullptr, 0), strtoul("99", nullptr, 0),
           strtoul("4294967296", nullptr, 0), strtoul("-1", nullptr, 0), strtol("-2147483649", nullptr, 10),
           strtol("-12", nullptr, 0));
    char small[5];
    int wanted = snprintf(small, sizeof small, "abcdefgh");
    printf("snprintf=%d,%s\n", wanted, small);

    // The string-instruction searches at their edges: nothing to search, the
    // first and the last byte, a byte just out of reach; the sign of the
    // first difference, compared unsigned.
    static const char kHay[] = "abcabd";
    const void* none = nullptr;
    printf("memchr %d %d %d %d\n", memchr(kHay, 'a', 0) == none,
           static_cast<int>(static_cast<const char*>(memchr(kHay, 'a', 6)) - kHay),
           static_cast<int>(static_cast<const char*>(memchr(kHay, 'd', 6)) - kHay), memchr(kHay, 'd', 5) == none);
    printf("memcmp %d %d %d %d %d\n", memcmp("abc", "abd", 3), memcmp("abd", "abc", 3), memcmp("abc", "abd", 2),
           memcmp("x", "y", 0), memcmp("\x80", "\x01", 1));

    std::cout << "cout line" << std::endl;
    printf("after cout\n");
    std::cout.width(6);
    std::cout << "ab" << '|' << std::endl;

    FILE* f = platform::OpenFile("TEST.BIN", "wb");
    if (f == nullptr) {
        printf("open for writing failed\n");
        return 2;
    }
    for (int i = 0; i < kFileSize; ++i) {
        fputc(i & 0xFF, f);
    }
    fclose(f);
    f = platform::OpenFile("test.bin", "rb");
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    dosrt::DiskFigures before = dosrt::GetDiskFigures();
    fseek(f, 0, SEEK_SET);
    long sum = ScanWithSeeksBack(f);
    dosrt::DiskFigures after = dosrt::GetDiskFigures();
    fclose(f);
    printf("size=%ld sum=%ld disk bytes=%lu\n", size, sum, static_cast<unsigned long>(after.bytes - before.bytes));

    printf("scan memory %s %s\n", ScanMemoryWorks(false) ? "ok" : "wrong", ScanMemoryWorks(true) ? "ok" : "wrong");

    char* big = new (std::nothrow) char[32768];
    printf("heap 32K %s\n", big != nullptr ? "ok" : "failed");
    delete[] big;

    std::ofstream log("LOG.TXT");
    log << "log line" << std::endl;
    log.close();

    char canonical[128];
    printf("truename %s\n", platform::TrueName("test.bin", canonical, sizeof canonical) ? canonical : "failed");
    // DOSBox's C: has room; Q: is no drive.
    DiskSpace space{};
    bool spaceKnown = platform::GetDiskSpace(0, space);
    uint32_t freeBytes = static_cast<uint32_t>(space.sectorsPerCluster) * space.bytesPerSector * space.freeClusters;
    DiskSpace other{};
    bool spaceRight = spaceKnown && freeBytes > 0 && space.totalClusters >= space.freeClusters;
    printf("disk space %s, Q: %s\n", spaceRight ? "ok" : "failed",
           platform::GetDiskSpace(17, other) ? "found" : "none");
    bool removed = platform::RemoveFile("TEST.BIN");
    bool removedAgain = platform::RemoveFile("TEST.BIN");
    printf("remove %d, again %d\n", removed, removedAgain);
    uint16_t info = 0;
    bool queried = platform::GetDeviceInformation(1, info);
    printf("stdout is %s\n", !queried ? "unknown" : (info & 0x80) != 0 ? "a device" : "a file");
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    static char probe[4];
    uint32_t physical = platform::PhysicalAddressOf(probe, sizeof probe);
    printf("physical %s\n",
           physical == (static_cast<uint32_t>(ds) << 4) + reinterpret_cast<uintptr_t>(probe) ? "ok" : "wrong");
    // Cells drawn in place and read back, then put back as they were: the
    // cursor stays. The clock does not run backwards.
    ConsoleState cursorBefore, cursorAfter;
    platform::GetConsoleState(cursorBefore);
    char saved[3], back[3];
    uint8_t savedColours[3], backColours[3];
    const uint8_t colours[3] = {0x1E, 0x1E, 0x1E};
    uint8_t read = platform::ReadConsoleCells(saved, savedColours, 3);
    uint8_t drawn = platform::WriteConsoleCells("abc", colours, 3);
    uint8_t again = platform::ReadConsoleCells(back, backColours, 3);
    platform::WriteConsoleCells(saved, savedColours, read);
    platform::GetConsoleState(cursorAfter);
    bool stayed =
        cursorAfter.cursorRow == cursorBefore.cursorRow && cursorAfter.cursorColumn == cursorBefore.cursorColumn;
    printf("cells %u %u %u %.3s %02X %s\n", read, drawn, again, back, backColours[0], stayed ? "stay" : "moved");
    uint32_t first = platform::ClockTicks();
    uint32_t second = platform::ClockTicks();
    printf("clock %s\n", second >= first ? "ok" : "backwards");
    int child = platform::RunCommandProcessor("ECHO child>CHILD.TXT");
    printf("child=%d\n", child);
    return 3;
}

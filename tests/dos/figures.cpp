// Linked into TOVSTAT.EXE (TOVRIN.EXE plus this file): at exit it writes the
// heap, scan memory, stack and disk-read figures of the run to FIGURES.TXT in
// the current folder.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/runtime.h"

// Arranges, before main starts, for a report to be written at normal exit, so the measured program
// needs no call of its own. The symbols declared here matter only for their addresses, which with
// the runtime's counters give the figures.
extern "C" char __heap_start[];
extern "C" char __stack_limit[];
extern "C" char __stack_top[];
extern "C" char __data_end[];

namespace {

void Report() {
    // Heap and stack are sampled before fopen, so the report's own file work cannot raise their
    // figures.
    dosrt::HeapFigures heap = dosrt::GetHeapFigures();
    uint32_t stackSize = static_cast<uint32_t>(__stack_top - __stack_limit);
    // With 8192 bytes of stack and 5000 untouched, 3192 count as used.
    uint32_t stackUsed = stackSize - dosrt::StackUntouched();
    FILE* f = fopen("FIGURES.TXT", "w");
    if (f == nullptr) {
        return;
    }
    fprintf(f, "data+rodata %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(__data_end)));
    fprintf(f, "bss end %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(__heap_start)));
    fprintf(f, "heap size %lu\n", static_cast<unsigned long>(heap.size));
    fprintf(f, "heap peak %lu\n", static_cast<unsigned long>(heap.peakInUse));
    fprintf(f, "heap left %lu\n", static_cast<unsigned long>(heap.size - heap.peakInUse));
    fprintf(f, "heap reach %lu\n", static_cast<unsigned long>(heap.peakReach));
    fprintf(f, "scan memory dos %lu\n", static_cast<unsigned long>(dosrt::LargestDosScanMemory()));
    fprintf(f, "stack size %lu\n", static_cast<unsigned long>(stackSize));
    fprintf(f, "stack used %lu\n", static_cast<unsigned long>(stackUsed));
    dosrt::DiskFigures disk = dosrt::GetDiskFigures();
    fprintf(f, "disk reads %lu\n", static_cast<unsigned long>(disk.reads));
    fprintf(f, "disk bytes %lu\n", static_cast<unsigned long>(disk.bytes));
    fclose(f);
}

// Exit handlers run in reverse order of registration, so the report follows any that main
// registers.
__attribute__((constructor)) void RegisterReport() { atexit(Report); }

}  // namespace

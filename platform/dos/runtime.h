// Where the DOS runtime (runtime/) and the door's DOS side meet, beyond the
// C library: the PSP and the environment, reads into another segment, the
// direct error output, and the figures the DOS test programs report.
#ifndef TOVRIN_PLATFORM_DOS_RUNTIME_H
#define TOVRIN_PLATFORM_DOS_RUNTIME_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // FILE

namespace dosrt {

// Set by the start code.
extern uint16_t gPspSegment;
extern uint16_t gEnvironmentSegment;

// Copies the value of environment variable `name` ("COMSPEC") into out;
// false when it is missing or does not fit.
bool GetEnvironment(const char* name, char* out, uint16_t size);

// Heap figures, for the measurement build.
struct HeapFigures {
    uint32_t size;       // bytes between .bss and the stack
    uint32_t peakInUse;  // most bytes allocated at once, block headers included
    uint32_t inUse;      // bytes allocated now
    uint32_t peakReach;  // the furthest any block in use ever reached from the heap's start
};
HeapFigures GetHeapFigures();

// DOS reads made by the FILE layer so far, and the bytes they brought.
struct DiskFigures {
    uint32_t reads;
    uint32_t bytes;
};
DiskFigures GetDiskFigures();

// fread into segment:offset (offset + count within the segment): the bytes
// read.
uint32_t ReadToSegment(FILE* file, uint16_t segment, uint32_t offset, uint32_t count);

// fwrite of a binary file from segment:offset (offset + count within the
// segment): the bytes written.
uint32_t WriteFromSegment(FILE* file, uint16_t segment, uint32_t offset, uint32_t count);

// The largest scan memory taken from DOS rather than the heap so far (kept
// by scan_memory.cpp).
uint32_t LargestDosScanMemory();

// Bytes of the stack area never written so far.
uint32_t StackUntouched();

// Writes the text to standard error directly (no FILE involved).
void WriteError(const char* text);

// Writes out the buffers of every open FILE (at exit).
void FlushAllFiles();

}  // namespace dosrt

#endif

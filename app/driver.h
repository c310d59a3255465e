// The utility's driver: the whole run, from the command line to the restart.
#ifndef TOVRIN_APP_DRIVER_H
#define TOVRIN_APP_DRIVER_H

#include <stdint.h>

// The program's entry point: app/main.cpp's main() on DOS, called by
// tovrin-vm on the host with argv[0] = the program's full DOS path. Returns
// the exit code (0 or 1); a run that ends in the warm boot does not return.
int UtilityMain(int argc, char* argv[]);

// The usage text, one formatted output per line: the ten documented lines,
// then the one of "/CANCEL".
constexpr uint16_t kUsageLineCount = 11;
extern const char* const kUsageLines[kUsageLineCount];
void PrintUsage();

// Deletes the process-wide objects that exist, in the order command line,
// SMI variable service, identity, hardware access, console log, and clears
// each pointer, so that a second call deletes nothing.
void ReleaseGlobals();

// Sets the BIOS reset flag for a warm start (1234h at 0040h:0072h) and jumps
// to the reset entry FFFF:0000.
[[noreturn]] void WarmBoot();

#endif

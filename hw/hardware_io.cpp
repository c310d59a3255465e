// HardwareIo: construction, ports, CF8h and memory-mapped configuration
// access, the MSR, physical memory and the pattern search.
#include "hw/hardware_io.h"

HardwareIo* gHardwareIo = nullptr;

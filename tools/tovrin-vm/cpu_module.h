// The module of tovrin-vm --cpu: its file name, its one entry, and where
// tovrin-vm looks for it.
#ifndef TOVRIN_TOOLS_VM_CPU_MODULE_H
#define TOVRIN_TOOLS_VM_CPU_MODULE_H

#include <string>

#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"

// The module's entry: vboard::cpu::RunDosProgram. Both sides are built from
// the same sources by the same build, so C++ types may cross.
using CpuRunner = int (*)(vboard::Board&, const vboard::cpu::DosProgram&, const vboard::cpu::DosStreams&);
constexpr const char kCpuRunnerSymbol[] = "TovrinVmRunDosProgram";
constexpr const char kCpuModuleName[] = "tovrin-vm-cpu.so";

// Loads the module: beside the tovrin-vm program (the build tree), else in
// the installed library folder relative to it. Null with a message when it
// cannot be had.
CpuRunner LoadCpuRunner(std::string& error);

#endif

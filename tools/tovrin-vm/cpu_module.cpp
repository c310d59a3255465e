// tovrin-vm-cpu.so: the emulated 386 of tovrin-vm --cpu as a module of its
// own, so that only a --cpu run loads the emulator library.
#include "cpu_module.h"

#include "vboard/cpu/dos_run.h"

extern "C" __attribute__((visibility("default"))) int TovrinVmRunDosProgram(vboard::Board& board,
                                                                            const vboard::cpu::DosProgram& program,
                                                                            const vboard::cpu::DosStreams& streams) {
    return vboard::cpu::RunDosProgram(board, program, streams);
}

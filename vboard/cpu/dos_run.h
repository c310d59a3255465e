// Runs a DOS program's own instructions on a virtual board: an emulated 386
// in real mode (tovrin-vm --cpu).
#ifndef TOVRIN_VBOARD_CPU_DOS_RUN_H
#define TOVRIN_VBOARD_CPU_DOS_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "vboard/board.h"

namespace vboard::cpu {

struct DosProgram {
    std::string hostPath;                // the MZ file
    std::string dosPath;                 // its full DOS path: argv[0], after the environment
    std::vector<std::string> arguments;  // joined with blanks into the command tail
    // Not null: every instruction the program runs is counted into it, up to
    // the moment the run ends (whichever way).
    uint64_t* instructions = nullptr;
    // Not null: the longest stretch of instructions the program ran with
    // interrupts masked (IF clear).
    uint64_t* longestMasked = nullptr;
};

// Host descriptors behind the DOS standard handles.
struct DosStreams {
    int input = 0;
    int output = 1;  // handle 1 receives the program's bytes unchanged
    int error = 2;
    // The board's command processor writes to the host's standard output;
    // true: each LF of it leaves as CR LF, as the host program's own output does.
    bool commandCrLf = false;
};

// Loads the program (its MZ load image) into the board's conventional
// memory with a PSP and an environment, and runs it until it terminates;
// returns its exit code. Everything else ends through the board: a machine
// fault (the board's own, or one of the emulation: a bad program file, an
// interrupt or DOS function that is not modelled, a processor exception)
// calls Board::Fault, and the jump to FFFF:0000 Board::JumpToResetVector.
// When those handlers throw, the exception leaves this function.
int RunDosProgram(Board& board, const DosProgram& program, const DosStreams& streams);

}  // namespace vboard::cpu

#endif

// tovrin-vm's command line.
#ifndef TOVRIN_TOOLS_VM_VM_OPTIONS_H
#define TOVRIN_TOOLS_VM_VM_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

struct VmOptions {
    bool help = false;
    bool version = false;
    bool printDefaultBoard = false;
    std::string board;                                 // empty: the built-in board
    std::string nvram;                                 // empty: the store lives in memory only
    std::vector<std::pair<char, std::string>> drives;  // in the order given
    std::string screen;
    std::string report;     // the JSON summary of the run
    bool cpu = false;       // run PROGRAM's own instructions on the emulated 386
    bool stats = false;     // with cpu: the number of instructions run, after the run
    uint64_t powerCut = 0;  // 0: the power stays on
    std::string program;
    std::vector<std::string> arguments;  // after PROGRAM, passed on untouched
};

extern const char* const kVmUsage;
// tovrin-vm's own option names, for the warning about one given after PROGRAM.
extern const char* const kVmOptionNames[];
extern const size_t kVmOptionNameCount;

// Options end at PROGRAM (or at "--"): everything after it belongs to the
// program, "/" and "-" arguments included. False with a message for an
// unknown option, a missing value, a bad drive or no PROGRAM.
bool ParseVmOptions(int argc, char* argv[], VmOptions& options, std::string& error);

#endif

// The entry of tovrin-vm --cpu: reads the program file and runs it.
#include "vboard/cpu/dos_run.h"

#include <fstream>
#include <iterator>

#include "vboard/cpu/emulated_pc.h"
#include "vboard/cpu/mz_image.h"

namespace vboard::cpu {

int RunDosProgram(Board& board, const DosProgram& program, const DosStreams& streams) {
    std::ifstream in(program.hostPath, std::ios::binary);
    if (!in) board.Fault(program.hostPath + ": cannot be read");
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MzImage mz;
    std::string error;
    if (!ParseMzImage(file, mz, error)) board.Fault(program.dosPath + ": " + error);
    EmulatedPc pc(board, streams);
    return pc.Run(mz, program);
}

}  // namespace vboard::cpu

// The entry of tovrin-vm --cpu: reads the program file and runs it.
#include "vboard/cpu/dos_run.h"

#include <algorithm>
#include <fstream>

#include "vboard/cpu/emulated_pc.h"
#include "vboard/cpu/mz_image.h"

namespace vboard::cpu {

namespace {
constexpr std::streamoff kMaxLoadFile = 0xFFFF * 512;
}  // namespace

int RunDosProgram(Board& board, const DosProgram& program, const DosStreams& streams) {
    // The load image ends within the 65535 pages of 512 bytes the header can
    // count; a packed file's image and trailer beyond it are never read.
    std::ifstream in(program.hostPath, std::ios::binary | std::ios::ate);
    if (!in) board.Fault(program.hostPath + ": cannot be read");
    std::streamoff size = in.tellg();
    in.seekg(0);
    std::vector<uint8_t> file(static_cast<size_t>(std::min<std::streamoff>(size, kMaxLoadFile)));
    if (!in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size())))
        board.Fault(program.hostPath + ": cannot be read");
    MzImage mz;
    std::string error;
    if (!ParseMzImage(file, mz, error)) board.Fault(program.dosPath + ": " + error);
    EmulatedPc pc(board, streams);
    return pc.Run(mz, program);
}

}  // namespace vboard::cpu

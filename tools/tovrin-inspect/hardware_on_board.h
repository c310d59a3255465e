// gHardwareIo on a virtual board for as long as the object lives, as the
// utility has it when it creates its firmware readers; the previous machine
// and hardware object come back afterwards.
#ifndef TOVRIN_TOOLS_INSPECT_HARDWARE_ON_BOARD_H
#define TOVRIN_TOOLS_INSPECT_HARDWARE_ON_BOARD_H

#include <new>

#include "hw/hardware_io.h"
#include "vboard/board.h"

namespace inspect {

class HardwareOnBoard {
public:
    explicit HardwareOnBoard(vboard::Board& board) : active_(board), previous_(gHardwareIo) {
        gHardwareIo = new (std::nothrow) HardwareIo;
    }
    ~HardwareOnBoard() {
        delete gHardwareIo;
        gHardwareIo = previous_;
    }
    HardwareOnBoard(const HardwareOnBoard&) = delete;
    HardwareOnBoard& operator=(const HardwareOnBoard&) = delete;
    bool Ready() const { return gHardwareIo != nullptr; }

private:
    vboard::ActiveBoard active_;
    HardwareIo* previous_;
};

}  // namespace inspect

#endif

// A hardware access object on a virtual board for as long as the object
// lives, for the utility's firmware readers to read through; the previous
// machine comes back afterwards.
#ifndef TOVRIN_TOOLS_INSPECT_HARDWARE_ON_BOARD_H
#define TOVRIN_TOOLS_INSPECT_HARDWARE_ON_BOARD_H

#include <memory>
#include <new>

#include "hw/hardware_io.h"
#include "vboard/board.h"

namespace inspect {

class HardwareOnBoard {
public:
    // The board is the machine before the object is made on it.
    explicit HardwareOnBoard(vboard::Board& board) : active_(board), io_(new (std::nothrow) HardwareIo) {}
    HardwareOnBoard(const HardwareOnBoard&) = delete;
    HardwareOnBoard& operator=(const HardwareOnBoard&) = delete;
    bool Ready() const { return io_ != nullptr; }
    HardwareIo& Io() { return *io_; }

private:
    vboard::ActiveBoard active_;
    std::unique_ptr<HardwareIo> io_;
};

}  // namespace inspect

#endif

// A virtual board whose firmware region and RAM a fuzzer fills with raw
// pokes, with a hardware access object on it (Io()). One board serves the
// whole fuzzing process: each input puts back what it poked before it ends,
// so that a run frees what it allocates (libFuzzer runs a leak check after
// every run that does not, which costs more than the run).
#ifndef TOVRIN_TESTS_FUZZ_FUZZ_BOARD_H
#define TOVRIN_TESTS_FUZZ_FUZZ_BOARD_H

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "hw/hardware_io.h"
#include "tests/fuzz/fuzz_input.h"
#include "vboard/board.h"
#include "vboard/memory_map.h"
#include "vboard/profile.h"

class FuzzBoard {
public:
    static constexpr uint32_t kRamMegabytes = 16;
    static constexpr uint32_t kRamSize = kRamMegabytes << 20;
    // One poke writes at most this many bytes.
    static constexpr uint32_t kMaxPoke = 0x2000;

    // A board with RAM only: no identity record, no ACPI tables, no SMI
    // handler, no PCI functions; everything else comes from the pokes.
    static FuzzBoard& Instance() {
        static FuzzBoard* board = new FuzzBoard();
        return *board;
    }

    vboard::Board& Board() { return *board_; }
    HardwareIo& Io() { return *io_; }

    // Applies the pokes of an input: records of [region][address: 4]
    // [length: 2][bytes]. An even region byte aims into the firmware region
    // (address modulo its size), an odd one into RAM below 16 MB.
    void Load(FuzzInput& in) {
        Restore();
        while (!in.Empty()) {
            uint8_t region = in.U8();
            uint32_t address = in.U32();
            uint32_t length = in.U16() % (kMaxPoke + 1);
            std::vector<uint8_t> bytes = in.Bytes(length);
            if (region & 1) {
                address %= kRamSize;
            } else {
                address = vboard::kFirmwareStart + address % vboard::kFirmwareSize;
            }
            Poke(address, bytes);
        }
    }

    // Puts back the bytes of the pokes, newest first, so that overlapping
    // pokes unwind to the original bytes.
    void Restore() {
        for (auto it = dirty_.rbegin(); it != dirty_.rend(); ++it) board_->PokePhys(it->first, it->second);
        dirty_.clear();
    }

private:
    FuzzBoard() {
        vboard::Profile profile;
        profile.ramMegabytes = kRamMegabytes;
        board_ = std::make_unique<vboard::Board>(profile);
        active_ = std::make_unique<vboard::ActiveBoard>(*board_);
        io_ = std::make_unique<HardwareIo>();
        dirty_.reserve(4096);
    }

    void Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;
        dirty_.push_back({address, board_->PeekPhys(address, static_cast<uint32_t>(bytes.size()))});
        board_->PokePhys(address, bytes);
    }

    std::unique_ptr<vboard::Board> board_;
    std::unique_ptr<vboard::ActiveBoard> active_;
    std::unique_ptr<HardwareIo> io_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> dirty_;
};

#endif

// Test support: a virtual board with the hardware access object on it (the
// tables planted on it are built with tests/support/records.h).
#ifndef TOVRIN_TESTS_FIRMWARE_FIRMWARE_BOARD_H
#define TOVRIN_TESTS_FIRMWARE_FIRMWARE_BOARD_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "hw/hardware_io.h"
#include "tests/support/bytes.h"
#include "tests/support/records.h"
#include "vboard/board.h"
#include "vboard/profile.h"

// Where the tests lay down ACPI tables: high in 16 MB of RAM, as firmware does.
constexpr uint32_t kTableArea = 0x00F00000;

// A board made from a profile (default: 16 MB of RAM and no other part, so a
// test plants exactly what it needs), installed as the machine, with a
// hardware access object on it (io()) for the test's lifetime. gHardwareIo
// stays null: what reaches for it instead of the object it is given crashes.
class FirmwareBoardTest : public ::testing::Test {
protected:
    void SetUp() override { UseProfile(BareProfile()); }
    void TearDown() override { Release(); }

    void UseProfile(const vboard::Profile& profile) { UseBoard(std::make_unique<vboard::Board>(profile)); }
    // For a board of a class derived from vboard::Board.
    void UseBoard(std::unique_ptr<vboard::Board> board) {
        Release();
        board_ = std::move(board);
        active_ = std::make_unique<vboard::ActiveBoard>(*board_);
        io_ = std::make_unique<HardwareIo>();
    }
    void UseProfileText(const std::string& text) {
        vboard::Profile profile;
        std::string error;
        ASSERT_TRUE(vboard::LoadProfile(text, ".", profile, error)) << error;
        UseProfile(profile);
    }
    static vboard::Profile BareProfile() {
        vboard::Profile profile;
        profile.ramMegabytes = 16;
        return profile;
    }
    vboard::Board& board() { return *board_; }
    HardwareIo& io() { return *io_; }
    void Plant(uint32_t address, const Bytes& bytes) { board_->PokePhys(address, bytes); }

private:
    void Release() {
        io_.reset();
        active_.reset();
        board_.reset();
    }

    std::unique_ptr<vboard::Board> board_;
    std::unique_ptr<vboard::ActiveBoard> active_;
    std::unique_ptr<HardwareIo> io_;
};

#endif

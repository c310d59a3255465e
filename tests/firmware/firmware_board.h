// Test support: a virtual board with the hardware access object on it, and
// builders for firmware structures as firmware lays them down.
#ifndef TOVRIN_TESTS_FIRMWARE_FIRMWARE_BOARD_H
#define TOVRIN_TESTS_FIRMWARE_FIRMWARE_BOARD_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "hw/hardware_io.h"
#include "vboard/board.h"
#include "vboard/profile.h"

using Bytes = std::vector<uint8_t>;

inline void PutLe32At(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Sets bytes[at] so that bytes[0 .. count-1] add up to 0.
inline void FixSum(Bytes& bytes, size_t at, size_t count) {
    bytes[at] = 0;
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    bytes[at] = static_cast<uint8_t>(0x100 - sum);
}

// An RSDP: always 36 bytes, so that a revision 0 structure has something
// other than a length at offset 20.
inline Bytes MakeRsdp(uint32_t rsdtAddress, uint8_t revision, uint32_t lengthField = 36,
                      bool goodChecksum = true) {
    Bytes r(36, 0);
    const char* sig = "RSD PTR ";
    for (int i = 0; i < 8; ++i) r[i] = static_cast<uint8_t>(sig[i]);
    const char* oem = "TOVRIN";
    for (int i = 0; i < 6; ++i) r[9 + i] = static_cast<uint8_t>(oem[i]);
    r[15] = revision;
    PutLe32At(r, 16, rsdtAddress);
    PutLe32At(r, 20, lengthField);
    FixSum(r, 8, 20);
    FixSum(r, 32, 36);
    if (!goodChecksum) r[8] ^= 0x5A;
    return r;
}

// A table: the 36-byte header (signature, length, revision, checksum, OEM
// fields) and its body; `lengthField` overrides the header length.
inline Bytes MakeTable(const char* signature, const Bytes& body, int64_t lengthField = -1) {
    // Sized once and filled by index: gcc 12 at -O3 misreads an insert here.
    Bytes t(36 + body.size(), 0);
    for (int i = 0; i < 4; ++i) t[i] = static_cast<uint8_t>(signature[i]);
    for (size_t i = 0; i < body.size(); ++i) t[36 + i] = body[i];
    PutLe32At(t, 4, lengthField < 0 ? static_cast<uint32_t>(t.size()) : static_cast<uint32_t>(lengthField));
    t[8] = 1;
    const char* oem = "TOVRINTVRBOARD  ";
    for (int i = 0; i < 14; ++i) t[10 + i] = static_cast<uint8_t>(oem[i]);
    FixSum(t, 9, t.size());
    return t;
}

inline Bytes MakeRsdt(const std::vector<uint32_t>& tables, int64_t lengthField = -1) {
    Bytes body(4 * tables.size(), 0);
    for (size_t k = 0; k < tables.size(); ++k) PutLe32At(body, 4 * k, tables[k]);
    return MakeTable("RSDT", body, lengthField);
}

// An ACPI 1.0 FADT of 116 bytes, or shorter.
inline Bytes MakeFadt(uint32_t facs, uint32_t dsdt, uint32_t smiCmd, uint32_t length = 116) {
    Bytes body(116 - 36, 0);
    PutLe32At(body, 36 - 36, facs);
    PutLe32At(body, 40 - 36, dsdt);
    PutLe32At(body, 48 - 36, smiCmd);
    body[52 - 36] = 0xA0;  // ACPI_ENABLE
    body[53 - 36] = 0xA1;  // ACPI_DISABLE
    body.resize(length - 36);
    return MakeTable("FACP", body);
}

// A FACS: signature and length, no header checksum.
inline Bytes MakeFacs() {
    Bytes f(64, 0);
    const char* sig = "FACS";
    for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(sig[i]);
    PutLe32At(f, 4, 64);
    return f;
}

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

    void UseProfile(const vboard::Profile& profile) {
        UseBoard(std::make_unique<vboard::Board>(profile));
    }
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

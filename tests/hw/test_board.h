// A virtual board for the hardware tests that also logs every flat memory
// access, keeps the descriptor table handed over at the flat switch, and
// answers an index/data register pair at 70h/71h; its port accesses are the
// board's own port trace.
#ifndef TOVRIN_TESTS_HW_TEST_BOARD_H
#define TOVRIN_TESTS_HW_TEST_BOARD_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/bytes.h"  // Le16At, Le32At
#include "vboard/board.h"
#include "vboard/profile.h"

namespace hwtest {

constexpr uint16_t kIndexPort = 0x70;
constexpr uint16_t kDataPort = 0x71;

struct FlatAccess {
    bool write;
    uint32_t address;
    int width;
    uint32_t value;
};

struct PortEvent {
    bool write;
    uint16_t port;
    int width;
    uint32_t value;
    bool operator==(const PortEvent& o) const {
        return write == o.write && port == o.port && width == o.width && value == o.value;
    }
};

inline PortEvent Out(uint16_t port, int width, uint32_t value) { return {true, port, width, value}; }
inline PortEvent In(uint16_t port, int width, uint32_t value) { return {false, port, width, value}; }

inline std::ostream& operator<<(std::ostream& os, const PortEvent& e) {
    char text[64];
    snprintf(text, sizeof text, "%s%d %Xh %Xh", e.write ? "OUT" : "IN", e.width * 8, e.port, e.value);
    return os << text;
}

inline vboard::Profile ParseProfile(const std::string& toml) {
    vboard::Profile profile;
    std::string error;
    if (!vboard::LoadProfile(toml, ".", profile, error)) {
        throw std::runtime_error("bad test profile: " + error);
    }
    return profile;
}

class TestBoard : public vboard::Board {
public:
    explicit TestBoard(const std::string& toml) : Board(ParseProfile(toml)) {}

    std::vector<FlatAccess> flatLog;
    std::vector<uint8_t> gdtrSeen;  // the 6-byte operand of the last descriptor load
    std::vector<uint8_t> gdtSeen;   // the table at the operand's base, as it was then
    std::array<uint8_t, 256> pairRegisters{};
    uint8_t pairIndex = 0;

    uint32_t PortIn(uint16_t port, int width) override {
        if (port != kDataPort && port != kIndexPort) return Board::PortIn(port, width);
        uint32_t value = port == kDataPort ? pairRegisters[pairIndex] : pairIndex;
        Trace({false, port, static_cast<uint8_t>(width), value});
        return value;
    }

    void PortOut(uint16_t port, int width, uint32_t value) override {
        if (port != kDataPort && port != kIndexPort) return Board::PortOut(port, width, value);
        Trace({true, port, static_cast<uint8_t>(width), value});
        if (port == kIndexPort) {
            pairIndex = static_cast<uint8_t>(value);
        } else {
            pairRegisters[pairIndex] = static_cast<uint8_t>(value);
        }
    }

    // The board's port trace, as events to compare.
    std::vector<PortEvent> PortLog() const {
        std::vector<PortEvent> log;
        for (const vboard::PortAccess& a : PortTrace()) log.push_back({a.write, a.port, a.width, a.value});
        return log;
    }

    void LoadFlatDescriptors(const uint8_t* gdtrOperand) override {
        gdtrSeen.assign(gdtrOperand, gdtrOperand + 6);
        gdtSeen = PeekPhys(Le32At(gdtrOperand + 2), Le16At(gdtrOperand + 0) + 1u);
        Board::LoadFlatDescriptors(gdtrOperand);
    }

    uint32_t FlatRead(uint32_t address, int width) override {
        uint32_t value = Board::FlatRead(address, width);
        flatLog.push_back({false, address, width, value});
        return value;
    }

    // Logged byte by byte, as the reads the block stands for.
    void FlatReadBlock(uint32_t address, uint8_t* out, uint32_t count) override {
        platform::Machine::FlatReadBlock(address, out, count);
    }

    void FlatWrite(uint32_t address, int width, uint32_t value) override {
        flatLog.push_back({true, address, width, value});
        Board::FlatWrite(address, width, value);
    }

    void ClearLogs() {
        flatLog.clear();
        ClearPortTrace();
    }

    size_t FlatReads() const {
        size_t n = 0;
        for (const FlatAccess& a : flatLog) n += a.write ? 0 : 1;
        return n;
    }
    size_t FlatWrites() const { return flatLog.size() - FlatReads(); }

    // The events of the log at the given port.
    std::vector<PortEvent> AtPort(uint16_t port) const {
        std::vector<PortEvent> out;
        for (const PortEvent& e : PortLog()) {
            if (e.port == port) out.push_back(e);
        }
        return out;
    }
};

// Owns a test board built from a profile and keeps it the active machine.
class BoardTest : public ::testing::Test {
protected:
    void Use(const std::string& toml) {
        active.reset();
        board = std::make_unique<TestBoard>(toml);
        active = std::make_unique<vboard::ActiveBoard>(*board);
    }
    void TearDown() override { active.reset(); }

    std::unique_ptr<TestBoard> board;
    std::unique_ptr<vboard::ActiveBoard> active;
};

// Profile text of one PCI function.
inline std::string PciFunction(int bus, int device, int function, uint16_t vendor, uint16_t deviceId,
                               uint32_t classCode = 0x060000, int headerType = 0) {
    char text[256];
    snprintf(text, sizeof text,
             "[[pci.function]]\nbus = %d\ndevice = %d\nfunction = %d\nvendor = 0x%04X\ndevice_id = 0x%04X\n"
             "class = 0x%06X\nheader_type = 0x%02X\n",
             bus, device, function, vendor, deviceId, classCode, headerType);
    return text;
}

constexpr const char* kRam16 = "[ram]\nmegabytes = 16\n";

}  // namespace hwtest

#endif

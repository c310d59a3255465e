// A board-less test machine that keeps every console character with its
// attribute and answers the device query on handle 1 as told.
#ifndef TOVRIN_TESTS_CONSOLE_CONSOLE_MACHINE_H
#define TOVRIN_TESTS_CONSOLE_CONSOLE_MACHINE_H

#include <stdint.h>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/host/minimal_machine.h"

namespace consoletest {

// Each character that reaches a sink, in arrival order: the sink's letter
// ('c' console, 's' standard output) followed by the character.
struct Trace {
    std::string events;
};

class ConsoleMachine : public platform::MinimalMachine {
public:
    enum class Device { kFile, kNullDevice, kConsole, kQueryFails, kRealHandle };

    struct Cell {
        char c;
        uint8_t attribute;
    };

    explicit ConsoleMachine(Trace* t = nullptr) : trace(t) {}

    void ConsolePutChar(char c, uint8_t attribute) override {
        cells.push_back({c, attribute});
        ++console_.cursorColumn;
        if (trace != nullptr) {
            trace->events += 'c';
            trace->events += c;
        }
    }

    void SetConsoleState(const ConsoleState& state) override {
        applied.push_back(state);
        console_ = state;
    }

    bool GetDeviceInformation(uint16_t handle, uint16_t& info) override {
        switch (device) {
        case Device::kFile:
            info = 0x0002;  // a file on drive C:
            return true;
        case Device::kNullDevice:
            info = 0x8084;
            return true;
        case Device::kConsole:
            info = 0x80D3;
            return true;
        case Device::kQueryFails:
            return false;
        case Device::kRealHandle:
            break;
        }
        return MinimalMachine::GetDeviceInformation(handle, info);
    }

    std::string Screen() const {
        std::string s;
        for (const Cell& cell : cells) s += cell.c;
        return s;
    }

    ConsoleState& State() { return console_; }

    Device device = Device::kFile;
    std::vector<Cell> cells;
    std::vector<ConsoleState> applied;  // every SetConsoleState, in order
    Trace* trace;
};

// Stands in for standard output's own buffer: keeps what it receives (no
// put area, so every character arrives at once) and counts its flushes.
class RecordingBuffer : public std::streambuf {
public:
    explicit RecordingBuffer(Trace* t = nullptr) : trace(t) {}

    std::string text;
    int syncs = 0;
    int syncResult = 0;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        text += traits_type::to_char_type(c);
        if (trace != nullptr) {
            trace->events += 's';
            trace->events += traits_type::to_char_type(c);
        }
        return c;
    }
    int sync() override {
        ++syncs;
        return syncResult;
    }

private:
    Trace* trace;
};

}  // namespace consoletest

#endif

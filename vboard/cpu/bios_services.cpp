// BIOS video and keyboard services of the emulated PC.
#include "vboard/cpu/bios_services.h"

#include <stdio.h>

#include "vboard/console_screen.h"

namespace vboard::cpu {

BiosServices::BiosServices(Board& board, GuestMemory& memory) : board_(board), memory_(memory) {}

void BiosServices::SetUpDataArea() {
    memory_.PutByte(kBiosDataSegment, kBdaVideoMode, kTextMode);
    memory_.PutWord(kBiosDataSegment, kBdaColumns, ConsoleScreen::kColumns);
    memory_.PutByte(kBiosDataSegment, kBdaLastRow, ConsoleScreen::kRows - 1);
}

void BiosServices::NotModelled(const CpuRegisters& r, const char* interrupt) {
    char text[128];
    snprintf(text, sizeof text, "%s function %02Xh at %04X:%04X is not modelled by the emulated BIOS", interrupt,
             r.Ah(), r.cs, static_cast<uint16_t>(r.ip - 2));
    board_.Fault(text);
}

void BiosServices::Int10(CpuRegisters& r) {
    uint8_t function = r.Ah();
    if (function != 0x0E) Flush();
    // Only page 0 of the text screen exists.
    if ((function == 0x02 || function == 0x03 || function == 0x08 || function == 0x09 || function == 0x0E) &&
        r.Bh() != 0)
        NotModelled(r, "INT 10h (display page other than 0)");
    ConsoleState state;
    switch (function) {
    case 0x01:
        board_.GetConsoleState(state);
        state.cursorShape = r.Cx();
        board_.SetConsoleState(state);
        return;
    case 0x02:
        board_.GetConsoleState(state);
        state.cursorRow = r.Dh();
        state.cursorColumn = r.Dl();
        board_.SetConsoleState(state);
        return;
    case 0x03:
        board_.GetConsoleState(state);
        r.SetDx(static_cast<uint16_t>((state.cursorRow << 8) | state.cursorColumn));
        r.SetCx(state.cursorShape);
        return;
    case 0x08: {
        board_.GetConsoleState(state);
        ConsoleChar cell = board_.Screen().Cell(state.cursorColumn, state.cursorRow);
        r.SetAx(static_cast<uint16_t>((cell.attribute << 8) | static_cast<uint8_t>(cell.c)));
        return;
    }
    case 0x09:
        WriteCharacter(r);
        return;
    case 0x0E:
        Teletype(r);
        return;
    case 0x0F:
        r.SetAx(static_cast<uint16_t>((ConsoleScreen::kColumns << 8) | kTextMode));
        r.ebx &= 0xFFFF00FFu;  // BH: the active page, 0
        return;
    default:
        NotModelled(r, "INT 10h");
    }
}

void BiosServices::WriteCharacter(CpuRegisters& r) {
    ConsoleState state;
    board_.GetConsoleState(state);
    char c = static_cast<char>(r.Al());
    if (r.Cx() == 1) {
        stored_ = StoredCell{true, c, r.Bl(), state.cursorColumn, state.cursorRow};
        return;
    }
    // More than one cell: written one by one, the cursor put back after.
    for (uint16_t i = 0; i < r.Cx(); ++i) board_.ConsolePutChar(c, r.Bl());
    board_.SetConsoleState(state);
}

void BiosServices::Flush() {
    if (!stored_.set) return;
    stored_.set = false;
    // A cell written in place, at the cursor 09h found.
    ConsoleState state;
    board_.GetConsoleState(state);
    ConsoleState at = state;
    at.cursorColumn = stored_.column;
    at.cursorRow = stored_.row;
    board_.SetConsoleState(at);
    board_.WriteConsoleCells(&stored_.c, &stored_.attribute, 1);
    board_.SetConsoleState(state);
}

void BiosServices::Teletype(CpuRegisters& r) {
    char c = static_cast<char>(r.Al());
    ConsoleState state;
    board_.GetConsoleState(state);
    if (stored_.set && stored_.c == c && stored_.column == state.cursorColumn && stored_.row == state.cursorRow) {
        stored_.set = false;
        board_.ConsolePutChar(c, stored_.attribute);
        return;
    }
    Flush();
    // The control characters take BL as given (it is the colour the caller
    // meant); a printed one keeps the attribute of its cell, as the BIOS does.
    bool control = c == '\r' || c == '\n' || c == '\b' || c == '\a';
    uint8_t attribute = control ? r.Bl() : board_.Screen().Cell(state.cursorColumn, state.cursorRow).attribute;
    board_.ConsolePutChar(c, attribute);
}

void BiosServices::Int1A(CpuRegisters& r) {
    if (r.Ah() != 0x00) NotModelled(r, "INT 1Ah");
    // CX:DX the count; AL 0: midnight has not passed since the last read.
    uint32_t ticks = board_.ClockTicks();
    r.SetCx(static_cast<uint16_t>(ticks >> 16));
    r.SetDx(static_cast<uint16_t>(ticks));
    r.SetAl(0);
}

void BiosServices::Int16(CpuRegisters& r) {
    if (r.Ah() != 0x05) NotModelled(r, "INT 16h");
    r.SetAl(static_cast<uint8_t>(board_.PushKeystroke(r.Cx())));
}

}  // namespace vboard::cpu

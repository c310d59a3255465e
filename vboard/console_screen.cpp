// The BIOS teletype on the board's text screen.
#include "vboard/console_screen.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace vboard {

ConsoleScreen::ConsoleScreen()
    : state_{0, 0, kColumns - 1, kRows - 1, 0x07, 0, 0, 0x0607},
      cells_(static_cast<size_t>(kColumns * kRows), ConsoleChar{' ', 0x07}) {}

void ConsoleScreen::PutChar(char c, uint8_t attribute) {
    output_.push_back(ConsoleChar{c, attribute});
    Echo(c, attribute);
    switch (c) {
    case '\r':
        state_.cursorColumn = state_.windowLeft;
        return;
    case '\n':
        LineFeed();
        return;
    case '\b':
        if (state_.cursorColumn > state_.windowLeft) --state_.cursorColumn;
        return;
    case '\a':
        return;
    default:
        break;
    }
    int column = state_.cursorColumn < kColumns ? state_.cursorColumn : kColumns - 1;
    int row = state_.cursorRow < kRows ? state_.cursorRow : kRows - 1;
    cells_[static_cast<size_t>(row * kColumns + column)] = ConsoleChar{c, attribute};
    if (state_.cursorColumn >= state_.windowRight) {
        state_.cursorColumn = state_.windowLeft;
        LineFeed();
    } else {
        ++state_.cursorColumn;
    }
}

uint8_t ConsoleScreen::CellsRightOfCursor(uint8_t count, size_t& first) const {
    int right = state_.windowRight < kColumns ? state_.windowRight : kColumns - 1;
    int column = state_.cursorColumn;
    if (column > right || state_.cursorRow >= kRows) return 0;
    first = static_cast<size_t>(state_.cursorRow * kColumns + column);
    int room = right - column + 1;
    return static_cast<uint8_t>(count < room ? count : room);
}

uint8_t ConsoleScreen::ReadCells(char* text, uint8_t* attributes, uint8_t count) const {
    size_t first = 0;
    uint8_t n = CellsRightOfCursor(count, first);
    for (uint8_t i = 0; i < n; ++i) {
        text[i] = cells_[first + i].c;
        attributes[i] = cells_[first + i].attribute;
    }
    return n;
}

uint8_t ConsoleScreen::WriteCells(const char* text, const uint8_t* attributes, uint8_t count) {
    size_t first = 0;
    uint8_t n = CellsRightOfCursor(count, first);
    for (uint8_t i = 0; i < n; ++i) cells_[first + i] = ConsoleChar{text[i], attributes[i]};
    return n;
}

void ConsoleScreen::LineFeed() {
    if (state_.cursorRow < state_.windowBottom) {
        ++state_.cursorRow;
        return;
    }
    int left = state_.windowLeft, right = state_.windowRight < kColumns ? state_.windowRight : kColumns - 1;
    int top = state_.windowTop, bottom = state_.windowBottom < kRows ? state_.windowBottom : kRows - 1;
    for (int row = top; row < bottom; ++row) {
        for (int col = left; col <= right; ++col)
            cells_[static_cast<size_t>(row * kColumns + col)] = cells_[static_cast<size_t>((row + 1) * kColumns + col)];
    }
    for (int col = left; col <= right; ++col)
        cells_[static_cast<size_t>(bottom * kColumns + col)] = ConsoleChar{' ', state_.attribute};
}

std::string ConsoleScreen::Text() const {
    std::string text;
    for (const ConsoleChar& ch : output_) {
        if (ch.c != '\r') text.push_back(ch.c);
    }
    return text;
}

ConsoleChar ConsoleScreen::Cell(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return ConsoleChar{' ', 0x07};
    return cells_[static_cast<size_t>(row * kColumns + column)];
}

void ConsoleScreen::SetEcho(int fd) { echoFd_ = fd; }

// A coloured character goes out as its colour, the character and the reset,
// in one write: the terminal is plain whenever anything else may write to it
// (the host's standard output and error, which have no colour, a line end,
// the end of the run). Standard output is flushed first, so the two keep
// order.
void ConsoleScreen::Echo(char c, uint8_t attribute) {
    if (echoFd_ < 0) return;
    fflush(stdout);
    std::string text;
    if (c != '\r' && c != '\n' && attribute != kPlainAttribute) text = ColourEscape(attribute);
    text.push_back(c);
    if (text.size() > 1) text += ColourEscape(kPlainAttribute);
    ssize_t written = write(echoFd_, text.data(), text.size());
    (void)written;
}

std::string ConsoleScreen::ColourEscape(uint8_t attribute) {
    char sgr[32];
    if (attribute == kPlainAttribute) {
        snprintf(sgr, sizeof sgr, "\x1b[0m");
    } else {
        // PC colour numbers to ANSI: blue and red, cyan and brown swap places.
        static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        int foreground = (attribute & 0x08 ? 90 : 30) + kAnsi[attribute & 7];
        int background = (attribute >> 4) & 7;
        if (background == 0)
            snprintf(sgr, sizeof sgr, "\x1b[0;%dm", foreground);
        else
            snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm", foreground, 40 + kAnsi[background]);
    }
    return sgr;
}

}  // namespace vboard

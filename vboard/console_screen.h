// The board's text screen: the BIOS teletype, its state and what reached it.
#ifndef TOVRIN_VBOARD_CONSOLE_SCREEN_H
#define TOVRIN_VBOARD_CONSOLE_SCREEN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"  // ConsoleState

namespace vboard {

struct ConsoleChar {
    char c;
    uint8_t attribute;
};

// 80 x 25 cells. CR goes to the window's left column, LF down a row
// (scrolling the window at its bottom), BS one column left, BEL nothing;
// any other character is stored in the cell and the cursor advances. That
// is the screen's output; cells written in place (WriteCells) are drawn on
// the screen but are no output.
class ConsoleScreen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    ConsoleScreen();

    void PutChar(char c, uint8_t attribute);
    // The cells from the cursor rightwards on its row, at most count and
    // none past the window's right edge; the cursor stays. Both return the
    // number of cells covered.
    uint8_t ReadCells(char* text, uint8_t* attributes, uint8_t count) const;
    uint8_t WriteCells(const char* text, const uint8_t* attributes, uint8_t count);
    const ConsoleState& State() const { return state_; }
    void SetState(const ConsoleState& state) { state_ = state; }

    const std::vector<ConsoleChar>& Output() const { return output_; }
    std::string Text() const;  // every character but CR
    ConsoleChar Cell(int column, int row) const;

    // Copies each character to a host descriptor as well (-1: nowhere): a
    // coloured one between its ANSI colour escape and the reset, so that the
    // terminal is plain at each line end and whenever the host writes to it.
    // Standard output is flushed first, so the two keep order.
    void SetEcho(int fd);

private:
    void LineFeed();
    // Cells from the cursor to the window's right edge, and the first one's index.
    uint8_t CellsRightOfCursor(uint8_t count, size_t& first) const;
    void Echo(char c, uint8_t attribute);
    static std::string ColourEscape(uint8_t attribute);

    static constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black: no escape

    ConsoleState state_;
    std::vector<ConsoleChar> cells_;
    std::vector<ConsoleChar> output_;
    int echoFd_ = -1;
};

}  // namespace vboard

#endif

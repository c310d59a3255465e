// The screen's echo to a terminal: each coloured character between its
// colour and the reset, plain line ends, and the terminal plain whenever the
// host writes to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "vboard/console_screen.h"

namespace {

TEST(ConsoleEcho, TheTerminalIsPlainAfterEveryCharacter) {
    struct Case {
        const char* name;
        std::vector<std::pair<char, uint8_t>> chars;
        std::string echoed;
    };
    const Case cases[] = {
        {"PlainOnly", {{'a', 0x07}, {'b', 0x07}, {'\n', 0x07}}, "ab\n"},
        {"ARunOfOneColour", {{'A', 0x0E}, {'B', 0x0E}}, "\x1b[0;93mA\x1b[0m\x1b[0;93mB\x1b[0m"},
        {"LineEndsArePlain",
         {{'A', 0x0E}, {'\r', 0x0E}, {'\n', 0x0E}, {'B', 0x0E}},
         "\x1b[0;93mA\x1b[0m\r\n\x1b[0;93mB\x1b[0m"},
        {"ColourToColourToPlain", {{'A', 0x0E}, {'B', 0x1F}, {'D', 0x07}}, "\x1b[0;93mA\x1b[0m\x1b[0;97;44mB\x1b[0mD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        vboard::ConsoleScreen screen;
        screen.SetEcho(fds[1]);
        for (const auto& [ch, attribute] : c.chars) screen.PutChar(ch, attribute);
        screen.SetEcho(-1);
        close(fds[1]);
        std::string echoed;
        char buffer[256];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) echoed.append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        EXPECT_EQ(echoed, c.echoed);
    }
}

}  // namespace

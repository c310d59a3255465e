// ConsoleStreamBuf: attribute arithmetic, line feeds, and the hand-over of
// the console between two console outputs.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/host/machine.h"
#include "tests/console/console_machine.h"
#include "text/console_streambuf.h"

namespace {

using consoletest::ConsoleMachine;

class ConsoleStreamBufTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMachine(&machine); }
    void TearDown() override { platform::SetMachine(nullptr); }
    ConsoleMachine machine;
};

struct ColourCase {
    uint8_t start;
    bool background;
    uint8_t colour;
    uint8_t expected;
};

TEST_F(ConsoleStreamBufTest, ColourChangesTouchOnlyTheirOwnBits) {
    const ColourCase cases[] = {
        {0x17, false, 14, 0x1E},    // yellow on the kept blue
        {0x17, false, 0x8E, 0x9E},  // bit 7 of the colour is the blink bit
        {0x17, false, 0xFF, 0x9F},  // bits 4-6 of the colour are ignored
        {0x9E, true, 4, 0xCE},      // blink and foreground kept
        {0x07, true, 0x0F, 0x77},   // only three background bits
        {0x1E, true, 0x10, 0x0E},   // colour 16 is 0 after the shift
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.start) << " colour " << int(c.colour));
        machine.State().attribute = c.start;
        machine.cells.clear();
        ConsoleStreamBuf buffer;
        if (c.background) {
            buffer.SetBackColour(c.colour);
        } else {
            buffer.SetTextColour(c.colour);
        }
        EXPECT_EQ(buffer.Attribute(), c.expected);
        EXPECT_EQ(machine.State().attribute, c.expected);
        buffer.sputc('x');
        ASSERT_EQ(machine.cells.size(), 1u);
        EXPECT_EQ(machine.cells[0].attribute, c.expected);
    }
}

TEST_F(ConsoleStreamBufTest, LineFeedIsWrittenAsCarriageReturnAndLineFeed) {
    ConsoleStream stream;
    stream << "a\nb\r" << '\n';
    stream.flush();
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(machine.Screen(), "a\r\nb\r\r\n");
}

TEST_F(ConsoleStreamBufTest, EachOutputResumesWhereItLeftTheConsole) {
    machine.State().attribute = 0x07;
    ConsoleStream first;
    ConsoleStream second;
    first.SetTextColour(14);                        // first becomes active, at column 0
    first << "ab";                                  // the test console moves one column a character
    second << "c";                                  // second re-applies its state: column 0 again
    first << "d";                                   // first comes back at column 2, in yellow
    ASSERT_EQ(machine.applied.size(), 4u);          // the colour change sets the console attribute as well
    EXPECT_EQ(machine.applied[2].cursorColumn, 0);  // second's own state
    EXPECT_EQ(machine.applied[2].attribute, 0x07);
    EXPECT_EQ(machine.applied[3].cursorColumn, 2);  // first resumes
    EXPECT_EQ(machine.applied[3].attribute, 0x0E);
    ASSERT_EQ(machine.cells.size(), 4u);
    EXPECT_EQ(machine.cells[2].attribute, 0x07);
    EXPECT_EQ(machine.cells[3].attribute, 0x0E);
}

}  // namespace

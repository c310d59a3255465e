// The progress line of the check and the copy on a virtual board whose clock
// the test drives: what the screen shows while the work runs, how often it
// changes, and that the screen, its text and standard output are as without
// it once a step is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/progress_line.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "vboard/board.h"
#include "vboard/console_screen.h"
#include "vboard/profile.h"

namespace {

using vboard::ConsoleScreen;

std::string RowText(const vboard::Board& board, int row) {
    std::string text;
    for (int column = 0; column < ConsoleScreen::kColumns; ++column) text.push_back(board.Screen().Cell(column, row).c);
    return text;
}

std::vector<vboard::ConsoleChar> Cells(const vboard::Board& board) {
    std::vector<vboard::ConsoleChar> cells;
    for (int row = 0; row < ConsoleScreen::kRows; ++row)
        for (int column = 0; column < ConsoleScreen::kColumns; ++column)
            cells.push_back(board.Screen().Cell(column, row));
    return cells;
}

bool SameCells(const std::vector<vboard::ConsoleChar>& a, const std::vector<vboard::ConsoleChar>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].c != b[i].c || a[i].attribute != b[i].attribute) return false;
    return true;
}

// A board whose clock moves on by `step` ticks at each look, and which keeps
// the cursor's row as it is after every drawing of cells: the screen while
// the work runs.
class ClockedBoard : public vboard::Board {
public:
    explicit ClockedBoard(uint32_t step, const vboard::Profile& profile = vboard::DefaultProfile())
        : vboard::Board(profile), step_(step) {}

    uint32_t ClockTicks() override {
        ++clockReads;
        return ticks_ += step_;
    }
    uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) override {
        if (before.empty()) before = Cells(*this);
        return vboard::Board::ReadConsoleCells(text, attributes, count);
    }
    uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) override {
        uint8_t n = vboard::Board::WriteConsoleCells(text, attributes, count);
        ConsoleState state;
        GetConsoleState(state);
        std::string row = RowText(*this, state.cursorRow).substr(state.cursorColumn, ProgressLine::kWidth);
        row.erase(row.find_last_not_of(' ') + 1);
        shown.push_back(row);
        return n;
    }

    std::vector<std::string> shown;           // the row after each drawing
    std::vector<vboard::ConsoleChar> before;  // the screen before the first line
    int clockReads = 0;

private:
    uint32_t step_;
    uint32_t ticks_ = 1000;
};

// The figures a list of drawn rows shows for one label, in order.
std::vector<int> Figures(const std::vector<std::string>& shown, const std::string& label) {
    std::vector<int> figures;
    const std::string head = label + " ... ";
    for (const std::string& row : shown) {
        if (row.compare(0, head.size(), head) == 0 && row.back() == '%')
            figures.push_back(std::stoi(row.substr(head.size())));
    }
    return figures;
}

std::vector<int> Range(int first, int last, int step) {
    std::vector<int> values;
    for (int v = first; v <= last; v += step) values.push_back(v);
    return values;
}

// ---- The line on its own.

struct RateCase {
    const char* name;
    uint32_t step;             // clock ticks per look
    std::vector<int> figures;  // what the line shows, in order
};

class ProgressRate : public testing::TestWithParam<RateCase> {};

TEST_P(ProgressRate, ShowsEachGrownPercentOnlyWhenEnoughTimeHasPassed) {
    ClockedBoard board(GetParam().step);
    vboard::ActiveBoard active(board);
    {
        ProgressLine line(true);
        line.Begin("Checking the BIOS file", 1000);
        // Half a percent at a time: every figure is reached twice.
        for (uint32_t done = 5; done <= 1000; done += 5) line.Update(done);
        line.End();
    }
    std::vector<std::string> shown = board.shown;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "") << "the end puts the blank row back";
    shown.pop_back();
    EXPECT_EQ(Figures(shown, "Checking the BIOS file"), GetParam().figures);
    EXPECT_EQ(shown.size(), GetParam().figures.size()) << "nothing but the figures is drawn";
    // The clock is read at the start and at most once per percent.
    EXPECT_LE(board.clockReads, 101);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ProgressRate,
                         // A clock standing still: the start only. A slow step: every percent,
                         // once. A fast one: as often as the clock lets.
                         testing::Values(RateCase{"ClockStandingStill", 0, {0}},
                                         RateCase{"SlowStep", ProgressLine::kMinTicks, Range(0, 100, 1)},
                                         RateCase{"FastStep", 1, Range(0, 100, 4)}),
                         [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Totals that 100 does not divide, and steps that pass several percents at
// once: each figure shown is done * 100 / total of the update that shows it,
// and with a slow clock every figure that grows is shown.
TEST(ProgressFigures, ShowTheFigureOfEachUpdateWhateverTheTotal) {
    struct Case {
        uint32_t total;
        uint32_t step;  // bytes per update
    };
    const Case cases[] = {{7, 1}, {150, 1}, {333, 1}, {1001, 3}, {8424233, 40960}, {0xFFFFFFFFu, 0x0FFFFFFFu}};
    for (const Case& k : cases) {
        ClockedBoard board(ProgressLine::kMinTicks);
        vboard::ActiveBoard active(board);
        std::vector<int> expected = {0};
        {
            ProgressLine line(true);
            line.Begin("Copying to DOSROM", k.total);
            for (uint64_t done = k.step;; done += k.step) {
                uint32_t d = done < k.total ? static_cast<uint32_t>(done) : k.total;
                int figure = static_cast<int>(static_cast<uint64_t>(d) * 100 / k.total);
                if (figure > expected.back()) expected.push_back(figure);
                line.Update(d);
                if (d == k.total) break;
            }
            line.End();
        }
        std::vector<std::string> shown = board.shown;
        ASSERT_FALSE(shown.empty());
        shown.pop_back();  // the row put back
        EXPECT_EQ(Figures(shown, "Copying to DOSROM"), expected) << k.total;
        EXPECT_LE(board.clockReads, 101) << k.total;
    }
}

TEST(ProgressLineOnScreen, CoversTheRowFromTheCursorToTheEdgeAndPutsItBack) {
    struct Case {
        uint8_t column;
        std::string start;    // what the line shows at the start
        std::string halfway;  // and at 50%
    };
    const Case cases[] = {{0, "Copying to DOSROM ... 0%", "Copying to DOSROM ... 50%"},
                          {70, "Copying to", "Copying to"}};
    for (const Case& k : cases) {
        ClockedBoard board(ProgressLine::kMinTicks);
        vboard::ActiveBoard active(board);
        // Text of earlier output under the line, in a colour of its own.
        ConsoleState state;
        board.GetConsoleState(state);
        state.cursorRow = 5;
        state.cursorColumn = 0;
        board.SetConsoleState(state);
        for (char c : std::string(80, 'x')) board.ConsolePutChar(c, 0x1E);
        state.cursorColumn = k.column;
        board.SetConsoleState(state);
        std::vector<vboard::ConsoleChar> before = Cells(board);
        std::string text = board.ScreenText();

        ProgressLine line(true);
        line.Begin("Copying to DOSROM", 100);
        ASSERT_EQ(board.shown.size(), 1u) << int(k.column);
        EXPECT_EQ(board.shown.back(), k.start) << int(k.column);
        EXPECT_EQ(board.Screen().Cell(k.column, 5).attribute, 0x07) << "the console's own colour";
        line.Update(50);
        EXPECT_EQ(board.shown.back(), k.halfway) << int(k.column);
        line.End();
        EXPECT_TRUE(SameCells(Cells(board), before)) << int(k.column);
        EXPECT_EQ(board.ScreenText(), text) << "drawn cells are no console output";
        board.GetConsoleState(state);
        EXPECT_EQ(state.cursorColumn, k.column);
        EXPECT_EQ(state.cursorRow, 5);
    }
}

TEST(ProgressLineOnScreen, ALineNotShownTouchesNeitherScreenNorClock) {
    ClockedBoard board(ProgressLine::kMinTicks);
    vboard::ActiveBoard active(board);
    ProgressLine line(false);
    line.Begin("Checking the BIOS file", 100);
    line.Update(100);
    line.End();
    EXPECT_TRUE(board.shown.empty());
    EXPECT_EQ(board.clockReads, 0);
}

// ---- Whole runs in process.

struct RunCase {
    const char* name;
    std::vector<const char*> options;
    bool display;
    bool checks;  // the one pass shows a line
    bool copies;  // the copy of a DOSROM rewritten in place shows one
    std::string out;
    bool inPlace = false;  // a disk with room for one DOSROM only
};

const std::string kOut = msg::Line(msg::kBanner) + msg::PackFilePathLine("C:\\UTIL\\BIOS.BIN") +
                         msg::Line(msg::kFinding) + msg::Line(msg::kCopying) + msg::Line(msg::kSetDone);
const std::string kOutUnchecked = msg::Line(msg::kBanner) + msg::PackFilePathLine("C:\\UTIL\\BIOS.BIN") +
                                  msg::Line(msg::kCopying) + msg::Line(msg::kSetDone);

class ProgressRun : public testing::TestWithParam<RunCase> {};

TEST_P(ProgressRun, ShowsWhileTheWorkRunsAndLeavesEverythingAsWithout) {
    ScratchFolder drive;
    std::filesystem::create_directory(drive / "UTIL");
    // 1 MB: the pass and the copy take 16 blocks or more each.
    Bytes image(1u << 20, 0xFF);
    Plant(image, 4096, SampleIdRecord());
    WriteBytes(drive / "UTIL/BIOS.BIN", image);

    vboard::Profile profile = vboard::DefaultProfile();
    if (!GetParam().display) profile.displayStatus = 0xFF;
    if (GetParam().inPlace) {
        profile.disk.freeKb = 1;
        WriteBytes(drive / "UTIL/DOSROM", Bytes(image.size() + 56, 0));
    }
    ClockedBoard board(ProgressLine::kMinTicks, profile);
    board.MapDrive('C', drive.Path());
    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN", "/NR"};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    argv.push_back(nullptr);
    // Standard output is a file here: the redirected output.
    testing::internal::CaptureStdout();
    int status;
    {
        vboard::ActiveBoard active(board);
        status = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        ReleaseGlobals();  // what the process end would free
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, GetParam().out) << "nothing of the line in a redirected output";
    EXPECT_EQ(board.ScreenText().find('%'), std::string::npos) << board.ScreenText();
    EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM").size(), image.size() + 56);

    std::vector<int> checking = Figures(board.shown, "Checking the BIOS file");
    std::vector<int> copying = Figures(board.shown, "Copying to DOSROM");
    for (const std::vector<int>* figures : {&checking, &copying}) {
        bool expected = figures == &checking ? GetParam().checks : GetParam().copies;
        if (!expected) {
            EXPECT_TRUE(figures->empty());
            continue;
        }
        // From 0 to 100, each figure larger than the one before.
        ASSERT_GE(figures->size(), 2u);
        EXPECT_EQ(figures->front(), 0);
        EXPECT_EQ(figures->back(), 100);
        for (size_t i = 1; i < figures->size(); ++i) EXPECT_GT((*figures)[i], (*figures)[i - 1]);
    }
    if (GetParam().checks || GetParam().copies) {
        // Once the steps are done the screen is what it was before them.
        EXPECT_TRUE(SameCells(Cells(board), board.before));
    } else {
        EXPECT_TRUE(board.shown.empty());
        EXPECT_EQ(board.clockReads, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgressRun,
                         testing::Values(RunCase{"CheckAndCopy", {}, true, true, false, kOut},
                                         RunCase{"WithoutTheModelCheck", {"/X"}, true, true, false, kOutUnchecked},
                                         RunCase{"CheckThenCopyInPlace", {}, true, true, true, kOut, true},
                                         RunCase{"Silent", {"/S"}, true, false, false, ""},
                                         RunCase{"NoDisplayAdapter", {}, false, false, false, kOut}),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace

// ProgressLine: the progress figure of the check and the copy.
#include "app/progress_line.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"  // console cells, ClockTicks

ProgressLine::ProgressLine(bool shown)
    : shown_(shown),
      underWay_(false),
      label_(""),
      total_(0),
      looked_(0),
      nextLook_(0),
      drawnAt_(0),
      attribute_(0),
      covered_(0),
      savedText_(),
      savedAttributes_() {}

ProgressLine::~ProgressLine() { End(); }

void ProgressLine::Begin(const char* label, uint32_t total) {
    End();
    if (!shown_) return;
    ConsoleState state;
    platform::GetConsoleState(state);
    attribute_ = state.attribute;
    covered_ = platform::ReadConsoleCells(savedText_, savedAttributes_, kWidth);
    if (covered_ == 0) return;  // the cursor stands past the window's edge
    underWay_ = true;
    label_ = label;
    total_ = total;
    looked_ = 0;
    nextLook_ = FirstDoneAbove(0);
    Draw(0);
    drawnAt_ = platform::ClockTicks();
}

void ProgressLine::Update(uint32_t done) {
    // The figure is worked out once per percent, not for every block: the
    // 64-bit division is slow on a 16-bit machine.
    if (!underWay_ || done < nextLook_) return;
    uint32_t percent = 100;
    if (total_ != 0 && done < total_) percent = static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / total_);
    // The clock is looked at once per percent, and only beyond the figure
    // shown (never above looked_). Unsigned: a count that wrapped at midnight
    // counts as time passed.
    if (percent <= looked_) return;
    looked_ = percent;
    nextLook_ = FirstDoneAbove(percent);
    uint32_t now = platform::ClockTicks();
    if (now - drawnAt_ < kMinTicks) return;
    Draw(percent);
    drawnAt_ = now;
}

// Below total, the figure of `done` bytes is done * 100 / total rounded
// down; from total on it is 100.
uint32_t ProgressLine::FirstDoneAbove(uint32_t percent) const {
    if (percent >= 100) return 0xFFFFFFFFu;
    return static_cast<uint32_t>((static_cast<uint64_t>(percent + 1) * total_ + 99) / 100);
}

void ProgressLine::End() {
    if (!underWay_) return;
    underWay_ = false;
    platform::WriteConsoleCells(savedText_, savedAttributes_, covered_);
}

void ProgressLine::Draw(uint32_t percent) {
    char text[kWidth + 1];
    snprintf(text, sizeof text, "%s ... %lu%%", label_, static_cast<unsigned long>(percent));
    uint8_t attributes[kWidth];
    // Blanks after the text: every covered cell shows the line.
    size_t length = strlen(text);
    for (size_t i = length; i < kWidth; ++i) text[i] = ' ';
    memset(attributes, attribute_, sizeof attributes);
    platform::WriteConsoleCells(text, attributes, covered_);
}

// ProgressLine: the progress figure of the check and the copy.
#include "app/progress_line.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"  // console cells, ClockTicks

ProgressLine::ProgressLine(bool shown)
    : shown_(shown),
      underWay_(false),
      label_(""),
      hundredth_(0),
      hundredthRest_(0),
      looked_(0),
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
    looked_ = 0;
    hundredth_ = total / 100;
    hundredthRest_ = total % 100;
    Draw(0);
    drawnAt_ = platform::ClockTicks();
}

void ProgressLine::Update(uint32_t done) {
    if (!underWay_ || looked_ >= 100 || done < DoneAt(looked_ + 1)) return;
    // The figure climbs from the last one, and only to where done reaches.
    uint32_t percent = looked_ + 1;
    while (percent < 100 && done >= DoneAt(percent + 1)) ++percent;
    // The clock is looked at once per percent, and only beyond the figure
    // shown (never above looked_). Unsigned: a count that wrapped at midnight
    // counts as time passed.
    looked_ = percent;
    uint32_t now = platform::ClockTicks();
    if (now - drawnAt_ < kMinTicks) return;
    Draw(percent);
    drawnAt_ = now;
}

// The least count of bytes done whose figure is `percent`: done * 100 /
// total rounded down reaches it at percent * total / 100 rounded up (and
// 100 at total). Worked out from total's hundredth and remainder, in 32
// bits: a 64-bit division is slow on a 16-bit machine.
uint32_t ProgressLine::DoneAt(uint32_t percent) const {
    return percent * hundredth_ + (percent * hundredthRest_ + 99) / 100;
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

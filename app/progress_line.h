// ProgressLine: how far a long step (the check, the copy) has got, in whole
// percent of its bytes, drawn on the screen over the cursor's row and put
// away again when the step ends.
#ifndef TOVRIN_APP_PROGRESS_LINE_H
#define TOVRIN_APP_PROGRESS_LINE_H

#include <stdint.h>

// The line goes to the screen only, through the console door's cells: never
// to standard output, and it is no console output either, so a redirected
// output and the screen's text are the same as without it. It shows each
// step's start at once, and after that a new figure only when the percent
// has grown and at least kMinTicks clock ticks have passed since the last
// one: a fast step is not slowed by it.
class ProgressLine {
public:
    // A line that is shown at all: a console to show it on and no "/S".
    explicit ProgressLine(bool shown);
    ~ProgressLine();  // ends a step still under way
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A step of `total` bytes starts: "label ... 0%" appears at the cursor.
    void Begin(const char* label, uint32_t total);
    // `done` bytes of the step are through.
    void Update(uint32_t done);
    // The cells the line covered get back what they held before.
    void End();

    // About a fifth of a second (18.2 ticks a second).
    static constexpr uint32_t kMinTicks = 4;
    // The most cells the line covers.
    static constexpr uint8_t kWidth = 40;

private:
    void Draw(uint32_t percent);
    uint32_t DoneAt(uint32_t percent) const;

    bool shown_;
    bool underWay_;
    const char* label_;
    uint32_t hundredth_;      // the total's hundredth, rounded down
    uint32_t hundredthRest_;  // and what that leaves of it: total % 100
    uint32_t looked_;         // the figure at the last look at the clock
    uint32_t drawnAt_;        // the clock when it was drawn
    uint8_t attribute_;
    uint8_t covered_;  // cells saved, and drawn over
    char savedText_[kWidth];
    uint8_t savedAttributes_[kWidth];
};

#endif

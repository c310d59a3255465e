// CommandLine: the program's arguments and the driver's questions about them.
#ifndef TOVRIN_APP_COMMAND_LINE_H
#define TOVRIN_APP_COMMAND_LINE_H

#include <stdint.h>

#include "text/string.h"

// Keeps argv[1..argc-1] as Strings with their letters as typed. Every lookup
// compares ToUpper copies of the argument and of the text asked for, from
// the first argument on; the first one that passes wins, -1 when none does.
//
// All arguments are kept, however many there are: an option typed late on
// the command line is still found.
class CommandLine {
public:
    // Slots made at least, each a capacity String of kSlotCapacity.
    static constexpr int16_t kMinimumSlots = 16;
    static constexpr int16_t kSlotCapacity = 512;

    CommandLine(int argc, const char* const argv[]);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // False when storage for the arguments could not be obtained: then some
    // or all arguments are missing and a lookup may miss an option that was
    // typed, so the caller must not act on the answers.
    bool IsComplete() const { return complete; }
    int16_t ArgumentCount() const { return argumentCount; }

    // First argument equal to the text.
    int16_t IndexOfOption(const String& text) const;
    bool HasOption(const String& text) const;
    // First argument that begins with the text.
    int16_t IndexOfPrefix(const String& text) const;
    // What follows the prefix in the argument IndexOfPrefix finds, in the
    // argument's own letter case; that stored argument is cut to the same
    // text. The empty String when no argument begins with the text.
    String ValueAfterPrefix(const String& text);
    // A copy of the whole argument IndexOfPrefix finds; empty when none.
    String ArgumentWithPrefix(const String& text) const;
    // First argument that contains / does not contain the text. An empty
    // argument contains nothing, not even an empty text.
    int16_t IndexContaining(const String& text) const;
    int16_t IndexNotContaining(const String& text) const;

private:
    enum class Test { kEqual, kPrefix, kContains, kLacks };
    int16_t FirstPassing(const String& text, Test test) const;

    int16_t argumentCount;
    String* arguments;  // max(kMinimumSlots, argumentCount) slots
    bool complete;
};

#endif

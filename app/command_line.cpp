// CommandLine: argument storage and the option lookups.
#include "app/command_line.h"

#include <new>
#include <string.h>

CommandLine::CommandLine(int argc, const char* const argv[]) : argumentCount(0), arguments(nullptr), complete(true) {
    int32_t count = (argc > 1 && argv != nullptr) ? argc - 1 : 0;
    if (count > String::kMaxLength) {
        count = String::kMaxLength;
        complete = false;
    }
    int16_t slots = count > kMinimumSlots ? static_cast<int16_t>(count) : kMinimumSlots;
    arguments = new (std::nothrow) String[slots];
    if (arguments == nullptr) {
        complete = false;
        return;
    }
    argumentCount = static_cast<int16_t>(count);
    for (int16_t i = 0; i < slots; ++i) {
        if (i >= argumentCount) {
            arguments[i] = String::WithCapacity(kSlotCapacity);
            continue;
        }
        const char* source = argv[i + 1] != nullptr ? argv[i + 1] : "";
        arguments[i] = String(source);
        // A copy that found no heap is empty: the option in it would be lost.
        size_t length = strlen(source);
        if (length > static_cast<size_t>(String::kMaxLength)) {
            length = String::kMaxLength;
        }
        if (arguments[i].TextLength() != static_cast<int16_t>(length)) {
            complete = false;
        }
    }
}

CommandLine::~CommandLine() { delete[] arguments; }

int16_t CommandLine::IndexOfOption(const String& text) const { return FirstPassing(text, Test::kEqual); }

bool CommandLine::HasOption(const String& text) const { return IndexOfOption(text) != -1; }

int16_t CommandLine::IndexOfPrefix(const String& text) const { return FirstPassing(text, Test::kPrefix); }

String CommandLine::ValueAfterPrefix(const String& text) {
    int16_t i = IndexOfPrefix(text);
    if (i < 0) {
        return String();
    }
    return String::AfterFirst(arguments[i], text.ToUpper());
}

String CommandLine::ArgumentWithPrefix(const String& text) const {
    int16_t i = IndexOfPrefix(text);
    return i < 0 ? String() : arguments[i];
}

int16_t CommandLine::IndexContaining(const String& text) const { return FirstPassing(text, Test::kContains); }

int16_t CommandLine::IndexNotContaining(const String& text) const { return FirstPassing(text, Test::kLacks); }

int16_t CommandLine::FirstPassing(const String& text, Test test) const {
    String wanted = text.ToUpper();
    for (int16_t i = 0; i < argumentCount; ++i) {
        String argument = arguments[i].ToUpper();
        bool passes = false;
        switch (test) {
        case Test::kEqual:
            passes = argument == wanted;
            break;
        case Test::kPrefix:
            passes = argument.Find(wanted) == 1;
            break;
        case Test::kContains:
            passes = argument.Find(wanted) != 0;
            break;
        case Test::kLacks:
            passes = argument.Find(wanted) == 0;
            break;
        }
        if (passes) {
            return i;
        }
    }
    return -1;
}

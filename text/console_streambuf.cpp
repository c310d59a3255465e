// The console stream buffer: screen output in a text attribute.
#include "text/console_streambuf.h"

ConsoleStreamBuf* ConsoleStreamBuf::active = nullptr;

ConsoleStreamBuf::ConsoleStreamBuf() : state() { platform::GetConsoleState(state); }

ConsoleStreamBuf::~ConsoleStreamBuf() {
    if (active == this) {
        active = nullptr;
    }
}

void ConsoleStreamBuf::SetTextColour(uint8_t c) {
    ChangeAttribute(static_cast<uint8_t>((state.attribute & 0x70) | (c & 0x8F)));
}

void ConsoleStreamBuf::SetBackColour(uint8_t c) {
    ChangeAttribute(static_cast<uint8_t>((state.attribute & 0x8F) | ((c * 16) & 0x70)));
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
    if (c == traits_type::eof()) {
        return 0;  // nothing to write; anything but end of file means success
    }
    MakeActive();
    char ch = static_cast<char>(c);
    if (ch == '\n') {
        platform::ConsolePutChar('\r', state.attribute);
    }
    platform::ConsolePutChar(ch, state.attribute);
    return c;
}

int ConsoleStreamBuf::sync() { return 0; }

void ConsoleStreamBuf::RestoreConsoleState() { platform::SetConsoleState(state); }

void ConsoleStreamBuf::SaveConsoleState() { platform::GetConsoleState(state); }

void ConsoleStreamBuf::MakeActive() {
    if (active == this) {
        return;
    }
    if (active != nullptr) {
        active->SaveConsoleState();
    }
    RestoreConsoleState();
    active = this;
}

void ConsoleStreamBuf::ChangeAttribute(uint8_t attribute) {
    MakeActive();
    state.attribute = attribute;
    // The console's own attribute follows, so that a later save (or any
    // other reader of the console state) sees the colour in use.
    ConsoleState now;
    platform::GetConsoleState(now);
    now.attribute = attribute;
    platform::SetConsoleState(now);
}

// The buffer is a member, so it is attached once it exists.
ConsoleStream::ConsoleStream() : std::ostream(nullptr), buffer() { rdbuf(&buffer); }

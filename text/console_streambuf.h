// The console stream buffer: characters to the screen in a text attribute,
// with a console window, attribute, cursor and cursor shape of its own.
#ifndef TOVRIN_TEXT_CONSOLE_STREAMBUF_H
#define TOVRIN_TEXT_CONSOLE_STREAMBUF_H

#include <stdint.h>
#include <ostream>
#include <streambuf>

#include "platform/platform.h"  // ConsoleState

// Writes every character at once through platform::ConsolePutChar (there is
// no put area), a line feed as carriage return and line feed. The console
// state is captured when the buffer is created and applied again when the
// buffer becomes the active console output, at its first character or its
// first colour change; a buffer that stops being active keeps the console
// state as it was left, to restore it when it becomes active again.
class ConsoleStreamBuf : public std::streambuf {
public:
    ConsoleStreamBuf();
    ~ConsoleStreamBuf() override;

    // Attribute becomes (attribute AND 70h) OR (c AND 8Fh): foreground and
    // blink from c, the background kept.
    void SetTextColour(uint8_t c);
    // Attribute becomes (attribute AND 8Fh) OR ((c x 16) AND 70h).
    void SetBackColour(uint8_t c);
    uint8_t Attribute() const { return state.attribute; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;  // nothing is buffered: always 0

    // Applies this buffer's console state to the console.
    virtual void RestoreConsoleState();
    // Takes the console's present state as this buffer's own.
    virtual void SaveConsoleState();
    // Makes this buffer the active console output: the one active before
    // keeps the state it leaves, this one's own state is applied.
    virtual void MakeActive();

private:
    void ChangeAttribute(uint8_t attribute);

    ConsoleState state;
    static ConsoleStreamBuf* active;
};

// An output stream over a console stream buffer of its own.
class ConsoleStream : public std::ostream {
public:
    ConsoleStream();
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    void SetTextColour(uint8_t c) { buffer.SetTextColour(c); }
    void SetBackColour(uint8_t c) { buffer.SetBackColour(c); }
    uint8_t Attribute() const { return buffer.Attribute(); }

private:
    ConsoleStreamBuf buffer;
};

#endif

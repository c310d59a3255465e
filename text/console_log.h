// ConsoleLog: the buffer under the standard output stream that hands every
// character to the screen, a redirected standard output and a log file, and
// the manipulators that switch those sinks and set the console colour.
#ifndef TOVRIN_TEXT_CONSOLE_LOG_H
#define TOVRIN_TEXT_CONSOLE_LOG_H

#include <stdint.h>
#include <fstream>
#include <ostream>
#include <streambuf>

#include "text/console_streambuf.h"

// Installs itself as std::cout's buffer when created and puts the previous
// buffer back when destroyed. It has no put area: each character goes to
// the enabled sinks in the order console, standard output (only when that
// is redirected to a file), log file.
class ConsoleLog : public ConsoleStreamBuf {
public:
    // Console sink on, no log file.
    ConsoleLog();
    // As above, then OpenLog(fileName[, mode]).
    explicit ConsoleLog(const char* fileName);
    ConsoleLog(const char* fileName, std::ios_base::openmode mode);
    // Closes an opened log file and gives std::cout its previous buffer
    // back; the sinks are not synced and the console attribute stays.
    ~ConsoleLog() override;

    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void EnableConsole() { consoleEnabled = 1; }
    void DisableConsole() { consoleEnabled = 0; }
    void EnableLog() { logEnabled = 1; }
    void DisableLog() { logEnabled = 0; }

    // Opens the log on fileName with mode plus output (output alone creates
    // or empties the file, app appends) and enables it whether or not the
    // open succeeded: a log that did not open drops what it receives.
    void OpenLog(const char* fileName, std::ios_base::openmode mode = std::ios_base::openmode());

    // The console sink's colours; the other sinks get plain characters.
    void SetTextColour(uint8_t c) { consoleStream.SetTextColour(c); }
    void SetBackColour(uint8_t c) { consoleStream.SetBackColour(c); }
    uint8_t ConsoleAttribute() const { return consoleStream.Attribute(); }

    // std::cout << TextColour(c) << text << TextColour(7).
    void PrintColoured(uint8_t c, const char* text);

    bool IsRedirected() const { return redirected != 0; }

protected:
    // Every enabled sink receives c; c is returned whatever they did.
    int_type overflow(int_type c) override;
    // Flushes every enabled sink; -1 when any of them failed, else 0.
    int sync() override;

private:
    void Attach();
    void DetectRedirection();

    uint8_t redirected;
    ConsoleStream consoleStream;
    std::streambuf* savedStdoutBuffer;
    std::streambuf* consoleSink;
    std::streambuf* stdoutSink;
    std::streambuf* logSink;
    uint8_t logOpened;
    std::ofstream logFile;
    uint8_t consoleEnabled;
    uint8_t logEnabled;
};

// The active ConsoleLog, set and deleted by the driver; null when there is
// none, and then every manipulator below does nothing.
extern ConsoleLog* gConsoleLog;

// ---- Manipulators: inserted into any output stream, which they leave as it
// was; they act on gConsoleLog.

// ConsoleOn, ConsoleOff, LogOn, LogOff.
class SinkSwitch {
public:
    enum Action : uint8_t { kConsoleOn, kConsoleOff, kLogOn, kLogOff };
    constexpr explicit SinkSwitch(Action a) : action(a) {}
    Action action;
};
constexpr SinkSwitch ConsoleOn{SinkSwitch::kConsoleOn};
constexpr SinkSwitch ConsoleOff{SinkSwitch::kConsoleOff};
constexpr SinkSwitch LogOn{SinkSwitch::kLogOn};
constexpr SinkSwitch LogOff{SinkSwitch::kLogOff};
std::ostream& operator<<(std::ostream& out, const SinkSwitch& s);

// OpenLog(fileName[, mode]); the name must live until the insertion is done.
class LogTo {
public:
    explicit LogTo(const char* name, std::ios_base::openmode m = std::ios_base::openmode()) : fileName(name), mode(m) {}
    const char* fileName;
    std::ios_base::openmode mode;
};
std::ostream& operator<<(std::ostream& out, const LogTo& m);

// SetTextColour(colour).
class TextColour {
public:
    explicit TextColour(uint8_t c) : colour(c) {}
    uint8_t colour;
};
std::ostream& operator<<(std::ostream& out, const TextColour& m);

// SetBackColour(colour).
class BackColour {
public:
    explicit BackColour(uint8_t c) : colour(c) {}
    uint8_t colour;
};
std::ostream& operator<<(std::ostream& out, const BackColour& m);

// PrintColoured(colour, text).
class InColour {
public:
    InColour(uint8_t c, const char* t) : colour(c), text(t) {}
    uint8_t colour;
    const char* text;
};
std::ostream& operator<<(std::ostream& out, const InColour& m);

#endif

// ConsoleLog: the tee under the standard output stream, and its manipulators.
#include "text/console_log.h"

#include <iostream>

#include "platform/platform.h"  // GetDeviceInformation

ConsoleLog* gConsoleLog = nullptr;

namespace {

// Bit 7 of the device information: the handle is a character device.
const uint16_t kCharacterDevice = 0x80;
const uint16_t kStdoutHandle = 1;

// The state of a stream that has just been given a buffer.
void ResetStream(std::ostream& stream) {
    stream.clear();
    stream.flags(std::ios_base::skipws);
    stream.width(0);
    stream.precision(0);
    stream.fill(' ');
    stream.tie(nullptr);
}

// Stores c in the sink's put area when it has room, else calls its overflow.
void PutInto(std::streambuf* sink, char c) {
    if (sink != nullptr) {
        sink->sputc(c);
    }
}

int SyncOf(std::streambuf* sink) { return sink != nullptr ? sink->pubsync() : 0; }

}  // namespace

ConsoleLog::ConsoleLog()
    : redirected(0),
      consoleStream(),
      savedStdoutBuffer(nullptr),
      consoleSink(nullptr),
      stdoutSink(nullptr),
      logSink(nullptr),
      logOpened(0),
      logFile(),
      consoleEnabled(0),
      logEnabled(0) {
    Attach();
}

ConsoleLog::ConsoleLog(const char* fileName) : ConsoleLog() { OpenLog(fileName); }

ConsoleLog::ConsoleLog(const char* fileName, std::ios_base::openmode mode) : ConsoleLog() { OpenLog(fileName, mode); }

ConsoleLog::~ConsoleLog() {
    if (logOpened) {
        logFile.close();
    }
    std::cout.rdbuf(savedStdoutBuffer);
    ResetStream(std::cout);
    // A manipulator after this point must find no ConsoleLog rather than a
    // deleted one.
    if (gConsoleLog == this) {
        gConsoleLog = nullptr;
    }
}

void ConsoleLog::Attach() {
    savedStdoutBuffer = std::cout.rdbuf();
    DetectRedirection();
    if (redirected) {
        stdoutSink = savedStdoutBuffer;
    }
    consoleSink = consoleStream.rdbuf();
    std::cout.rdbuf(this);
    ResetStream(std::cout);
    consoleEnabled = 1;
}

void ConsoleLog::DetectRedirection() {
    uint16_t info = 0;
    // A failed query counts as not redirected: the text still reaches the
    // screen, and a console handle is never written twice.
    if (!platform::GetDeviceInformation(kStdoutHandle, info)) {
        redirected = 0;
        return;
    }
    redirected = (info & kCharacterDevice) != 0 ? 0 : 1;
}

void ConsoleLog::OpenLog(const char* fileName, std::ios_base::openmode mode) {
    if (fileName != nullptr) {
        logFile.open(fileName, mode | std::ios_base::out);
    }
    logSink = logFile.rdbuf();
    logOpened = 1;
    logEnabled = 1;
}

void ConsoleLog::PrintColoured(uint8_t c, const char* text) {
    std::cout << TextColour(c);
    if (text != nullptr) {
        std::cout << text;
    }
    std::cout << TextColour(7);
}

ConsoleLog::int_type ConsoleLog::overflow(int_type c) {
    if (c == traits_type::eof()) {
        return 0;  // nothing to write; anything but end of file means success
    }
    char ch = static_cast<char>(c);
    if (consoleEnabled) {
        PutInto(consoleSink, ch);
    }
    if (redirected) {
        PutInto(stdoutSink, ch);
    }
    if (logEnabled) {
        PutInto(logSink, ch);
    }
    return c;
}

int ConsoleLog::sync() {
    // A sink that succeeds after one that failed must not hide the failure.
    int result = 0;
    if (consoleEnabled && SyncOf(consoleSink) != 0) {
        result = -1;
    }
    if (redirected && SyncOf(stdoutSink) != 0) {
        result = -1;
    }
    if (logEnabled && SyncOf(logSink) != 0) {
        result = -1;
    }
    return result;
}

// ---- Manipulators --------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const SinkSwitch& s) {
    if (gConsoleLog == nullptr) {
        return out;
    }
    switch (s.action) {
    case SinkSwitch::kConsoleOn:
        gConsoleLog->EnableConsole();
        break;
    case SinkSwitch::kConsoleOff:
        gConsoleLog->DisableConsole();
        break;
    case SinkSwitch::kLogOn:
        gConsoleLog->EnableLog();
        break;
    case SinkSwitch::kLogOff:
        gConsoleLog->DisableLog();
        break;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const LogTo& m) {
    if (gConsoleLog != nullptr) {
        gConsoleLog->OpenLog(m.fileName, m.mode);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const TextColour& m) {
    if (gConsoleLog != nullptr) {
        gConsoleLog->SetTextColour(m.colour);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const BackColour& m) {
    if (gConsoleLog != nullptr) {
        gConsoleLog->SetBackColour(m.colour);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const InColour& m) {
    if (gConsoleLog != nullptr) {
        gConsoleLog->PrintColoured(m.colour, m.text);
    }
    return out;
}

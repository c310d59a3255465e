// Standard output in DOS text mode: every line feed the program writes
// leaves the process as carriage return + line feed.
#ifndef TOVRIN_TOOLS_VM_DOS_TEXT_STDOUT_H
#define TOVRIN_TOOLS_VM_DOS_TEXT_STDOUT_H

#include <thread>

// While started, descriptor 1 is a pipe; a thread copies what arrives to
// the real standard output, translating LF to CR LF. Stop (also run by the
// destructor) flushes stdio and the C++ stream, puts the real descriptor
// back and waits until everything is written.
class DosTextStdout {
public:
    DosTextStdout() = default;
    ~DosTextStdout() { Stop(); }
    DosTextStdout(const DosTextStdout&) = delete;
    DosTextStdout& operator=(const DosTextStdout&) = delete;

    // `realFd` is a duplicate of the original descriptor 1. False when the
    // pipe cannot be made (output then stays untranslated).
    bool Start(int realFd);
    void Stop();
    // True once a write to the real standard output failed (after Stop).
    bool Lost() const { return lost_; }

private:
    void Copy();

    int realFd_ = -1;
    int readFd_ = -1;
    std::thread copier_;
    bool lost_ = false;
};

#endif

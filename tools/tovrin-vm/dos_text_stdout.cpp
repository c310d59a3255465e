// The LF to CR LF copier behind tovrin-vm's standard output.
#include "dos_text_stdout.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "hostlib/file_io.h"

bool DosTextStdout::Start(int realFd) {
    int fds[2];
    fflush(stdout);
    if (pipe(fds) != 0) return false;
    if (dup2(fds[1], 1) < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    close(fds[1]);  // descriptor 1 is now the pipe's only writer
    realFd_ = realFd;
    readFd_ = fds[0];
    // The copier takes no signals: tovrin-vm's interrupt handling belongs
    // to the thread that runs the program.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    copier_ = std::thread([this] { Copy(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

void DosTextStdout::Copy() {
    char in[4096];
    std::string out;
    bool writable = true;  // once the real output fails, drain and drop so the program never blocks
    for (;;) {
        ssize_t n = read(readFd_, in, sizeof in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.clear();
        for (ssize_t i = 0; i < n; ++i) {
            if (in[i] == '\n') out.push_back('\r');
            out.push_back(in[i]);
        }
        if (writable) writable = hostlib::WriteAll(realFd_, out.data(), out.size());
    }
    lost_ = !writable;
}

void DosTextStdout::Stop() {
    if (readFd_ < 0) return;
    std::cout.flush();
    fflush(stdout);
    // Closing the pipe's writer ends the copier once it has drained the pipe.
    dup2(realFd_, 1);
    copier_.join();
    close(readFd_);
    readFd_ = -1;
}

// Runs a host program to its end with standard input from /dev/null and
// standard output and error captured.
#ifndef TOVRIN_TESTS_SUPPORT_SUBPROCESS_H
#define TOVRIN_TESTS_SUPPORT_SUBPROCESS_H

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_io.h"  // ReadText

struct RunResult {
    int status = -1;    // the exit status; -1 when the program did not exit normally
    bool hung = false;  // still running after the time limit, and killed
    std::string out;
    std::string err;
};

// For `inChild`: file modes then count for the program as for any user. Root
// keeps its user (so that it still reaches a checkout in a folder only root
// may enter) and loses, for good, the capabilities that override file modes
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); where it may not drop them from
// its bounding set, it becomes nobody instead. Other users are left as they
// are.
inline void WithoutFileModeOverride() {
    if (geteuid() != 0) return;
    const int dropped[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    bool bounded = true;
    for (int cap : dropped) bounded = bounded && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0;
    if (!bounded) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) _exit(126);
    for (int cap : dropped) {
        const uint32_t bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    if (syscall(SYS_capset, &header, data) != 0) _exit(126);
}

// Starts the program with standard output and error going to files (a
// redirected output, as DOS sees it) in `captureDir`, in `workDir`;
// `inChild`, when given, runs in the child just before the program (to drop
// privileges, set a limit). The process id, or -1.
inline pid_t StartProgram(const std::vector<std::string>& args, const std::string& workDir,
                          const std::string& captureDir, const std::function<void()>& inChild = {}) {
    const std::string outPath = captureDir + "/stdout.txt";
    const std::string errPath = captureDir + "/stderr.txt";
    pid_t pid = fork();
    if (pid != 0) return pid;
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (inChild) inChild();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for a started program; one still running after `limitSeconds` (0:
// no limit) is killed and reported as hung.
inline RunResult WaitProgram(pid_t pid, const std::string& captureDir, int limitSeconds = 0) {
    RunResult result;
    if (pid < 0) return result;
    int status = 0;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (long waited = 0;; ++waited) {
        pid_t done = waitpid(pid, &status, limitSeconds > 0 ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return result;
        if (limitSeconds > 0 && waited >= static_cast<long>(limitSeconds) * 100) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.hung = true;
            break;
        }
        if (done == 0) nanosleep(&pause, nullptr);
    }
    if (!result.hung && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadText(captureDir + "/stdout.txt");
    result.err = ReadText(captureDir + "/stderr.txt");
    return result;
}

// Runs a host program to its end: StartProgram and WaitProgram.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::string& workDir,
                            const std::string& captureDir, int limitSeconds = 0,
                            const std::function<void()>& inChild = {}) {
    return WaitProgram(StartProgram(args, workDir, captureDir, inChild), captureDir, limitSeconds);
}

// RunProgram in `dir`, its outputs captured there. One still running after
// `limitSeconds` is killed and reported as hung: the utility must never
// wait for ever.
inline RunResult RunHostProgram(const std::vector<std::string>& argv, const std::string& dir, int limitSeconds = 120) {
    return RunProgram(argv, dir, dir, limitSeconds);
}

#endif

// What the fault runs stand on: scratch folders, host programs run to their
// end (or killed when they hang), and small file systems mounted for a test.
#ifndef TOVRIN_TESTS_FAULTS_FAULT_ENV_H
#define TOVRIN_TESTS_FAULTS_FAULT_ENV_H

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/subprocess.h"  // RunResult, RunProgram

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
std::string ReadFileText(const std::string& path);
bool WriteFileText(const std::string& path, const std::string& text);
bool PathExists(const std::string& path);

using ProgramResult = RunResult;

// Runs argv with standard input from /dev/null and the outputs captured in
// files under `captureDir`. A program still running after `limitSeconds`
// is killed and reported as hung: the utility must never wait for ever.
ProgramResult RunHostProgram(const std::vector<std::string>& argv, const std::string& captureDir,
                             int limitSeconds = 120);

// A tmpfs mounted on a folder for the test's lifetime (mount needs root).
// Pages of 4 KB are what fills it up.
class SmallFileSystem {
public:
    static constexpr uint64_t kPage = 4096;

    SmallFileSystem() = default;
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // False with `error` when it cannot be mounted (not root, no mount rights).
    bool Mount(const std::string& folder, uint64_t bytes, uint64_t inodes, std::string& error);
    bool RemountReadOnly(std::string& error);
    void Unmount();

    uint64_t FreeBytes() const;
    uint64_t FreeInodes() const;
    // Writes a ballast file so that exactly `bytes` (whole pages) stay free.
    bool LeaveFree(const std::string& ballastPath, uint64_t bytes, std::string& error);

private:
    std::string folder_;
    bool mounted_ = false;
};

// Pages a file of `size` bytes takes on a tmpfs.
inline uint64_t PagesFor(uint64_t size) { return (size + SmallFileSystem::kPage - 1) / SmallFileSystem::kPage; }

#endif

// Small file systems mounted for a test, on which the fault runs fill up
// their staging folder or find it read-only.
#ifndef TOVRIN_TESTS_FAULTS_FAULT_ENV_H
#define TOVRIN_TESTS_FAULTS_FAULT_ENV_H

#include <stdint.h>

#include <string>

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

// A scratch folder for the targets that hand files to the code under test:
// in memory where there is a tmpfs (every input writes files), removed when
// the fuzzer ends.
#ifndef TOVRIN_TESTS_FUZZ_FUZZ_SCRATCH_H
#define TOVRIN_TESTS_FUZZ_FUZZ_SCRATCH_H

#include <fcntl.h>
#include <sys/stat.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

// The folder, made at the first call.
inline const std::string& FuzzScratchFolder() {
    static const std::string* folder = [] {
        std::error_code ignored;
        std::string name = std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : "/tmp";
        name += "/tovrin-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(&name[0]) != nullptr);
        auto* path = new std::string(name);
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

// Writes all of the `size` bytes at `bytes` at the start of the open file
// `fd`.
inline void WriteFuzzBytes(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
}

// Replaces the file at `path` with the `size` bytes at `bytes`.
inline void WriteFuzzFile(const std::string& path, const uint8_t* bytes, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    WriteFuzzBytes(fd, bytes, size);
    FUZZ_CHECK(close(fd) == 0);
}

inline void WriteFuzzFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFuzzFile(path, bytes.data(), bytes.size());
}

// A file that keeps its descriptor from input to input, so that each new
// content costs no look-up of its path: for a file that the code under test
// never removes or renames (checked: a file gone from its folder fails).
class FuzzFile {
public:
    explicit FuzzFile(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
        FUZZ_CHECK(fd_ >= 0);
    }
    ~FuzzFile() { close(fd_); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Gives the file exactly the `size` bytes at `bytes`: written over the
    // old ones, then cut to their length (a cut to 0 first would give back
    // pages to take anew).
    void Replace(const uint8_t* bytes, size_t size) {
        struct stat st;
        FUZZ_CHECK(fstat(fd_, &st) == 0 && st.st_nlink > 0);
        WriteFuzzBytes(fd_, bytes, size);
        FUZZ_CHECK(ftruncate(fd_, static_cast<off_t>(size)) == 0);
    }
    void Replace(const std::vector<uint8_t>& bytes) { Replace(bytes.data(), bytes.size()); }

private:
    int fd_;
};

// True when a board profile's text may name a file outside the folder it is
// loaded from ([[memory]] file = "/dev/zero"): a fuzzer should not read the
// host's files, so such inputs are passed over.
inline bool NamesOtherFolders(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
           text.find("..") != std::string::npos;
}

#endif

// A scratch folder for the targets that hand files to the code under test:
// in memory where there is a tmpfs (every input writes files), removed when
// the fuzzer ends.
#ifndef TOVRIN_TESTS_FUZZ_FUZZ_SCRATCH_H
#define TOVRIN_TESTS_FUZZ_FUZZ_SCRATCH_H

#include <fcntl.h>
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

// Replaces the file at `path` with `bytes`.
inline void WriteFuzzFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
    FUZZ_CHECK(close(fd) == 0);
}

// True when a board profile's text may name a file outside the folder it is
// loaded from ([[memory]] file = "/dev/zero"): a fuzzer should not read the
// host's files, so such inputs are passed over.
inline bool NamesOtherFolders(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
           text.find("..") != std::string::npos;
}

#endif

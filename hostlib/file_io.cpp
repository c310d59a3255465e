// Whole writes and reads on host descriptors.
#include "hostlib/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace hostlib {

namespace {

template <typename Bytes>
bool ReadAll(int fd, Bytes& bytes) {
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

template <typename Bytes>
bool ReadFile(const std::string& path, Bytes& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = ReadAll(fd, bytes);
    int error = errno;
    close(fd);
    errno = error;
    return read;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size, size_t* done) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    bool whole = true;
    while (written < size) {
        ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            whole = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (done != nullptr) *done = written;
    return whole;
}

bool ReadToEnd(int fd, std::vector<uint8_t>& bytes) { return ReadAll(fd, bytes); }

bool ReadToEnd(int fd, std::string& bytes) { return ReadAll(fd, bytes); }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) { return ReadFile(path, bytes); }

bool ReadWholeFile(const std::string& path, std::string& bytes) { return ReadFile(path, bytes); }

}  // namespace hostlib

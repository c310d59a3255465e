// Whole writes and reads on host descriptors.
#include "hostlib/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/uio.h>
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
    return WriteAll(fd, data, size, nullptr, 0, done);
}

bool WriteAll(int fd, const void* first, size_t firstSize, const void* second, size_t secondSize, size_t* done) {
    const size_t size = firstSize + secondSize;
    size_t written = 0;
    bool whole = true;
    while (written < size) {
        // What is left of the two parts.
        iovec parts[2];
        int count = 0;
        if (written < firstSize) {
            parts[count++] = {const_cast<uint8_t*>(static_cast<const uint8_t*>(first)) + written, firstSize - written};
        }
        const size_t intoSecond = written > firstSize ? written - firstSize : 0;
        if (secondSize > intoSecond) {
            parts[count++] = {const_cast<uint8_t*>(static_cast<const uint8_t*>(second)) + intoSecond,
                              secondSize - intoSecond};
        }
        ssize_t n = writev(fd, parts, count);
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

// Whole writes and whole reads of host files and descriptors, each again
// after EINTR and after a short transfer.
#ifndef TOVRIN_HOSTLIB_FILE_IO_H
#define TOVRIN_HOSTLIB_FILE_IO_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace hostlib {

// Writes all `size` bytes to `fd`. False when a write fails (errno says why;
// a write that takes nothing is ENOSPC); `done`, when given, counts the bytes
// written, also on failure.
bool WriteAll(int fd, const void* data, size_t size, size_t* done = nullptr);
// The same for `first` then `second`, in as few calls as the host takes
// (writev): the two reach the file as one write would.
bool WriteAll(int fd, const void* first, size_t firstSize, const void* second, size_t secondSize,
              size_t* done = nullptr);

// Everything `fd` reads up to its end, in place of what `bytes` held. False
// on a read error (errno says why), with what came before it in `bytes`.
bool ReadToEnd(int fd, std::vector<uint8_t>& bytes);
bool ReadToEnd(int fd, std::string& bytes);

// The whole file at `path`. False when it does not open or a read fails
// (errno says why).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace hostlib

#endif

// Whole-file reads and writes and the checks of what lies at a path. Free
// of GoogleTest, for the oracles that the fuzz targets build in and for the
// helper programs; a test writes with tests/support/files.h, whose writers
// fail the test.
#ifndef TOVRIN_TESTS_SUPPORT_FILE_IO_H
#define TOVRIN_TESTS_SUPPORT_FILE_IO_H

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/bytes.h"

// The file's bytes; false when it cannot be opened or read to its end.
inline bool ReadWhole(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return in.read(reinterpret_cast<char*>(bytes.data()), size).gcount() == size;
}

// The file's bytes; none for a file that does not open (a test compares
// them with what it expects, or checks first that the file is there).
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file as text; empty for a file that does not open.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the whole file, replacing one that is there; false when it fails.
inline bool WriteWhole(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Something (a file, a folder, a FIFO, a link, even a dangling one) lies at
// the path.
inline bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The path, a link followed, names something.
inline bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

#endif

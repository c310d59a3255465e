// Host helpers of the app tests: a scratch folder and whole-file reads and
// writes.
#ifndef TOVRIN_TESTS_APP_TEST_FILES_H
#define TOVRIN_TESTS_APP_TEST_FILES_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it. Its path is kept
// short: the canonical names of DOS paths have a limit.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/tvr-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// An unlinked temporary file holding `bytes`, positioned at its end.
struct TempFile {
    explicit TempFile(const Bytes& bytes) : file(tmpfile()) {
        if (file != nullptr && !bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    }
    ~TempFile() {
        if (file != nullptr) fclose(file);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    FILE* file;
};

// Deterministic filler bytes without a '$', so that only planted records
// are found.
inline Bytes Filler(size_t size, uint8_t seed = 1) {
    Bytes bytes(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>(x >> 16);
        bytes[i] = b == '$' ? 0x25 : b;
    }
    return bytes;
}

inline void Plant(Bytes& bytes, size_t offset, const Bytes& what) {
    if (bytes.size() < offset + what.size()) bytes.resize(offset + what.size());
    std::copy(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// `bytes` as a program that DOS loads: an MZ header over its first 32 bytes
// (two paragraphs, no relocations) whose load image ends with the file.
inline Bytes AsDosProgram(Bytes bytes) {
    if (bytes.size() < 64) bytes.resize(64, 0);
    const size_t size = bytes.size();
    const uint16_t fields[14] = {0x5A4D, static_cast<uint16_t>(size % 512), static_cast<uint16_t>((size + 511) / 512),
                                 0, 2, 0x10, 0xFFFF, 0, 0xFFFE, 0, 0, 0, 0x1C, 0};
    for (size_t i = 0; i < 14; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(fields[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
    memset(bytes.data() + 28, 0, 4);
    return bytes;
}

inline Bytes Text(const char* text) {
    Bytes bytes;
    for (const char* p = text; *p != 0; ++p) bytes.push_back(static_cast<uint8_t>(*p));
    return bytes;
}

#endif

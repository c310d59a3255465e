// Files for tests: scratch folders, whole-file writes, temporary and
// in-memory streams. Each fails the test when it could not do what it was
// asked to (the reads are in tests/support/file_io.h).
#ifndef TOVRIN_TESTS_SUPPORT_FILES_H
#define TOVRIN_TESTS_SUPPORT_FILES_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/file_io.h"

// A fresh folder under /tmp, removed with everything in it. Its path is kept
// short: the canonical names of DOS paths have a limit.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/tvr-XXXXXX";
        if (mkdtemp(name) != nullptr) {
            path_ = name;
        } else {
            ADD_FAILURE() << "no scratch folder under /tmp";
        }
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes the whole file, replacing one that is there; a write that fails
// fails the test (and gives false, for an ASSERT to stop at).
inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
    if (WriteWhole(path, bytes)) return true;
    ADD_FAILURE() << "could not write " << bytes.size() << " bytes to " << path;
    return false;
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) ADD_FAILURE() << "could not write " << text.size() << " characters to " << path;
    return static_cast<bool>(out);
}

// An unlinked temporary file holding the bytes, positioned at its end.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) : file_(tmpfile()) {
        if (file_ == nullptr) {
            ADD_FAILURE() << "no temporary file";
            return;
        }
        if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            ADD_FAILURE() << "could not write " << bytes.size() << " bytes to a temporary file";
        fflush(file_);
    }
    ~TempFile() {
        if (file_ != nullptr) fclose(file_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    FILE* Get() const { return file_; }

private:
    FILE* file_;
};

// The same bytes as a read-only stream over memory: seeks back cost a copy
// there, not a read from the disk. No bytes: an empty temporary file.
class MemoryFile {
public:
    explicit MemoryFile(const Bytes& bytes)
        : bytes_(bytes), file_(bytes_.empty() ? tmpfile() : fmemopen(bytes_.data(), bytes_.size(), "rb")) {
        if (file_ == nullptr) ADD_FAILURE() << "no stream over " << bytes.size() << " bytes";
    }
    ~MemoryFile() {
        if (file_ != nullptr) fclose(file_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* Get() const { return file_; }

private:
    Bytes bytes_;
    FILE* file_;
};

#endif

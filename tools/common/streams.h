// "-" as a file name: standard input where a tool reads a file, standard
// output where it writes one.
#ifndef TOVRIN_TOOLS_COMMON_STREAMS_H
#define TOVRIN_TOOLS_COMMON_STREAMS_H

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace tool {

constexpr const char* kStandardStream = "-";

inline bool IsStandardStream(const std::string& path) { return path == kStandardStream; }

// The name a message gives the file: the path, or "standard input/output".
inline std::string InputName(const std::string& path) { return IsStandardStream(path) ? "standard input" : path; }
inline std::string OutputName(const std::string& path) { return IsStandardStream(path) ? "standard output" : path; }

// CheckInputFile and CheckOutputFile, with "-" always usable.
bool CheckInput(const std::string& path, std::string& why);
bool CheckOutput(const std::string& path, std::string& why);

// The size of an input file from its metadata, before reading it; false for
// "-", whose size is known only once read.
bool InputSize(const std::string& path, uint64_t& size);

// The whole input: the file, or standard input to its end.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& why);

// WriteFileReplacing, or `parts` on standard output (flushed and checked).
bool WriteOutput(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts, std::string& why);

struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A read-only stdio stream over `bytes` (which must outlive it and not be
// empty), for the record scans that take a FILE.
File OpenBytes(const std::vector<uint8_t>& bytes);

}  // namespace tool

#endif

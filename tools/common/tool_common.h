// What every host tool shares: the version line, the help text, the checks
// of its input and output paths before any work, a write of a whole file that
// replaces the old one only once the new one is complete, and the check that
// standard output took everything.
#ifndef TOVRIN_TOOLS_COMMON_TOOL_COMMON_H
#define TOVRIN_TOOLS_COMMON_TOOL_COMMON_H

#include <stdint.h>
#include <sys/types.h>  // mode_t

#include <string>
#include <vector>

namespace tool {

// A bad option, or a file the tool cannot use.
constexpr int kStatusUnusable = 2;

// The project's version (CMake's PROJECT_VERSION), as --version prints it.
const char* Version();

// True when argv holds "--help" or "-h" before any "--".
bool AsksForHelp(int argc, char* argv[]);

// "NAME VERSION" or the help text on standard output; 0, or 2 with a line on
// standard error when standard output does not take it.
int PrintVersion(const char* name);
int PrintHelp(const char* name, const char* text);

// "NAME: MESSAGE" on standard error; returns 2.
int Fail(const char* name, const std::string& message);

// Flushes standard output (stdio and std::cout); false with the reason when
// anything written to it was lost (a full disk, a closed pipe).
bool FlushStdout(std::string& why);

// NAME's standard output flushed: `status`, or 2 with a line on standard
// error when the output was lost.
int FinishStdout(const char* name, int status);

// The folder that holds `path`: "." for a bare name, "/" for a name in the
// root.
std::string FolderOf(const std::string& path);

// A regular file that opens for reading. False with the reason ("no such
// file", "is a folder", "is not a regular file", "Permission denied").
bool CheckInputFile(const std::string& path, std::string& why);

// A path the tool may write a whole file to: missing (in a folder that
// exists and is writable) or a regular file. Folders, devices and FIFOs are
// refused, so that no tool removes or replaces them.
bool CheckOutputFile(const std::string& path, std::string& why);

// CheckOutputFile, and an existing file must be writable too: a read-only
// file is refused rather than replaced behind its owner's back.
bool CheckReplaceableFile(const std::string& path, std::string& why);

// True when the two paths name one file: the same file through links (hard
// or symbolic), or, for a path that does not exist yet, the same place.
bool SameFile(const std::string& a, const std::string& b);

// The whole file, read with stdio (no exceptions).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why);

// Writes `parts` one after the other to a new file beside `path` and then
// renames it over `path`: on any failure the new file is removed and what
// was at `path` stays as it was.
bool WriteFileReplacing(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts,
                        std::string& why);

// Removes the file that WriteFileReplacing(path) would replace (through a
// symbolic link, the file it names; the link stays). True when no file is
// left there.
bool RemoveOutputFile(const std::string& path, std::string& why);

// The mode a new file gets under the process's umask (0666 masked).
mode_t NewFileMode();

// Writes `parts` to a new file made from `name` (a path ending in "XXXXXX",
// which mkstemp replaces: `name` becomes the file's) with `mode`. False with
// the reason; a file it made is removed again.
bool WriteTempFile(std::string& name, mode_t mode, const std::vector<const std::vector<uint8_t>*>& parts,
                   std::string& why);

}  // namespace tool

#endif

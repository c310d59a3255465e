// The host files of one run: the files the run reads (PROGRAM, the board
// profile, the /ROM: image) and stages (DOSROM), the checks of tovrin-vm's
// outputs against them before the run, and the locked NVRAM file.
#ifndef TOVRIN_TOOLS_VM_RUN_FILES_H
#define TOVRIN_TOOLS_VM_RUN_FILES_H

#include <string>
#include <vector>

// A file the run reads or writes, for the collision checks: what it is
// ("PROGRAM", "the /ROM: image C:\UTIL\IMAGE.ROM") and its host path.
struct RunFile {
    std::string what;
    std::string hostPath;
};

// One output option and its path.
struct OutputFile {
    const char* option;  // "--nvram"
    std::string path;
};

// Empty when every output is a file that can be replaced and none names a
// file of `inputs` or another output; else the one line that says why (both
// files named). DOSROM is matched by its folder and any letter case too, as
// DOS would find it.
std::string CheckOutputs(const std::vector<OutputFile>& outputs, const std::vector<RunFile>& inputs,
                         const std::string& dosromHostPath);

// The folders in which the run writes DOSROM and the new file beside it,
// each locked (flock on the folder itself) from Lock until the process
// ends, so that a second run there is refused before it starts instead of
// removing or replacing what this run stages.
class FolderLocks {
public:
    FolderLocks() = default;
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

    // False with the reason (another run holds the folder, it cannot be
    // opened).
    bool Lock(const std::string& folder, std::string& why);

private:
    std::vector<int> fds_;
};

// Empty when DOS finds at most one entry of each name the run stages
// (DOSROM, DOSROM.NEW) in the folder; else the line that names them: a host
// folder can hold "DOSROM" and "Dosrom", which DOS takes for one file.
std::string CheckStagingNames(const std::string& folder);

// The --nvram file, locked (flock) from Open until the process ends, so
// that a second run on it is refused instead of dropping this run's
// request. A missing file is made, holding the empty store, and removed
// again by Abandon when the run saves nothing.
class NvramFile {
public:
    NvramFile() = default;
    ~NvramFile();
    NvramFile(const NvramFile&) = delete;
    NvramFile& operator=(const NvramFile&) = delete;

    // Locks the file and reads it; false with the one line that says why
    // (another run holds the lock, it cannot be read).
    bool Open(const std::string& path, const std::string& emptyText, std::string& text, std::string& why);
    // A new file beside it, renamed over it: the old one stays whole on
    // any failure.
    bool Save(const std::string& text, std::string& why);
    // Removes the file when Open made it.
    void Abandon();

private:
    std::string path_;
    int fd_ = -1;
    bool made_ = false;
};

#endif

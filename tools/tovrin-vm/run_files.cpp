// The checks of tovrin-vm's outputs and the NVRAM file's lock.
#include "run_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "hostlib/file_io.h"
#include "tools/common/tool_common.h"

namespace {

// An exclusive lock on an open file that another run may hold: false with
// `why` when it is taken or cannot be had.
bool LockExclusive(int fd, std::string& why) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    why = errno == EWOULDBLOCK ? "in use by another run: another process holds its lock"
                               : std::string("cannot lock it: ") + strerror(errno);
    return false;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DOS finds "dosrom" or "DosRom" in DOSROM's folder as DOSROM.
bool NamesDosrom(const std::string& path, const std::string& dosromHostPath) {
    if (tool::SameFile(path, dosromHostPath)) return true;
    return strcasecmp(BaseName(path).c_str(), BaseName(dosromHostPath).c_str()) == 0 &&
           tool::SameFile(tool::FolderOf(path), tool::FolderOf(dosromHostPath));
}

bool SameInode(int fd, const std::string& path) {
    struct stat open, named;
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

std::string CheckOutputs(const std::vector<OutputFile>& outputs, const std::vector<RunFile>& inputs,
                         const std::string& dosromHostPath) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& out = outputs[i];
        const std::string named = std::string(out.option) + " " + out.path;
        std::string why;
        if (!tool::CheckReplaceableFile(out.path, why)) return named + ": " + why;
        for (const RunFile& in : inputs) {
            if (!in.hostPath.empty() && tool::SameFile(out.path, in.hostPath))
                return named + " is " + in.what + " (" + in.hostPath + "): an output must be another file";
        }
        if (!dosromHostPath.empty() && NamesDosrom(out.path, dosromHostPath))
            return named + " is the DOSROM the run stages (" + dosromHostPath + "): an output must be another file";
        const std::string newFile = tool::FolderOf(dosromHostPath) + "/DOSROM.NEW";
        if (!dosromHostPath.empty() && NamesDosrom(out.path, newFile))
            return named + " is the new file the run writes beside DOSROM (" + newFile +
                   "): an output must be another file";
        for (size_t j = 0; j < i; ++j) {
            if (tool::SameFile(out.path, outputs[j].path))
                return named + " is " + outputs[j].option + " " + outputs[j].path +
                       ": each output must be a file of its own";
        }
    }
    return "";
}

FolderLocks::~FolderLocks() {
    for (int fd : fds_) close(fd);
}

bool FolderLocks::Lock(const std::string& folder, std::string& why) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot lock it: ") + strerror(errno);
        return false;
    }
    if (!LockExclusive(fd, why)) {
        close(fd);
        return false;
    }
    fds_.push_back(fd);
    return true;
}

std::string CheckStagingNames(const std::string& folder) {
    const char* const staged[] = {"DOSROM", "DOSROM.NEW"};
    // The folder is listed once; DOSROM's names are told first.
    std::vector<std::string> found[2];
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        for (size_t i = 0; i < 2; ++i) {
            if (strcasecmp(name.c_str(), staged[i]) == 0) found[i].push_back(name);
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        if (found[i].size() < 2) continue;
        std::vector<std::string>& names = found[i];
        std::sort(names.begin(), names.end());
        std::string listed = names[0];
        for (size_t k = 1; k < names.size(); ++k) listed += (k + 1 == names.size() ? " and " : ", ") + names[k];
        return folder + " holds " + listed + ", which DOS takes for one file " + staged[i] +
               ": keep one of them before the run";
    }
    return "";
}

NvramFile::~NvramFile() {
    if (fd_ >= 0) close(fd_);
}

bool NvramFile::Open(const std::string& path, const std::string& emptyText, std::string& text, std::string& why) {
    path_ = path;
    // A run that ends renames a new file over the one it locked: a lock
    // taken on the replaced file is let go and the name opened again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        made_ = false;
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, tool::NewFileMode());
            made_ = fd_ >= 0;
            if (fd_ < 0 && errno == EEXIST) continue;
        }
        if (fd_ < 0) {
            why = strerror(errno);
            return false;
        }
        if (!LockExclusive(fd_, why)) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        if (!SameInode(fd_, path)) {
            close(fd_);
            fd_ = -1;
            continue;
        }
        if (made_) {
            // What a run killed outright leaves is still a store both tools read.
            text = emptyText;
            if (write(fd_, emptyText.data(), emptyText.size()) == static_cast<ssize_t>(emptyText.size())) return true;
            why = strerror(errno);
            Abandon();
            return false;
        }
        if (!hostlib::ReadToEnd(fd_, text)) {
            why = std::string("read error: ") + strerror(errno);
            return false;
        }
        return true;
    }
    why = "it keeps being replaced by another run";
    return false;
}

bool NvramFile::Save(const std::string& text, std::string& why) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    made_ = false;
    return tool::WriteFileReplacing(path_, {&bytes}, why);
}

void NvramFile::Abandon() {
    if (made_) unlink(path_.c_str());
    made_ = false;
}

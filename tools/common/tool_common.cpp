// The host tools' shared parts.
#include "tools/common/tool_common.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "hostlib/file_io.h"

namespace tool {

namespace {

std::string Reason(int error) { return strerror(error); }

// A symbolic link is written through: the file it names is replaced, not the
// link. A link whose file is gone (removed before a run) names where the
// file is made again.
std::string Target(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
        std::string target = real;
        free(real);
        return target;
    }
    std::error_code error;
    const std::filesystem::path named = std::filesystem::read_symlink(path, error);
    if (error || named.empty()) return path;
    if (named.is_absolute()) return named.string();
    return (std::filesystem::path(FolderOf(path)) / named).string();
}

// Folders, devices and FIFOs are no files a tool reads or replaces.
bool IsRegular(const struct stat& st, std::string& why) {
    if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

const char* Version() { return TOVRIN_VERSION; }

bool AsksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) return false;
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

int PrintVersion(const char* name) {
    printf("%s %s\n", name, Version());
    return FinishStdout(name, 0);
}

int PrintHelp(const char* name, const char* text) {
    fputs(text, stdout);
    return FinishStdout(name, 0);
}

int Fail(const char* name, const std::string& message) {
    fprintf(stderr, "%s: %s\n", name, message.c_str());
    return kStatusUnusable;
}

bool FlushStdout(std::string& why) {
    std::cout.flush();
    errno = 0;
    bool lost = fflush(stdout) != 0 || ferror(stdout) || !std::cout;
    if (!lost) return true;
    why = errno != 0 ? Reason(errno) : "write error";
    return false;
}

int FinishStdout(const char* name, int status) {
    std::string why;
    if (FlushStdout(why)) return status;
    return Fail(name, "standard output: " + why);
}

bool CheckInputFile(const std::string& path, std::string& why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = errno == ENOENT ? "no such file" : Reason(errno);
        return false;
    }
    if (!IsRegular(st, why)) return false;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        why = Reason(errno);
        return false;
    }
    close(fd);
    return true;
}

bool CheckOutputFile(const std::string& path, std::string& why) {
    if (path.empty() || path.back() == '/') {
        why = "is no file name";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!IsRegular(st, why)) return false;
    } else if (errno != ENOENT) {
        why = Reason(errno);
        return false;
    }
    const std::string folder = FolderOf(Target(path));
    if (stat(folder.c_str(), &st) != 0) {
        why = "its folder " + folder + (errno == ENOENT ? " does not exist" : ": " + Reason(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK) != 0) {
        why = "cannot write in " + folder + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool CheckReplaceableFile(const std::string& path, std::string& why) {
    if (!CheckOutputFile(path, why)) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && access(path.c_str(), W_OK) != 0) {
        why = "cannot be replaced: " + Reason(errno);
        return false;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    const std::filesystem::path ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    if (error) return false;
    const std::filesystem::path cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return !error && ca == cb;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
    if (!CheckInputFile(path, why)) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = Reason(errno);
        return false;
    }
    bool read = hostlib::ReadToEnd(fd, bytes);
    int error = errno;
    close(fd);
    if (!read) {
        why = "read error: " + Reason(error);
        return false;
    }
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts,
                        std::string& why) {
    if (!CheckOutputFile(path, why)) return false;
    const std::string target = Target(path);
    // The mode of the file it replaces, or the one a new file gets.
    struct stat st;
    mode_t mode = stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
    std::string temp = target + ".XXXXXX";
    if (!WriteTempFile(temp, mode, parts, why)) return false;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        why = Reason(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool RemoveOutputFile(const std::string& path, std::string& why) {
    const std::string target = Target(path);
    if (unlink(target.c_str()) == 0 || errno == ENOENT) return true;
    why = Reason(errno);
    return false;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteTempFile(std::string& name, mode_t mode, const std::vector<const std::vector<uint8_t>*>& parts,
                   std::string& why) {
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        why = Reason(errno);
        return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    for (const std::vector<uint8_t>* part : parts) {
        if (ok) ok = hostlib::WriteAll(fd, part->data(), part->size());
    }
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(name.c_str());
        why = Reason(error);
    }
    return ok;
}

}  // namespace tool

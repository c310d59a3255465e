// Scratch folders, subprocess runs with a hang guard, tmpfs mounts.
#include "tests/faults/fault_env.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

Scratch::Scratch() {
    char name[] = "/tmp/tvr-fault-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
}

Scratch::~Scratch() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string ReadFileText(const std::string& path) { return Slurp(path); }

bool WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

ProgramResult RunHostProgram(const std::vector<std::string>& argv, const std::string& captureDir, int limitSeconds) {
    return RunProgram(argv, captureDir, captureDir, limitSeconds);
}

SmallFileSystem::~SmallFileSystem() { Unmount(); }

bool SmallFileSystem::Mount(const std::string& folder, uint64_t bytes, uint64_t inodes, std::string& error) {
    if (geteuid() != 0) {
        error = "mounting a tmpfs needs root";
        return false;
    }
    std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error = std::string("mount -t tmpfs: ") + strerror(errno);
        return false;
    }
    folder_ = folder;
    mounted_ = true;
    return true;
}

bool SmallFileSystem::RemountReadOnly(std::string& error) {
    if (!mounted_ || mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        error = std::string("mount -o remount,ro: ") + strerror(errno);
        return false;
    }
    return true;
}

void SmallFileSystem::Unmount() {
    if (!mounted_) return;
    if (umount(folder_.c_str()) != 0) umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
}

uint64_t SmallFileSystem::FreeBytes() const {
    struct statvfs st;
    if (!mounted_ || statvfs(folder_.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

uint64_t SmallFileSystem::FreeInodes() const {
    struct statvfs st;
    if (!mounted_ || statvfs(folder_.c_str(), &st) != 0) return 0;
    return st.f_favail;
}

bool SmallFileSystem::LeaveFree(const std::string& ballastPath, uint64_t bytes, std::string& error) {
    uint64_t free = FreeBytes();
    if (bytes % kPage != 0 || bytes > free) {
        error = "cannot leave " + std::to_string(bytes) + " bytes free of " + std::to_string(free);
        return false;
    }
    if (bytes == free) return true;
    Bytes ballast(free - bytes, 0xBA);
    if (!WriteFileBytes(ballastPath, ballast) || FreeBytes() != bytes) {
        error = "the ballast left " + std::to_string(FreeBytes()) + " bytes free, not " + std::to_string(bytes);
        return false;
    }
    return true;
}

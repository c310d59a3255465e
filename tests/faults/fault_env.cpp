// tmpfs mounts, and the ballast that leaves a set room free on one.
#include "tests/faults/fault_env.h"

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "tests/support/files.h"  // WriteBytes

// Mounts a tmpfs with limited bytes and inodes on a folder and brings its free space down to an
// exact figure. A successful Mount records the folder that the later calls act on; until then the
// free-space queries give 0 and Unmount does nothing. Ballast has to be written before a read-only
// remount. Destruction unmounts, and the files on the tmpfs go with it.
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
    // The nosuid and nodev flags are repeated because a remount replaces the mount's flags.
    if (!mounted_ ||
        mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        error = std::string("mount -o remount,ro: ") + strerror(errno);
        return false;
    }
    return true;
}

void SmallFileSystem::Unmount() {
    if (!mounted_) return;
    // A mount still in use refuses a plain unmount; the lazy detach takes it off the folder at
    // once.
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
    // With 2097152 bytes free and 32768 to leave, the ballast is 2064384 bytes, 504 whole pages.
    Bytes ballast(free - bytes, 0xBA);
    if (!WriteBytes(ballastPath, ballast) || FreeBytes() != bytes) {
        error = "the ballast left " + std::to_string(FreeBytes()) + " bytes free, not " + std::to_string(bytes);
        return false;
    }
    return true;
}

// Reading physical memory and the exported ACPI tables under a root folder.
#include "tools/tovrin-capture/machine_root.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>  // major, minor
#include <unistd.h>

#include "tools/tovrin-capture/capture.h"  // Hex

namespace capture {

MachineRoot::MachineRoot(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

MachineRoot::~MachineRoot() {
    if (memFd_ >= 0) close(memFd_);
}

std::string MachineRoot::Path(const char* inside) const {
    return root_ == "/" ? std::string("/") + inside : root_ + "/" + inside;
}

std::string MachineRoot::MemoryPath() const { return Path("dev/mem"); }
std::string MachineRoot::SysfsPath() const { return Path("sys/firmware/acpi/tables/"); }

namespace {

// The machine's own memory device (major 1, minor 1), as /dev/mem is.
bool IsMemoryDevice(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 1;
}

// What dev/mem is when it is neither a plain copy nor the memory device.
const char* NotMemory(const struct stat& st) {
    if (S_ISREG(st.st_mode) || IsMemoryDevice(st)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

}  // namespace

bool MachineRoot::OwnMachine() const { return root_ == "/"; }

bool MachineRoot::OpenMemory(std::string& error) {
    const std::string path = MemoryPath();
    struct stat st;
    // Judged before it is opened (a FIFO would wait for a writer), and what
    // is opened, without waiting, is judged again.
    const char* what = nullptr;
    if (stat(path.c_str(), &st) == 0 && (what = NotMemory(st)) == nullptr) {
        memFd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (memFd_ >= 0 && fstat(memFd_, &st) == 0 && (what = NotMemory(st)) != nullptr) {
            close(memFd_);
            memFd_ = -1;
        }
    }
    if (what != nullptr) {
        error = OwnMachine() ? path + " is " + what + ", not the machine's memory device (major 1, minor 1)"
                             : "--root " + root_ + ": " + path + " is " + what +
                                   ", not a copy of the machine's memory (a plain file)";
        return false;
    }
    if (memFd_ < 0) {
        int cause = errno;
        error = "cannot read " + path + ": " + strerror(cause);
        if (cause == EACCES || cause == EPERM) error += " (tovrin-capture must run as root)";
        if (cause == ENOENT && OwnMachine())
            error +=
                " (this kernel gives none: copy the firmware region from DOS with DEBUG and capture from the copy "
                "with --root DIR, as \"A machine without /dev/mem\" in the README shows)";
        else if (cause == ENOENT)
            error +=
                " (the copy of the machine's memory belongs there: a plain file with the firmware region at "
                "offset E0000h)";
        return false;
    }
    return true;
}

bool MachineRoot::ReadMemory(uint64_t address, uint32_t count, Bytes& bytes, std::string& error) const {
    bytes.assign(count, 0);
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = pread(memFd_, bytes.data() + done, count - done, static_cast<off_t>(address + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const uint64_t at = address + done;
            error =
                got < 0 ? std::string(strerror(errno)) + " at " + Hex(at) : MemoryPath() + " ends before " + Hex(at);
            bytes.clear();
            return false;
        }
        done += static_cast<uint32_t>(got);
    }
    return true;
}

const std::map<std::string, Bytes>& MachineRoot::SysfsTables() {
    if (sysfsRead_) return sysfs_;
    sysfsRead_ = true;
    DIR* folder = opendir(SysfsPath().c_str());
    if (folder == nullptr) return sysfs_;
    const int at = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        // A file (through links) only: nothing else is opened.
        struct stat st;
        if (fstatat(at, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        int fd = openat(at, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        // Read up to one byte past the longest table, no further.
        Bytes bytes;
        uint8_t chunk[16384];
        ssize_t n = 0;
        while (bytes.size() <= kMaxTableLength) {
            n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        close(fd);
        if (bytes.size() > kMaxTableLength) {
            if (sysfsProblem_.empty())
                sysfsProblem_ = SysfsPath() + name + " is larger than any ACPI table (" +
                                std::to_string(kMaxTableLength) + " bytes at most)";
            continue;
        }
        if (n < 0) continue;
        sysfs_[name] = std::move(bytes);
    }
    closedir(folder);
    return sysfs_;
}

const Bytes* MachineRoot::SysfsTable(const std::string& signature) {
    const std::map<std::string, Bytes>& tables = SysfsTables();
    auto it = tables.find(signature);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace capture

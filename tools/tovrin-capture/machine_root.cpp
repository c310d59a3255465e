// Reading physical memory and the exported ACPI tables under a root folder.
#include "tools/tovrin-capture/machine_root.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

bool MachineRoot::OpenMemory(std::string& error) {
    const std::string path = MemoryPath();
    memFd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (memFd_ >= 0 && fstat(memFd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(memFd_);
        memFd_ = -1;
        errno = EISDIR;
    }
    if (memFd_ < 0) {
        int cause = errno;
        error = "cannot read " + path + ": " + strerror(cause);
        if (cause == EACCES || cause == EPERM) error += " (tovrin-capture must run as root)";
        if (cause == ENOENT)
            error +=
                " (on a machine without it, capture from a copy: --root DIR, with DIR/dev/mem and "
                "DIR/sys/firmware/acpi/tables/ copied from the machine)";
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
    std::error_code failed;
    std::filesystem::directory_iterator it(SysfsPath(), failed);
    if (failed) return sysfs_;
    for (const std::filesystem::directory_entry& entry : it) {
        if (!entry.is_regular_file(failed)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) continue;
        Bytes bytes;
        char chunk[16384];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (!in.bad()) sysfs_[entry.path().filename().string()] = std::move(bytes);
    }
    return sysfs_;
}

const Bytes* MachineRoot::SysfsTable(const std::string& signature) {
    const std::map<std::string, Bytes>& tables = SysfsTables();
    auto it = tables.find(signature);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace capture

// The machine as Linux shows it under a root folder: physical memory through
// DIR/dev/mem and the ACPI tables the kernel exports in
// DIR/sys/firmware/acpi/tables/.
#ifndef TOVRIN_TOOLS_CAPTURE_MACHINE_ROOT_H
#define TOVRIN_TOOLS_CAPTURE_MACHINE_ROOT_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace capture {

using Bytes = std::vector<uint8_t>;

// Far above any real ACPI table: a longer one, in memory or exported, is no
// table.
constexpr uint32_t kMaxTableLength = 16u << 20;

class MachineRoot {
public:
    explicit MachineRoot(std::string root);
    ~MachineRoot();
    MachineRoot(const MachineRoot&) = delete;
    MachineRoot& operator=(const MachineRoot&) = delete;

    // Opens dev/mem: a plain file (a copy) or the memory device itself;
    // false with the reason ("cannot read /dev/mem: ...", "DIR/dev/mem is a
    // FIFO, ...").
    bool OpenMemory(std::string& error);
    // True for the root "/": the machine itself, not a copy.
    bool OwnMachine() const;
    // `count` bytes of physical memory at `address`; false with the reason
    // when any of them cannot be read (refused by the kernel, past the end).
    bool ReadMemory(uint64_t address, uint32_t count, Bytes& bytes, std::string& error) const;

    // The tables of sys/firmware/acpi/tables/ by file name ("FACP", "SSDT2");
    // sub-folders (data/, dynamic/) are not tables. Empty when the folder
    // cannot be read.
    const std::map<std::string, Bytes>& SysfsTables();
    // Why the tables folder cannot be used (a file in it larger than any
    // table); empty when it can. Set by SysfsTables.
    const std::string& SysfsProblem() const { return sysfsProblem_; }
    // The exported table with this signature when exactly one is exported
    // under the plain name; null otherwise.
    const Bytes* SysfsTable(const std::string& signature);

    std::string MemoryPath() const;  // for messages: "/dev/mem", "fake/dev/mem"
    std::string SysfsPath() const;

private:
    std::string Path(const char* inside) const;

    std::string root_;
    int memFd_ = -1;
    bool sysfsRead_ = false;
    std::string sysfsProblem_;
    std::map<std::string, Bytes> sysfs_;
};

}  // namespace capture

#endif

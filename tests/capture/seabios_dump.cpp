// Boots SeaBIOS (Debian's seabios package) under QEMU for a moment, with no
// disk, and dumps what a Linux kernel would read of its firmware: the region
// E0000h-FFFFFh and the range of the ACPI tables its RSDP leads to.
//   seabios_dump QEMU BIOS MACHINE OUTDIR
// writes OUTDIR/MACHINE.region.bin, OUTDIR/MACHINE.tables.bin and
// OUTDIR/MACHINE.tables.txt (the range's physical address, in hex).
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/file_io.h"

namespace {

constexpr uint32_t kRegionStart = 0xE0000;
constexpr uint32_t kRegionSize = 0x20000;
constexpr int kReplySeconds = 20;
constexpr int kBootTries = 20;  // of half a second each, after the first second

void Pause(long milliseconds) {
    struct timespec t = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// QEMU with its machine protocol on a pair of pipes.
class Qemu {
public:
    bool Start(const std::string& qemu, const std::string& bios, const std::string& machine) {
        int toQemu[2];
        int fromQemu[2];
        if (pipe(toQemu) != 0 || pipe(fromQemu) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(toQemu[0], 0);
            dup2(fromQemu[1], 1);
            close(toQemu[1]);
            close(fromQemu[0]);
            const std::string machineArg = machine + ",accel=tcg";
            execl(qemu.c_str(), qemu.c_str(), "-machine", machineArg.c_str(), "-m", "128M", "-nodefaults",
                  "-no-user-config", "-display", "none", "-bios", bios.c_str(), "-S", "-qmp", "stdio",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toQemu[0]);
        close(fromQemu[1]);
        in_ = toQemu[1];
        out_ = fromQemu[0];
        std::string greeting;
        return ReadLine(greeting) && greeting.find("\"QMP\"") != std::string::npos && Command("qmp_capabilities");
    }

    ~Qemu() {
        if (pid_ <= 0) return;
        if (in_ >= 0) {
            Send("{\"execute\": \"quit\"}\n");
            close(in_);
        }
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) Pause(100);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // One command; true when QEMU answers with a return (events in between are passed over).
    bool Command(const std::string& name, const std::string& arguments = "") {
        std::string line = "{\"execute\": \"" + name + "\"";
        if (!arguments.empty()) line += ", \"arguments\": " + arguments;
        if (!Send(line + "}\n")) return false;
        for (std::string reply; ReadLine(reply);) {
            if (reply.find("\"return\"") != std::string::npos) return true;
            if (reply.find("\"error\"") != std::string::npos) {
                fprintf(stderr, "seabios_dump: %s: %s\n", name.c_str(), reply.c_str());
                return false;
            }
        }
        return false;
    }

    // Guest physical memory, through a file that pmemsave writes.
    bool Read(uint32_t address, uint32_t size, const std::string& scratch, Bytes& bytes) {
        char arguments[512];
        snprintf(arguments, sizeof arguments, "{\"val\": %u, \"size\": %u, \"filename\": \"%s\"}", address, size,
                 scratch.c_str());
        if (!Command("pmemsave", arguments)) return false;
        bytes = ReadBytes(scratch);
        unlink(scratch.c_str());
        return bytes.size() == size;
    }

private:
    bool Send(const std::string& text) {
        return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            struct pollfd p = {out_, POLLIN, 0};
            int ready = poll(&p, 1, kReplySeconds * 1000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                fprintf(stderr, "seabios_dump: no answer from QEMU\n");
                return false;
            }
            char chunk[4096];
            ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The RSDT address of the first RSDP whose first 20 bytes sum to 0; 0 for none.
uint32_t RsdtOfRegion(const Bytes& region) {
    for (size_t at = 0; at + 20 <= region.size(); at += 16) {
        if (memcmp(&region[at], "RSD PTR ", 8) != 0) continue;
        uint8_t sum = 0;
        for (size_t i = 0; i < 20; ++i) sum = static_cast<uint8_t>(sum + region[at + i]);
        if (sum == 0) return Le32At(region, at + 16);
    }
    return 0;
}

int Fail(const std::string& message) {
    fprintf(stderr, "seabios_dump: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: seabios_dump QEMU BIOS MACHINE OUTDIR");
    const std::string qemu = argv[1], bios = argv[2], machine = argv[3], outDir = argv[4];
    if (access(qemu.c_str(), X_OK) != 0) return Fail(qemu + " not found (scripts/setup.sh installs qemu-system-x86)");
    if (access(bios.c_str(), R_OK) != 0) return Fail(bios + " not found (scripts/setup.sh installs seabios)");
    const std::string stem = outDir + "/" + machine;
    const std::string scratch = stem + ".pmem";
    for (const char* old : {".region.bin", ".tables.bin", ".tables.txt"}) unlink((stem + old).c_str());

    Qemu vm;
    if (!vm.Start(qemu, bios, machine)) return Fail("cannot start " + qemu);
    // POST lays the tables down within a moment; the RSDP comes last.
    Bytes region;
    uint32_t rsdt = 0;
    for (int tries = 0; rsdt == 0 && tries <= kBootTries; ++tries) {
        if (!vm.Command("cont")) return Fail("cont refused");
        Pause(tries == 0 ? 1000 : 500);
        if (!vm.Command("stop") || !vm.Read(kRegionStart, kRegionSize, scratch, region))
            return Fail("cannot dump E0000h-FFFFFh");
        rsdt = RsdtOfRegion(region);
    }
    if (rsdt == 0) return Fail("SeaBIOS laid down no RSDP");

    // The tables' range: the RSDT, what it lists, and the FACS and DSDT of its FACP.
    std::vector<uint32_t> tables = {rsdt};
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (size_t i = 0; i < tables.size() && i < 64; ++i) {
        Bytes header;
        if (!vm.Read(tables[i], 36, scratch, header)) return Fail("cannot read a table header");
        const uint32_t length = Le32At(header, 4);
        if (length < 36 || length > 0x100000) return Fail("a table header gives a length of " + std::to_string(length));
        low = std::min(low, tables[i]);
        high = std::max(high, tables[i] + length);
        const bool rsdtTable = memcmp(header.data(), "RSDT", 4) == 0;
        const bool facp = memcmp(header.data(), "FACP", 4) == 0;
        if (!rsdtTable && !facp) continue;
        Bytes table;
        if (!vm.Read(tables[i], length, scratch, table)) return Fail("cannot read a table");
        if (rsdtTable) {
            for (uint32_t at = 36; at + 4 <= length; at += 4) tables.push_back(Le32At(table, at));
        } else if (length >= 44) {
            tables.push_back(Le32At(table, 36));
            tables.push_back(Le32At(table, 40));
        }
        tables.erase(std::remove(tables.begin() + static_cast<std::ptrdiff_t>(i) + 1, tables.end(), 0u), tables.end());
    }
    Bytes range;
    if (!vm.Read(low, high - low, scratch, range)) return Fail("cannot dump the tables' range");

    char address[16];
    snprintf(address, sizeof address, "%X\n", low);
    std::ofstream where(stem + ".tables.txt");
    where << address;
    if (!where || !WriteWhole(stem + ".region.bin", region) || !WriteWhole(stem + ".tables.bin", range))
        return Fail("cannot write to " + outDir);
    return 0;
}

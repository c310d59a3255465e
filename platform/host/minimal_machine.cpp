// The board-less machine: console, device query and host files.
#include "platform/host/minimal_machine.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>

namespace platform {

uint32_t HostClockTicks() {
    uint64_t ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return static_cast<uint32_t>(ms * 1193182 / 65536 / 1000);
}

void MinimalMachine::NoBoard(const char* operation) {
    fprintf(stderr, "tovrin: %s needs a virtual board\n", operation);
    fflush(stderr);
    _exit(2);
}

uint32_t MinimalMachine::PortIn(uint16_t, int) { NoBoard("port input"); }
void MinimalMachine::PortOut(uint16_t, int, uint32_t) { NoBoard("port output"); }
void MinimalMachine::LoadFlatDescriptors(const uint8_t*) { NoBoard("the flat-mode switch"); }
uint32_t MinimalMachine::FlatRead(uint32_t, int) { NoBoard("a flat memory read"); }
void MinimalMachine::FlatWrite(uint32_t, int, uint32_t) { NoBoard("a flat memory write"); }
void MinimalMachine::WriteRealModeWord(uint16_t, uint16_t, uint16_t) { NoBoard("a real-mode write"); }
uint16_t MinimalMachine::MaskInterrupts() {
    uint16_t flags = flags_;
    flags_ = static_cast<uint16_t>(flags_ & ~0x0200);
    return flags;
}
void MinimalMachine::RestoreInterrupts(uint16_t flags) { flags_ = flags; }
void MinimalMachine::ReadMsr(RegisterSet&, uint32_t, uint32_t) { NoBoard("RDMSR"); }
void MinimalMachine::WriteMsr(const RegisterSet&, uint32_t, uint32_t) { NoBoard("WRMSR"); }
void MinimalMachine::Cpuid(RegisterSet&) { NoBoard("CPUID"); }
uint16_t MinimalMachine::StoreMachineStatusWord() { NoBoard("SMSW"); }
uint16_t MinimalMachine::PushKeystroke(uint16_t) { NoBoard("INT 16h"); }
void MinimalMachine::TriggerSmi(const SmiRegisters&) { NoBoard("an SMI"); }
uint32_t MinimalMachine::PhysicalAddressOf(const void*, uint32_t) { NoBoard("a physical address"); }
void MinimalMachine::JumpToResetVector() { NoBoard("the warm boot"); }

void MinimalMachine::ConsolePutChar(char c, uint8_t) { fputc(c, stderr); }

void MinimalMachine::GetConsoleState(ConsoleState& state) { state = console_; }
void MinimalMachine::SetConsoleState(const ConsoleState& state) { console_ = state; }
uint8_t MinimalMachine::ReadConsoleCells(char*, uint8_t*, uint8_t) { return 0; }
uint8_t MinimalMachine::WriteConsoleCells(const char*, const uint8_t*, uint8_t) { return 0; }
uint32_t MinimalMachine::ClockTicks() { return HostClockTicks(); }

bool MinimalMachine::GetDeviceInformation(uint16_t handle, uint16_t& info) {
    struct stat st;
    if (fstat(handle, &st) != 0) return false;
    if (S_ISCHR(st.st_mode)) {
        // 80h: character device; 03h: console input and output; 04h: NUL
        info = isatty(handle) ? 0x80D3 : 0x8084;
    } else {
        info = 0x0002;  // a file on drive C:
    }
    return true;
}

int MinimalMachine::RunCommandProcessor(const char*) { return -1; }

FILE* MinimalMachine::OpenFile(const char* dosPath, const char* mode) { return fopen(dosPath, mode); }

bool MinimalMachine::RemoveFile(const char* dosPath) { return remove(dosPath) == 0; }

bool MinimalMachine::RenameFile(const char* fromPath, const char* toPath) {
    // DOS does not replace a file that is there.
    struct stat st;
    if (stat(toPath, &st) == 0) return false;
    return rename(fromPath, toPath) == 0;
}

bool MinimalMachine::GetFileAttributes(const char* dosPath, uint16_t& attributes) {
    struct stat st;
    if (stat(dosPath, &st) != 0) return false;
    attributes = S_ISDIR(st.st_mode) ? kFolderEntry : ((st.st_mode & S_IWUSR) == 0 ? kReadOnlyFile : 0);
    return true;
}

void MinimalMachine::ResetDisk() {}

bool MinimalMachine::TrueName(const char* dosPath, char* out, uint16_t size) {
    char* full = realpath(dosPath, nullptr);
    if (full == nullptr) {
        // a file that does not exist yet: its folder must
        const char* slash = strrchr(dosPath, '/');
        char folder[4096];
        const char* name = dosPath;
        if (slash != nullptr) {
            size_t n = static_cast<size_t>(slash - dosPath);
            if (n >= sizeof folder) return false;
            memcpy(folder, dosPath, n);
            folder[n] = '\0';
            name = slash + 1;
        } else {
            strcpy(folder, ".");
        }
        char* dir = realpath(folder[0] ? folder : "/", nullptr);
        if (dir == nullptr) return false;
        int n = snprintf(out, size, "%s/%s", strcmp(dir, "/") == 0 ? "" : dir, name);
        free(dir);
        return n >= 0 && n < size;
    }
    size_t n = strlen(full);
    bool fits = n < size;
    if (fits) memcpy(out, full, n + 1);
    free(full);
    return fits;
}

bool MinimalMachine::GetDiskSpace(uint8_t drive, DiskSpace& space) {
    struct statvfs fs;
    if (drive != 0 || statvfs(".", &fs) != 0) return false;
    space =
        DiskSpaceOf(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize);
    return true;
}

bool MinimalMachine::IsRemoteDrive(uint8_t) { return false; }
bool MinimalMachine::InstallCriticalErrorHandler() { return true; }
void MinimalMachine::RestoreCriticalErrorHandler() {}
void MinimalMachine::CommitStandardOutput() {}

}  // namespace platform

// The host side of the platform door: every door operation is forwarded to
// the active Machine, which the virtual board implements.
#ifndef TOVRIN_PLATFORM_HOST_MACHINE_H
#define TOVRIN_PLATFORM_HOST_MACHINE_H

#include <stdint.h>
#include <stdio.h>

#include "platform/platform.h"

namespace platform {

class Machine {
public:
    virtual ~Machine() = default;

    // width is 1, 2 or 4 bytes
    virtual uint32_t PortIn(uint16_t port, int width) = 0;
    virtual void PortOut(uint16_t port, int width, uint32_t value) = 0;

    virtual void LoadFlatDescriptors(const uint8_t* gdtrOperand) = 0;
    virtual uint32_t FlatRead(uint32_t address, int width) = 0;
    // `count` one-byte flat reads from `address` on, in one call; a machine
    // may serve them faster, with the same bytes and the same faults.
    virtual void FlatReadBlock(uint32_t address, uint8_t* out, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(FlatRead(address + i, 1));
    }
    virtual void FlatWrite(uint32_t address, int width, uint32_t value) = 0;
    virtual void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) = 0;
    virtual uint16_t MaskInterrupts() = 0;
    virtual void RestoreInterrupts(uint16_t flags) = 0;

    virtual void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) = 0;
    virtual void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) = 0;
    virtual void Cpuid(RegisterSet& regs) = 0;
    virtual uint16_t StoreMachineStatusWord() = 0;

    virtual uint16_t PushKeystroke(uint16_t key) = 0;
    virtual void TriggerSmi(const SmiRegisters& regs) = 0;
    virtual uint32_t PhysicalAddressOf(const void* p, uint32_t size) = 0;
    // Must not return: the machine ends the run (or a test unwinds).
    [[noreturn]] virtual void JumpToResetVector() = 0;

    virtual void ConsolePutChar(char c, uint8_t attribute) = 0;
    virtual void GetConsoleState(ConsoleState& state) = 0;
    virtual void SetConsoleState(const ConsoleState& state) = 0;
    virtual uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) = 0;
    virtual uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) = 0;
    virtual uint32_t ClockTicks() = 0;

    virtual bool GetDeviceInformation(uint16_t handle, uint16_t& info) = 0;
    virtual int RunCommandProcessor(const char* command) = 0;
    virtual FILE* OpenFile(const char* dosPath, const char* mode) = 0;
    virtual bool RemoveFile(const char* dosPath) = 0;
    virtual bool RenameFile(const char* fromPath, const char* toPath) = 0;
    virtual bool GetFileAttributes(const char* dosPath, uint16_t& attributes) = 0;
    virtual void ResetDisk() = 0;
    virtual bool TrueName(const char* dosPath, char* out, uint16_t size) = 0;
    virtual bool GetDiskSpace(uint8_t drive, DiskSpace& space) = 0;
    virtual bool IsRemoteDrive(uint8_t drive) = 0;
    // The host's handler answers Fail, as the DOS one does: the machine
    // learns that the program's handler is in place, or gone again.
    virtual bool InstallCriticalErrorHandler() = 0;
    virtual void RestoreCriticalErrorHandler() = 0;
    virtual void CommitStandardOutput() = 0;
};

// The machine that the door forwards to. Without one set, a minimal machine
// serves the console (to standard error), the device query and files (host
// paths used as given); any hardware access on it is a fatal error.
void SetMachine(Machine* machine);
Machine& CurrentMachine();

// The minimal machine, for tools and tests that need no board.
Machine& MinimalMachine();

// What INT 21h 36h says of a drive with these free and total bytes: 512-byte
// sectors, the smallest cluster (1 to 64 sectors) that counts the free bytes
// in 65535 clusters, so that the free space is exact to the cluster (to the
// byte for up to 32 MB, to the KB for up to 64 MB); DOS's 2 GB at most.
DiskSpace DiskSpaceOf(uint64_t freeBytes, uint64_t totalBytes);

// The host's steady clock in BIOS ticks (1193182 / 65536 a second), for a
// machine whose time runs with the host's.
uint32_t HostClockTicks();

}  // namespace platform

#endif

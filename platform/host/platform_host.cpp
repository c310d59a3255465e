// The host platform door: each operation forwards to the active machine.
#include "platform/platform.h"

#include <stdlib.h>

#include "platform/host/machine.h"
#include "platform/host/minimal_machine.h"

namespace platform {

namespace {
Machine* gMachine = nullptr;
}

void SetMachine(Machine* machine) { gMachine = machine; }

Machine& MinimalMachine() {
    static class MinimalMachine minimal;
    return minimal;
}

Machine& CurrentMachine() { return gMachine != nullptr ? *gMachine : MinimalMachine(); }

uint8_t InPort8(uint16_t port) { return static_cast<uint8_t>(CurrentMachine().PortIn(port, 1)); }
uint16_t InPort16(uint16_t port) { return static_cast<uint16_t>(CurrentMachine().PortIn(port, 2)); }
uint32_t InPort32(uint16_t port) { return CurrentMachine().PortIn(port, 4); }
void OutPort8(uint16_t port, uint8_t value) { CurrentMachine().PortOut(port, 1, value); }
void OutPort16(uint16_t port, uint16_t value) { CurrentMachine().PortOut(port, 2, value); }
void OutPort32(uint16_t port, uint32_t value) { CurrentMachine().PortOut(port, 4, value); }

void LoadFlatDescriptors(const uint8_t* gdtrOperand) { CurrentMachine().LoadFlatDescriptors(gdtrOperand); }
uint8_t ReadFlat8(uint32_t address) { return static_cast<uint8_t>(CurrentMachine().FlatRead(address, 1)); }
uint16_t ReadFlat16(uint32_t address) { return static_cast<uint16_t>(CurrentMachine().FlatRead(address, 2)); }
uint32_t ReadFlat32(uint32_t address) { return CurrentMachine().FlatRead(address, 4); }
void ReadFlatBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    CurrentMachine().FlatReadBlock(address, buffer, count);
}
void WriteFlat8(uint32_t address, uint8_t value) { CurrentMachine().FlatWrite(address, 1, value); }
void WriteFlat16(uint32_t address, uint16_t value) { CurrentMachine().FlatWrite(address, 2, value); }
void WriteFlat32(uint32_t address, uint32_t value) { CurrentMachine().FlatWrite(address, 4, value); }
void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    CurrentMachine().WriteRealModeWord(segment, offset, value);
}

uint16_t MaskInterrupts() { return CurrentMachine().MaskInterrupts(); }
void RestoreInterrupts(uint16_t flags) { CurrentMachine().RestoreInterrupts(flags); }

void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) { CurrentMachine().ReadMsr(regs, esi, edi); }
void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) { CurrentMachine().WriteMsr(regs, esi, edi); }
void Cpuid(RegisterSet& regs) { CurrentMachine().Cpuid(regs); }
uint16_t StoreMachineStatusWord() { return CurrentMachine().StoreMachineStatusWord(); }

uint16_t PushKeystroke(uint16_t key) { return CurrentMachine().PushKeystroke(key); }
void TriggerSmi(const SmiRegisters& regs) { CurrentMachine().TriggerSmi(regs); }
uint32_t PhysicalAddressOf(const void* p, uint32_t size) { return CurrentMachine().PhysicalAddressOf(p, size); }
void JumpToResetVector() {
    CurrentMachine().JumpToResetVector();
    abort();  // a machine whose reset returned
}

void ConsolePutChar(char c, uint8_t attribute) { CurrentMachine().ConsolePutChar(c, attribute); }
void GetConsoleState(ConsoleState& state) { CurrentMachine().GetConsoleState(state); }
void SetConsoleState(const ConsoleState& state) { CurrentMachine().SetConsoleState(state); }
uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) {
    return CurrentMachine().ReadConsoleCells(text, attributes, count);
}
uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) {
    return CurrentMachine().WriteConsoleCells(text, attributes, count);
}
uint32_t ClockTicks() { return CurrentMachine().ClockTicks(); }

bool GetDeviceInformation(uint16_t handle, uint16_t& info) {
    return CurrentMachine().GetDeviceInformation(handle, info);
}
int RunCommandProcessor(const char* command) { return CurrentMachine().RunCommandProcessor(command); }
FILE* OpenFile(const char* dosPath, const char* mode) { return CurrentMachine().OpenFile(dosPath, mode); }
bool RemoveFile(const char* dosPath) { return CurrentMachine().RemoveFile(dosPath); }
bool RenameFile(const char* fromPath, const char* toPath) { return CurrentMachine().RenameFile(fromPath, toPath); }
bool GetFileAttributes(const char* dosPath, uint16_t& attributes) {
    return CurrentMachine().GetFileAttributes(dosPath, attributes);
}
void ResetDisk() { CurrentMachine().ResetDisk(); }
bool TrueName(const char* dosPath, char* out, uint16_t size) { return CurrentMachine().TrueName(dosPath, out, size); }
bool GetDiskSpace(uint8_t drive, DiskSpace& space) { return CurrentMachine().GetDiskSpace(drive, space); }
bool IsRemoteDrive(uint8_t drive) { return CurrentMachine().IsRemoteDrive(drive); }
bool InstallCriticalErrorHandler() { return CurrentMachine().InstallCriticalErrorHandler(); }
void RestoreCriticalErrorHandler() { CurrentMachine().RestoreCriticalErrorHandler(); }
void CommitStandardOutput() { CurrentMachine().CommitStandardOutput(); }

DiskSpace DiskSpaceOf(uint64_t freeBytes, uint64_t totalBytes) {
    constexpr uint64_t kSector = 512;
    constexpr uint64_t kMaxClusters = 0xFFFF;
    constexpr uint64_t kMaxSectorsPerCluster = 64;
    uint64_t sectors = 1;
    while (sectors < kMaxSectorsPerCluster && freeBytes / (sectors * kSector) > kMaxClusters) sectors *= 2;
    const uint64_t cluster = sectors * kSector;
    uint64_t free = freeBytes / cluster;
    if (free > kMaxClusters) free = kMaxClusters;
    uint64_t total = totalBytes / cluster;
    if (total < free) total = free;
    if (total > kMaxClusters) total = kMaxClusters;
    return DiskSpace{static_cast<uint16_t>(sectors), static_cast<uint16_t>(free), static_cast<uint16_t>(kSector),
                     static_cast<uint16_t>(total)};
}

}  // namespace platform

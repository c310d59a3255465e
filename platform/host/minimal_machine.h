// A machine without a board: console, device query and files only.
#ifndef TOVRIN_PLATFORM_HOST_MINIMAL_MACHINE_H
#define TOVRIN_PLATFORM_HOST_MINIMAL_MACHINE_H

#include "platform/host/machine.h"

namespace platform {

// Hardware operations end the process with a diagnostic: code that needs a
// board must run on one. Console characters go to standard error; files are
// opened by their host path as given. Tests derive from it to capture the
// console or to answer one more operation.
class MinimalMachine : public Machine {
public:
    uint32_t PortIn(uint16_t port, int width) override;
    void PortOut(uint16_t port, int width, uint32_t value) override;
    void LoadFlatDescriptors(const uint8_t* gdtrOperand) override;
    uint32_t FlatRead(uint32_t address, int width) override;
    void FlatWrite(uint32_t address, int width, uint32_t value) override;
    void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) override;
    // The interrupt flag is kept, and nothing else happens.
    uint16_t MaskInterrupts() override;
    void RestoreInterrupts(uint16_t flags) override;
    void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) override;
    void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) override;
    void Cpuid(RegisterSet& regs) override;
    uint16_t StoreMachineStatusWord() override;
    uint16_t PushKeystroke(uint16_t key) override;
    void TriggerSmi(const SmiRegisters& regs) override;
    uint32_t PhysicalAddressOf(const void* p, uint32_t size) override;
    [[noreturn]] void JumpToResetVector() override;

    void ConsolePutChar(char c, uint8_t attribute) override;
    void GetConsoleState(ConsoleState& state) override;
    void SetConsoleState(const ConsoleState& state) override;
    // The console is a character stream: it has no cells to draw on.
    uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) override;               // 0
    uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) override;  // 0
    uint32_t ClockTicks() override;  // from the host's clock

    // Handle 1 of the host process: a regular file or a pipe is a file
    // (bit 7 clear); a terminal or another character device is a device.
    bool GetDeviceInformation(uint16_t handle, uint16_t& info) override;
    int RunCommandProcessor(const char* command) override;  // always -1
    FILE* OpenFile(const char* dosPath, const char* mode) override;
    bool RemoveFile(const char* dosPath) override;
    bool RenameFile(const char* fromPath, const char* toPath) override;
    bool GetFileAttributes(const char* dosPath, uint16_t& attributes) override;
    void ResetDisk() override;  // host files are written as they go: nothing is held
    bool TrueName(const char* dosPath, char* out, uint16_t size) override;
    // The current drive only: the host file system of the current folder.
    bool GetDiskSpace(uint8_t drive, DiskSpace& space) override;
    bool IsRemoteDrive(uint8_t drive) override;  // always false: the drive is the host's own
    // Host files report their errors themselves: the handler is only noted.
    bool InstallCriticalErrorHandler() override;
    void RestoreCriticalErrorHandler() override;
    void CommitStandardOutput() override;  // the host writes standard output as it goes

protected:
    [[noreturn]] static void NoBoard(const char* operation);
    ConsoleState console_{0, 0, 79, 24, 0x07, 0, 0, 0x0607};
    uint16_t flags_ = 0x0202;  // interrupts enabled
};

}  // namespace platform

#endif

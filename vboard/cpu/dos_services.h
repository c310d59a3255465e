// The DOS of the emulated PC: program loading (environment, PSP, MZ image)
// and the INT 20h and INT 21h services, on the board's files and drives.
#ifndef TOVRIN_VBOARD_CPU_DOS_SERVICES_H
#define TOVRIN_VBOARD_CPU_DOS_SERVICES_H

#include <stdint.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <string>

#include "vboard/board.h"
#include "vboard/cpu/cpu_registers.h"
#include "vboard/cpu/dos_arena.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/cpu/guest_memory.h"
#include "vboard/cpu/mz_image.h"

namespace vboard::cpu {

// Where DOS's own memory ends and the programs' begins, and its end.
constexpr uint16_t kFirstArenaSegment = 0x0800;
constexpr uint16_t kMemoryTopSegment = 0xA000;

// DOS's own code below the programs: where a critical-error handler returns
// to (INT F1h), DOS's own handler (INT F2h, IRET: the prompt) and the
// device header the handler is shown.
constexpr uint16_t kDosCodeSegment = 0x0070;
constexpr uint16_t kCriticalReturnOffset = 0x0000;
constexpr uint16_t kDosCriticalHandlerOffset = 0x0010;
constexpr uint16_t kDiskDeviceHeaderOffset = 0x0020;
constexpr uint8_t kCriticalReturnInt = 0xF1;
constexpr uint8_t kDosPromptInt = 0xF2;
constexpr uint8_t kCriticalErrorVector = 0x24;

// PSP fields.
constexpr uint16_t kPspMemoryTop = 0x02;
constexpr uint16_t kPspCriticalErrorVector = 0x12;  // INT 24h as the program found it
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspHandleTable = 0x18;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandlePointer = 0x34;
constexpr uint16_t kPspDosCall = 0x50;
constexpr uint16_t kPspFcb1 = 0x5C;
constexpr uint16_t kPspFcb2 = 0x6C;
constexpr uint16_t kPspTailLength = 0x80;
constexpr uint16_t kPspTail = 0x81;
constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint8_t kMaxTail = 126;
constexpr uint16_t kHandleCount = 20;

// DOS error codes.
constexpr uint16_t kErrorInvalidFunction = 1;
constexpr uint16_t kErrorFileNotFound = 2;
constexpr uint16_t kErrorPathNotFound = 3;
constexpr uint16_t kErrorTooManyFiles = 4;
constexpr uint16_t kErrorAccessDenied = 5;
constexpr uint16_t kErrorInvalidHandle = 6;
constexpr uint16_t kErrorNoMemory = 8;
constexpr uint16_t kErrorInvalidBlock = 9;
constexpr uint16_t kErrorInvalidAccess = 12;
constexpr uint16_t kErrorInvalidDrive = 15;

class DosServices {
public:
    DosServices(Board& board, GuestMemory& memory, const DosStreams& streams);
    ~DosServices();
    DosServices(const DosServices&) = delete;
    DosServices& operator=(const DosServices&) = delete;

    // Lays down the environment and the PSP, copies the relocated load
    // image after the PSP and sets the entry registers. A program that does
    // not fit is a machine fault.
    void Load(const MzImage& mz, const DosProgram& program, CpuRegisters& entry);
    uint16_t PspSegment() const { return psp_; }
    uint16_t LoadSegment() const { return static_cast<uint16_t>(psp_ + kPspParagraphs); }

    // False once the program has terminated (ExitCode() then holds its code).
    bool Int20(CpuRegisters& r);
    bool Int21(CpuRegisters& r);
    int ExitCode() const { return exitCode_; }

    // A read or write that met a disk error waits for the INT 24h handler:
    // the registers it is called with (AH: the error's kind, AL: the drive,
    // DI: the error code, BP:SI the device header). True once per error.
    struct CriticalCall {
        uint16_t ax;
        uint16_t di;
        uint16_t bp;
        uint16_t si;
    };
    bool TakeCriticalCall(CriticalCall& call);
    // The registers of the INT 21h call that waits.
    const CpuRegisters& WaitingCall() const { return critical_.call; }
    // The handler's answer (AL) to the waiting call: it is made again
    // (Retry), reported done (Ignore), failed (Fail) or the program ended
    // (Abort); `r` gets the call's result. False once the program has ended.
    bool AnswerCritical(uint8_t answer, CpuRegisters& r);
    // DOS's own handler: its prompt, answered with the profile's key (AL).
    uint8_t AskAtPrompt();

private:
    struct Handle {
        bool open = false;
        std::shared_ptr<DiskFile> file;  // null for a device; duplicates share it
        uint8_t device = 0;              // a device: which of handles 0-4 it is
        uint8_t drive = 2;               // 0 = A:
        bool written = false;
    };
    struct WaitingCritical {
        bool raised = false;  // for the emulated processor to call the handler
        CriticalError error;
        CpuRegisters call;
        bool byProgram = false;  // INT 24h was the program's own then
    };

    bool Terminate(int code);
    void RaiseCritical(const CriticalError& error, const CpuRegisters& r);
    void Output(int fd, const uint8_t* bytes, uint32_t count);
    bool PathArgument(uint16_t segment, uint16_t offset, std::string& path, CpuRegisters& r);
    int FreeHandle() const;
    Handle* OpenHandle(uint16_t handle);

    void CreateFile(CpuRegisters& r);
    void OpenFile(CpuRegisters& r);
    void CloseFile(CpuRegisters& r);
    void ReadFile(CpuRegisters& r);
    void WriteFile(CpuRegisters& r);
    void DeleteFile(CpuRegisters& r);
    void FileAttributes(CpuRegisters& r);
    void RenameFile(CpuRegisters& r);
    void ResetDisk(CpuRegisters& r);
    void Seek(CpuRegisters& r);
    void DeviceInformation(CpuRegisters& r);
    void DriveAttributes(CpuRegisters& r);
    void DuplicateHandle(CpuRegisters& r);
    void Allocate(CpuRegisters& r);
    void FreeBlock(CpuRegisters& r);
    void Resize(CpuRegisters& r);
    void Exec(CpuRegisters& r);
    void TrueName(CpuRegisters& r);
    void FreeSpace(CpuRegisters& r);
    int RunCommandProcessor(const std::string& command);
    [[noreturn]] void NotModelled(const CpuRegisters& r, const std::string& what);

    Board& board_;
    GuestMemory& memory_;
    DosStreams streams_;
    DosArena arena_;
    uint16_t psp_ = 0;
    std::array<Handle, kHandleCount> handles_{};
    uint8_t childExitCode_ = 0;
    int exitCode_ = 0;
    std::shared_ptr<DiskFile> stdoutFile_;  // the redirected standard output, as the parent holds it
    WaitingCritical critical_;
};

}  // namespace vboard::cpu

#endif

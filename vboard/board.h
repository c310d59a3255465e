// The virtual PC board: a platform::Machine built from a board profile, with
// raw access to its state for tests.
#ifndef TOVRIN_VBOARD_BOARD_H
#define TOVRIN_VBOARD_BOARD_H

#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "vboard/console_screen.h"
#include "vboard/dos_disk.h"
#include "vboard/memory_map.h"
#include "vboard/nvram.h"
#include "vboard/pci_bus.h"
#include "vboard/profile.h"
#include "vboard/smi_handler.h"

namespace vboard {

// What the default handlers throw; tovrin-vm installs handlers of its own.
struct MachineFault : std::runtime_error {
    explicit MachineFault(const std::string& diagnostic) : std::runtime_error(diagnostic) {}
};
struct WarmBootReached : std::runtime_error {
    WarmBootReached() : std::runtime_error("warm boot") {}
};
struct PowerCutReached : std::runtime_error {
    explicit PowerCutReached(uint64_t n) : std::runtime_error("power cut"), operation(n) {}
    uint64_t operation;
};
struct ProgramEnded : std::runtime_error {
    explicit ProgramEnded(int exitCode) : std::runtime_error("program ended by DOS"), code(exitCode) {}
    int code;
};

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t width;   // 1, 2 or 4
    uint32_t value;  // written, or read
};

// A disk error as DOS put it to the program: who answered, and how.
struct CriticalErrorSeen {
    CriticalError error;
    CriticalAnswer answer;
    bool byProgram;  // the program's INT 24h handler answered, not the user at DOS's prompt
};

struct MsrAccess {
    bool write;
    uint32_t msr;
    uint64_t value;  // written, or read
    uint32_t esi;
    uint32_t edi;
};

class Board : public platform::Machine {
public:
    using FaultHandler = std::function<void(const std::string& diagnostic)>;
    using ResetHandler = std::function<void()>;
    using PowerCutHandler = std::function<void(uint64_t operation)>;
    using ExitHandler = std::function<void(int exitCode)>;

    // Lays the firmware out in memory. Throws std::invalid_argument for a
    // profile that CheckProfile refuses. The board keeps the profile (a
    // temporary is moved in, dumps and all).
    explicit Board(Profile profile);
    Board();  // the default board
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // A machine fault (a flat access before the flat switch, a refused
    // descriptor, a fast reset...) calls the fault handler with a diagnostic;
    // the warm-boot jump calls the reset handler. Neither may return (the
    // board aborts if one does). Defaults: throw MachineFault / WarmBootReached.
    void SetFaultHandler(FaultHandler handler);
    void SetResetHandler(ResetHandler handler);
    // The power fails right after operation n (n >= 1) of those that change
    // what is stored: each DOS call that creates, writes, closes or deletes a
    // file, each disk reset, each SMI. What a disk cache holds is lost, then
    // the handler runs; it may not return. Default: throw PowerCutReached.
    void SetPowerCut(uint64_t afterOperation);
    void SetPowerCutHandler(PowerCutHandler handler);
    // DOS ends the program of a native run (Abort at a disk error): the
    // handler gets its exit code (0, as DOS leaves it) and may not return.
    // Default: throw ProgramEnded.
    void SetExitHandler(ExitHandler handler);
    uint64_t OperationCount() const;  // of those operations so far
    // The power fails at the program's next access to the board (a port, a
    // flat access, a file, an SMI, the clock, the console), before that
    // access: what a disk cache holds is lost and the power-cut handler runs
    // with the operations so far. Safe to call from a signal handler.
    void RequestPowerCut();
    // The power cut RequestPowerCut asked for, taken now; nothing when none
    // was asked for. The emulated processor calls it between its blocks of
    // instructions, so that a program that loops without touching the board
    // is cut too.
    void CutIfRequested();
    // Reports a machine fault found outside the board (by the emulated
    // processor) through the same handler.
    [[noreturn]] void Fault(const std::string& diagnostic);

    // ---- platform::Machine ----------------------------------------------
    uint32_t PortIn(uint16_t port, int width) override;
    void PortOut(uint16_t port, int width, uint32_t value) override;
    void LoadFlatDescriptors(const uint8_t* gdtrOperand) override;
    uint32_t FlatRead(uint32_t address, int width) override;
    void FlatReadBlock(uint32_t address, uint8_t* out, uint32_t count) override;
    void FlatWrite(uint32_t address, int width, uint32_t value) override;
    void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) override;
    // The door's own interrupt flag (a native run's PUSHF/CLI ... POPF).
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
    uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) override;
    uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) override;
    // The board's clock runs with the host's.
    uint32_t ClockTicks() override;
    bool GetDeviceInformation(uint16_t handle, uint16_t& info) override;
    int RunCommandProcessor(const char* command) override;
    FILE* OpenFile(const char* dosPath, const char* mode) override;
    bool RemoveFile(const char* dosPath) override;
    bool RenameFile(const char* fromPath, const char* toPath) override;
    bool GetFileAttributes(const char* dosPath, uint16_t& attributes) override;
    void ResetDisk() override;
    bool TrueName(const char* dosPath, char* out, uint16_t size) override;
    bool GetDiskSpace(uint8_t drive, DiskSpace& space) override;
    bool IsRemoteDrive(uint8_t drive) override;
    // From now on (until restored) the program's handler answers every disk
    // error of a native run with Fail.
    bool InstallCriticalErrorHandler() override;
    void RestoreCriticalErrorHandler() override;
    // Counted (StdoutCommits); a native run's standard output is the host's.
    void CommitStandardOutput() override;

    // A BIOS service or DOS call is made. On a board whose BIOS sets the
    // segment limits back ([bios] segment_limits = "reset") it returns with
    // FS and GS at 64 KB: the flat switch holds no longer. The emulated
    // processor calls it for each of its services too.
    void ServiceCalled();

    // The FS limit: a flat access ("read" or "write") of width bytes at a
    // physical address is a machine fault until the flat switch, and again
    // after a service that set the limit back. The emulated processor asks
    // for each FS access whose offset leaves the 64 KB.
    void CheckFlat(uint32_t address, int width, const char* what);

    // A timer tick taken while interrupts are enabled. On a board whose
    // timer work moves extended memory ([bios] timer_resets_limits) it sets
    // the FS and GS limits back to 64 KB, as a service on a "reset" board
    // does. A native run takes one at each flat access the door makes while
    // its interrupt flag is set; the emulated processor every
    // kTimerInstructions instructions, once IF is set.
    void TimerTick();
    bool InterruptsEnabled() const;  // the door's flag, native runs only
    // The emulated processor takes the ticks from now on, not the door's
    // flat accesses.
    void TakeTicksFromProcessor();

    // IOCTL 4409h of a drive (0 = C:, the current one, 1 = A:, ...): its
    // attribute word (bit 12: remote, [disk] remote_drives); false for a
    // drive that is not mapped.
    bool DriveAttributes(uint8_t drive, uint16_t& attributes) const;

    // DOS's own critical-error handler: "Abort, Retry, Ignore, Fail?" on the
    // console, answered with the key of [disk] critical_error.
    CriticalAnswer AskAtDosPrompt(const CriticalError& error);
    // Keeps what was answered (CriticalErrors).
    void NoteCriticalError(const CriticalError& error, CriticalAnswer answer, bool byProgram);
    // The line on standard error that says DOS ended the program there.
    void SayProgramEnded(const CriticalError& error);
    const std::vector<CriticalErrorSeen>& CriticalErrors() const;
    bool CriticalHandlerInstalled() const;  // by the door, in a native run

    // Standard output redirected to a file on a drive, as a command line's
    // "> C:\LOG.TXT" does (tovrin-vm --cpu runs and their tests): DOS
    // creates the file before the program starts and handle 1 writes it,
    // while its directory entry keeps the size of the last commit (a close
    // of a duplicate of handle 1) until the program's end closes it: a warm
    // boot or a power cut leaves what was committed. Empty (the default):
    // handle 1 is the console.
    void RedirectStdout(const std::string& dosPath);
    const std::string& StdoutRedirect() const;
    uint32_t StdoutCommits() const;  // CommitStandardOutput calls of a native run

    // A privileged instruction (a descriptor load, a CR0 write, RDMSR,
    // WRMSR): in virtual-8086 mode the memory manager stops it, a machine
    // fault. The emulated processor asks for the instructions it runs.
    void CheckPrivileged(const char* instruction);

    // ---- raw access for tests (no A20, FS or ROM rules) -----------------
    uint8_t PeekPhys8(uint32_t address) const;
    uint32_t PeekPhys32(uint32_t address) const;  // little-endian
    std::vector<uint8_t> PeekPhys(uint32_t address, uint32_t count) const;
    void PeekPhys(uint32_t address, uint8_t* out, uint32_t count) const;
    // Writes reach RAM, the upper memory area and the firmware region (ROM to
    // the system); bytes aimed at unmapped space or the configuration window
    // are dropped.
    void PokePhys8(uint32_t address, uint8_t value);
    void PokePhys(uint32_t address, const std::vector<uint8_t>& bytes);
    void PokePhys(uint32_t address, const void* bytes, uint32_t count);

    bool A20Open() const;
    void SetA20(bool open);
    bool FlatMode() const;  // a descriptor load has succeeded
    size_t MappedWindowCount() const;

    // Null when the profile has no such function.
    PciConfigSpace* PciFunction(uint8_t bus, uint8_t device, uint8_t function);
    uint32_t PciConfigAddressRegister() const;  // the last value written to CF8h

    uint64_t Msr(uint32_t msr) const;           // 0 for an MSR the board lacks
    void SetMsr(uint32_t msr, uint64_t value);  // also adds an MSR to the board
    const std::vector<MsrAccess>& MsrLog() const;
    void SetCpuid(uint32_t leaf, const RegisterSet& values);

    const std::vector<uint16_t>& KeyboardBuffer() const;  // keys pushed, oldest first

    uint16_t ResetFlagWord() const;  // the word at 0472h
    bool ResetJumped() const;        // JumpToResetVector was called
    bool ResetFlagAtJump() const;    // and the word at 0472h was 1234h then

    NvramStore& Nvram();
    const std::vector<SmiExchange>& SmiLog() const;
    uint16_t SmiPort() const;

    const std::vector<PortAccess>& PortTrace() const;
    void ClearPortTrace();

    const std::vector<ConsoleChar>& ConsoleOutput() const;  // every character, with its attribute
    std::string ScreenText() const;                         // the plain text that reached the screen (CRs dropped)
    const ConsoleScreen& Screen() const;                    // cells, cursor and window
    // Also copy console characters to this host descriptor (-1: nowhere, the default).
    void SetConsoleEcho(int fd);

    // ---- DOS -------------------------------------------------------------
    // Drive letter (any case) -> host directory. No drive is mapped until
    // MapDrive is called; the current drive is C: and every current
    // directory is the root.
    void MapDrive(char letter, const std::string& hostDirectory);
    // The host path of a DOS path, resolved case-insensitively by DOS's 8.3
    // name rules (dos_drives.h); false for an unmapped drive, a missing
    // folder, a name DOS refuses, or ".." above the drive's root. A last
    // component that does not exist keeps its (8.3) spelling.
    bool ResolveDosPath(const std::string& dosPath, std::string& hostPath) const;
    // The DOS path (upper case, "C:\\UTIL\\FLASH.EXE") of a host path under a
    // mapped drive; false when it lies under none, or when a file or folder
    // on the way under the drive has no 8.3 name (then `hiddenName`, when
    // given, is that name).
    bool DosPathOfHostPath(const std::string& hostPath, std::string& dosPath, std::string* hiddenName = nullptr) const;
    // COMSPEC of the board's DOS environment; empty (the default) = none.
    // It must name an existing file on a mapped drive for
    // RunCommandProcessor to run; the board's command processor knows
    // "pause" (prompt on standard output, one byte of standard input).
    void SetComspec(const std::string& dosPath);
    const std::string& Comspec() const;
    // The files of the mapped drives as DOS programs open them (with the
    // profile's disk cache); the emulated DOS uses them directly.
    DosDisk& Disk();
    // Host descriptors behind DOS handles 0 and 1 (device query, "pause").
    void SetStdinDescriptor(int fd);
    void SetStdoutDescriptor(int fd);

    const Profile& BoardProfile() const;

    // The conventional RAM (0-9FFFFh, kConventionalEnd bytes) itself, for the
    // emulated processor of tovrin-vm --cpu to map directly.
    uint8_t* ConventionalMemory();

protected:
    // Adds an access to the port trace: for a board of a derived class that
    // answers a port itself.
    void Trace(const PortAccess& access);

private:
    struct State;

    uint8_t PortByteIn(uint16_t port);
    void PortByteOut(uint16_t port, uint8_t value);
    bool PciTarget(uint32_t lane, uint8_t& bus, uint8_t& device, uint8_t& function, uint16_t& reg) const;
    uint32_t GateA20(uint32_t address) const;
    void CountOperation();
    // A native run's answer to a disk error in one of its files.
    CriticalAnswer AnswerCriticalError(const CriticalError& error);
    // A timer tick before a native flat access, when interrupts are enabled.
    void TickBeforeFlatAccess();
    [[noreturn]] void CutPower();

    std::unique_ptr<State> s_;
};

// Installs a board as the active machine of the platform door for its
// lifetime, then puts the previous machine back.
class ActiveBoard {
public:
    explicit ActiveBoard(Board& board);
    ~ActiveBoard();
    ActiveBoard(const ActiveBoard&) = delete;
    ActiveBoard& operator=(const ActiveBoard&) = delete;

private:
    platform::Machine* previous_;
};

}  // namespace vboard

#endif

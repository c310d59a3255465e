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
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace vboard {

// What the default handlers throw; tovrin-vm installs handlers of its own.
struct MachineFault : std::runtime_error {
    explicit MachineFault(const std::string& diagnostic) : std::runtime_error(diagnostic) {}
};
struct WarmBootReached : std::runtime_error {
    WarmBootReached() : std::runtime_error("warm boot") {}
};

// One SMI trigger as the board saw it.
struct SmiExchange {
    SmiRegisters regs{};          // EBX, ESI, AX, DX at the OUT
    std::vector<uint8_t> block;   // the 40 bytes as the handler read them; empty when it read nothing
    bool answered = false;        // a status byte was written into the block
    bool served = false;          // the variable operation was performed
    uint8_t status = 0;           // the status byte answered
    std::string reason;           // why not served ("ESI is not EBX + 32", "scripted status", ...)
    std::string name;             // the variable name as read (8-bit text)
    std::vector<uint8_t> data;    // data read by a set, or written by a get
};

// Status bytes of the variable handler (the low byte of the UEFI status).
constexpr uint8_t kSmiSuccess = 0x00;
constexpr uint8_t kSmiInvalidParameter = 0x02;  // unterminated name, bad addresses
constexpr uint8_t kSmiUnsupported = 0x03;       // a function other than 01h and 03h
constexpr uint8_t kSmiBufferTooSmall = 0x05;    // get: the size field now holds the needed size
constexpr uint8_t kSmiOutOfResources = 0x09;    // set: the store is full
constexpr uint8_t kSmiNotFound = 0x0E;          // get (or delete) of an absent variable

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t width;   // 1, 2 or 4
    uint32_t value;  // written, or read
};

struct MsrAccess {
    bool write;
    uint32_t msr;
    uint64_t value;  // written, or read
    uint32_t esi;
    uint32_t edi;
};

struct ConsoleChar {
    char c;
    uint8_t attribute;
};

// A PCI function's 4 KB configuration space.
using PciConfigSpace = std::array<uint8_t, 4096>;

// Physical address map (see vboard/README in the project README):
constexpr uint32_t kConventionalEnd = 0xA0000;      // RAM 0-9FFFFh
constexpr uint32_t kScratchStart = 0x80000;         // program memory windows are mapped here
constexpr uint32_t kFirmwareStart = 0xE0000;        // firmware region E0000h-FFFFFh
constexpr uint32_t kFirmwareEnd = 0x100000;
constexpr uint32_t kFirmwareAlias = 0xFFFE0000;     // the firmware region again, below 4 GB
constexpr uint32_t kResetFlagAddress = 0x472;       // BIOS data area 0040:0072

class Board : public platform::Machine {
public:
    using FaultHandler = std::function<void(const std::string& diagnostic)>;
    using ResetHandler = std::function<void()>;

    explicit Board(const Profile& profile);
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

    // ---- platform::Machine ----------------------------------------------
    uint32_t PortIn(uint16_t port, int width) override;
    void PortOut(uint16_t port, int width, uint32_t value) override;
    void LoadFlatDescriptors(const uint8_t* gdtrOperand) override;
    uint32_t FlatRead(uint32_t address, int width) override;
    void FlatWrite(uint32_t address, int width, uint32_t value) override;
    void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) override;
    void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) override;
    void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) override;
    void Cpuid(RegisterSet& regs) override;
    uint16_t PushKeystroke(uint16_t key) override;
    void TriggerSmi(const SmiRegisters& regs) override;
    uint32_t PhysicalAddressOf(const void* p, uint32_t size) override;
    [[noreturn]] void JumpToResetVector() override;
    void ConsolePutChar(char c, uint8_t attribute) override;
    void GetConsoleState(ConsoleState& state) override;
    void SetConsoleState(const ConsoleState& state) override;
    bool GetDeviceInformation(uint16_t handle, uint16_t& info) override;
    int RunCommandProcessor(const char* command) override;
    FILE* OpenFile(const char* dosPath, const char* mode) override;
    bool RemoveFile(const char* dosPath) override;
    bool TrueName(const char* dosPath, char* out, uint16_t size) override;

    // ---- raw access for tests (no A20, FS or ROM rules) -----------------
    uint8_t PeekPhys8(uint32_t address) const;
    uint32_t PeekPhys32(uint32_t address) const;  // little-endian
    std::vector<uint8_t> PeekPhys(uint32_t address, uint32_t count) const;
    // Writes reach RAM and the firmware region (ROM to the system); bytes
    // aimed at unmapped space or the configuration window are dropped.
    void PokePhys8(uint32_t address, uint8_t value);
    void PokePhys(uint32_t address, const std::vector<uint8_t>& bytes);
    void PokePhys(uint32_t address, const void* bytes, uint32_t count);

    bool A20Open() const;
    void SetA20(bool open);
    bool FlatMode() const;         // a descriptor load has succeeded
    size_t MappedWindowCount() const;

    // Null when the profile has no such function.
    PciConfigSpace* PciFunction(uint8_t bus, uint8_t device, uint8_t function);
    uint32_t PciConfigAddressRegister() const;  // the last value written to CF8h

    uint64_t Msr(uint32_t msr) const;           // 0 for an MSR the board lacks
    void SetMsr(uint32_t msr, uint64_t value);  // also adds an MSR to the board
    const std::vector<MsrAccess>& MsrLog() const;
    void SetCpuid(uint32_t leaf, const RegisterSet& values);

    const std::vector<uint16_t>& KeyboardBuffer() const;  // keys pushed, oldest first

    uint16_t ResetFlagWord() const;      // the word at 0472h
    bool ResetJumped() const;            // JumpToResetVector was called
    bool ResetFlagAtJump() const;        // and the word at 0472h was 1234h then

    NvramStore& Nvram();
    const std::vector<SmiExchange>& SmiLog() const;
    uint16_t SmiPort() const;

    const std::vector<PortAccess>& PortTrace() const;
    void ClearPortTrace();

    const std::vector<ConsoleChar>& ConsoleOutput() const;  // every character, with its attribute
    std::string ScreenText() const;  // the plain text that reached the screen (CRs dropped)
    // Also copy console characters to this host descriptor (-1: nowhere, the default).
    void SetConsoleEcho(int fd);

    // ---- DOS -------------------------------------------------------------
    // Drive letter (any case) -> host directory. No drive is mapped until
    // MapDrive is called; the current drive is C: and every current
    // directory is the root.
    void MapDrive(char letter, const std::string& hostDirectory);
    // The host path of a DOS path, resolved case-insensitively; false for an
    // unmapped drive, a missing folder, or ".." above the drive's root. A
    // last component that does not exist keeps its spelling.
    bool ResolveDosPath(const std::string& dosPath, std::string& hostPath) const;
    // The DOS path (upper case, "C:\\UTIL\\FLASH.EXE") of a host path under a
    // mapped drive; false when it lies under none.
    bool DosPathOfHostPath(const std::string& hostPath, std::string& dosPath) const;
    // COMSPEC of the board's DOS environment; empty (the default) = none.
    void SetComspec(const std::string& dosPath);
    // Host descriptors behind DOS handles 0 and 1 (device query, "pause").
    void SetStdinDescriptor(int fd);
    void SetStdoutDescriptor(int fd);

    const Profile& BoardProfile() const;

private:
    struct State;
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

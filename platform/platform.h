// The one door to the machine: every port, memory, processor, BIOS, SMI,
// reset, console and DOS-service access of the system goes through here.
//
// Two implementations exist, chosen by the build: platform/dos (inline asm,
// BIOS and DOS calls, over the small C library of platform/dos/runtime) and
// platform/host (forwards to the active virtual board). The system code cannot tell which one it runs on. The memory
// that file scans read into, a class with inline loads of its own, is the
// door's other header, platform/scan_memory.h.
#ifndef TOVRIN_PLATFORM_PLATFORM_H
#define TOVRIN_PLATFORM_PLATFORM_H

#include <stdint.h>
#include <stdio.h>  // FILE

// Four 32-bit registers handed to RDMSR/WRMSR and CPUID.
struct RegisterSet {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

// Registers loaded for the software SMI: the trigger is a byte OUT DX, AL.
struct SmiRegisters {
    uint32_t ebx;  // physical address of the parameter block
    uint32_t esi;  // physical address of the block's command/status dword
    uint16_t ax;   // command word; AL is the byte written to the port
    uint16_t dx;   // SMI command port
};

// What the console keeps of its own: window, text attribute, cursor.
struct ConsoleState {
    uint8_t windowLeft;
    uint8_t windowTop;
    uint8_t windowRight;
    uint8_t windowBottom;
    uint8_t attribute;  // PC text attribute: background bits 4-6, foreground 0-3, blink 7
    uint8_t cursorColumn;
    uint8_t cursorRow;
    uint16_t cursorShape;  // start line in bits 15-8, end line in bits 7-0
};

// What INT 21h 36h reports of a drive: its free space is sectorsPerCluster
// x bytesPerSector x freeClusters (at most 65535 clusters: about 2 GB).
struct DiskSpace {
    uint16_t sectorsPerCluster;
    uint16_t freeClusters;
    uint16_t bytesPerSector;
    uint16_t totalClusters;
};

namespace platform {

// ---- I/O ports -----------------------------------------------------------
uint8_t InPort8(uint16_t port);
uint16_t InPort16(uint16_t port);
uint32_t InPort32(uint16_t port);
void OutPort8(uint16_t port, uint8_t value);
void OutPort16(uint16_t port, uint16_t value);
void OutPort32(uint16_t port, uint32_t value);

// ---- Flat real mode ------------------------------------------------------
// Loads GDTR from the 6-byte operand (limit, then 32-bit linear base of the
// descriptor table), sets CR0.PE, loads FS with selector 10h, clears CR0.PE
// and loads FS with 0; interrupts are masked and every general register and
// the flags are saved around it. The table itself is reached only through
// the base in the operand.
void LoadFlatDescriptors(const uint8_t* gdtrOperand);

// One access of the given width at FS:[address] with FS = 0 and 32-bit
// address arithmetic; FS is saved and restored around it.
uint8_t ReadFlat8(uint32_t address);
uint16_t ReadFlat16(uint32_t address);
uint32_t ReadFlat32(uint32_t address);
void WriteFlat8(uint32_t address, uint8_t value);
void WriteFlat16(uint32_t address, uint16_t value);
void WriteFlat32(uint32_t address, uint32_t value);
// `count` one-byte reads at FS:[address], FS:[address + 1], ... (the address
// wraps at 4 GB) into buffer, in ascending order, FS saved and restored once.
void ReadFlatBlock(uint32_t address, uint8_t* buffer, uint32_t count);

// An ordinary real-mode data write at segment:offset (DS or ES, 64 KB limit).
void WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value);

// PUSHF, CLI: no interrupt is taken until RestoreInterrupts, which POPFs the
// flags this returned (the interrupt flag as it was). A burst of flat
// accesses runs between the two, its flat-mode switch included, so that
// nothing an interrupt runs (a disk cache flushing on the timer, a TSR's
// block move through INT 15h 87h or an XMS driver) sets the FS limit back
// under it.
uint16_t MaskInterrupts();
void RestoreInterrupts(uint16_t flags);

// ---- Processor -------------------------------------------------------------
// RDMSR with ECX = regs.ecx: regs.eax gets the low half of the MSR (bits
// 31-0), regs.edx the high half (bits 63-32). ESI and EDI hold the caller's
// two access values during the instruction, since a processor may look at
// them (a key in EDI for its write-protected MSRs); no other register
// changes.
void ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi);
// WRMSR with ECX, EAX (low half) and EDX (high half) from regs; ESI and EDI
// as for ReadMsr.
void WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi);
// CPUID with EAX = regs.eax; all four results come back in regs.
void Cpuid(RegisterSet& regs);
// SMSW: the machine status word (the low 16 bits of CR0). It is not
// privileged, so it also answers in virtual-8086 mode, where PE (bit 0) is 1.
uint16_t StoreMachineStatusWord();

// ---- BIOS and firmware ---------------------------------------------------
// INT 16h, AH = 05h, CX = key; returns the AX the BIOS returns.
uint16_t PushKeystroke(uint16_t key);
// Loads EBX, ESI, AX and DX and executes OUT DX, AL. The firmware's handler
// has finished when this returns.
void TriggerSmi(const SmiRegisters& regs);
// Physical address of `size` bytes of program memory at `p` (segment x 16 +
// offset on DOS). On the host the board maps a window of physical memory
// onto that storage until the next descriptor load or SMI has used it.
uint32_t PhysicalAddressOf(const void* p, uint32_t size);
// Far jump to FFFF:0000. Does not return.
[[noreturn]] void JumpToResetVector();

// ---- Console -------------------------------------------------------------
// Writes one character at the console cursor in the given text attribute and
// advances the cursor; CR and LF move the cursor as the BIOS teletype does.
// Reaches the screen whether or not standard output is redirected.
void ConsolePutChar(char c, uint8_t attribute);
void GetConsoleState(ConsoleState& state);
void SetConsoleState(const ConsoleState& state);
// The cells of the cursor's row from the cursor rightwards, at most count of
// them and none past the window's right edge: read back, or written in place
// (character and attribute each). The cursor does not move and nothing
// scrolls; written cells are drawn over the screen, not output, so the
// console's output (a screen capture) never holds them. Both return the
// number of cells covered.
uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count);
uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count);

// ---- Clock -----------------------------------------------------------------
// The BIOS time-of-day count (INT 1Ah function 00h): about 18.2 ticks a
// second, from 0 at midnight.
uint32_t ClockTicks();

// ---- CRC-32 -----------------------------------------------------------------
// The CRC-32 of zip and PNG (polynomial 04C11DB7h, reflected; initial value
// and final XOR FFFFFFFFh) folded on by count bytes at `bytes`: crc is that
// of the bytes before (0 for none), the result that of those and these. On
// DOS the tables, on the host zlib. (Of scan memory: FoldScanCrc32,
// platform/scan_memory.h.)
uint32_t FoldCrc32(uint32_t crc, const uint8_t* bytes, uint32_t count);

// ---- DOS services --------------------------------------------------------
// IOCTL 4400h: device information of a handle. False when the query fails.
bool GetDeviceInformation(uint16_t handle, uint16_t& info);
// Runs `command` through the command processor named by COMSPEC (as
// "COMSPEC /C command"). Returns its exit code, or -1 when there is no
// COMSPEC or it cannot be run.
int RunCommandProcessor(const char* command);
// Opens a file by its DOS path ("C:\\UTIL\\FLASH.EXE", any case) with a C
// stdio mode ("rb", "wb"). Null when it does not open.
FILE* OpenFile(const char* dosPath, const char* mode);
// Deletes a file by its DOS path. False when it could not be deleted.
bool RemoveFile(const char* dosPath);
// INT 21h 56h: gives a file a new name (a path in the same drive). False
// when it could not: no such file, or a file of the new name is there.
bool RenameFile(const char* fromPath, const char* toPath);
// INT 21h 4300h: the attributes of a file or folder (kReadOnlyFile,
// kFolderEntry, ...). False when there is none of that name.
constexpr uint16_t kReadOnlyFile = 0x01;
constexpr uint16_t kFolderEntry = 0x10;
bool GetFileAttributes(const char* dosPath, uint16_t& attributes);
// INT 21h 0Dh: makes every disk cache write what it holds. Returns nothing,
// and a failure is not reported.
void ResetDisk();
// INT 21h 60h: the canonical full form of a DOS path (drive, root, upper
// case), so that two spellings of one file compare equal. False when the
// path is invalid or the result does not fit in `size` bytes; DOS fills at
// most kTrueNameSize.
constexpr uint16_t kTrueNameSize = 128;
bool TrueName(const char* dosPath, char* out, uint16_t size);
// INT 21h 36h: the free space of a drive (0 = the current drive, 1 = A:,
// 2 = B:, ...). False when DOS knows no such drive (AX = FFFFh).
bool GetDiskSpace(uint8_t drive, DiskSpace& space);
// IOCTL 4409h: whether a drive (0 = the current drive, 1 = A:, ...) is a
// network drive (bit 12 of DX). False when the call fails.
bool IsRemoteDrive(uint8_t drive);
// INT 21h 35h/25h: a critical-error handler (INT 24h) for the run that
// answers every disk error with Fail (AL = 3), so that the DOS call returns
// its error instead of DOS's "Abort, Retry, Fail?" prompt waiting for a key.
// The earlier vector is kept for RestoreCriticalErrorHandler (DOS restores
// it at the program's end too). DOS 2 knows no Fail and would take AL = 3
// as none of its answers: there nothing is installed and the result is
// false. Installing twice keeps the first earlier vector.
bool InstallCriticalErrorHandler();
void RestoreCriticalErrorHandler();
// Commits a redirected standard output's directory entry (its size), which
// DOS writes only when the handle is closed: INT 21h 45h duplicates handle
// 1 and 3Eh closes the duplicate. Made before the warm boot, which would
// otherwise leave the run's log an empty file.
void CommitStandardOutput();

}  // namespace platform

#endif

// Board profiles: the TOML description of a virtual board, parsed and checked.
#ifndef TOVRIN_VBOARD_PROFILE_H
#define TOVRIN_VBOARD_PROFILE_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace vboard {

// [identity]: the running firmware's identity record. Keys left out take the
// default board's values.
struct IdentityProfile {
    uint32_t address = 0xF8000;
    std::string model = "TVR-B450 GAMING";  // up to 32 bytes
    char phase = 'P';
    uint8_t major = 1;
    uint8_t minor = 70;
    char revision = '0';  // 0 when the profile gives ""
    uint16_t year = 2021;
    uint8_t month = 3;
    uint8_t day = 3;
    std::string tag = "AB12C";  // up to 5 bytes
    uint8_t minMajor = 1;
    uint8_t minMinor = 50;
    bool badChecksum = false;
};

// [[memory]]: raw bytes planted after everything else is laid out.
struct MemoryPlant {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// [acpi]
struct AcpiProfile {
    uint32_t rsdpAddress = 0xF6A00;  // 16-byte aligned, E0000h-FFFFFh
    uint8_t rsdpRevision = 0;        // 0 or 2
    uint16_t smiCommandPort = 0xB2;
};

// [smi]: the firmware's SMI variable handler.
struct SmiProfile {
    bool handler = true;
    std::optional<uint16_t> port;   // default: [acpi] smi_command_port, else B2h
    std::vector<uint8_t> statuses;  // answers of the first calls, in order
};

// [[pci.function]]
struct PciFunctionProfile {
    uint8_t bus = 0;
    uint8_t device = 0;
    uint8_t function = 0;
    uint16_t vendor = 0xFFFF;
    uint16_t deviceId = 0xFFFF;
    uint32_t classCode = 0;  // base class, sub-class, programming interface
    uint8_t revision = 0;
    uint8_t headerType = 0;
};

// [pci]
struct PciProfile {
    std::optional<uint32_t> ecamBase;  // none: no memory-mapped window
    std::vector<PciFunctionProfile> functions;
};

// [cpu]
struct CpuProfile {
    bool v86 = false;  // DOS runs in virtual-8086 mode under a memory manager
};

// [disk]: the disk cache of the board's DOS.
enum class DiskCache { kNone, kWriteBehind };
// [disk] flaky: one byte of one file that a failing medium returns with its
// bits flipped from its second read on.
struct FlakyByte {
    std::string file;  // a DOS name ("FLASH.EXE") or path ("C:\UTIL\FLASH.EXE"), any case
    uint32_t offset = 0;
};
// [disk] critical_error: one read or write of one file fails once, a disk
// error that DOS puts to the program's INT 24h handler (or, without one, to
// the user at its own prompt). The answers are the handler's AL codes.
enum class CriticalAnswer : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };
struct CriticalErrorProfile {
    std::string file;                               // a DOS name or path, any case, as for flaky
    uint32_t offset = 0;                            // the call whose range covers this byte of the file fails
    bool write = false;                             // a write (40h), else a read (3Fh)
    CriticalAnswer answer = CriticalAnswer::kFail;  // the key pressed at DOS's own prompt
};
struct DiskProfile {
    DiskCache cache = DiskCache::kNone;
    bool flushFails = false;  // with write-behind: the reset writes nothing, what was held is lost
    std::optional<FlakyByte> flaky;
    std::optional<uint32_t> freeKb;  // what INT 21h 36h reports; none: the host file system's free space
    std::optional<CriticalErrorProfile> criticalError;
    std::vector<char> remoteDrives;  // upper case: IOCTL 4409h reports them as network drives
};

// [bios]: what the BIOS and DOS services leave behind when they return.
enum class SegmentLimits { kKept, kReset };         // kReset: FS and GS back at 64 KB
enum class ServiceRegisters { kKept, kClobbered };  // kClobbered (--cpu): upper halves changed
struct BiosProfile {
    SegmentLimits segmentLimits = SegmentLimits::kKept;
    ServiceRegisters registers = ServiceRegisters::kKept;
    // A timer tick taken while interrupts are enabled sets the FS and GS
    // limits back to 64 KB (a disk cache or TSR moving extended memory on
    // the timer).
    bool timerResetsLimits = false;
};

// A whole board. A table that the profile leaves out is a part the board
// lacks: no identity record, no RAM above 1 MB, no ACPI tables, no display
// adapter (port 3DAh reads FFh), no SMI handler, no PCI functions, no memory
// manager, no disk cache.
struct Profile {
    std::optional<IdentityProfile> identity;
    std::optional<uint32_t> ramMegabytes;  // [ram] megabytes: total RAM size
    std::vector<MemoryPlant> memory;
    std::optional<AcpiProfile> acpi;
    std::optional<uint8_t> displayStatus;  // [display] status
    std::optional<SmiProfile> smi;
    PciProfile pci;
    CpuProfile cpu;    // left out: plain real mode
    DiskProfile disk;  // left out: no disk cache
    BiosProfile bios;  // left out: services keep the limits and the registers
};

// Parses and checks a profile given as TOML text. `baseDir` is where
// [[memory]] file paths are taken from. On failure returns false with a
// message that names the offending key ("acpi.rsdp_address: ...").
bool LoadProfile(const std::string& text, const std::string& baseDir, Profile& profile, std::string& error);

// The same from a file; [[memory]] files are relative to the file's folder.
bool LoadProfileFile(const std::string& path, Profile& profile, std::string& error);

// The checks of LoadProfile that need the whole profile (ranges against the
// RAM size, overlaps of the laid-out firmware structures), for a profile
// built in code.
bool CheckProfile(const Profile& profile, std::string& error);

// The built-in default board (the same text as boards/default.toml).
const char* DefaultProfileText();

// The default board, parsed.
Profile DefaultProfile();

}  // namespace vboard

#endif

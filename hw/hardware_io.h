// HardwareIo: the utility's access to I/O ports, PCI configuration space
// (CF8h/CFCh and memory-mapped), the northbridge configuration MSR and
// physical memory below 4 GB. The rest goes to the platform door directly:
// the SMI trigger (SmiVariableService), files, the console, and the
// virtual-8086 query (FlatMemory::InVirtual8086Mode, asked before any
// HardwareIo exists).
//
// Construction runs the FlatMemory base (A20, flat FS), finds the base of the
// memory-mapped configuration space and, on the AMD northbridge that reports
// 12001022h at bus 0, device 18h, function 0, enables extended configuration
// registers through CF8h. Constructing it again repeats every step and leaves
// the machine as it was.
//
// The four fields after pciExpressBase are scratch state that every
// configuration access recomputes and then uses: one caller at a time.
#ifndef TOVRIN_HW_HARDWARE_IO_H
#define TOVRIN_HW_HARDWARE_IO_H

#include <stdint.h>

#include "hw/flat_memory.h"
#include "platform/platform.h"  // RegisterSet
#include "text/string.h"

class HardwareIo : public FlatMemory {
public:
    static constexpr uint16_t kPciConfigAddressPort = 0xCF8;
    static constexpr uint16_t kPciConfigDataPort = 0xCFC;
    // pciExpressBase when no memory-mapped configuration base is known.
    static constexpr uint32_t kNoPciExpressBase = 0xFFFFFFFFu;
    // Result of a failed physical-memory search.
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    // Result of a failed PCI device search (a bus/device/function word).
    static constexpr uint16_t kNoPciDevice = 0xFFFFu;
    // AMD northbridge configuration MSR.
    static constexpr uint32_t kAmdNbConfigMsr = 0xC001001Fu;
    // The AMD northbridge's device on bus 0 (its configuration ID in function
    // 0, its index/data pair in function 2).
    static constexpr uint8_t kAmdNbDevice = 0x18;
    // Register 0 of bus 0, device 18h, function 0 on the AMD northbridge.
    static constexpr uint32_t kAmdNbConfigId = 0x12001022u;
    // What a configuration doubleword of an absent function reads.
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    // Largest pattern FindPhysPattern takes (its window size).
    static constexpr uint16_t kMaxPatternLength = 256;
    // FindPciDevice modes.
    static constexpr uint8_t kMatchById = 0;
    static constexpr uint8_t kMatchByClass = 1;

    uint32_t pciExpressBase;    // FFFFFFFFh = none known
    uint32_t pciConfigAddress;  // value written to CF8h by the latest CF8h access
    uint16_t pciDataPort;       // CFCh + (register & 3) of that access
    uint32_t ecamAddress;       // physical address of the latest memory-mapped access
    uint8_t ecamByteLane;       // register & 3 of that access

    HardwareIo();

    // ---- I/O ports -------------------------------------------------------
    uint8_t InPort8(uint16_t port);
    uint16_t InPort16(uint16_t port);
    uint32_t InPort32(uint16_t port);
    void OutPort8(uint16_t port, uint8_t value);
    void OutPort16(uint16_t port, uint16_t value);
    void OutPort32(uint16_t port, uint32_t value);

    // Port blocks: byte i goes to or comes from port + i. A skip list holds
    // skipCount 16-bit positions (the low 16 bits of i) that are not accessed;
    // a skipped read stores 0, a skipped write leaves its data byte unused.
    void InPortBlock(uint16_t port, uint8_t* buffer, uint32_t count);
    void InPortBlock(uint16_t port, uint8_t* buffer, uint32_t count, uint16_t skipCount, const uint16_t* skipList);
    void InPortBlock256(uint16_t port, uint8_t* buffer);
    void InPortBlock256(uint16_t port, uint8_t* buffer, uint16_t skipCount, const uint16_t* skipList);
    void OutPortBlock(uint16_t port, const uint8_t* data, uint32_t count);
    void OutPortBlock(uint16_t port, const uint8_t* data, uint32_t count, uint16_t skipCount, const uint16_t* skipList);
    void OutPortBlock256(uint16_t port, const uint8_t* data);
    void OutPortBlock256(uint16_t port, const uint8_t* data, uint16_t skipCount, const uint16_t* skipList);

    // Index/data port pairs: the index goes out on indexPort, the byte moves
    // on dataPort. Multi-byte values are little-endian over successive
    // indexes; reads go from the highest index down, writes from the lowest up.
    uint8_t ReadIndexed8(uint16_t indexPort, uint16_t dataPort, uint8_t index);
    uint16_t ReadIndexed16(uint16_t indexPort, uint16_t dataPort, uint8_t index);
    uint32_t ReadIndexed32(uint16_t indexPort, uint16_t dataPort, uint8_t index);
    void WriteIndexed8(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint8_t value);
    void WriteIndexed16(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint16_t value);
    void WriteIndexed32(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint32_t value);
    // Indexes first .. end - 1 (the index port gets the low byte); buffer and
    // data are indexed from first. Skip lists as for the port blocks.
    void ReadIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, uint8_t* buffer, uint16_t end);
    void ReadIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, uint8_t* buffer, uint16_t end,
                          uint16_t skipCount, const uint16_t* skipList);
    void ReadIndexedBlock256(uint16_t indexPort, uint16_t dataPort, uint8_t* buffer);
    void ReadIndexedBlock256(uint16_t indexPort, uint16_t dataPort, uint8_t* buffer, uint16_t skipCount,
                             const uint16_t* skipList);
    void WriteIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, const uint8_t* data, uint16_t end);
    void WriteIndexedBlock(uint16_t indexPort, uint16_t dataPort, uint8_t first, const uint8_t* data, uint16_t end,
                           uint16_t skipCount, const uint16_t* skipList);
    void WriteIndexedBlock256(uint16_t indexPort, uint16_t dataPort, const uint8_t* data);
    void WriteIndexedBlock256(uint16_t indexPort, uint16_t dataPort, const uint8_t* data, uint16_t skipCount,
                              const uint16_t* skipList);

    // ---- PCI configuration through CF8h/CFCh ------------------------------
    // Sets pciConfigAddress (enable bit, register bits 11-8 in 27-24, bus,
    // device, function, register bits 7-2; the parts are added, so device
    // must be below 32 and function below 8) and pciDataPort.
    void MakePciConfigAddress(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    uint8_t PciRead8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    uint16_t PciRead16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    uint32_t PciRead32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    void PciWrite8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value);
    void PciWrite16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint16_t value);
    void PciWrite32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint32_t value);
    // The same with a bus/device/function word: bus in bits 15-8, device in
    // bits 7-3, function in bits 2-0.
    uint8_t PciRead8(uint16_t busDevFn, uint16_t reg);
    uint16_t PciRead16(uint16_t busDevFn, uint16_t reg);
    uint32_t PciRead32(uint16_t busDevFn, uint16_t reg);
    void PciWrite8(uint16_t busDevFn, uint16_t reg, uint8_t value);
    void PciWrite16(uint16_t busDevFn, uint16_t reg, uint16_t value);
    void PciWrite32(uint16_t busDevFn, uint16_t reg, uint32_t value);

    // Whole functions, one doubleword per register: 64 (registers 0..FCh) or
    // 1024 (0..FFCh, which needs the extended register bits).
    void ReadPciSpace256(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer);
    void ReadPciSpace256(uint16_t busDevFn, uint32_t* buffer);
    void ReadPciSpace4K(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer);
    void WritePciSpace256(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data);
    void WritePciSpace256(uint16_t busDevFn, const uint32_t* data);
    void WritePciSpace4K(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data);

    // Device search in bus, device, function order. Mode 0 (by ID): match
    // bits 31-16 device ID, 15-0 vendor ID, either half FFFFh = any. Mode 1
    // (by class): bits 23-16 base class, 15-8 sub-class, 7-0 programming
    // interface, one or two of them FFh = any. Returns the bus/device/function
    // word of the occurrence-th match, FFFFh when there is none.
    uint16_t FindPciDevice(uint32_t match, uint8_t occurrence, uint8_t mode);
    bool MatchPciDevice(uint8_t bus, uint8_t device, uint8_t function, uint32_t match, uint8_t mode);
    uint16_t FindPciDeviceById(uint32_t match, uint8_t occurrence = 0);
    uint16_t FindPciDeviceByClass(uint32_t match, uint8_t occurrence = 0);

    // ---- Memory-mapped PCI configuration ------------------------------------
    // False when pciExpressBase is FFFFFFFFh; else sets ecamAddress (base +
    // bus x 100000h + device x 8000h + function x 1000h + (register & FFCh))
    // and ecamByteLane (register & 3).
    bool MakeEcamAddress(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    // One aligned doubleword read, then the lane; all ones and no memory
    // access when no base is known. The 16-bit form gives bits 15-0 for lane
    // 0 and bits 31-16 for any other lane.
    uint8_t EcamRead8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    uint16_t EcamRead16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    uint32_t EcamRead32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg);
    // Read-modify-write of the aligned doubleword for 8 and 16 bits (the same
    // halves as EcamRead16). False, and nothing touched, without a base.
    bool EcamWrite8(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint8_t value);
    bool EcamWrite16(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint16_t value);
    bool EcamWrite32(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, uint32_t value);
    bool ReadEcamSpace256(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer);
    bool ReadEcamSpace4K(uint8_t bus, uint8_t device, uint8_t function, uint32_t* buffer);
    // False at the first doubleword that cannot be written; nothing further
    // is written.
    bool WriteEcamSpace4K(uint8_t bus, uint8_t device, uint8_t function, const uint32_t* data);

    // Probes for the memory-mapped configuration base: the first device that
    // answers through CF8h is looked up under each candidate base from
    // FE000000h down to B2000000h. pciExpressBase keeps the first candidate
    // under which its ID and class match, and FFFFFFFFh when none does.
    void DiscoverPciExpressBase();

    // ---- Processor ---------------------------------------------------------
    // RDMSR of regs.ecx into regs.eax (bits 31-0) and regs.edx (63-32);
    // regs.ebx and regs.ecx are left alone. Always true.
    bool ReadMsr(RegisterSet& regs);
    // WRMSR of regs.ecx with regs.eax and regs.edx. Always true.
    bool WriteMsr(const RegisterSet& regs);
    // Sets bit 46 of the northbridge configuration MSR, which lets CF8h
    // carry register bits 11-8.
    void EnableAmdExtendedConfig();
    // Clears bit 50 of the northbridge configuration MSR.
    void ClearNbConfigBit50();
    // CPUID with regs.eax in; all four results out. Always true.
    bool Cpuid(RegisterSet& regs);

    // ---- BIOS and platform --------------------------------------------------
    // Places a key (scan code in bits 15-8, character in 7-0) in the BIOS
    // keyboard buffer; returns the BIOS's AX (AL 0 = stored, 1 = buffer full).
    uint16_t PushKeystroke(uint16_t key);
    // Waits until bit 4 of port 61h (the refresh toggle) has changed count
    // times. Busy-waits without a time-out.
    void WaitRefreshToggles(uint16_t count);
    // Index/data register pair of bus 0, device 18h, function 2: the index
    // goes into indexRegister, the data sits at indexRegister + 4, and bit 31
    // of the index register says the access has completed (waited for
    // without limit; an absent device reads all ones and ends it at once).
    uint32_t ReadIndexedConfig(uint16_t indexRegister, uint32_t index);
    void WriteIndexedConfig(uint16_t indexRegister, uint32_t index, uint32_t value);

    // ---- Physical memory -----------------------------------------------------
    uint8_t ReadPhys8(uint32_t address);
    uint16_t ReadPhys16(uint32_t address);
    uint32_t ReadPhys32(uint32_t address);
    bool WritePhys8(uint32_t address, uint8_t value);
    bool WritePhys16(uint32_t address, uint16_t value);
    bool WritePhys32(uint32_t address, uint32_t value);
    // Byte by byte, address and buffer ascending. Always true.
    bool ReadPhysBlock(uint32_t address, uint8_t* buffer, uint32_t count);
    bool ReadPhysBlock256(uint32_t address, uint8_t* buffer);
    bool WritePhysBlock(uint32_t address, const uint8_t* data, uint32_t count);
    bool WritePhysBlock256(uint32_t address, const uint8_t* data);

    // Physical address of the occurrence-th (0 = first) position p = start +
    // k x stride at which the pattern lies wholly inside start .. start +
    // length - 1; FFFFFFFFh when there is none, or when the pattern length is
    // 0 or above 256. A stride of 0 counts as 1. Forms without a stride search
    // every byte, forms without an occurrence return the first match. A text
    // pattern is compared without its NUL, a String pattern is its CStr bytes
    // over its Length.
    //
    // The stride forms and the occurrence forms differ only in the type of
    // the third argument: pass a uint32_t stride or a uint16_t occurrence (a
    // plain integer literal there is ambiguous).
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                             const uint8_t* pattern, uint16_t patternLength);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                             const char* pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, uint16_t occurrence,
                             const String& pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const uint8_t* pattern,
                             uint16_t patternLength);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const char* pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint32_t stride, const String& pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const uint8_t* pattern,
                             uint16_t patternLength);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const char* pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, uint16_t occurrence, const String& pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, const uint8_t* pattern, uint16_t patternLength);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, const char* pattern);
    uint32_t FindPhysPattern(uint32_t start, uint32_t length, const String& pattern);
};

// The process-wide instance: the driver creates and deletes it, and hands it
// to the firmware readers it makes.
extern HardwareIo* gHardwareIo;

#endif

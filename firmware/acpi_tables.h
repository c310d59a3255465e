// AcpiTables: the directory of the running firmware's ACPI tables, found from
// the RSDP in E0000h-FFFFFh and the tables the RSDT and the FADT point to.
#ifndef TOVRIN_FIRMWARE_ACPI_TABLES_H
#define TOVRIN_FIRMWARE_ACPI_TABLES_H

#include <stdint.h>

#include "firmware/pointer_list.h"
#include "hw/hardware_io.h"

// Where the RSDP is searched: 512 blocks of 256 bytes, one candidate per
// 16-byte slot.
constexpr uint32_t kRsdpSearchStart = 0xE0000;
constexpr uint16_t kRsdpSearchBlocks = 512;
constexpr uint32_t kRsdpBlockSize = 256;
constexpr uint32_t kRsdpStride = 16;
constexpr uint32_t kRsdpReadSize = 36;
constexpr uint32_t kRsdpChecksumSize = 20;  // the ACPI 1.0 part
constexpr uint32_t kRsdpRevisionOffset = 15;
constexpr uint32_t kRsdpRsdtAddressOffset = 16;
constexpr uint32_t kRsdpLengthOffset = 20;

constexpr uint32_t kAcpiHeaderSize = 36;
constexpr uint32_t kAcpiLengthOffset = 4;
constexpr uint32_t kRsdtEntriesOffset = 36;
constexpr uint32_t kFadtFirmwareCtrlOffset = 36;
constexpr uint32_t kFadtDsdtOffset = 40;
constexpr uint32_t kFadtSmiCmdOffset = 48;
// A copy is sized by a 16-bit count.
constexpr uint32_t kMaxTableCopy = 0xFFFF;
// Far above any real firmware's table count; stops an RSDT that lists
// itself or a loop of tables from growing the directory without end.
constexpr int16_t kMaxAcpiEntries = 256;

struct AcpiTableEntry {
    uint32_t address;  // physical address of the structure
    uint32_t length;   // from its header (the RSDP: 20 or its length field)
};

class AcpiTables {
public:
    // FindRsdp, then WalkTables when one was found, all read through `io`,
    // which must outlive the directory; make it with new (std::nothrow).
    explicit AcpiTables(HardwareIo& io);
    // Frees the entries, the list and the last table copy.
    ~AcpiTables();

    // The first entry whose header begins with the 4-character signature;
    // false (outputs untouched) when none does or the signature is not
    // exactly 4 characters long.
    bool FindTable(const char* signature, uint32_t& address, uint32_t& length);
    // A copy of the whole first matching table, owned by the directory and
    // valid until the next successful ReadTable. Null when no entry matches,
    // the table is longer than a copy can hold, or no storage can be had
    // (outOfMemory); the previous copy then stays as it was.
    const uint8_t* ReadTable(const char* signature);

    // Tries every 16-byte slot of E0000h-FFFFFh for a "RSD PTR " whose first
    // 20 bytes sum to 0; appends the RSDP and RSDT entries.
    bool FindRsdp();
    // Gives every entry after the RSDP its header length and expands the
    // RSDT and FADT entries, visiting the entries appended on the way.
    void WalkTables();
    // Appends the non-zero table addresses of an RSDT copy of `size` bytes.
    void AddRsdtEntries(const uint8_t* rsdt, uint32_t size);
    // Appends the FACS and DSDT addresses of an FADT copy of `size` bytes.
    void AddFacpTables(const uint8_t* facp, uint32_t size);

    AcpiTables(const AcpiTables&) = delete;
    AcpiTables& operator=(const AcpiTables&) = delete;

    uint8_t found;         // 1: a valid RSDP was found
    uint8_t outOfMemory;   // 1 once storage it needed could not be had: tables may be missing
    uint8_t* tableBuffer;  // the last ReadTable copy, or null
    PointerList* entries;  // of AcpiTableEntry*, owned

private:
    AcpiTableEntry* current;  // scratch: the entry being worked on; no meaning between calls
    HardwareIo& io_;

    // Appends a new entry; false (and nothing appended) when the directory
    // is full or no storage can be had (outOfMemory).
    bool AddEntry(uint32_t address, uint32_t length);
    AcpiTableEntry* EntryAt(int16_t index) const;
    // True when an entry before `index` lies at `address`.
    bool SeenBefore(int16_t index, uint32_t address) const;
    // A heap copy of `length` bytes at `address`, or null (outOfMemory).
    uint8_t* CopyTable(uint32_t address, uint32_t length);
};

#endif

// SmiVariableService: reads and writes firmware variables through the
// firmware's SMI handler, triggered at the ACPI SMI command port.
#ifndef TOVRIN_FIRMWARE_SMI_VARIABLE_SERVICE_H
#define TOVRIN_FIRMWARE_SMI_VARIABLE_SERVICE_H

#include <stdint.h>

class HardwareIo;

// Command words: the low byte is written to the port, the high byte selects
// the function.
constexpr uint16_t kSmiGetVariable = 0x01EF;
constexpr uint16_t kSmiSetVariable = 0x03EF;
// Status byte (bits 8-15 of the status word) on which a set is retried once.
constexpr uint8_t kSmiStatusRetry = 0x87;

// The 40-byte parameter block the handler reads at EBX.
constexpr uint32_t kSmiBlockSize = 40;
constexpr uint32_t kSmiBlockGuidOffset = 0;
constexpr uint32_t kSmiBlockNameOffset = 16;
constexpr uint32_t kSmiBlockAttributesOffset = 20;
constexpr uint32_t kSmiBlockDataSizeOffset = 24;
constexpr uint32_t kSmiBlockDataOffset = 28;
constexpr uint32_t kSmiBlockCommandOffset = 32;
constexpr uint32_t kSmiBlockSelfOffset = 36;
constexpr uint32_t kGuidSize = 16;
static_assert(kSmiBlockGuidOffset + kGuidSize == kSmiBlockNameOffset, "the GUID opens the block");
static_assert(kSmiBlockSelfOffset + 4 == kSmiBlockSize, "the block's own address closes it");

class SmiVariableService {
public:
    // Port 0 means no command port was found: then no SMI is ever triggered.
    static constexpr uint16_t kNoCommandPort = 0;

    // Takes the command port from the FACP table, found through `io`; make it
    // with new (std::nothrow).
    explicit SmiVariableService(HardwareIo& io);

    // True when the handler reported status 0, retrying once on 87h; then
    // *dataSize and, when given, *attributes hold what it left in the block.
    // A failed get changes neither. `data` must not move during the call. A
    // caller that gives `status` gets the status word of the last call there
    // (0 on success).
    bool GetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize, void* data,
                     uint16_t* status = nullptr);
    // True when the handler reported status 0, retrying once on 87h. Nothing
    // is written back to the caller but, when asked for, the status word of
    // its last call (0 on success), so that no caller retries a second time.
    bool SetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize, void* data,
                     uint16_t* status = nullptr);

    // The retry rule of both: one more call after a status of 87h.
    bool CallWithRetry(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                       uint32_t* dataSize, void* data, uint16_t* status);
    // One SMI exchange. On failure `status` is the status word (status byte
    // in bits 8-15); false with status 0 means no SMI was made at all (no
    // command port, or no storage for the name).
    bool CallVariableSmi(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                         uint32_t* dataSize, void* data, uint16_t& status);
    // The name as UCS-2 with a zero terminator, (strlen + 1) x 2 bytes in a
    // new[] buffer the caller frees; null when no storage can be had.
    static uint8_t* MakeUcs2Name(const char* name);

    uint16_t smiCommandPort;
};

#endif

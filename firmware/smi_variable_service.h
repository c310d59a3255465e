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
// Status bytes (bits 8-15 of the command/status dword) the service knows.
constexpr uint8_t kSmiStatusDone = 0x00;
constexpr uint8_t kSmiStatusBufferTooSmall = 0x05;  // a get: the variable is larger than the buffer
constexpr uint8_t kSmiStatusNotFound = 0x0E;
constexpr uint8_t kSmiStatusRetry = 0x87;  // busy: a call is made once more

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

// How a variable call ended.
enum class SmiStatus : uint8_t {
    kDone,           // 00h
    kAbsent,         // 0Eh: no such variable (for a delete: none to delete)
    kBusy,           // 87h, on the one retry too
    kNoAnswer,       // nothing answered at the port: the function number stayed
    kNoCommandPort,  // no SMI was made: the FACP gave no command port
    kNoMemory,       // no SMI was made: no storage for the name, or for finding the port
    kRefused,        // any other status byte
};

struct SmiResult {
    SmiStatus status;
    uint8_t code;  // the status byte the block held after the SMI; 0 when none was made
};

// One variable call: what goes into the parameter block, and what a get
// brings back.
struct SmiVariableCall {
    const char* name;     // 8-bit, NUL-terminated
    const uint8_t* guid;  // kGuidSize bytes
    uint32_t attributes;  // a set stores it; a done get leaves the variable's here
    uint32_t dataSize;    // a set stores this many bytes; a get: the buffer's size, after it the variable's
    void* data;           // must not move during the call
};

class SmiVariableService {
public:
    // Port 0 means no command port was found: then no SMI is ever triggered.
    static constexpr uint16_t kNoCommandPort = 0;

    // Takes the command port from the FACP table, found through `io`; make it
    // with new (std::nothrow).
    explicit SmiVariableService(HardwareIo& io);

    // One call, and one more at once when it answers 87h. A done get leaves
    // the variable's attributes and size in `call`; any other result leaves
    // `call` as it was.
    SmiResult Get(SmiVariableCall& call);
    // The same for a set; nothing is written back.
    SmiResult Set(const SmiVariableCall& call);

    // The pointer forms, on Get and Set: true when the call is done. A done
    // get sets *dataSize and, when given, *attributes; a failed one neither.
    // A set writes nothing back.
    bool GetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize, void* data);
    bool SetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize, void* data);
    // One SMI exchange, no retry, as GetVariable hands back; `status` is the
    // status byte in bits 8-15 (0 when done or when no SMI was made).
    bool CallVariableSmi(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                         uint32_t* dataSize, void* data, uint16_t& status);
    // The name as UCS-2 with a zero terminator, (strlen + 1) x 2 bytes in a
    // new[] buffer the caller frees; null when no storage can be had.
    static uint8_t* MakeUcs2Name(const char* name);

    uint16_t smiCommandPort;
    // No port was found for want of storage (the ACPI directory, its list or
    // a table copy): every call then ends kNoMemory, never kNoCommandPort.
    bool noMemory;

private:
    SmiResult WithRetry(uint16_t command, SmiVariableCall& call);
    // One SMI exchange: the block, the trigger and the status byte read back.
    SmiResult Exchange(uint16_t command, SmiVariableCall& call);
};

#endif

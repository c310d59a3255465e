// The firmware's SMI variable handler: Get/SetVariable on the NVRAM store,
// reached through a 40-byte parameter block in physical memory.
#ifndef TOVRIN_VBOARD_SMI_HANDLER_H
#define TOVRIN_VBOARD_SMI_HANDLER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"  // SmiRegisters
#include "vboard/nvram.h"
#include "vboard/physical_memory.h"

namespace vboard {

// One SMI trigger as the board saw it.
struct SmiExchange {
    SmiRegisters regs{};         // EBX, ESI, AX, DX at the OUT
    std::vector<uint8_t> block;  // the 40 bytes as the handler read them; empty when it read nothing
    bool answered = false;       // a status byte was written into the block
    bool served = false;         // the block passed the checks and a get or set ran (whatever its status)
    uint8_t status = 0;          // the status byte answered
    std::string reason;          // why it was not served or failed ("ESI is not EBX + 32", "scripted status", ...)
    std::string name;            // the variable name as read (8-bit text)
    std::vector<uint8_t> data;   // data read by a set, or written by a get
};

// Status bytes of the variable handler (the low byte of the UEFI status).
constexpr uint8_t kSmiSuccess = 0x00;
constexpr uint8_t kSmiInvalidParameter = 0x02;  // unterminated name, bad addresses
constexpr uint8_t kSmiUnsupported = 0x03;       // a function other than 01h and 03h
constexpr uint8_t kSmiBufferTooSmall = 0x05;    // get: the size field now holds the needed size
constexpr uint8_t kSmiOutOfResources = 0x09;    // set: more data than one variable may hold
constexpr uint8_t kSmiNotFound = 0x0E;          // get (or delete) of an absent variable

// Parameter block layout (offsets into the 40 bytes at EBX).
constexpr uint32_t kBlockGuid = 0;
constexpr uint32_t kBlockNameAddress = 16;
constexpr uint32_t kBlockAttributes = 20;
constexpr uint32_t kBlockDataSize = 24;
constexpr uint32_t kBlockDataAddress = 28;
constexpr uint32_t kBlockCommandStatus = 32;
constexpr uint32_t kBlockAddress = 36;
constexpr uint32_t kBlockSize = 40;

constexpr uint8_t kSmiVariableTrigger = 0xEF;  // AL
constexpr uint8_t kSmiGetVariable = 0x01;      // AH
constexpr uint8_t kSmiSetVariable = 0x03;

constexpr uint32_t kMaxNameUnits = 512;         // longer names are refused
constexpr uint32_t kMaxVariableSize = 0x10000;  // a set of more data answers out of resources

class SmiVariableHandler {
public:
    SmiVariableHandler(PhysicalMemory& memory, NvramStore& nvram, std::vector<uint8_t> scriptedStatuses);

    // One SMI with AL = EFh at the handler's port; fills the exchange record.
    void Handle(const SmiRegisters& regs, SmiExchange& exchange);

private:
    uint8_t GetVariable(uint32_t block, const Guid& guid, const std::u16string& name, SmiExchange& exchange);
    uint8_t SetVariable(uint32_t block, const Guid& guid, const std::u16string& name, SmiExchange& exchange);
    bool ReadName(uint32_t address, std::u16string& name) const;

    PhysicalMemory& memory_;
    NvramStore& nvram_;
    std::vector<uint8_t> scripted_;
    size_t nextScripted_ = 0;
};

}  // namespace vboard

#endif

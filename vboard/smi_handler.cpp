// The SMI variable handler: checks the block, then runs the variable call.
#include "vboard/smi_handler.h"

#include <stdio.h>
#include <string.h>

#include "vboard/byte_order.h"

namespace vboard {

SmiVariableHandler::SmiVariableHandler(PhysicalMemory& memory, NvramStore& nvram, std::vector<uint8_t> scriptedStatuses)
    : memory_(memory), nvram_(nvram), scripted_(std::move(scriptedStatuses)) {}

void SmiVariableHandler::Handle(const SmiRegisters& regs, SmiExchange& exchange) {
    const uint32_t block = regs.ebx;
    exchange.block.resize(kBlockSize);
    memory_.ReadBlock(block, exchange.block.data(), kBlockSize);
    const uint8_t* b = exchange.block.data();

    // The handler trusts nothing it did not find at the addresses the
    // registers name: a block that does not point at itself is not a block.
    if (regs.esi != block + kBlockCommandStatus) {
        exchange.reason = "ESI is not EBX + 32";
        return;
    }
    if (Le32(b, kBlockAddress) != block) {
        exchange.reason = "the block address field is not EBX";
        return;
    }

    uint8_t status;
    uint32_t command = Le32(b, kBlockCommandStatus);
    std::u16string name;
    if (command != regs.ax) {
        status = kSmiInvalidParameter;
        exchange.reason =
            (command >> 16) != 0 ? "bits 16-31 of the command dword are not zero" : "the command word differs from AX";
    } else if (nextScripted_ < scripted_.size()) {
        status = scripted_[nextScripted_++];
        exchange.reason = "scripted status";
    } else if (!ReadName(Le32(b, kBlockNameAddress), name)) {
        status = kSmiInvalidParameter;
        exchange.reason = "the name is empty or has no terminator";
    } else {
        Guid guid;
        memcpy(guid.data(), b + kBlockGuid, guid.size());
        for (char16_t u : name) exchange.name.push_back(u < 0x100 ? static_cast<char>(u) : '?');
        uint8_t function = static_cast<uint8_t>(regs.ax >> 8);
        exchange.served = function == kSmiGetVariable || function == kSmiSetVariable;
        if (function == kSmiGetVariable) {
            status = GetVariable(block, guid, name, exchange);
        } else if (function == kSmiSetVariable) {
            status = SetVariable(block, guid, name, exchange);
        } else {
            status = kSmiUnsupported;
            exchange.reason = "unsupported function";
        }
    }

    uint32_t answer = (command & ~0xFF00u) | (static_cast<uint32_t>(status) << 8);
    memory_.Write(block + kBlockCommandStatus, 4, answer, PhysicalMemory::Writer::kSystem);
    exchange.answered = true;
    exchange.status = status;
}

bool SmiVariableHandler::ReadName(uint32_t address, std::u16string& name) const {
    for (uint32_t i = 0; i < kMaxNameUnits; ++i) {
        uint16_t unit = static_cast<uint16_t>(memory_.Read(address + 2 * i, 2));
        if (unit == 0) return !name.empty();
        name.push_back(static_cast<char16_t>(unit));
    }
    return false;
}

uint8_t SmiVariableHandler::GetVariable(uint32_t block, const Guid& guid, const std::u16string& name,
                                        SmiExchange& exchange) {
    const NvramVariable* v = nvram_.Find(name, guid);
    if (v == nullptr) {
        exchange.reason = "no such variable";
        return kSmiNotFound;
    }
    uint32_t size = static_cast<uint32_t>(v->data.size());
    uint32_t room = Le32(exchange.block.data(), kBlockDataSize);
    memory_.Write(block + kBlockDataSize, 4, size, PhysicalMemory::Writer::kSystem);
    if (room < size) {
        exchange.reason = "the buffer is too small";
        return kSmiBufferTooSmall;
    }
    uint32_t data = Le32(exchange.block.data(), kBlockDataAddress);
    memory_.WriteBlock(data, v->data.data(), size, PhysicalMemory::Writer::kSystem);
    memory_.Write(block + kBlockAttributes, 4, v->attributes, PhysicalMemory::Writer::kSystem);
    exchange.data = v->data;
    return kSmiSuccess;
}

uint8_t SmiVariableHandler::SetVariable(uint32_t, const Guid& guid, const std::u16string& name, SmiExchange& exchange) {
    const uint8_t* b = exchange.block.data();
    uint32_t attributes = Le32(b, kBlockAttributes);
    uint32_t size = Le32(b, kBlockDataSize);
    // As in UEFI: no data or no attributes deletes the variable.
    if (size == 0 || attributes == 0) {
        if (nvram_.Remove(name, guid)) return kSmiSuccess;
        exchange.reason = "no such variable to delete";
        return kSmiNotFound;
    }
    if (size > kMaxVariableSize) {
        exchange.reason = "too much data";
        return kSmiOutOfResources;
    }
    NvramVariable v;
    v.name = name;
    v.guid = guid;
    v.attributes = attributes;
    v.data.resize(size);
    memory_.ReadBlock(Le32(b, kBlockDataAddress), v.data.data(), size);
    exchange.data = v.data;
    nvram_.Set(v);
    return kSmiSuccess;
}

}  // namespace vboard

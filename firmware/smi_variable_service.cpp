// SmiVariableService: the parameter block, the SMI trigger and the retry rule.
#include "firmware/smi_variable_service.h"

#include <new>
#include <string.h>

#include "firmware/acpi_tables.h"
#include "platform/platform.h"  // PhysicalAddressOf, TriggerSmi
#include "record/le.h"

namespace {

// The one reading of the command/status dword a call left. The handler
// clears bits 8-15 on success; one that never ran leaves the function
// number there.
SmiResult ResultOf(uint16_t command, uint32_t commandStatus) {
    uint8_t code = static_cast<uint8_t>((commandStatus >> 8) & 0xFFu);
    SmiStatus status = SmiStatus::kRefused;
    if (code == kSmiStatusDone) {
        status = SmiStatus::kDone;
    } else if (code == kSmiStatusNotFound) {
        status = SmiStatus::kAbsent;
    } else if (code == kSmiStatusRetry) {
        status = SmiStatus::kBusy;
    } else if (code == static_cast<uint8_t>(command >> 8)) {
        status = SmiStatus::kNoAnswer;
    }
    return SmiResult{status, code};
}

SmiVariableCall CallOf(const char* name, const uint8_t* guid, const uint32_t* attributes, const uint32_t* dataSize,
                       void* data) {
    return SmiVariableCall{name, guid, attributes ? *attributes : 0, *dataSize, data};
}

// What the pointer forms hand back: a done get's attributes and size.
bool HandBack(SmiResult result, uint16_t command, const SmiVariableCall& call, uint32_t* attributes,
              uint32_t* dataSize) {
    if (result.status != SmiStatus::kDone) {
        return false;
    }
    if (command == kSmiGetVariable) {
        if (attributes) {
            *attributes = call.attributes;
        }
        *dataSize = call.dataSize;
    }
    return true;
}

}  // namespace

SmiVariableService::SmiVariableService(HardwareIo& io) : smiCommandPort(kNoCommandPort), noMemory(false) {
    AcpiTables* tables = new (std::nothrow) AcpiTables(io);
    if (!tables) {
        noMemory = true;
        return;
    }
    uint32_t address = 0;
    uint32_t length = 0;
    // SMI_CMD is read only from an FADT copy long enough to hold it.
    const uint8_t* facp = nullptr;
    if (tables->found && tables->FindTable("FACP", address, length) && length >= kFadtSmiCmdOffset + 4) {
        facp = tables->ReadTable("FACP");
    }
    if (facp) {
        smiCommandPort = GetLe16(facp, kFadtSmiCmdOffset);
    } else {
        // A directory short of storage may have missed the FACP or its copy.
        noMemory = tables->outOfMemory != 0;
    }
    delete tables;
}

SmiResult SmiVariableService::Get(SmiVariableCall& call) { return WithRetry(kSmiGetVariable, call); }

SmiResult SmiVariableService::Set(const SmiVariableCall& call) {
    SmiVariableCall set = call;
    return WithRetry(kSmiSetVariable, set);
}

bool SmiVariableService::GetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize,
                                     void* data) {
    SmiVariableCall call = CallOf(name, guid, attributes, dataSize, data);
    return HandBack(Get(call), kSmiGetVariable, call, attributes, dataSize);
}

bool SmiVariableService::SetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize,
                                     void* data) {
    return Set(CallOf(name, guid, attributes, dataSize, data)).status == SmiStatus::kDone;
}

bool SmiVariableService::CallVariableSmi(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                                         uint32_t* dataSize, void* data, uint16_t& status) {
    SmiVariableCall call = CallOf(name, guid, attributes, dataSize, data);
    SmiResult result = Exchange(command, call);
    status = static_cast<uint16_t>(result.code << 8);
    return HandBack(result, command, call, attributes, dataSize);
}

SmiResult SmiVariableService::WithRetry(uint16_t command, SmiVariableCall& call) {
    SmiResult result = Exchange(command, call);
    if (result.status == SmiStatus::kBusy) {
        result = Exchange(command, call);
    }
    return result;
}

SmiResult SmiVariableService::Exchange(uint16_t command, SmiVariableCall& call) {
    if (noMemory) {
        return SmiResult{SmiStatus::kNoMemory, 0};
    }
    // Without a port nothing is written to one: port 0 was never read from ACPI.
    if (smiCommandPort == kNoCommandPort) {
        return SmiResult{SmiStatus::kNoCommandPort, 0};
    }
    uint8_t* ucs2Name = MakeUcs2Name(call.name);
    if (!ucs2Name) {
        return SmiResult{SmiStatus::kNoMemory, 0};
    }
    uint32_t ucs2Size = (static_cast<uint32_t>(strlen(call.name)) + 1) * 2;

    // Built here on the stack, so it lies in conventional memory and stays
    // put while the handler works on it.
    uint8_t block[kSmiBlockSize];
    memcpy(block + kSmiBlockGuidOffset, call.guid, kGuidSize);
    PutLe32(block, kSmiBlockNameOffset, platform::PhysicalAddressOf(ucs2Name, ucs2Size));
    PutLe32(block, kSmiBlockDataSizeOffset, call.dataSize);
    PutLe32(block, kSmiBlockDataOffset, platform::PhysicalAddressOf(call.data, call.dataSize));
    PutLe32(block, kSmiBlockAttributesOffset, call.attributes);
    PutLe32(block, kSmiBlockCommandOffset, command);
    uint32_t blockAddress = platform::PhysicalAddressOf(block, kSmiBlockSize);
    PutLe32(block, kSmiBlockSelfOffset, blockAddress);

    SmiRegisters regs;
    regs.ebx = blockAddress;
    regs.esi = blockAddress + kSmiBlockCommandOffset;
    regs.ax = command;
    regs.dx = smiCommandPort;
    platform::TriggerSmi(regs);

    SmiResult result = ResultOf(command, GetLe32(block, kSmiBlockCommandOffset));
    if (result.status == SmiStatus::kDone && command == kSmiGetVariable) {
        call.attributes = GetLe32(block, kSmiBlockAttributesOffset);
        call.dataSize = GetLe32(block, kSmiBlockDataSizeOffset);
    }
    delete[] ucs2Name;
    return result;
}

uint8_t* SmiVariableService::MakeUcs2Name(const char* name) {
    uint32_t length = static_cast<uint32_t>(strlen(name));
    uint8_t* ucs2 = new (std::nothrow) uint8_t[(length + 1) * 2];
    if (!ucs2) {
        return nullptr;
    }
    for (uint32_t i = 0; i < length; ++i) {
        PutLe16(ucs2, 2 * i, static_cast<uint8_t>(name[i]));
    }
    PutLe16(ucs2, 2 * length, 0);
    return ucs2;
}

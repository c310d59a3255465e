// SmiVariableService: the parameter block, the SMI trigger and the retry rule.
#include "firmware/smi_variable_service.h"

#include <new>
#include <string.h>

#include "firmware/acpi_tables.h"
#include "platform/platform.h"  // PhysicalAddressOf, TriggerSmi
#include "record/le.h"

SmiVariableService::SmiVariableService(HardwareIo& io) : smiCommandPort(kNoCommandPort) {
    AcpiTables* tables = new (std::nothrow) AcpiTables(io);
    if (!tables) {
        return;
    }
    uint32_t address = 0;
    uint32_t length = 0;
    // SMI_CMD is read only from an FADT copy long enough to hold it.
    if (tables->found && tables->FindTable("FACP", address, length) && length >= kFadtSmiCmdOffset + 4) {
        const uint8_t* facp = tables->ReadTable("FACP");
        if (facp) {
            smiCommandPort = GetLe16(facp, kFadtSmiCmdOffset);
        }
    }
    delete tables;
}

bool SmiVariableService::GetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize,
                                     void* data, uint16_t* status) {
    return CallWithRetry(kSmiGetVariable, name, guid, attributes, dataSize, data, status);
}

bool SmiVariableService::SetVariable(const char* name, const uint8_t* guid, uint32_t* attributes, uint32_t* dataSize,
                                     void* data, uint16_t* status) {
    return CallWithRetry(kSmiSetVariable, name, guid, attributes, dataSize, data, status);
}

bool SmiVariableService::CallWithRetry(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                                       uint32_t* dataSize, void* data, uint16_t* status) {
    uint16_t failed = 0;
    bool ok = CallVariableSmi(command, name, guid, attributes, dataSize, data, failed);
    if (!ok && (failed >> 8) == kSmiStatusRetry) {
        ok = CallVariableSmi(command, name, guid, attributes, dataSize, data, failed);
    }
    if (status) {
        *status = failed;
    }
    return ok;
}

bool SmiVariableService::CallVariableSmi(uint16_t command, const char* name, const uint8_t* guid, uint32_t* attributes,
                                         uint32_t* dataSize, void* data, uint16_t& status) {
    status = 0;
    // Without a port nothing is written to one: port 0 was never read from ACPI.
    if (smiCommandPort == kNoCommandPort) {
        return false;
    }
    uint8_t* ucs2Name = MakeUcs2Name(name);
    if (!ucs2Name) {
        return false;
    }
    uint32_t ucs2Size = (static_cast<uint32_t>(strlen(name)) + 1) * 2;

    // Built here on the stack, so it lies in conventional memory and stays
    // put while the handler works on it.
    uint8_t block[kSmiBlockSize];
    memcpy(block + kSmiBlockGuidOffset, guid, kGuidSize);
    PutLe32(block, kSmiBlockNameOffset, platform::PhysicalAddressOf(ucs2Name, ucs2Size));
    PutLe32(block, kSmiBlockDataSizeOffset, *dataSize);
    PutLe32(block, kSmiBlockDataOffset, platform::PhysicalAddressOf(data, *dataSize));
    PutLe32(block, kSmiBlockAttributesOffset, attributes ? *attributes : 0);
    PutLe32(block, kSmiBlockCommandOffset, command);
    uint32_t blockAddress = platform::PhysicalAddressOf(block, kSmiBlockSize);
    PutLe32(block, kSmiBlockSelfOffset, blockAddress);

    SmiRegisters regs;
    regs.ebx = blockAddress;
    regs.esi = blockAddress + kSmiBlockCommandOffset;
    regs.ax = command;
    regs.dx = smiCommandPort;
    platform::TriggerSmi(regs);

    // The handler clears bits 8-15 on success; one that never ran leaves
    // the function number there.
    uint32_t result = GetLe32(block, kSmiBlockCommandOffset);
    bool ok = (result & 0xFF00u) == 0;
    if (!ok) {
        status = static_cast<uint16_t>(result & 0xFF00u);
    } else if (command == kSmiGetVariable) {
        if (attributes) {
            *attributes = GetLe32(block, kSmiBlockAttributesOffset);
        }
        *dataSize = GetLe32(block, kSmiBlockDataSizeOffset);
    }
    delete[] ucs2Name;
    return ok;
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

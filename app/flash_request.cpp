// The flash request: its path, its bytes and the variable write.
#include "app/flash_request.h"

#include <new>
#include <string.h>

#include "app/dos_file_name.h"
#include "firmware/smi_variable_service.h"
#include "record/le.h"

const FlashRequestFlag kFlashRequestFlags[kFlashRequestFlagCount] = {
    {kFlagQtAging, &UtilityOptions::qtAging},     {kFlagNoCheck, &UtilityOptions::noCheck},
    {kFlagUpdateMe, &UtilityOptions::updateMe},   {kFlagAllFlags, &UtilityOptions::allFlags},
    {kFlagUpdateGbe, &UtilityOptions::updateGbe}, {kFlagBurnHole, &UtilityOptions::burnHole},
    {kFlagQelOption, &UtilityOptions::qelOption},
};

const char kFlashRequestName[] = "QelZQUtility";

const uint8_t kFlashRequestGuid[kFlashRequestGuidSize] = {
    0x96, 0xFC, 0xD1, 0xBB, 0x5D, 0x03, 0xE6, 0x41, 0xA7, 0x9C, 0x7C, 0x5F, 0x9D, 0xAC, 0x51, 0x08,
};

String MakeRequestPath(const String& stagingPath) {
    // The file DOS wrote, which may differ from the path as typed (long
    // parts cut to 8.3, "." and ".." applied).
    bool canonical = false;
    String path = DosFileName(stagingPath, canonical);
    String colon(":");
    if (path.Find(colon) != 0) path = String::AfterFirst(path, colon);
    return path.ToUpper();
}

uint16_t FlashRequestFlags(const UtilityOptions& options) {
    uint16_t flags = 0;
    for (uint16_t i = 0; i < kFlashRequestFlagCount; ++i) {
        if (options.*kFlashRequestFlags[i].option) flags = static_cast<uint16_t>(flags | kFlashRequestFlags[i].bit);
    }
    return flags;
}

uint8_t* BuildFlashRequest(const UtilityOptions& options, uint32_t imageOffset, const String& requestPath,
                           uint32_t& length) {
    uint32_t n = requestPath.Length() > 0 ? static_cast<uint32_t>(requestPath.Length()) : 0;
    length = kFlashRequestHeaderSize + 2 * n;
    uint8_t* request = new (std::nothrow) uint8_t[length];
    if (request == nullptr) {
        length = 0;
        return nullptr;
    }
    memset(request, 0, length);
    request[kFlashRequestVersionOffset] = kFlashRequestVersion;
    PutLe16(request, kFlashRequestFlagsOffset, FlashRequestFlags(options));
    request[kFlashRequestTotalSizeOffset] = static_cast<uint8_t>(length);
    PutLe32(request, kFlashRequestImageOffsetOffset, imageOffset);
    request[kFlashRequestReservedOffset] = 0;
    const char* text = requestPath.CStr();
    for (uint32_t i = 0; i < n; ++i) {
        // UCS-2: the character, then a zero high byte (already there).
        request[kFlashRequestPathOffset + 2 * i] = static_cast<uint8_t>(text[i]);
    }
    return request;
}

bool WriteFlashRequest(SmiVariableService& service, uint8_t* request, uint32_t length) {
    if (request == nullptr) return false;
    uint8_t guid[kFlashRequestGuidSize];
    memcpy(guid, kFlashRequestGuid, kFlashRequestGuidSize);
    uint32_t attributes = kFlashRequestAttributes;
    uint32_t dataSize = length;
    return service.SetVariable(kFlashRequestName, guid, &attributes, &dataSize, request);
}

bool WithdrawFlashRequest(SmiVariableService& service) {
    // Status bytes (bits 8-15 of the status word). The get answers a stored
    // request with 05h (the zero-size buffer is too small) or 00h.
    constexpr uint8_t kNotFound = 0x0E;
    // A handler that never ran leaves the get's function number there.
    constexpr uint8_t kNoAnswer = static_cast<uint8_t>(kSmiGetVariable >> 8);
    uint8_t guid[kFlashRequestGuidSize];
    memcpy(guid, kFlashRequestGuid, kFlashRequestGuidSize);
    uint32_t attributes = kFlashRequestAttributes;
    uint32_t dataSize = 0;
    uint8_t noData = 0;

    // Asked first, with a zero-size buffer: a handler that refuses deletes
    // must not stop a run that finds nothing to delete.
    uint16_t status = 0;
    bool stored = service.GetVariable(kFlashRequestName, guid, &attributes, &dataSize, &noData, &status);
    uint8_t code = static_cast<uint8_t>(status >> 8);
    if (!stored && status == 0) {
        // No SMI was made at all. Without a command port none can have
        // stored a request; without storage for the name one may still be there.
        return service.smiCommandPort == SmiVariableService::kNoCommandPort;
    }
    if (!stored && code == kNotFound) return true;
    // Nothing answers at the port: no request could be deleted, nor the new
    // one stored.
    if (!stored && code == kNoAnswer) return false;

    // Stored (00h, 05h), or a status that says nothing sure: the delete, a
    // set without data, with the set's own retry on 87h.
    attributes = kFlashRequestAttributes;
    dataSize = 0;
    if (service.SetVariable(kFlashRequestName, guid, &attributes, &dataSize, &noData, &status)) {
        return true;
    }
    // Not there to delete is as good as deleted.
    return static_cast<uint8_t>(status >> 8) == kNotFound;
}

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

bool UnpackFlashRequest(const uint8_t* bytes, uint32_t length, FlashRequest& request) {
    memset(&request, 0, sizeof request);
    if (length < kFlashRequestHeaderSize) return false;
    request.version = bytes[kFlashRequestVersionOffset];
    request.flags = GetLe16(bytes, kFlashRequestFlagsOffset);
    request.totalSize = bytes[kFlashRequestTotalSizeOffset];
    request.imageOffset = GetLe32(bytes, kFlashRequestImageOffsetOffset);
    request.reserved = bytes[kFlashRequestReservedOffset];

    uint32_t units = (length - kFlashRequestHeaderSize) / 2;
    bool pathWhole = units * 2 == length - kFlashRequestHeaderSize && units >= 1 && units <= kFlashRequestMaxPath;
    if (units > kFlashRequestMaxPath) units = kFlashRequestMaxPath;
    for (uint32_t i = 0; i < units; ++i) {
        uint16_t unit = GetLe16(bytes, kFlashRequestPathOffset + 2 * i);
        // A NUL would cut the path short; a wide unit names no 8-bit file.
        bool character = unit != 0 && unit <= 0xFF;
        if (!character) pathWhole = false;
        request.path[i] = character ? static_cast<char>(unit) : '?';
    }
    request.pathLength = static_cast<uint16_t>(units);

    uint16_t known = 0;
    for (uint16_t i = 0; i < kFlashRequestFlagCount; ++i)
        known = static_cast<uint16_t>(known | kFlashRequestFlags[i].bit);
    return pathWhole && request.version == kFlashRequestVersion && (request.flags & ~known) == 0 &&
           request.totalSize == static_cast<uint8_t>(length) && request.reserved == 0;
}

namespace {

// QelZQUtility with its attributes; `dataSize` bytes at `data`.
SmiVariableCall RequestCall(uint32_t dataSize, void* data) {
    return SmiVariableCall{kFlashRequestName, kFlashRequestGuid, kFlashRequestAttributes, dataSize, data};
}

}  // namespace

bool WriteFlashRequest(SmiVariableService& service, uint8_t* request, uint32_t length) {
    if (request == nullptr) return false;
    return service.Set(RequestCall(length, request)).status == SmiStatus::kDone;
}

SmiResult ReadFlashRequest(SmiVariableService& service, StoredFlashRequest& stored) {
    uint8_t data[kFlashRequestMaxSize];
    SmiVariableCall get = RequestCall(sizeof data, data);
    SmiResult result = service.Get(get);
    stored.present = false;
    stored.length = 0;
    stored.unpacked = false;
    memset(&stored.request, 0, sizeof stored.request);
    // Something is stored under the name, but it is no request of ours.
    if (result.status == SmiStatus::kRefused && result.code == kSmiStatusBufferTooSmall) {
        result.status = SmiStatus::kDone;
        stored.present = true;
        return result;
    }
    if (result.status != SmiStatus::kDone) return result;
    stored.present = true;
    // A handler may answer a size past the buffer; none of it is read.
    if (get.dataSize <= sizeof data) {
        stored.length = get.dataSize;
        stored.unpacked = UnpackFlashRequest(data, get.dataSize, stored.request);
    }
    return result;
}

SmiResult DeleteFlashRequest(SmiVariableService& service) {
    uint8_t noData = 0;
    return service.Set(RequestCall(0, &noData));
}

SmiResult WithdrawFlashRequest(SmiVariableService& service, StoredFlashRequest* stored) {
    // Asked first: a handler that refuses deletes must not stop a run that
    // finds nothing to delete. With a zero-size buffer a stored request
    // answers 05h (the buffer is too small) or 00h.
    uint8_t noData = 0;
    SmiVariableCall ask = RequestCall(0, &noData);
    SmiResult asked = stored != nullptr ? ReadFlashRequest(service, *stored) : service.Get(ask);
    switch (asked.status) {
    case SmiStatus::kAbsent:
    case SmiStatus::kNoCommandPort:
    // Nothing answers at the port: no request could be deleted, nor the new
    // one stored.
    case SmiStatus::kNoAnswer:
    // Without storage for the name one may still be there.
    case SmiStatus::kNoMemory:
        return asked;
    default:
        // Stored, or a status that says nothing sure: deleted.
        return DeleteFlashRequest(service);
    }
}

bool NoRequestLeft(SmiResult removal) {
    return removal.status == SmiStatus::kDone || removal.status == SmiStatus::kAbsent ||
           removal.status == SmiStatus::kNoCommandPort;
}

// The flash request: the data of the firmware variable QelZQUtility that
// tells the firmware's flasher the options, the image offset and DOSROM's path.
#ifndef TOVRIN_APP_FLASH_REQUEST_H
#define TOVRIN_APP_FLASH_REQUEST_H

#include <stdint.h>

#include "app/utility_options.h"
#include "text/string.h"

class SmiVariableService;

// ---- FlashRequest: 9-byte header, then the path in UCS-2 -------------------
constexpr uint32_t kFlashRequestHeaderSize = 9;
constexpr uint32_t kFlashRequestVersionOffset = 0;
constexpr uint32_t kFlashRequestFlagsOffset = 1;        // 16-bit
constexpr uint32_t kFlashRequestTotalSizeOffset = 3;    // low 8 bits of 9 + 2n
constexpr uint32_t kFlashRequestImageOffsetOffset = 4;  // 32-bit
constexpr uint32_t kFlashRequestReservedOffset = 8;
constexpr uint32_t kFlashRequestPathOffset = 9;
constexpr uint8_t kFlashRequestVersion = 2;

// ---- flags ------------------------------------------------------------------
constexpr uint16_t kFlagQtAging = 0x0001;    // "/C"
constexpr uint16_t kFlagNoCheck = 0x0002;    // "/X", also "/ALL"
constexpr uint16_t kFlagUpdateMe = 0x0004;   // "/ME"
constexpr uint16_t kFlagAllFlags = 0x0008;   // "/ALL"
constexpr uint16_t kFlagUpdateGbe = 0x0010;  // "/GBE"
constexpr uint16_t kFlagBurnHole = 0x0020;   // "/HOLE"
constexpr uint16_t kFlagQelOption = 0x8000;  // "/QEL"

// Which field of UtilityOptions sets which bit.
struct FlashRequestFlag {
    uint16_t bit;
    bool UtilityOptions::*option;
};
constexpr uint16_t kFlashRequestFlagCount = 7;
extern const FlashRequestFlag kFlashRequestFlags[kFlashRequestFlagCount];

// ---- the variable -------------------------------------------------------------
extern const char kFlashRequestName[];  // "QelZQUtility"
constexpr uint32_t kFlashRequestGuidSize = 16;
// {BBD1FC96-035D-41E6-A79C-7C5F9DAC5108} in GUID memory order.
extern const uint8_t kFlashRequestGuid[kFlashRequestGuidSize];
// Non-volatile, boot-service and runtime access.
constexpr uint32_t kFlashRequestAttributes = 7;

// The name of the DOSROM that DOS writes for the staging path (its canonical
// name, INT 21h 60h; without one, the path with "." and ".." applied and each
// part cut to 8.3), without its drive letter and colon, upper-cased.
String MakeRequestPath(const String& stagingPath);

// The OR of the bits of every option that is set.
uint16_t FlashRequestFlags(const UtilityOptions& options);

// The request record: a new[] buffer of 9 + 2n bytes (the caller frees it)
// with its length in `length`; null when no storage can be had.
uint8_t* BuildFlashRequest(const UtilityOptions& options, uint32_t imageOffset, const String& requestPath,
                           uint32_t& length);

// Stores the request as QelZQUtility with one SetVariable on `service`; true
// when the firmware stored it (false for a null request).
bool WriteFlashRequest(SmiVariableService& service, uint8_t* request, uint32_t length);

// Deletes, through `service`, a QelZQUtility an earlier run left, so that no
// request points at DOSROM while it is rewritten. It asks first (GetVariable
// with a zero-size buffer; the service retries 87h once). Not stored (0Eh): nothing to
// do. Stored (00h, 05h) or any other status but no answer: deleted by a
// SetVariable without data, with the set's own retry on 87h; the delete must
// answer 00h or 0Eh. True when no earlier request is left: not stored,
// deleted, or no command port (none can have been stored). False when an old
// request may still be stored or nothing answers at the command port (the
// request could not be stored either): the delete was refused, the get had no
// answer, or it could not be made for want of storage.
bool WithdrawFlashRequest(SmiVariableService& service);

#endif

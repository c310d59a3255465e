// The flash request: the data of the firmware variable QelZQUtility that
// tells the firmware's flasher the options, the image offset and DOSROM's path.
#ifndef TOVRIN_APP_FLASH_REQUEST_H
#define TOVRIN_APP_FLASH_REQUEST_H

#include <stdint.h>

#include "app/utility_options.h"
#include "firmware/smi_variable_service.h"  // SmiResult
#include "text/string.h"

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

// The longest path a request read back may carry: a canonical name (INT 21h
// 60h fills at most 128 bytes) is the longest the utility writes.
constexpr uint16_t kFlashRequestMaxPath = 128;
constexpr uint32_t kFlashRequestMaxSize = kFlashRequestHeaderSize + 2 * kFlashRequestMaxPath;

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

// A request record unpacked: the fields BuildFlashRequest packs.
struct FlashRequest {
    uint8_t version;
    uint16_t flags;
    uint8_t totalSize;
    uint32_t imageOffset;
    uint8_t reserved;
    uint16_t pathLength;                  // characters
    char path[kFlashRequestMaxPath + 1];  // NUL-terminated; '?' for a NUL unit or one above FFh
};

// Unpacks `length` bytes of a request into `request`, the header when it is
// there and as much of the path as fits. True when they are a record such as
// BuildFlashRequest makes: version 2, flags of the table only, totalSize the
// low 8 bits of `length`, reserved 0, and a path of 1 to kFlashRequestMaxPath
// whole UCS-2 units, each an 8-bit character other than NUL.
bool UnpackFlashRequest(const uint8_t* bytes, uint32_t length, FlashRequest& request);

// Stores the request as QelZQUtility with one SetVariable on `service`; true
// when the firmware stored it (false for a null request).
bool WriteFlashRequest(SmiVariableService& service, uint8_t* request, uint32_t length);

// A stored QelZQUtility as ReadFlashRequest found it.
struct StoredFlashRequest {
    bool present;     // the get found one (kDone)
    uint32_t length;  // of its data; 0 when it is longer than kFlashRequestMaxSize
    bool unpacked;    // the data is a well-formed request, unpacked into `request`
    FlashRequest request;
};

// Gets QelZQUtility through `service` (which retries 87h once). kDone: one is
// stored, also one too long to be a request (then `unpacked` is false and the
// result's code is 05h); kAbsent: none is stored; any other status: what
// made the get fail (kBusy twice, kRefused, kNoAnswer, kNoCommandPort,
// kNoMemory), with `stored` holding nothing.
SmiResult ReadFlashRequest(SmiVariableService& service, StoredFlashRequest& stored);

// Deletes QelZQUtility through `service` (a set without data, 87h retried
// once by the service). kDone: deleted; kAbsent: none was there, as good as
// deleted; any other status: it may still be stored (refused, busy twice),
// nothing answers, or no call could be made.
SmiResult DeleteFlashRequest(SmiVariableService& service);

// Withdraws, through `service`, a QelZQUtility an earlier run left, so that no
// request points at DOSROM while it is rewritten. It asks first (a get with a
// zero-size buffer; with `stored`, ReadFlashRequest into it, for a caller
// that wants the request's DOSROM): kAbsent, kNoAnswer, kNoCommandPort and
// kNoMemory of the get are the result. Stored (00h, 05h) or any other status
// of the get: the result is DeleteFlashRequest's.
SmiResult WithdrawFlashRequest(SmiVariableService& service, StoredFlashRequest* stored = nullptr);

// True when a withdrawal's or a delete's result leaves no request stored:
// deleted, none there, or no command port (none can be stored without one).
bool NoRequestLeft(SmiResult removal);

#endif

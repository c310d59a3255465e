// BiosIdRecord: the 64-byte "$CN1368$" firmware identity record, shared by the
// running firmware's copy in memory and the copies inside flash images.
#ifndef TOVRIN_FIRMWARE_BIOS_ID_RECORD_H
#define TOVRIN_FIRMWARE_BIOS_ID_RECORD_H

#include <stdint.h>

constexpr uint32_t kBiosIdRecordSize = 64;
constexpr uint32_t kBiosIdSignatureSize = 8;
// The 8 signature bytes, without a terminator in the record.
constexpr char kBiosIdSignature[] = "$CN1368$";
constexpr uint32_t kModelNameSize = 32;
constexpr uint32_t kTagSize = 5;
constexpr uint32_t kReservedSize = 6;

// Field offsets inside the record.
constexpr uint32_t kSignatureOffset = 0;
constexpr uint32_t kVersionOffset = 8;
constexpr uint32_t kSizeOffset = 9;
constexpr uint32_t kModelNameOffset = 10;
constexpr uint32_t kPhaseCodeOffset = 42;
constexpr uint32_t kMajorVersionOffset = 43;
constexpr uint32_t kMinorVersionOffset = 44;
constexpr uint32_t kRevisionOffset = 45;
constexpr uint32_t kYearOffset = 46;  // 16-bit, little-endian
constexpr uint32_t kMonthOffset = 48;
constexpr uint32_t kDayOffset = 49;
constexpr uint32_t kTagOffset = 50;
constexpr uint32_t kMinMajorOffset = 55;
constexpr uint32_t kMinMinorOffset = 56;
constexpr uint32_t kReservedOffset = 57;
constexpr uint32_t kCheckSumOffset = 63;

struct BiosIdRecord {
    uint8_t signature[kBiosIdSignatureSize];
    uint8_t version;                    // layout version (2); not examined
    uint8_t size;                       // 64; not examined
    uint8_t modelName[kModelNameSize];  // NUL-padded, no NUL when full
    uint8_t phaseCode;
    uint8_t majorVersion;
    uint8_t minorVersion;
    uint8_t revision;  // suffix letter; '0' or 0 means none
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t tag[kTagSize];
    uint8_t minMajor;
    uint8_t minMinor;
    uint8_t reserved[kReservedSize];
    uint8_t checkSum;

    // Fields from the 64 bytes at `bytes`.
    static BiosIdRecord Unpack(const uint8_t* bytes);
    // The fields into 64 bytes at `bytes`, checkSum as it stands.
    void Pack(uint8_t* bytes) const;
    // Sets checkSum so that the packed 64 bytes add up to 0 modulo 256.
    void SetCheckSum();
    // True when `bytes` begin with the 8 signature bytes.
    static bool HasSignature(const uint8_t* bytes);
};

#endif

// BiosIdRecord packing: each field at its documented offset, little-endian.
#include "firmware/bios_id_record.h"

#include <string.h>

#include "record/byte_sum.h"
#include "record/le.h"

static_assert(sizeof(kBiosIdSignature) == kBiosIdSignatureSize + 1, "signature is 8 characters");
static_assert(kCheckSumOffset + 1 == kBiosIdRecordSize, "the checksum closes the record");

BiosIdRecord BiosIdRecord::Unpack(const uint8_t* bytes) {
    BiosIdRecord r;
    memcpy(r.signature, bytes + kSignatureOffset, kBiosIdSignatureSize);
    r.version = bytes[kVersionOffset];
    r.size = bytes[kSizeOffset];
    memcpy(r.modelName, bytes + kModelNameOffset, kModelNameSize);
    r.phaseCode = bytes[kPhaseCodeOffset];
    r.majorVersion = bytes[kMajorVersionOffset];
    r.minorVersion = bytes[kMinorVersionOffset];
    r.revision = bytes[kRevisionOffset];
    r.year = GetLe16(bytes, kYearOffset);
    r.month = bytes[kMonthOffset];
    r.day = bytes[kDayOffset];
    memcpy(r.tag, bytes + kTagOffset, kTagSize);
    r.minMajor = bytes[kMinMajorOffset];
    r.minMinor = bytes[kMinMinorOffset];
    memcpy(r.reserved, bytes + kReservedOffset, kReservedSize);
    r.checkSum = bytes[kCheckSumOffset];
    return r;
}

void BiosIdRecord::Pack(uint8_t* bytes) const {
    memcpy(bytes + kSignatureOffset, signature, kBiosIdSignatureSize);
    bytes[kVersionOffset] = version;
    bytes[kSizeOffset] = size;
    memcpy(bytes + kModelNameOffset, modelName, kModelNameSize);
    bytes[kPhaseCodeOffset] = phaseCode;
    bytes[kMajorVersionOffset] = majorVersion;
    bytes[kMinorVersionOffset] = minorVersion;
    bytes[kRevisionOffset] = revision;
    PutLe16(bytes, kYearOffset, year);
    bytes[kMonthOffset] = month;
    bytes[kDayOffset] = day;
    memcpy(bytes + kTagOffset, tag, kTagSize);
    bytes[kMinMajorOffset] = minMajor;
    bytes[kMinMinorOffset] = minMinor;
    memcpy(bytes + kReservedOffset, reserved, kReservedSize);
    bytes[kCheckSumOffset] = checkSum;
}

void BiosIdRecord::SetCheckSum() {
    uint8_t bytes[kBiosIdRecordSize];
    checkSum = 0;
    Pack(bytes);
    checkSum = static_cast<uint8_t>(0x100 - ByteSum(bytes, kBiosIdRecordSize));
}

bool BiosIdRecord::HasSignature(const uint8_t* bytes) {
    return memcmp(bytes + kSignatureOffset, kBiosIdSignature, kBiosIdSignatureSize) == 0;
}

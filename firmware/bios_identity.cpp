// BiosIdentity: the identity record scan and its text forms.
#include "firmware/bios_identity.h"

#include <string.h>

#include "record/byte_sum.h"

BiosIdentity::BiosIdentity(HardwareIo& io) : found(0), scanResult(0), minMajor(0), minMinor(0), record() {
    scanResult = FindIdRecord(io, record) ? 1 : 0;
    if (!scanResult) {
        return;
    }
    found = scanResult;

    // The name field has no NUL when all 32 bytes are text.
    char name[kModelNameSize + 1];
    memcpy(name, record.modelName, kModelNameSize);
    name[kModelNameSize] = '\0';
    modelName = String(name).Trim();
    modelNameNoDots = TrimTrailingDots(modelName);

    versionString = VersionText(record);
    dateString = DateText(record);
    minMajor = record.minMajor;
    minMinor = record.minMinor;
}

bool BiosIdentity::FindIdRecord(HardwareIo& io, BiosIdRecord& destination) {
    uint8_t bytes[kBiosIdRecordSize];
    FlatBurst burst(io);
    // Each pass searches again from the start and skips the n earlier matches.
    for (uint16_t occurrence = 0;; ++occurrence) {
        uint32_t address = io.FindPhysPattern(kIdentityScanStart, kIdentityScanLength, occurrence,
                                              reinterpret_cast<const uint8_t*>(kBiosIdSignature),
                                              static_cast<uint16_t>(kBiosIdSignatureSize));
        if (address == HardwareIo::kNotFound) {
            return false;
        }
        io.ReadPhysBlock(address, bytes, kBiosIdRecordSize);
        destination = BiosIdRecord::Unpack(bytes);
        if (ByteSumIsZero(bytes, kBiosIdRecordSize)) {
            return true;
        }
    }
}

bool BiosIdentity::ByteSumIsZero(const uint8_t* bytes, uint16_t count) { return ByteSum(bytes, count) == 0; }

String BiosIdentity::VersionText(const BiosIdRecord& record) {
    // A revision of '0' or 0 means no suffix letter.
    if (record.revision == '0' || record.revision == 0) {
        return String::Format("%c%d.%02d", record.phaseCode, record.majorVersion, record.minorVersion);
    }
    return String::Format("%c%d.%02d%c", record.phaseCode, record.majorVersion, record.minorVersion, record.revision);
}

String BiosIdentity::DateText(const BiosIdRecord& record) {
    return String::Format("%d/%02d/%02d", record.year, record.month, record.day);
}

String BiosIdentity::TrimTrailingDots(String name) {
    while (!name.IsEmpty() && name.CharAt(name.Length()) == '.') {
        name.Delete(name.Length(), 1);
    }
    return name;
}

// The identity record of a sample image, with the default board's fields:
// one place for what tovrin-mkimage, the benchmarks and the tests lay down.
#ifndef TOVRIN_TOOLS_TOVRIN_MKIMAGE_SAMPLE_RECORD_H
#define TOVRIN_TOOLS_TOVRIN_MKIMAGE_SAMPLE_RECORD_H

#include <stdint.h>
#include <string.h>

#include "firmware/bios_id_record.h"

// P<major>.<minor>, 2021/03/03, tag AB12C, minimum 1.50, layout version 2;
// the model is cut to 32 characters. The byte sum is 0: a caller that changes
// a field calls SetCheckSum again.
inline BiosIdRecord SampleIdRecord(const char* model = "TVR-B450 GAMING", uint8_t major = 1, uint8_t minor = 70) {
    BiosIdRecord r{};
    memcpy(r.signature, kBiosIdSignature, kBiosIdSignatureSize);
    r.version = 2;
    r.size = static_cast<uint8_t>(kBiosIdRecordSize);
    memcpy(r.modelName, model, strnlen(model, kModelNameSize));
    r.phaseCode = 'P';
    r.majorVersion = major;
    r.minorVersion = minor;
    r.revision = '0';
    r.year = 2021;
    r.month = 3;
    r.day = 3;
    memcpy(r.tag, "AB12C", kTagSize);
    r.minMajor = 1;
    r.minMinor = 50;
    r.SetCheckSum();
    return r;
}

#endif

// BiosIdentity: finds the running firmware's identity record in E0000h-FFFFFh
// and derives the model name, version and date texts from it.
#ifndef TOVRIN_FIRMWARE_BIOS_IDENTITY_H
#define TOVRIN_FIRMWARE_BIOS_IDENTITY_H

#include <stdint.h>

#include "firmware/bios_id_record.h"
#include "hw/hardware_io.h"
#include "text/string.h"

// The region the running firmware keeps its record in.
constexpr uint32_t kIdentityScanStart = 0xE0000;
constexpr uint32_t kIdentityScanLength = 0x20000;

class BiosIdentity {
public:
    // Scans memory through `io` and derives every field; make it with
    // new (std::nothrow).
    explicit BiosIdentity(HardwareIo& io);

    // True when a record with the signature and a zero byte sum was copied
    // into `destination`; otherwise it holds the last candidate read.
    static bool FindIdRecord(HardwareIo& io, BiosIdRecord& destination);
    // True when the 8-bit sum of `count` bytes is 0 (also for count 0).
    static bool ByteSumIsZero(const uint8_t* bytes, uint16_t count);
    // `name` without its trailing '.' characters.
    static String TrimTrailingDots(String name);
    // The version text of a record: "P1.70", or "P1.70B" with a revision.
    static String VersionText(const BiosIdRecord& record);
    // The build date text of a record: "2021/03/03".
    static String DateText(const BiosIdRecord& record);

    uint8_t found;           // 1: a valid record was found
    uint8_t scanResult;      // what FindIdRecord returned; equals found
    String modelName;        // blanks trimmed at both ends
    String modelNameNoDots;  // modelName without trailing dots; compared with images
    String versionString;    // "P1.70", "P1.70B"
    String dateString;       // "2021/03/03"
    uint16_t minMajor;
    uint16_t minMinor;
    BiosIdRecord record;
};

#endif

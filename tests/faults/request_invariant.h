// The one promise every run must keep, checked after it: a flash request
// left in NVRAM points at a complete DOSROM whose image is the one that
// request was made for, with the right records around it.
#ifndef TOVRIN_TESTS_FAULTS_REQUEST_INVARIANT_H
#define TOVRIN_TESTS_FAULTS_REQUEST_INVARIANT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"

// The request record's fields.
struct FlashRequestFields {
    uint8_t version = 0;
    uint16_t flags = 0;
    uint8_t totalSize = 0;
    uint32_t imageOffset = 0;
    uint8_t reserved = 0;
    std::string path;  // the UCS-2 path as 8-bit text: "\UTIL\DOSROM"
};

// Decodes 9 header bytes (version 2, flags LE16, totalSize, imageOffset
// LE32, reserved 0) and the UCS-2 path; false with `problem` when the record
// is malformed.
bool DecodeFlashRequest(const Bytes& data, FlashRequestFields& fields, std::string& problem);

// The utility's rule for its first Place_Offset, as a plain model over the
// file's bytes: a '$' that does not open a whole record makes the scan go on
// 24 bytes later. -1 when there is none.
long FirstPlaceOffset(const Bytes& file);

// The DOSROM a "/ROM:" run writes for `image`: the Place_Offset template
// with imageOffset 24, the image, a PackTrailer with offset 24.
Bytes ExpectedRomDosrom(const Bytes& image);

// The record a run stores for these fields (as the firmware's flasher reads it).
Bytes EncodeFlashRequest(uint16_t flags, uint32_t imageOffset, const std::string& path);

// The host file of a DOS path without a drive ("\UTIL\DOSROM"), each
// component matched ignoring case under `driveRoot`; false when a component
// does not exist.
bool HostPathOnDrive(const std::string& driveRoot, const std::string& dosPath, std::string& hostPath);

// A request a run may legitimately leave, and the image bytes it was made for.
struct KnownRequest {
    std::string what;  // for messages: "the previous run's request"
    Bytes data;
    Bytes image;
};

// What the check found.
struct InvariantReport {
    bool holds = false;
    bool hasRequest = false;  // a QelZQUtility variable is stored
    int known = -1;           // the index of the known request it equals
    std::string failure;
};

// Checks the data of a stored request: well formed, one of `known`, and
// pointing at a complete DOSROM on the drive (the last five points below).
InvariantReport CheckRequestData(const Bytes& data, const std::string& driveRoot,
                                 const std::vector<KnownRequest>& known);

// Reads the NVRAM file and, when it holds QelZQUtility, checks that:
// - it is the only variable of that name and has the request GUID and
//   attributes 7;
// - its data is well formed and equals one of `known`;
// - its path names a file on the drive (C: when the path has no drive);
// - that file ends with a PackTrailer (signature, version 01h, size 20h,
//   the request's imageOffset, zero reserved bytes, a right check byte);
// - the bytes between imageOffset and the trailer equal the known image;
// - the file's first Place_Offset record (as the utility scans for it)
//   carries the same imageOffset.
InvariantReport CheckStoredRequest(const std::string& nvramPath, const std::string& driveRoot,
                                   const std::vector<KnownRequest>& known);

#endif

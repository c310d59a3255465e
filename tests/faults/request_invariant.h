// The one promise every run must keep, checked after it: a flash request
// left in NVRAM points at a complete DOSROM whose image is the one that
// request was made for, with the right records around it. The records
// themselves are tests/support/utility_records.h's.
#ifndef TOVRIN_TESTS_FAULTS_REQUEST_INVARIANT_H
#define TOVRIN_TESTS_FAULTS_REQUEST_INVARIANT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/utility_records.h"  // the request, DOSROM and Place_Offset models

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

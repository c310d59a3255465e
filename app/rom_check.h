// The ROM compatibility check: is the image built for this board model and
// not older than the lowest version the running firmware accepts?
#ifndef TOVRIN_APP_ROM_CHECK_H
#define TOVRIN_APP_ROM_CHECK_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "text/string.h"

class BlockScanner;
class ProgressLine;

enum class RomCheckResult : uint8_t {
    Compatible = 0,
    VersionTooLow = 1,
    NoMatchingModel = 2,
};

// Scans the whole image file for "$CN1368$" identity records.
// A record counts when its model name equals modelName (upper-cased, cut to
// 32 characters, up to the first NUL); the last record that counts decides:
// Compatible when its version is not below minMajor.minMinor, else
// VersionTooLow. NoMatchingModel when no record counts. The file position
// afterwards is unspecified. A progress line, when given, is told how many
// bytes the scan has read.
RomCheckResult CheckRomCompatibility(FILE* file, int16_t minMajor, int16_t minMinor, String modelName,
                                     ProgressLine* progress = nullptr);

// The rules of CheckRomCompatibility, for a scan that feeds them the
// candidates itself (RomCheckRules::Visit as the IdRecordVisitor): `result`
// starts as NoMatchingModel and ends as the check's result.
struct RomCheckRules {
    RomCheckRules(int16_t major, int16_t minor, const String& name)
        : minMajor(major), minMinor(minor), modelName(&name), result(RomCheckResult::NoMatchingModel) {}
    static void Visit(void* rules, uint32_t offset, const uint8_t* bytes, uint32_t length);

    int16_t minMajor;
    int16_t minMinor;
    const String* modelName;
    RomCheckResult result;
};

// The scan of CheckRomCompatibility on its own, for tools that report each
// candidate: `visit` is called for every "$CN1368$" the scan meets, in file
// order, with the candidate's file offset and the bytes read from there
// (kBiosIdRecordSize of them, or fewer when the file ends first: then it is
// no record). False when the scan could not run (no seek). The file is
// read once, in blocks; without memory for a block, one byte at a time.
typedef void (*IdRecordVisitor)(void* context, uint32_t offset, const uint8_t* bytes, uint32_t length);
bool ScanIdRecords(FILE* file, IdRecordVisitor visit, void* context, ProgressLine* progress = nullptr);

// The block sizes of the scan, largest first, and the reach of its finds:
// a scanner made with one of them and kIdScanReach serves ScanIdRecordsIn.
extern const uint32_t kScanBlockSizes[];
extern const uint32_t kScanBlockSizeCount;
extern const uint32_t kIdScanReach;

// ScanIdRecords over a scanner that is ready: from the file's start to its
// end. False when the scan could not run (no seek).
bool ScanIdRecordsIn(BlockScanner& scanner, IdRecordVisitor visit, void* context);

#endif

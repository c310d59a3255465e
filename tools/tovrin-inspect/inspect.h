// tovrin-inspect's findings about one file: what it is, the records it
// holds as the utility and the firmware would read them, and what is wrong.
#ifndef TOVRIN_TOOLS_INSPECT_INSPECT_H
#define TOVRIN_TOOLS_INSPECT_INSPECT_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/common/request_view.h"
#include "tools/common/text_forms.h"

namespace inspect {

enum class FileKind {
    kPacked,        // program, 25-byte block, image, PackTrailer
    kDosromPacked,  // DOSROM staged without /ROM: (a byte copy of a packed file)
    kDosromRom,     // DOSROM staged with /ROM: (Place_Offset at 0, image, PackTrailer)
    kProgram,       // the utility's program file, not packed (template imageOffset 0)
    kImage,         // a plain flash image
    kNvram,         // an NVRAM file of firmware variables (TOML)
    kUnknown,
};

// A packed file, as distributed or staged as DOSROM without /ROM:.
inline bool IsPackedKind(FileKind kind) { return kind == FileKind::kPacked || kind == FileKind::kDosromPacked; }

// Ordered: the worst over all files is the exit status.
enum class Consistency { kConsistent = 0, kInconsistent = 1, kUnreadable = 2 };

// "1A2Bh", and with a count of digits "0Fh" (tools/common/text_forms.h): how
// facts and problems write numbers.
using tool::Hex;

const char* KindName(FileKind kind);         // "packed", "dosrom-rom", ...
const char* KindDescription(FileKind kind);  // "packed file", ...
const char* ConsistencyName(Consistency c);  // "consistent", ...

// Where in the file a record lies.
enum class Part { kProgram, kImage, kOutside };
const char* PartName(Part part);

struct IdentityFact {
    uint32_t offset = 0;
    Part part = Part::kImage;
    uint32_t length = 0;  // bytes the scan read: 64, or fewer when the file ends first
    bool Whole() const;
    // In the program part: the program's own signature text (the one its scan
    // looks for), no record; nothing below is decoded then.
    bool ProgramText() const { return part == Part::kProgram; }
    // The decoded record (when whole).
    std::string model;    // the name field up to its first NUL, untrimmed
    std::string version;  // "P1.70", "P1.70B", as BiosIdentity forms it
    std::string date;     // "2021/03/03"
    std::string tag;
    std::string minVersion;  // "1.50"
    uint8_t recordVersion = 0;
    uint8_t recordSize = 0;
    uint8_t phaseCode = 0;
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 0;
    uint8_t revision = 0;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t minMajor = 0;
    uint8_t minMinor = 0;
    bool sumZero = false;
};

enum class PlaceOffsetRole { kTemplate, kPackedBlock, kHeader, kOther };
const char* RoleName(PlaceOffsetRole role);

struct PlaceOffsetFact {
    uint32_t offset = 0;
    uint32_t imageOffset = 0;
    std::string label;  // up to its first NUL
    PlaceOffsetRole role = PlaceOffsetRole::kOther;
    bool foundByScan = false;  // the record FindPlaceOffsetInFile returns
    bool hidden = false;       // ahead of that one: a '$' in front made the scan pass over it
};

struct TrailerFact {
    uint32_t offset = 0;
    uint8_t version = 0;
    uint8_t size = 0;
    uint32_t imageOffset = 0;
    uint8_t checkByte = 0;
    uint8_t expectedCheckByte = 0;
    bool reservedZero = true;
    std::optional<bool> agreesWithPlaceOffset;  // none: no Place_Offset found
    bool imageOffsetInside = false;             // at most the trailer's own offset
};

// The digest in the 25-byte block the utility reads (right ahead of the
// image), and whether the image agrees with it.
struct DigestFact {
    uint32_t offset = 0;  // of the 25-byte block
    bool present = false;
    // Neither a digest nor the digest-free form ("$OFFSET$" and 17 zero
    // bytes): the utility refuses the file as damaged.
    bool damaged = false;
    uint32_t imageLength = 0;  // stored
    uint32_t crc32 = 0;
    uint32_t actualLength = 0;  // of the image the file holds
    uint32_t actualCrc32 = 0;
    bool LengthAgrees() const { return imageLength == actualLength; }
    bool CrcAgrees() const { return crc32 == actualCrc32; }
    bool Agrees() const { return !damaged && (!present || (LengthAgrees() && CrcAgrees())); }
};

// A stored request's fields (tools/common/request_view.h).
using FlashRequestFact = tool::FlashRequestView;

struct VariableFact {
    std::string name;
    std::string guid;  // "BBD1FC96-035D-41E6-A79C-7C5F9DAC5108"
    uint32_t attributes = 0;
    std::vector<uint8_t> data;
    std::optional<FlashRequestFact> request;  // QelZQUtility under the utility's GUID
};

struct ProgramFact {
    std::optional<uint32_t> size;  // none: no 25-byte block found
    bool templatePatched = false;
    std::string dosRefusal;  // why DOS cannot load the program part; "" when it can
};

struct ImageFact {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// A flash request held against a DOSROM given with it: each part of what the
// firmware relies on.
struct RequestMatchFact {
    std::string dosromPath;
    std::string requestPath;    // "\UTIL\DOSROM"
    uint32_t imageOffset = 0;   // the request's
    bool pathAgrees = false;    // the DOSROM lies under the request's path (drive root unknown: its last parts)
    bool sizeAgrees = false;    // room for an image at the offset and the trailer; the digest's length fits
    bool trailerWhole = false;  // a PackTrailer with its signature, version, size and check byte
    std::optional<uint32_t> trailerOffset;      // the trailer's imageOffset
    std::optional<uint32_t> placeOffsetOffset;  // the first Place_Offset's (as the utility scans)
    bool Agrees() const {
        return pathAgrees && sizeAgrees && trailerWhole && trailerOffset == imageOffset &&
               placeOffsetOffset == imageOffset;
    }
};

// The running firmware's identity on a board profile, as the utility's
// BiosIdentity takes it.
struct BoardIdentity {
    std::string path;
    bool found = false;  // a record with a zero byte sum lies in E0000h-FFFFFh
    std::string model;   // trimmed, trailing dots removed
    uint16_t minMajor = 0;
    uint16_t minMinor = 0;
};

// What the utility's compatibility check would say on the board.
enum class Verdict { kCompatible, kVersionTooLow, kNoMatchingModel, kNotForThisPlatform };
const char* VerdictName(Verdict verdict);

struct FileReport {
    std::string path;
    FileKind kind = FileKind::kUnknown;
    uint64_t size = 0;
    Consistency consistency = Consistency::kConsistent;
    std::optional<ProgramFact> program;
    std::optional<ImageFact> image;
    std::vector<PlaceOffsetFact> placeOffsets;
    std::vector<IdentityFact> identities;
    std::optional<TrailerFact> trailer;
    std::optional<DigestFact> digest;
    std::string imageSha256;  // of the image's bytes, lower-case hex; empty without an image
    std::vector<VariableFact> variables;
    std::vector<RequestMatchFact> requestMatches;  // an NVRAM file's request against each DOSROM given
    std::vector<Verdict> verdicts;                 // one per board, in the boards' order (binary files)
    std::vector<std::string> problems;
};

// Reads and examines one file ("-": standard input); each of `boards` adds
// its verdict for binary files.
FileReport InspectFile(const std::string& path, const std::vector<BoardIdentity>& boards);

// Holds each flash request of the NVRAM files among `reports` against each
// DOSROM among them (a problem on the NVRAM file's report for every part
// that disagrees).
void MatchRequestsWithDosroms(std::vector<FileReport>& reports);

// True when the file carries a digest that its image does not agree with,
// or a damaged block in its place (the utility refuses it whatever its
// options).
bool DigestDisagrees(const FileReport& report);

// A packed file (or its DOSROM copy) without a digest the utility checks.
bool PackedWithoutDigest(const FileReport& report);

// A file that holds a flash image, for the gate to judge: packed, DOSROM of
// either staging mode, plain image.
bool HoldsImage(const FileReport& report);

// The board's identity: the profile loaded, a virtual board built from it
// and the utility's BiosIdentity run on it. False with `error` when the
// profile does not load.
bool LoadBoardIdentity(const std::string& profilePath, BoardIdentity& identity, std::string& error);

}  // namespace inspect

#endif

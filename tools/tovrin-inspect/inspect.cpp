// tovrin-inspect's examination of a file: its kind, its records (read with the
// utility's own record code and scans) and the problems found.
#include "tools/tovrin-inspect/inspect.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "app/crc32.h"
#include "app/flash_request.h"
#include "firmware/bios_identity.h"
#include "app/pack_format.h"
#include "app/rom_check.h"
#include "firmware/bios_id_record.h"
#include "record/byte_sum.h"
#include "hostlib/text_forms.h"  // UpperAscii
#include "text/string.h"
#include "tools/common/dos_program.h"
#include "tools/common/streams.h"
#include "tools/common/tool_common.h"
#include "vboard/nvram.h"

namespace inspect {

// Classifies a file by its bytes, decodes the records in it and collects each contradiction as a
// problem text in a FileReport. InspectFile reads the bytes and sends text to InspectNvram and the
// rest to InspectBinary. There the scans settle the kind, the kind's check settles the program and
// image ranges, and the digest, role and identity steps then read those ranges, so their order
// counts. MatchRequestsWithDosroms works afterwards on the finished reports and compares flash
// requests with DOSROM files. Both public passes end by turning a consistent report with problems
// into an inconsistent one.
const char* KindName(FileKind kind) {
    switch (kind) {
    case FileKind::kPacked:
        return "packed";
    case FileKind::kDosromPacked:
        return "dosrom-packed";
    case FileKind::kDosromRom:
        return "dosrom-rom";
    case FileKind::kProgram:
        return "program";
    case FileKind::kImage:
        return "image";
    case FileKind::kNvram:
        return "nvram";
    // With no default label, a compiler that checks enum switches can point out a new kind left
    // out here. A value outside the enum ends at the same return.
    case FileKind::kUnknown:
        break;
    }
    return "unknown";
}

const char* KindDescription(FileKind kind) {
    switch (kind) {
    case FileKind::kPacked:
        return "packed file";
    case FileKind::kDosromPacked:
        return "DOSROM staged from a packed file (a byte copy of it)";
    case FileKind::kDosromRom:
        return "DOSROM staged with /ROM: (header, image, trailer)";
    case FileKind::kProgram:
        return "program file, not packed";
    case FileKind::kImage:
        return "plain flash image";
    case FileKind::kNvram:
        return "NVRAM file";
    case FileKind::kUnknown:
        break;
    }
    return "unknown kind";
}

const char* ConsistencyName(Consistency c) {
    switch (c) {
    case Consistency::kConsistent:
        return "consistent";
    case Consistency::kInconsistent:
        return "inconsistent";
    case Consistency::kUnreadable:
        break;
    }
    return "unreadable";
}

const char* PartName(Part part) {
    switch (part) {
    case Part::kProgram:
        return "program";
    case Part::kImage:
        return "image";
    case Part::kOutside:
        break;
    }
    return "outside";
}

const char* RoleName(PlaceOffsetRole role) {
    switch (role) {
    case PlaceOffsetRole::kTemplate:
        return "template";
    case PlaceOffsetRole::kPackedBlock:
        return "packed-block";
    case PlaceOffsetRole::kHeader:
        return "header";
    case PlaceOffsetRole::kOther:
        break;
    }
    return "other";
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::kCompatible:
        return "compatible";
    case Verdict::kVersionTooLow:
        return "version too low";
    case Verdict::kNoMatchingModel:
        return "no matching model";
    case Verdict::kNotForThisPlatform:
        break;
    }
    return "not for this platform";
}

// DecodeIdentity keeps just the offset and length of a cut record, so the texts, the numbers and
// sumZero of a fact say something about the file only when this is true.
bool IdentityFact::Whole() const { return length == kBiosIdRecordSize; }

namespace {

using Bytes = std::vector<uint8_t>;

using tool::File;

// InspectFile refuses anything larger, which is why the later casts of bytes.size() and of
// positions to uint32_t keep their value. 4294967295 bytes still pass, one more does not.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // offsets are 32-bit

// The SHA-256 of the bytes, in lower-case hex as sha256sum writes it.
std::string Sha256Hex(const uint8_t* bytes, size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text, not a partial hash. On success SHA-256 has 32 bytes, so
    // the text has 64 characters.
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha256(), nullptr) != 1) return "";
    std::string text;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

// A fixed-size text field up to its first NUL.
std::string FieldText(const uint8_t* field, size_t size) {
    // Without a NUL the search ends at the end of the field, so a field filled to its last byte is
    // taken whole and nothing behind it is read.
    const uint8_t* end = std::find(field, field + size, 0);
    return std::string(field, end);
}

// NVRAM files are TOML text; flash images and packed files always hold
// control bytes.
bool LooksLikeText(const Bytes& bytes) {
    for (uint8_t b : bytes) {
        // Bytes from 0x80 up pass, so UTF-8 text counts as text. One NUL or other control byte
        // anywhere sends the file to the binary checks.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return true;
}

// The whole last part of the path has to match, in any case: "out/dosrom" does, "DOSROM.bin" does
// not.
bool IsDosromName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return hostlib::UpperAscii(slash == std::string::npos ? path : path.substr(slash + 1)) == "DOSROM";
}

// The first '$' at or after `from` with `room` bytes from it in the file;
// bytes.size() when there is none (memchr: a byte loop costs a fuzzer a
// comparison hook at every byte).
size_t NextDollar(const Bytes& bytes, size_t from, size_t room) {
    // The first test has to come first: for a file shorter than `room` the subtraction in the
    // second would wrap to a huge number.
    if (bytes.size() < room || from > bytes.size() - room) return bytes.size();
    // Searches just the starts that leave `room` bytes in the file. With 100 bytes, room 25 and
    // from 10 the length is 66, which covers positions 10 to 75, and 75 + 25 is the end of the
    // file.
    const void* dollar = memchr(bytes.data() + from, '$', bytes.size() - room + 1 - from);
    return dollar == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const uint8_t*>(dollar) - bytes.data());
}

// The eight signature bytes compared as one number: memcmp would cost a
// fuzzer an intercepted call at each '$'.
bool HasPlaceOffsetSignature(const Bytes& bytes, size_t at) {
    static_assert(kPlaceOffsetSignatureSize == sizeof(uint64_t), "the signature is compared as one 64-bit number");
    if (at + kPlaceOffsetSize > bytes.size()) return false;
    uint64_t here;
    uint64_t signature;
    // Copied, not cast, since `at` can be any position and need not be aligned for a 64-bit read.
    // Both numbers are loaded the same way, so the byte order of the host does not matter for the
    // comparison.
    memcpy(&here, &bytes[at + kPlaceOffsetSignatureOffset], sizeof here);
    memcpy(&signature, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, sizeof signature);
    return here == signature;
}

// The first Place_Offset record at or after `from`, whole in the file;
// bytes.size() when there is none. One memmem for its signature: a memchr
// per '$' would cost a fuzzer an intercepted call at each of them.
size_t NextPlaceOffset(const Bytes& bytes, size_t from) {
    static_assert(kPlaceOffsetSignatureOffset == 0, "a record starts with its signature");
    if (bytes.size() < kPlaceOffsetSize || from > bytes.size() - kPlaceOffsetSize) return bytes.size();
    // The last start that leaves room for a whole record is bytes.size() - kPlaceOffsetSize, and a
    // signature there ends kPlaceOffsetSignatureSize bytes later. A longer span would also return
    // a record cut off by the end of the file, which the callers would then unpack past the end.
    const size_t span = bytes.size() - kPlaceOffsetSize + kPlaceOffsetSignatureSize - from;
    const void* found = memmem(bytes.data() + from, span, kPlaceOffsetTemplate, kPlaceOffsetSignatureSize);
    return found == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data());
}

// The block the packer puts behind the program: "$OFFSET$", then 17 zero
// bytes (no digest) or four zero bytes and a digest.
bool IsPackedBlock(const Bytes& bytes, size_t at) {
    // ReadBlockDigest gets a pointer and no length, so the block must be known to lie whole in the
    // file before the call.
    if (at + kPackedBlockSize > bytes.size() || !HasPlaceOffsetSignature(bytes, at)) return false;
    ImageDigest digest;
    return ReadBlockDigest(&bytes[at], digest) != BlockDigest::kUnknown;
}

// A file shorter than a trailer fails on the size test, before the subtraction could wrap. The
// signature alone decides here; CheckTrailer looks at the other fields, so a damaged trailer is
// still recognised as one.
bool EndsWithTrailerSignature(const Bytes& bytes) {
    return bytes.size() >= kPackTrailerSize &&
           memcmp(&bytes[bytes.size() - kPackTrailerSize], kPackTrailerTemplate + kPackTrailerSignatureOffset,
                  kPackTrailerSignatureSize) == 0;
}

// The version and date texts as BiosIdentity forms them.
std::string VersionText(const BiosIdRecord& r) { return BiosIdentity::VersionText(r).CStr(); }

std::string DateText(const BiosIdRecord& r) { return BiosIdentity::DateText(r).CStr(); }

IdentityFact DecodeIdentity(uint32_t offset, const uint8_t* bytes, uint32_t length) {
    IdentityFact fact;
    fact.offset = offset;
    fact.length = length;
    // Unpack is given no length, so a cut record has to leave before it and carries no decoded
    // fields.
    if (length != kBiosIdRecordSize) return fact;
    BiosIdRecord r = BiosIdRecord::Unpack(bytes);
    fact.model = FieldText(r.modelName, kModelNameSize);
    fact.version = VersionText(r);
    fact.date = DateText(r);
    fact.tag = FieldText(r.tag, kTagSize);
    fact.minVersion = String::Format("%d.%02d", r.minMajor, r.minMinor).CStr();
    fact.recordVersion = r.version;
    fact.recordSize = r.size;
    fact.phaseCode = r.phaseCode;
    fact.majorVersion = r.majorVersion;
    fact.minorVersion = r.minorVersion;
    fact.revision = r.revision;
    fact.year = r.year;
    fact.month = r.month;
    fact.day = r.day;
    fact.minMajor = r.minMajor;
    fact.minMinor = r.minMinor;
    // Summed over the raw bytes, not the unpacked fields, so every byte of the record counts.
    // PlaceIdentities later wants at least one whole record with a zero sum in the image.
    fact.sumZero = ByteSum(bytes, static_cast<uint16_t>(kBiosIdRecordSize)) == 0;
    return fact;
}

// The callback InspectBinary gives to ScanIdRecords. `context` must point to the vector of
// IdentityFact to append to; the record is decoded during the call, so the bytes are not needed
// after it.
void CollectIdentity(void* context, uint32_t offset, const uint8_t* bytes, uint32_t length) {
    static_cast<std::vector<IdentityFact>*>(context)->push_back(DecodeIdentity(offset, bytes, length));
}

// Adds the text and leaves the consistency alone: InspectFile and MatchRequestsWithDosroms lower
// it once, after their checks have run.
void Problem(FileReport& report, const std::string& text) { report.problems.push_back(text); }

// ---- NVRAM files ----------------------------------------------------------

void InspectNvram(FileReport& report, const Bytes& bytes) {
    std::string text(bytes.begin(), bytes.end());
    vboard::NvramStore store;
    std::string error;
    if (!store.LoadText(text, error)) {
        // A text that does not load but holds a "[[variable]]" header still counts as an NVRAM
        // file, so its damage is reported as such. In either case the report ends here as
        // unreadable and lists no variables.
        bool meant = text.find("[[variable]]") != std::string::npos;
        report.kind = meant ? FileKind::kNvram : FileKind::kUnknown;
        Problem(report, (meant ? "the NVRAM file does not load: " : "text that is no NVRAM file: ") + error);
        report.consistency = Consistency::kUnreadable;
        return;
    }
    report.kind = FileKind::kNvram;
    for (const vboard::NvramVariable& v : store.Variables()) {
        VariableFact fact;
        fact.name = v.NameText();
        fact.guid = vboard::FormatGuid(v.guid);
        fact.attributes = v.attributes;
        fact.data = v.data;
        // Name and GUID must both match. The attributes are no part of the test: a request with
        // unexpected ones is reported and still decoded below.
        bool isRequest =
            fact.name == kFlashRequestName && memcmp(v.guid.data(), kFlashRequestGuid, kFlashRequestGuidSize) == 0;
        if (isRequest) {
            if (v.attributes != kFlashRequestAttributes) {
                Problem(report, std::string(kFlashRequestName) + " attributes are " + std::to_string(v.attributes) +
                                    ", expected " + std::to_string(kFlashRequestAttributes));
            }
            FlashRequestFact request;
            // The decoder adds its complaints straight to the report's problems. The request is
            // attached only when decoding succeeds, and MatchRequestsWithDosroms passes over
            // variables without one.
            if (tool::DecodeFlashRequest(v.data, request, report.problems)) fact.request = request;
        }
        report.variables.push_back(fact);
    }
}

// ---- binary files ---------------------------------------------------------

// Every "$OFFSET$" record in the file, and which one the utility's scan
// returns.
void ListPlaceOffsets(FileReport& report, const Bytes& bytes, bool found, uint32_t foundAt) {
    // The search goes on one byte behind each hit, so a record that starts inside another one is
    // listed too.
    for (size_t at = 0; (at = NextPlaceOffset(bytes, at)) != bytes.size(); ++at) {
        Place_Offset record = Place_Offset::Unpack(&bytes[at]);
        PlaceOffsetFact fact;
        fact.offset = static_cast<uint32_t>(at);
        fact.imageOffset = record.imageOffset;
        fact.label = FieldText(record.label, kPlaceOffsetLabelSize);
        fact.foundByScan = found && at == foundAt;
        // Hidden means the utility's scan did not stop at the record although it comes first. With
        // records at 0x100 and 0x900 and the scan returning 0x900, the first is hidden and the
        // second is foundByScan; a record at 0xA00 would be neither. When the scan finds nothing,
        // every record is hidden.
        fact.hidden = !found || at < foundAt;
        report.placeOffsets.push_back(fact);
    }
}

// Needs the kind and the program size, so it runs after the check for the kind. The first rule
// that fits decides; a record that fits none keeps its initial role. In a packed file with 0x5000
// program bytes, a record with the template's label that ends at or below 0x5000 is the template,
// and the block at 0x5000 is the packed block.
void AssignRoles(FileReport& report, const Bytes& bytes) {
    // A plain pair instead of an optional: gcc 12 at -O2 warns on the latter.
    const bool hasProgram = report.program && report.program->size;
    const uint32_t programSize = hasProgram ? report.program->size.value_or(0) : 0;
    for (PlaceOffsetFact& p : report.placeOffsets) {
        // The label alone is compared, because imageOffset differs between a patched and an
        // unpatched template.
        bool templateLabel = memcmp(&bytes[p.offset + kPlaceOffsetLabelOffset],
                                    kPlaceOffsetTemplate + kPlaceOffsetLabelOffset, kPlaceOffsetLabelSize) == 0;
        if (report.kind == FileKind::kDosromRom && p.offset == 0) {
            p.role = PlaceOffsetRole::kHeader;
        } else if (hasProgram && p.offset == programSize && IsPackedBlock(bytes, p.offset)) {
            p.role = PlaceOffsetRole::kPackedBlock;
        } else if (report.program && templateLabel && (!hasProgram || p.offset + kPlaceOffsetSize <= programSize)) {
            // While the program size is unknown there is no end to test against, and the label is
            // enough.
            p.role = PlaceOffsetRole::kTemplate;
        }
    }
}

// The program part, the image and the Place_Offset of a packed file (or its
// DOSROM copy).
void CheckPacked(FileReport& report, const Bytes& bytes, const Place_Offset* found, uint32_t foundAt,
                 uint32_t imageEnd) {
    // Set before the first check, so the report names a program part even when its size stays
    // unknown. AssignRoles and PlaceIdentities rely on that.
    report.program = ProgramFact{};
    if (found == nullptr) {
        Problem(report,
                "no Place_Offset record that the utility's scan finds: the utility would stop "
                "before staging");
        return;
    }
    uint32_t imageOffset = found->imageOffset;
    // A patched template points right behind the 25-byte block, so the program ends where the
    // block starts: imageOffset 0x5019 needs a block at 0x5000, and the program then has 0x5000
    // bytes. The size test keeps the subtraction from wrapping.
    if (imageOffset >= kPackedBlockSize && IsPackedBlock(bytes, imageOffset - kPackedBlockSize)) {
        report.program->size = imageOffset - kPackedBlockSize;
        report.program->templatePatched = true;
    } else {
        // Where the packer put the block, if anywhere behind the template.
        for (size_t at = foundAt + kPlaceOffsetSize; (at = NextDollar(bytes, at, kPackedBlockSize)) != bytes.size();
             ++at) {
            if (IsPackedBlock(bytes, at)) {
                // The first block behind the found record fixes the program size. With a block at
                // 0x5000, the problem texts below name 0x5019 as the offset the template should
                // hold.
                report.program->size = static_cast<uint32_t>(at);
                break;
            }
        }
        if (!report.program->size) {
            Problem(report, "no 25-byte block (\"$OFFSET$\", then zero bytes or a digest) behind the program part");
        } else if (imageOffset == 0) {
            Problem(report, "the template was not patched: its imageOffset is 0, expected " +
                                Hex(*report.program->size + kPackedBlockSize) + " (program size + 25)");
        } else {
            Problem(report, "Place_Offset imageOffset is " + Hex(imageOffset) + ", expected " +
                                Hex(*report.program->size + kPackedBlockSize) +
                                " (program size + 25; the 25-byte block lies at " + Hex(*report.program->size) + ")");
        }
    }
    // Can happen only when the size came from imageOffset, since the search above starts behind
    // the found record and cannot end before it.
    if (report.program->size && foundAt + kPlaceOffsetSize > *report.program->size) {
        Problem(report, "the first Place_Offset the utility's scan finds (at " + Hex(foundAt) +
                            ") lies outside the program part");
    }
    // An offset equal to imageEnd passes and gives an image of zero bytes. Past it, or with offset
    // 0, report.image stays unset, and the hash, the digest check and the search for identities in
    // the image are skipped.
    if (imageOffset > imageEnd) {
        Problem(report, "Place_Offset imageOffset " + Hex(imageOffset) + " lies beyond the image data, which ends at " +
                            Hex(imageEnd));
    } else if (imageOffset != 0) {
        report.image = ImageFact{imageOffset, imageEnd - imageOffset};
    }
}

// Requires that EndsWithTrailerSignature held for these bytes: the file then has room for a
// trailer, and the signature is not compared again. Each field gets its own problem text, so one
// damaged trailer can produce several.
void CheckTrailer(FileReport& report, const Bytes& bytes, const Place_Offset* found) {
    const uint8_t* t = &bytes[bytes.size() - kPackTrailerSize];
    PackTrailer trailer = PackTrailer::Unpack(t);
    TrailerFact fact;
    fact.offset = static_cast<uint32_t>(bytes.size() - kPackTrailerSize);
    fact.version = trailer.version;
    fact.size = trailer.size;
    fact.imageOffset = trailer.imageOffset;
    fact.checkByte = trailer.checkSum;
    fact.expectedCheckByte = PackTrailerCheckSum(t);
    fact.reservedZero =
        std::all_of(trailer.reserved, trailer.reserved + kPackTrailerReservedSize, [](uint8_t b) { return b == 0; });
    if (found != nullptr) fact.agreesWithPlaceOffset = trailer.imageOffset == found->imageOffset;
    // An offset equal to the trailer's own position still counts as inside; the image then has
    // zero bytes.
    fact.imageOffsetInside = trailer.imageOffset <= fact.offset;

    if (fact.version != kPackTrailerVersion) {
        Problem(report, "trailer version is " + Hex(fact.version, 2) + ", expected " + Hex(kPackTrailerVersion, 2));
    }
    if (fact.size != kPackTrailerSize) {
        Problem(report, "trailer size is " + Hex(fact.size, 2) + ", expected " +
                            Hex(static_cast<uint8_t>(kPackTrailerSize), 2));
    }
    if (!fact.reservedZero) Problem(report, "trailer reserved bytes are not all zero");
    if (fact.checkByte != fact.expectedCheckByte) {
        Problem(report,
                "trailer check byte is " + Hex(fact.checkByte, 2) + ", expected " + Hex(fact.expectedCheckByte, 2));
    }
    // agreesWithPlaceOffset is assigned only when `found` is set, which is what lets the text
    // below read found->imageOffset.
    if (fact.agreesWithPlaceOffset == false) {
        Problem(report, "trailer imageOffset is " + Hex(fact.imageOffset) + ", the Place_Offset says " +
                            Hex(found->imageOffset));
    }
    if (!fact.imageOffsetInside) {
        Problem(report, "trailer imageOffset " + Hex(fact.imageOffset) + " lies beyond the image data, which ends at " +
                            Hex(fact.offset));
    }
    report.trailer = fact;
}

// Sorts each record by its start alone. With an image at 0x5019 of 0x100 bytes, a record at 0x5118
// belongs to the image, one at 0x5119 is outside, and one at 0x5018 belongs to the program if the
// report has one. When there is a program part but no known image, all records go to the program.
void PlaceIdentities(FileReport& report) {
    for (IdentityFact& id : report.identities) {
        bool inImage =
            report.image && id.offset >= report.image->offset && id.offset < report.image->offset + report.image->size;
        if (inImage) {
            id.part = Part::kImage;
        } else if (report.program && (!report.image || id.offset < report.image->offset)) {
            id.part = Part::kProgram;
        } else {
            id.part = Part::kOutside;
        }
    }
    // Without an image range nothing can be said to be absent from it; the cause has its own
    // problem text from the earlier checks.
    if (!report.image) return;
    bool any = false;
    bool valid = false;
    for (const IdentityFact& id : report.identities) {
        // A cut record counts for neither flag, as its bytes were never summed. One whole record
        // with a zero sum is enough, so further records with a bad sum raise no problem.
        if (id.part != Part::kImage || !id.Whole()) continue;
        any = true;
        valid = valid || id.sumZero;
    }
    if (!any) {
        Problem(report, "no identity record in the image");
    } else if (!valid) {
        Problem(report, "no identity record in the image has a zero byte sum");
    }
}

// The digest in the 25-byte block the utility reads, right ahead of the
// image the Place_Offset names, against the image the file holds. The block
// is digest-free only as "$OFFSET$" and 17 zero bytes; anything else that is
// no digest is damage.
void CheckDigest(FileReport& report, const Bytes& bytes, const Place_Offset* found) {
    if (!IsPackedKind(report.kind)) return;
    // Relies on CheckPacked having set the image range. The last test keeps `at` from wrapping
    // below zero.
    if (found == nullptr || !report.image || found->imageOffset < kPackedBlockSize) return;
    const uint32_t at = found->imageOffset - kPackedBlockSize;
    DigestFact fact;
    fact.offset = at;
    ImageDigest digest{};
    fact.damaged = !IsPackedBlock(bytes, at);
    // A block is damaged, holds a digest, or is digest-free. The last sets neither flag and raises
    // no problem here; PackedWithoutDigest is true for such a file.
    fact.present = !fact.damaged && ReadBlockDigest(&bytes[at], digest) == BlockDigest::kDigest;
    fact.actualLength = report.image->size;
    // The CRC and the length of the image in the file are taken whether or not a digest is there
    // to compare them with, so the report can show them for every file that gets this far.
    Crc32 crc;
    crc.Add(bytes.data() + report.image->offset, report.image->size);
    fact.actualCrc32 = crc.Value();
    if (fact.damaged) {
        Problem(report, "the 25-byte block at " + Hex(at) +
                            " is neither a digest nor the digest-free form (\"$OFFSET$\" and 17 zero bytes): the "
                            "utility refuses it as damaged");
    }
    if (fact.present) {
        fact.imageLength = digest.imageLength;
        fact.crc32 = digest.crc32;
        // The length goes first and ends the comparison: with a different length the CRC covers
        // other bytes, and a second problem would say nothing new.
        if (!fact.LengthAgrees()) {
            Problem(report, "the digest gives the image " + std::to_string(fact.imageLength) +
                                " bytes, the file holds " + std::to_string(fact.actualLength) +
                                ": the utility refuses it as damaged");
        } else if (!fact.CrcAgrees()) {
            Problem(report, "the image's CRC-32 is " + Hex(fact.actualCrc32, 8) + ", the digest says " +
                                Hex(fact.crc32, 8) + ": the utility refuses it as damaged");
        }
    }
    report.digest = fact;
}

// The program part as DOS's loader would take it: a packed file is run as a
// program, and only its MZ load image may be loaded.
void CheckDosProgram(FileReport& report, const Bytes& bytes) {
    // A packed file whose block was not found has no known end of the program, so there is nothing
    // definite to give the loader's check. An unpacked program takes the whole file.
    if (!report.program || (report.kind != FileKind::kProgram && !report.program->size)) return;
    const size_t size = report.kind == FileKind::kProgram ? bytes.size() : *report.program->size;
    report.program->dosRefusal = tool::DosLoadRefusal(bytes.data(), size);
    // An empty refusal means that DOS would load the program; any other text is the cause and goes
    // into the problem.
    if (!report.program->dosRefusal.empty()) {
        Problem(report, "the program part is no program that DOS can load: " + report.program->dosRefusal);
    }
}

// `file` must be a stream over the same content as `bytes`: the utility's own scans read the
// stream, the checks here read the vector. The stream's position is shared by the scans, so a
// position needed later is taken before the next scan starts.
void InspectBinary(FileReport& report, const Bytes& bytes, FILE* file, const std::vector<BoardIdentity>& boards) {
    Place_Offset scanned{};
    bool found = FindPlaceOffsetInFile(file, scanned);
    uint32_t foundAt = 0;
    // The scan returns the record but not where it lies. The stream then stands right behind the
    // record, so its start is one record size back; this has to be read before ScanIdRecords moves
    // the stream.
    if (found) foundAt = static_cast<uint32_t>(ftell(file) - static_cast<long>(kPlaceOffsetSize));
    const Place_Offset* first = found ? &scanned : nullptr;
    ScanIdRecords(file, CollectIdentity, &report.identities);
    ListPlaceOffsets(report, bytes, found, foundAt);

    bool trailer = EndsWithTrailerSignature(bytes);
    // The image data ends at the trailer, or at the end of the file when there is none.
    uint32_t imageEnd = static_cast<uint32_t>(bytes.size() - (trailer ? kPackTrailerSize : 0));
    // The order of the tests decides. A record at offset 0 is a header, whatever follows. A
    // trailer or a patched offset is enough for a packed file, so one that lost its trailer or was
    // never patched is still checked as packed. A record with offset 0 and no trailer is an
    // unpacked program, and a file with neither is an image.
    if (found && foundAt == 0) {
        report.kind = FileKind::kDosromRom;
    } else if (trailer || (found && scanned.imageOffset != 0)) {
        report.kind = IsDosromName(report.path) ? FileKind::kDosromPacked : FileKind::kPacked;
    } else if (found) {
        report.kind = FileKind::kProgram;
    } else {
        report.kind = FileKind::kImage;
    }

    switch (report.kind) {
    case FileKind::kDosromRom:
        if (scanned.imageOffset != kPlaceOffsetSize) {
            Problem(report, "Place_Offset imageOffset is " + Hex(scanned.imageOffset) + ", expected " +
                                Hex(kPlaceOffsetSize) + " (right behind the header)");
        }
        // In a very short file the trailer can overlap the header and put imageEnd below the
        // header's end. The image then stays unset, where the subtraction would wrap.
        if (imageEnd >= kPlaceOffsetSize) report.image = ImageFact{kPlaceOffsetSize, imageEnd - kPlaceOffsetSize};
        break;
    case FileKind::kPacked:
    case FileKind::kDosromPacked:
        CheckPacked(report, bytes, first, foundAt, imageEnd);
        break;
    case FileKind::kProgram:
        report.program = ProgramFact{static_cast<uint32_t>(bytes.size()), false, ""};
        break;
    default:
        // Of the kinds set above only kImage gets here. It has no trailer, so the image is the
        // whole file.
        report.image = ImageFact{0, static_cast<uint32_t>(bytes.size())};
        break;
    }
    if (IsPackedKind(report.kind) || report.kind == FileKind::kDosromRom) {
        if (trailer) {
            CheckTrailer(report, bytes, first);
        } else {
            Problem(report, "no PackTrailer at the end of the file: it is cut short or was never finished");
        }
    }
    // Covers the image range alone, so a packed file and the plain image inside it show the same
    // hash.
    if (report.image) report.imageSha256 = Sha256Hex(bytes.data() + report.image->offset, report.image->size);
    CheckDigest(report, bytes, first);
    AssignRoles(report, bytes);
    PlaceIdentities(report);
    CheckDosProgram(report, bytes);

    // Pushes exactly one verdict for each board, in the order of `boards`, so the two lists match
    // by index. Files that never get here, such as NVRAM files and unreadable ones, have no
    // verdicts.
    for (const BoardIdentity& board : boards) {
        if (!board.found) {
            report.verdicts.push_back(Verdict::kNotForThisPlatform);
            continue;
        }
        RomCheckResult result =
            CheckRomCompatibility(file, static_cast<int16_t>(board.minMajor), static_cast<int16_t>(board.minMinor),
                                  String(board.model.c_str()));
        // Any result besides the two named becomes kNoMatchingModel, so a value added to
        // RomCheckResult would end there unless it gets its own case.
        report.verdicts.push_back(result == RomCheckResult::Compatible      ? Verdict::kCompatible
                                  : result == RomCheckResult::VersionTooLow ? Verdict::kVersionTooLow
                                                                            : Verdict::kNoMatchingModel);
    }
}

}  // namespace

// Hands back a report for every input: a file that cannot be read gets a problem text and
// kUnreadable, with no separate error for the caller to handle.
FileReport InspectFile(const std::string& path, const std::vector<BoardIdentity>& boards) {
    FileReport report;
    report.path = path;
    Bytes bytes;
    std::string error;
    // The size first: a file too large is not read at all.
    uint64_t size = 0;
    // When the size cannot be told beforehand the function goes on, and ReadInput gives the cause
    // if there is one.
    if (tool::InputSize(path, size) && size > kMaxFileSize) {
        report.size = size;
        Problem(report, "the file is " + std::to_string(size) +
                            " bytes, larger than 4 GB (4294967295 bytes, the most a 32-bit offset reaches)");
        report.consistency = Consistency::kUnreadable;
        return report;
    }
    if (!tool::ReadInput(path, bytes, error)) {
        Problem(report, "cannot read the file: " + error);
        report.consistency = Consistency::kUnreadable;
        return report;
    }
    report.size = bytes.size();
    if (bytes.empty()) {
        Problem(report, "the file is empty");
        report.consistency = Consistency::kUnreadable;
        return report;
    }
    // Tested again on what was really read, since the size may have been unknown before or may
    // have changed in between.
    if (bytes.size() > kMaxFileSize) {
        Problem(report, "the file is larger than 4 GB (4294967295 bytes, the most a 32-bit offset reaches)");
        report.consistency = Consistency::kUnreadable;
        return report;
    }
    if (LooksLikeText(bytes)) {
        InspectNvram(report, bytes);
    } else {
        // Opened over the bytes already read, not the path, so the scans and the checks on the
        // vector see the same content.
        File file(tool::OpenBytes(bytes));
        if (!file) {
            Problem(report, std::string("cannot read the file: ") + strerror(errno));
            report.consistency = Consistency::kUnreadable;
            return report;
        }
        InspectBinary(report, bytes, file.get(), boards);
    }
    // Only kConsistent is changed, so a kUnreadable set by InspectNvram stays.
    if (report.consistency == Consistency::kConsistent && !report.problems.empty()) {
        report.consistency = Consistency::kInconsistent;
    }
    return report;
}

namespace {

using hostlib::UpperAscii;

// The parts of a DOS path after its drive ("C:\UTIL\DOSROM": UTIL, DOSROM),
// upper case.
std::vector<std::string> DosParts(const std::string& dosPath) {
    std::string rest = dosPath.size() >= 2 && dosPath[1] == ':' ? dosPath.substr(2) : dosPath;
    std::vector<std::string> parts;
    std::string part;
    // The added backslash closes the last part, so it needs no step of its own behind the loop.
    // Empty parts are dropped: "\UTIL\\DOSROM" gives UTIL and DOSROM.
    for (char c : rest + "\\") {
        if (c != '\\') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(UpperAscii(part));
            part.clear();
        }
    }
    return parts;
}

// Whether the host file lies under the DOS path on some drive: its last
// parts are the path's, ignoring case (where the drive's root lies is not
// known here).
bool LiesUnder(const std::string& hostPath, const std::string& dosPath) {
    std::vector<std::string> want = DosParts(dosPath);
    // An empty request path would otherwise match any file, because comparing an empty range
    // succeeds.
    if (want.empty()) return false;
    // Made absolute and freed of "." and "..", so that a relative path has its folders to compare.
    // Links are not followed.
    std::filesystem::path host = std::filesystem::absolute(hostPath).lexically_normal();
    std::vector<std::string> have;
    for (const std::filesystem::path& part : host) {
        if (!part.empty() && part != "/") have.push_back(UpperAscii(part.string()));
    }
    // The three-iterator std::equal takes the second range to be as long as the first, so a
    // shorter host path must leave here.
    if (have.size() < want.size()) return false;
    // Compared from the last part back: /mnt/c/util/dosrom ends in UTIL, DOSROM and matches
    // C:\UTIL\DOSROM, while /mnt/dosrom has MNT where UTIL is wanted.
    return std::equal(want.rbegin(), want.rend(), have.rbegin());
}

// A DOSROM of either staging mode, or a file of that name whatever it holds
// (a cut or damaged one).
bool IsDosrom(const FileReport& r) {
    // The exception for NVRAM keeps an NVRAM file that happens to be named DOSROM from being
    // matched with its own request.
    return r.kind == FileKind::kDosromPacked || r.kind == FileKind::kDosromRom ||
           (r.kind != FileKind::kNvram && IsDosromName(r.path));
}

// Gathers the facts and judges nothing; ReportDisagreements makes the problem texts from them.
// trailerOffset and placeOffsetOffset are set only when the file has such a record.
RequestMatchFact Match(const FlashRequestFact& request, const FileReport& dosrom) {
    RequestMatchFact m;
    m.dosromPath = dosrom.path;
    m.requestPath = request.path;
    m.imageOffset = request.imageOffset;
    m.pathAgrees = LiesUnder(dosrom.path, request.path);
    if (dosrom.trailer) {
        const TrailerFact& t = *dosrom.trailer;
        // The signature is not tested here: a report has a trailer only after
        // EndsWithTrailerSignature found it.
        m.trailerWhole = t.version == kPackTrailerVersion && t.size == kPackTrailerSize && t.reservedZero &&
                         t.checkByte == t.expectedCheckByte;
        m.trailerOffset = t.imageOffset;
    }
    for (const PlaceOffsetFact& p : dosrom.placeOffsets) {
        if (p.foundByScan) m.placeOffsetOffset = p.imageOffset;
    }
    // An image of at least one byte between the offset and the trailer, and
    // exactly the digest's length where the file carries one.
    uint64_t end = dosrom.size >= kPackTrailerSize ? dosrom.size - kPackTrailerSize : 0;
    // A file shorter than a trailer has an `end` of 0 and fails here for any offset.
    m.sizeAgrees = request.imageOffset < end;
    if (m.sizeAgrees && dosrom.digest && dosrom.digest->present) {
        // With `end` at 0x9000 and an imageOffset of 0x5000, the digest must give exactly 0x4000
        // bytes.
        m.sizeAgrees = end - request.imageOffset == dosrom.digest->imageLength;
    }
    return m;
}

// All problems go to the NVRAM report, and each names the DOSROM file, since one request can be
// compared with several. The DOSROM's own report is not touched.
void ReportDisagreements(FileReport& nvram, const RequestMatchFact& m) {
    const std::string what = "the flash request and " + m.dosromPath + ": ";
    if (!m.pathAgrees) Problem(nvram, what + "the request's path " + m.requestPath + " does not name that file");
    if (!m.sizeAgrees) {
        Problem(nvram, what + "the file's size does not hold an image at the request's imageOffset " +
                           Hex(m.imageOffset) + " and the trailer");
    }
    if (!m.trailerWhole) Problem(nvram, what + "the file does not end in a whole PackTrailer");
    if (m.trailerOffset && *m.trailerOffset != m.imageOffset) {
        Problem(nvram, what + "the request's imageOffset is " + Hex(m.imageOffset) + ", the trailer's " +
                           Hex(*m.trailerOffset));
    }
    if (!m.placeOffsetOffset) {
        Problem(nvram, what + "the file holds no Place_Offset that the utility's scan finds");
    } else if (*m.placeOffsetOffset != m.imageOffset) {
        Problem(nvram, what + "the request's imageOffset is " + Hex(m.imageOffset) + ", the first Place_Offset's " +
                           Hex(*m.placeOffsetOffset));
    }
}

}  // namespace

// Compares each decoded request with each DOSROM in the list, so all the reports must be in it
// before the call. With no DOSROM there are no matches and no problems. A second call on the same
// list would add the matches and problems again.
void MatchRequestsWithDosroms(std::vector<FileReport>& reports) {
    for (FileReport& nvram : reports) {
        if (nvram.kind != FileKind::kNvram) continue;
        for (const VariableFact& v : nvram.variables) {
            if (!v.request) continue;
            for (const FileReport& dosrom : reports) {
                if (!IsDosrom(dosrom)) continue;
                RequestMatchFact m = Match(*v.request, dosrom);
                ReportDisagreements(nvram, m);
                nvram.requestMatches.push_back(m);
            }
        }
        // Repeated here because the problems above came after InspectFile had settled the
        // consistency.
        if (nvram.consistency == Consistency::kConsistent && !nvram.problems.empty()) {
            nvram.consistency = Consistency::kInconsistent;
        }
    }
}

// False when CheckDigest stored no fact at all, so a true result means that a block was examined.
bool DigestDisagrees(const FileReport& report) { return report.digest && !report.digest->Agrees(); }

// True for the digest-free form, but also for a damaged block and for a packed file whose image
// range was never found.
bool PackedWithoutDigest(const FileReport& report) {
    return IsPackedKind(report.kind) && !(report.digest && report.digest->present);
}

// Goes by the kind alone: a packed file counts even when its offset was bad and report.image is
// unset, so test report.image before using the range.
bool HoldsImage(const FileReport& report) {
    return IsPackedKind(report.kind) || report.kind == FileKind::kDosromRom || report.kind == FileKind::kImage;
}

}  // namespace inspect

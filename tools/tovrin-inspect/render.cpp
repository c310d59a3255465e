// tovrin-inspect's text and JSON output.
#include "tools/tovrin-inspect/render.h"

#include <stdio.h>

#include <algorithm>

#include "firmware/bios_id_record.h"  // kBiosIdSignature
#include "tools/common/text_forms.h"

namespace inspect {

namespace {

using tool::HexBytes;
using tool::JsonString;

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

constexpr size_t kTextDataBytes = 32;  // data shown in the text form of a variable

// ---- text ------------------------------------------------------------------

void TextPlaceOffset(std::ostream& out, const PlaceOffsetFact& p) {
    out << "  Place_Offset at " << Hex(p.offset) << ": imageOffset " << Hex(p.imageOffset);
    if (p.role == PlaceOffsetRole::kPackedBlock) {
        out << ", the 25-byte block behind the program";
    } else {
        out << ", label " << Quoted(p.label);
        if (p.role == PlaceOffsetRole::kTemplate) out << ", the program's template";
        if (p.role == PlaceOffsetRole::kHeader) out << ", the header of a /ROM: staging";
    }
    if (p.foundByScan) out << "; found first by the utility's scan";
    if (p.hidden) out << "; hidden from the utility's scan by a '$' ahead of it";
    out << "\n";
}

void TextIdentity(std::ostream& out, const IdentityFact& id) {
    if (id.ProgramText()) {
        out << "  signature text \"" << kBiosIdSignature << "\" at " << Hex(id.offset)
            << " (program): the program's own text, no record\n";
        return;
    }
    if (!id.Whole()) {
        out << "  identity candidate at " << Hex(id.offset) << " (" << PartName(id.part) << "): cut short, "
            << Plural(id.length, "byte", "bytes") << " before the end of the file; no record\n";
        return;
    }
    out << "  identity record at " << Hex(id.offset) << " (" << PartName(id.part) << "): model " << Quoted(id.model)
        << ", version " << Printable(id.version) << ", date " << id.date << ", tag " << Quoted(id.tag)
        << ", minimum version " << id.minVersion << ", byte sum " << (id.sumZero ? "zero" : "not zero") << "\n";
}

void TextTrailer(std::ostream& out, const TrailerFact& t) {
    out << "  PackTrailer at " << Hex(t.offset) << ": version " << Hex(t.version, 2) << ", size " << Hex(t.size, 2)
        << ", imageOffset " << Hex(t.imageOffset);
    if (t.agreesWithPlaceOffset) {
        out << (*t.agreesWithPlaceOffset ? " (agrees with the Place_Offset" : " (differs from the Place_Offset");
    } else {
        out << " (no Place_Offset to compare";
    }
    out << (t.imageOffsetInside ? ", inside the file)" : ", beyond the image data)");
    out << ", check byte " << Hex(t.checkByte, 2);
    if (t.checkByte == t.expectedCheckByte) {
        out << " (right)";
    } else {
        out << " (wrong, expected " << Hex(t.expectedCheckByte, 2) << ")";
    }
    if (!t.reservedZero) out << ", reserved bytes not zero";
    out << "\n";
}

void TextImageSha256(std::ostream& out, const FileReport& r) {
    if (!r.imageSha256.empty()) out << "  image SHA-256: " << r.imageSha256 << "\n";
}

void TextDigest(std::ostream& out, const DigestFact& d) {
    out << "  digest in the 25-byte block at " << Hex(d.offset) << ": ";
    if (d.damaged) {
        out << "damaged (neither a digest nor \"$OFFSET$\" and 17 zero bytes); the image's CRC-32 is "
            << Hex(d.actualCrc32, 8) << "\n";
        return;
    }
    if (!d.present) {
        out << "none (\"$OFFSET$\" and 17 zero bytes); the image's CRC-32 is " << Hex(d.actualCrc32, 8) << "\n";
        return;
    }
    out << "image length " << d.imageLength;
    if (d.LengthAgrees()) {
        out << " (agrees)";
    } else {
        out << " (differs: the image is " << d.actualLength << ")";
    }
    out << ", CRC-32 " << Hex(d.crc32, 8);
    if (d.CrcAgrees()) {
        out << " (agrees)";
    } else {
        out << " (differs: the image's is " << Hex(d.actualCrc32, 8) << ")";
    }
    out << (d.Agrees() ? "; the image agrees with its digest" : "; the image does not agree with its digest") << "\n";
}

void TextRequestMatch(std::ostream& out, const RequestMatchFact& m) {
    out << "  flash request against " << m.dosromPath << ": path " << (m.pathAgrees ? "agrees" : "differs") << ", size "
        << (m.sizeAgrees ? "agrees" : "differs") << ", trailer " << (m.trailerWhole ? "whole" : "not whole")
        << ", imageOffset " << Hex(m.imageOffset);
    if (!m.trailerOffset) {
        out << " (no trailer to compare)";
    } else {
        out << (*m.trailerOffset == m.imageOffset ? " agrees with the trailer's" : " differs from the trailer's");
    }
    if (!m.placeOffsetOffset) {
        out << " and no Place_Offset to compare";
    } else {
        out << (*m.placeOffsetOffset == m.imageOffset ? " and agrees with the Place_Offset's"
                                                      : " and differs from the Place_Offset's");
    }
    out << (m.Agrees() ? "; they agree" : "; they disagree") << "\n";
}

void TextVariable(std::ostream& out, const VariableFact& v) {
    out << "  variable " << Quoted(v.name) << " {" << v.guid << "}, attributes " << v.attributes << ", "
        << Plural(v.data.size(), "byte", "bytes");
    if (!v.request) {
        out << ": " << HexBytes(v.data, kTextDataBytes) << (v.data.size() > kTextDataBytes ? "..." : "") << "\n";
        return;
    }
    out << "\n";
    const FlashRequestFact& r = *v.request;
    out << "    flash request: version " << static_cast<int>(r.version) << ", flags " << Hex(r.flags, 4) << " (";
    for (size_t i = 0; i < r.options.size(); ++i) out << (i ? " " : "") << r.options[i];
    if (r.options.empty()) out << "no option";
    if (r.unknownFlags != 0) out << (r.options.empty() ? "; " : " ") << "and unknown bits";
    out << "), totalSize " << Hex(r.totalSize, 2)
        << (r.totalSizeAgrees ? " (agrees with the data size)" : " (does not agree with the data size)")
        << ", imageOffset " << Hex(r.imageOffset) << ", path " << Quoted(r.path) << " ("
        << Plural(r.pathLength, "character", "characters") << ")\n";
}

void TextFile(std::ostream& out, const FileReport& r, const std::vector<BoardIdentity>& boards) {
    out << r.path << ": " << KindDescription(r.kind);
    if (r.consistency != Consistency::kUnreadable || r.size != 0) out << ", " << Plural(r.size, "byte", "bytes");
    out << "\n";
    if (r.program && r.kind != FileKind::kProgram) {
        out << "  program part: ";
        if (r.program->size) {
            out << Plural(*r.program->size, "byte", "bytes");
        } else {
            out << "size unknown";
        }
        out << (r.program->templatePatched ? ", template patched (imageOffset = program size + 25)"
                                           : ", template not patched to program size + 25");
        if (r.program->size) out << (r.program->dosRefusal.empty() ? ", DOS can load it" : ", DOS cannot load it");
        out << "\n";
    }
    if (r.image) out << "  image: " << Plural(r.image->size, "byte", "bytes") << " at " << Hex(r.image->offset) << "\n";
    TextImageSha256(out, r);
    if (r.digest) TextDigest(out, *r.digest);
    for (const PlaceOffsetFact& p : r.placeOffsets) TextPlaceOffset(out, p);
    bool anyRecord =
        std::any_of(r.identities.begin(), r.identities.end(), [](const IdentityFact& id) { return !id.ProgramText(); });
    if (r.kind != FileKind::kNvram && r.kind != FileKind::kUnknown && !anyRecord) out << "  no identity record\n";
    for (const IdentityFact& id : r.identities) TextIdentity(out, id);
    if (r.trailer) TextTrailer(out, *r.trailer);
    if (r.kind == FileKind::kNvram && r.consistency != Consistency::kUnreadable) {
        if (r.variables.empty()) out << "  no variable\n";
        bool request = std::any_of(r.variables.begin(), r.variables.end(),
                                   [](const VariableFact& v) { return v.request.has_value(); });
        for (const VariableFact& v : r.variables) TextVariable(out, v);
        if (!request) out << "  no flash request stored\n";
    }
    for (const RequestMatchFact& m : r.requestMatches) TextRequestMatch(out, m);
    for (size_t i = 0; i < r.verdicts.size() && i < boards.size(); ++i) {
        if (boards.size() == 1) {
            out << "  on the board: " << VerdictName(r.verdicts[i]) << "\n";
        } else {
            out << "  on board " << boards[i].path << ": " << VerdictName(r.verdicts[i]) << "\n";
        }
    }
    for (const std::string& p : r.problems) out << "  problem: " << p << "\n";
    out << "  => " << ConsistencyName(r.consistency);
    if (r.consistency == Consistency::kInconsistent) {
        out << " (" << Plural(r.problems.size(), "problem", "problems") << ")";
    }
    out << "\n";
}

// ---- JSON ------------------------------------------------------------------

// Members of one object, written as "key": value pairs.
class JsonObject {
public:
    explicit JsonObject(std::string indent) : indent_(std::move(indent)) {}
    JsonObject& Raw(const char* key, const std::string& value) {
        if (!text_.empty()) text_ += ",\n";
        text_.append(indent_).append("  ").append(JsonString(key)).append(": ").append(value);
        return *this;
    }
    JsonObject& Str(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
    JsonObject& Num(const char* key, uint64_t value) { return Raw(key, std::to_string(value)); }
    JsonObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
    std::string Text() const {
        if (text_.empty()) return "{}";
        std::string text;
        text.reserve(text_.size() + indent_.size() + 4);
        text.append("{\n").append(text_).append("\n").append(indent_).append("}");
        return text;
    }

private:
    std::string indent_;
    std::string text_;
};

std::string JsonArray(const std::vector<std::string>& items, const std::string& indent) {
    if (items.empty()) return "[]";
    std::string text = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        text.append(indent).append("  ").append(items[i]).append(i + 1 < items.size() ? ",\n" : "\n");
    }
    text.append(indent).append("]");
    return text;
}

std::string JsonStrings(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + JsonString(items[i]);
    return text + "]";
}

const char* const kRecordIndent = "        ";

std::string JsonPlaceOffset(const PlaceOffsetFact& p) {
    JsonObject o(kRecordIndent);
    o.Str("type", "place_offset").Num("offset", p.offset).Num("image_offset", p.imageOffset).Str("label", p.label);
    o.Str("role", RoleName(p.role)).Bool("found_by_scan", p.foundByScan).Bool("hidden", p.hidden);
    return o.Text();
}

std::string JsonIdentity(const IdentityFact& id) {
    JsonObject o(kRecordIndent);
    if (id.ProgramText()) {
        o.Str("type", "program_text").Num("offset", id.offset).Str("part", PartName(id.part));
        o.Str("text", kBiosIdSignature);
        return o.Text();
    }
    o.Str("type", "identity").Num("offset", id.offset).Str("part", PartName(id.part)).Bool("whole", id.Whole());
    o.Num("length", id.length);
    if (id.Whole()) {
        o.Str("model", id.model).Str("version", id.version).Str("date", id.date).Str("tag", id.tag);
        o.Str("min_version", id.minVersion).Bool("sum_zero", id.sumZero);
        o.Str("phase", std::string(1, static_cast<char>(id.phaseCode))).Num("major", id.majorVersion);
        o.Num("minor", id.minorVersion);
        o.Str("revision", id.revision == 0 ? std::string() : std::string(1, static_cast<char>(id.revision)));
        o.Num("year", id.year).Num("month", id.month);
        o.Num("day", id.day).Num("min_major", id.minMajor).Num("min_minor", id.minMinor);
        o.Num("record_version", id.recordVersion).Num("record_size", id.recordSize);
    }
    return o.Text();
}

std::string JsonTrailer(const TrailerFact& t) {
    JsonObject o(kRecordIndent);
    o.Str("type", "pack_trailer").Num("offset", t.offset).Num("version", t.version).Num("size", t.size);
    o.Num("image_offset", t.imageOffset).Num("check_byte", t.checkByte).Num("expected_check_byte", t.expectedCheckByte);
    o.Bool("check_byte_right", t.checkByte == t.expectedCheckByte).Bool("reserved_zero", t.reservedZero);
    o.Raw("agrees_with_place_offset", t.agreesWithPlaceOffset ? (*t.agreesWithPlaceOffset ? "true" : "false") : "null");
    o.Bool("image_offset_inside_file", t.imageOffsetInside);
    return o.Text();
}

std::string JsonDigest(const DigestFact& d) {
    JsonObject o(kRecordIndent);
    o.Str("type", "digest").Num("offset", d.offset).Bool("present", d.present).Bool("damaged", d.damaged);
    o.Raw("image_length", d.present ? std::to_string(d.imageLength) : "null");
    o.Raw("crc32", d.present ? std::to_string(d.crc32) : "null");
    o.Num("actual_image_length", d.actualLength).Num("actual_crc32", d.actualCrc32);
    o.Raw("agrees", d.present || d.damaged ? (d.Agrees() ? "true" : "false") : "null");
    return o.Text();
}

std::string JsonOptionalNumber(const std::optional<uint32_t>& value) { return value ? std::to_string(*value) : "null"; }

std::string JsonRequestMatch(const RequestMatchFact& m) {
    JsonObject o(kRecordIndent);
    o.Str("type", "request_match").Str("dosrom", m.dosromPath).Str("request_path", m.requestPath);
    o.Num("image_offset", m.imageOffset).Bool("path_agrees", m.pathAgrees).Bool("size_agrees", m.sizeAgrees);
    o.Bool("trailer_whole", m.trailerWhole).Raw("trailer_image_offset", JsonOptionalNumber(m.trailerOffset));
    o.Raw("place_offset_image_offset", JsonOptionalNumber(m.placeOffsetOffset)).Bool("agrees", m.Agrees());
    return o.Text();
}

std::string JsonVariable(const VariableFact& v) {
    JsonObject o(kRecordIndent);
    o.Str("type", "variable").Str("name", v.name).Str("guid", v.guid).Num("attributes", v.attributes);
    o.Num("data_size", v.data.size()).Str("data", HexBytes(v.data, v.data.size()));
    return o.Text();
}

std::string JsonRequest(const FlashRequestFact& r) {
    JsonObject o(kRecordIndent);
    o.Str("type", "flash_request").Num("version", r.version).Num("flags", r.flags);
    o.Raw("options", JsonStrings(r.options)).Num("unknown_flags", r.unknownFlags);
    o.Num("total_size", r.totalSize).Bool("total_size_agrees", r.totalSizeAgrees);
    o.Num("image_offset", r.imageOffset).Num("reserved", r.reserved).Str("path", r.path);
    o.Num("path_length", r.pathLength);
    return o.Text();
}

std::string JsonFile(const FileReport& r, const std::vector<BoardIdentity>& boards) {
    const std::string indent = "    ";
    JsonObject o(indent);
    o.Str("path", r.path).Str("kind", r.kind == FileKind::kUnknown ? "unknown" : KindName(r.kind));
    o.Num("size", r.size).Str("status", ConsistencyName(r.consistency));
    if (r.program) {
        JsonObject p(indent + "  ");
        p.Raw("size", r.program->size ? std::to_string(*r.program->size) : "null");
        p.Bool("template_patched", r.program->templatePatched);
        p.Bool("dos_loadable", r.program->dosRefusal.empty());
        o.Raw("program", p.Text());
    } else {
        o.Raw("program", "null");
    }
    if (r.image) {
        JsonObject i(indent + "  ");
        i.Num("offset", r.image->offset).Num("size", r.image->size);
        i.Str("sha256", r.imageSha256);
        o.Raw("image", i.Text());
    } else {
        o.Raw("image", "null");
    }
    std::vector<std::string> records;
    for (const PlaceOffsetFact& p : r.placeOffsets) records.push_back(JsonPlaceOffset(p));
    for (const IdentityFact& id : r.identities) records.push_back(JsonIdentity(id));
    if (r.trailer) records.push_back(JsonTrailer(*r.trailer));
    if (r.digest) records.push_back(JsonDigest(*r.digest));
    for (const VariableFact& v : r.variables) {
        records.push_back(JsonVariable(v));
        if (v.request) records.push_back(JsonRequest(*v.request));
    }
    for (const RequestMatchFact& m : r.requestMatches) records.push_back(JsonRequestMatch(m));
    o.Raw("records", JsonArray(records, indent + "  "));
    // "verdict": the first board's, for scripts of a single board.
    o.Raw("verdict", r.verdicts.empty() ? "null" : JsonString(VerdictName(r.verdicts.front())));
    std::vector<std::string> verdicts;
    for (size_t i = 0; i < r.verdicts.size() && i < boards.size(); ++i) {
        JsonObject v(indent + "    ");
        v.Str("board", boards[i].path).Str("verdict", VerdictName(r.verdicts[i]));
        verdicts.push_back(v.Text());
    }
    o.Raw("verdicts", JsonArray(verdicts, indent + "  "));
    std::vector<std::string> problems;
    for (const std::string& p : r.problems) problems.push_back(JsonString(p));
    o.Raw("problems", JsonArray(problems, indent + "  "));
    return o.Text();
}

}  // namespace

Consistency Worst(const std::vector<FileReport>& reports) {
    Consistency worst = Consistency::kConsistent;
    for (const FileReport& r : reports) worst = std::max(worst, r.consistency);
    return worst;
}

void WriteText(std::ostream& out, const std::vector<FileReport>& reports, const std::vector<BoardIdentity>& boards) {
    for (const BoardIdentity& board : boards) {
        out << "board " << board.path << ": ";
        if (board.found) {
            char minimum[16];
            snprintf(minimum, sizeof minimum, "%u.%02u", board.minMajor, board.minMinor);
            out << "model " << Quoted(board.model) << ", accepts " << minimum << " and up\n";
        } else {
            out << "no identity record with a zero byte sum: the utility is not for this platform\n";
        }
    }
    for (const FileReport& r : reports) TextFile(out, r, boards);
}

namespace {

std::string JsonBoard(const BoardIdentity& board, const std::string& indent) {
    JsonObject b(indent);
    b.Str("path", board.path).Bool("found", board.found);
    if (board.found) {
        char minimum[16];
        snprintf(minimum, sizeof minimum, "%u.%02u", board.minMajor, board.minMinor);
        b.Str("model", board.model).Num("min_major", board.minMajor).Num("min_minor", board.minMinor);
        b.Str("min_version", minimum);
    }
    return b.Text();
}

}  // namespace

void WriteJson(std::ostream& out, const std::vector<FileReport>& reports, const std::vector<BoardIdentity>& boards,
               int status) {
    JsonObject top("");
    std::vector<std::string> boardObjects;
    for (const BoardIdentity& board : boards) boardObjects.push_back(JsonBoard(board, "    "));
    // "board": the first board, for scripts of a single board.
    top.Raw("board", boards.empty() ? "null" : JsonBoard(boards.front(), "  "));
    top.Raw("boards", JsonArray(boardObjects, "  "));
    std::vector<std::string> files;
    for (const FileReport& r : reports) files.push_back(JsonFile(r, boards));
    top.Raw("files", JsonArray(files, "  "));
    top.Num("status", static_cast<uint64_t>(status));
    out << top.Text() << "\n";
}

}  // namespace inspect

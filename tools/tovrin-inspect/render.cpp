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

// JSON written into one string as it goes. An object or array opens with
// its bracket; each member or item goes on a line of its own, indented two
// more than the indent it was opened with, and the closing bracket on a
// line at that indent ("{}" and "[]" when empty). Keys are the renderer's
// own names, which need no escaping.
class JsonOut {
public:
    explicit JsonOut(std::string& text) : text_(text) {}

    JsonOut& Open(char bracket, const char* indent) {
        text_ += bracket;
        open_[depth_++] = Level{bracket == '{' ? '}' : ']', indent, false};
        return *this;
    }
    JsonOut& Close() {
        const Level& level = open_[--depth_];
        if (level.any) text_.append("\n").append(level.indent);
        text_ += level.close;
        return *this;
    }
    // The next item of the array opened last; its value follows.
    JsonOut& Item() {
        Level& level = open_[depth_ - 1];
        text_.append(level.any ? ",\n" : "\n").append(level.indent).append("  ");
        level.any = true;
        return *this;
    }
    // The next member of the object opened last; its value follows.
    JsonOut& Key(const char* key) {
        Item();
        text_.append("\"").append(key).append("\": ");
        return *this;
    }
    // Text that is a value in JSON already.
    JsonOut& Append(const std::string& value) {
        text_ += value;
        return *this;
    }
    JsonOut& Raw(const char* key, const char* value) {
        Key(key);
        text_ += value;
        return *this;
    }
    JsonOut& Str(const char* key, const std::string& value) {
        Key(key);
        text_ += JsonString(value);
        return *this;
    }
    JsonOut& Num(const char* key, uint64_t value) {
        Key(key);
        char digits[24];
        snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
        text_ += digits;
        return *this;
    }
    JsonOut& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
    // A number, or null for none.
    JsonOut& OptionalNum(const char* key, const std::optional<uint32_t>& value) {
        return value ? Num(key, *value) : Raw(key, "null");
    }
    // A boolean, or null for none.
    JsonOut& OptionalBool(const char* key, const std::optional<bool>& value) {
        return value ? Bool(key, *value) : Raw(key, "null");
    }

private:
    struct Level {
        char close;
        const char* indent;
        bool any;
    };
    static constexpr int kMaxDepth = 8;  // the deepest the report goes is 4
    std::string& text_;
    Level open_[kMaxDepth] = {};
    int depth_ = 0;
};

std::string JsonStrings(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + JsonString(items[i]);
    return text + "]";
}

// Indents: the top object at none, its members' values (boards, files) at
// two, a file's members at four and its records at eight.
const char* const kTopIndent = "";
const char* const kListIndent = "  ";
const char* const kFileIndent = "    ";
const char* const kFilePartIndent = "      ";
const char* const kRecordIndent = "        ";
const char* const kVerdictIndent = "        ";

// A record: an item of a file's "records", opened at kRecordIndent.
JsonOut& Record(JsonOut& out) { return out.Item().Open('{', kRecordIndent); }

void JsonPlaceOffset(JsonOut& o, const PlaceOffsetFact& p) {
    Record(o).Str("type", "place_offset").Num("offset", p.offset).Num("image_offset", p.imageOffset);
    o.Str("label", p.label).Str("role", RoleName(p.role)).Bool("found_by_scan", p.foundByScan);
    o.Bool("hidden", p.hidden).Close();
}

void JsonIdentity(JsonOut& o, const IdentityFact& id) {
    Record(o);
    if (id.ProgramText()) {
        o.Str("type", "program_text").Num("offset", id.offset).Str("part", PartName(id.part));
        o.Str("text", kBiosIdSignature).Close();
        return;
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
    o.Close();
}

void JsonTrailer(JsonOut& o, const TrailerFact& t) {
    Record(o).Str("type", "pack_trailer").Num("offset", t.offset).Num("version", t.version).Num("size", t.size);
    o.Num("image_offset", t.imageOffset).Num("check_byte", t.checkByte).Num("expected_check_byte", t.expectedCheckByte);
    o.Bool("check_byte_right", t.checkByte == t.expectedCheckByte).Bool("reserved_zero", t.reservedZero);
    o.OptionalBool("agrees_with_place_offset", t.agreesWithPlaceOffset);
    o.Bool("image_offset_inside_file", t.imageOffsetInside).Close();
}

void JsonDigest(JsonOut& o, const DigestFact& d) {
    Record(o).Str("type", "digest").Num("offset", d.offset).Bool("present", d.present).Bool("damaged", d.damaged);
    o.OptionalNum("image_length", d.present ? std::optional<uint32_t>(d.imageLength) : std::nullopt);
    o.OptionalNum("crc32", d.present ? std::optional<uint32_t>(d.crc32) : std::nullopt);
    o.Num("actual_image_length", d.actualLength).Num("actual_crc32", d.actualCrc32);
    o.OptionalBool("agrees", d.present || d.damaged ? std::optional<bool>(d.Agrees()) : std::nullopt).Close();
}

void JsonRequestMatch(JsonOut& o, const RequestMatchFact& m) {
    Record(o).Str("type", "request_match").Str("dosrom", m.dosromPath).Str("request_path", m.requestPath);
    o.Num("image_offset", m.imageOffset).Bool("path_agrees", m.pathAgrees).Bool("size_agrees", m.sizeAgrees);
    o.Bool("trailer_whole", m.trailerWhole).OptionalNum("trailer_image_offset", m.trailerOffset);
    o.OptionalNum("place_offset_image_offset", m.placeOffsetOffset).Bool("agrees", m.Agrees()).Close();
}

void JsonVariable(JsonOut& o, const VariableFact& v) {
    Record(o).Str("type", "variable").Str("name", v.name).Str("guid", v.guid).Num("attributes", v.attributes);
    o.Num("data_size", v.data.size()).Str("data", HexBytes(v.data, v.data.size())).Close();
}

void JsonRequest(JsonOut& o, const FlashRequestFact& r) {
    Record(o).Str("type", "flash_request").Num("version", r.version).Num("flags", r.flags);
    o.Key("options").Append(JsonStrings(r.options)).Num("unknown_flags", r.unknownFlags);
    o.Num("total_size", r.totalSize).Bool("total_size_agrees", r.totalSizeAgrees);
    o.Num("image_offset", r.imageOffset).Num("reserved", r.reserved).Str("path", r.path);
    o.Num("path_length", r.pathLength).Close();
}

// A file's object, as an item of "files".
void JsonFile(JsonOut& o, const FileReport& r, const std::vector<BoardIdentity>& boards) {
    o.Item().Open('{', kFileIndent);
    o.Str("path", r.path).Str("kind", r.kind == FileKind::kUnknown ? "unknown" : KindName(r.kind));
    o.Num("size", r.size).Str("status", ConsistencyName(r.consistency));
    if (r.program) {
        o.Key("program").Open('{', kFilePartIndent);
        o.OptionalNum("size", r.program->size);
        o.Bool("template_patched", r.program->templatePatched);
        o.Bool("dos_loadable", r.program->dosRefusal.empty()).Close();
    } else {
        o.Raw("program", "null");
    }
    if (r.image) {
        o.Key("image").Open('{', kFilePartIndent);
        o.Num("offset", r.image->offset).Num("size", r.image->size);
        o.Str("sha256", r.imageSha256).Close();
    } else {
        o.Raw("image", "null");
    }
    o.Key("records").Open('[', kFilePartIndent);
    for (const PlaceOffsetFact& p : r.placeOffsets) JsonPlaceOffset(o, p);
    for (const IdentityFact& id : r.identities) JsonIdentity(o, id);
    if (r.trailer) JsonTrailer(o, *r.trailer);
    if (r.digest) JsonDigest(o, *r.digest);
    for (const VariableFact& v : r.variables) {
        JsonVariable(o, v);
        if (v.request) JsonRequest(o, *v.request);
    }
    for (const RequestMatchFact& m : r.requestMatches) JsonRequestMatch(o, m);
    o.Close();
    // "verdict": the first board's, for scripts of a single board.
    if (r.verdicts.empty()) {
        o.Raw("verdict", "null");
    } else {
        o.Str("verdict", VerdictName(r.verdicts.front()));
    }
    o.Key("verdicts").Open('[', kFilePartIndent);
    for (size_t i = 0; i < r.verdicts.size() && i < boards.size(); ++i) {
        o.Item().Open('{', kVerdictIndent).Str("board", boards[i].path).Str("verdict", VerdictName(r.verdicts[i]));
        o.Close();
    }
    o.Close();
    o.Key("problems").Open('[', kFilePartIndent);
    for (const std::string& p : r.problems) o.Item().Append(JsonString(p));
    o.Close();
    o.Close();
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

// A board's object, opened at `indent`.
void JsonBoard(JsonOut& o, const BoardIdentity& board, const char* indent) {
    o.Open('{', indent).Str("path", board.path).Bool("found", board.found);
    if (board.found) {
        char minimum[16];
        snprintf(minimum, sizeof minimum, "%u.%02u", board.minMajor, board.minMinor);
        o.Str("model", board.model).Num("min_major", board.minMajor).Num("min_minor", board.minMinor);
        o.Str("min_version", minimum);
    }
    o.Close();
}

}  // namespace

void WriteJson(std::ostream& out, const std::vector<FileReport>& reports, const std::vector<BoardIdentity>& boards,
               int status) {
    std::string text;
    JsonOut o(text);
    o.Open('{', kTopIndent);
    // "board": the first board, for scripts of a single board.
    if (boards.empty()) {
        o.Raw("board", "null");
    } else {
        JsonBoard(o.Key("board"), boards.front(), kListIndent);
    }
    o.Key("boards").Open('[', kListIndent);
    for (const BoardIdentity& board : boards) JsonBoard(o.Item(), board, kFileIndent);
    o.Close();
    o.Key("files").Open('[', kListIndent);
    for (const FileReport& r : reports) JsonFile(o, r, boards);
    o.Close();
    o.Num("status", static_cast<uint64_t>(status)).Close();
    out << text << "\n";
}

}  // namespace inspect

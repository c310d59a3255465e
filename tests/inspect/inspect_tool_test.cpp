// tovrin-inspect as its users run it: packed files from tovrin-pack, DOSROMs
// of both staging modes, cut and damaged files, images with several records,
// NVRAM files, the board verdict, exit statuses and the JSON document.
#include <gtest/gtest.h>

#include <sstream>

#include "app/flash_request.h"
#include "inspect_fixture.h"

namespace {

// An image of filler with records planted.
Bytes Image(size_t size, const std::vector<std::pair<size_t, Bytes>>& plants) {
    // The filler comes first and the plants follow in list order, so a later plant wins where two
    // overlap.
    Bytes image = Filler(size);
    for (const auto& p : plants) Plant(image, p.first, p.second);
    return image;
}

const size_t kImageSize = 0x10000;
// Where the standard image holds its record, counted from the image start. Behind a 24-byte /ROM:
// header the same record lies at 1018h of the file.
const size_t kRecordAt = 0x1000;

// One valid record, TVR-B450 GAMING version P1.70, which a board with default settings accepts.
// Many expected texts below depend on these values.
Bytes StandardImage() { return Image(kImageSize, {{kRecordAt, IdRecord()}}); }

// From the JSON document, the text lines that the text output must carry for
// the same facts, one per line, and the count of problems.
const char* const kTextFragments = R"PY(
def h(v): return '%Xh' % v
def plural(n, one, many): return '%d %s' % (n, one if n == 1 else many)
def pr(s): return ''.join(c if 0x20 <= ord(c) <= 0x7E else '\\x%02X' % ord(c) for c in s)
problems = 0
for f in d['files']:
    print(f['path'] + ': ')
    print('=> ' + f['status'])
    for p in f['problems']:
        print('problem: ' + p)
        problems += 1
    if f['program'] is not None and f['kind'] != 'program' and f['program']['size'] is not None:
        print('program part: ' + plural(f['program']['size'], 'byte', 'bytes') +
              (', template patched' if f['program']['template_patched'] else ', template not patched to'))
    if f['image'] is not None:
        print('image: %s at %s' % (plural(f['image']['size'], 'byte', 'bytes'), h(f['image']['offset'])))
    if f['verdict'] is not None:
        print('on the board: ' + f['verdict'])
    for r in f['records']:
        t = r['type']
        if t == 'place_offset':
            print('Place_Offset at %s: imageOffset %s' % (h(r['offset']), h(r['image_offset'])))
        elif t == 'identity' and r['whole']:
            print('identity record at %s (%s): model "%s", version %s, date %s, tag "%s", minimum version %s, '
                  'byte sum %s' % (h(r['offset']), r['part'], pr(r['model']), pr(r['version']), r['date'], pr(r['tag']),
                                   r['min_version'], 'zero' if r['sum_zero'] else 'not zero'))
        elif t == 'identity':
            print('identity candidate at %s (%s): cut short, %s' % (h(r['offset']), r['part'],
                                                                   plural(r['length'], 'byte', 'bytes')))
        elif t == 'pack_trailer':
            print('PackTrailer at %s: version %02Xh, size %02Xh, imageOffset %s' %
                  (h(r['offset']), r['version'], r['size'], h(r['image_offset'])))
            print('check byte %02Xh (%s)' % (r['check_byte'], 'right' if r['check_byte_right'] else
                                             'wrong, expected %02Xh' % r['expected_check_byte']))
        elif t == 'variable':
            print('variable "%s" {%s}, attributes %d, %s' % (pr(r['name']), r['guid'], r['attributes'],
                                                          plural(r['data_size'], 'byte', 'bytes')))
        elif t == 'flash_request':
            print('flash request: version %d, flags %04Xh (%s' % (r['version'], r['flags'], ' '.join(r['options'])))
            print('imageOffset %s, path "%s" (%s)' % (h(r['image_offset']), pr(r['path']),
                                                      plural(r['path_length'], 'character', 'characters')))
print('#problems %d' % problems)
)PY";

// Steps on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Adds the comparison of the two output forms. GoogleTest builds a new fixture object for each
// test, so files written by one test are not there for the next.
class InspectToolTest : public InspectTest {
protected:
    // The text and JSON runs agree on every fact and on the exit status.
    void ExpectSameFacts(const std::vector<std::string>& args) {
        RunResult text = Inspect(args);
        // Works on a copy, as the text run and the JSON run must get the same arguments apart from
        // the one option.
        std::vector<std::string> jsonArgs = args;
        jsonArgs.insert(jsonArgs.begin(), "--json");
        RunResult json = Inspect(jsonArgs);
        EXPECT_EQ(text.status, json.status);
        // The exit status is also a field of the document, and a reader who has only the JSON must
        // see the same number.
        EXPECT_EQ(Python(json.out, "print(d['status'])"), std::to_string(json.status) + "\n");
        // The script turns the JSON facts back into the wording of the text output. Each line it
        // prints is then looked up in the real text, so a new or reworded text line needs its
        // counterpart in kTextFragments.
        std::istringstream fragments(Python(json.out, kTextFragments));
        std::string line;
        while (std::getline(fragments, line)) {
            // The last line carries the number of problems and is not a fragment. The 10
            // characters cut off are "#problems " with its space, and what remains is compared
            // with the count of problem lines in the text.
            if (line.rfind("#problems ", 0) == 0) {
                EXPECT_EQ(std::to_string(CountOf(text.out, "  problem: ")), line.substr(10));
            } else {
                // A plain substring search: it proves that the fact is present, but neither its
                // position nor that the text has nothing further.
                EXPECT_NE(text.out.find(line), std::string::npos) << "missing in the text: " << line << "\n"
                                                                  << text.out;
            }
        }
    }
};

// ---- packed files and DOSROMs ------------------------------------------------

TEST_F(InspectToolTest, APackedFileFromTovrinPackIsWholeAndPatched) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    RunResult r = Inspect({"--json", packed});
    ASSERT_EQ(r.status, 0) << r.out;
    const uint64_t programSize = Program().size();
    // The program is followed by the 25-byte block and then the image, and the patched template
    // must hold this sum.
    const uint64_t imageOffset = programSize + kPackedBlockSize;
    std::string facts = Python(r.out, R"PY(
f = d['files'][0]
print(f['kind'], f['status'], f['program']['size'], f['program']['template_patched'],
      f['image']['offset'], f['image']['size'])
for r in f['records']:
    if r['type'] == 'place_offset':
        print('P', r['offset'], r['image_offset'], r['role'], r['found_by_scan'], r['label'])
    elif r['type'] == 'identity':
        print('I', r['offset'], r['part'], r['model'], r['version'], r['sum_zero'])
    elif r['type'] == 'pack_trailer':
        print('T', r['offset'], r['image_offset'], r['check_byte_right'], r['agrees_with_place_offset'],
              r['image_offset_inside_file'])
)PY");
    std::ostringstream expected;
    expected << "packed consistent " << programSize << " True " << imageOffset << " " << kImageSize << "\n";
    std::string tail = facts.substr(facts.find('\n') + 1);
    // The first line is compared whole, up to and including its newline, while the records in the
    // tail are searched for one by one.
    EXPECT_EQ(facts.substr(0, facts.find('\n') + 1), expected.str());
    // the template (first, found by the scan), the block behind the program,
    // then the image's record and the trailer
    EXPECT_NE(tail.find("P " + std::to_string(TemplateOffset()) + " " + std::to_string(imageOffset) +
                        " template True TOVRIN-V1\n"),
              std::string::npos)
        << tail;
    // The block starts with the same signature as a Place_Offset and is listed as one with offset
    // 0. It must not be the one found by the scan, or the utility would take 0 as the image
    // offset.
    EXPECT_NE(tail.find("P " + std::to_string(programSize) + " 0 packed-block False"), std::string::npos) << tail;
    EXPECT_NE(tail.find("I " + std::to_string(imageOffset + kRecordAt) + " image TVR-B450 GAMING P1.70 True\n"),
              std::string::npos)
        << tail;
    // The trailer begins where the image ends, at imageOffset + 10000h, and names the same image
    // offset as the template.
    EXPECT_NE(tail.find("T " + std::to_string(imageOffset + kImageSize) + " " + std::to_string(imageOffset) +
                        " True True True\n"),
              std::string::npos)
        << tail;
}

TEST_F(InspectToolTest, DosromOfEachStagingMode) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    std::string bios = Write("BIOS.BIN", StandardImage());
    // Packed staging copies the file byte for byte, while /ROM: staging, on the next line, wraps
    // the plain image in a header and a trailer. Two folders keep the two DOSROM files apart.
    std::string fromPacked = StageDosrom("packed", packed, false);
    std::string fromRom = StageDosrom("rom", bios, true);

    RunResult r = Inspect({fromPacked, fromRom});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(fromPacked + ": DOSROM staged from a packed file (a byte copy of it)"), std::string::npos)
        << r.out;
    // 65536 bytes of image, 24 of header and 32 of trailer make 65592.
    EXPECT_NE(r.out.find(fromRom + ": DOSROM staged with /ROM: (header, image, trailer), " +
                         std::to_string(kImageSize + 56) + " bytes"),
              std::string::npos)
        << r.out;
    // /ROM: mode: the header at 0 points right behind itself, and so does the
    // trailer; the image's record lies 24 bytes further in
    EXPECT_NE(r.out.find("Place_Offset at 0h: imageOffset 18h, label \"TOVRIN-V1\", the header of a /ROM: staging; "
                         "found first by the utility's scan"),
              std::string::npos)
        << r.out;
    // 1000h + 18h = 1018h: record offsets are counted from the start of the file, not from the
    // start of the image.
    EXPECT_NE(r.out.find("identity record at " + HexText(kRecordAt + 24) + " (image)"), std::string::npos) << r.out;
    // The trailer follows the header and the image at 18h + 10000h = 10018h.
    EXPECT_NE(r.out.find("PackTrailer at " + HexText(kImageSize + 24) +
                         ": version 01h, size 20h, imageOffset 18h "
                         "(agrees with the Place_Offset, inside the file)"),
              std::string::npos)
        << r.out;

    RunResult json = Inspect({"--json", fromPacked, fromRom});
    EXPECT_EQ(Python(json.out, "print(' '.join(f['kind'] + ':' + f['status'] for f in d['files']))"),
              "dosrom-packed:consistent dosrom-rom:consistent\n");
    ExpectSameFacts({fromPacked, fromRom});
}

// The packed file cut short at several places is never consistent.
TEST_F(InspectToolTest, ATruncatedPackedFileIsReported) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    const Bytes whole = ReadBytes(packed);
    const size_t imageOffset = Program().size() + kPackedBlockSize;
    struct Cut {
        const char* name;
        size_t size;
        const char* problem;
        const char* kind;
    };
    // Ordered from the end of the file towards its start. InsideTheImage keeps 8000h bytes of
    // image and with them the record at 1000h, so just the trailer is missed. BeforeTheImageRecord
    // stops right ahead of that record and so loses it as well.
    const Cut cuts[] = {
        {"TrailerGone", whole.size() - kPackTrailerSize,
         "no PackTrailer at the end of the file: it is cut short or was never finished", "packed"},
        {"InsideTheTrailer", whole.size() - 10, "no PackTrailer at the end of the file", "packed"},
        {"InsideTheImage", imageOffset + kImageSize / 2, "no PackTrailer at the end of the file", "packed"},
        {"BeforeTheImageRecord", imageOffset + kRecordAt, "no identity record in the image", "packed"},
        {"InsideTheBlock", imageOffset - 10,
         "no 25-byte block (\"$OFFSET$\", then zero bytes or a digest) behind the program part", "packed"},
        // the program cut before its template: nothing marks it as packed
        {"BeforeTheTemplate", TemplateOffset(), "no identity record in the image", "image"},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        // Each cut gets its own file name from the case, and the TrailerGone file is read again
        // after the loop.
        std::string path = Write(std::string("CUT-") + c.name, Bytes(whole.begin(), whole.begin() + c.size));
        RunResult r = Inspect({path});
        EXPECT_EQ(r.status, 1) << r.out;
        // No newline is expected at the end, as some rows give just the beginning of the message.
        EXPECT_NE(r.out.find(std::string("  problem: ") + c.problem), std::string::npos) << r.out;
        RunResult json = Inspect({"--json", path});
        // The cut that loses the template changes the kind to image, since nothing else identifies
        // the file as packed; the status is inconsistent in every row.
        EXPECT_EQ(Python(json.out, "print(d['files'][0]['kind'], d['files'][0]['status'])"),
                  std::string(c.kind) + " inconsistent\n");
    }
    // the trailer cut off: the image data then runs to the end of the file
    RunResult r = Inspect({Path("CUT-TrailerGone")});
    EXPECT_NE(r.out.find("image: " + std::to_string(kImageSize) + " bytes at " + HexText(imageOffset)),
              std::string::npos)
        << r.out;
}

// Each damage to the trailer or the offsets, alone (the check byte is kept
// right unless it is the damage), gives its own message.
TEST_F(InspectToolTest, DamagedTrailersAndOffsets) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    const Bytes whole = ReadBytes(packed);
    const size_t trailer = whole.size() - kPackTrailerSize;
    const uint32_t imageOffset = static_cast<uint32_t>(Program().size() + kPackedBlockSize);
    // Read from the file that tovrin-pack wrote, so the expected messages hold for whatever
    // program was packed.
    const uint8_t check = whole[trailer + kPackTrailerCheckSumOffset];
    char wrongCheck[64];
    // The cast keeps the result within one byte: a check byte of 00h becomes FFh and would
    // otherwise print as a negative int.
    snprintf(wrongCheck, sizeof wrongCheck, "trailer check byte is %02Xh, expected %02Xh",
             static_cast<uint8_t>(check - 1), check);
    struct Damage {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
        bool fixCheck;
        std::string problem;
    };
    // Gives an offset in the byte order of the file, low byte first: 19469h becomes 69 94 01 00.
    auto le32 = [](uint32_t v) {
        Bytes bytes(4);
        PutLe32At(bytes, 0, v);
        return bytes;
    };
    // Rows that change a trailer field ask for a new check byte, so their own message is not mixed
    // with a wrong check byte. The template lies outside the trailer and needs none.
    const std::vector<Damage> damages = {
        {"CheckByte", trailer + kPackTrailerCheckSumOffset, {static_cast<uint8_t>(check - 1)}, false, wrongCheck},
        {"Version", trailer + kPackTrailerVersionOffset, {0x02}, true, "trailer version is 02h, expected 01h"},
        {"Size", trailer + kPackTrailerSizeOffset, {0x1F}, true, "trailer size is 1Fh, expected 20h"},
        {"Reserved", trailer + kPackTrailerReservedOffset + 5, {0x01}, true, "trailer reserved bytes are not all zero"},
        {"TrailerOffset", trailer + kPackTrailerImageOffsetOffset, le32(imageOffset + 1), true,
         "trailer imageOffset is " + HexText(imageOffset + 1) + ", the Place_Offset says " + HexText(imageOffset)},
        {"TrailerOffsetBeyond", trailer + kPackTrailerImageOffsetOffset, le32(0x7FFFFFFF), true,
         "trailer imageOffset 7FFFFFFFh lies beyond the image data, which ends at " + HexText(trailer)},
        {"TemplateNotPatched", TemplateOffset() + kPlaceOffsetImageOffsetOffset, le32(0), false,
         "the template was not patched: its imageOffset is 0, expected " + HexText(imageOffset) +
             " (program size + 25)"},
        {"TemplateWrong", TemplateOffset() + kPlaceOffsetImageOffsetOffset, le32(imageOffset + 7), false,
         "Place_Offset imageOffset is " + HexText(imageOffset + 7) + ", expected " + HexText(imageOffset) +
             " (program size + 25; the 25-byte block lies at " + HexText(Program().size()) + ")"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes bytes = whole;
        Plant(bytes, d.at, d.bytes);
        // Must come after the damage is planted, because the sum covers it. It runs over the first
        // 31 of the trailer's 32 bytes and so leaves out the check byte itself.
        if (d.fixCheck) bytes[trailer + kPackTrailerCheckSumOffset] = SumOfBytes(&bytes[trailer], 31);
        std::string path = Write(std::string("BAD-") + d.name, bytes);
        RunResult r = Inspect({path});
        EXPECT_EQ(r.status, 1) << r.out;
        // The message is matched to the end of its line, so each damage must give exactly this
        // wording.
        EXPECT_NE(r.out.find("  problem: " + d.problem + "\n"), std::string::npos) << r.out;
    }
    RunResult json = Inspect({"--json", Path("BAD-CheckByte")});
    EXPECT_EQ(Python(json.out,
                     "t = [r for r in d['files'][0]['records'] if r['type'] == 'pack_trailer'][0]\n"
                     "print(t['check_byte'], t['expected_check_byte'], t['check_byte_right'])"),
              std::to_string(static_cast<uint8_t>(check - 1)) + " " + std::to_string(check) + " False\n");
    // Reuses three of the files written in the loop: one with a wrong check byte, one with a wrong
    // template offset and one with a wrong trailer offset.
    ExpectSameFacts({Path("BAD-CheckByte"), Path("BAD-TemplateWrong"), Path("BAD-TrailerOffset")});
}

// ---- identity records ------------------------------------------------------

TEST_F(InspectToolTest, AnImageWithSeveralRecordsAndDecoys) {
    // Differs from the standard record in model, version, date and tag, so a field taken from the
    // wrong record shows up in the expected lines.
    IdRecordFields other;
    other.model = "TVR-X570 PRO";
    other.major = 2;
    other.minor = 5;
    other.revision = 'B';
    other.year = 2022;
    other.month = 12;
    other.day = 1;
    other.tag = "ZZ9";
    IdRecordFields bad;
    // A whole record whose byte sum is not zero: the tool lists it with its fields but must not
    // count it as a valid one.
    bad.goodSum = false;
    bad.minor = 80;
    Bytes decoy = Text("$CN1368$ is the signature");  // the search text, as a program carries it
    Bytes record = IdRecord();
    // The last plant puts the first 20 bytes of a record at 10000h - 20 = FFECh, where the file
    // ends before the record does.
    Bytes image = Image(kImageSize, {{0x100, decoy},
                                     {0x400, Text("$CX")},  // no signature: not a candidate
                                     {0x800, IdRecord(other)},
                                     {0x2000, IdRecord(bad)},
                                     {0x3000, record},
                                     {kImageSize - 20, Bytes(record.begin(), record.begin() + 20)}});
    std::string path = Write("MULTI.BIN", image);
    RunResult r = Inspect({path});
    // Candidates with a bad sum or cut short are reported but are no problem as long as the image
    // holds a record with a zero byte sum.
    EXPECT_EQ(r.status, 0) << r.out;
    const char* const lines[] = {
        "identity record at 800h (image): model \"TVR-X570 PRO\", version P2.05B, date 2022/12/01, tag \"ZZ9\", "
        "minimum version 1.50, byte sum zero\n",
        "identity record at 2000h (image): model \"TVR-B450 GAMING\", version P1.80, date 2021/03/03, tag \"AB12C\", "
        "minimum version 1.50, byte sum not zero\n",
        "identity record at 3000h (image): model \"TVR-B450 GAMING\", version P1.70, date 2021/03/03, "
        "tag \"AB12C\", minimum version 1.50, byte sum zero\n",
        "identity candidate at FFECh (image): cut short, 20 bytes before the end of the file; no record\n",
    };
    for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // the decoy is a candidate too, with whatever follows it as its fields
    EXPECT_NE(r.out.find("identity record at 100h (image): model \""), std::string::npos) << r.out;
    // The five are at 100h, 800h, 2000h, 3000h and FFECh. The leading spaces and the bare word
    // match both "identity record" and "identity candidate", and the $CX text must add none.
    EXPECT_EQ(CountOf(r.out, "  identity "), 5u) << r.out;
    ExpectSameFacts({path});

    // only decoys and bad sums: no record the firmware would take
    std::string decoys = Write("DECOYS.BIN", Image(kImageSize, {{0x100, decoy}, {0x2000, IdRecord(bad)}}));
    r = Inspect({decoys});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("  problem: no identity record in the image has a zero byte sum\n"), std::string::npos)
        << r.out;
}

TEST_F(InspectToolTest, RecordTextsReachJsonIntactWhateverTheyHold) {
    IdRecordFields odd;
    // Holds a quote, a backslash, a tab, a control character, a byte above 7Fh and 7Fh itself,
    // which between them take the different branches of the escaping.
    odd.model = "A\"B\\C\tD\x01\xE4\x7F";
    odd.tag = "<\"/>";
    std::string path = Write("ODD.BIN", Image(4096, {{64, IdRecord(odd)}}));
    RunResult r = Inspect({"--json", path});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string out = Python(r.out,
                             "i = [x for x in d['files'][0]['records'] if x['type'] == 'identity'][0]\n"
                             "print(repr(i['model']), repr(i['tag']))");
    // The byte E4h travels as code point U+00E4, so python prints it as a letter, while repr still
    // escapes the tab, 01h and 7Fh.
    EXPECT_EQ(out, "'A\"B\\\\C\\tD\\x01ä\\x7f' '<\"/>'\n");
    RunResult text = Inspect({path});
    // The terminal form escapes the tab and the other unprintable bytes, but leaves the inner
    // quote and the backslash unescaped.
    EXPECT_NE(text.out.find("model \"A\"B\\C\\x09D\\x01\\xE4\\x7F\""), std::string::npos) << text.out;
}

// ---- the board verdict -------------------------------------------------------

TEST_F(InspectToolTest, TheVerdictOnABoardIsTheCompatibilityCheck) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    std::string bios = Write("BIOS.BIN", StandardImage());
    struct BoardCase {
        const char* name;
        const char* profile;
        const char* verdict;
    };
    // The image is version 1.70. A minimum of 1.70 still accepts it and 1.71 does not, which fixes
    // the comparison as at least and not greater than.
    const BoardCase boards[] = {
        {"Default", "[identity]\n", "compatible"},
        // the running name is trimmed and loses its trailing dots
        {"Dots", "[identity]\nmodel = \"  tvr-b450 gaming.. \"\n", "compatible"},
        {"AcceptsExactly", "[identity]\nmin_major = 1\nmin_minor = 70\n", "compatible"},
        {"Higher", "[identity]\nmin_major = 1\nmin_minor = 71\n", "version too low"},
        {"Other", "[identity]\nmodel = \"TVR-X570 PRO\"\n", "no matching model"},
        {"BadChecksum", "[identity]\nbad_checksum = true\n", "not for this platform"},
        {"NoIdentity", "[ram]\nmegabytes = 16\n", "not for this platform"},
    };
    for (const BoardCase& b : boards) {
        SCOPED_TRACE(b.name);
        std::string profile = WriteText(std::string(b.name) + ".toml", b.profile);
        // Two files are given, the packed one and the plain image, and both must get the same
        // verdict, hence the count of 2 below.
        RunResult r = Inspect({"--board", profile, packed, bios});
        EXPECT_EQ(r.status, 0) << r.out << r.err;  // the verdict is no inconsistency of the file
        EXPECT_EQ(CountOf(r.out, std::string("  on the board: ") + b.verdict + "\n"), 2u) << r.out;
        RunResult json = Inspect({"--json", "--board", profile, packed});
        EXPECT_EQ(Python(json.out, "print(d['files'][0]['verdict'])"), std::string(b.verdict) + "\n");
        // A pipeline gates on the verdict.
        RunResult gated = Inspect({"--board", profile, "--expect-compatible", packed, bios});
        // The status is 1 for each verdict other than compatible, whatever its reason.
        EXPECT_EQ(gated.status, std::string(b.verdict) == "compatible" ? 0 : 1) << gated.out;
        // The gate may change the exit status but not the report: standard output is the same with
        // and without it.
        EXPECT_EQ(gated.out, r.out);
    }
    RunResult json = Inspect({"--json", "--board", Path("Dots.toml"), bios});
    // Spaces around the name and the dots at its end are gone, but its lower case stays, so the
    // match with the record's capitals must ignore case. The profile sets no minimum version and
    // gets 1.50.
    EXPECT_EQ(Python(json.out, "b = d['board']\nprint(b['found'], b['model'], b['min_version'])"),
              "True tvr-b450 gaming 1.50\n");
}

// A release gate over a fleet: a folder of two boards, one of which refuses
// the image; one verdict per board in text and JSON, and the status of the
// JSON document is the exit status.
TEST_F(InspectToolTest, TheFleetGateHasAVerdictPerBoard) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    // Has to exist before the profiles are written into it.
    std::filesystem::create_directory(Path("fleet"));
    // The prefixes a- and b- fix the order in which the boards appear, which the expected texts
    // below rely on.
    const std::string accepts = WriteText("fleet/a-default.toml", "[identity]\n");
    const std::string refuses = WriteText("fleet/b-other.toml", "[identity]\nmodel = \"TVR-X570 PRO\"\n");

    RunResult text = Inspect({"--board", Path("fleet"), packed});
    // Without a gate option a refusing board is only reported, so the status stays 0.
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("  on board " + accepts + ": compatible\n  on board " + refuses + ": no matching model\n"),
              std::string::npos)
        << text.out;
    // Counts the board headings. The search needs a newline in front and would miss a heading at
    // the very start of the output, so the comparison adds 1 for that one.
    EXPECT_EQ(CountOf(text.out, "\nboard ") + (text.out.rfind("board ", 0) == 0), 2u) << text.out;

    RunResult json = Inspect({"--json", "--board", Path("fleet"), packed});
    // For a folder of boards the document is read through the lists boards and verdicts, not
    // through the single board and verdict fields used above.
    EXPECT_EQ(Python(json.out,
                     "print([b['path'] for b in d['boards']])\n"
                     "print([(v['board'], v['verdict']) for v in d['files'][0]['verdicts']])\n"
                     "print(d['status'])"),
              "['" + accepts + "', '" + refuses + "']\n[('" + accepts + "', 'compatible'), ('" + refuses +
                  "', 'no matching model')]\n0\n");

    struct Gate {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    // --expect-refused names its own board and needs no --board beside it. With both gates in one
    // run, each judges its own board.
    const std::vector<Gate> gates = {
        {"EveryBoardMustAccept",
         {"--board", Path("fleet"), "--expect-compatible"},
         1,
         "tovrin-inspect: " + packed + ": no matching model on board " + refuses + " (--expect-compatible)\n"},
        {"TheAcceptingBoardAlone", {"--board", accepts, "--expect-compatible"}, 0, ""},
        {"BoardsRepeated",
         {"--board", accepts, "--board", refuses, "--expect-compatible"},
         1,
         "tovrin-inspect: " + packed + ": no matching model on board " + refuses + " (--expect-compatible)\n"},
        {"TheOtherMustRefuse", {"--board", accepts, "--expect-compatible", "--expect-refused", refuses}, 0, ""},
        {"TheAcceptingOneMustRefuse",
         {"--expect-refused", accepts},
         1,
         "tovrin-inspect: " + packed + ": compatible on board " + accepts + " (--expect-refused)\n"},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.name);
        // The file goes last, behind the options, and --json is put in front for the second run.
        std::vector<std::string> args = g.options;
        args.push_back(packed);
        RunResult r = Inspect(args);
        EXPECT_EQ(r.status, g.status) << r.out;
        // Compared whole: a passing gate writes nothing to standard error, and a failing one
        // writes a single line for the refusing or accepting board.
        EXPECT_EQ(r.err, g.err);
        args.insert(args.begin(), "--json");
        RunResult j = Inspect(args);
        EXPECT_EQ(j.status, g.status);
        EXPECT_EQ(Python(j.out, "print(d['status'])"), std::to_string(g.status) + "\n");
    }
    std::filesystem::create_directory(Path("none"));
    RunResult none = Inspect({"--board", Path("none"), packed});
    // An empty folder is an error of the call and not a gate without boards, which would otherwise
    // pass with nothing checked.
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "tovrin-inspect: " + Path("none") + ": a folder that holds no board profile (*.toml)\n");
}

// The packer's stand-in packed with its flag: the gate does not pass it,
// whatever the board says.
TEST_F(InspectToolTest, AProgramPartThatDosCannotLoadFailsTheGate) {
    std::string standIn = Path("STANDIN.EXE");
    std::string image = Write("BIOS.BIN", StandardImage());
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", standIn}).status, 0);
    ASSERT_EQ(Run({TOVRIN_PACK, "--allow-stand-in", standIn, image, "-o", Path("FLASH.EXE")}).status, 0);
    std::string board = WriteText("board.toml", "[identity]\n");
    const std::string problem =
        "  problem: the program part is no program that DOS can load: it is tovrin-pack's stand-in, which only the "
        "virtual board runs\n";
    // The board accepts the image and the verdict line below says so, yet the status is 1 because
    // of the program part.
    RunResult r = Inspect({"--board", board, "--expect-compatible", Path("FLASH.EXE")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("  program part: 1024 bytes, template patched (imageOffset = program size + 25), DOS cannot "
                         "load it\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  on the board: compatible\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(problem), std::string::npos) << r.out;
    RunResult json = Inspect({"--json", "--board", board, "--expect-compatible", Path("FLASH.EXE")});
    EXPECT_EQ(Python(json.out, "f = d['files'][0]\nprint(d['status'], f['status'], f['program']['dos_loadable'])"),
              "1 inconsistent False\n");
    // The program file alone, and a program part cut in its MZ load image.
    RunResult alone = Inspect({standIn});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.out.find(problem), std::string::npos) << alone.out;
    Bytes cut = Program();
    // Ends 100 bytes behind the template, so the file is still recognised as the program while its
    // MZ header promises more bytes than it has.
    cut.resize(TemplateOffset() + kPlaceOffsetSize + 100);
    Write("CUT.EXE", cut);
    RunResult short_ = Inspect({Path("CUT.EXE")});
    EXPECT_EQ(short_.status, 1);
    // Stops before the number, which depends on the program that was packed.
    EXPECT_NE(short_.out.find("  problem: the program part is no program that DOS can load: its MZ header gives a "
                              "program of "),
              std::string::npos)
        << short_.out;
    // The real program packs and passes.
    RunResult good = Inspect({"--board", board, "--expect-compatible", Pack("GOOD.EXE", StandardImage())});
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find(", DOS can load it\n"), std::string::npos) << good.out;
}

// Status 2 always comes with a line on standard error naming the file.
TEST_F(InspectToolTest, EveryUnreadableFileHasItsLine) {
    std::string text = WriteText("README.TXT", "Read me first.\n");
    std::string empty = Write("EMPTY.BIN", Bytes());
    struct Case {
        std::string file;
        std::string line;
    };
    const Case cases[] = {
        {text, "tovrin-inspect: " + text + ": text that is no NVRAM file: line 1: "},
        {empty, "tovrin-inspect: " + empty + ": the file is empty\n"},
        {Path("missing"), "tovrin-inspect: " + Path("missing") + ": no such file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult r = Inspect({c.file});
        EXPECT_EQ(r.status, 2);
        // A search from the back limited to position 0 is a test for the beginning of the text, so
        // nothing may stand ahead of the expected line.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        // One newline means one line: the failure is neither repeated nor followed by a second
        // message.
        EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
    }
}

// A --board folder: every *.toml profile in it, in any case; each other
// thing in it a line on standard error (a sub-folder is not searched), but
// for the dumps its captured profiles plant.
TEST_F(InspectToolTest, ABoardFolderTakesEveryTomlAndNamesWhatElseItHolds) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    // Creates fleet and the folder old inside it in one call.
    std::filesystem::create_directories(Path("fleet/old"));
    const std::string lower = WriteText("fleet/a.toml", "[identity]\n");
    const std::string upper = WriteText("fleet/OTHER.TOML", "[identity]\nmodel = \"TVR-X570 PRO\"\n");
    WriteText("fleet/old/b.toml", "[identity]\n");
    WriteText("fleet/notes.txt", "not a profile\n");
    // The part of the name before .E0000.bin ties a dump to its profile. a.toml exists, so this
    // one is passed over silently, while the next belongs to no profile and must be named.
    Write("fleet/a.E0000.bin", Bytes(16, 0));     // a dump of a.toml's
    Write("fleet/gone.E0000.bin", Bytes(16, 0));  // of no profile here
    RunResult r = Inspect({"--board", Path("fleet"), "--expect-compatible", packed});
    EXPECT_EQ(r.status, 1) << r.out;
    // Capitals sort before small letters, so OTHER.TOML comes ahead of a.toml. The profile in
    // fleet/old must not appear.
    EXPECT_NE(r.out.find("  on board " + upper + ": no matching model\n  on board " + lower + ": compatible\n"),
              std::string::npos)
        << r.out;
    // Compared whole, so the order counts: the entries of the folder that were not read come
    // sorted by name, and the line of the gate follows them.
    EXPECT_EQ(r.err, "tovrin-inspect: " + Path("fleet/gone.E0000.bin") + ": no board profile (*.toml), not read\n" +
                         "tovrin-inspect: " + Path("fleet/notes.txt") + ": no board profile (*.toml), not read\n" +
                         "tovrin-inspect: " + Path("fleet/old") +
                         ": a folder, not read (the profiles of a --board folder are its own *.toml files)\n" +
                         "tovrin-inspect: " + packed + ": no matching model on board " + upper +
                         " (--expect-compatible)\n");
}

// A gate option with no file it can judge (an NVRAM file given by mistake,
// a plain image to --require-digest) fails, in text and JSON alike.
TEST_F(InspectToolTest, AGateWithNothingToJudgeFails) {
    // A file with just a comment still counts as an NVRAM file, one without variables, and so is
    // read without an error.
    std::string nvram = WriteText("vars.toml", "# no variable\n");
    std::string bios = Write("BIOS.BIN", StandardImage());
    std::string board = WriteText("board.toml", "[identity]\n");
    std::string other = WriteText("other.toml", "[identity]\nmodel = \"TVR-X570 PRO\"\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // None of the files is faulty. The status of 1 comes from the gate alone, which would
    // otherwise pass although it had compared nothing.
    const Case cases[] = {
        {"ExpectCompatibleOnAnNvramFile",
         {"--board", board, "--expect-compatible", nvram},
         "tovrin-inspect: --expect-compatible: no FILE is a flash image or packed file, so the gate judges nothing\n"},
        {"ExpectRefusedOnAnNvramFile",
         {"--expect-refused", other, nvram},
         "tovrin-inspect: --expect-refused: no FILE is a flash image or packed file, so the gate judges nothing\n"},
        {"RequireDigestOnAPlainImage",
         {"--require-digest", bios},
         "tovrin-inspect: --require-digest: no FILE is a packed file, so the gate judges nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = Inspect(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        // The whole of standard error is compared, so the reason for the failure is one line that
        // names the option.
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        RunResult j = Inspect(args);
        EXPECT_EQ(j.status, 1);
        EXPECT_EQ(Python(j.out, "print(d['status'])"), "1\n");
    }
    // A file the gate can judge beside it is enough.
    EXPECT_EQ(Inspect({"--board", board, "--expect-compatible", nvram, bios}).status, 0);
}

TEST_F(InspectToolTest, ExpectCompatibleNeedsABoardAndLooksOnlyAtVerdicts) {
    std::string bios = Write("BIOS.BIN", StandardImage());
    std::string nvram = WriteText("vars.toml", "# no variable\n");
    std::string board = WriteText("board.toml", "[identity]\n");
    // A wrong combination of options gives status 2 and an empty standard output, unlike a failed
    // gate, which still prints its report and gives 1.
    RunResult alone = Inspect({"--expect-compatible", bios});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "tovrin-inspect: --expect-compatible needs --board FILE\n");
    EXPECT_EQ(alone.out, "");
    // An NVRAM file has no verdict to gate on.
    EXPECT_EQ(Inspect({"--board", board, "--expect-compatible", bios, nvram}).status, 0);
}

// The program's own "$CN1368$" (the text its scan looks for) is no record.
TEST_F(InspectToolTest, SignatureTextsInTheProgramPartAreTheProgramsOwn) {
    Bytes program = Program();
    // Taken before anything is appended, so it is the offset of the text in the program file and
    // in the packed file alike.
    const size_t textAt = program.size();
    Plant(program, textAt, Text("$CN1368$ and more of the program's text"));
    // Puts 100 bytes behind the text so that it is not cut short by the end of the program, which
    // keeps this case apart from that of a truncated candidate.
    Plant(program, program.size(), Filler(100));
    // Replaces the file that Pack reads. Program() still returns the bytes loaded in SetUp, so in
    // this test it no longer gives the size of the packed program part.
    Write("TOVRIN.EXE", program);
    std::string packed = Pack("FLASH.EXE", StandardImage());

    RunResult r = Inspect({packed});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  signature text \"$CN1368$\" at " + HexText(textAt) +
                         " (program): the program's own text, no record\n"),
              std::string::npos)
        << r.out;
    // The program's text must not be listed as a record a second time beside its signature line.
    EXPECT_EQ(r.out.find("identity record at " + HexText(textAt)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no identity record"), std::string::npos) << r.out;

    RunResult json = Inspect({"--json", packed});
    const std::string at = std::to_string(textAt);
    // Picks the records at that one offset, which must be a single program_text, and then lists
    // the parts of the identity records, where only the image may appear.
    EXPECT_EQ(Python(json.out,
                     "r = d['files'][0]['records']\n"
                     "print([(x['type'], x.get('text')) for x in r if x['offset'] == " +
                         at +
                         "])\n"
                         "print([x['part'] for x in r if x['type'] == 'identity'])"),
              "[('program_text', '$CN1368$')]\n['image']\n");

    // The program file alone: the text is still the program's.
    RunResult alone = Inspect({Path("TOVRIN.EXE")});
    EXPECT_NE(alone.out.find("signature text \"$CN1368$\" at " + HexText(textAt) + " (program)"), std::string::npos)
        << alone.out;
    // Without an image behind it the program has no identity record, and its own text does not
    // count as one.
    EXPECT_NE(alone.out.find("  no identity record\n"), std::string::npos) << alone.out;
}

// phase and revision are the record's characters, as the README says.
TEST_F(InspectToolTest, JsonPhaseAndRevisionAreCharacters) {
    IdRecordFields beta;
    beta.revision = 'B';
    beta.phase = 'T';
    IdRecordFields none;
    // A revision byte of 0 means none: JSON gives an empty string, and the version text ends after
    // the minor number.
    none.revision = 0;
    std::string path = Write("REV.BIN", Image(kImageSize, {{0x100, IdRecord(beta)}, {0x800, IdRecord(none)}}));
    RunResult json = Inspect({"--json", path});
    // The phase is the letter in front of the version and the revision the one behind it, as in
    // T1.70B.
    EXPECT_EQ(Python(json.out,
                     "print([(x['phase'], x['revision'], x['version']) for x in d['files'][0]['records'] "
                     "if x['type'] == 'identity'])"),
              "[('T', 'B', 'T1.70B'), ('P', '', 'P1.70')]\n");
}

TEST_F(InspectToolTest, TheLastMatchingRecordDecidesTheVerdict) {
    // Version 1.10 lies below the default board's minimum of 1.50, while the standard record's
    // 1.70 lies above it.
    IdRecordFields low;
    low.minor = 10;
    // Both files hold the same two records in opposite order, so a difference in the verdict can
    // come only from which one is last.
    std::string lowLast = Write("LOWLAST.BIN", Image(8192, {{100, IdRecord()}, {5000, IdRecord(low)}}));
    std::string goodLast = Write("GOODLAST.BIN", Image(8192, {{100, IdRecord(low)}, {5000, IdRecord()}}));
    std::string profile = WriteText("board.toml", "[identity]\n");
    RunResult r = Inspect({"--json", "--board", profile, lowLast, goodLast});
    EXPECT_EQ(Python(r.out, "print([f['verdict'] for f in d['files']])"), "['version too low', 'compatible']\n");
}

TEST_F(InspectToolTest, ABadBoardProfileStopsTheRun) {
    std::string bios = Write("BIOS.BIN", StandardImage());
    // An unknown key is an error and is not ignored, so a misspelt setting cannot silently leave
    // the board at its default.
    std::string profile = WriteText("bad.toml", "[identity]\nbogus = 1\n");
    RunResult r = Inspect({"--board", profile, bios});
    EXPECT_EQ(r.status, 2);
    // The message names the key together with its table, as identity.bogus.
    EXPECT_NE(r.err.find("identity.bogus"), std::string::npos) << r.err;
    EXPECT_EQ(Inspect({"--board", Path("missing.toml"), bios}).status, 2);
}

// ---- NVRAM files -----------------------------------------------------------

std::string NvramFile(const std::string& name, const std::string& guid, uint32_t attributes, const std::string& data) {
    // The values go between the quotes as they are, without escaping, so they must not hold quotes
    // or backslashes. The data is given as hex digits, two for each byte.
    return "[[variable]]\nname = \"" + name + "\"\nguid = \"" + guid +
           "\"\nattributes = " + std::to_string(attributes) + "\ndata = \"" + data + "\"\n";
}

// The tool decodes QelZQUtility as a flash request only under this GUID; FlashRequestFaults ends
// with the same name under another one.
const char* const kGuid = "BBD1FC96-035D-41E6-A79C-7C5F9DAC5108";

TEST_F(InspectToolTest, AFlashRequestWithEveryFlagIsDecoded) {
    // \UTIL\DOSROM, every option, a packed file's offset
    std::string text = NvramFile("Other", "01234567-89AB-CDEF-0123-456789ABCDEF", 3, "01020304") +
                       NvramFile("QelZQUtility", kGuid, 7,
                                 "023F802169940100005C0055005400490"
                                 "04C005C0044004F00530052004F004D00");
    std::string path = WriteText("NVRAM.TOML", text);
    RunResult r = Inspect({path});
    EXPECT_EQ(r.status, 0) << r.out;
    // The data reads 02 for the version, 3F 80 for flags 803Fh, 21 for the total size, 69 94 01 00
    // for offset 19469h and 00 reserved. The path of 12 characters at two bytes each follows, and
    // 9 + 24 = 33 bytes is 21h.
    EXPECT_NE(r.out.find("  variable \"QelZQUtility\" {" + std::string(kGuid) +
                         "}, attributes 7, 33 bytes\n"
                         "    flash request: version 2, flags 803Fh (/C /X /ME /ALL /GBE /HOLE /QEL), totalSize 21h "
                         "(agrees with the data size), imageOffset 19469h, path \"\\UTIL\\DOSROM\" (12 characters)\n"),
              std::string::npos)
        << r.out;
    // A variable the tool has no decoding for is shown with its raw bytes.
    EXPECT_NE(r.out.find("  variable \"Other\" {01234567-89AB-CDEF-0123-456789ABCDEF}, attributes 3, 4 bytes: "
                         "01020304\n"),
              std::string::npos)
        << r.out;
    RunResult json = Inspect({"--json", path});
    // The same values in decimal: 803Fh is 32831 and 19469h is 103529.
    EXPECT_EQ(Python(json.out,
                     "q = [x for x in d['files'][0]['records'] if x['type'] == 'flash_request'][0]\n"
                     "print(d['files'][0]['kind'], q['flags'], q['options'], q['total_size_agrees'], "
                     "q['image_offset'], q['path'])"),
              "nvram 32831 ['/C', '/X', '/ME', '/ALL', '/GBE', '/HOLE', '/QEL'] True 103529 \\UTIL\\DOSROM\n");
    ExpectSameFacts({path});
}

TEST_F(InspectToolTest, FlashRequestFaults) {
    // Most rows start from the 13-byte record 02, 0B 00, 0D, 18 00 00 00, 00, 54 00 55 00, with
    // the path TU, and spoil one field. Where the length changes, totalSize is changed with it:
    // OddPath has 12 bytes and says 0Ch, EmptyPath has 9 and says 09h. In WideCharacter the last
    // pair 55 01 reads as 0155h, and characters are counted from 1.
    struct Fault {
        const char* name;
        uint32_t attributes;
        const char* data;
        const char* problem;
    };
    // 02 0B 00 21 18 00 00 00 00 + \UTIL\DOSROM is the record of /C /ALL /ROM:
    const Fault faults[] = {
        {"TotalSize", 7, "020B0022180000000054005500",
         "flash request totalSize is 22h, but the data size 13 gives 0Dh"},
        {"Version", 7, "010B000D180000000054005500", "flash request version is 01h, expected 02h"},
        {"UnknownBits", 7, "020B400D180000000054005500", "flash request flags carry unknown bits 4000h"},
        {"Reserved", 7, "020B000D180000000154005500", "flash request reserved byte is 01h, expected 00h"},
        {"OddPath", 7, "020B000C1800000000540055", "flash request path has an odd number of bytes (3)"},
        {"WideCharacter", 7, "020B000D180000000054005501",
         "flash request path character 2 is 0155h, not an 8-bit character"},
        {"EmptyPath", 7, "020B0009180000000000", "flash request path is empty"},
        {"Short", 7, "020B0009", "flash request is 4 bytes, shorter than its 9-byte header"},
        {"Attributes", 3, "020B000D180000000054005500", "QelZQUtility attributes are 3, expected 7"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        std::string path =
            WriteText(std::string("NV-") + f.name + ".toml", NvramFile("QelZQUtility", kGuid, f.attributes, f.data));
        RunResult r = Inspect({path});
        EXPECT_EQ(r.status, 1) << r.out;
        // The newline at the end makes the whole message count, numbers included.
        EXPECT_NE(r.out.find(std::string("  problem: ") + f.problem + "\n"), std::string::npos) << r.out;
    }
    // the same name under another GUID is no request of the utility's
    std::string elsewhere =
        WriteText("NV-Guid.toml", NvramFile("QelZQUtility", "01234567-89AB-CDEF-0123-456789ABCDEF", 7, "00"));
    RunResult r = Inspect({elsewhere});
    // The data is a single byte and would be a fault in a real request, so status 0 shows that it
    // is not decoded at all.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  no flash request stored\n"), std::string::npos) << r.out;
}

#ifdef TOVRIN_VM
// The whole way: the utility run on the virtual board with every flag
// stores the request; tovrin-inspect reads it back and finds the DOSROM it
// points into consistent, its image at the request's offset.
TEST_F(InspectToolTest, TheNvramFileAfterARunWithEveryFlag) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    std::string nvram = Path("nvram.toml");
    // The scratch folder serves as drive C:, so the DOSROM that the utility writes to the root of
    // that drive can be opened below as Path("DOSROM"), and the stored path is \DOSROM.
    RunResult run = Run({TOVRIN_VM, "--nvram", nvram, "--drive", "C=" + Path(""), packed, "/C", "/X", "/ME", "/ALL",
                         "/GBE", "/HOLE", "/QEL", "/NR"});
    // Fatal, since without a finished run there is neither an NVRAM file nor a DOSROM to inspect.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    RunResult r = Inspect({"--json", nvram, Path("DOSROM")});
    EXPECT_EQ(r.status, 0) << r.out;
    // The last comparison joins the two files: the offset stored in the request must be where the
    // tool finds the image in the DOSROM.
    std::string facts = Python(r.out, R"PY(
q = [x for x in d['files'][0]['records'] if x['type'] == 'flash_request'][0]
print(q['version'], hex(q['flags']), q['options'], q['total_size_agrees'], q['path'])
f = d['files'][1]
print(f['kind'], f['status'], q['image_offset'] == f['image']['offset'])
)PY");
    // Seven options are listed for the eight given on the command line: /NR is not among the
    // options that the request's flags name.
    EXPECT_EQ(facts,
              "2 0x803f ['/C', '/X', '/ME', '/ALL', '/GBE', '/HOLE', '/QEL'] True \\DOSROM\n"
              "dosrom-packed consistent True\n");
    ExpectSameFacts({nvram, Path("DOSROM")});
}
#endif

// ---- kinds and exit statuses -----------------------------------------------

TEST_F(InspectToolTest, TheExitStatusIsTheWorstOverAllFiles) {
    std::string good = Write("GOOD.BIN", StandardImage());
    // Filler without a record is readable but inconsistent, which gives status 1 and not 2.
    std::string noRecord = Write("EMPTYIMG.BIN", Filler(4096));
    std::string empty = Write("EMPTY", Bytes());
    std::string prose = WriteText("README.TXT", "not = [ a toml file\n");
    // Carries the [[variable]] heading but a number where the name should be text. It is therefore
    // reported as an unreadable NVRAM file, whereas the prose file is of unknown kind.
    std::string badNvram = WriteText("BROKEN.TOML", "[[variable]]\nname = 5\n");
    struct Case {
        std::vector<std::string> files;
        int status;
    };
    // The highest status wins wherever its file stands in the list, as the two orders of the good
    // and the recordless image show.
    const Case cases[] = {
        {{good}, 0},
        {{good, noRecord}, 1},
        {{noRecord, good}, 1},
        {{good, Path("missing")}, 2},
        {{noRecord, empty}, 2},
        {{prose}, 2},
        {{badNvram, good}, 2},
    };
    for (const Case& c : cases) {
        RunResult r = Inspect(c.files);
        EXPECT_EQ(r.status, c.status) << r.out;
    }
    // An unreadable file does not end the run: each of the five still gets its entry, in the order
    // given.
    RunResult r = Inspect({"--json", good, Path("missing"), empty, prose, badNvram});
    EXPECT_EQ(Python(r.out, "print(d['status'], [(f['kind'], f['status']) for f in d['files']])"),
              "2 [('image', 'consistent'), ('unknown', 'unreadable'), ('unknown', 'unreadable'), "
              "('unknown', 'unreadable'), ('nvram', 'unreadable')]\n");
    ExpectSameFacts({good, noRecord, Path("missing"), empty, prose, badNvram});
    // A call without files is an error like an unreadable file, but asking for help is not.
    EXPECT_EQ(Inspect({}).status, 2);
    EXPECT_EQ(Inspect({"--help"}).status, 0);
}

TEST_F(InspectToolTest, TheProgramFileAloneIsNotPacked) {
    RunResult r = Inspect({"--json", Path("TOVRIN.EXE")});
    EXPECT_EQ(r.status, 0) << r.out;
    // Before packing, the template holds image offset 0. That is normal for the bare program, so
    // the file is consistent and merely reported as not patched.
    EXPECT_EQ(Python(r.out,
                     "f = d['files'][0]\n"
                     "p = [x for x in f['records'] if x['type'] == 'place_offset' and x['found_by_scan']][0]\n"
                     "print(f['kind'], f['program']['template_patched'], p['offset'], p['image_offset'])"),
              "program False " + std::to_string(TemplateOffset()) + " 0\n");
}

// A '$' up to 23 bytes ahead of a record hides it from the utility's scan.
TEST_F(InspectToolTest, AHiddenPlaceOffsetIsShownAsHidden) {
    const Bytes record = PlaceOffsetRecord(0);
    // The lone $ at 100 is 10 bytes ahead of the record at 110, well within the 23 bytes. The
    // identity record at 1000 gives the tool an image to recognise.
    std::string path = Write("HIDDEN.BIN", Image(4096, {{100, Text("$")}, {110, record}, {1000, IdRecord()}}));
    RunResult r = Inspect({"--json", path});
    // The tool still lists the record, marked as hidden and not found by the scan, and the file
    // counts as a plain image because the utility would not see the Place_Offset either.
    EXPECT_EQ(Python(r.out,
                     "f = d['files'][0]\n"
                     "p = [x for x in f['records'] if x['type'] == 'place_offset']\n"
                     "print(f['kind'], [(x['offset'], x['found_by_scan'], x['hidden']) for x in p])"),
              "image [(110, False, True)]\n");
}

}  // namespace

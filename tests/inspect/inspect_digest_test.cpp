// tovrin-inspect on the image's digest and SHA-256, and a flash request held
// against the DOSROM given with it. The oracles: zlib's CRC-32 and python's
// hashlib, never the tool's own code.
#include <gtest/gtest.h>
#include <zlib.h>

#include "inspect_fixture.h"
#include "tests/support/nvram_file.h"  // RequestNvramFileText

namespace {

// Packs a 65536-byte image with tovrin-pack, then changes one region of the packed file and holds
// the tool's text, JSON and exit status against independently computed values. The file is laid
// out as program, 25-byte block, image and 32-byte trailer, so the offsets follow from
// Program().size(). WithImage swaps the image while the block and trailer stay, which leaves the
// old digest describing new bytes. The block tests do the reverse and alter the digest ahead of an
// unchanged image. The last test stages packed files as DOSROMs and pairs them with NVRAM files
// whose request does or does not fit.
const size_t kImageSize = 0x10000;

Bytes StandardImage() {
    Bytes image = Filler(kImageSize);
    Plant(image, 0x1000, IdRecord());
    return image;
}

// The inner call with a null buffer returns zlib's starting value, and the outer one runs over the
// bytes from there. The length is narrowed to uInt, which the 64 KiB images here fit easily.
uint32_t ZlibCrc(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

class InspectDigestTest : public InspectTest {
protected:
    // Holds only for files packed from the fixture's own program: with a program of P bytes the
    // image starts at P + 25.
    size_t ImageOffset() const { return Program().size() + kPackedBlockSize; }

    // The packed file with its image replaced by `image` (the block and
    // the trailer as tovrin-pack wrote them).
    std::string WithImage(const std::string& name, const Bytes& packed, const Bytes& image) {
        // Copies the program and the block, and with the block the digest of the original image,
        // so a different image put behind it must disagree.
        Bytes bytes(packed.begin(), packed.begin() + static_cast<long>(ImageOffset()));
        bytes.insert(bytes.end(), image.begin(), image.end());
        // The trailer is taken from the end of the packed file and not from a computed position,
        // so a shorter or longer image is still followed by a whole trailer and the length
        // mismatch is the damage under test.
        bytes.insert(bytes.end(), packed.end() - kPackTrailerSize, packed.end());
        return Write(name, bytes);
    }

    // Hashes the bytes [from, from + count) of the file in a python3 process. A Python slice stops
    // at the end of the file without an error, so the caller must pass a range that the file
    // really holds.
    std::string Sha256Of(const std::string& path, size_t from, size_t count) {
        RunResult r = Run({"/usr/bin/python3", "-c",
                           "import hashlib,sys\n"
                           "b = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):int(sys.argv[2]) + int(sys.argv[3])]\n"
                           "print(hashlib.sha256(b).hexdigest())",
                           path, std::to_string(from), std::to_string(count)});
        EXPECT_EQ(r.status, 0) << r.err;
        // Drops the newline that print adds, since the callers set the hash in the middle of a
        // longer expected line.
        return r.out.substr(0, r.out.find('\n'));
    }
};

TEST_F(InspectDigestTest, APackedFileAgreesWithItsDigest) {
    const Bytes image = StandardImage();
    std::string packed = Pack("FLASH.EXE", image);
    // The hash is taken from the packed file at the computed offset, not from the image in memory,
    // so it also depends on the packer having put the image there.
    const std::string sha = Sha256Of(packed, ImageOffset(), kImageSize);

    RunResult text = Inspect({packed});
    EXPECT_EQ(text.status, 0) << text.out;
    char crc[16];
    // Padded to eight digits as the tool prints it; with the h and the terminating zero that is 10
    // of the 16 bytes.
    snprintf(crc, sizeof crc, "%08Xh", ZlibCrc(image));
    EXPECT_NE(text.out.find("  digest in the 25-byte block at " + HexText(Program().size()) + ": image length " +
                            std::to_string(kImageSize) + " (agrees), CRC-32 " + crc +
                            " (agrees); the image agrees with its digest\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  image SHA-256: " + sha + "\n"), std::string::npos) << text.out;

    RunResult json = Inspect({"--json", packed});
    // JSON gives the CRC-32 as a plain number, hence the decimal text here where the text output
    // has eight hex digits and an h.
    EXPECT_EQ(
        Python(json.out,
               "f = d['files'][0]\n"
               "g = [r for r in f['records'] if r['type'] == 'digest'][0]\n"
               "print(f['status'], f['image']['sha256'], g['present'], g['image_length'], g['crc32'],"
               " g['agrees'])"),
        "consistent " + sha + " True " + std::to_string(kImageSize) + " " + std::to_string(ZlibCrc(image)) + " True\n");
    // A plain image has a SHA-256 and no digest.
    std::string plain = Write("BIOS.BIN", image);
    RunResult bare = Inspect({plain});
    EXPECT_NE(bare.out.find("  image SHA-256: " + Sha256Of(plain, 0, kImageSize)), std::string::npos) << bare.out;
    EXPECT_EQ(bare.out.find("digest"), std::string::npos) << bare.out;
}

// Each damage the trailer's check byte cannot see, with the trailer kept.
TEST_F(InspectDigestTest, AnImageThatDoesNotAgreeIsReportedAndFailsExpectCompatible) {
    const Bytes image = StandardImage();
    std::string path = Pack("FLASH.EXE", image);
    const Bytes packed = ReadBytes(path);
    // The problem text is the start of the message only, because the rest of a CRC-32 message
    // holds values that depend on the damaged bytes.
    struct Damage {
        const char* name;
        Bytes image;
        const char* problem;
    };
    std::vector<Damage> cases;
    Bytes flipped = image;
    // One bit at 8000h, far from the identity record at 1000h, so the record stays whole and the
    // board verdict cannot change.
    flipped[kImageSize / 2] ^= 0x01;
    cases.push_back({"a flipped byte", flipped, "the image's CRC-32 is "});
    Bytes zeroed = image;
    std::fill(zeroed.begin() + 0x4000, zeroed.begin() + 0x4200, 0);
    cases.push_back({"a sector zeroed", zeroed, "the image's CRC-32 is "});
    Bytes swapped = image;
    // Exchanges 8000h-81FFh with 8200h-83FFh. The same bytes remain in another order, which a
    // plain byte sum would miss and a CRC-32 does not.
    std::swap_ranges(swapped.begin() + 0x8000, swapped.begin() + 0x8200, swapped.begin() + 0x8200);
    cases.push_back({"two sectors swapped", swapped, "the image's CRC-32 is "});
    // 65536 - 512 = 65024, the length that the message must give beside the digest's 65536.
    cases.push_back({"cut", Bytes(image.begin(), image.end() - 512),
                     "the digest gives the image 65536 bytes, "
                     "the file holds 65024"});
    Bytes longer = image;
    longer.resize(image.size() + 1, 0xFF);
    cases.push_back({"lengthened", longer, "the digest gives the image 65536 bytes, the file holds 65537"});
    // An empty identity table leaves the board at its defaults, which accept the standard record.
    std::string board = WriteText("board.toml", "[identity]\n");
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = WithImage("BAD.EXE", packed, c.image);
        // The model and version pass; the utility refuses the file all the same.
        RunResult gated = Inspect({"--board", board, "--expect-compatible", damaged});
        // The verdict line says compatible and the status is still 1, so the gate has to look at
        // the digest as well as at the board.
        EXPECT_EQ(gated.status, 1) << gated.out;
        EXPECT_NE(gated.out.find("  on the board: compatible\n"), std::string::npos) << gated.out;
        RunResult r = Inspect({damaged});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("  problem: ") + c.problem), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(": the utility refuses it as damaged"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("; the image does not agree with its digest"), std::string::npos) << r.out;
        RunResult json = Inspect({"--json", damaged});
        // The list form also proves that the file yields exactly one digest record.
        EXPECT_EQ(Python(json.out, "print([r['agrees'] for r in d['files'][0]['records'] if r['type'] == 'digest'])"),
                  "[False]\n");
    }
}

// The block ahead of the image is digest-free only as "$OFFSET$" and 17 zero
// bytes: anything else that is no digest is damage, which the utility
// refuses and the gate does not pass. --require-digest fails a packed file
// without a digest.
TEST_F(InspectDigestTest, TheBlockIsDigestFreeInOneFormOnly) {
    const Bytes image = StandardImage();
    const Bytes packed = ReadBytes(Pack("FLASH.EXE", image));
    const size_t block = Program().size();
    std::string board = WriteText("board.toml", "[identity]\n");
    char crc[16];
    snprintf(crc, sizeof crc, "%08Xh", ZlibCrc(image));
    struct Case {
        const char* name;
        size_t from;  // bytes [from, to) of the block zeroed
        size_t to;
        int set;  // then this byte of the block set to 1 (-1: none)
        bool damaged;
    };
    // Bytes 0 to 7 of the block are the signature and 8 to 24 the 17 bytes behind it. Zeroing [8,
    // 25) therefore gives the digest-free form, and each other row departs from it or from the
    // packed digest in one place.
    const Case cases[] = {
        {"DigestFree", 8, 25, -1, false},
        {"NoSignatureEither", 0, 25, -1, true},
        {"SignatureCut", 4, 25, -1, true},
        {"Byte8Set", 8, 25, 8, true},
        {"Byte11SetBeforeADigest", 8, 12, 11, true},
        {"AnotherTag", 12, 13, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = packed;
        // Zero first and set afterwards: Byte8Set sets a byte inside the range just zeroed, and in
        // the other order the fill would wipe it out.
        std::fill(bytes.begin() + static_cast<long>(block + c.from), bytes.begin() + static_cast<long>(block + c.to),
                  0);
        if (c.set >= 0) bytes[block + static_cast<size_t>(c.set)] = 1;
        // Written under another name than FLASH.EXE, which the check after the loop still needs as
        // tovrin-pack made it.
        std::string path = Write("OLD.EXE", bytes);
        RunResult r = Inspect({path});
        const std::string line = "  digest in the 25-byte block at " + HexText(block) + ": ";
        RunResult gated = Inspect({"--board", board, "--expect-compatible", path});
        RunResult required = Inspect({"--require-digest", path});
        // Digest-free and damaged blocks fail --require-digest alike and with the same message, so
        // this stands before the two kinds part.
        EXPECT_EQ(required.status, 1) << required.out;
        EXPECT_EQ(required.err, "tovrin-inspect: " + path + ": a packed file without a digest (--require-digest)\n");
        RunResult json = Inspect({"--json", path});
        // The agrees field has three states: None where there is no digest to compare, False for a
        // damaged block, and True for a digest that fits.
        const std::string digest =
            Python(json.out,
                   "print([(r['present'], r['damaged'], r['agrees']) for r in d['files'][0]['records'] "
                   "if r['type'] == 'digest'])");
        if (!c.damaged) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_NE(r.out.find(line + "none (\"$OFFSET$\" and 17 zero bytes); the image's CRC-32 is " + crc),
                      std::string::npos)
                << r.out;
            // A missing digest alone does not stop --expect-compatible; that needs
            // --require-digest.
            EXPECT_EQ(gated.status, 0) << gated.out << gated.err;
            EXPECT_EQ(digest, "[(False, False, None)]\n");
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(line + "damaged (neither a digest nor \"$OFFSET$\" and 17 zero bytes)"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("  problem: the 25-byte block at " + HexText(block) +
                             " is neither a digest nor the digest-free form (\"$OFFSET$\" and 17 zero bytes): the "
                             "utility refuses it as damaged\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(gated.status, 1);
        EXPECT_NE(gated.err.find("tovrin-inspect: " + path +
                                 ": the 25-byte block ahead of the image is damaged (--expect-compatible)\n"),
                  std::string::npos)
            << gated.err;
        EXPECT_EQ(digest, "[(False, True, False)]\n");
    }
    // With its digest the packed file passes --require-digest.
    RunResult whole = Inspect({"--require-digest", Path("FLASH.EXE")});
    EXPECT_EQ(whole.status, 0) << whole.out << whole.err;
    EXPECT_EQ(whole.err, "");
}

// ---- a flash request and the DOSROM given with it ------------------------------

// An NVRAM file holding one flash request (version 2, no flags).
std::string RequestToml(uint32_t imageOffset, const std::string& path) {
    return RequestNvramFileText(EncodeFlashRequest(0, imageOffset, path));
}

TEST_F(InspectDigestTest, ARequestAndADosromAgreeInEveryPartOrSayWhichDoesNot) {
    std::string packed = Pack("FLASH.EXE", StandardImage());
    std::string dosrom = StageDosrom("UTIL", packed, false);
    // The DOSROM is a byte copy of the packed file when romMode is false, so the packed file's
    // image offset holds for it too.
    const uint32_t offset = static_cast<uint32_t>(ImageOffset());
    // A DOSROM cut short inside its image, in a folder of its own.
    std::string cutDosrom = StageDosrom("CUT", packed, false);
    Bytes cut = ReadBytes(cutDosrom);
    // Takes off the 32-byte trailer and the last 968 bytes of the image, leaving the template and
    // its offset in place.
    cut.resize(cut.size() - 1000);
    WriteBytes(cutDosrom, cut);
    // One cut before its template: no record marks it as a DOSROM but its name.
    std::string stubDosrom = StageDosrom("STUB", packed, false);
    Bytes stub = ReadBytes(stubDosrom);
    stub.resize(100);
    WriteBytes(stubDosrom, stub);
    struct Case {
        const char* name;
        uint32_t imageOffset;
        const char* path;
        std::string file;
        std::string problem;  // empty: they agree
    };
    // A request with offset 18h is wrong against both the trailer and the Place_Offset, so the
    // same input stands in two rows, one for each message.
    const Case cases[] = {
        {"agree", offset, "\\UTIL\\DOSROM", dosrom, ""},
        {"any letter case and a drive", offset, "C:\\util\\dosrom", dosrom, ""},
        // the issue's own example: a request for a /ROM: staging before a packed DOSROM
        {"offset of a /ROM: staging", 0x18, "\\UTIL\\DOSROM", dosrom,
         "the request's imageOffset is 18h, the trailer's " + HexText(offset)},
        {"offset against the Place_Offset", 0x18, "\\UTIL\\DOSROM", dosrom,
         "the request's imageOffset is 18h, the first Place_Offset's " + HexText(offset)},
        {"another folder", offset, "\\OTHER\\DOSROM", dosrom,
         "the request's path \\OTHER\\DOSROM does not name that file"},
        {"beyond the file", 0x7FFFFFFF, "\\UTIL\\DOSROM", dosrom,
         "the file's size does not hold an image at the request's imageOffset 7FFFFFFFh and the trailer"},
        {"cut short", offset, "\\CUT\\DOSROM", cutDosrom, "the file does not end in a whole PackTrailer"},
        {"cut to a stub", offset, "\\STUB\\DOSROM", stubDosrom,
         "the file holds no Place_Offset that the utility's scan finds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string nvram = WriteText("nvram.toml", RequestToml(c.imageOffset, c.path));
        // The NVRAM file goes first, because the script below looks for the request_match record
        // in files[0].
        RunResult r = Inspect({nvram, c.file});
        if (c.problem.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_NE(r.out.find("; they agree\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("  problem: the flash request and " + c.file + ": " + c.problem + "\n"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("; they disagree\n"), std::string::npos) << r.out;
        }
        RunResult json = Inspect({"--json", nvram, c.file});
        EXPECT_EQ(
            Python(json.out,
                   "m = [r for r in d['files'][0]['records'] if r['type'] == 'request_match'][0]\n"
                   "print(m['agrees'], m['image_offset'], m['dosrom'])"),
            std::string(c.problem.empty() ? "True " : "False ") + std::to_string(c.imageOffset) + " " + c.file + "\n");
    }
    // Alone, the NVRAM file is held against nothing.
    RunResult alone = Inspect({WriteText("nvram.toml", RequestToml(0x18, "\\UTIL\\DOSROM"))});
    // The same offset of 18h that fails beside the packed DOSROM passes here, since no DOSROM is
    // given to compare it with.
    EXPECT_EQ(alone.status, 0) << alone.out;
}

}  // namespace

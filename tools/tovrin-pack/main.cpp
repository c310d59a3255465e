// tovrin-pack: makes the distributed packed file from the DOS program and a
// flash image: program (template patched), 25-byte block with the image's
// digest, image, trailer; and on request the boot disk's text sheet beside it.
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/crc32.h"
#include "app/pack_format.h"
#include "app/rom_check.h"
#include "boot_sheet.h"
#include "firmware/bios_id_record.h"
#include "record/byte_sum.h"
#include "record/le.h"
#include "tools/common/cli.h"
#include "tools/common/dos_program.h"
#include "tools/common/streams.h"
#include "tools/common/text_forms.h"
#include "tools/common/tool_common.h"
#include "vboard/dos_name.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kName = "tovrin-pack";

const char* const kHelp =
    "Usage: tovrin-pack [OPTION]... PROGRAM IMAGE -o PACKED\n"
    "  or:  tovrin-pack --stand-in -o PROGRAM\n"
    "  or:  tovrin-pack --help | --version\n"
    "\n"
    "Packs the DOS program and a flash image into the file that is distributed:\n"
    "the program with its Place_Offset template patched to the image's offset\n"
    "(program size + 25), the 25-byte block (\"$OFFSET$\", four zero bytes and\n"
    "the image's digest: the tag \"CRC32\", its length and its CRC-32), the\n"
    "image, and a 32-byte PackTrailer. PROGRAM comes first and must be a program\n"
    "that DOS can load (an MZ header whose load image lies in the file). PACKED\n"
    "is written whole or not at all. \"-\" as PROGRAM or IMAGE reads standard\n"
    "input, as PACKED writes standard output. With --sheet it also writes\n"
    "TOVRIN.TXT, the boot disk's text sheet, in PACKED's folder.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      the packed file (or the stand-in program) to write\n"
    "      --allow-no-record  pack an IMAGE that holds no identity record whose\n"
    "                         bytes sum to zero (no board would accept it)\n"
    "      --stand-in         write a 1 KB program file that carries only the\n"
    "                         Place_Offset template, for runs on the virtual board\n"
    "      --allow-stand-in   pack that stand-in as PROGRAM (DOS cannot load it:\n"
    "                         the packed file runs on the virtual board only)\n"
    "      --sheet            also write TOVRIN.TXT in PACKED's folder: the\n"
    "                         technician's steps and what each message means, for\n"
    "                         an 80-column DOS screen, with CRLF line ends; one\n"
    "                         that is there is replaced whole (a folder, device\n"
    "                         or read-only file of that name is refused before\n"
    "                         anything is written)\n"
    "  -h, --help             print this text and exit\n"
    "      --version          print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written\n"
    "  2  a bad option, a file that cannot be used, or a PROGRAM or IMAGE\n"
    "     refused (the reason on standard error)\n";

// Where --sheet writes the boot disk's sheet: beside PACKED.
std::string SheetPath(const std::string& packed) {
    const std::string folder = tool::FolderOf(packed);
    return (folder == "/" ? "" : folder) + "/" + boot_sheet::kName;
}

using tool::File;
using tool::Hex;
using tool::SameFile;

// Offsets are 32-bit: no packed file may reach 4 GB.
constexpr uint64_t kMaxPackedSize = 0xFFFFFFFFull;

int Fail(const std::string& message) { return tool::Fail(kName, message); }

bool IsTemplateShaped(const uint8_t* p) {
    return memcmp(p, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize) == 0 &&
           memcmp(p + kPlaceOffsetLabelOffset, kPlaceOffsetTemplate + kPlaceOffsetLabelOffset, kPlaceOffsetLabelSize) ==
               0;
}

size_t CountTemplates(const Bytes& bytes) {
    size_t shaped = 0;
    for (size_t i = 0; i + kPlaceOffsetSize <= bytes.size(); ++i) shaped += IsTemplateShaped(&bytes[i]);
    return shaped;
}

// Where the utility's own scan finds the program's first record; refuses a
// program in which that is not its one template.
bool LocateTemplate(const std::string& path, const Bytes& program, uint32_t& offset, std::string& why) {
    File file(tool::OpenBytes(program));
    if (!file) {
        why = "cannot read " + path;
        return false;
    }
    Place_Offset first{};
    if (!FindPlaceOffsetInFile(file.get(), first)) {
        why = path + " holds no Place_Offset record that the utility would find";
        return false;
    }
    long end = ftell(file.get());
    if (end < static_cast<long>(kPlaceOffsetSize)) {
        why = "cannot tell where the record lies in " + path;
        return false;
    }
    offset = static_cast<uint32_t>(end - static_cast<long>(kPlaceOffsetSize));
    if (!IsTemplateShaped(program.data() + offset)) {
        why = "the first Place_Offset record the utility finds in " + path + " (at " + Hex(offset) +
              ") is not the program's template; the image would be looked for in the wrong place";
        return false;
    }
    size_t shaped = CountTemplates(program);
    if (shaped != 1) {
        why = path + " holds " + std::to_string(shaped) + " copies of the template; it must hold exactly one";
        return false;
    }
    return true;
}

bool EndsWithTrailer(const Bytes& file) {
    if (file.size() < kPackTrailerSize) return false;
    const uint8_t* t = file.data() + file.size() - kPackTrailerSize;
    return memcmp(t, kPackTrailerTemplate, kPackTrailerSignatureSize) == 0 &&
           PackTrailerCheckSum(t) == t[kPackTrailerCheckSumOffset];
}

// A program file that only carries the template, for runs on the virtual
// board before the DOS program is built (the host build runs the utility's
// own code; the program file only gives it its path and its records).
Bytes StandIn() {
    constexpr size_t kTemplateAt = 512;  // behind far more than 24 zero bytes
    Bytes bytes(1024, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    memcpy(bytes.data() + tool::kStandInNoteOffset, tool::kStandInNote, strlen(tool::kStandInNote));
    memcpy(bytes.data() + kTemplateAt, kPlaceOffsetTemplate, kPlaceOffsetSize);
    return bytes;
}

void CountSummingRecord(void* context, uint32_t, const uint8_t* bytes, uint32_t length) {
    if (length == kBiosIdRecordSize && ByteSum(bytes, static_cast<uint16_t>(kBiosIdRecordSize)) == 0)
        ++*static_cast<size_t*>(context);
}

// Why IMAGE cannot be the flash image of a packed file, or "" when it can.
std::string ImageRefusal(const std::string& path, const Bytes& image, bool allowNoRecord) {
    if (image.empty()) return path + " is empty";
    if (EndsWithTrailer(image)) return path + " is a packed file, not a flash image";
    if (CountTemplates(image) != 0) return path + " is a program file of the utility, not a flash image";
    if (allowNoRecord) return "";
    File file(tool::OpenBytes(image));
    size_t summing = 0;
    if (!file || !ScanIdRecords(file.get(), CountSummingRecord, &summing)) return "cannot read " + path;
    if (summing == 0) {
        return path +
               " holds no identity record whose bytes sum to zero, so no board would accept it "
               "(--allow-no-record packs it all the same)";
    }
    return "";
}

// The size the packed file would have, from the inputs' sizes before they
// are read; false when an input's size is known only once read.
bool PackedSizeOf(const std::string& program, const std::string& image, uint64_t& size) {
    uint64_t programSize = 0;
    uint64_t imageSize = 0;
    if (!tool::InputSize(program, programSize) || !tool::InputSize(image, imageSize)) return false;
    size = programSize + kPackedBlockSize + imageSize + kPackTrailerSize;
    return true;
}

std::string TooLarge(uint64_t size) {
    return "the packed file would be " + std::to_string(size) +
           " bytes; its offsets are 32-bit, so it must stay "
           "below 4 GB (4294967296 bytes)";
}

// Why PROGRAM cannot be packed, or "".
std::string ProgramRefusal(const std::string& path, const Bytes& program, bool allowStandIn) {
    if (EndsWithTrailer(program)) return path + " is a packed file already";
    if (allowStandIn && tool::IsStandIn(program.data(), program.size())) return "";
    std::string why = tool::DosLoadRefusal(program.data(), program.size());
    if (why.empty()) return "";
    why = path + " is not a program that DOS can load: " + why;
    if (tool::IsStandIn(program.data(), program.size())) why += " (--allow-stand-in packs it for the virtual board)";
    return why;
}

// Why DOS could not run the packed file under the name it is written to, or
// the utility would refuse to; "" when neither.
std::string NameWarning(const std::string& output) {
    const size_t slash = output.find_last_of('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (!vboard::IsDosName(name))
        return std::string("no DOS 8.3 name (") + tool::kDosNameRule +
               "): DOS cannot run the packed file under this name";
    // An 8.3 name is its own DOS name.
    const std::string& dosName = name;
    if (strcasecmp(dosName.c_str(), "DOSROM") == 0)
        return "the name of the file the utility stages: the utility refuses to run as DOSROM";
    const size_t dot = dosName.find('.');
    const std::string extension = dot == std::string::npos ? "" : dosName.substr(dot + 1);
    if (strcasecmp(extension.c_str(), "EXE") != 0 && strcasecmp(extension.c_str(), "COM") != 0)
        return "DOS runs a program as NAME.EXE or NAME.COM only: DOS cannot run the packed file under this name";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (tool::AsksForHelp(argc, argv)) return tool::PrintHelp(kName, kHelp);
    CLI::App app{"", kName};
    app.set_help_flag();
    std::string programPath;
    std::string imagePath;
    std::string output;
    bool standIn = false;
    bool allowStandIn = false;
    bool allowNoRecord = false;
    bool sheet = false;
    bool version = false;
    app.add_option("PROGRAM", programPath);
    app.add_option("IMAGE", imagePath);
    app.add_option("-o,--output", output);
    app.add_flag("--stand-in", standIn);
    app.add_flag("--allow-stand-in", allowStandIn);
    app.add_flag("--allow-no-record", allowNoRecord);
    app.add_flag("--sheet", sheet);
    app.add_flag("--version", version);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    if (version) return tool::PrintVersion(kName);
    if (output.empty()) return Fail("-o PACKED is required (see tovrin-pack --help)");

    std::string why;
    const std::string outputName = tool::OutputName(output);
    if (!tool::CheckOutput(output, why)) return Fail(output + ": " + why);
    if (sheet && standIn) return Fail("--sheet goes with a packed file, not with --stand-in");
    if (sheet && tool::IsStandardStream(output))
        return Fail("--sheet writes TOVRIN.TXT beside PACKED: give -o PACKED a file, not standard output");
    const std::string sheetPath = sheet ? SheetPath(output) : "";
    if (sheet) {
        if (!tool::CheckReplaceableFile(sheetPath, why)) return Fail("--sheet: " + sheetPath + ": " + why);
        if (SameFile(sheetPath, output)) return Fail("--sheet: PACKED must not be " + sheetPath + " itself");
    }
    if (standIn) {
        if (!programPath.empty()) return Fail("--stand-in takes no PROGRAM or IMAGE");
        Bytes program = StandIn();
        if (!tool::WriteOutput(output, {&program}, why)) return Fail(outputName + ": " + why);
        return tool::FinishStdout(kName, 0);
    }
    if (programPath.empty() || imagePath.empty())
        return Fail("PROGRAM and IMAGE are required (see tovrin-pack --help)");
    if (tool::IsStandardStream(programPath) && tool::IsStandardStream(imagePath)) {
        return Fail("only one of PROGRAM and IMAGE can be standard input (-)");
    }
    for (const std::string* input : {&programPath, &imagePath}) {
        if (!tool::CheckInput(*input, why)) return Fail(*input + ": " + why);
    }
    if (!tool::IsStandardStream(output) && (SameFile(output, programPath) || SameFile(output, imagePath))) {
        return Fail("the packed file must not overwrite PROGRAM or IMAGE");
    }
    if (sheet && (SameFile(sheetPath, programPath) || SameFile(sheetPath, imagePath))) {
        return Fail("--sheet: " + sheetPath + " is PROGRAM or IMAGE, which the sheet must not overwrite");
    }
    uint64_t total = 0;
    if (PackedSizeOf(programPath, imagePath, total) && total > kMaxPackedSize) return Fail(TooLarge(total));

    Bytes program;
    Bytes image;
    if (!tool::ReadInput(programPath, program, why)) return Fail(tool::InputName(programPath) + ": " + why);
    if (!tool::ReadInput(imagePath, image, why)) return Fail(tool::InputName(imagePath) + ": " + why);
    const std::string programName = tool::InputName(programPath);
    const std::string imageName = tool::InputName(imagePath);
    total = program.size() + kPackedBlockSize + image.size() + kPackTrailerSize;
    if (total > kMaxPackedSize) return Fail(TooLarge(total));
    if (CountTemplates(program) == 0 && CountTemplates(image) != 0 && !EndsWithTrailer(image)) {
        return Fail("PROGRAM comes first: " + imageName + " is the utility's program and " + programName +
                    " is not (tovrin-pack PROGRAM IMAGE -o PACKED)");
    }
    why = ProgramRefusal(programName, program, allowStandIn);
    if (!why.empty()) return Fail(why);
    uint32_t templateOffset = 0;
    if (!LocateTemplate(programName, program, templateOffset, why)) return Fail(why);
    why = ImageRefusal(imageName, image, allowNoRecord);
    if (!why.empty()) return Fail(why);

    uint32_t imageOffset = static_cast<uint32_t>(program.size() + kPackedBlockSize);
    PutLe32(program.data(), templateOffset + kPlaceOffsetImageOffsetOffset, imageOffset);

    Bytes block(kPackedBlockSize);
    Crc32 crc;
    crc.Add(image.data(), static_cast<uint32_t>(image.size()));
    MakePackedBlock(block.data(), static_cast<uint32_t>(image.size()), crc.Value());
    Bytes trailer(kPackTrailerSize);
    MakePackTrailer(imageOffset).Pack(trailer.data());
    // The sheet first: a packed file that is written is never left with a
    // failure status behind it.
    if (sheet) {
        const Bytes text(boot_sheet::kBytes, boot_sheet::kBytes + boot_sheet::kSize);
        if (!tool::WriteOutput(sheetPath, {&text}, why)) return Fail("--sheet: " + sheetPath + ": " + why);
    }
    if (!tool::WriteOutput(output, {&program, &block, &image, &trailer}, why)) return Fail(outputName + ": " + why);
    // Written all the same: a name is easily changed, and the host tools run it.
    const std::string warning = tool::IsStandardStream(output) ? "" : NameWarning(output);
    if (!warning.empty()) fprintf(stderr, "%s: warning: %s: %s\n", kName, output.c_str(), warning.c_str());
    return tool::FinishStdout(kName, 0);
}

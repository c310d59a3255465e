// tovrin-pack: makes the distributed packed file from the DOS program and a
// flash image: program (template patched), 25-byte block, image, trailer.
#include <stdint.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/pack_format.h"
#include "text/le.h"
#include "tools/cli_options.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int Fail(const std::string& message) {
    std::cerr << "tovrin-pack: " << message << "\n";
    return 2;
}

bool ReadWhole(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
    return text;
}

bool IsTemplateShaped(const uint8_t* p) {
    return memcmp(p, kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize) == 0 &&
           memcmp(p + kPlaceOffsetLabelOffset, kPlaceOffsetTemplate + kPlaceOffsetLabelOffset,
                  kPlaceOffsetLabelSize) == 0;
}

// Where the utility's own scan finds the program's first record; refuses a
// program in which that is not its one template.
bool LocateTemplate(const std::string& path, const Bytes& program, uint32_t& offset, std::string& why) {
    File file(fopen(path.c_str(), "rb"));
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
    size_t shaped = 0;
    for (size_t i = 0; i + kPlaceOffsetSize <= program.size(); ++i) shaped += IsTemplateShaped(&program[i]);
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

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// A program file that only carries the template, for runs on the virtual
// board before the DOS program is built (the host build runs the utility's
// own code; the program file only gives it its path and its records).
Bytes StandIn() {
    constexpr size_t kTemplateAt = 512;  // behind far more than 24 zero bytes
    Bytes bytes(1024, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    const char note[] = "Tovrin stand-in program file";
    memcpy(bytes.data() + 64, note, sizeof note - 1);
    memcpy(bytes.data() + kTemplateAt, kPlaceOffsetTemplate, kPlaceOffsetSize);
    return bytes;
}

bool WriteWhole(const std::string& path, const std::vector<const Bytes*>& parts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Bytes* part : parts) {
        out.write(reinterpret_cast<const char*>(part->data()), static_cast<std::streamsize>(part->size()));
    }
    out.close();
    if (out) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Packs the DOS program and a flash image into one file: the program with its Place_Offset\n"
        "template patched to the image's offset (program size + 25), the 25-byte block \"$OFFSET$\"\n"
        "and 17 zero bytes, the image, and a 32-byte PackTrailer.\n"
        "  tovrin-pack PROGRAM IMAGE -o PACKED\n"
        "  tovrin-pack --stand-in -o PROGRAM   (a small program file carrying only the template)",
        "tovrin-pack"};
    std::string programPath;
    std::string imagePath;
    std::string output;
    bool standIn = false;
    app.add_option("PROGRAM", programPath, "the DOS program file (TOVRIN.EXE)");
    app.add_option("IMAGE", imagePath, "the flash image");
    app.add_option("-o,--output", output, "the packed file to write")->required();
    app.add_flag("--stand-in", standIn, "write a stand-in program file instead of packing");
    int status = 0;
    if (!ParseToolOptions(app, argc, argv, status)) return status;

    if (standIn) {
        if (!programPath.empty()) return Fail("--stand-in takes no PROGRAM or IMAGE");
        Bytes program = StandIn();
        return WriteWhole(output, {&program}) ? 0 : Fail("cannot write " + output);
    }
    if (programPath.empty() || imagePath.empty()) return Fail("PROGRAM and IMAGE are required (see --help)");
    if (SameFile(output, programPath) || SameFile(output, imagePath)) {
        return Fail("the packed file must not overwrite PROGRAM or IMAGE");
    }

    Bytes program;
    Bytes image;
    if (!ReadWhole(programPath, program)) return Fail("cannot read " + programPath);
    if (!ReadWhole(imagePath, image)) return Fail("cannot read " + imagePath);
    if (EndsWithTrailer(program)) return Fail(programPath + " is a packed file already");
    uint32_t templateOffset = 0;
    std::string why;
    if (!LocateTemplate(programPath, program, templateOffset, why)) return Fail(why);

    uint64_t total = program.size() + kPackedBlockSize + image.size() + kPackTrailerSize;
    if (total > 0xFFFFFFFFull) return Fail("the packed file would exceed 4 GB");
    uint32_t imageOffset = static_cast<uint32_t>(program.size() + kPackedBlockSize);
    PutLe32(program.data(), templateOffset + kPlaceOffsetImageOffsetOffset, imageOffset);

    Bytes block(kPackedBlockSize, 0);
    memcpy(block.data(), kPlaceOffsetTemplate + kPlaceOffsetSignatureOffset, kPlaceOffsetSignatureSize);
    Bytes trailer(kPackTrailerSize);
    MakePackTrailer(imageOffset).Pack(trailer.data());
    if (!WriteWhole(output, {&program, &block, &image, &trailer})) return Fail("cannot write " + output);
    return 0;
}

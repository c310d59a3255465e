// Test support for tovrin-inspect: identity records, the program to pack,
// packed files made by tovrin-pack, DOSROMs staged by the utility's own code,
// runs of the tool and the reading of its JSON with python3.
#ifndef TOVRIN_TESTS_INSPECT_INSPECT_FIXTURE_H
#define TOVRIN_TESTS_INSPECT_INSPECT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/pack_format.h"
#include "app/staging.h"
#include "firmware/bios_id_record.h"
#include "record/le.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/subprocess.h"

struct RecordSpec {
    const char* model = "TVR-B450 GAMING";
    uint8_t major = 1;
    uint8_t minor = 70;
    char phase = 'P';
    char revision = '0';
    uint16_t year = 2021;
    uint8_t month = 3;
    uint8_t day = 3;
    const char* tag = "AB12C";
    uint8_t minMajor = 1;
    uint8_t minMinor = 50;
    bool goodSum = true;
};

inline Bytes IdRecord(const RecordSpec& s = RecordSpec()) {
    BiosIdRecord r{};
    memcpy(r.signature, kBiosIdSignature, kBiosIdSignatureSize);
    r.version = 2;
    r.size = 64;
    memcpy(r.modelName, s.model, strnlen(s.model, kModelNameSize));
    r.phaseCode = static_cast<uint8_t>(s.phase);
    r.majorVersion = s.major;
    r.minorVersion = s.minor;
    r.revision = static_cast<uint8_t>(s.revision);
    r.year = s.year;
    r.month = s.month;
    r.day = s.day;
    memcpy(r.tag, s.tag, strnlen(s.tag, kTagSize));
    r.minMajor = s.minMajor;
    r.minMinor = s.minMinor;
    r.SetCheckSum();
    if (!s.goodSum) r.checkSum = static_cast<uint8_t>(r.checkSum + 1);
    Bytes bytes(kBiosIdRecordSize);
    r.Pack(bytes.data());
    return bytes;
}

// Offset of `what` in `bytes` from `from`; npos when absent.
inline size_t FindBytes(const Bytes& bytes, const Bytes& what, size_t from = 0) {
    auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                          what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

inline std::string HexText(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
    return text;
}

// A scratch folder with the program to pack (TOVRIN.EXE once the DOS build
// has made it, else a small DOS program that carries the template) and helpers to make and inspect
// files in it.
class InspectTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        programPath_ = dir_ / "TOVRIN.EXE";
        if (FileExists(TOVRIN_DOS_PROGRAM)) {
            WriteBytes(programPath_, ReadBytes(TOVRIN_DOS_PROGRAM));
        } else {
            Bytes program = AsDosProgram(Bytes(1024, 0));
            Plant(program, 512, Bytes(kPlaceOffsetTemplate, kPlaceOffsetTemplate + kPlaceOffsetSize));
            WriteBytes(programPath_, program);
        }
        program_ = ReadBytes(programPath_);
        ASSERT_FALSE(program_.empty());
    }

    std::string Path(const std::string& name) const { return dir_ / name; }
    const Bytes& Program() const { return program_; }

    // Where the program's template lies: its one copy of signature and label.
    size_t TemplateOffset() const {
        Bytes shape(kPlaceOffsetTemplate, kPlaceOffsetTemplate + kPlaceOffsetSignatureSize);
        for (size_t at = FindBytes(program_, shape); at != std::string::npos; at = FindBytes(program_, shape, at + 1)) {
            if (memcmp(&program_[at + kPlaceOffsetLabelOffset], kPlaceOffsetTemplate + kPlaceOffsetLabelOffset,
                       kPlaceOffsetLabelSize) == 0) {
                return at;
            }
        }
        return std::string::npos;
    }

    RunResult Run(const std::vector<std::string>& args) const { return RunProgram(args, dir_.Path(), dir_.Path()); }

    // tovrin-inspect with these arguments.
    RunResult Inspect(std::vector<std::string> args) const {
        args.insert(args.begin(), TOVRIN_INSPECT);
        return Run(args);
    }

    std::string Write(const std::string& name, const Bytes& bytes) const {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
    std::string WriteText(const std::string& name, const std::string& text) const {
        return Write(name, Bytes(text.begin(), text.end()));
    }

    // The packed file made by tovrin-pack from the program and `image`.
    std::string Pack(const std::string& name, const Bytes& image) {
        std::string imagePath = Write(name + ".img", image);
        RunResult r = Run({TOVRIN_PACK, programPath_, imagePath, "-o", Path(name)});
        EXPECT_EQ(r.status, 0) << r.err;
        return Path(name);
    }

    // DOSROM as the utility stages it, in a folder of its own.
    std::string StageDosrom(const std::string& folder, const std::string& imagePath, bool romMode) {
        std::filesystem::create_directory(Path(folder));
        std::string dosrom = Path(folder) + "/DOSROM";
        FILE* image = fopen(imagePath.c_str(), "rb");
        EXPECT_NE(image, nullptr);
        if (image == nullptr) return dosrom;
        uint32_t size = static_cast<uint32_t>(ReadBytes(imagePath).size());
        if (romMode) {
            Place_Offset record = Place_Offset::Unpack(kPlaceOffsetTemplate);
            EXPECT_TRUE(StageRomFile(image, size, String(dosrom.c_str()), record));
        } else {
            EXPECT_TRUE(StagePackedFile(image, size, String(dosrom.c_str())));
        }
        fclose(image);
        return dosrom;
    }

    // Runs python3 on the tool's JSON output: `script` reads the document
    // as `d` and prints what the test compares.
    std::string Python(const std::string& json, const std::string& script) {
        std::string jsonPath = WriteText("out.json", json);
        std::string program = "import json,sys\nd = json.load(open(sys.argv[1], encoding='ascii'))\n" + script;
        RunResult r = Run({"/usr/bin/python3", "-c", program, jsonPath});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

private:
    ScratchFolder dir_;
    std::string programPath_;
    Bytes program_;
};

#endif

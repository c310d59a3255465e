// Test support for tovrin-inspect: the program to pack, packed files made by
// tovrin-pack, DOSROMs as the utility stages them, runs of the tool and the
// reading of its JSON with python3.
#ifndef TOVRIN_TESTS_INSPECT_INSPECT_FIXTURE_H
#define TOVRIN_TESTS_INSPECT_INSPECT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/pack_format.h"
#include "tests/support/files.h"
#include "tests/support/records.h"  // IdRecord
#include "tests/support/subprocess.h"
#include "tests/support/utility_records.h"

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
            Plant(program, 512, PlaceOffsetRecord(0));
            WriteBytes(programPath_, program);
        }
        program_ = ReadBytes(programPath_);
        ASSERT_FALSE(program_.empty());
    }

    std::string Path(const std::string& name) const { return dir_ / name; }
    const Bytes& Program() const { return program_; }

    // Where the program's template lies: its one copy of signature and label.
    size_t TemplateOffset() const {
        const Bytes record = PlaceOffsetRecord(0);
        const Bytes shape(record.begin(), record.begin() + 8);
        for (size_t at = FindBytes(program_, shape); at != std::string::npos; at = FindBytes(program_, shape, at + 1)) {
            if (at + record.size() <= program_.size() && memcmp(&program_[at + 12], &record[12], 12) == 0) {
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

    // DOSROM as the utility stages it (the e2e tests hold the utility to the
    // same model), in a folder of its own.
    std::string StageDosrom(const std::string& folder, const std::string& imagePath, bool romMode) {
        std::filesystem::create_directory(Path(folder));
        std::string dosrom = Path(folder) + "/DOSROM";
        EXPECT_TRUE(FileExists(imagePath)) << imagePath;
        const Bytes image = ReadBytes(imagePath);
        WriteBytes(dosrom, romMode ? ExpectedRomDosrom(image) : image);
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

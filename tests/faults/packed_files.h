// The files of a whole run on a packed file: a sample image packed with the
// 1 KB stand-in program (natively) or with TOVRIN.EXE itself (--cpu).
#ifndef TOVRIN_TESTS_FAULTS_PACKED_FILES_H
#define TOVRIN_TESTS_FAULTS_PACKED_FILES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/subprocess.h"
#include "tests/support/utility_records.h"

// A host tool run in `work` that must succeed; its status.
inline int RunTool(const std::vector<std::string>& argv, const std::string& work) {
    RunResult r = RunHostProgram(argv, work);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
    return r.status;
}

struct PackedFiles {
    Bytes image;
    Bytes packed;
    uint32_t imageOffset = 0;  // of the image in the packed file
};

// Makes work/image.bin (imageSize bytes) and work/packed.bin from it with
// `program` (a stand-in made as work/PROGRAM.EXE when it is empty); false
// when a tool failed.
inline bool MakePackedFiles(const std::string& work, uint32_t imageSize, std::string program, PackedFiles& files) {
    if (RunTool({TOVRIN_MKIMAGE, "--size", std::to_string(imageSize), "-o", work + "/image.bin"}, work) != 0) {
        return false;
    }
    if (program.empty()) {
        program = work + "/PROGRAM.EXE";
        if (RunTool({TOVRIN_PACK, "--stand-in", "-o", program}, work) != 0) return false;
    }
    if (RunTool({TOVRIN_PACK, "--allow-stand-in", program, work + "/image.bin", "-o", work + "/packed.bin"}, work) !=
        0) {
        return false;
    }
    files.image = ReadBytes(work + "/image.bin");
    files.packed = ReadBytes(work + "/packed.bin");
    files.imageOffset = static_cast<uint32_t>(files.packed.size() - layout::kPackTrailer - files.image.size());
    return true;
}

#endif

// Writes the fake root of a board profile that `tovrin-capture --root`
// reads, as Linux on that board would show it (scripts/readme_examples.sh
// captures the default board from it).
//   board_root PROFILE ROOT
#include <stdio.h>

#include <filesystem>
#include <string>

#include "tests/capture/board_root.h"
#include "tests/support/file_io.h"  // ReadBytes

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: board_root PROFILE ROOT\n");
        return 2;
    }
    const Bytes text = ReadBytes(argv[1]);
    std::string error;
    const std::string folder = std::filesystem::path(argv[1]).parent_path().string();
    if (!DumpBoardRoot(std::string(text.begin(), text.end()), folder.empty() ? "." : folder, argv[2], error)) {
        fprintf(stderr, "board_root: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}

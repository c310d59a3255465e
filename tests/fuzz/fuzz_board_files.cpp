// Fuzz target: the loaders of tovrin-vm's input files, the board profile and
// the NVRAM file. A file either loads or is refused with one line (which the
// tool writes before it ends with status 2); a profile that loads makes a
// board, and an NVRAM file that loads is saved as a file that loads to the
// same store.
//
// Input: a selector byte (bit 0: an NVRAM file, else a board profile), then
// the file's text. A profile's [[memory]] files are looked for beside it,
// where "dump.bin" (16 bytes) lies.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

// A one-line message, as the tool writes it; what else it was goes to the log.
bool IsOneLine(const std::string& text) {
    if (!text.empty() && text.find('\n') == std::string::npos) return true;
    fprintf(stderr, "the message: \"%s\"\n", text.c_str());
    return false;
}

const std::string& Folder() {
    static const std::string* folder = [] {
        auto* path = new std::string(FuzzScratchFolder());
        WriteFuzzFile(*path + "/dump.bin", std::vector<uint8_t>(16, 0x5A));
        return path;
    }();
    return *folder;
}

void CheckProfile(const std::vector<uint8_t>& text) {
    if (NamesOtherFolders(std::string(text.begin(), text.end()))) return;
    const std::string path = Folder() + "/board.toml";
    WriteFuzzFile(path, text);
    vboard::Profile profile;
    std::string error;
    if (!vboard::LoadProfileFile(path, profile, error)) {
        FUZZ_CHECK(IsOneLine(error));
        return;
    }
    // The board refuses (throws) only what the loader refuses.
    std::string why;
    FUZZ_CHECK(vboard::CheckProfile(profile, why));
    vboard::Board board(profile);
}

void CheckNvram(const std::vector<uint8_t>& text) {
    vboard::NvramStore store;
    std::string error;
    if (!store.LoadText(std::string(text.begin(), text.end()), error)) {
        FUZZ_CHECK(IsOneLine(error));
        FUZZ_CHECK(store.Variables().empty());
        return;
    }
    const std::string saved = store.SaveText();
    vboard::NvramStore again;
    FUZZ_CHECK(again.LoadText(saved, error));
    FUZZ_CHECK(again.SaveText() == saved);
    FUZZ_CHECK(again.Variables().size() == store.Variables().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool nvram = in.U8() & 0x01;
    const std::vector<uint8_t> text = in.Rest();
    if (nvram) {
        CheckNvram(text);
    } else {
        CheckProfile(text);
    }
    return 0;
}

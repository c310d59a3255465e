// Fuzz target: tovrin-capture's reading of a machine root (DIR/dev/mem and
// the tables of DIR/sys/firmware/acpi/tables/) made from the input. A
// machine is either refused with one line, or captured as a profile that
// the board-profile loader takes back and a board can be built from.
//
// Input: records up to the end, each a kind byte, then
//   even kind: [address: 4][length: 2][bytes], bytes of dev/mem at address
//              modulo 256 MB (memory ends with the last byte planted);
//   odd kind:  [name length: 1][name][length: 2][bytes], an exported table
//              ('/' and NUL in the name become '_').
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tools/tovrin-capture/capture.h"
#include "tools/tovrin-capture/machine_root.h"
#include "tools/tovrin-capture/profile_file.h"
#include "vboard/board.h"
#include "vboard/profile.h"

namespace {

constexpr uint32_t kMemorySpan = 0x10000000;
constexpr uint32_t kMaxPiece = 0x2000;

bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

std::string TableName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

// Removes what `folder` holds; the folder stays.
void EmptyFolder(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// The folder `path`, made at the first call, emptied at each later one.
void MakeEmptyFolder(const std::string& path, bool& made) {
    if (made) {
        EmptyFolder(path);
    } else {
        std::filesystem::create_directories(path);
        made = true;
    }
}

// The root folder holding what the input describes, and nothing else: its
// folders are made once; each input empties the tables' folder and rewrites
// dev/mem.
std::string MakeRoot(FuzzInput& in) {
    static bool made = false;
    const std::string root = FuzzScratchFolder() + "/root";
    const std::string tables = root + "/sys/firmware/acpi/tables";
    if (!made) std::filesystem::create_directories(root + "/dev");
    MakeEmptyFolder(tables, made);
    int mem = open((root + "/dev/mem").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(mem >= 0);
    while (!in.Empty()) {
        const uint8_t kind = in.U8();
        if (kind & 1) {
            const std::string name = TableName(in.ShortText());
            WriteFuzzFile(tables + "/" + name, in.Bytes(in.U16() % (kMaxPiece + 1)));
        } else {
            const uint32_t address = in.U32() % kMemorySpan;
            const std::vector<uint8_t> bytes = in.Bytes(in.U16() % (kMaxPiece + 1));
            if (bytes.empty()) continue;
            FUZZ_CHECK(pwrite(mem, bytes.data(), bytes.size(), address) == static_cast<ssize_t>(bytes.size()));
        }
    }
    FUZZ_CHECK(close(mem) == 0);
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string root = MakeRoot(in);

    capture::MachineRoot machine(root);
    capture::Capture result;
    std::string error;
    if (!capture::CaptureMachine(machine, result, error)) {
        // The tool stops with this line (status 2).
        FUZZ_CHECK(IsOneLine(error));
        return 0;
    }
    FUZZ_CHECK(!result.dumps.empty());

    // What tovrin-vm --board reads of it.
    const std::string out = FuzzScratchFolder() + "/out";
    static bool outMade = false;
    MakeEmptyFolder(out, outMade);
    const std::string profilePath = out + "/board.toml";
    std::vector<std::string> inputs = {machine.MemoryPath()};
    for (const auto& table : machine.SysfsTables()) inputs.push_back(machine.SysfsPath() + table.first);
    FUZZ_CHECK(capture::WriteCapture(profilePath, result, "Fuzzed machine.", inputs, machine.SysfsPath(), error));
    vboard::Profile profile;
    if (!vboard::LoadProfileFile(profilePath, profile, error)) {
        fprintf(stderr, "the captured profile does not load: %s\n", error.c_str());
        FUZZ_CHECK(!"a captured profile that loads");
    }
    vboard::Board board(profile);
    return 0;
}

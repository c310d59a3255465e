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
// Inputs stay below 126 KB (tests/fuzz/options/fuzz_capture): ASan gives a
// larger block a mapping of its own, and libFuzzer copies every input. The
// seeds plant the firmware region without its runs of zero bytes.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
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

// The root folder holding what the input describes, and nothing else. Its
// folders are made and dev/mem and the tables folder opened once. Each input
// plants its bytes in dev/mem straight from the input over zeros where the
// last one planted others (the file keeps its pages, so that planting anew at
// the same places costs no fresh pages) and cuts the file after the last of
// them; it writes each of its tables once (the last record of a name is the
// one that counts) over the file of that name, and removes the last input's
// other tables (no listing of the folder). What is kept from input to input
// keeps its storage, so that an input frees what it allocates (libFuzzer
// runs a leak check after every input that does not).
std::string MakeRoot(FuzzInput& in) {
    struct Piece {
        uint32_t address;
        FuzzInput::Span bytes;
    };
    static const std::string root = FuzzScratchFolder() + "/root";
    static const std::string tables = root + "/sys/firmware/acpi/tables";
    static const int mem = [] {
        std::filesystem::create_directories(root + "/dev");
        std::filesystem::create_directories(tables);
        return open((root + "/dev/mem").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    }();
    static const int tablesFolder = open(tables.c_str(), O_RDONLY | O_DIRECTORY);
    static const std::vector<uint8_t> zeros(kMaxPiece, 0);
    static std::vector<Piece> pieces;
    static std::vector<std::pair<uint32_t, uint32_t>> lastPieces;  // address, size
    static std::vector<std::string> lastTables;                    // the first lastTableCount are in the folder
    static size_t lastTableCount = 0;
    struct stat st;
    FUZZ_CHECK(mem >= 0 && tablesFolder >= 0 && fstat(mem, &st) == 0 && st.st_nlink > 0);
    pieces.clear();
    std::map<std::string, FuzzInput::Span> given;
    while (!in.Empty()) {
        const uint8_t kind = in.U8();
        if (kind & 1) {
            const std::string name = TableName(in.ShortText());
            given[name] = in.View(in.U16() % (kMaxPiece + 1));
        } else {
            const uint32_t address = in.U32() % kMemorySpan;
            const FuzzInput::Span bytes = in.View(in.U16() % (kMaxPiece + 1));
            if (bytes.size != 0) pieces.push_back({address, bytes});
        }
    }
    // Zeros where the last input planted, unless a piece of this one starts
    // there and covers it.
    for (size_t i = 0; i < lastPieces.size(); ++i) {
        const auto [address, size] = lastPieces[i];
        const bool covered = i < pieces.size() && pieces[i].address == address && pieces[i].bytes.size >= size;
        if (!covered) FUZZ_CHECK(pwrite(mem, zeros.data(), size, address) == static_cast<ssize_t>(size));
    }
    lastPieces.clear();
    uint64_t end = 0;
    for (const Piece& piece : pieces) {
        const FuzzInput::Span& bytes = piece.bytes;
        FUZZ_CHECK(pwrite(mem, bytes.data, bytes.size, piece.address) == static_cast<ssize_t>(bytes.size));
        lastPieces.push_back({piece.address, static_cast<uint32_t>(bytes.size)});
        end = std::max<uint64_t>(end, piece.address + bytes.size);
    }
    FUZZ_CHECK(ftruncate(mem, static_cast<off_t>(end)) == 0);
    for (size_t i = 0; i < lastTableCount; ++i) {
        if (given.count(lastTables[i]) == 0) FUZZ_CHECK(unlinkat(tablesFolder, lastTables[i].c_str(), 0) == 0);
    }
    lastTableCount = 0;
    for (const auto& [name, bytes] : given) {
        const int fd = openat(tablesFolder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        FUZZ_CHECK(fd >= 0);
        WriteFuzzBytes(fd, bytes.data, bytes.size);
        FUZZ_CHECK(close(fd) == 0);
        if (lastTableCount == lastTables.size()) lastTables.emplace_back();
        lastTables[lastTableCount++].assign(name);
    }
    return root;
}

// Removes the files that WriteCapture wrote: the profile and its dumps (two
// dumps at one address, the region and a table that begins with it, share
// a file).
void RemoveCapture(const std::string& profilePath, const capture::Capture& result) {
    FUZZ_CHECK(unlink(profilePath.c_str()) == 0);
    const std::string folder = profilePath.substr(0, profilePath.rfind('/') + 1);
    const std::vector<std::string> names = capture::DumpNames(profilePath, result);
    for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
        FUZZ_CHECK(unlink((folder + name).c_str()) == 0);
    }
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

    // What tovrin-vm --board reads of it, in a folder that each input leaves
    // empty.
    static const std::string out = [] {
        const std::string folder = FuzzScratchFolder() + "/out";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    const std::string profilePath = out + "/board.toml";
    std::vector<std::string> inputs = {machine.MemoryPath()};
    for (const auto& table : machine.SysfsTables()) inputs.push_back(machine.SysfsPath() + table.first);
    FUZZ_CHECK(capture::WriteCapture(profilePath, result, "Fuzzed machine.", inputs, machine.SysfsPath(), error));
    vboard::Profile profile;
    if (!vboard::LoadProfileFile(profilePath, profile, error)) {
        fprintf(stderr, "the captured profile does not load: %s\n", error.c_str());
        FUZZ_CHECK(!"a captured profile that loads");
    }
    vboard::Board board(std::move(profile));
    RemoveCapture(profilePath, result);
    return 0;
}

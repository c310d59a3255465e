// Fuzz target: CommandLine and the path functions (ResolveImagePath,
// MakeStagingPath, MakeRequestPath, BuildFlashRequest) on arbitrary
// arguments. The input is argv: NUL-separated texts, argv[0] first.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/flash_request.h"
#include "app/staging.h"
#include "app/utility_options.h"
#include "tests/support/bytes.h"  // Le16At, Le32At
#include "tests/fuzz/fuzz_input.h"
#include "text/string.h"

namespace {

// More than the 16 slots the list makes at least.
constexpr size_t kMaxArguments = 40;

// Each text is tried as a whole option, as a prefix and as a piece of an argument, so "/ROM:" goes
// through the exact lookup too.
const char* const kOptions[] = {"/ALL", "/C", "/X", "/ME", "/S", "/GBE", "/HOLE", "/QEL", "/NR", "/?", "/ROM:"};

// Folds ASCII a to z only; other bytes, those above 0x7F included, stay as they are whatever the
// locale.
std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The lookups' rules over the arguments as typed (each cut at its NUL).
int ModelIndexOfOption(const std::vector<std::string>& args, const std::string& option) {
    // The first match wins, so a repeated option gives its lowest index. Index 0 is the argument
    // after the program name.
    for (size_t i = 0; i < args.size(); ++i) {
        if (Upper(args[i]) == Upper(option)) return static_cast<int>(i);
    }
    return -1;
}

int ModelIndexOfPrefix(const std::vector<std::string>& args, const std::string& prefix) {
    for (size_t i = 0; i < args.size(); ++i) {
        // compare() takes at most prefix.size() characters of the argument: "/rom:a.bin" matches
        // "/ROM:" on its first five, while "/RO" is too short to be equal.
        if (!args[i].empty() && Upper(args[i]).compare(0, prefix.size(), Upper(prefix)) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Runs the path functions as a chain, each fed with the result before it: image path, staging
// path, request path, then the record that carries the request path.
void CheckPaths(const char* program, CommandLine& commandLine, const std::vector<std::string>& args) {
    bool romGiven = commandLine.IndexOfPrefix("/ROM:") != -1;
    String imagePath = ResolveImagePath(program, commandLine, romGiven);
    FUZZ_CHECK(imagePath.TextLength() <= imagePath.Length());

    String stagingPath = MakeStagingPath(imagePath);
    std::string staging = stagingPath.CStr();
    // DOSROM always lands in a folder: the image's, or the root.
    FUZZ_CHECK(staging.size() >= 7 && staging.compare(staging.size() - 7, 7, "\\DOSROM") == 0);
    std::string image = imagePath.CStr();
    // For "C:\UTIL\BIOS.ROM" the folder is "C:\UTIL" and the staging path "C:\UTIL\DOSROM". An
    // image path with no backslash leaves the folder empty, which gives "\DOSROM".
    size_t slash = image.rfind('\\');
    std::string folder = slash == std::string::npos ? std::string() : image.substr(0, slash);
    // The image path as text; a String cut at its stored limit may differ.
    if (image.size() + 7 <= static_cast<size_t>(String::kMaxLength)) FUZZ_CHECK(staging == folder + "\\DOSROM");

    if (romGiven) {
        int index = ModelIndexOfPrefix(args, "/ROM:");
        FUZZ_CHECK(index >= 0);
    }

    String requestPath = MakeRequestPath(stagingPath);
    std::string request = requestPath.CStr();
    // Folding again changes nothing, so no lower-case ASCII letter is left in the request path.
    FUZZ_CHECK(Upper(request) == request);

    UtilityOptions options;
    options.qtAging = commandLine.HasOption("/C");
    options.allFlags = commandLine.HasOption("/ALL");
    // /ALL turns noCheck on even when /X is absent.
    options.noCheck = commandLine.HasOption("/X") || options.allFlags;
    // Repeats the argument count in all four bytes: 3 arguments give 0x03030303. At most 40
    // arguments keep the product within 32 bits.
    uint32_t imageOffset = static_cast<uint32_t>(args.size()) * 0x01010101u;
    uint32_t length = 0;
    // The record comes back as an array that this function owns and frees with delete[] below.
    uint8_t* record = BuildFlashRequest(options, imageOffset, requestPath, length);
    FUZZ_CHECK(record != nullptr);
    // The stored length, not the text length, sizes the record: each stored character takes two
    // bytes.
    uint32_t n = static_cast<uint32_t>(requestPath.Length());
    FUZZ_CHECK(length == kFlashRequestHeaderSize + 2 * n);
    FUZZ_CHECK(record[kFlashRequestVersionOffset] == kFlashRequestVersion);
    // The field is one byte, so only the low byte of the length is compared: 300 (0x12C) would be
    // held as 0x2C.
    FUZZ_CHECK(record[kFlashRequestTotalSizeOffset] == static_cast<uint8_t>(length));
    FUZZ_CHECK(Le32At(record + kFlashRequestImageOffsetOffset) == imageOffset);
    FUZZ_CHECK(Le16At(record + kFlashRequestFlagsOffset) == FlashRequestFlags(options));
    for (uint32_t i = 0; i < n; ++i) {
        // Low bytes must match the path only within its text; the high byte below must be zero for
        // every stored character.
        FUZZ_CHECK(record[kFlashRequestPathOffset + 2 * i] == static_cast<uint8_t>(requestPath.CStr()[i]) ||
                   i >= static_cast<uint32_t>(requestPath.TextLength()));
        FUZZ_CHECK(record[kFlashRequestPathOffset + 2 * i + 1] == 0);
    }
    delete[] record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    std::vector<std::string> texts;
    while (!in.Empty() && texts.size() < kMaxArguments + 1) texts.push_back(in.TextToNul());
    // An empty input yields no texts, yet argv[0] must exist and texts.begin() + 1 must be valid.
    if (texts.empty()) texts.push_back("C:\\UTIL\\FLASH.EXE");

    // Holds pointers into the strings of texts, which must therefore stay unchanged while argv is
    // in use.
    std::vector<const char*> argv;
    for (const std::string& t : texts) argv.push_back(t.c_str());
    argv.push_back(nullptr);
    int argc = static_cast<int>(texts.size());
    std::vector<std::string> args(texts.begin() + 1, texts.end());

    CommandLine commandLine(argc, argv.data());
    FUZZ_CHECK(commandLine.IsComplete());
    FUZZ_CHECK(commandLine.ArgumentCount() == argc - 1);
    for (const char* option : kOptions) {
        FUZZ_CHECK(commandLine.IndexOfOption(option) == ModelIndexOfOption(args, option));
        FUZZ_CHECK(commandLine.HasOption(option) == (ModelIndexOfOption(args, option) != -1));
        FUZZ_CHECK(commandLine.IndexOfPrefix(option) == ModelIndexOfPrefix(args, option));
        // These two lookups have no model here, so only their range is checked: -1 or a valid
        // argument index.
        int index = commandLine.IndexContaining(option);
        FUZZ_CHECK(index >= -1 && index < argc - 1);
        index = commandLine.IndexNotContaining(option);
        FUZZ_CHECK(index >= -1 && index < argc - 1);
        String whole = commandLine.ArgumentWithPrefix(option);
        FUZZ_CHECK(whole.TextLength() <= whole.Length());
    }
    // A lookup with one of the arguments themselves as the text.
    if (!args.empty()) {
        // With 5 arguments this is index 2. An equal argument earlier in the list is the one both
        // sides must report.
        const std::string& probe = args[args.size() / 2];
        FUZZ_CHECK(commandLine.IndexOfOption(probe.c_str()) == ModelIndexOfOption(args, probe));
    }

    CheckPaths(argv[0], commandLine, args);
    return 0;
}

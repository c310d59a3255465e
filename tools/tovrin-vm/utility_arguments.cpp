// What the utility makes of its arguments, mirrored for tovrin-vm's checks
// and warnings.
#include "utility_arguments.h"

#include <strings.h>

const char* const kUtilitySwitches[] = {"/C",   "/X", "/ME", "/ALL", "/GBE",   "/HOLE",
                                        "/QEL", "/S", "/NR", "/?",   "/CANCEL"};
const size_t kUtilitySwitchCount = sizeof kUtilitySwitches / sizeof kUtilitySwitches[0];

namespace {

constexpr char kRomPrefix[] = "/ROM:";
constexpr size_t kRomPrefixSize = sizeof kRomPrefix - 1;

bool IsSwitch(const std::string& argument) {
    for (size_t i = 0; i < kUtilitySwitchCount; ++i) {
        if (strcasecmp(argument.c_str(), kUtilitySwitches[i]) == 0) return true;
    }
    return false;
}

bool IsRom(const std::string& argument) { return strncasecmp(argument.c_str(), kRomPrefix, kRomPrefixSize) == 0; }

// The text before the last "\", empty when there is none.
std::string BeforeLastBackslash(const std::string& path) {
    size_t at = path.rfind('\\');
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

}  // namespace

bool HasArgument(const std::vector<std::string>& arguments, const char* option) {
    for (const std::string& a : arguments) {
        if (strcasecmp(a.c_str(), option) == 0) return true;
    }
    return false;
}

std::vector<IgnoredArgument> IgnoredArguments(const std::vector<std::string>& arguments) {
    std::vector<IgnoredArgument> ignored;
    const int rom = RomArgumentIndex(arguments);
    const bool cancel = Cancels(arguments);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Beside /CANCEL only /S counts.
        if (cancel && strcasecmp(a.c_str(), "/CANCEL") != 0 && strcasecmp(a.c_str(), "/S") != 0) {
            ignored.push_back({a, "ignored with /CANCEL"});
            continue;
        }
        if (IsSwitch(a) || static_cast<int>(i) == rom) continue;
        ignored.push_back({a, IsRom(a) ? "only the first /ROM: counts" : "not one of its options"});
    }
    return ignored;
}

bool Cancels(const std::vector<std::string>& arguments) {
    return HasArgument(arguments, "/CANCEL") && !HasArgument(arguments, "/?");
}

int RomArgumentIndex(const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (IsRom(arguments[i])) return static_cast<int>(i);
    }
    return -1;
}

std::string ImageDosPath(const std::string& dosProgram, const std::vector<std::string>& arguments) {
    const int rom = RomArgumentIndex(arguments);
    if (rom < 0) return dosProgram;
    const std::string name = arguments[static_cast<size_t>(rom)].substr(kRomPrefixSize);
    if (name.find(':') != std::string::npos) return name;
    return BeforeLastBackslash(dosProgram) + "\\" + name;
}

std::string DosromDosPath(const std::string& imageDosPath) { return BeforeLastBackslash(imageDosPath) + "\\DOSROM"; }

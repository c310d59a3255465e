// tovrin-inspect: says what a packed file, DOSROM, flash image or NVRAM file
// holds, as the utility and the firmware would read it, and what is wrong.
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/common/cli.h"
#include "tools/common/streams.h"
#include "tools/common/tool_common.h"
#include "tools/tovrin-inspect/inspect.h"
#include "tools/tovrin-inspect/render.h"

namespace {

constexpr const char* kName = "tovrin-inspect";

const char* const kHelp =
    "Usage: tovrin-inspect [OPTION]... FILE...\n"
    "  or:  tovrin-inspect --help | --version\n"
    "\n"
    "Says what each FILE is (packed file, DOSROM of either staging mode, program\n"
    "file, plain flash image, NVRAM file) and what it holds: identity records,\n"
    "Place_Offset records, the PackTrailer, whether DOS can load the program part,\n"
    "the image's digest and whether the image agrees with it, the image's\n"
    "SHA-256, firmware variables and the flash request. A flash request and a\n"
    "DOSROM given together are held against each other: path, size, trailer and\n"
    "imageOffset. With --board, the verdict the utility's compatibility check\n"
    "would reach on each board; an image that does not agree with its digest\n"
    "also fails --expect-compatible. FILE \"-\" reads standard input.\n"
    "\n"
    "Options:\n"
    "      --json                 write one JSON document instead of text; its\n"
    "                             \"status\" is the exit status\n"
    "      --board FILE|DIR       a board profile (TOML) for a compatibility verdict,\n"
    "                             or a folder: each *.toml profile in it (any case;\n"
    "                             not in sub-folders); repeatable\n"
    "      --expect-compatible    exit status 1 unless every flash image or packed\n"
    "                             file is compatible with every --board\n"
    "      --expect-refused FILE  a board profile that must refuse every flash image\n"
    "                             or packed file: exit status 1 when it would\n"
    "                             accept one; repeatable\n"
    "      --require-digest       exit status 1 for a packed file without a digest\n"
    "  -h, --help                 print this text and exit\n"
    "      --version              print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file consistent (the status is the worst over all files)\n"
    "  1  a problem found (a program part DOS cannot load among them), a\n"
    "     verdict that --expect-compatible or --expect-refused does not allow, a\n"
    "     packed file without a digest under --require-digest, or a gate with no\n"
    "     file it can judge\n"
    "  2  a file unreadable, empty, larger than 4 GB or of unknown kind, a bad\n"
    "     option or board profile, or standard output lost (a line on standard\n"
    "     error says which)\n";

bool HasTomlExtension(const std::string& name) {
    return name.size() > 5 && strcasecmp(name.c_str() + name.size() - 5, ".toml") == 0;
}

// A dump a captured profile in the folder plants, named after it and its
// address ("board.E0000.bin" beside "board.toml").
bool IsDumpOf(const std::string& name, const std::set<std::string>& stems) {
    if (name.size() <= 4 || strcasecmp(name.c_str() + name.size() - 4, ".bin") != 0) return false;
    const std::string rest = name.substr(0, name.size() - 4);
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) return false;
    if (rest.find_first_not_of("0123456789ABCDEFabcdef", dot + 1) != std::string::npos) return false;
    return stems.count(rest.substr(0, dot)) != 0;
}

// The profiles a --board or --expect-refused argument names: the file, or
// each *.toml file in the folder (any case), by name. What else the folder
// holds gets a line on standard error, but for the dumps its profiles plant.
bool ExpandBoards(const std::string& arg, std::vector<std::string>& paths, std::string& why) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        paths.push_back(arg);
        return true;
    }
    std::vector<std::string> found;
    std::vector<std::pair<std::string, bool>> others;  // path, is a folder
    std::set<std::string> stems;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (HasTomlExtension(name) && entry.is_regular_file(kind)) {
            found.push_back(entry.path().string());
            stems.insert(name.substr(0, name.size() - 5));
        } else {
            others.push_back({entry.path().string(), entry.is_directory(kind)});
        }
    }
    if (error) {
        why = arg + ": " + error.message();
        return false;
    }
    if (found.empty()) {
        why = arg + ": a folder that holds no board profile (*.toml)";
        return false;
    }
    std::sort(found.begin(), found.end());
    std::sort(others.begin(), others.end());
    for (const auto& [path, folder] : others) {
        if (IsDumpOf(std::filesystem::path(path).filename().string(), stems)) continue;
        fprintf(stderr, "%s: %s: %s\n", kName, path.c_str(),
                folder ? "a folder, not read (the profiles of a --board folder are its own *.toml files)"
                       : "no board profile (*.toml), not read");
    }
    paths.insert(paths.end(), found.begin(), found.end());
    return true;
}

bool LoadBoard(const std::string& path, std::vector<inspect::BoardIdentity>& boards, std::string& why) {
    inspect::BoardIdentity board;
    if (!tool::CheckInputFile(path, why) || !inspect::LoadBoardIdentity(path, board, why)) {
        why = path + ": " + why;
        return false;
    }
    boards.push_back(board);
    return true;
}

// What the gate asks of the files.
struct GateOptions {
    bool expectCompatible = false;
    bool expectRefused = false;
    bool requireDigest = false;
};

// A gate option with no file it can judge fails: a wrong path must not pass.
int NothingToJudge(const std::vector<inspect::FileReport>& reports, const GateOptions& gate) {
    const bool images = std::any_of(reports.begin(), reports.end(), inspect::HoldsImage);
    const bool packed = std::any_of(reports.begin(), reports.end(),
                                    [](const inspect::FileReport& r) { return inspect::IsPackedKind(r.kind); });
    int status = 0;
    for (const auto& [given, option, judged, what] :
         {std::make_tuple(gate.expectCompatible, "--expect-compatible", images, "flash image or packed file"),
          std::make_tuple(gate.expectRefused, "--expect-refused", images, "flash image or packed file"),
          std::make_tuple(gate.requireDigest, "--require-digest", packed, "packed file")}) {
        if (!given || judged) continue;
        fprintf(stderr, "%s: %s: no FILE is a %s, so the gate judges nothing\n", kName, option, what);
        status = 1;
    }
    return status;
}

// A line on standard error for each verdict the gate does not allow; the
// status it raises the exit status to.
int Gate(const std::vector<inspect::FileReport>& reports, const std::vector<inspect::BoardIdentity>& boards,
         size_t firstRefused, const GateOptions& gate) {
    const bool expectCompatible = gate.expectCompatible;
    int status = NothingToJudge(reports, gate);
    for (const inspect::FileReport& r : reports) {
        const std::string name = tool::InputName(r.path);
        if (gate.requireDigest && inspect::PackedWithoutDigest(r)) {
            fprintf(stderr, "%s: %s: a packed file without a digest (--require-digest)\n", kName, name.c_str());
            status = 1;
        }
        if (expectCompatible && inspect::DigestDisagrees(r)) {
            fprintf(stderr, "%s: %s: %s (--expect-compatible)\n", kName, name.c_str(),
                    r.digest->damaged ? "the 25-byte block ahead of the image is damaged"
                                      : "the image does not agree with its digest");
            status = 1;
        }
        for (size_t i = 0; i < r.verdicts.size() && i < boards.size(); ++i) {
            const bool compatible = r.verdicts[i] == inspect::Verdict::kCompatible;
            if (i < firstRefused && expectCompatible && !compatible) {
                fprintf(stderr, "%s: %s: %s on board %s (--expect-compatible)\n", kName,
                        tool::InputName(r.path).c_str(), inspect::VerdictName(r.verdicts[i]), boards[i].path.c_str());
                status = 1;
            } else if (i >= firstRefused && compatible) {
                fprintf(stderr, "%s: %s: compatible on board %s (--expect-refused)\n", kName,
                        tool::InputName(r.path).c_str(), boards[i].path.c_str());
                status = 1;
            }
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool::AsksForHelp(argc, argv)) return tool::PrintHelp(kName, kHelp);
    CLI::App app{"", kName};
    app.set_help_flag();
    std::vector<std::string> paths;
    std::vector<std::string> boardArgs;
    std::vector<std::string> refusedArgs;
    bool json = false;
    GateOptions gate;
    bool version = false;
    app.add_flag("--json", json);
    app.add_option("--board", boardArgs)->allow_extra_args(false);
    app.add_flag("--expect-compatible", gate.expectCompatible);
    app.add_option("--expect-refused", refusedArgs)->allow_extra_args(false);
    app.add_flag("--require-digest", gate.requireDigest);
    app.add_flag("--version", version);
    app.add_option("FILE", paths);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    if (version) return tool::PrintVersion(kName);
    if (paths.empty()) return tool::Fail(kName, "no FILE given (see tovrin-inspect --help)");
    if (gate.expectCompatible && boardArgs.empty()) return tool::Fail(kName, "--expect-compatible needs --board FILE");
    gate.expectRefused = !refusedArgs.empty();
    if (std::count(paths.begin(), paths.end(), tool::kStandardStream) > 1) {
        return tool::Fail(kName, "standard input (-) can be given once");
    }

    // The --board profiles first, then the --expect-refused ones.
    std::vector<std::string> boardPaths;
    std::vector<std::string> refusedPaths;
    std::string why;
    for (const std::string& arg : boardArgs) {
        if (!ExpandBoards(arg, boardPaths, why)) return tool::Fail(kName, why);
    }
    for (const std::string& arg : refusedArgs) {
        if (!ExpandBoards(arg, refusedPaths, why)) return tool::Fail(kName, why);
    }
    std::vector<inspect::BoardIdentity> boards;
    for (const std::string& path : boardPaths) {
        if (!LoadBoard(path, boards, why)) return tool::Fail(kName, why);
    }
    const size_t firstRefused = boards.size();
    for (const std::string& path : refusedPaths) {
        if (!LoadBoard(path, boards, why)) return tool::Fail(kName, why);
    }

    std::vector<inspect::FileReport> reports;
    for (const std::string& path : paths) {
        // A file that cannot be used gets its line on standard error and is
        // reported in the output as well.
        bool usable = tool::CheckInput(path, why);
        if (!usable) tool::Fail(kName, path + ": " + why);
        reports.push_back(inspect::InspectFile(path, boards));
        const inspect::FileReport& r = reports.back();
        if (usable && r.consistency == inspect::Consistency::kUnreadable && !r.problems.empty()) {
            tool::Fail(kName, tool::InputName(path) + ": " + r.problems.front());
        }
    }
    inspect::MatchRequestsWithDosroms(reports);
    status = std::max(static_cast<int>(inspect::Worst(reports)), Gate(reports, boards, firstRefused, gate));
    if (json) {
        inspect::WriteJson(std::cout, reports, boards, status);
    } else {
        inspect::WriteText(std::cout, reports, boards);
    }
    return tool::FinishStdout(kName, status);
}

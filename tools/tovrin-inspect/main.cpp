// tovrin-inspect: says what a packed file, DOSROM, flash image or NVRAM file
// holds, as the utility and the firmware would read it, and what is wrong.
#include <stdio.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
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
    "                             or a folder: each *.toml profile in it; repeatable\n"
    "      --expect-compatible    exit status 1 unless every flash image or packed\n"
    "                             file is compatible with every --board\n"
    "      --expect-refused FILE  a board profile that must refuse every flash image\n"
    "                             or packed file: exit status 1 when it would\n"
    "                             accept one; repeatable\n"
    "  -h, --help                 print this text and exit\n"
    "      --version              print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file consistent (the status is the worst over all files)\n"
    "  1  a problem found (a program part DOS cannot load among them), or a\n"
    "     verdict that --expect-compatible or --expect-refused does not allow\n"
    "  2  a file unreadable, empty, larger than 4 GB or of unknown kind, a bad\n"
    "     option or board profile, or standard output lost (a line on standard\n"
    "     error says which)\n";

// The profiles a --board or --expect-refused argument names: the file, or
// each *.toml file in the folder, by name.
bool ExpandBoards(const std::string& arg, std::vector<std::string>& paths, std::string& why) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        paths.push_back(arg);
        return true;
    }
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0 && entry.is_regular_file(error)) {
            found.push_back(entry.path().string());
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

// A line on standard error for each verdict the gate does not allow; the
// status it raises the exit status to.
int Gate(const std::vector<inspect::FileReport>& reports, const std::vector<inspect::BoardIdentity>& boards,
         size_t firstRefused, bool expectCompatible) {
    int status = 0;
    for (const inspect::FileReport& r : reports) {
        if (expectCompatible && inspect::DigestDisagrees(r)) {
            fprintf(stderr, "%s: %s: the image does not agree with its digest (--expect-compatible)\n", kName,
                    tool::InputName(r.path).c_str());
            status = 1;
        }
        for (size_t i = 0; i < r.verdicts.size() && i < boards.size(); ++i) {
            const bool compatible = r.verdicts[i] == inspect::Verdict::Compatible;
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
    bool expectCompatible = false;
    bool version = false;
    app.add_flag("--json", json);
    app.add_option("--board", boardArgs)->allow_extra_args(false);
    app.add_flag("--expect-compatible", expectCompatible);
    app.add_option("--expect-refused", refusedArgs)->allow_extra_args(false);
    app.add_flag("--version", version);
    app.add_option("FILE", paths);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    if (version) return tool::PrintVersion(kName);
    if (paths.empty()) return tool::Fail(kName, "no FILE given (see tovrin-inspect --help)");
    if (expectCompatible && boardArgs.empty()) return tool::Fail(kName, "--expect-compatible needs --board FILE");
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
        if (usable && r.consistency == inspect::Consistency::Unreadable && !r.problems.empty()) {
            tool::Fail(kName, tool::InputName(path) + ": " + r.problems.front());
        }
    }
    inspect::MatchRequestsWithDosroms(reports);
    status = std::max(static_cast<int>(inspect::Worst(reports)), Gate(reports, boards, firstRefused, expectCompatible));
    if (json) {
        inspect::WriteJson(std::cout, reports, boards, status);
    } else {
        inspect::WriteText(std::cout, reports, boards);
    }
    return tool::FinishStdout(kName, status);
}

// tovrin-inspect: says what a packed file, DOSROM, flash image or NVRAM file
// holds, as the utility and the firmware would read it, and what is wrong.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/cli.h"
#include "tools/common/tool_common.h"
#include "tools/tovrin-inspect/inspect.h"
#include "tools/tovrin-inspect/render.h"

namespace {

constexpr const char* kName = "tovrin-inspect";

const char* const kHelp =
    "Usage: tovrin-inspect [--json] [--board FILE [--expect-compatible]] FILE...\n"
    "  or:  tovrin-inspect --help | --version\n"
    "\n"
    "Says what each FILE is (packed file, DOSROM of either staging mode, program\n"
    "file, plain flash image, NVRAM file) and what it holds: identity records,\n"
    "Place_Offset records, the PackTrailer, the image's digest and whether the\n"
    "image agrees with it, the image's SHA-256, firmware variables and the flash\n"
    "request. A flash request and a DOSROM given together are held against each\n"
    "other: path, size, trailer and imageOffset. With --board, the verdict the\n"
    "utility's compatibility check would reach on that board; an image that does\n"
    "not agree with its digest also fails --expect-compatible.\n"
    "\n"
    "Options:\n"
    "      --json               write one JSON document instead of text\n"
    "      --board FILE         a board profile (TOML) for the compatibility verdict\n"
    "      --expect-compatible  with --board: exit status 1 unless every flash image\n"
    "                           or packed file is compatible with the board\n"
    "  -h, --help               print this text and exit\n"
    "      --version            print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file consistent (the status is the worst over all files)\n"
    "  1  a problem found (or, with --expect-compatible, a verdict other than\n"
    "     compatible)\n"
    "  2  a file unreadable or of unknown kind, a bad option or board profile,\n"
    "     or standard output lost\n";

}  // namespace

int main(int argc, char** argv) {
    if (tool::AsksForHelp(argc, argv)) return tool::PrintHelp(kName, kHelp);
    CLI::App app{"", kName};
    app.set_help_flag();
    std::vector<std::string> paths;
    std::string boardPath;
    bool json = false;
    bool expectCompatible = false;
    bool version = false;
    app.add_flag("--json", json);
    app.add_option("--board", boardPath);
    app.add_flag("--expect-compatible", expectCompatible);
    app.add_flag("--version", version);
    app.add_option("FILE", paths);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    if (version) return tool::PrintVersion(kName);
    if (paths.empty()) return tool::Fail(kName, "no FILE given (see tovrin-inspect --help)");
    if (expectCompatible && boardPath.empty()) return tool::Fail(kName, "--expect-compatible needs --board FILE");

    inspect::BoardIdentity board;
    bool haveBoard = !boardPath.empty();
    if (haveBoard) {
        std::string error;
        if (!tool::CheckInputFile(boardPath, error) || !inspect::LoadBoardIdentity(boardPath, board, error)) {
            return tool::Fail(kName, boardPath + ": " + error);
        }
    }
    std::vector<inspect::FileReport> reports;
    for (const std::string& path : paths) {
        // A file that cannot be read is reported in the output as well.
        std::string why;
        if (!tool::CheckInputFile(path, why)) tool::Fail(kName, path + ": " + why);
        reports.push_back(inspect::InspectFile(path, haveBoard ? &board : nullptr));
    }
    inspect::MatchRequestsWithDosroms(reports);
    if (json) {
        inspect::WriteJson(std::cout, reports, haveBoard ? &board : nullptr);
    } else {
        inspect::WriteText(std::cout, reports, haveBoard ? &board : nullptr);
    }
    status = static_cast<int>(inspect::Worst(reports));
    if (expectCompatible) {
        bool refused = std::any_of(reports.begin(), reports.end(), [](const inspect::FileReport& r) {
            return (r.verdict && *r.verdict != inspect::Verdict::Compatible) || inspect::DigestDisagrees(r);
        });
        if (refused) status = std::max(status, 1);
    }
    return tool::FinishStdout(kName, status);
}

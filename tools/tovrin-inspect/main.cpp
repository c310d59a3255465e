// tovrin-inspect: says what a packed file, DOSROM, flash image or NVRAM file
// holds, as the utility and the firmware would read it, and what is wrong.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli_options.h"
#include "tools/tovrin-inspect/inspect.h"
#include "tools/tovrin-inspect/render.h"

int main(int argc, char** argv) {
    CLI::App app{
        "Says what each file is (packed file, DOSROM of either staging mode, program file, plain flash\n"
        "image, NVRAM file) and what it holds: identity records, Place_Offset records, the PackTrailer,\n"
        "firmware variables and the flash request. With --board, the verdict the utility's\n"
        "compatibility check would reach on that board.\n"
        "Exit status: 0 all files consistent, 1 a problem found, 2 a file unreadable or of unknown kind.",
        "tovrin-inspect"};
    std::vector<std::string> paths;
    std::string boardPath;
    bool json = false;
    app.add_flag("--json", json, "write one JSON document instead of text");
    app.add_option("--board", boardPath, "a board profile (TOML) for the compatibility verdict");
    app.add_option("FILE", paths, "the files to inspect")->required();
    int status = 0;
    if (!ParseToolOptions(app, argc, argv, status)) return status;

    inspect::BoardIdentity board;
    bool haveBoard = !boardPath.empty();
    if (haveBoard) {
        std::string error;
        if (!inspect::LoadBoardIdentity(boardPath, board, error)) {
            std::cerr << "tovrin-inspect: " << boardPath << ": " << error << "\n";
            return 2;
        }
    }
    std::vector<inspect::FileReport> reports;
    for (const std::string& path : paths) reports.push_back(inspect::InspectFile(path, haveBoard ? &board : nullptr));
    if (json) {
        inspect::WriteJson(std::cout, reports, haveBoard ? &board : nullptr);
    } else {
        inspect::WriteText(std::cout, reports, haveBoard ? &board : nullptr);
    }
    std::cout.flush();
    return static_cast<int>(inspect::Worst(reports));
}

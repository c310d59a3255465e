// Parsing tovrin-vm's command line.
#include "vm_options.h"

#include <ctype.h>
#include <stdlib.h>

#include "hostlib/text_forms.h"  // UpperAscii
#include "tools/common/cli.h"

const char* const kVmUsage =
    "Usage: tovrin-vm [--board FILE] [--nvram FILE] [--drive X=DIR]... [--screen FILE] [--report FILE] PROGRAM "
    "[ARG...]\n"
    "  or:  tovrin-vm [OPTION]... --power-cut N PROGRAM [ARG...]\n"
    "  or:  tovrin-vm [OPTION]... --cpu [--stats] PROGRAM [ARG...]\n"
    "  or:  tovrin-vm --print-default-board\n"
    "  or:  tovrin-vm --help | --version\n"
    "\n"
    "Runs the utility on a virtual PC board, with PROGRAM (normally a packed DOS\n"
    "file) as its own program file and ARG... as its command line. Options end\n"
    "at PROGRAM (or at --): every later argument belongs to the program; each\n"
    "one the utility will ignore gets a warning on standard error.\n"
    "\n"
    "--nvram, --screen and --report are outputs: files that can be replaced,\n"
    "none of them PROGRAM, the /ROM: image, the board profile, another output or\n"
    "the DOSROM the run stages (checked before the run); each is written to a new\n"
    "file renamed over the old one; an earlier --report is removed before the\n"
    "run. --nvram is locked for the run, and so is the folder the run writes\n"
    "DOSROM in: a second run on either is refused. Ctrl+C (SIGINT) or SIGTERM\n"
    "ends the run as a power cut at that moment would.\n"
    "\n"
    "Options:\n"
    "      --board FILE           board profile (TOML); default: the built-in board\n"
    "      --nvram FILE           firmware variables (TOML), loaded before the run\n"
    "                             (a missing file is an empty store) and saved after it\n"
    "      --drive X=DIR          map DOS drive X: to host folder DIR; default C=.\n"
    "                             (the current drive is C:, its current folder the root)\n"
    "      --screen FILE          write what reached the screen to FILE as plain text\n"
    "      --report FILE          write a JSON summary of the run to FILE: how it\n"
    "                             ended, the exit status, the DOSROM written (path,\n"
    "                             size, CRC-32), the stored request decoded\n"
    "      --cpu                  run PROGRAM, a DOS MZ program, on an emulated 386\n"
    "                             instead of the utility's host build\n"
    "      --stats                with --cpu: after the run, the number of instructions\n"
    "                             the program ran on standard error\n"
    "      --power-cut N          the power fails right after the N-th operation that\n"
    "                             changes what is stored (a DOS call that creates,\n"
    "                             writes, closes or deletes a file, a disk reset, an SMI)\n"
    "      --print-default-board  print the built-in board's profile and exit\n"
    "  -h, --help                 print this text and exit\n"
    "      --version              print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  N  the program's own exit code, when it returns\n"
    "  0  the program warm-booted the board\n"
    "  2  a bad option, board profile, NVRAM file, program or output path, an\n"
    "     --nvram or a DOSROM folder another run holds, or a machine fault (the\n"
    "     reason on standard error)\n"
    "  3  the power was cut (--power-cut), or the run was interrupted (SIGINT,\n"
    "     SIGTERM)\n";

const char* const kVmOptionNames[] = {"--board",  "--nvram",     "--drive",
                                      "--screen", "--report",    "--cpu",
                                      "--stats",  "--power-cut", "--print-default-board",
                                      "--help",   "--version"};
const size_t kVmOptionNameCount = sizeof kVmOptionNames / sizeof kVmOptionNames[0];

namespace {

// "--name=" or "--name ''": an option with nothing to use.
bool EmptyValue(const CLI::App& app, const char* name, const std::string& value, std::string& error) {
    if (app.count(name) == 0 || !value.empty()) return false;
    error = std::string(name) + ": a value is missing";
    return true;
}

}  // namespace

bool ParseVmOptions(int argc, char* argv[], VmOptions& options, std::string& error) {
    CLI::App app{"", "tovrin-vm"};
    app.set_help_flag();
    // Options end at PROGRAM: it and every later argument are the program's.
    app.prefix_command();
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    app.add_flag("--print-default-board", options.printDefaultBoard);
    app.add_flag("--cpu", options.cpu);
    app.add_flag("--stats", options.stats);
    const std::pair<const char*, std::string*> files[] = {{"--board", &options.board},
                                                          {"--nvram", &options.nvram},
                                                          {"--screen", &options.screen},
                                                          {"--report", &options.report}};
    for (const auto& [name, value] : files)
        app.add_option(name, *value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string powerCut;
    app.add_option("--power-cut", powerCut)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::vector<std::string> drives;
    app.add_option("--drive", drives)->allow_extra_args(false);
    error = tool::ParseArguments(app, argc, argv);
    if (!error.empty()) return false;

    for (const auto& [name, value] : files) {
        if (EmptyValue(app, name, *value, error)) return false;
    }
    if (EmptyValue(app, "--power-cut", powerCut, error)) return false;
    if (app.count("--power-cut") != 0) {
        char* end = nullptr;
        unsigned long long n =
            powerCut.find_first_not_of("0123456789") == std::string::npos ? strtoull(powerCut.c_str(), &end, 10) : 0;
        if (n == 0 || end == nullptr || *end != '\0') {
            error = "--power-cut wants a count of 1 or more, not '" + powerCut + "'";
            return false;
        }
        options.powerCut = n;
    }
    for (const std::string& value : drives) {
        if (EmptyValue(app, "--drive", value, error)) return false;
        if (value.size() < 3 || !isalpha(static_cast<unsigned char>(value[0])) || value[1] != '=') {
            error = "--drive wants X=DIR, not '" + value + "'";
            return false;
        }
        options.drives.emplace_back(hostlib::UpperAscii(value[0]), value.substr(2));
    }
    if (options.help || options.version || options.printDefaultBoard) return true;
    if (options.stats && !options.cpu) {
        error = "--stats counts the instructions of a --cpu run";
        return false;
    }
    std::vector<std::string> rest = app.remaining();
    // The "--" that ended the options, when one did.
    if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
    if (rest.empty()) {
        error = "no PROGRAM given";
        return false;
    }
    options.program = rest.front();
    options.arguments.assign(rest.begin() + 1, rest.end());
    return true;
}

// tovrin-capture: a board profile of the Linux machine it runs on, so that a
// dry run with tovrin-vm meets that machine's own identity record and ACPI
// tables.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/cli.h"
#include "tools/common/tool_common.h"
#include "tools/tovrin-capture/capture.h"
#include "tools/tovrin-capture/machine_root.h"
#include "tools/tovrin-capture/profile_file.h"

namespace {

constexpr const char* kName = "tovrin-capture";

int Fail(const std::string& message) { return tool::Fail(kName, message); }

const char* const kHelp =
    "Usage: tovrin-capture [--root DIR] [-o FILE]\n"
    "  or:  tovrin-capture --help | --version\n"
    "\n"
    "Writes a board profile of the Linux machine it runs on, for tovrin-vm --board\n"
    "and tovrin-inspect --board: the firmware region E0000h-FFFFFh as read from\n"
    "DIR/dev/mem (with the firmware's identity record), and the ACPI tables the\n"
    "RSDP leads to, planted at their own physical addresses. Each planted dump is a\n"
    "file beside the profile, named after it. Needs root, and a machine with a\n"
    "legacy BIOS region.\n"
    "\n"
    "Options:\n"
    "      --root DIR     the root folder of the machine's dev/mem and sys/\n"
    "                     (default /)\n"
    "  -o, --output FILE  the board profile to write (default board.toml)\n"
    "  -h, --help         print this text and exit\n"
    "      --version      print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the profile was written\n"
    "  2  a bad option, a machine that cannot be read, or an output that cannot\n"
    "     be written (nothing is written then)\n";

}  // namespace

int main(int argc, char** argv) {
    if (tool::AsksForHelp(argc, argv)) return tool::PrintHelp(kName, kHelp);
    CLI::App app{"", kName};
    app.set_help_flag();
    std::string root = "/";
    std::string output = "board.toml";
    bool version = false;
    app.add_option("--root", root);
    app.add_option("-o,--output", output);
    app.add_flag("--version", version);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    if (version) return tool::PrintVersion(kName);

    capture::MachineRoot machine(root);
    // The machine's own files are inputs that no output may replace.
    std::vector<std::string> inputs = {machine.MemoryPath()};
    for (const auto& table : machine.SysfsTables()) inputs.push_back(machine.SysfsPath() + table.first);
    if (!machine.SysfsProblem().empty()) return Fail(machine.SysfsProblem());
    std::string error;
    if (!capture::CheckCaptureOutput(output, inputs, machine.SysfsPath(), error)) return Fail(error);
    capture::Capture result;
    if (!capture::CaptureMachine(machine, result, error)) return Fail(error);
    const std::string header = "Board profile of the machine under " + capture::Printable(root) +
                               ", captured by tovrin-capture " + TOVRIN_VERSION + " from " +
                               capture::Printable(machine.MemoryPath()) + " and " +
                               capture::Printable(machine.SysfsPath()) + ".";
    if (!capture::WriteCapture(output, result, header, inputs, machine.SysfsPath(), error)) return Fail(error);
    std::cout << "tovrin-capture: wrote " << output << " and " << result.dumps.size() << " dump"
              << (result.dumps.size() == 1 ? "" : "s") << " beside it\n";
    for (const std::string& line : result.summary) std::cout << "  " << line << "\n";
    return tool::FinishStdout(kName, 0);
}

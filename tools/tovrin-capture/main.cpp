// tovrin-capture: a board profile of the Linux machine it runs on, so that a
// dry run with tovrin-vm meets that machine's own identity record and ACPI
// tables.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/tovrin-capture/capture.h"
#include "tools/tovrin-capture/machine_root.h"
#include "tools/tovrin-capture/profile_file.h"

namespace {

int Fail(const std::string& message) {
    std::cerr << "tovrin-capture: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Writes a board profile of the Linux machine it runs on, for tovrin-vm --board and\n"
        "tovrin-inspect --board: the firmware region E0000h-FFFFFh as read from DIR/dev/mem (with the\n"
        "firmware's identity record), and the ACPI tables the RSDP leads to, planted at their own\n"
        "physical addresses. Each planted dump is a file beside the profile, named after it.\n"
        "Needs root, and a machine with a legacy BIOS region.\n"
        "Exit status: 0 written, 2 a bad option, a machine that cannot be read, or an output that\n"
        "cannot be written (nothing is written then).\n"
        "  tovrin-capture [--root DIR] [-o FILE]",
        "tovrin-capture"};
    std::string root = "/";
    std::string output = "board.toml";
    app.add_option("--root", root, "the root folder of the machine's dev/mem and sys/")->capture_default_str();
    app.add_option("-o,--output", output, "the board profile to write")->capture_default_str();
    app.set_version_flag("--version", std::string("tovrin-capture ") + TOVRIN_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    capture::MachineRoot machine(root);
    capture::Capture result;
    std::string error;
    if (!capture::CaptureMachine(machine, result, error)) return Fail(error);
    const std::string header = "Board profile of the machine under " + capture::Printable(root) +
                               ", captured by tovrin-capture " + TOVRIN_VERSION + " from " +
                               capture::Printable(machine.MemoryPath()) + " and " +
                               capture::Printable(machine.SysfsPath()) + ".";
    if (!capture::WriteCapture(output, result, header, error)) return Fail(error);
    std::cout << "tovrin-capture: wrote " << output << " and " << result.dumps.size() << " dump"
              << (result.dumps.size() == 1 ? "" : "s") << " beside it\n";
    for (const std::string& line : result.summary) std::cout << "  " << line << "\n";
    return 0;
}

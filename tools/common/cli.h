// A tool's command line through CLI11, in the tools' one style: --help and
// --version are the tool's own texts, and a bad option is one line on
// standard error with status 2.
#ifndef TOVRIN_TOOLS_COMMON_CLI_H
#define TOVRIN_TOOLS_COMMON_CLI_H

#include <CLI/CLI.hpp>
#include <string>

#include "tools/common/tool_common.h"

namespace tool {

// The tool's App is made without CLI11's help flag: `CLI::App app{"", NAME};
// app.set_help_flag();` (it prints its own text). True when the command line
// parsed; else false with `status` 2 after the
// one line on standard error.
inline bool Parse(CLI::App& app, const char* name, int argc, char* argv[], int& status) {
    try {
        app.parse(argc, argv);
        return true;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        for (char& c : message) {
            if (c == '\n') c = ' ';
        }
        status = Fail(name, message + " (see " + name + " --help)");
        return false;
    }
}

}  // namespace tool

#endif

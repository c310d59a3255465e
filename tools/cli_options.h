// The host tools' one way of reading their command line with CLI11.
#ifndef TOVRIN_TOOLS_CLI_OPTIONS_H
#define TOVRIN_TOOLS_CLI_OPTIONS_H

#include <CLI/CLI.hpp>

// Parses argv into `app`. False when the tool ends here with `status`: 0
// after --help (the help text is written), 2 after a bad option (CLI11 has
// written the message on standard error).
inline bool ParseToolOptions(CLI::App& app, int argc, char** argv, int& status) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        status = app.exit(e);
        return false;
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        status = 2;
        return false;
    }
    return true;
}

#endif

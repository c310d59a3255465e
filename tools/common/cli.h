// A tool's command line through CLI11, in the tools' one style: --help and
// --version are the tool's own texts, and a bad option is one line on
// standard error with status 2 that names the option first
// ("unknown option --sise", "--size: at most 4294967295").
#ifndef TOVRIN_TOOLS_COMMON_CLI_H
#define TOVRIN_TOOLS_COMMON_CLI_H

#include <CLI/CLI.hpp>
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/common/tool_common.h"

namespace tool {

namespace cli_detail {

// The option that `arg` ("--size", "-o", "-oFILE") names, or null; `attached`
// says whether its value is in the same argument.
inline CLI::Option* Named(CLI::App& app, const std::string& arg, bool& attached) {
    attached = false;
    if (arg.rfind("--", 0) == 0) {
        size_t equals = arg.find('=');
        attached = equals != std::string::npos;
        const std::string name = arg.substr(2, attached ? equals - 2 : std::string::npos);
        for (CLI::Option* o : app.get_options()) {
            if (!o->get_positional() && o->check_lname(name)) return o;
        }
        return nullptr;
    }
    for (CLI::Option* o : app.get_options()) {
        if (!o->get_positional() && o->check_sname(arg.substr(1, 1))) {
            attached = arg.size() > 2;
            return o;
        }
    }
    return nullptr;
}

inline bool TakesValue(const CLI::Option* o) { return o->get_items_expected_max() > 0; }

// An argument that is an option rather than a value: "-x", "--x", not "-"
// (standard input or output) and not a negative number.
inline bool LooksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && !isdigit(static_cast<unsigned char>(arg[1]));
}

// What CLI11 would report last or in its own words, checked first: an
// unknown option, an option whose value is missing (also when the next
// argument is an option, which CLI11 would take as the value, and after an
// empty "--name="). A prefix command's options end at its first other
// argument, the command (which is no negative number): the rest is the
// command's.
inline std::string Prescan(CLI::App& app, int argc, char* argv[]) {
    const bool prefix = app.get_prefix_command();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (prefix && !(arg.size() > 1 && arg[0] == '-')) break;
        if (!prefix && !LooksLikeOption(arg)) continue;
        bool attached = false;
        CLI::Option* o = Named(app, arg, attached);
        const std::string name = arg.substr(0, arg.find('='));
        if (o == nullptr) return "unknown option " + name;
        if (!TakesValue(o)) {
            if (attached) return name + ": takes no value";
            continue;
        }
        // "--name=" holds no value: CLI11 would take the next argument.
        if (attached && arg.size() == name.size() + 1 && arg.rfind("--", 0) == 0) return name + ": a value is missing";
        if (attached) continue;
        if (i + 1 >= argc) return name + ": a value is missing";
        bool next = false;
        if (LooksLikeOption(argv[i + 1]) && Named(app, argv[i + 1], next) != nullptr) {
            return name + ": a value is missing before " + argv[i + 1];
        }
        ++i;
    }
    return "";
}

// CLI11's error in the tools' style.
inline std::string Explain(CLI::App& app, const CLI::ParseError& e) {
    std::vector<std::string> extra = app.remaining();
    if (!extra.empty() && !app.get_prefix_command()) return "unexpected argument " + extra.front();
    std::string message = e.what();
    for (char& c : message) {
        if (c == '\n') c = ' ';
    }
    // "Could not convert: --seed = abc"
    const std::string convert = "Could not convert: ";
    size_t equals = message.find(" = ");
    if (message.rfind(convert, 0) == 0 && equals != std::string::npos) {
        return message.substr(convert.size(), equals - convert.size()) + ": " + message.substr(equals + 3) +
               " is not a value it takes";
    }
    return message;
}

}  // namespace cli_detail

// The tool's App is made without CLI11's help flag: `CLI::App app{"", NAME};
// app.set_help_flag();` (it prints its own text). "" when the command line
// parsed; else the reason, in the one style.
inline std::string ParseArguments(CLI::App& app, int argc, char* argv[]) {
    std::string why = cli_detail::Prescan(app, argc, argv);
    if (!why.empty()) return why;
    try {
        app.parse(argc, argv);
        return "";
    } catch (const CLI::ParseError& e) {
        return cli_detail::Explain(app, e);
    }
}

// ParseArguments, and on a bad command line false with `status` 2 after the
// one line on standard error.
inline bool Parse(CLI::App& app, const char* name, int argc, char* argv[], int& status) {
    std::string why = ParseArguments(app, argc, argv);
    if (why.empty()) return true;
    status = Fail(name, why + " (see " + name + " --help)");
    return false;
}

// A whole number from 0 to `max` ("1048576", "0x10000"). False with the
// reason after "OPTION: " ("at most 4294967295", "abc is not a number").
inline bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value, std::string& why) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = text.empty() || text[0] == '-' ? 0 : strtoull(text.c_str(), &end, 0);
    if (end == nullptr || *end != 0) {
        why = text + " is not a number";
        return false;
    }
    if (errno == ERANGE || n > max) {
        why = "at most " + std::to_string(max);
        return false;
    }
    value = n;
    return true;
}

}  // namespace tool

#endif

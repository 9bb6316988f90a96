// What the tools add to CLI11: options whose text goes through the tools' own
// strict parsers (numbers.h, parseEndpoint) and the run of a parse that ends
// in an exit code: 0 after --help, 2 after a mistake. Header-only.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "tools/common/numbers.h"

namespace tools {

// Parsers for addParsedOption: a decimal number, an integer (of the type
// asked for), each within [min, max].
inline auto numberIn(double min, double max) {
    return [min, max](const std::string& text) { return parseNumber(text, min, max); };
}
template <typename Integer = long long>
auto integerIn(long long min, long long max) {
    return [min, max](const std::string& text) -> std::optional<Integer> {
        const auto value = parseInteger(text, min, max);
        if (!value) return std::nullopt;
        return static_cast<Integer>(*value);
    };
}
// Any text but an empty one (a file name).
inline std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// An option taking one value (shown as `value` in the help) that `parse`
// must accept (it returns an optional); the value lands in target. A value it
// refuses is a mistake named by `mistake`.
template <typename Target, typename Parse>
CLI::Option* addParsedOption(CLI::App& app, const std::string& name, const std::string& value, Target& target,
                             Parse parse, const std::string& help, const std::string& mistake) {
    return app
        .add_option_function<std::string>(
            name,
            [&target, parse, mistake](const std::string& text) {
                auto parsed = parse(text);
                if (!parsed) throw CLI::ValidationError(mistake);
                target = std::move(*parsed);
            },
            help)
        ->type_name(value);
}

// Parses the command line; none when the program goes on, else its exit
// code (help on standard output, a mistake with the usage on standard error).
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        std::fputs(app.help().c_str(), stderr);
        return 2;
    }
}

}  // namespace tools

// The option walk the tools share: each argument in turn and the value that
// follows an option. Header-only; knows nothing of any one tool's options.
#pragma once

#include <optional>
#include <string>

namespace tools {

class CommandLine {
public:
    CommandLine(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false when none is left.
    bool next() {
        if (index_ + 1 >= argc_) return false;
        arg_ = argv_[++index_];
        return true;
    }
    const std::string& arg() const { return arg_; }
    bool isHelp() const { return arg_ == "--help" || arg_ == "-h"; }
    // The argument after the current option, consumed; none at the end.
    std::optional<std::string> value() {
        if (index_ + 1 >= argc_) return std::nullopt;
        return std::string(argv_[++index_]);
    }

private:
    int argc_;
    char** argv_;
    int index_ = 0;
    std::string arg_;
};

}  // namespace tools

// The option walk the tools share: each argument in turn, the value that
// follows an option, and the usage text for --help or a mistake. Header-only;
// knows nothing of any one tool's options.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tools {

class CommandLine {
public:
    CommandLine(int argc, char** argv, const char* program, const char* usage)
        : argc_(argc), argv_(argv), program_(program), usage_(usage) {}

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

    // The usage text on standard output; the exit code of a help request.
    int help() const {
        std::fputs(usage_, stdout);
        return 0;
    }
    // The mistake and the usage text on standard error; the exit code 2.
    int error(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n%s", program_, message.c_str(), usage_);
        return 2;
    }

private:
    int argc_;
    char** argv_;
    const char* program_;
    const char* usage_;
    int index_ = 0;
    std::string arg_;
};

}  // namespace tools

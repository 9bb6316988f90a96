// Parsing of controller scripts and the built-in demo script.
#include "tools/controller/controller_script.h"

#include "tools/common/numbers.h"

namespace tools {

std::optional<std::vector<ScriptStep>> parseScript(std::string_view text, std::string& error) {
    std::vector<ScriptStep> steps;
    std::size_t lineNo = 0;
    // lineNo counts every line, including blank lines and comments, so an error message names the
    // line's real position in the file.
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no final newline. A trailing newline leaves the text empty and adds
        // no extra line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Removing the CR makes CRLF files parse the same as LF files, both for the wait check and
        // for the lines sent.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const auto firstChar = line.find_first_not_of(" \t");
        if (firstChar == std::string_view::npos || line[firstChar] == '#') continue;
        // The check matches a "wait" that stands alone or is followed by a space. A longer word
        // such as "waiting" does not match and is sent as an ordinary line.
        if (line.substr(firstChar).starts_with("wait ") || line.substr(firstChar) == "wait") {
            std::string_view arg = line.substr(firstChar + 4);
            const auto a = arg.find_first_not_of(" \t");
            arg = a == std::string_view::npos ? std::string_view{} : arg.substr(a);
            while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.remove_suffix(1);
            // A bare "wait" leaves arg empty and fails here, as does "wait 0". parseInteger also
            // accepts a leading '+', so "wait +250" pauses for 250 ms.
            const auto ms = parseInteger(arg, 1, 3'600'000);
            if (!ms) {
                error = "line " + std::to_string(lineNo) + ": wait needs milliseconds (1 to 3600000)";
                return std::nullopt;
            }
            steps.push_back({std::chrono::milliseconds(*ms), {}});
            continue;
        }
        // A line that is not a pause is kept as written (leading blanks included, without its CR)
        // and is sent after no delay.
        steps.push_back({std::chrono::milliseconds(0), std::string(line)});
    }
    return steps;
}

std::string_view demoScriptText() {
    // The raw literal has static storage, so the returned view stays valid. Because the demo ends
    // with a wait, loadSteps appends no pause to it.
    return R"(# Built-in demo: every key, a joystick sweep, and Key6 to step the selection.
Key1 Pressed
wait 400
Joystick_X 25
wait 150
Joystick_X 50
wait 150
Joystick_X 100
wait 300
Key1 Released
Key3 Pressed
wait 150
Joystick_Y -50
wait 150
Joystick_Y -100
wait 300
Joystick_X 0
Joystick_Y 0
Key3 Released
wait 400
Key2 Pressed
wait 300
Key2 Released
Key4 Pressed
wait 300
Key4 Released
Key5 Pressed
wait 300
Key5 Released
wait 300
Joystick_X -35
Joystick_Y 35
wait 500
Joystick_X 0
Joystick_Y 0
wait 300
Key6 Pressed
wait 250
Key6 Released
wait 1500
Key6 Pressed
wait 250
Key6 Released
wait 1500
)";
}

}  // namespace tools

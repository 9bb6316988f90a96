// The QuickEdit line: see quick_edit.h.
#include "relay/setup/quick_edit.h"

namespace skerrit::setup {

// The text printed at start for each state. NotApplicable gives an empty line, which main takes as
// nothing to print.
std::string_view quickEditLine(QuickEdit state) {
    switch (state) {
    case QuickEdit::NotApplicable:
        return "";
    case QuickEdit::NoConsole:
        return "QuickEdit: no console on standard input, nothing to switch off.";
    case QuickEdit::SwitchedOff:
        return "QuickEdit: switched off; a click in this console does not hold the output.";
    case QuickEdit::AlreadyOff:
        return "QuickEdit: already off; a click in this console does not hold the output.";
    case QuickEdit::StillOn:
        return "QuickEdit: still on, the console refused; a click in it holds the output until Esc is pressed.";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

}  // namespace skerrit::setup

// The console input mode the relay sets on Windows. Wine's console has no
// QuickEdit to see; this is the decision, flag by flag.
#include <windows.h>

#include <gtest/gtest.h>

#include "relay/setup/console_mode_win32.h"

// The relay's parts, as this test reaches them.
using namespace skerrit::setup;

namespace {

TEST(RelayConsoleMode, QuickEditOffEverythingElseKept) {
    struct Case {
        DWORD before;
        DWORD after;
    };
    const DWORD usual =
        ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE;
    const Case cases[] = {
        {usual | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS, usual | ENABLE_EXTENDED_FLAGS},
        {usual | ENABLE_QUICK_EDIT_MODE, usual | ENABLE_EXTENDED_FLAGS},
        {usual, usual | ENABLE_EXTENDED_FLAGS},
        {0, ENABLE_EXTENDED_FLAGS},
        {ENABLE_QUICK_EDIT_MODE, ENABLE_EXTENDED_FLAGS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inputModeWithoutQuickEdit(c.before), c.after) << std::hex << c.before;
        EXPECT_EQ(inputModeWithoutQuickEdit(c.before) & ENABLE_QUICK_EDIT_MODE, 0u);
    }
}

// What the calls gave decides the line: the mode read again after setting it
// counts, since a console may accept a mode and keep QuickEdit.
TEST(RelayConsoleMode, QuickEditOutcome) {
    const DWORD on = ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_PROCESSED_INPUT;
    const DWORD off = ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT;
    struct Case {
        QuickEditSteps steps;
        QuickEdit outcome;
    };
    const Case cases[] = {
        {{false, 0, false, false, 0}, QuickEdit::NoConsole},
        {{true, on, true, true, off}, QuickEdit::SwitchedOff},
        {{true, on, true, false, 0}, QuickEdit::SwitchedOff},
        {{true, ENABLE_PROCESSED_INPUT, true, true, off}, QuickEdit::SwitchedOff},  // before: not stated
        {{true, off, true, true, off}, QuickEdit::AlreadyOff},
        {{true, on, false, true, on}, QuickEdit::StillOn},
        {{true, on, true, true, on}, QuickEdit::StillOn},
        {{true, off, false, false, 0}, QuickEdit::StillOn},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(quickEditOutcome(cases[i].steps), cases[i].outcome) << i;
}

}  // namespace

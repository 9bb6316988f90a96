// The console input mode the relay sets on Windows. Wine's console has no
// QuickEdit to see; this is the decision, flag by flag.
#include <windows.h>

#include <gtest/gtest.h>

#include "relay/setup/console_mode_win32.h"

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

}  // namespace

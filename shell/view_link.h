// The shell's way to the window: the bound WindowView (none before it is
// attached, and in tests without a window) and the message boxes asked
// through it. Shared by the shell's parts; user-interface thread only.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ui_text.h"
#include "shell/window_view.h"

namespace tessaly::shell {

class ViewLink {
public:
    WindowView* view() const { return view_; }
    void attach(WindowView* view) { view_ = view; }

    // A message box; without a window the answer that changes nothing
    // (No for a question), the text going to the debug output.
    BoxAnswer box(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                  BoxButtons buttons = BoxButtons::Ok, BoxOwner owner = BoxOwner::ConfigWindow);
    // A notice nobody asked for (a reader thread's report, an automatic
    // reload): an ownerless box while the window is visible, nothing else.
    void notify(const std::wstring& text, const std::wstring& caption, BoxIcon icon);
    bool windowVisible() const;

    // The window's title, kept as its text and values (at most three) so
    // that it follows a change of the language.
    void setTitle(Text id, std::initializer_list<std::wstring_view> values = {});
    // Shows the title set last in the current language (none set: nothing).
    void retitle();

private:
    WindowView* view_ = nullptr;
    std::optional<Text> titleId_;
    std::array<std::wstring, 3> titleValues_;
};

}  // namespace tessaly::shell

// The configuration window's captions in the current language (ui_text.h)
// and its layout for their words (form_layout.h), put on a view. Used when
// the window is made and whenever the language changes. Toolkit-free.
#pragma once

#include <string>
#include <vector>

#include "shell/window_view.h"

namespace tessaly::shell {

// What showing the captions needs of a window: a toolkit's widget can offer
// this before the whole view exists.
class CaptionTarget {
public:
    virtual ~CaptionTarget() = default;
    virtual void setControlText(int id, const std::wstring& text) = 0;
    virtual int textWidth(const std::wstring& text) const = 0;
    virtual void placeControl(int id, int x, int y, int width, int height) = 0;
};

// Sets every caption (labels, group boxes, buttons, check boxes) and places
// every control for the words of the current language.
void showWindowTexts(CaptionTarget& target);
void showWindowTexts(WindowView& view);

// The device list's five column titles in the current language, with widths
// that fit them.
std::vector<WindowView::ListColumn> deviceListColumnsInUiLanguage(const WindowView& view);

}  // namespace tessaly::shell

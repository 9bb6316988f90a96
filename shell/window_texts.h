// The configuration window's captions in the current language (ui_text.h)
// and its layout for their words (form_layout.h), put on a view. Used when
// the window is made and whenever the language changes. Toolkit-free.
#pragma once

#include <vector>

#include "shell/window_view.h"

// Sets every caption (labels, group boxes, buttons, check boxes) and places
// every control for the words of the current language.
void showWindowTexts(WindowView& view);

// The device list's five column titles in the current language, with widths
// that fit them.
std::vector<WindowView::ListColumn> deviceListColumnsInUiLanguage(const WindowView& view);

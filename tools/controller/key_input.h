// Turns bytes typed on a raw terminal into controller actions: digits 1-6
// toggle keys, arrow keys move the joystick, c or 0 centres it, q quits.
// Escape sequences may arrive split over reads. Pure; standard library only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct KeyAction {
    enum Kind { ToggleKey, Move, Centre, Quit } kind;
    int key = 0;  // ToggleKey: 1..6
    int dx = 0;   // Move: -1, 0 or 1 steps
    int dy = 0;
};

class KeyDecoder {
public:
    // Decodes what it can; an unfinished escape sequence waits for more bytes.
    std::vector<KeyAction> feed(std::string_view bytes);

private:
    std::string pending_;
};

}  // namespace tools

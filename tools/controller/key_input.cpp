// Decoding of keyboard bytes for the interactive controller.
#include "tools/controller/key_input.h"

namespace tools {

std::vector<KeyAction> KeyDecoder::feed(std::string_view bytes) {
    pending_.append(bytes);
    std::vector<KeyAction> actions;
    std::size_t i = 0;
    while (i < pending_.size()) {
        const char c = pending_[i];
        if (c == '\x1b') {
            // Arrows: ESC [ A..D, or ESC O A..D in application cursor mode.
            if (i + 1 >= pending_.size()) break;
            const char intro = pending_[i + 1];
            if (intro != '[' && intro != 'O') {
                ++i;  // a lone Escape key press: ignored
                continue;
            }
            if (i + 2 >= pending_.size()) break;
            const char code = pending_[i + 2];
            switch (code) {
            case 'A':
                actions.push_back({KeyAction::Move, 0, 0, 1});
                break;
            case 'B':
                actions.push_back({KeyAction::Move, 0, 0, -1});
                break;
            case 'C':
                actions.push_back({KeyAction::Move, 0, 1, 0});
                break;
            case 'D':
                actions.push_back({KeyAction::Move, 0, -1, 0});
                break;
            default: {
                // Some other sequence (function key, ...): skip to its final byte.
                std::size_t j = i + 2;
                while (j < pending_.size() && !(pending_[j] >= 0x40 && pending_[j] <= 0x7e)) ++j;
                if (j >= pending_.size()) {
                    // Unfinished; keep it unless it grows absurdly long.
                    if (pending_.size() - i > 16) i = pending_.size();
                    goto done;
                }
                i = j + 1;
                continue;
            }
            }
            i += 3;
            continue;
        }
        if (c >= '1' && c <= '6')
            actions.push_back({KeyAction::ToggleKey, c - '0', 0, 0});
        else if (c == 'c' || c == 'C' || c == '0' || c == ' ')
            actions.push_back({KeyAction::Centre});
        else if (c == 'q' || c == 'Q' || c == '\x03' || c == '\x04')
            actions.push_back({KeyAction::Quit});
        ++i;
    }
done:
    pending_.erase(0, i);
    return actions;
}

}  // namespace tools

// Console window steps on POSIX systems: a terminal has no window of its own
// to minimise and no window icon, so only the icon file itself is checked,
// which keeps the start-up texts the same as where the icon can be set.
#include "relay/setup/console_window.h"

#include <array>
#include <fstream>

namespace skerrit::setup {

void minimiseConsoleWindow() {}

QuickEdit switchOffConsoleSelection() { return QuickEdit::NotApplicable; }

bool setConsoleIcon(const std::string& fileName) {
    // An icon file starts with a zero reserved word, the type 1 and a
    // non-zero image count, all little-endian 16-bit words.
    std::ifstream file(fileName, std::ios::binary);
    std::array<unsigned char, 6> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    const bool reservedZero = header[0] == 0 && header[1] == 0;
    const bool typeIcon = header[2] == 1 && header[3] == 0;
    const bool hasImages = header[4] != 0 || header[5] != 0;
    return reservedZero && typeIcon && hasImages;
}

}  // namespace skerrit::setup

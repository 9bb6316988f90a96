// The controller decoder against the case table in tests/data/device, and
// which fields it reports written.
#include <array>
#include <cstdint>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/controller_decoder.h"

using namespace tessaly::device;

namespace {

// One line of the case table. The buttons are kept as a string of '0'/'1' characters, one per
// button in order.
struct DecoderCase {
    std::string name;
    std::string setup;
    std::string input;
    bool result = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string buttons;
};

// Trims only spaces. A field of spaces becomes empty, which is what an empty setup needs.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 'r')
            out += '\r';
        else if (kind == 'n')
            out += '\n';
        else if (kind == '\\')
            out += '\\';
        else if (kind == 'x' && i + 2 < text.size() + 0) {
            // The two hex digits follow the 'x'. For example, "\xAA" gives byte 0xAA, and i skips
            // past both digits.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += '\\';
            out += kind;
        }
    }
    return out;
}

std::vector<DecoderCase> loadCases() {
    std::ifstream in(TESSALY_DEVICE_TEST_DATA "/decoder_cases.txt");
    std::vector<DecoderCase> cases;
    // Lines are name | setup | input | result | state. Blank lines and lines starting with '#' are
    // skipped. Any line that does not split into exactly five fields fails the test, but the
    // remaining cases still run.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            fields.push_back(trim(line.substr(start, bar - start)));
        }
        fields.push_back(trim(line.substr(start)));
        if (fields.size() != 5) {
            ADD_FAILURE() << "malformed case line: " << line;
            continue;
        }
        DecoderCase c;
        c.name = fields[0];
        c.setup = unescape(fields[1]);
        c.input = unescape(fields[2]);
        c.result = fields[3] == "true";
        std::istringstream state(fields[4]);
        // The state field reads as "x y buttons", for example "0 127 100000".
        state >> c.x >> c.y >> c.buttons;
        cases.push_back(c);
    }
    return cases;
}

std::span<const std::uint8_t> bytesOf(const std::string& text, std::size_t length) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), length};
}

bool decode(ControllerState& device, const std::string& bytes) {
    // A decode counts as true when it wrote any field at all, even one whose value did not change.
    return tessaly::device::decode(bytesOf(bytes, bytes.size()), device).any();
}

TEST(DeviceDecoder, CaseTable) {
    const std::vector<DecoderCase> cases = loadCases();
    // A missing file yields no cases, so this floor stops the test from passing vacuously.
    ASSERT_GE(cases.size(), 30u) << "case table not found or cut short";
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerState device;
        // The setup runs through the same state first, so a case can start from earlier decoded
        // values. Its result is not checked.
        if (!c.setup.empty()) decode(device, c.setup);
        EXPECT_EQ(decode(device, c.input), c.result);
        std::string buttons;
        for (bool b : device.buttons) buttons += b ? '1' : '0';
        EXPECT_EQ(device.axisX, c.x);
        EXPECT_EQ(device.axisY, c.y);
        EXPECT_EQ(buttons, c.buttons);
    }
}

// Only `length` bytes count: bytes past it are never looked at.
TEST(DeviceDecoder, LengthBoundsTheBuffer) {
    ControllerState device;
    const std::string bytes = "Key1 Pressed\nKey2 Pressed\n";
    // 13 bytes is exactly "Key1 Pressed\n", so the Key2 line past the length must not set button
    // 2.
    EXPECT_TRUE(decodeTextLines(bytesOf(bytes, 13), device).any());
    EXPECT_TRUE(device.buttons[0]);
    EXPECT_FALSE(device.buttons[1]);
}

// A line holding a NUL byte is still one line; the text around it decides.
TEST(DeviceDecoder, EmbeddedNulIsAnOrdinaryByte) {
    ControllerState device;
    // The length is given explicitly so the string keeps its NULs: 13 bytes for the Key3 line plus
    // 14 for the Key4 line. A NUL in place of the space spoils Key3, but a NUL before the newline
    // still lets Key4 match.
    const std::string bytes("Key3\0Pressed\nKey4 Pressed\0\n", 27);
    EXPECT_TRUE(decode(device, bytes));
    EXPECT_FALSE(device.buttons[2]);
    EXPECT_TRUE(device.buttons[3]);
}

// What changed names exactly the fields written, also when a value stays
// the same; applyChanges copies those and leaves the rest.
TEST(DeviceDecoder, ChangesNameTheFieldsWritten) {
    struct Case {
        const char* name;
        std::string input;
        bool x;
        bool y;
        std::uint8_t buttons;
    };
    // Buttons are a bit mask, bit 0 for Key1. 0x3F is all six, 0x08 is Key4 alone, and 0x21 is
    // Key1 and Key6.
    const Case cases[] = {
        {"frame writes everything", std::string("\xAA\x00\x00\x00\xAA", 5), true, true, 0x3F},
        {"damaged frame writes nothing", std::string("\xAA\x00\x00\x00\x00", 5), false, false, 0},
        {"one key", "Key4 Released\n", false, false, 0x08},
        {"axis at zero", "Joystick_Y: 0\n", false, true, 0},
        {"out of range axis", "Joystick_X: 101\n", false, false, 0},
        {"mixed lines", "Key1 Pressed\nJoystick_X 5\nKey6 Pressed\nnoise\n", true, false, 0x21},
        {"nothing known", "hello\n", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerState decoded;
        const ControllerChanges changes = tessaly::device::decode(bytesOf(c.input, c.input.size()), decoded);
        EXPECT_EQ(changes.axisX, c.x);
        EXPECT_EQ(changes.axisY, c.y);
        EXPECT_EQ(changes.buttons, c.buttons);
        EXPECT_EQ(changes.any(), c.x || c.y || c.buttons != 0);
    }

    // The committed state starts away from its defaults, so any field that applyChanges copies by
    // mistake would show up.
    ControllerState committed;
    committed.axisX = 50;
    committed.axisY = -60;
    committed.buttons = {true, true, true, true, true, true};
    ControllerState decoded;
    const std::string input = "Key2 Released\nJoystick_Y: 100\n";
    // Only axisY and button 2 were written. Joystick_Y 100 arrives as 127, button 2 becomes false,
    // and axisX keeps 50.
    applyChanges(decoded, tessaly::device::decode(bytesOf(input, input.size()), decoded), committed);
    EXPECT_EQ(committed.axisX, 50);
    EXPECT_EQ(committed.axisY, 127);
    EXPECT_EQ(committed.buttons, (std::array<bool, 6>{true, false, true, true, true, true}));
}

}  // namespace

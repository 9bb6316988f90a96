// Reading a relayed tracking frame for display: finds the input-device record
// ("6df2") that the relay appends and takes its entries apart. Pure; standard
// library only. Never reads beyond the frame, whatever it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct DeviceEntry {
    std::string id;        // device id as sent
    std::string position;  // text inside the position brackets
    std::string rotation;  // text inside the rotation brackets
    int keyMask = 0;
    std::string x;  // joystick texts as sent, e.g. "0.57"
    std::string y;
};

// The frame's lines, each without its line end (CR LF or LF); empty lines dropped.
std::vector<std::string_view> frameLines(std::string_view frame);

// The last "6df2" line of the frame (the relay's own record is always the last
// line), without its line end; nullopt when there is none.
std::optional<std::string_view> findDeviceRecord(std::string_view frame);

// Entries of a "6df2" line; nullopt when the line is not well-formed.
std::optional<std::vector<DeviceEntry>> parseDeviceRecord(std::string_view line);

// One readable line for a frame, e.g.
// "fr 1021  6d 3 [0 1 2=0]  | dev0 keys 1.3... (5) X  0.57 Y -1.00 at 100.0 200.0 300.0"
// where "2=0" says body 2 carries the same pose as body 0.
std::string describeFrame(std::string_view frame);

// What a person watching the relay cares about in a frame, without what moves
// all the time (frame counter, positions): the ids of the "6d" record with
// the published copy ("3=1"), and each device's key mask and joystick.
// Two frames with the same state look the same in a summary.
std::string frameState(std::string_view frame);

}  // namespace tools

// A plain rewriter written from the rules with `split`: one line and one
// piece at a time, with nothing passed over in runs or copies. The
// rewriter's scanning is checked against it (the frame scan test, the fuzz
// target); it is slow on purpose and used nowhere else.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/text_helpers.h"
#include "relay/tracking/frame_format.h"
#include "relay/tracking/frame_rewriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plainrules {

using namespace skerrit::controller;
using namespace skerrit::setup;
using namespace skerrit::tracking;

// The pose and source body of one "6d" line, read piece by piece.
struct PlainBodies {
    std::vector<std::string> poses;  // per entry of bodyIds; empty: not found
    std::string source;              // the first entry with the source id, "" if none
};

// `sourceId` is looked for only when `withSource` (switching on, no viewer).
inline void plainCollect(std::string_view line, const RelayConfig& config, bool withSource, std::int64_t sourceId,
                         PlainBodies& bodies) {
    const std::vector<std::string> pieces = split(line, "[");
    for (std::size_t k = 1; k + 2 < pieces.size(); k += 3) {
        const std::int64_t id = atoiValue(split(pieces[k], " ")[0]);
        const std::string pose = "[" + pieces[k + 1] + "[" + split(pieces[k + 2], "]")[0] + "]";
        for (std::size_t j = 0; j < config.bodyIds.size(); ++j) {
            if (config.bodyIds[j] == id + 1) bodies.poses[j] = pose;
        }
        if (withSource && bodies.source.empty() && id == sourceId) bodies.source = pose;
    }
}

inline std::string plainBodyLine(const std::string& line, const RelayConfig& config, PlainBodies& bodies) {
    const bool viewer = config.switchEnabled && config.selection.viewerActive.load();
    const bool withSource = config.switchEnabled && !viewer;
    const std::int64_t sourceId = withSource ? std::int64_t{config.srcIds[config.selection.srcIndex.load()]} - 1 : 0;
    PlainBodies found{std::vector<std::string>(config.bodyIds.size()), ""};
    plainCollect(line, config, withSource, sourceId, found);
    for (std::size_t j = 0; j < found.poses.size(); ++j) {
        if (!found.poses[j].empty()) bodies.poses[j] = found.poses[j];
    }
    std::string out;
    const std::int64_t destination = std::int64_t{config.destId} - 1;
    if (viewer) {
        appendViewerBody(out, line, destination, config.viewerPos, config.viewerRot);
    } else if (!found.source.empty()) {
        BodyEntry source;
        source.poseHead = std::string_view(found.source).substr(0, found.source.size() - 1);
        appendSelectedBody(out, line, source, destination);
    } else {
        out = line;
    }
    return out;
}

inline std::string plainDeviceRecord(const RelayConfig& config, const ControllerRecords& records,
                                     const PlainBodies& bodies) {
    const std::string n = std::to_string(config.bodyIds.size());
    std::string out = "6df2 " + n + " " + n + " ";
    for (std::size_t i = 0; i < config.bodyIds.size(); ++i) {
        const bool found = !bodies.poses[i].empty();
        out += "[" + std::to_string(i) +
               (found ? " 1.000 6 2]" + bodies.poses[i] : " -1.000 6 2]" + std::string(kEmptyPose));
        out += "[" + std::to_string(buttonMask(records[i])) + " " + axisText(records[i].joystickX) + " " +
               axisText(records[i].joystickY) + "] ";
    }
    return out + "\r\n";
}

// The entries the legacy "6df" and "6dmt" records of the frame announce
// (a negative count counts nothing).
inline std::int64_t plainLegacyEntries(std::string_view frame) {
    std::int64_t entries = 0;
    for (std::string line : split(frame, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string identifier = split(line, " ")[0];
        if (identifier == "6df" || identifier == "6dmt")
            entries += std::max(0, atoiValue(std::string_view(line).substr(identifier.size())));
    }
    return entries;
}

// The frame as the rules state it: split at line feeds, one carriage return
// removed, empty and lone carriage return lines dropped; a published body
// raises "6dcal" to cover the legacy entries as well.
inline std::string plainRewrite(std::string_view frame, const RelayConfig& config, const ControllerRecords& records) {
    PlainBodies bodies{std::vector<std::string>(config.bodyIds.size()), ""};
    const std::int64_t calMinimum =
        config.destId > 0 ? std::int64_t{config.destId} + plainLegacyEntries(frame) : config.destId;
    std::string out;
    for (std::string line : split(frame, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string identifier = split(line, " ")[0];
        if (identifier == "6dcal") {
            raiseCalCount(out, line, calMinimum);
        } else if (identifier == "6d") {
            out += plainBodyLine(line, config, bodies);
        } else if (line.empty() || line == "\r") {
            continue;
        } else {
            out += line;
        }
        out += "\r\n";
    }
    return out + plainDeviceRecord(config, records, bodies);
}

}  // namespace plainrules

// Frame rewriting: turns one received tracking frame into the frame that is
// sent on. Merges the controllers into a "6df2" input-device record, appends
// the selected pose to "6d" records and raises the "6dcal" count. One pass
// over the received bytes; the output goes into a buffer reused from frame
// to frame, so a running relay allocates nothing per frame.
// Pure text processing over the configuration and the controller records.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/setup/relay_config.h"
#include "relay/tracking/frame_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerrit::tracking {

using controller::ControllerRecords;
using setup::RelayConfig;

// Appends a "6dcal" line, its count raised to `minimum` when it is lower.
void raiseCalCount(std::string& out, std::string_view line, std::int64_t minimum);

// How many entries the legacy "6df" and "6dmt" records of `frame` announce.
// Consumers count bodies as the "6dcal" number less these entries, so the
// raised count must cover them as well as the published body.
std::int64_t legacyEntryCount(std::string_view frame);

// Appends a "6d" line with a copy of the pose of `source` added under id
// `destinationId` (counted from 0), its count raised by one. `source` is an
// entry of that line.
void appendSelectedBody(std::string& out, std::string_view line, const BodyEntry& source, std::int64_t destinationId);

// Appends a "6d" line with the fixed viewer pose added under id
// `destinationId` (counted from 0), its count raised by one. A line without
// any "[", or a viewer that is not 3 and 9 numbers, goes out unchanged.
void appendViewerBody(std::string& out, std::string_view line, std::int64_t destinationId,
                      const std::vector<std::string>& viewerPos, const std::vector<std::string>& viewerRot);

// Owned and used by the relay thread only; reads the selection and the
// controller records, which the controller reader changes, without a lock.
class FrameRewriter {
public:
    FrameRewriter(const RelayConfig& config, const ControllerRecords& records);

    // The outgoing frame for one received frame text, every line ended by
    // CR LF. The view stays valid until the next call, and `frame` must stay
    // in place until then as well.
    std::string_view rewriteFrame(std::string_view frame);

private:
    void rewriteBodyLine(std::string_view line);
    // Reads the poses of one received "6d" line into bodyPoses_; gives the
    // first entry with the id `sourceId`, if there is one.
    bool collectBodyPoses(std::string_view line, std::int64_t sourceId, BodyEntry& source);
    // Gives every position of bodyIds that names the entry id (counted from 0) its pose.
    void setBodyPose(std::int64_t entryId, const BodyEntry& entry);
    void buildDeviceRecord();
    // One line that is not plain (and its copies) from the line start `at`;
    // gives where the next line starts.
    std::size_t rewriteLine(std::string_view frame, std::size_t at);
    void writeCalLine(std::string_view frame, std::string_view line, std::size_t next, bool copied);
    void countLegacyEntries(std::string_view line, std::size_t times);
    // Puts the first "6dcal" line right once every legacy entry is counted.
    void settlePendingCal();

    const RelayConfig& config_;
    const ControllerRecords& records_;
    // Per entry of bodyIds, for the frame being rewritten: the pose found in
    // it (a view into the frame) and whether one was found at all.
    std::vector<BodyEntry> bodyPoses_;
    std::vector<char> bodyFound_;
    // The ids (counted from 0) of bodyIds below 64 as bits; whether any is not.
    std::uint64_t bodyMask_ = 0;
    bool farBodies_ = false;
    // Per id below 64: the place of its last entry in the "6d" line being read.
    std::array<BodyEntries::Place, 65> lastPlaces_{};
    std::string output_;
    // The legacy entries of the frame being rewritten: counted line by line,
    // until a second "6dcal" line has the rest counted at once (complete).
    bool countLegacy_ = false;
    bool legacyComplete_ = false;
    std::int64_t legacyEntries_ = 0;
    // The first "6dcal" line as written: the line received, where its text
    // starts in the output, its length and the minimum it was raised to.
    struct PendingCal {
        std::string_view line;
        std::size_t at = 0;
        std::size_t length = 0;
        std::int64_t minimum = 0;
        bool present = false;
    } pendingCal_;
    std::string calText_;
};

}  // namespace skerrit::tracking

// Frame rewriting: turns one received tracking frame into the frame that is
// sent on. Merges the controllers into a "6df2" input-device record, appends
// the selected pose to "6d" records and raises the "6dcal" count. Pure text
// processing over the configuration and the controller records; no sockets.
#pragma once

#include "controller_record.h"
#include "relay_config.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A "6dcal" line whose count is below `destId` gets `destId` as its count.
std::string raiseCalCount(std::string_view line, std::int32_t destId);

// Appends a copy of the body with id `sourceId` under id `destinationId`
// (both counted from 0) to a "6d" line, raising its count by one. The line is
// returned unchanged when it holds no such body.
std::string appendSelectedBody(std::string_view line, std::int64_t sourceId, std::int64_t destinationId);

// Appends the fixed viewer pose under id `destinationId` (counted from 0) to a
// "6d" line, raising its count. A line without any "[" comes back unchanged.
std::string appendViewerBody(std::string_view line, std::int64_t destinationId,
                             const std::vector<std::string>& viewerPos,
                             const std::vector<std::string>& viewerRot);

// Owned and used by the relay thread only; reads the selection and the
// controller records, which the controller reader changes, without a lock.
class FrameRewriter {
public:
    FrameRewriter(const RelayConfig& config, const ControllerRecords& records);

    // The outgoing frame for one received frame text, every line ended by CR LF.
    std::string rewriteFrame(std::string_view frame);

    // Reads the poses of one received "6d" line into bodyPoses.
    void collectBodyPoses(std::string_view line);

    // The input-device record, without its line end.
    std::string buildDeviceRecord() const;

    // One pose per entry of bodyIds, valid for the frame being rewritten.
    const std::vector<std::string>& bodyPoses() const { return bodyPoses_; }

private:
    std::string rewriteBodyLine(std::string_view line) const;

    const RelayConfig& config_;
    const ControllerRecords& records_;
    std::vector<std::string> bodyPoses_;
};

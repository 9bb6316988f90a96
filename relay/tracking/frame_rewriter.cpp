// Frame rewriting: see frame_rewriter.h.
#include "frame_rewriter.h"

#include "frame_format.h"
#include "text_helpers.h"

namespace {

// "6d " + count + " " + body entries + `entry`.
std::string withAppendedEntry(std::string_view line, std::size_t firstBracket, std::string_view entry)
{
    const std::int64_t count = readBodyCount(line, firstBracket);
    std::string result = "6d " + std::to_string(count + 1) + " ";
    result.append(line.substr(firstBracket));
    result.append(entry);
    return result;
}

}

std::string raiseCalCount(std::string_view line, std::int32_t destId)
{
    const std::vector<std::string> words = split(line, " ");
    if (words.size() == 2 && atoiValue(words[1]) < destId)
        return words[0] + " " + std::to_string(destId);
    return std::string(line);
}

std::string appendSelectedBody(std::string_view line, std::int64_t sourceId, std::int64_t destinationId)
{
    const std::size_t firstBracket = line.find('[');
    if (firstBracket == std::string_view::npos)
        return std::string(line);
    for (const BodyEntry& entry : readBodyEntries(line)) {
        if (entry.id == sourceId) {
            return withAppendedEntry(line, firstBracket,
                                     " [" + std::to_string(destinationId) + " 1.000]" + entry.pose);
        }
    }
    return std::string(line);
}

std::string appendViewerBody(std::string_view line, std::int64_t destinationId,
                             const std::vector<std::string>& viewerPos,
                             const std::vector<std::string>& viewerRot)
{
    const std::size_t firstBracket = line.find('[');
    // Only a validated viewer (3 and 9 numbers) can be selected.
    if (firstBracket == std::string_view::npos || viewerPos.size() != 3 || viewerRot.size() != 9)
        return std::string(line);
    std::string entry = " [" + std::to_string(destinationId) + " 1.000][";
    entry += viewerPos[0] + " " + viewerPos[1] + " " + viewerPos[2] + "][";
    for (std::size_t i = 0; i < viewerRot.size(); ++i) {
        if (i > 0)
            entry += " ";
        entry += viewerRot[i];
    }
    entry += "]";
    return withAppendedEntry(line, firstBracket, entry);
}

FrameRewriter::FrameRewriter(const RelayConfig& config, const ControllerRecords& records)
    : config_(config), records_(records), bodyPoses_(config.bodyIds.size(), std::string(kEmptyPose))
{
}

void FrameRewriter::collectBodyPoses(std::string_view line)
{
    for (const BodyEntry& entry : readBodyEntries(line)) {
        for (std::size_t j = 0; j < config_.bodyIds.size(); ++j) {
            if (config_.bodyIds[j] == std::int64_t{entry.id} + 1)
                bodyPoses_[j] = entry.pose;
        }
    }
}

std::string FrameRewriter::buildDeviceRecord() const
{
    const std::string count = std::to_string(config_.bodyIds.size());
    std::string record = "6df2 " + count + " " + count + " ";
    for (std::size_t i = 0; i < config_.bodyIds.size(); ++i) {
        int mask = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (i < records_.size()) {
            mask = buttonMask(records_[i]);
            x = records_[i].joystickX.load(std::memory_order_relaxed);
            y = records_[i].joystickY.load(std::memory_order_relaxed);
        }
        record += "[" + std::to_string(i) + " 1.000 6 2]" + bodyPoses_[i] + "[" + std::to_string(mask)
            + " " + axisText(x) + " " + axisText(y) + "] ";
    }
    return record;
}

std::string FrameRewriter::rewriteBodyLine(std::string_view line) const
{
    if (!config_.switchEnabled)
        return std::string(line);
    const std::int64_t destination = std::int64_t{config_.destId} - 1;
    if (config_.viewerActive.load(std::memory_order_relaxed))
        return appendViewerBody(line, destination, config_.viewerPos, config_.viewerRot);
    const std::uint32_t index = config_.srcIndex.load(std::memory_order_relaxed);
    if (index >= config_.srcIds.size())
        return std::string(line);
    return appendSelectedBody(line, std::int64_t{config_.srcIds[index]} - 1, destination);
}

std::string FrameRewriter::rewriteFrame(std::string_view frame)
{
    for (std::string& pose : bodyPoses_)
        pose = kEmptyPose;

    std::string output;
    output.reserve(frame.size() + 128 + 96 * bodyPoses_.size());
    for (const std::string& line : cutFrameLines(frame)) {
        const std::string identifier = recordIdentifier(line);
        if (identifier == "6dcal") {
            output += raiseCalCount(line, config_.destId);
        } else if (identifier == "6d") {
            output += rewriteBodyLine(line);
            collectBodyPoses(line);
        } else if (line.empty() || line == "\r") {
            continue;
        } else {
            output += line;
        }
        output += "\r\n";
    }
    output += buildDeviceRecord();
    output += "\r\n";
    return output;
}

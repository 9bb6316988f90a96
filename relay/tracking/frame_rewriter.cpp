// Frame rewriting: see frame_rewriter.h.
#include "relay/tracking/frame_rewriter.h"

#include "relay/setup/text_helpers.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace skerrit::tracking {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Appends "6d " + (count + 1) + " " + the body entries of `line`; the caller
// appends the new entry.
void appendRaisedBodyLine(std::string& out, std::string_view line, std::size_t firstBracket) {
    out.append("6d ");
    appendDecimal(out, std::int64_t{readBodyCount(line, firstBracket)} + 1);
    out.push_back(' ');
    out.append(line.substr(firstBracket));
}

// Appends `copies` more copies of the text of `out` from `from` to its end,
// doubling what is copied at each step.
void appendCopies(std::string& out, std::size_t from, std::size_t copies) {
    const std::size_t length = out.size() - from;
    out.reserve(out.size() + copies * length);
    std::size_t made = 1;
    for (std::size_t left = copies; left > 0;) {
        const std::size_t now = std::min(made, left);
        out.append(out.data() + from, now * length);
        made += now;
        left -= now;
    }
}

}  // namespace

void raiseCalCount(std::string& out, std::string_view line, std::int64_t minimum) {
    // Read only when the line is exactly two words: one blank.
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos && line.find(' ', blank + 1) == std::string_view::npos &&
        atoiValue(line.substr(blank + 1)) < minimum) {
        out.append(line.substr(0, blank + 1));
        appendDecimal(out, minimum);
        return;
    }
    out.append(line);
}

std::int64_t legacyEntryCount(std::string_view frame) {
    std::int64_t count = 0;
    // Only a line that starts with "6" can be a legacy record; the others
    // are passed over eight bytes at a time.
    FrameLines lines(frame);
    std::string_view line;
    for (std::size_t start = nextLineStartingWith(frame, 0, '6'); start < frame.size();
         start = nextLineStartingWith(frame, lines.position(), '6')) {
        lines.moveTo(start);
        if (!lines.next(line)) break;
        // Copies of a line count alike: taken at once, as the rewrite does,
        // so that a frame of one line many times costs one line here too.
        const std::size_t unit = lines.position() - start;
        const std::size_t copies = copiesAfter(frame, lines.position(), unit);
        lines.skip(copies * unit);
        std::size_t identifier = 0;
        if (hasIdentifier(line, "6df")) identifier = 3;
        if (hasIdentifier(line, "6dmt")) identifier = 4;
        if (identifier == 0) continue;
        // The count is the word after the identifier; a negative one counts nothing.
        const std::int64_t entries = std::max<std::int32_t>(0, atoiValue(line.substr(identifier)));
        count += entries * static_cast<std::int64_t>(copies + 1);
    }
    return count;
}

void appendSelectedBody(std::string& out, std::string_view line, const BodyEntry& source, std::int64_t destinationId) {
    appendRaisedBodyLine(out, line, line.find('['));
    out.append(" [");
    appendDecimal(out, destinationId);
    out.append(" 1.000]");
    appendPose(out, source);
}

void appendViewerBody(std::string& out, std::string_view line, std::int64_t destinationId,
                      const std::vector<std::string>& viewerPos, const std::vector<std::string>& viewerRot) {
    const std::size_t firstBracket = line.find('[');
    // Only a validated viewer (3 and 9 numbers) can be selected.
    if (firstBracket == std::string_view::npos || viewerPos.size() != 3 || viewerRot.size() != 9) {
        out.append(line);
        return;
    }
    appendRaisedBodyLine(out, line, firstBracket);
    out.append(" [");
    appendDecimal(out, destinationId);
    out.append(" 1.000][");
    for (std::size_t i = 0; i < viewerPos.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.append(viewerPos[i]);
    }
    out.append("][");
    for (std::size_t i = 0; i < viewerRot.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.append(viewerRot[i]);
    }
    out.push_back(']');
}

FrameRewriter::FrameRewriter(const RelayConfig& config, const ControllerRecords& records)
    : config_(config), records_(records), bodyPoses_(config.bodyIds.size()), bodyFound_(config.bodyIds.size(), 0) {
    for (const std::int32_t bodyId : config.bodyIds) {
        const std::int64_t id = std::int64_t{bodyId} - 1;
        if (id >= 0 && id < 64)
            bodyMask_ |= std::uint64_t{1} << id;
        else
            farBodies_ = true;
    }
    // Room for the largest datagram with every line end doubled and the
    // appended entries; a stranger frame grows it once and it stays grown.
    output_.reserve(2 * 65536 + 256 * config.bodyIds.size());
}

void FrameRewriter::setBodyPose(std::int64_t entryId, const BodyEntry& entry) {
    for (std::size_t j = 0; j < config_.bodyIds.size(); ++j) {
        // All matching positions; a later "6d" line overwrites an earlier one.
        if (std::int64_t{config_.bodyIds[j]} - 1 == entryId) {
            bodyPoses_[j] = entry;
            bodyFound_[j] = 1;
        }
    }
}

bool FrameRewriter::collectBodyPoses(std::string_view line, std::int64_t sourceId, BodyEntry& source) {
    // The last entry of each wanted id below 64 is noted without a branch
    // (place 64 takes the others), its pose read when the line is done.
    bool found = false;
    std::uint64_t noted = 0;
    BodyEntries entries(line);
    std::int32_t id = 0;
    // No id any entry can have: the first entry is never a copy.
    std::int64_t previousId = std::int64_t{INT32_MIN} - 1;
    while (entries.nextId(id)) {
        if (id >= 0 && id < 64) {
            const std::uint64_t wanted = bodyMask_ & std::uint64_t{1} << id;
            noted |= wanted;
            lastPlaces_[wanted != 0 ? static_cast<std::size_t>(id) : 64] = entries.place();
        } else if (farBodies_) {
            setBodyPose(id, {id, entries.poseHead()});
        }
        if (!found && id == sourceId) {
            source = {id, entries.poseHead()};
            found = true;
        }
        // Copies of this entry would note the same poses and are never first.
        // Only an entry with the id of the one before can start a run of
        // copies (its first copy): the others are not compared at all.
        if (id == previousId) entries.skipCopies();
        previousId = id;
    }
    for (; noted != 0; noted &= noted - 1) {
        const int noteId = std::countr_zero(noted);
        setBodyPose(noteId, {noteId, entries.poseHeadAt(lastPlaces_[static_cast<std::size_t>(noteId)])});
    }
    return found;
}

void FrameRewriter::rewriteBodyLine(std::string_view line) {
    // A record without body entries goes out unchanged whatever is selected.
    if (findChar(line, '[', 0) == std::string_view::npos) {
        output_.append(line);
        return;
    }
    // The selection is read once per "6d" line; the line itself is read once,
    // for the poses and for the source body together.
    const std::int64_t destination = std::int64_t{config_.destId} - 1;
    const bool viewer = config_.switchEnabled && config_.selection.viewerActive.load(std::memory_order_relaxed);
    std::int64_t sourceId = -1;
    bool haveSource = false;
    if (config_.switchEnabled && !viewer) {
        const std::uint32_t index = config_.selection.srcIndex.load(std::memory_order_relaxed);
        if (index < config_.srcIds.size()) {
            sourceId = std::int64_t{config_.srcIds[index]} - 1;
            haveSource = true;
        }
    }
    BodyEntry source;
    const bool sourceFound = collectBodyPoses(line, sourceId, source) && haveSource;
    if (viewer)
        appendViewerBody(output_, line, destination, config_.viewerPos, config_.viewerRot);
    else if (sourceFound)
        appendSelectedBody(output_, line, source, destination);
    else
        output_.append(line);
}

void FrameRewriter::buildDeviceRecord() {
    const std::size_t count = config_.bodyIds.size();
    output_.append("6df2 ");
    appendDecimal(output_, static_cast<std::int64_t>(count));
    output_.push_back(' ');
    appendDecimal(output_, static_cast<std::int64_t>(count));
    output_.push_back(' ');
    for (std::size_t i = 0; i < count; ++i) {
        int mask = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (i < records_.size()) {
            mask = buttonMask(records_[i]);
            x = records_[i].joystickX.load(std::memory_order_relaxed);
            y = records_[i].joystickY.load(std::memory_order_relaxed);
        }
        output_.push_back('[');
        appendDecimal(output_, static_cast<std::int64_t>(i));
        // A body the frame does not hold is "not tracked" (quality -1) for
        // consumers; its zero pose must not read as tracked at the origin.
        if (bodyFound_[i]) {
            output_.append(" 1.000 6 2]");
            appendPose(output_, bodyPoses_[i]);
        } else {
            output_.append(" -1.000 6 2]");
            output_.append(kEmptyPose);
        }
        output_.push_back('[');
        appendDecimal(output_, mask);
        output_.push_back(' ');
        appendAxisText(output_, x);
        output_.push_back(' ');
        appendAxisText(output_, y);
        output_.append("] ");
    }
}

void FrameRewriter::countLegacyEntries(std::string_view line, std::size_t times) {
    if (!countLegacy_ || legacyComplete_) return;
    std::size_t identifier = 0;
    if (hasIdentifier(line, "6df")) identifier = 3;
    if (hasIdentifier(line, "6dmt")) identifier = 4;
    if (identifier == 0) return;
    // The count is the word after the identifier; a negative one counts nothing.
    const std::int64_t entries = std::max<std::int32_t>(0, atoiValue(line.substr(identifier)));
    legacyEntries_ += entries * static_cast<std::int64_t>(times);
}

void FrameRewriter::writeCalLine(std::string_view frame, std::string_view line, std::size_t next, bool copied) {
    if (!countLegacy_) {
        raiseCalCount(output_, line, config_.destId);
        return;
    }
    // The first "6dcal" line is written with the entries counted so far and
    // put right at the end; a second one, or copies of one, have the rest of
    // the frame counted at once, so that only one line is ever put right.
    if (!legacyComplete_ && (pendingCal_.present || copied)) {
        legacyEntries_ += legacyEntryCount(frame.substr(next));
        legacyComplete_ = true;
    }
    const std::int64_t minimum = std::int64_t{config_.destId} + legacyEntries_;
    const std::size_t start = output_.size();
    raiseCalCount(output_, line, minimum);
    if (!legacyComplete_) pendingCal_ = {line, start, output_.size() - start, minimum, true};
}

void FrameRewriter::settlePendingCal() {
    if (!pendingCal_.present) return;
    const std::int64_t minimum = std::int64_t{config_.destId} + legacyEntries_;
    if (minimum == pendingCal_.minimum) return;
    calText_.clear();
    raiseCalCount(calText_, pendingCal_.line, minimum);
    output_.replace(pendingCal_.at, pendingCal_.length, calText_);
}

std::size_t FrameRewriter::rewriteLine(std::string_view frame, std::size_t at) {
    FrameLines lines(frame);
    lines.moveTo(at);
    std::string_view line;
    if (!lines.next(line)) return frame.size();
    // The same bytes again (with their line feed) are rewritten the same.
    // Sound while a line leaves nothing behind but its output and poses
    // that a copy would set again; anything counted per line is counted
    // `copies` more times.
    const std::size_t unit = lines.position() - static_cast<std::size_t>(line.data() - frame.data());
    const std::size_t copies = copiesAfter(frame, lines.position(), unit);
    const std::size_t next = lines.position() + copies * unit;
    const std::size_t outputStart = output_.size();
    bool ended = false;
    if (hasIdentifier(line, "6dcal")) {
        writeCalLine(frame, line, next, copies > 0);
    } else if (hasIdentifier(line, "6d")) {
        rewriteBodyLine(line);
    } else {
        countLegacyEntries(line, copies + 1);
        // Received with one CR LF after it: sent as received, in one copy.
        ended = unit == line.size() + 2;
        output_.append(line.data(), ended ? unit : line.size());
    }
    if (!ended) output_.append(kLineEnd);
    if (copies > 0) appendCopies(output_, outputStart, copies);
    return next;
}

std::string_view FrameRewriter::rewriteFrame(std::string_view frame) {
    std::fill(bodyFound_.begin(), bodyFound_.end(), 0);
    output_.clear();
    // Only a published body needs room in the count; without one the count
    // is raised to destId as before, which never changes it.
    countLegacy_ = config_.destId > 0;
    legacyEntries_ = 0;
    legacyComplete_ = false;
    pendingCal_.present = false;
    // Lines sent as received are passed in runs; the others one by one.
    std::size_t at = 0;
    while ((at = appendPlainLines(output_, frame, at)) < frame.size()) at = rewriteLine(frame, at);
    settlePendingCal();
    buildDeviceRecord();
    output_.append(kLineEnd);
    return output_;
}

}  // namespace skerrit::tracking

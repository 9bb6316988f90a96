// Controller line handling: see controller_line.h.
#include "relay/controller/controller_line.h"

#include "relay/setup/text_helpers.h"

namespace skerrit::controller {

using setup::atoiValue;
using setup::RelayConfig;
using setup::split;

// With three sources and the viewer enabled, the steps go (0,off), (1,off), (2,off), (2,on), then
// back to (0,off). With the viewer disabled they go 0, 1, 2, 0. A state outside the cycle, such as
// the viewer on with an index below the last, is left unchanged while the viewer is enabled.
void advanceSourceSelection(const RelayConfig& config, SelectionState& selection) {
    const std::size_t n = config.srcIds.size();
    if (n == 0) return;
    const std::uint32_t index = selection.srcIndex.load(std::memory_order_relaxed);
    const bool viewer = selection.viewerActive.load(std::memory_order_relaxed);
    if (config.viewerEnable == 1) {
        if (index < n - 1 && !viewer) {
            selection.srcIndex.store(index + 1, std::memory_order_relaxed);
        } else if (index == n - 1 && !viewer) {
            selection.viewerActive.store(true, std::memory_order_relaxed);
        } else if (index == n - 1 && viewer) {
            selection.viewerActive.store(false, std::memory_order_relaxed);
            selection.srcIndex.store(0, std::memory_order_relaxed);
        }
    } else {
        selection.srcIndex.store(index < n - 1 ? index + 1 : 0, std::memory_order_relaxed);
    }
}

void parseControllerLine(const RelayConfig& config, SelectionState& selection, ControllerRecords& records,
                         std::size_t index, std::string_view line) {
    // Lines for an index beyond the records are dropped. So is any line that does not split into
    // exactly two words, as split reads the single blank.
    if (index >= records.size()) return;
    const std::vector<std::string> words = split(line, " ");
    if (words.size() != 2) return;
    const std::string& name = words[0];
    const std::string& value = words[1];
    ControllerRecord& record = records[index];

    // The name must be exactly Key1 to Key6, which gives key indexes 0 to 5. "Key6 Pressed" sets
    // keys[5], and when switching is on, it steps the selection on every such line, even if the
    // key was already down. Other values, such as "Key3 Held", change nothing.
    if (name.size() == 4 && name.compare(0, 3, "Key") == 0 && name[3] >= '1' && name[3] <= '6') {
        const std::size_t key = static_cast<std::size_t>(name[3] - '1');
        if (value == "Pressed") {
            record.keys[key].store(true, std::memory_order_relaxed);
            if (key == 5 && config.switchEnabled) advanceSourceSelection(config, selection);
        } else if (value == "Released") {
            record.keys[key].store(false, std::memory_order_relaxed);
        }
    } else if (name == "Joystick_X") {
        // The number is stored as atoiValue reads it, with no range check here.
        record.joystickX.store(atoiValue(value), std::memory_order_relaxed);
    } else if (name == "Joystick_Y") {
        record.joystickY.store(atoiValue(value), std::memory_order_relaxed);
    }
}

}  // namespace skerrit::controller

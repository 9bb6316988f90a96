// The device registry's editing operations of the window: add, apply and
// delete, each with its checks, questions and result boxes. After every
// question the entry and its object are found again by key (a box runs a
// nested event loop).
#include "shell/device_registry.h"
#include "shell/ui_text.h"

#include "device/runtime_list.h"
#include "settings/settings.h"
#include "shell/runtime_lookup.h"

namespace tessaly::shell {

namespace {

// The rejected ID is inserted as decimal text.
std::wstring invalidIdText(unsigned joystickId) { return uiFormat(Text::BoxInvalidId, {std::to_wstring(joystickId)}); }

// The same ID and the other device's name fill either the add wording or the apply wording,
// depending on the box passed in.
std::wstring idTakenText(unsigned joystickId, const device::HIDSimulator& other, Text box) {
    return uiFormat(box, {std::to_wstring(joystickId), other.Name});
}

std::wstring cannotCreateText(const settings::DeviceSettings& settings, const DeviceFailure& failure) {
    return uiFormat(Text::BoxCannotCreate, {settings.Name, failureText(failure)});
}

}  // namespace

// General refusals come first; after that, a UDP port held by a running object refuses the add,
// while a serial port held by one leads to an offer to replace that device.
void DeviceRegistry::addDevice(const settings::DeviceSettings& settings) {
    if (refusedBeforeAdding(settings)) return;
    // Any connection type other than UDP is checked as serial.
    if (settings.ConnectionType == settings::CONNECTION_UDP) {
        // Only running objects are compared, so a port named by a listed entry that has no object
        // does not block the add.
        if (const auto other = firstRuntimeObject([&](const device::HIDSimulator& o) {
                return o.ConnectionType == settings::CONNECTION_UDP && o.UdpPort == settings.UdpPort;
            })) {
            link_.box(uiFormat(Text::BoxUdpTakenOnAdd, {std::to_wstring(settings.UdpPort), other->Name}),
                      uiText(Text::CaptionPortTaken), BoxIcon::Error);
            return;
        }
    } else if (const auto other = firstRuntimeObject([&](const device::HIDSimulator& o) {
                   return o.ConnectionType == settings::CONNECTION_SERIAL && o.SerialPort == settings.SerialPort;
               })) {
        replaceDevice(settings, other);
        return;
    }
    addNewDevice(settings);
}

// The checks run in order (valid ID, ID not used by a running object, UDP port in range); the
// first one that fails shows its box and returns true.
bool DeviceRegistry::refusedBeforeAdding(const settings::DeviceSettings& settings) {
    if (!isValidJoystickId(settings.JoystickId)) {
        link_.box(invalidIdText(settings.JoystickId), uiText(Text::CaptionInvalidId), BoxIcon::Error);
        return true;
    }
    if (const auto other =
            firstRuntimeObject([&](const device::HIDSimulator& o) { return o.JoystickId == settings.JoystickId; })) {
        link_.box(idTakenText(settings.JoystickId, *other, Text::BoxIdTakenOnAdd), uiText(Text::CaptionIdDuplicate),
                  BoxIcon::Error);
        return true;
    }
    // A non-empty text means the port is refused, and that text becomes the box's message.
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        link_.box(rangeError, uiText(Text::CaptionPortInvalid), BoxIcon::Error);
        return true;
    }
    return false;
}

void DeviceRegistry::replaceDevice(const settings::DeviceSettings& settings,
                                   const std::shared_ptr<device::HIDSimulator>& other) {
    const BoxAnswer answer = link_.box(uiFormat(Text::BoxSerialTaken, {settings.SerialPort, other->Name}),
                                       uiText(Text::CaptionDeviceExists), BoxIcon::Question, BoxButtons::YesNo);
    // If the answer is No or the box is dismissed, nothing changes.
    if (answer != BoxAnswer::Yes) return;
    // While the question was open the timer may have started a device on
    // the new ID; the ID check must still hold.
    if (const auto taken =
            firstRuntimeObject([&](const device::HIDSimulator& o) { return o.JoystickId == settings.JoystickId; })) {
        link_.box(idTakenText(settings.JoystickId, *taken, Text::BoxIdTakenOnAdd), uiText(Text::CaptionIdDuplicate),
                  BoxIcon::Error);
        return;
    }
    // The device asked about is replaced: the object named in the box and
    // the entry it was made from, nothing found by comparing values.
    if (!device::removeRuntimeObject(device::findRuntimeObject(*other))) {
        // The old object could not be removed, so it keeps running and neither the entries nor the
        // settings change.
        link_.box(uiText(Text::BoxCannotDeleteExisting), uiText(Text::CaptionError), BoxIcon::Error);
        return;
    }
    // The replaced device had no entry (it cannot normally happen): keep
    // the new device listed rather than running unseen.
    const DeviceEntry replacement = entryOf(other->entryKey()) != nullptr
                                        ? DeviceEntry{settings, LoadStatus::Loaded, {}, other->entryKey(), false}
                                        : newEntry(settings, LoadStatus::Loaded);
    // The new object is started with the replacement's key; for example, if the replaced device
    // had key 7 and an entry, the new object carries 7 and that entry is overwritten in place,
    // keeping its row.
    if (const std::optional<DeviceFailure> failure = startObject(settings, replacement.key)) {
        // The old device is not restored; its entry says so.
        markFailed(replacement.key, *failure);
        // The list is shown before the box, so the failed note is already visible while the box is
        // open.
        showList();
        link_.box(cannotCreateText(settings, *failure), uiText(Text::CaptionError), BoxIcon::Error);
        return;
    }
    // The entry is looked up again after starting the object and is overwritten if found, or
    // appended if not.
    if (DeviceEntry* entry = entryOf(replacement.key))
        *entry = replacement;
    else
        entries_.push_back(replacement);
    showList();
    // Settings are saved only on this success path; on the failure path above the entries change
    // but are not saved.
    saveSettings();
    link_.box(uiFormat(Text::BoxDeviceUpdated, {settings.Name}), uiText(Text::CaptionDeviceUpdated),
              BoxIcon::Information);
}

// The key exists before the object starts, so the object carries it; if the start fails, the entry
// is never added to entries_.
void DeviceRegistry::addNewDevice(const settings::DeviceSettings& settings) {
    const DeviceEntry added = newEntry(settings, LoadStatus::Loaded);
    if (const std::optional<DeviceFailure> failure = startObject(settings, added.key)) {
        link_.box(cannotCreateText(settings, *failure), uiText(Text::CaptionError), BoxIcon::Error);
        return;
    }
    // A started object whose socket failed is still added and saved, but its entry is marked
    // failed and the socket box replaces the success box.
    const bool noSocket = socketFailed(added.key);
    entries_.push_back(added);
    if (noSocket) markFailed(added.key, DeviceFailure{FailureReason::SocketFailed});
    showList();
    saveSettings();
    if (noSocket) {
        // Added and saved, but not running: the failure, not a success.
        if (const auto object = objectOfEntry(added.key)) socketFailedBox(*object, BoxOwner::ConfigWindow);
        return;
    }
    link_.box(uiFormat(Text::BoxDeviceAdded, {settings.Name}), uiText(Text::CaptionDeviceAdded), BoxIcon::Information);
}

// The row is the registry's stored selection, set by list selection, whereas deleteDevice asks the
// view for its selected row.
void DeviceRegistry::applyModification(const settings::DeviceSettings& formSettings) {
    const DeviceEntry* selected = entryAtRow(selectedIndex_);
    if (selected == nullptr) {
        link_.box(uiText(Text::BoxSelectFirst), uiText(Text::CaptionHint), BoxIcon::Information);
        return;
    }
    // The key is copied because the boxes below run nested event loops that may change entries_
    // and leave the selected pointer dangling.
    const std::uint64_t key = selected->key;
    // Keys the form does not show stay as the entry has them.
    const settings::DeviceSettings settings = settings::withHiddenKeysOf(formSettings, selected->settings);
    // Returns the entry's settings as they were before the edit, or nothing when a check fails or
    // the user declines.
    const std::optional<settings::DeviceSettings> old = confirmModification(key, settings);
    if (!old) return;
    // The old object is stopped before the new one starts, because the new one may claim the same
    // ID or port.
    if (!removeObjectOfEntry(key)) {
        link_.box(uiText(Text::BoxCannotRemoveOriginal), uiText(Text::CaptionError), BoxIcon::Error);
        return;
    }
    // If the new object cannot start, the old settings are started again under the same key.
    if (const std::optional<DeviceFailure> failure = startObject(settings, key))
        restoreAfterModification(key, *old, *failure);
    else
        finishModification(key, settings, FormFollows::Yes);
}

std::optional<settings::DeviceSettings> DeviceRegistry::confirmModification(std::uint64_t key,
                                                                            const settings::DeviceSettings& settings) {
    // The caller has just found the entry by this key with no box shown in between.
    settings::DeviceSettings old = entryOf(key)->settings;
    if (!isValidJoystickId(settings.JoystickId)) {
        link_.box(invalidIdText(settings.JoystickId), uiText(Text::CaptionInvalidId), BoxIcon::Error);
        return std::nullopt;
    }
    // Another device's object: one not made from this entry.
    auto idConflict = [&] {
        const auto other = firstRuntimeObject(
            [&](const device::HIDSimulator& o) { return o.entryKey() != key && o.JoystickId == settings.JoystickId; });
        if (other)
            link_.box(idTakenText(settings.JoystickId, *other, Text::BoxIdConflict), uiText(Text::CaptionIdConflict),
                      BoxIcon::Error);
        return other != nullptr;
    };
    // The ID checks and the confirmation run only when the ID changes; an edit that keeps ID 1
    // skips them.
    if (settings.JoystickId != old.JoystickId) {
        if (idConflict()) return std::nullopt;
        if (link_.box(uiText(Text::BoxConfirmIdChange), uiText(Text::CaptionConfirmChange), BoxIcon::Question,
                      BoxButtons::YesNo) != BoxAnswer::Yes)
            return std::nullopt;
        // Find the entry again; the timer may have restarted it meanwhile.
        const DeviceEntry* entry = entryOf(key);
        if (entry == nullptr) return std::nullopt;
        // After the question both the old settings and the conflict check are taken again, because
        // the timer may have started a device on that ID while the box was open.
        old = entry->settings;
        if (idConflict()) return std::nullopt;
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        link_.box(rangeError, uiText(Text::CaptionPortInvalid), BoxIcon::Error);
        return std::nullopt;
    }
    // The UDP port is checked only when the device switches to UDP or changes its port; keeping
    // the same port skips the check.
    if (settings.ConnectionType == settings::CONNECTION_UDP &&
        (old.ConnectionType != settings::CONNECTION_UDP || old.UdpPort != settings.UdpPort)) {
        if (const auto other = firstRuntimeObject([&](const device::HIDSimulator& o) {
                // The device's own object is excluded by its key, so it never conflicts with
                // itself.
                return o.entryKey() != key && o.ConnectionType == settings::CONNECTION_UDP &&
                       o.UdpPort == settings.UdpPort;
            })) {
            link_.box(uiFormat(Text::BoxUdpTakenOnApply, {std::to_wstring(settings.UdpPort), other->Name}),
                      uiText(Text::CaptionPortConflict), BoxIcon::Error);
            return std::nullopt;
        }
    }
    return old;
}

// Follows the same remove, start and restore path as an apply, but without the form checks or the
// confirmation, and leaves the form untouched; if the entry is gone, nothing happens.
void DeviceRegistry::applyShaping(std::uint64_t key, const settings::DeviceSettings& settings) {
    const DeviceEntry* entry = entryOf(key);
    if (entry == nullptr) return;
    const settings::DeviceSettings old = entry->settings;
    if (!removeObjectOfEntry(key)) {
        link_.box(uiText(Text::BoxCannotRemoveOriginal), uiText(Text::CaptionError), BoxIcon::Error);
        return;
    }
    if (const std::optional<DeviceFailure> failure = startObject(settings, key))
        restoreAfterModification(key, old, *failure);
    else
        finishModification(key, settings, FormFollows::No);
}

// The index can be missing if the entry vanished during a box; the list is then still shown and
// the settings saved, but no entry is rewritten.
void DeviceRegistry::finishModification(std::uint64_t key, const settings::DeviceSettings& settings, FormFollows form) {
    const std::optional<std::size_t> index = positionOf(key);
    const bool noSocket = socketFailed(key);
    if (index) {
        // The rewritten entry is loaded, with its failure cleared and waitForReplug reset.
        entries_[*index] = DeviceEntry{settings, LoadStatus::Loaded, {}, key, false};
        if (noSocket) markFailed(key, DeviceFailure{FailureReason::SocketFailed});
    }
    showList();
    saveSettings();
    // The row is selected again, the stored index updated and the form refilled from the saved
    // settings, including the keys the form does not show.
    if (form == FormFollows::Yes && index && link_.view() != nullptr) {
        link_.view()->selectDeviceRow(static_cast<int>(*index));
        selectedIndex_ = static_cast<int>(*index);
        form_.fillForm(entries_[*index].settings);
    } else if (link_.view() != nullptr && selectedIndex_ >= 0 && selectedIndex_ < link_.view()->deviceRowCount()) {
        // The form may hold another device's edits: only the row comes back.
        link_.view()->selectDeviceRow(selectedIndex_);
    }
    // A socket failure shows its own box in place of the success box.
    if (noSocket) {
        if (const auto object = objectOfEntry(key)) socketFailedBox(*object, BoxOwner::ConfigWindow);
        return;
    }
    link_.box(uiText(Text::BoxParametersUpdated), uiText(Text::CaptionSuccess), BoxIcon::Information);
}

// The failure box is shown first; the object check afterwards sees whatever the timer did while
// the box was open.
void DeviceRegistry::restoreAfterModification(std::uint64_t key, const settings::DeviceSettings& old,
                                              const DeviceFailure& failure) {
    link_.box(uiFormat(Text::BoxCannotUpdate, {failureText(failure)}), uiText(Text::CaptionError), BoxIcon::Error);
    // While that box was open the timer may already have restarted the old
    // device; a second object for the entry must not be made.
    if (!objectOfEntry(key)) {
        // The old settings are started again under the same key.
        if (const std::optional<DeviceFailure> restoreFailure = startObject(old, key)) {
            // Nothing runs for the entry now: it must not read as loaded.
            markFailed(key, *restoreFailure);
            showList();
            link_.box(uiText(Text::BoxCannotRestore), uiText(Text::CaptionWarning), BoxIcon::Warning);
        }
    }
    // The list is shown again whether or not the restore was needed or worked.
    showList();
}

// Uses the view's selected row; with no view the row is -1, which gives the select-first hint.
void DeviceRegistry::deleteDevice() {
    const DeviceEntry* chosen = entryAtRow(link_.view() != nullptr ? link_.view()->selectedDeviceRow() : -1);
    if (chosen == nullptr) {
        link_.box(uiText(Text::BoxSelectFirst), uiText(Text::CaptionHint), BoxIcon::Information);
        return;
    }
    // The key is copied because the confirmation box runs a nested loop that can invalidate
    // chosen.
    const std::uint64_t key = chosen->key;
    if (link_.box(uiFormat(Text::BoxConfirmDelete, {chosen->settings.Name}), uiText(Text::CaptionConfirmDelete),
                  BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    // The position is looked up again after the box; if the entry is gone, nothing is deleted.
    const std::optional<std::size_t> index = positionOf(key);
    if (!index) return;
    // The entry is erased first, then its object is removed, then the settings section at the
    // entry's former position is deleted, and only then are the settings saved.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    removeObjectOfEntry(key);
    settings::deleteDeviceSection(static_cast<int>(*index));
    saveSettings();
    showList();
    // The selection is cleared after the list is rebuilt.
    selectedIndex_ = -1;
}

}  // namespace tessaly::shell

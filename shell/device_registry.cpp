// The device registry: entries and their runtime objects by key, starting
// and restarting devices, and the add, apply and delete operations.
#include "shell/device_registry.h"
#include "shell/ui_text.h"

#include "settings/settings.h"
#include "shell/debug_output.h"
#include "shell/device_list.h"

namespace tessaly::shell {

namespace {

std::optional<settings::WindowRect> outerRectOf(const WindowView* view) {
    if (view == nullptr) return std::nullopt;
    const std::optional<ScreenRect> r = view->windowRect();
    if (!r) return std::nullopt;
    return settings::WindowRect{r->left, r->top, r->right, r->bottom};
}

}  // namespace

// Only Usable counts as valid, so DriverUnusable, Refused and OutOfRange are all rejected alike;
// joystickIdFailure below tells these cases apart.
bool DeviceRegistry::isValidJoystickId(unsigned joystickId) {
    return runtime_.joystickIdUse(joystickId).use == device::JoystickIdUse::Usable;
}

// Refused keeps the driver's self-check result, turned into a refusal naming this ID. OutOfRange
// and any value outside the listed cases fall through to a plain InvalidJoystickId with no detail.
std::optional<DeviceFailure> DeviceRegistry::joystickIdFailure(unsigned joystickId) {
    const device::JoystickIdAnswer answer = runtime_.joystickIdUse(joystickId);
    switch (answer.use) {
    case device::JoystickIdUse::Usable:
        return std::nullopt;
    case device::JoystickIdUse::DriverUnusable:
        return DeviceFailure{FailureReason::DriverUnusable};
    case device::JoystickIdUse::Refused:
        return DeviceFailure{FailureReason::InvalidJoystickId, device::refusalByCheck(answer.check, joystickId)};
    case device::JoystickIdUse::OutOfRange:
        break;
    }
    return DeviceFailure{FailureReason::InvalidJoystickId};
}

// A serial device never gets an error here. A UDP port of 0 or above 65535 yields the box text
// naming that port, e.g. 70000. Callers treat any non-empty text as an error.
std::wstring DeviceRegistry::udpPortRangeError(const settings::DeviceSettings& settings) {
    if (settings.ConnectionType != settings::CONNECTION_UDP || (settings.UdpPort >= 1 && settings.UdpPort <= 65535))
        return {};
    return uiFormat(Text::BoxUdpPortRange, {std::to_wstring(settings.UdpPort)});
}

DeviceEntry DeviceRegistry::newEntry(const settings::DeviceSettings& settings, LoadStatus loadStatus) {
    // Keys come from a counter that starts at 1 and only increases, so the first entry gets 1 and
    // key 0 is never handed out. objectOfEntry relies on this to read 0 as no entry.
    return DeviceEntry{settings, loadStatus, {}, nextEntryKey_++, false};
}

// This is a linear search. The pointer it returns holds only until entries_ changes, which is why
// callers look the entry up again after anything that may open a box.
DeviceEntry* DeviceRegistry::entryOf(std::uint64_t key) {
    for (DeviceEntry& entry : entries_)
        if (entry.key == key) return &entry;
    return nullptr;
}

// The row is an index into entries_, so row -1 and rows past the end give nullptr rather than
// reaching outside the vector.
const DeviceEntry* DeviceRegistry::entryAtRow(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

std::optional<std::size_t> DeviceRegistry::positionOf(std::uint64_t key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return i;
    return std::nullopt;
}

// Does nothing when the entry has gone, for example when it was deleted while a box was open.
void DeviceRegistry::markFailed(std::uint64_t key, const DeviceFailure& failure) {
    if (DeviceEntry* entry = entryOf(key)) entry->markFailed(failure);
}

std::shared_ptr<device::HIDSimulator> DeviceRegistry::objectOfEntry(std::uint64_t key) const {
    // Key 0 names no entry, so the runtime is not asked.
    if (key == 0) return nullptr;
    return runtime_.objectOfEntry(key);
}

bool DeviceRegistry::removeObjectOfEntry(std::uint64_t key, device::JoystickRelease release) {
    return runtime_.remove(key, release);
}

std::optional<DeviceFailure> DeviceRegistry::startObject(const settings::DeviceSettings& settings, std::uint64_t key) {
    // The runtime returns a refusal only when it would not start the object. That refusal is kept
    // inside a DeviceRefused failure so it can be worded later.
    std::optional<device::DeviceRefusal> refusal = runtime_.start(settings, key);
    if (!refusal) return std::nullopt;
    return DeviceFailure{FailureReason::DeviceRefused, std::move(*refusal)};
}

bool DeviceRegistry::socketFailed(std::uint64_t key) const {
    const std::shared_ptr<device::HIDSimulator> object = objectOfEntry(key);
    if (!object) return false;
    // Only UDP objects count here. A serial object is never reported, whatever its status.
    return object->ConnectionType == settings::CONNECTION_UDP && device::isUdpSetupFailure(object->status());
}

void DeviceRegistry::socketFailedBox(const device::HIDSimulator& object, BoxOwner owner) {
    link_.box(uiFormat(Text::BoxUdpLost, {object.Name, std::to_wstring(object.UdpPort)}),
              uiText(Text::CaptionDeviceDisconnected), BoxIcon::Warning, BoxButtons::Ok, owner);
}

std::optional<DeviceFailure> DeviceRegistry::validateAndCreate(const DeviceEntry& entry) {
    const settings::DeviceSettings settings = entry.settings;  // the entry may move while a box is open
    const std::uint64_t key = entry.key;
    // The checks run in this order and the first failure wins. A serial device with an empty port
    // and a bad ID therefore reports EmptySerialPort.
    if (settings.ConnectionType == settings::CONNECTION_SERIAL && settings.SerialPort.empty())
        return DeviceFailure{FailureReason::EmptySerialPort};
    // Gives the bare JoystickIdRejected, without joystickIdFailure's detail.
    if (!isValidJoystickId(settings.JoystickId)) return DeviceFailure{FailureReason::JoystickIdRejected};
    if (!udpPortRangeError(settings).empty()) return DeviceFailure{FailureReason::UdpPortOutOfRange};
    // One runtime object per JoystickId: a second one would drive the same
    // virtual joystick as another device.
    if (const auto other = runtime_.objectOnJoystick(settings.JoystickId))
        return DeviceFailure{FailureReason::JoystickIdInUse, other->Name, settings.JoystickId};
    // The runtime object is started only after every check above has passed, so an earlier failure
    // leaves nothing to remove.
    if (std::optional<DeviceFailure> failure = startObject(settings, key)) return failure;
    // The object stays (its reader reports the failure too), but the device
    // does not run: say so now rather than after a success.
    if (socketFailed(key)) return DeviceFailure{FailureReason::SocketFailed};
    return std::nullopt;
}

RestartOutcome DeviceRegistry::restartEntry(std::uint64_t key, device::JoystickRelease release) {
    // The default outcome is EntryGone with entryListed false.
    if (entryOf(key) == nullptr) return {};
    // An existing object that cannot be removed stops the restart with ObjectNotRemoved, and
    // nothing new is started. With no object, the restart goes straight on.
    if (objectOfEntry(key) && !removeObjectOfEntry(key, release)) return {RestartResult::ObjectNotRemoved, {}, true};
    // Taken as a copy, since a pointer into entries_ may dangle once a box's nested loop changes
    // the vector.
    const DeviceEntry candidate = *entryOf(key);
    const std::optional<DeviceFailure> failure = validateAndCreate(candidate);
    DeviceEntry* entry = entryOf(key);  // found again: a box may have been open
    // If the entry vanished during the attempt, nothing is marked. The outcome still reports the
    // start or failure, with entryListed false.
    if (entry != nullptr) {
        if (failure) {
            entry->markFailed(*failure);
        } else {
            entry->markLoaded();
        }
    }
    if (failure) return {RestartResult::Failed, *failure, entry != nullptr};
    return {RestartResult::Started, {}, entry != nullptr};
}

RestartOutcome DeviceRegistry::reloadEntry(std::uint64_t key, bool portMissing, device::JoystickRelease release) {
    DeviceEntry* entry = entryOf(key);
    if (entry == nullptr) return {};
    const std::optional<DeviceFailure> refusal =
        portMissing ? DeviceFailure{FailureReason::PortMissingOnReload} : joystickIdFailure(entry->settings.JoystickId);
    if (refusal) {
        entry->markFailed(*refusal);
        return {RestartResult::Refused, *refusal, true};
    }
    entry->waitForReplug = false;  // the user asked for this attempt
    // restartEntry looks the entry up again by key, so the pointer is not used past this point.
    return restartEntry(key, release);
}

DeviceRegistry::Reporter DeviceRegistry::reportingDevice(std::uintptr_t joystickId) {
    // An ID that does not fit in 32 bits names no joystick, so an empty reporter comes back before
    // the narrowing cast.
    if (joystickId > 0xFFFFFFFFu) return {};
    std::shared_ptr<device::HIDSimulator> object = runtime_.objectOnJoystick(static_cast<unsigned>(joystickId));
    if (!object) return {};
    // May be nullptr when the entry was deleted but its object still runs.
    DeviceEntry* const entry = entryOf(object->entryKey());
    return {std::move(object), entry};
}

void DeviceRegistry::onSocketFailed(std::uintptr_t joystickId) {
    const Reporter reporter = reportingDevice(joystickId);
    // No object on that ID means the device was already removed, so the notice is ignored.
    if (!reporter.object) return;
    // Already shown when the device was started (add, apply, reload, start-up).
    const bool known = reporter.entry != nullptr && reporter.entry->loadStatus == LoadStatus::Failed &&
                       reporter.entry->failure.reason == FailureReason::SocketFailed;
    // known is computed before this mark, because afterwards the test would always be true.
    if (reporter.entry != nullptr) reporter.entry->markFailed(DeviceFailure{FailureReason::SocketFailed});
    showList();
    debugOutput(L"设备 '" + reporter.object->Name + L"' (ID: " + std::to_wstring(reporter.object->JoystickId) +
                L") 的Socket建立失败");
    // The box appears only the first time the failure is seen and only while the window is
    // visible. Otherwise the list and debug output alone carry it.
    if (!known && link_.windowVisible()) socketFailedBox(*reporter.object, BoxOwner::None);
}

void DeviceRegistry::onInputTimeout(std::uintptr_t joystickId) {
    // The list is redrawn only while some object still sits on that ID.
    if (reportingDevice(joystickId).object) showList();
}

void DeviceRegistry::showList() {
    // The list is drawn first, and the time-out notes are laid over the rows it made.
    showDeviceList(link_.view(), entries_);
    WindowView* const view = link_.view();
    if (view == nullptr) return;
    // A device without input for its InputTimeoutMs says so in its row's note.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Row i shows entries_[i]. Only timed-out rows get a note, and the other rows keep what
        // showDeviceList wrote.
        const std::shared_ptr<device::HIDSimulator> object = objectOfEntry(entries_[i].key);
        if (object && object->status() == device::DeviceStatus::InputTimeout)
            view->setDeviceRowNote(static_cast<int>(i), uiText(Text::Status15));
    }
}

void DeviceRegistry::saveSettings() {
    // The hook runs first, so it sees the entries before they are read for writing.
    if (beforeSave_) beforeSave_();
    // Settings are read by index through the callback, for entries_.size() entries, and the window
    // rectangle is saved only when there is one.
    settings::saveSettings(
        entries_.size(), [this](std::size_t i) -> const settings::DeviceSettings& { return entries_[i].settings; },
        outerRectOf(link_.view()));
}

}  // namespace tessaly::shell

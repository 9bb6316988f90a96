// The device registry: the configured device entries, the runtime object
// made from each (found by the entry's key), starting and restarting them,
// and the window's three editing operations (add, apply, delete) with their
// boxes. Each runtime object carries the key of the entry it was made from;
// after every question the entry and its object are found again through that
// key, since a box runs a nested event loop in which the port-check timer and
// the reader threads' notices are handled.
// Toolkit-free; user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/device_runtime.h"
#include "shell/device_entry.h"
#include "shell/device_form.h"
#include "shell/view_link.h"

namespace tessaly::device {

class HIDSimulator;

}  // namespace tessaly::device

namespace tessaly::shell {

// What restarting or reloading one failed device came to.
enum class RestartResult {
    Started,           // its runtime object runs
    Failed,            // not started: the outcome's failure says why
    Refused,           // a reload refused before anything was tried: the failure says why
                       // (PortMissingOnReload, InvalidJoystickId or DriverUnusable)
    ObjectNotRemoved,  // the entry's old object could not be removed; nothing was tried
    EntryGone,         // no entry has the key
};

struct RestartOutcome {
    RestartResult result = RestartResult::EntryGone;
    DeviceFailure failure;     // Failed, Refused: why
    bool entryListed = false;  // the entry was still there after the attempt
};

class DeviceRegistry {
public:
    DeviceRegistry(ViewLink& link, DeviceForm& form) : link_(link), form_(form) {}

    const std::vector<DeviceEntry>& entries() const { return entries_; }
    std::vector<DeviceEntry>& entries() { return entries_; }
    // The row the form shows (-1: none), as the list's selection last chose it.
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }

    // A new entry with a key of its own.
    DeviceEntry newEntry(const settings::DeviceSettings& settings, LoadStatus loadStatus);
    // The entry with this key; nullptr when it is gone.
    DeviceEntry* entryOf(std::uint64_t key);
    // The entry shown in this row of the list; nullptr for no row (-1) or
    // one past the entries.
    const DeviceEntry* entryAtRow(int row) const;
    std::optional<std::size_t> positionOf(std::uint64_t key) const;
    // Why a device cannot run on this joystick ID (nullopt: it can), as the
    // start-up load and a reload say it: out of range, the driver cannot be
    // used, or the driver has no such device (its self-check names the fix).
    std::optional<DeviceFailure> joystickIdFailure(unsigned joystickId);
    // Marks the entry with this key failed, when it is still there.
    void markFailed(std::uint64_t key, const DeviceFailure& failure);

    // Checks the entry's settings and starts a runtime object for it, tagged
    // with its key; the entry's own object, if any, must already be removed.
    // nullopt when the device runs, else why not (a UDP device whose socket
    // failed keeps its object, whose reader reports the failure too).
    std::optional<DeviceFailure> validateAndCreate(const DeviceEntry& entry);
    // Restarts one device: removes the entry's object, starts a new one from
    // the entry and marks the entry loaded or failed. KeepForRestart keeps the
    // old object's joystick acquired for the new one (the port came back, or
    // a reload of every failed device), so games keep the same joystick.
    RestartOutcome restartEntry(std::uint64_t key, device::JoystickRelease release = device::JoystickRelease::GiveBack);
    // The "重新加载" button's attempt at one device: refused (the entry marked
    // failed) when its serial port is missing (portMissing, as the port
    // monitor knows it) or its joystick ID cannot be used, else restartEntry.
    RestartOutcome reloadEntry(std::uint64_t key, bool portMissing, device::JoystickRelease release);

    // The window's operations on the form's settings.
    void addDevice(const settings::DeviceSettings& settings);
    void applyModification(const settings::DeviceSettings& settings);
    // The live monitor's Apply: the entry's settings (only its shaping values
    // differ) stored, saved and its device restarted, as applyModification
    // does, but the form is left as the user has it.
    void applyShaping(std::uint64_t key, const settings::DeviceSettings& settings);
    void deleteDevice();

    // A reader thread's notice about its runtime object: the object on the
    // posted JoystickId (none when there is none) and its entry (nullptr when
    // that entry is gone).
    struct Reporter {
        std::shared_ptr<device::HIDSimulator> object;
        DeviceEntry* entry = nullptr;
    };
    Reporter reportingDevice(std::uintptr_t joystickId);
    // The UDP socket of the device on this JoystickId failed.
    void onSocketFailed(std::uintptr_t joystickId);
    // A device's input time-out began or ended: the list shows it again.
    void onInputTimeout(std::uintptr_t joystickId);

    // Shows the entries in the device list.
    void showList();
    // Saves the entries and the window's rectangle, after the hook set here
    // (the port monitor notes each serial device's adapter) has seen them.
    void saveSettings();
    void setBeforeSave(std::function<void()> hook) { beforeSave_ = std::move(hook); }

    // A valid joystick ID: in range, the driver enabled, the device not
    // missing (or no vJoy library at all: simulation mode).
    bool isValidJoystickId(unsigned joystickId);
    // Why a UDP device's port cannot be used (outside 1 to 65535); empty for a
    // usable port or a serial device.
    static std::wstring udpPortRangeError(const settings::DeviceSettings& settings);

private:
    std::shared_ptr<device::HIDSimulator> objectOfEntry(std::uint64_t key) const;
    // Stops and removes the runtime object made from the entry with this key;
    // false when it has none.
    bool removeObjectOfEntry(std::uint64_t key, device::JoystickRelease release = device::JoystickRelease::GiveBack);
    // Starts a runtime object; nullopt when it started.
    std::optional<DeviceFailure> startObject(const settings::DeviceSettings& settings, std::uint64_t key);
    // Whether the entry's runtime object is a UDP device whose socket could
    // not be made (known as soon as the object is started).
    bool socketFailed(std::uint64_t key) const;
    // The box saying a UDP device's socket failed, owned as given.
    void socketFailedBox(const device::HIDSimulator& object, BoxOwner owner);

    // addDevice's steps.
    bool refusedBeforeAdding(const settings::DeviceSettings& settings);
    void replaceDevice(const settings::DeviceSettings& settings, const std::shared_ptr<device::HIDSimulator>& other);
    void addNewDevice(const settings::DeviceSettings& settings);
    // applyModification's steps: the checks and questions (the entry's
    // settings before the change, nullopt when the change stops there), the
    // end of a change that started and the way back from one that did not.
    std::optional<settings::DeviceSettings> confirmModification(std::uint64_t key,
                                                                const settings::DeviceSettings& settings);
    enum class FormFollows { Yes, No };  // whether the form shows the device afterwards
    void finishModification(std::uint64_t key, const settings::DeviceSettings& settings, FormFollows form);
    void restoreAfterModification(std::uint64_t key, const settings::DeviceSettings& old, const DeviceFailure& failure);

    ViewLink& link_;
    DeviceForm& form_;
    device::DeviceRuntime& runtime_ = device::runtimeDevices();
    std::vector<DeviceEntry> entries_;
    int selectedIndex_ = -1;
    std::uint64_t nextEntryKey_ = 1;
    std::function<void()> beforeSave_;
};

}  // namespace tessaly::shell

// Bringing devices up: the start-up load from the settings file, the reload
// button (every failed device, or the selected one) and the two notices the
// reader threads post (serial port lost, UDP socket failed).
// Toolkit-free; runs on the user-interface thread only.
#include "shell/config_window.h"

#include <memory>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/settings.h"
#include "shell/debug_output.h"

namespace {

// More [DeviceN] sections than this are never written (the save probes
// indexes below 100), so a larger DeviceCount is a damaged file.
constexpr int kMaxDeviceCount = 1000;

const std::wstring kPortMissingNote = L"串口不存在，请检查连接或使用刷新按钮更新串口列表";
const std::wstring kInvalidIdNote = L"无效的vJoy设备ID";
const std::wstring kDriverUnusableNote = L"vJoy驱动未安装或未启用 (请参阅 README 的设置步骤)";

// The note for an ID that is not valid: an ID in range fails only because
// the driver cannot be used (on Linux: no access to /dev/uinput).
std::wstring invalidIdNote(unsigned joystickId) {
    if (joystickId >= 1 && joystickId <= 16 && isVJoyLibraryLoaded() && vjoy::vJoyEnabled() == 0)
        return kDriverUnusableNote;
    return kInvalidIdNote;
}

}  // namespace

void ConfigWindow::loadDevicesAtStartup() {
    entries_.clear();
    // One read of the file for the count and every section, not one per device.
    auto oneRead = std::make_unique<SettingsReadBatch>();
    int count = loadDeviceCount();
    if (count <= 0) return;
    if (count > kMaxDeviceCount) count = kMaxDeviceCount;
    if (view_ != nullptr) view_->setTitle(L"正在加载设备配置...");
    const bool driverUsable = isVJoyLibraryLoaded() && vjoy::vJoyEnabled() != 0;

    struct Candidate {
        DeviceSettings settings;
        std::wstring reason;
    };
    std::vector<Candidate> candidates;
    for (int n = 0; n < count; ++n) {
        DeviceSettings settings;
        loadDeviceSettings(n, settings);
        std::wstring reason;
        if (settings.ConnectionType == 0 && settings.SerialPort.empty())
            reason = L"串口名称为空";
        else if (!isValidJoystickId(settings.JoystickId))
            reason = invalidIdNote(settings.JoystickId);
        else if (settings.ConnectionType == 0 && !portExists(settings.SerialPort))
            reason = L"串口不存在 (需要手动刷新)";
        // Without a usable driver every ID reads as invalid; that is no fault
        // of the device, and dropping it would delete it at the next save.
        const bool idFault = reason == kInvalidIdNote && (driverUsable || settings.JoystickId < 1 ||
                                                          settings.JoystickId > 16);
        if ((reason == L"串口名称为空" || idFault) && settings.SerialPort.empty()) {
            debugOutput(L"跳过无效配置: " + settings.Name + L", 原因: " + reason);
            continue;
        }
        candidates.push_back(Candidate{settings, reason});
    }
    oneRead.reset();  // before any device starts (a box may open, a save may follow)

    const std::wstring total = std::to_wstring(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& candidate = candidates[k];
        if (view_ != nullptr)
            view_->setTitle(L"正在连接设备 " + std::to_wstring(k + 1) + L"/" + total + L": " +
                            candidate.settings.Name);
        DeviceEntry entry = newEntry(candidate.settings, LOAD_STATUS_PENDING);
        if (entry.settings.ConnectionType == 0 && !portExists(entry.settings.SerialPort)) {
            entry.loadStatus = LOAD_STATUS_FAILED;
            entry.statusNote = L"串口不存在";
        } else if (!candidate.reason.empty()) {
            entry.loadStatus = LOAD_STATUS_FAILED;
            entry.statusNote = candidate.reason;
        } else {
            std::wstring reason;
            if (validateAndCreate(entry, reason)) {
                entry.loadStatus = LOAD_STATUS_LOADED;
            } else {
                entry.loadStatus = LOAD_STATUS_FAILED;
                entry.statusNote = reason;
            }
        }
        entries_.push_back(entry);
    }
    if (view_ != nullptr) view_->setTitle(L"Corvel HID 模拟器配置");
    refreshDeviceList();
}

void ConfigWindow::reloadDevices() {
    enumeratePorts();
    const int row = view_ != nullptr ? view_->selectedDeviceRow() : -1;
    if (row < 0)
        reloadAllFailed();
    else
        reloadSelected(row);
}

void ConfigWindow::reloadAllFailed() {
    int reloaded = 0;
    int failed = 0;
    std::wstring report;
    // Entries are visited by key: a box opened inside a creation (the vJoy
    // loading warning) runs a nested event loop.
    std::vector<std::uint64_t> keys;
    for (const DeviceEntry& entry : entries_)
        if (entry.loadStatus == LOAD_STATUS_FAILED) keys.push_back(entry.key);
    for (const std::uint64_t key : keys) {
        const int found = indexOfEntry(key);
        if (found < 0 || entries_[static_cast<std::size_t>(found)].loadStatus != LOAD_STATUS_FAILED) continue;
        DeviceEntry& entry = entries_[static_cast<std::size_t>(found)];
        const DeviceSettings settings = entry.settings;
        if (settings.ConnectionType == 0 && !portExists(settings.SerialPort)) {
            entry.statusNote = kPortMissingNote;
            report += L"设备 '" + settings.Name + L"': 串口 " + settings.SerialPort + L" 不存在\n";
            ++failed;
        } else if (!isValidJoystickId(settings.JoystickId)) {
            markFailed(static_cast<std::size_t>(found), invalidIdNote(settings.JoystickId));
            report += L"设备 '" + settings.Name + L"': 无效的vJoy设备ID " + std::to_wstring(settings.JoystickId) + L"\n";
            ++failed;
        } else {
            entry.waitForReplug = false;  // the user asked for this attempt
            removeRuntimeObject(findRuntimeObjectOfEntry(key), JoystickRelease::KeepForRestart);
            std::wstring reason;
            const bool ok = validateAndCreate(entry, reason);
            const int index = indexOfEntry(key);
            if (ok) {
                if (index >= 0) {
                    entries_[static_cast<std::size_t>(index)].loadStatus = LOAD_STATUS_LOADED;
                    entries_[static_cast<std::size_t>(index)].statusNote.clear();
                }
                ++reloaded;
            } else {
                if (index >= 0) markFailed(static_cast<std::size_t>(index), reason);
                report += L"设备 '" + settings.Name + L"' (ID: " + std::to_wstring(settings.JoystickId) +
                          L") 重载失败: " + reason + L"\n";
                ++failed;
            }
        }
    }
    refreshDeviceList();
    if (reloaded > 0 && failed == 0)
        box(L"已成功重新加载 " + std::to_wstring(reloaded) + L" 个设备。", L"设备重载成功", BoxIcon::Information);
    else if (reloaded > 0)
        box(L"部分设备加载成功: " + std::to_wstring(reloaded) + L" 成功, " + std::to_wstring(failed) +
                L" 失败\n\n失败原因:\n" + report,
            L"部分设备重载失败", BoxIcon::Warning);
    else if (failed > 0)
        box(L"所有需要重载的设备 (" + std::to_wstring(failed) + L") 都加载失败。\n\n失败原因:\n" + report,
            L"设备重载失败", BoxIcon::Error);
    else
        box(L"所有设备已经加载成功，无需重新加载。", L"设备状态", BoxIcon::Information);
}

void ConfigWindow::reloadSelected(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return;
    const std::uint64_t key = entries_[static_cast<std::size_t>(row)].key;
    if (entries_[static_cast<std::size_t>(row)].loadStatus == LOAD_STATUS_LOADED) {
        if (entries_[static_cast<std::size_t>(row)].settings.ConnectionType != 0) {
            box(L"该设备已成功加载，无需重新加载。", L"设备状态", BoxIcon::Information);
            return;
        }
        if (box(L"该设备当前已加载成功。您是否确定要强制重新加载?", L"确认重载", BoxIcon::Question,
                BoxButtons::YesNo) != BoxAnswer::Yes)
            return;
    }
    int index = indexOfEntry(key);  // found again after the question
    if (index < 0) return;
    const DeviceSettings settings = entries_[static_cast<std::size_t>(index)].settings;
    if (settings.ConnectionType == 0 && !portExists(settings.SerialPort)) {
        markFailed(static_cast<std::size_t>(index), kPortMissingNote);
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 的串口 " + settings.SerialPort +
                L" 不存在。\n请检查连接或使用刷新按钮更新串口列表。",
            L"重载失败", BoxIcon::Error);
        return;
    }
    if (!isValidJoystickId(settings.JoystickId)) {
        markFailed(static_cast<std::size_t>(index), invalidIdNote(settings.JoystickId));
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 的vJoy设备ID " + std::to_wstring(settings.JoystickId) +
                L" 无效。\n请确保该ID对应的vJoy设备已在vJoy配置中启用。",
            L"重载失败", BoxIcon::Error);
        return;
    }
    entries_[static_cast<std::size_t>(index)].waitForReplug = false;  // the user asked for this attempt
    const int position = findRuntimeObjectOfEntry(key);
    if (position >= 0 && !removeRuntimeObject(position)) {
        box(L"无法移除当前设备，重载失败。", L"重载失败", BoxIcon::Error);
        return;
    }
    std::wstring reason;
    const bool ok = validateAndCreate(entries_[static_cast<std::size_t>(index)], reason);
    index = indexOfEntry(key);
    if (index < 0) return;
    if (ok) {
        entries_[static_cast<std::size_t>(index)].loadStatus = LOAD_STATUS_LOADED;
        entries_[static_cast<std::size_t>(index)].statusNote.clear();
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 重载成功。", L"重载成功", BoxIcon::Information);
    } else {
        markFailed(static_cast<std::size_t>(index), reason);
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 重载失败:\n" + reason, L"重载失败", BoxIcon::Error);
    }
}

std::shared_ptr<HIDSimulator> ConfigWindow::reportingDevice(std::uintptr_t joystickId, int& owner) const {
    owner = -1;
    if (joystickId > 0xFFFFFFFFu) return nullptr;
    const int position = findRuntimeObject(static_cast<unsigned>(joystickId));
    if (position < 0) return nullptr;
    std::shared_ptr<HIDSimulator> object = runtimeList()[static_cast<std::size_t>(position)];
    owner = indexOfEntry(object->entryKey);
    return object;
}

void ConfigWindow::onSerialLost(std::uintptr_t joystickId) {
    int owner = -1;
    const std::shared_ptr<HIDSimulator> object = reportingDevice(joystickId, owner);
    if (!object) return;
    // A port that is there but would not open (no permission, held by another
    // program, a refused speed) fails once with its reason; the periodic
    // check waits until it has been unplugged and comes back.
    const std::wstring openFailure = object->openFailure();
    if (!openFailure.empty() && portExists(object->SerialPort)) {
        if (owner >= 0) {
            markFailed(static_cast<std::size_t>(owner), L"串口无法打开: " + openFailure);
            entries_[static_cast<std::size_t>(owner)].waitForReplug = true;
        }
        refreshDeviceList();
        debugOutput(L"设备 '" + object->Name + L"' (ID: " + std::to_wstring(object->JoystickId) +
                    L") 的串口无法打开: " + openFailure);
        notify(L"设备 '" + object->Name + L"' 的串口 " + object->SerialPort + L" 无法打开: " + openFailure +
                   L"\n\n设备状态已更新为\"失败\"。\n排除原因后，可以使用\"重新加载\"按钮恢复设备。",
               L"串口无法打开", BoxIcon::Warning);
        return;
    }
    if (owner >= 0) markFailed(static_cast<std::size_t>(owner), L"串口已断开连接");
    if (view_ != nullptr) {
        const int selected = view_->comboSelection(IDC_SERIAL_PORT);
        if (selected >= 0 && static_cast<std::size_t>(selected) < portList_.size() &&
            portList_[static_cast<std::size_t>(selected)] == object->SerialPort) {
            portList_.erase(portList_.begin() + selected);
            view_->removeComboItem(IDC_SERIAL_PORT, selected);
        }
    }
    refreshDeviceList();
    debugOutput(L"设备 '" + object->Name + L"' (ID: " + std::to_wstring(object->JoystickId) + L") 的串口已断开连接");
    notify(L"设备 '" + object->Name + L"' 的串口 " + object->SerialPort +
               L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n重新连接USB设备后，可以使用\"重新加载\"按钮恢复设备。",
           L"设备断开连接", BoxIcon::Warning);
}

void ConfigWindow::onSocketFailed(std::uintptr_t joystickId) {
    int owner = -1;
    const std::shared_ptr<HIDSimulator> object = reportingDevice(joystickId, owner);
    if (!object) return;
    // Already shown when the device was started (add, apply, reload, start-up).
    const bool known = owner >= 0 && entries_[static_cast<std::size_t>(owner)].loadStatus == LOAD_STATUS_FAILED &&
                       entries_[static_cast<std::size_t>(owner)].statusNote == L"Socket建立失败";
    if (owner >= 0) markFailed(static_cast<std::size_t>(owner), L"Socket建立失败");
    refreshDeviceList();
    debugOutput(L"设备 '" + object->Name + L"' (ID: " + std::to_wstring(object->JoystickId) + L") 的Socket建立失败");
    if (!known && windowVisible()) socketFailedBox(*object, BoxOwner::None);
}

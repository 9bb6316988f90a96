// Bringing devices up: the start-up load from the settings file, the reload
// button (every failed device, or the selected one) and the two notices the
// reader threads post (serial port lost, UDP socket failed).
// Toolkit-free; runs on the user-interface thread only.
#include "shell/config_window.h"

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

}  // namespace

void ConfigWindow::loadDevicesAtStartup() {
    entries_.clear();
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
            reason = kInvalidIdNote;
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

    const std::wstring total = std::to_wstring(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const Candidate& candidate = candidates[k];
        if (view_ != nullptr)
            view_->setTitle(L"正在连接设备 " + std::to_wstring(k + 1) + L"/" + total + L": " +
                            candidate.settings.Name);
        DeviceEntry entry{candidate.settings, LOAD_STATUS_PENDING, L""};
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
    int alreadyLoaded = 0;
    int reloaded = 0;
    int failed = 0;
    std::wstring report;
    // Index loop: a box opened inside a creation (the vJoy loading warning)
    // runs a nested event loop.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        DeviceEntry& entry = entries_[i];
        if (entry.loadStatus == LOAD_STATUS_LOADED) {
            ++alreadyLoaded;
            continue;
        }
        if (entry.loadStatus != LOAD_STATUS_FAILED) continue;
        const DeviceSettings settings = entry.settings;
        if (settings.ConnectionType == 0 && !portExists(settings.SerialPort)) {
            entry.statusNote = kPortMissingNote;
            report += L"设备 '" + settings.Name + L"': 串口 " + settings.SerialPort + L" 不存在\n";
            ++failed;
        } else if (!isValidJoystickId(settings.JoystickId)) {
            entry.loadStatus = LOAD_STATUS_FAILED;
            entry.statusNote = kInvalidIdNote;
            report += L"设备 '" + settings.Name + L"': 无效的vJoy设备ID " + std::to_wstring(settings.JoystickId) + L"\n";
            ++failed;
        } else {
            std::wstring reason;
            const bool ok = restartEntry(i, reason);
            if (i >= entries_.size()) break;
            if (ok) {
                entries_[i].loadStatus = LOAD_STATUS_LOADED;
                entries_[i].statusNote.clear();
                ++reloaded;
            } else {
                entries_[i].loadStatus = LOAD_STATUS_FAILED;
                entries_[i].statusNote = reason;
                report += L"设备 '" + settings.Name + L"' (ID: " + std::to_wstring(settings.JoystickId) +
                          L") 重载失败: " + reason + L"\n";
                ++failed;
            }
        }
    }
    (void)alreadyLoaded;  // counted as the reload summary does; no box names it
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
    const std::size_t index = static_cast<std::size_t>(row);
    if (entries_[index].loadStatus == LOAD_STATUS_LOADED) {
        if (entries_[index].settings.ConnectionType != 0) {
            box(L"该设备已成功加载，无需重新加载。", L"设备状态", BoxIcon::Information);
            return;
        }
        if (box(L"该设备当前已加载成功。您是否确定要强制重新加载?", L"确认重载", BoxIcon::Question,
                BoxButtons::YesNo) != BoxAnswer::Yes)
            return;
        if (index >= entries_.size()) return;  // found again by its row
    }
    const DeviceSettings settings = entries_[index].settings;
    if (settings.ConnectionType == 0 && !portExists(settings.SerialPort)) {
        entries_[index].statusNote = kPortMissingNote;
        entries_[index].loadStatus = LOAD_STATUS_FAILED;
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 的串口 " + settings.SerialPort +
                L" 不存在。\n请检查连接或使用刷新按钮更新串口列表。",
            L"重载失败", BoxIcon::Error);
        return;
    }
    if (!isValidJoystickId(settings.JoystickId)) {
        entries_[index].statusNote = kInvalidIdNote;
        entries_[index].loadStatus = LOAD_STATUS_FAILED;
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 的vJoy设备ID " + std::to_wstring(settings.JoystickId) +
                L" 无效。\n请确保该ID对应的vJoy设备已在vJoy配置中启用。",
            L"重载失败", BoxIcon::Error);
        return;
    }
    std::wstring reason;
    const int position = findRuntimeObject(settings.JoystickId);
    bool ok = false;
    if (position >= 0 && !ownsRuntimeObject(index)) {
        ok = restartEntry(index, reason);  // refuses: the object is another device's
    } else {
        if (position >= 0 && !removeRuntimeObject(position)) {
            box(L"无法移除当前设备，重载失败。", L"重载失败", BoxIcon::Error);
            return;
        }
        const DeviceEntry entry = entries_[index];
        ok = validateAndCreate(entry, reason);
    }
    if (index >= entries_.size()) return;
    if (ok) {
        entries_[index].loadStatus = LOAD_STATUS_LOADED;
        entries_[index].statusNote.clear();
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 重载成功。", L"重载成功", BoxIcon::Information);
    } else {
        entries_[index].loadStatus = LOAD_STATUS_FAILED;
        entries_[index].statusNote = reason;
        refreshDeviceList();
        box(L"设备 '" + settings.Name + L"' 重载失败:\n" + reason, L"重载失败", BoxIcon::Error);
    }
}

namespace {
// The runtime object for a posted JoystickId (wParam), or nullptr.
std::shared_ptr<HIDSimulator> runtimeObjectFor(std::uintptr_t wParam) {
    if (wParam > 0xFFFFFFFFu) return nullptr;
    const int position = findRuntimeObject(static_cast<unsigned>(wParam));
    if (position < 0) return nullptr;
    return runtimeList()[static_cast<std::size_t>(position)];
}
}  // namespace

std::shared_ptr<HIDSimulator> ConfigWindow::failReportingDevice(std::uintptr_t joystickId,
                                                               const std::wstring& note) {
    std::shared_ptr<HIDSimulator> object = runtimeObjectFor(joystickId);
    if (!object) return nullptr;
    const int owner = ownerEntryOf(*object);
    if (owner >= 0) {
        entries_[static_cast<std::size_t>(owner)].loadStatus = LOAD_STATUS_FAILED;
        entries_[static_cast<std::size_t>(owner)].statusNote = note;
    }
    return object;
}

void ConfigWindow::onSerialLost(std::uintptr_t joystickId) {
    const std::shared_ptr<HIDSimulator> object = failReportingDevice(joystickId, L"串口已断开连接");
    if (!object) return;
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
    if (windowVisible())
        box(L"设备 '" + object->Name + L"' 的串口 " + object->SerialPort +
                L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n重新连接USB设备后，可以使用\"重新加载\"按钮恢复设备。",
            L"设备断开连接", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None);
}

void ConfigWindow::onSocketFailed(std::uintptr_t joystickId) {
    const std::shared_ptr<HIDSimulator> object = failReportingDevice(joystickId, L"Socket建立失败");
    if (!object) return;
    refreshDeviceList();
    debugOutput(L"设备 '" + object->Name + L"' (ID: " + std::to_wstring(object->JoystickId) + L") 的Socket建立失败");
    if (windowVisible())
        box(L"设备 '" + object->Name + L"' 的UDP端口 " + std::to_wstring(object->UdpPort) +
                L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n",
            L"设备断开连接", BoxIcon::Warning, BoxButtons::Ok, BoxOwner::None);
}

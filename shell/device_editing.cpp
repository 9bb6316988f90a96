// The device registry's editing operations of the window: add, apply and
// delete, each with its checks, questions and result boxes. After every
// question the entry and its object are found again by key (a box runs a
// nested event loop).
#include "shell/device_registry.h"

#include "device/runtime_list.h"
#include "settings/settings.h"
#include "shell/runtime_lookup.h"

namespace {

std::wstring invalidIdText(unsigned joystickId) {
    return L"设备ID '" + std::to_wstring(joystickId) + L"' 无效。\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。";
}

std::wstring idTakenText(unsigned joystickId, const HIDSimulator& other, const std::wstring& advice) {
    return L"设备ID '" + std::to_wstring(joystickId) + L"' 已被设备 '" + other.Name + L"' 使用。\n\n" + advice;
}

std::wstring cannotCreateText(const DeviceSettings& settings, const DeviceFailure& failure) {
    return L"无法创建操纵杆设备 '" + settings.Name + L"'\n\n错误详情: " + failureText(failure);
}

}  // namespace

void DeviceRegistry::addDevice(const DeviceSettings& settings) {
    if (refusedBeforeAdding(settings)) return;
    if (settings.ConnectionType == 1) {
        if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                return o.ConnectionType == 1 && o.UdpPort == settings.UdpPort;
            })) {
            link_.box(L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 已被设备 '" + other->Name +
                          L"' 使用。\n\n请尝试使用其他端口。",
                      L"端口被占用", BoxIcon::Error);
            return;
        }
    } else if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                   return o.ConnectionType == 0 && o.SerialPort == settings.SerialPort;
               })) {
        replaceDevice(settings, other);
        return;
    }
    addNewDevice(settings);
}

bool DeviceRegistry::refusedBeforeAdding(const DeviceSettings& settings) {
    if (!isValidJoystickId(settings.JoystickId)) {
        link_.box(invalidIdText(settings.JoystickId), L"无效的设备ID", BoxIcon::Error);
        return true;
    }
    if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) { return o.JoystickId == settings.JoystickId; })) {
        link_.box(idTakenText(settings.JoystickId, *other, L"请更改设备ID后再添加。"), L"设备ID重复", BoxIcon::Error);
        return true;
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        link_.box(rangeError, L"端口无效", BoxIcon::Error);
        return true;
    }
    return false;
}

void DeviceRegistry::replaceDevice(const DeviceSettings& settings, const std::shared_ptr<HIDSimulator>& other) {
    const BoxAnswer answer = link_.box(
        L"串口 '" + settings.SerialPort + L"' 已被设备 '" + other->Name + L"' 使用。\n\n是否要修改现有设备？",
        L"设备已存在", BoxIcon::Question, BoxButtons::YesNo);
    if (answer != BoxAnswer::Yes) return;
    // While the question was open the timer may have started a device on
    // the new ID; the ID check must still hold.
    if (const auto taken = firstRuntimeObject([&](const HIDSimulator& o) { return o.JoystickId == settings.JoystickId; })) {
        link_.box(idTakenText(settings.JoystickId, *taken, L"请更改设备ID后再添加。"), L"设备ID重复", BoxIcon::Error);
        return;
    }
    // The device asked about is replaced: the object named in the box and
    // the entry it was made from, nothing found by comparing values.
    if (!removeRuntimeObject(findRuntimeObject(*other))) {
        link_.box(L"无法删除现有设备", L"错误", BoxIcon::Error);
        return;
    }
    // The replaced device had no entry (it cannot normally happen): keep
    // the new device listed rather than running unseen.
    const DeviceEntry replacement = entryOf(other->entryKey) != nullptr
                                        ? DeviceEntry{settings, LoadStatus::Loaded, {}, other->entryKey, false}
                                        : newEntry(settings, LoadStatus::Loaded);
    if (const std::optional<DeviceFailure> failure = startObject(settings, replacement.key)) {
        // The old device is not restored; its entry says so.
        markFailed(replacement.key, *failure);
        showList();
        link_.box(cannotCreateText(settings, *failure), L"错误", BoxIcon::Error);
        return;
    }
    if (DeviceEntry* entry = entryOf(replacement.key))
        *entry = replacement;
    else
        entries_.push_back(replacement);
    showList();
    saveSettings();
    link_.box(L"已成功更新设备 '" + settings.Name + L"'", L"设备更新成功", BoxIcon::Information);
}

void DeviceRegistry::addNewDevice(const DeviceSettings& settings) {
    const DeviceEntry added = newEntry(settings, LoadStatus::Loaded);
    if (const std::optional<DeviceFailure> failure = startObject(settings, added.key)) {
        link_.box(cannotCreateText(settings, *failure), L"错误", BoxIcon::Error);
        return;
    }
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
    link_.box(L"已成功添加设备 '" + settings.Name + L"'", L"设备添加成功", BoxIcon::Information);
}

void DeviceRegistry::applyModification(const DeviceSettings& settings) {
    const int row = selectedIndex_;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        link_.box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const std::uint64_t key = entries_[static_cast<std::size_t>(row)].key;
    const std::optional<DeviceSettings> old = confirmModification(key, settings);
    if (!old) return;
    if (!removeObjectOfEntry(key)) {
        link_.box(L"无法删除原设备，修改失败", L"错误", BoxIcon::Error);
        return;
    }
    if (const std::optional<DeviceFailure> failure = startObject(settings, key))
        restoreAfterModification(key, *old, *failure);
    else
        finishModification(key, settings);
}

std::optional<DeviceSettings> DeviceRegistry::confirmModification(std::uint64_t key, const DeviceSettings& settings) {
    DeviceSettings old = entryOf(key)->settings;
    if (!isValidJoystickId(settings.JoystickId)) {
        link_.box(invalidIdText(settings.JoystickId), L"无效的设备ID", BoxIcon::Error);
        return std::nullopt;
    }
    // Another device's object: one not made from this entry.
    auto idConflict = [&] {
        const auto other = firstRuntimeObject(
            [&](const HIDSimulator& o) { return o.entryKey != key && o.JoystickId == settings.JoystickId; });
        if (other)
            link_.box(idTakenText(settings.JoystickId, *other, L"请选择其他设备ID。"), L"设备ID冲突", BoxIcon::Error);
        return other != nullptr;
    };
    if (settings.JoystickId != old.JoystickId) {
        if (idConflict()) return std::nullopt;
        if (link_.box(L"更改设备ID将导致需要重新连接到vJoy设备。\n\n是否继续?", L"确认修改", BoxIcon::Question,
                      BoxButtons::YesNo) != BoxAnswer::Yes)
            return std::nullopt;
        // Find the entry again; the timer may have restarted it meanwhile.
        const DeviceEntry* entry = entryOf(key);
        if (entry == nullptr) return std::nullopt;
        old = entry->settings;
        if (idConflict()) return std::nullopt;
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        link_.box(rangeError, L"端口无效", BoxIcon::Error);
        return std::nullopt;
    }
    if (settings.ConnectionType == 1 && (old.ConnectionType != 1 || old.UdpPort != settings.UdpPort)) {
        if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                return o.entryKey != key && o.ConnectionType == 1 && o.UdpPort == settings.UdpPort;
            })) {
            link_.box(L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 已被设备 '" + other->Name +
                          L"' 使用。\n\n请选择其他端口。",
                      L"端口冲突", BoxIcon::Error);
            return std::nullopt;
        }
    }
    return old;
}

void DeviceRegistry::finishModification(std::uint64_t key, const DeviceSettings& settings) {
    const std::optional<std::size_t> index = positionOf(key);
    const bool noSocket = socketFailed(key);
    if (index) {
        entries_[*index] = DeviceEntry{settings, LoadStatus::Loaded, {}, key, false};
        if (noSocket) markFailed(key, DeviceFailure{FailureReason::SocketFailed});
    }
    showList();
    saveSettings();
    if (index && link_.view() != nullptr) {
        link_.view()->selectDeviceRow(static_cast<int>(*index));
        selectedIndex_ = static_cast<int>(*index);
        form_.fillForm(entries_[*index].settings);
    }
    if (noSocket) {
        if (const auto object = objectOfEntry(key)) socketFailedBox(*object, BoxOwner::ConfigWindow);
        return;
    }
    link_.box(L"设备参数已更新", L"成功", BoxIcon::Information);
}

void DeviceRegistry::restoreAfterModification(std::uint64_t key, const DeviceSettings& old,
                                              const DeviceFailure& failure) {
    link_.box(L"无法更新设备参数\n\n错误详情: " + failureText(failure), L"错误", BoxIcon::Error);
    // While that box was open the timer may already have restarted the old
    // device; a second object for the entry must not be made.
    if (!objectOfEntry(key)) {
        if (const std::optional<DeviceFailure> restoreFailure = startObject(old, key)) {
            // Nothing runs for the entry now: it must not read as loaded.
            markFailed(key, *restoreFailure);
            showList();
            link_.box(L"无法恢复原设备，请重新添加设备", L"警告", BoxIcon::Warning);
        }
    }
    showList();
}

void DeviceRegistry::deleteDevice() {
    const int row = link_.view() != nullptr ? link_.view()->selectedDeviceRow() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        link_.box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const DeviceEntry& chosen = entries_[static_cast<std::size_t>(row)];
    const std::uint64_t key = chosen.key;
    if (link_.box(L"确定要删除设备 '" + chosen.settings.Name + L"' 吗？", L"确认删除", BoxIcon::Question,
                  BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    const std::optional<std::size_t> index = positionOf(key);
    if (!index) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    removeObjectOfEntry(key);
    deleteDeviceSection(static_cast<int>(*index));
    saveSettings();
    showList();
    selectedIndex_ = -1;
}

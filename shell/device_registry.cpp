// The device registry's operations: the valid-ID test, validateAndCreate and
// the three editing operations of the window (add, apply, delete).
// Each runtime object carries the key of the entry it was made from; after
// every question the entry and its object are found again through that key,
// since a box runs a nested event loop in which the port-check timer and the
// reader threads' notices are handled.
#include "shell/config_window.h"

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/settings.h"

namespace {

constexpr int kVjdStatusMissing = 3;
const std::wstring kSocketFailedNote = L"Socket建立失败";
const std::wstring kUdpPortRangeNote = L"UDP端口无效，端口必须在 1 到 65535 之间";

// First runtime object matching pred, or nullptr.
template <typename Pred>
std::shared_ptr<HIDSimulator> firstRuntimeObject(Pred pred) {
    for (const std::shared_ptr<HIDSimulator>& object : runtimeList())
        if (object && pred(*object)) return object;
    return nullptr;
}

std::wstring idInUseText(unsigned joystickId, const std::wstring& otherName) {
    return L"设备ID '" + std::to_wstring(joystickId) + L"' 已被设备 '" + otherName + L"' 使用。";
}

}  // namespace

bool ConfigWindow::isValidJoystickId(unsigned joystickId) {
    if (joystickId < 1 || joystickId > 16) return false;
    // No library at all: simulation mode, every ID in range runs and drives nothing.
    if (!isVJoyLibraryLoaded()) return true;
    return vjoy::vJoyEnabled() != 0 && vjoy::GetVJDStatus(joystickId) != kVjdStatusMissing;
}

bool ConfigWindow::validateAndCreate(const DeviceEntry& entry, std::wstring& reason) {
    const DeviceSettings settings = entry.settings;  // the entry may move while a box is open
    const std::uint64_t key = entry.key;
    if (settings.ConnectionType == 0 && settings.SerialPort.empty()) {
        reason = L"串口名称为空";
        return false;
    }
    if (!isValidJoystickId(settings.JoystickId)) {
        reason = L"无效的设备ID。请确保该ID对应的vJoy设备已在vJoy配置中启用。";
        return false;
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        reason = kUdpPortRangeNote;
        return false;
    }
    // One runtime object per JoystickId: a second one would drive the same
    // virtual joystick as another device.
    if (const auto other = firstRuntimeObject(
            [&](const HIDSimulator& o) { return o.JoystickId == settings.JoystickId; })) {
        reason = idInUseText(settings.JoystickId, other->Name);
        return false;
    }
    std::wstring failure;
    if (!createRuntimeObject(settings, &failure, key)) {
        reason = failure;
        return false;
    }
    // The object stays (its reader reports the failure too), but the device
    // does not run: say so now rather than after a success.
    if (socketFailed(key)) {
        reason = kSocketFailedNote;
        return false;
    }
    return true;
}

bool ConfigWindow::socketFailed(std::uint64_t key) {
    const int position = findRuntimeObjectOfEntry(key);
    if (position < 0) return false;
    const HIDSimulator& object = *runtimeList()[static_cast<std::size_t>(position)];
    const int status = object.status.load(std::memory_order_relaxed);
    return object.ConnectionType == CONNECTION_UDP && status >= STATUS_UDP_START_FAILED &&
           status <= STATUS_UDP_CONFIG_FAILED;
}

void ConfigWindow::socketFailedBox(const HIDSimulator& object, BoxOwner owner) {
    box(L"设备 '" + object.Name + L"' 的UDP端口 " + std::to_wstring(object.UdpPort) +
            L" 已断开连接。\n\n设备状态已更新为\"失败\"。\n",
        L"设备断开连接", BoxIcon::Warning, BoxButtons::Ok, owner);
}

DeviceEntry ConfigWindow::newEntry(const DeviceSettings& settings, int loadStatus, const std::wstring& note) {
    return DeviceEntry{settings, loadStatus, note, nextEntryKey_++, false};
}

int ConfigWindow::indexOfEntry(std::uint64_t key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return static_cast<int>(i);
    return -1;
}

bool ConfigWindow::removeObjectOfEntry(std::uint64_t key) {
    return removeRuntimeObject(findRuntimeObjectOfEntry(key));
}

void ConfigWindow::markFailed(std::size_t index, const std::wstring& note) {
    if (index >= entries_.size()) return;
    entries_[index].loadStatus = LOAD_STATUS_FAILED;
    entries_[index].statusNote = note;
}

void ConfigWindow::addDevice() {
    const DeviceSettings settings = readForm();
    const std::wstring id = std::to_wstring(settings.JoystickId);
    if (!isValidJoystickId(settings.JoystickId)) {
        box(L"设备ID '" + id + L"' 无效。\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。", L"无效的设备ID",
            BoxIcon::Error);
        return;
    }
    auto idTakenBox = [&](const HIDSimulator& other) {
        box(L"设备ID '" + id + L"' 已被设备 '" + other.Name + L"' 使用。\n\n请更改设备ID后再添加。", L"设备ID重复",
            BoxIcon::Error);
    };
    auto sameId = [&](const HIDSimulator& o) { return o.JoystickId == settings.JoystickId; };
    if (const auto other = firstRuntimeObject(sameId)) {
        idTakenBox(*other);
        return;
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        box(rangeError, L"端口无效", BoxIcon::Error);
        return;
    }
    if (settings.ConnectionType == 1) {
        if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                return o.ConnectionType == 1 && o.UdpPort == settings.UdpPort;
            })) {
            box(L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 已被设备 '" + other->Name +
                    L"' 使用。\n\n请尝试使用其他端口。",
                L"端口被占用", BoxIcon::Error);
            return;
        }
    } else if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                   return o.ConnectionType == 0 && o.SerialPort == settings.SerialPort;
               })) {
        const BoxAnswer answer = box(L"串口 '" + settings.SerialPort + L"' 已被设备 '" + other->Name +
                                         L"' 使用。\n\n是否要修改现有设备？",
                                     L"设备已存在", BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) return;
        // While the question was open the timer may have started a device on
        // the new ID; the ID check must still hold.
        if (const auto taken = firstRuntimeObject(sameId)) {
            idTakenBox(*taken);
            return;
        }
        // The device asked about is replaced: the object named in the box and
        // the entry it was made from, nothing found by comparing values.
        if (!removeRuntimeObject(findRuntimeObject(*other))) {
            box(L"无法删除现有设备", L"错误", BoxIcon::Error);
            return;
        }
        const int owner = indexOfEntry(other->entryKey);
        // The replaced device had no entry (it cannot normally happen): keep
        // the new device listed rather than running unseen.
        const DeviceEntry replacement =
            owner >= 0 ? DeviceEntry{settings, LOAD_STATUS_LOADED, L"", other->entryKey, false}
                       : newEntry(settings, LOAD_STATUS_LOADED);
        std::wstring failure;
        if (!createRuntimeObject(settings, &failure, replacement.key)) {
            // The old device is not restored; its entry says so.
            if (const int index = indexOfEntry(replacement.key); index >= 0)
                markFailed(static_cast<std::size_t>(index), failure);
            refreshDeviceList();
            box(L"无法创建操纵杆设备 '" + settings.Name + L"'\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
            return;
        }
        if (const int index = indexOfEntry(replacement.key); index >= 0)
            entries_[static_cast<std::size_t>(index)] = replacement;
        else
            entries_.push_back(replacement);
        refreshDeviceList();
        saveSettings();
        box(L"已成功更新设备 '" + settings.Name + L"'", L"设备更新成功", BoxIcon::Information);
        return;
    }
    const DeviceEntry added = newEntry(settings, LOAD_STATUS_LOADED);
    std::wstring failure;
    if (!createRuntimeObject(settings, &failure, added.key)) {
        box(L"无法创建操纵杆设备 '" + settings.Name + L"'\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
        return;
    }
    const bool noSocket = socketFailed(added.key);
    entries_.push_back(added);
    if (noSocket) markFailed(entries_.size() - 1, kSocketFailedNote);
    refreshDeviceList();
    saveSettings();
    if (noSocket) {
        // Added and saved, but not running: the failure, not a success.
        socketFailedBox(*runtimeList()[static_cast<std::size_t>(findRuntimeObjectOfEntry(added.key))],
                        BoxOwner::ConfigWindow);
        return;
    }
    box(L"已成功添加设备 '" + settings.Name + L"'", L"设备添加成功", BoxIcon::Information);
}

void ConfigWindow::applyModification() {
    const int row = selectedIndex_;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const std::uint64_t key = entries_[static_cast<std::size_t>(row)].key;
    const DeviceSettings settings = withHiddenKeysOf(readForm(), entries_[static_cast<std::size_t>(row)].settings);
    DeviceSettings old = entries_[static_cast<std::size_t>(row)].settings;
    const std::wstring id = std::to_wstring(settings.JoystickId);
    if (!isValidJoystickId(settings.JoystickId)) {
        box(L"设备ID '" + id + L"' 无效。\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。", L"无效的设备ID",
            BoxIcon::Error);
        return;
    }
    // Another device's object: one not made from this entry.
    auto otherWithNewId = [&] {
        return firstRuntimeObject(
            [&](const HIDSimulator& o) { return o.entryKey != key && o.JoystickId == settings.JoystickId; });
    };
    auto idConflictBox = [&](const HIDSimulator& other) {
        box(L"设备ID '" + id + L"' 已被设备 '" + other.Name + L"' 使用。\n\n请选择其他设备ID。", L"设备ID冲突",
            BoxIcon::Error);
    };
    if (settings.JoystickId != old.JoystickId) {
        if (const auto other = otherWithNewId()) {
            idConflictBox(*other);
            return;
        }
        if (box(L"更改设备ID将导致需要重新连接到vJoy设备。\n\n是否继续?", L"确认修改", BoxIcon::Question,
                BoxButtons::YesNo) != BoxAnswer::Yes)
            return;
        // Find the entry again; the timer may have restarted it meanwhile.
        const int index = indexOfEntry(key);
        if (index < 0) return;
        old = entries_[static_cast<std::size_t>(index)].settings;
        if (const auto other = otherWithNewId()) {
            idConflictBox(*other);
            return;
        }
    }
    if (const std::wstring rangeError = udpPortRangeError(settings); !rangeError.empty()) {
        box(rangeError, L"端口无效", BoxIcon::Error);
        return;
    }
    if (settings.ConnectionType == 1 && (old.ConnectionType != 1 || old.UdpPort != settings.UdpPort)) {
        if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                return o.entryKey != key && o.ConnectionType == 1 && o.UdpPort == settings.UdpPort;
            })) {
            box(L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 已被设备 '" + other->Name +
                    L"' 使用。\n\n请选择其他端口。",
                L"端口冲突", BoxIcon::Error);
            return;
        }
    }
    if (!removeObjectOfEntry(key)) {
        box(L"无法删除原设备，修改失败", L"错误", BoxIcon::Error);
        return;
    }
    std::wstring failure;
    if (createRuntimeObject(settings, &failure, key)) {
        const int index = indexOfEntry(key);
        const bool noSocket = socketFailed(key);
        if (index >= 0) entries_[static_cast<std::size_t>(index)] = DeviceEntry{settings, LOAD_STATUS_LOADED, L"", key, false};
        if (index >= 0 && noSocket) markFailed(static_cast<std::size_t>(index), kSocketFailedNote);
        refreshDeviceList();
        saveSettings();
        if (index >= 0 && view_ != nullptr) {
            view_->selectDeviceRow(index);
            selectedIndex_ = index;
            fillForm(entries_[static_cast<std::size_t>(index)].settings);
        }
        if (noSocket) {
            socketFailedBox(*runtimeList()[static_cast<std::size_t>(findRuntimeObjectOfEntry(key))],
                            BoxOwner::ConfigWindow);
            return;
        }
        box(L"设备参数已更新", L"成功", BoxIcon::Information);
        return;
    }
    box(L"无法更新设备参数\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
    // While that box was open the timer may already have restarted the old
    // device; a second object for the entry must not be made.
    if (findRuntimeObjectOfEntry(key) < 0) {
        std::wstring restoreFailure;
        if (!createRuntimeObject(old, &restoreFailure, key)) {
            // Nothing runs for the entry now: it must not read as loaded.
            if (const int index = indexOfEntry(key); index >= 0)
                markFailed(static_cast<std::size_t>(index), restoreFailure);
            refreshDeviceList();
            box(L"无法恢复原设备，请重新添加设备", L"警告", BoxIcon::Warning);
        }
    }
    refreshDeviceList();
}

void ConfigWindow::deleteDevice() {
    const int row = view_ != nullptr ? view_->selectedDeviceRow() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const std::uint64_t key = entries_[static_cast<std::size_t>(row)].key;
    if (box(L"确定要删除设备 '" + entries_[static_cast<std::size_t>(row)].settings.Name + L"' 吗？", L"确认删除",
            BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    const int index = indexOfEntry(key);
    if (index < 0) return;
    entries_.erase(entries_.begin() + index);
    removeObjectOfEntry(key);
    deleteDeviceSection(index);
    saveSettings();
    refreshDeviceList();
    selectedIndex_ = -1;
}

// The device registry's operations: the valid-ID test, validateAndCreate and
// the three editing operations of the window (add, apply, delete).
// Device entries are found again by row and runtime objects by JoystickId
// after every question, since a box runs a nested event loop in which the
// port-check timer and the reader threads' notices are handled.
#include "shell/config_window.h"

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/settings.h"

namespace {

constexpr int kVjdStatusMissing = 3;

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
    return vjoy::vJoyEnabled() != 0 && vjoy::GetVJDStatus(joystickId) != kVjdStatusMissing;
}

bool ConfigWindow::validateAndCreate(const DeviceEntry& entry, std::wstring& reason) {
    const DeviceSettings settings = entry.settings;  // the entry may move while a box is open
    if (settings.ConnectionType == 0 && settings.SerialPort.empty()) {
        reason = L"串口名称为空";
        return false;
    }
    if (!isValidJoystickId(settings.JoystickId)) {
        reason = L"无效的设备ID。请确保该ID对应的vJoy设备已在vJoy配置中启用。";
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
    if (!createRuntimeObject(settings, &failure)) {
        reason = failure;
        return false;
    }
    return true;
}

namespace {
bool sameSettings(const DeviceSettings& s, const HIDSimulator& o) {
    return s.Name == o.Name && s.ConnectionType == o.ConnectionType && s.SerialPort == o.SerialPort &&
           s.BaudRate == o.BaudRate && s.UdpPort == o.UdpPort && s.JoystickId == o.JoystickId &&
           s.InvertXAxis == o.InvertXAxis && s.InvertYAxis == o.InvertYAxis;
}
}  // namespace

bool ConfigWindow::ownsRuntimeObject(std::size_t index) const {
    if (index >= entries_.size()) return false;
    const DeviceSettings& mine = entries_[index].settings;
    const int position = findRuntimeObject(mine.JoystickId);
    if (position < 0) return false;
    const HIDSimulator& object = *runtimeList()[static_cast<std::size_t>(position)];
    if (sameSettings(mine, object)) return true;
    // Two entries may share an ID (a failed one without an object and a
    // running one); the object is made from exactly one entry's settings.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i == index || entries_[i].settings.JoystickId != mine.JoystickId) continue;
        if (sameSettings(entries_[i].settings, object) || entries_[i].loadStatus == LOAD_STATUS_LOADED)
            return false;
    }
    return true;
}

int ConfigWindow::ownerEntryOf(const HIDSimulator& object) const {
    int firstWithId = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].settings.JoystickId != object.JoystickId) continue;
        if (sameSettings(entries_[i].settings, object)) return static_cast<int>(i);
        if (firstWithId < 0) firstWithId = static_cast<int>(i);
    }
    return firstWithId;
}

bool ConfigWindow::restartEntry(std::size_t index, std::wstring& reason) {
    if (index >= entries_.size()) return false;
    const unsigned joystickId = entries_[index].settings.JoystickId;
    const int position = findRuntimeObject(joystickId);
    if (position >= 0) {
        if (!ownsRuntimeObject(index)) {
            reason = idInUseText(joystickId, runtimeList()[static_cast<std::size_t>(position)]->Name);
            return false;
        }
        removeRuntimeObject(position);
    }
    const DeviceEntry entry = entries_[index];
    return validateAndCreate(entry, reason);
}

void ConfigWindow::addDevice() {
    const DeviceSettings settings = readForm();
    const std::wstring id = std::to_wstring(settings.JoystickId);
    if (!isValidJoystickId(settings.JoystickId)) {
        box(L"设备ID '" + id + L"' 无效。\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。", L"无效的设备ID",
            BoxIcon::Error);
        return;
    }
    auto sameId = [&](const HIDSimulator& o) { return o.JoystickId == settings.JoystickId; };
    if (const auto other = firstRuntimeObject(sameId)) {
        box(L"设备ID '" + id + L"' 已被设备 '" + other->Name + L"' 使用。\n\n请更改设备ID后再添加。", L"设备ID重复",
            BoxIcon::Error);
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
        const unsigned otherId = other->JoystickId;
        const BoxAnswer answer = box(L"串口 '" + settings.SerialPort + L"' 已被设备 '" + other->Name +
                                         L"' 使用。\n\n是否要修改现有设备？",
                                     L"设备已存在", BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) return;
        // While the question was open the timer may have started a device on
        // the new ID; the ID check must still hold.
        if (const auto taken = firstRuntimeObject(sameId)) {
            box(L"设备ID '" + id + L"' 已被设备 '" + taken->Name + L"' 使用。\n\n请更改设备ID后再添加。",
                L"设备ID重复", BoxIcon::Error);
            return;
        }
        if (!removeRuntimeObject(findRuntimeObject(otherId))) {
            box(L"无法删除现有设备", L"错误", BoxIcon::Error);
            return;
        }
        std::wstring failure;
        if (!createRuntimeObject(settings, &failure)) {
            box(L"无法创建操纵杆设备 '" + settings.Name + L"'\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
            return;
        }
        DeviceEntry* target = nullptr;
        for (DeviceEntry& entry : entries_) {
            if (entry.settings.ConnectionType == settings.ConnectionType &&
                entry.settings.SerialPort == settings.SerialPort) {
                target = &entry;
                break;
            }
        }
        // The replaced device had no entry (it cannot normally happen): keep
        // the new device listed rather than running unseen.
        if (target == nullptr) target = &entries_.emplace_back();
        *target = DeviceEntry{settings, LOAD_STATUS_LOADED, L""};
        refreshDeviceList();
        saveSettings();
        box(L"已成功更新设备 '" + settings.Name + L"'", L"设备更新成功", BoxIcon::Information);
        return;
    }
    std::wstring failure;
    if (!createRuntimeObject(settings, &failure)) {
        box(L"无法创建操纵杆设备 '" + settings.Name + L"'\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
        return;
    }
    entries_.push_back(DeviceEntry{settings, LOAD_STATUS_LOADED, L""});
    refreshDeviceList();
    saveSettings();
    box(L"已成功添加设备 '" + settings.Name + L"'", L"设备添加成功", BoxIcon::Information);
}

void ConfigWindow::applyModification() {
    const int row = selectedIndex_;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(row);
    const DeviceSettings settings = readForm();
    DeviceSettings old = entries_[index].settings;
    const std::wstring id = std::to_wstring(settings.JoystickId);
    if (!isValidJoystickId(settings.JoystickId)) {
        box(L"设备ID '" + id + L"' 无效。\n\n请确保该ID对应的vJoy设备已在vJoy配置中启用。", L"无效的设备ID",
            BoxIcon::Error);
        return;
    }
    auto otherWithNewId = [&] {
        return firstRuntimeObject([&](const HIDSimulator& o) {
            return o.JoystickId != old.JoystickId && o.JoystickId == settings.JoystickId;
        });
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
        // Find the entry again by its row; the timer may have started a device meanwhile.
        if (index >= entries_.size()) return;
        old = entries_[index].settings;
        if (const auto other = otherWithNewId()) {
            idConflictBox(*other);
            return;
        }
    }
    if (settings.ConnectionType == 1 && (old.ConnectionType != 1 || old.UdpPort != settings.UdpPort)) {
        if (const auto other = firstRuntimeObject([&](const HIDSimulator& o) {
                return o.JoystickId != old.JoystickId && o.ConnectionType == 1 && o.UdpPort == settings.UdpPort;
            })) {
            box(L"UDP端口 " + std::to_wstring(settings.UdpPort) + L" 已被设备 '" + other->Name +
                    L"' 使用。\n\n请选择其他端口。",
                L"端口冲突", BoxIcon::Error);
            return;
        }
    }
    if (!removeRuntimeObject(findRuntimeObject(old.JoystickId))) {
        box(L"无法删除原设备，修改失败", L"错误", BoxIcon::Error);
        return;
    }
    std::wstring failure;
    if (createRuntimeObject(settings, &failure)) {
        if (index < entries_.size()) entries_[index] = DeviceEntry{settings, LOAD_STATUS_LOADED, L""};
        refreshDeviceList();
        saveSettings();
        if (index < entries_.size() && view_ != nullptr) {
            view_->selectDeviceRow(row);
            selectedIndex_ = row;
            fillForm(entries_[index].settings);
        }
        box(L"设备参数已更新", L"成功", BoxIcon::Information);
        return;
    }
    box(L"无法更新设备参数\n\n错误详情: " + failure, L"错误", BoxIcon::Error);
    // While that box was open the timer may already have restarted the old
    // device; a second object on its ID must not be made.
    if (findRuntimeObject(old.JoystickId) < 0 && !createRuntimeObject(old, nullptr))
        box(L"无法恢复原设备，请重新添加设备", L"警告", BoxIcon::Warning);
    refreshDeviceList();
}

void ConfigWindow::deleteDevice() {
    const int row = view_ != nullptr ? view_->selectedDeviceRow() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        box(L"请先选择一个设备", L"提示", BoxIcon::Information);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(row);
    if (box(L"确定要删除设备 '" + entries_[index].settings.Name + L"' 吗？", L"确认删除", BoxIcon::Question,
            BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    if (index >= entries_.size()) return;
    // An object on this ID may belong to another device sharing the ID.
    const bool objectIsOurs = ownsRuntimeObject(index);
    const DeviceEntry removed = entries_[index];
    entries_.erase(entries_.begin() + row);
    if (objectIsOurs) removeRuntimeObject(findRuntimeObject(removed.settings.JoystickId));
    deleteDeviceSection(row);
    saveSettings();
    refreshDeviceList();
    selectedIndex_ = -1;
}

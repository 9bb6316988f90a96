// The serial-port monitor: the port list and port box, whether a port
// exists, the "刷新" report and the periodic check that restarts failed
// serial devices whose port came back. Toolkit-free; the system's ports come
// through PortSource. User-interface thread only.
#include "shell/config_window.h"

#include <algorithm>

#include "device/runtime_list.h"
#include "shell/debug_output.h"

namespace {

const std::wstring kLostNote = L"串口已断开连接";
const std::wstring kBackNote = L"串口已连接，可以点击\"重新加载\"按钮";
const std::wstring kRestartingNote = L"串口已重新连接，正在尝试自动重载...";

bool contains(const std::vector<std::wstring>& list, const std::wstring& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::wstring joined(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += L", ";
        text += names[i];
    }
    return text;
}

}  // namespace

void ConfigWindow::enumeratePorts() {
    std::wstring remembered;
    bool haveRemembered = false;
    bool rememberedIsOwnPort = false;  // a device's port the system does not list
    if (view_ != nullptr) {
        const int selected = view_->comboSelection(IDC_SERIAL_PORT);
        if (selected >= 0 && static_cast<std::size_t>(selected) < portList_.size()) {
            remembered = portList_[static_cast<std::size_t>(selected)];
            haveRemembered = true;
        } else if (selected >= 0) {
            remembered = view_->comboItemText(IDC_SERIAL_PORT, selected);
            rememberedIsOwnPort = !remembered.empty();
        }
        view_->clearComboItems(IDC_SERIAL_PORT);
    }
    portList_.clear();
    for (const std::wstring& name : ports_.listPorts()) {
        portList_.push_back(name);
        if (view_ != nullptr) view_->addComboItem(IDC_SERIAL_PORT, name);
        debugOutput(L"Found port: " + name + L"\n");
    }
    if (!portList_.empty() && view_ != nullptr) {
        int select = 0;
        if (haveRemembered) {
            const auto it = std::find(portList_.begin(), portList_.end(), remembered);
            if (it != portList_.end()) select = static_cast<int>(it - portList_.begin());
        }
        view_->setComboSelection(IDC_SERIAL_PORT, select);
    }
    if (rememberedIsOwnPort) showPortInBox(remembered);
    for (DeviceEntry& entry : entries_) {
        if (entry.settings.ConnectionType != 0) continue;
        const bool exists = portExists(entry.settings.SerialPort);
        if (!exists) entry.waitForReplug = false;  // gone: its return is worth a restart
        if (entry.loadStatus == LOAD_STATUS_LOADED && !exists) {
            entry.loadStatus = LOAD_STATUS_FAILED;
            entry.statusNote = kLostNote;
        } else if (entry.loadStatus == LOAD_STATUS_FAILED && exists &&
                   entry.statusNote.find(L"串口") != std::wstring::npos) {
            entry.statusNote = kBackNote;
        }
    }
}

bool ConfigWindow::portExists(const std::wstring& name) {
    if (contains(portList_, name)) return true;
    if (name.empty()) return false;
    return ports_.portPresent(name);
}

void ConfigWindow::refreshPortsCommand() {
    enumeratePorts();
    refreshDeviceList();
    const std::wstring caption = L"刷新完成";
    if (entries_.empty()) {
        box(L"串口列表已刷新完成。", caption, BoxIcon::Information);
        return;
    }
    std::vector<std::wstring> reconnected;
    std::vector<std::wstring> disconnected;
    for (const DeviceEntry& entry : entries_) {
        if (entry.settings.ConnectionType != 0 || entry.loadStatus != LOAD_STATUS_FAILED) continue;
        if (entry.statusNote.find(L"可以点击\"重新加载\"") != std::wstring::npos)
            reconnected.push_back(entry.settings.Name);
        else if (entry.statusNote == kLostNote)
            disconnected.push_back(entry.settings.Name);
    }
    if (reconnected.empty() && disconnected.empty()) {
        box(L"串口列表已刷新完成。", caption, BoxIcon::Information);
        return;
    }
    std::wstring text;
    if (!disconnected.empty()) {
        text += L"以下设备的串口已断开连接:\n";
        for (const std::wstring& name : disconnected) text += L"\u2022 " + name + L"\n";
        text += L"\n";
    }
    if (!reconnected.empty()) {
        text += L"以下设备的串口已重新连接:\n";
        for (const std::wstring& name : reconnected) text += L"\u2022 " + name + L"\n";
        text += L"\n请使用\"重新加载\"按钮加载这些设备。";
    }
    box(text, L"串口状态已更新", BoxIcon::Information);
}

void ConfigWindow::checkPortsOnTimer(unsigned timerId) {
    if (timerId != PORT_CHECK_TIMER_ID) return;
    debugOutput(L"定时器触发: 开始检查串口状态...\n");
    const std::vector<std::wstring> oldList = portList_;
    enumeratePorts();
    std::vector<std::wstring> removed;
    std::vector<std::wstring> added;
    for (const std::wstring& name : oldList)
        if (!contains(portList_, name)) removed.push_back(name);
    for (const std::wstring& name : portList_)
        if (!contains(oldList, name)) added.push_back(name);
    if (!removed.empty() || !added.empty()) {
        debugOutput(L"检测到串口变化，正在更新状态...\n");
        // enumeratePorts may have re-marked devices; the list shows it now,
        // not only after the next operation.
        refreshDeviceList();
    }

    std::vector<std::wstring> succeeded;
    // A tick that arrives while an earlier check is restarting devices (inside
    // a box opened by a creation) leaves the restarts to that check, so no
    // device is started twice.
    if (!restarting_) {
        restarting_ = true;
        std::vector<std::uint64_t> candidates;
        for (DeviceEntry& entry : entries_) {
            if (entry.settings.ConnectionType != 0 || entry.loadStatus != LOAD_STATUS_FAILED ||
                entry.waitForReplug || !portExists(entry.settings.SerialPort))
                continue;
            entry.statusNote = kRestartingNote;
            debugOutput(L"设备 '" + entry.settings.Name + L"' 的串口 " + entry.settings.SerialPort +
                        L" 已恢复连接，将尝试自动重载\n");
            candidates.push_back(entry.key);
        }
        if (!candidates.empty()) debugOutput(L"正在尝试重新加载设备...\n");
        for (const std::uint64_t key : candidates) {
            // Still there and still failed (a box opened by an earlier
            // restart has no owner, so the window stayed usable)?
            const int found = indexOfEntry(key);
            if (found < 0 || entries_[static_cast<std::size_t>(found)].loadStatus != LOAD_STATUS_FAILED) continue;
            const DeviceEntry candidate = entries_[static_cast<std::size_t>(found)];
            const std::wstring& name = candidate.settings.Name;
            const int position = findRuntimeObjectOfEntry(key);
            if (position >= 0 && !removeRuntimeObject(position, JoystickRelease::KeepForRestart)) {
                debugOutput(L"移除现有设备失败，跳过该设备\n");
                continue;
            }
            std::wstring reason;
            const bool ok = validateAndCreate(candidate, reason);
            if (const int index = indexOfEntry(key); index >= 0) {
                DeviceEntry& entry = entries_[static_cast<std::size_t>(index)];
                if (ok) {
                    entry.loadStatus = LOAD_STATUS_LOADED;
                    entry.statusNote.clear();
                } else {
                    markFailed(static_cast<std::size_t>(index), reason);
                }
            }
            if (ok) {
                succeeded.push_back(name);
                debugOutput(L"设备 '" + name + L"' 已成功自动重新加载\n");
            } else {
                debugOutput(L"设备 '" + name + L"' 重新加载失败: " + reason + L"\n");
            }
            refreshDeviceList();
        }
        restarting_ = false;
    }

    if (!succeeded.empty()) {
        const std::wstring names = joined(succeeded);
        debugOutput(L"自动重新加载成功: " + names + L"\n");
        const std::wstring text = L"以下设备已自动重新加载:\n" + names;
        if (windowVisible()) {
            notify(text, L"设备自动重新加载", BoxIcon::Information);
        } else if (trayIconAdded_) {
            debugOutput(L"窗口不可见，应该显示托盘通知\n");
            if (view_ != nullptr) view_->showTrayNotification(L"设备自动重新加载", text);
        }
    }
    std::wstring change = L"串口状态变化: ";
    if (!removed.empty()) change += L"断开的端口: " + joined(removed);
    if (!added.empty()) {
        if (!removed.empty()) change += L"; ";
        change += L"新增端口: " + joined(added);
    }
    debugOutput(change + L"\n");
}

// The serial-port monitor: the port list, whether a port exists, the "刷新"
// report, the periodic check that restarts failed serial devices whose port
// came back, and the "serial port lost" notice.
#include "shell/port_monitor.h"
#include "shell/ui_text.h"

#include <algorithm>

#include "device/hid_simulator.h"
#include "shell/debug_output.h"

namespace tessaly::shell {

namespace {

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

// The names in one list and not in the other.
std::vector<std::wstring> missingFrom(const std::vector<std::wstring>& from, const std::vector<std::wstring>& other) {
    std::vector<std::wstring> missing;
    for (const std::wstring& name : from)
        if (!contains(other, name)) missing.push_back(name);
    return missing;
}

std::wstring portChangeTrace(const std::vector<std::wstring>& removed, const std::vector<std::wstring>& added) {
    std::wstring change = L"串口状态变化: ";
    if (!removed.empty()) change += L"断开的端口: " + joined(removed);
    if (!added.empty()) {
        if (!removed.empty()) change += L"; ";
        change += L"新增端口: " + joined(added);
    }
    return change;
}

std::wstring bulleted(const std::wstring& heading, const std::vector<std::wstring>& names) {
    std::wstring text = heading;
    for (const std::wstring& name : names) text += L"\u2022 " + name + L"\n";
    return text;
}

}  // namespace

void PortMonitor::enumeratePorts() {
    const std::vector<std::wstring> listed = ports_.listPorts();
    portBox_.refill(listed);
    // While a device with a known adapter misses its port, every check looks
    // for the adapter (as portExists looks for the port itself).
    const bool awaited = std::any_of(registry_.entries().begin(), registry_.entries().end(), [&](const DeviceEntry& e) {
        return e.settings.ConnectionType == settings::CONNECTION_SERIAL && !e.settings.AdapterId.empty() &&
               !portBox_.lists(e.settings.SerialPort);
    });
    if (!identitiesRead_ || listed != identitiesOfList_ || awaited) {
        identities_ = ports_.portIdentities();
        identitiesOfList_ = listed;
        identitiesRead_ = true;
    }
    bool changed = false;
    for (std::size_t i = 0; i < registry_.entries().size(); ++i) {
        DeviceEntry& entry = registry_.entries()[i];
        if (entry.settings.ConnectionType != settings::CONNECTION_SERIAL) continue;
        if (followAdapter(entry.settings)) {
            changed = true;
            // A running reader holds the old name: lost, and back below.
            if (entry.loadStatus == LoadStatus::Loaded) entry.markFailed(DeviceFailure{FailureReason::PortLost});
            entry.waitForReplug = false;
            // The form shows the device's port: an apply must not move it back.
            if (registry_.selectedIndex() == static_cast<int>(i)) portBox_.show(entry.settings.SerialPort);
        }
        const bool exists = portExists(entry.settings.SerialPort);
        if (!exists) entry.waitForReplug = false;  // gone: its return is worth a restart
        if (entry.loadStatus == LoadStatus::Loaded && !exists)
            entry.markFailed(DeviceFailure{FailureReason::PortLost});
        else if (entry.loadStatus == LoadStatus::Failed && exists && isSerialPortFailure(entry.failure.reason))
            entry.failure = DeviceFailure{FailureReason::PortBack};
    }
    if (rememberAdapters()) changed = true;
    if (changed) registry_.saveSettings();
}

bool PortMonitor::followAdapter(settings::DeviceSettings& settings) {
    if (settings.ConnectionType != settings::CONNECTION_SERIAL || !identitiesRead_) return false;
    const std::optional<std::wstring> moved =
        followedPort(settings.SerialPort, settings.AdapterId, identities_, portExists(settings.SerialPort));
    if (!moved || portOfAnotherDevice(*moved, settings)) return false;
    debugOutput(L"设备 '" + settings.Name + L"' 的串口适配器已从 " + settings.SerialPort + L" 移到 " + *moved +
                L"，改用新串口\n");
    settings.SerialPort = *moved;
    return true;
}

bool PortMonitor::portOfAnotherDevice(const std::wstring& port, const settings::DeviceSettings& self) const {
    // Two adapters with one serial number look alike once one is gone: the
    // one left may well be the port another device works on.
    const std::vector<DeviceEntry>& entries = registry_.entries();
    return std::any_of(entries.begin(), entries.end(), [&](const DeviceEntry& other) {
        return &other.settings != &self && other.settings.ConnectionType == settings::CONNECTION_SERIAL &&
               other.settings.SerialPort == port;
    });
}

bool PortMonitor::rememberAdapters() {
    if (!identitiesRead_) return false;
    const auto adapterPresent = [&](const std::wstring& adapter) {
        return std::any_of(identities_.begin(), identities_.end(),
                           [&](const PortIdentity& item) { return item.adapter == adapter; });
    };
    std::vector<DeviceEntry>& entries = registry_.entries();
    const auto rememberedByAnother = [&](const DeviceEntry& self, const std::wstring& adapter) {
        return std::any_of(entries.begin(), entries.end(), [&](const DeviceEntry& other) {
            return &other != &self && other.settings.ConnectionType == settings::CONNECTION_SERIAL &&
                   other.settings.AdapterId == adapter;
        });
    };
    bool changed = false;
    for (DeviceEntry& entry : entries) {
        settings::DeviceSettings& settings = entry.settings;
        if (settings.ConnectionType != settings::CONNECTION_SERIAL) continue;
        const auto here = std::find_if(identities_.begin(), identities_.end(),
                                       [&](const PortIdentity& item) { return item.port == settings.SerialPort; });
        // A port whose adapter the system does not tell keeps what is known.
        if (here == identities_.end() || here->adapter == settings.AdapterId) continue;
        // The device's own adapter is elsewhere (followed, or on two ports).
        if (!settings.AdapterId.empty() && adapterPresent(settings.AdapterId)) continue;
        // Another device's adapter took this port's name.
        if (!here->adapter.empty() && rememberedByAnother(entry, here->adapter)) continue;
        settings.AdapterId = here->adapter;
        changed = true;
    }
    return changed;
}

bool PortMonitor::portExists(const std::wstring& name) {
    if (portBox_.lists(name)) return true;
    if (name.empty()) return false;
    return ports_.portPresent(name);
}

void PortMonitor::refreshPortsCommand() {
    enumeratePorts();
    registry_.showList();
    const std::wstring caption = uiText(Text::CaptionRefreshDone);
    std::vector<std::wstring> reconnected;
    std::vector<std::wstring> disconnected;
    for (const DeviceEntry& entry : registry_.entries()) {
        if (entry.settings.ConnectionType != settings::CONNECTION_SERIAL || entry.loadStatus != LoadStatus::Failed)
            continue;
        if (entry.failure.reason == FailureReason::PortBack)
            reconnected.push_back(entry.settings.Name);
        else if (entry.failure.reason == FailureReason::PortLost)
            disconnected.push_back(entry.settings.Name);
    }
    if (reconnected.empty() && disconnected.empty()) {
        link_.box(uiText(Text::BoxPortsRefreshed), caption, BoxIcon::Information);
        return;
    }
    std::wstring text;
    if (!disconnected.empty()) text += bulleted(uiText(Text::BoxPortsDisconnectedHead), disconnected) + L"\n";
    if (!reconnected.empty())
        text += bulleted(uiText(Text::BoxPortsReconnectedHead), reconnected) + uiText(Text::BoxPortsReloadHint);
    link_.box(text, uiText(Text::CaptionPortStatus), BoxIcon::Information);
}

void PortMonitor::checkPortsOnTimer(unsigned timerId) {
    if (timerId != PORT_CHECK_TIMER_ID) return;
    debugOutput(L"定时器触发: 开始检查串口状态...\n");
    const std::vector<std::wstring> oldList = portBox_.names();
    enumeratePorts();
    const std::vector<std::wstring> removed = missingFrom(oldList, portBox_.names());
    const std::vector<std::wstring> added = missingFrom(portBox_.names(), oldList);
    if (!removed.empty() || !added.empty()) {
        debugOutput(L"检测到串口变化，正在更新状态...\n");
        // enumeratePorts may have re-marked devices; the list shows it now,
        // not only after the next operation.
        registry_.showList();
    }
    // A tick that arrives while an earlier check is restarting devices (inside
    // a box opened by a creation) leaves the restarts to that check, so no
    // device is started twice.
    if (!restarting_) {
        restarting_ = true;
        const std::vector<std::wstring> succeeded = restartReturnedDevices();
        restarting_ = false;
        if (!succeeded.empty()) announceRestarts(succeeded);
    }
    debugOutput(portChangeTrace(removed, added) + L"\n");
}

std::vector<std::wstring> PortMonitor::restartReturnedDevices() {
    std::vector<std::uint64_t> candidates;
    for (DeviceEntry& entry : registry_.entries()) {
        if (entry.settings.ConnectionType != settings::CONNECTION_SERIAL || entry.loadStatus != LoadStatus::Failed ||
            entry.waitForReplug || !portExists(entry.settings.SerialPort))
            continue;
        entry.failure = DeviceFailure{FailureReason::PortRestarting};
        debugOutput(L"设备 '" + entry.settings.Name + L"' 的串口 " + entry.settings.SerialPort +
                    L" 已恢复连接，将尝试自动重载\n");
        candidates.push_back(entry.key);
    }
    if (!candidates.empty()) debugOutput(L"正在尝试重新加载设备...\n");
    std::vector<std::wstring> succeeded;
    for (const std::uint64_t key : candidates) {
        // Still there and still failed (a box opened by an earlier restart
        // has no owner, so the window stayed usable)?
        const DeviceEntry* entry = registry_.entryOf(key);
        if (entry == nullptr || entry->loadStatus != LoadStatus::Failed) continue;
        const std::wstring name = entry->settings.Name;
        const RestartOutcome outcome = registry_.restartEntry(key, device::JoystickRelease::KeepForRestart);
        if (outcome.result == RestartResult::ObjectNotRemoved) {
            debugOutput(L"移除现有设备失败，跳过该设备\n");
            continue;
        }
        if (outcome.result == RestartResult::Started) {
            succeeded.push_back(name);
            debugOutput(L"设备 '" + name + L"' 已成功自动重新加载\n");
        } else {
            debugOutput(L"设备 '" + name + L"' 重新加载失败: " + failureText(outcome.failure) + L"\n");
        }
        registry_.showList();
    }
    return succeeded;
}

void PortMonitor::announceRestarts(const std::vector<std::wstring>& names) {
    const std::wstring list = joined(names);
    debugOutput(L"自动重新加载成功: " + list + L"\n");
    const std::wstring text = uiFormat(Text::BoxAutoReloaded, {list});
    if (link_.windowVisible()) {
        link_.notify(text, uiText(Text::CaptionAutoReload), BoxIcon::Information);
    } else if (trayIconAdded_) {
        debugOutput(L"窗口不可见，应该显示托盘通知\n");
        if (link_.view() != nullptr) link_.view()->showTrayNotification(uiText(Text::CaptionAutoReload), text);
    }
}

void PortMonitor::onSerialLost(std::uintptr_t joystickId) {
    const DeviceRegistry::Reporter reporter = registry_.reportingDevice(joystickId);
    if (!reporter.object) return;
    const device::HIDSimulator& object = *reporter.object;
    const std::wstring who = L"设备 '" + object.Name + L"' (ID: " + std::to_wstring(object.JoystickId) + L") ";
    // A port that is there but would not open (no permission, held by another
    // program, a refused speed) fails once with its reason; the periodic
    // check waits until it has been unplugged and comes back.
    const device::SerialOpenFailure openFailure = object.openFailure();
    if (openFailure.failed() && portExists(object.SerialPort)) {
        if (reporter.entry != nullptr) {
            reporter.entry->markFailed(DeviceFailure{FailureReason::PortCannotOpen, openFailure});
            reporter.entry->waitForReplug = true;
        }
        registry_.showList();
        debugOutput(who + L"的串口无法打开: " + serialOpenText(openFailure, UiLanguage::Chinese));
        link_.notify(uiFormat(Text::BoxSerialCannotOpen, {object.Name, object.SerialPort, serialOpenText(openFailure)}),
                     uiText(Text::CaptionSerialCannotOpen), BoxIcon::Warning);
        return;
    }
    if (reporter.entry != nullptr) reporter.entry->markFailed(DeviceFailure{FailureReason::PortLost});
    portBox_.dropIfSelected(object.SerialPort);
    registry_.showList();
    debugOutput(who + L"的串口已断开连接");
    link_.notify(uiFormat(Text::BoxSerialLost, {object.Name, object.SerialPort}),
                 uiText(Text::CaptionDeviceDisconnected), BoxIcon::Warning);
}

}  // namespace tessaly::shell

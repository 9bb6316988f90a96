// The texts of the device failure reasons.
#include "shell/device_failure.h"

std::wstring failureText(const DeviceFailure& failure) {
    switch (failure.reason) {
        case FailureReason::None: return {};
        case FailureReason::EmptySerialPort: return L"串口名称为空";
        case FailureReason::JoystickIdRejected: return L"无效的设备ID。请确保该ID对应的vJoy设备已在vJoy配置中启用。";
        case FailureReason::InvalidJoystickId: return L"无效的vJoy设备ID";
        case FailureReason::DriverUnusable: return L"vJoy驱动未安装或未启用 (请参阅 README 的设置步骤)";
        case FailureReason::UdpPortOutOfRange: return L"UDP端口无效，端口必须在 1 到 65535 之间";
        case FailureReason::JoystickIdInUse:
            return L"设备ID '" + std::to_wstring(failure.joystickId) + L"' 已被设备 '" + failure.detail + L"' 使用。";
        case FailureReason::DeviceRefused: return failure.detail;
        case FailureReason::SocketFailed: return L"Socket建立失败";
        case FailureReason::PortNeedsRefresh: return L"串口不存在 (需要手动刷新)";
        case FailureReason::PortMissing: return L"串口不存在";
        case FailureReason::PortMissingOnReload: return L"串口不存在，请检查连接或使用刷新按钮更新串口列表";
        case FailureReason::PortCannotOpen: return L"串口无法打开: " + failure.detail;
        case FailureReason::PortLost: return L"串口已断开连接";
        case FailureReason::PortBack: return L"串口已连接，可以点击\"重新加载\"按钮";
        case FailureReason::PortRestarting: return L"串口已重新连接，正在尝试自动重载...";
    }
    return {};
}

bool isSerialPortFailure(FailureReason reason) {
    switch (reason) {
        case FailureReason::EmptySerialPort:
        case FailureReason::PortNeedsRefresh:
        case FailureReason::PortMissing:
        case FailureReason::PortMissingOnReload:
        case FailureReason::PortCannotOpen:
        case FailureReason::PortLost:
        case FailureReason::PortBack:
        case FailureReason::PortRestarting: return true;
        default: return false;
    }
}

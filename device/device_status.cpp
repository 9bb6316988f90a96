// The device's own texts of its statuses.
#include "device/device_status.h"

#include <array>

namespace tessaly::device {

namespace {

// Indexed by the DeviceStatus value: the order must follow the enumeration, Ok at 0 to
// InputTimeout at 15.
constexpr std::array<const wchar_t*, 16> statusTexts{
    L"设备初始化成功",
    L"无效的设备ID，有效范围为1-16",
    L"vJoy驱动未安装或未启用",
    L"vJoy版本不匹配，DLL与驱动不兼容",
    L"设备已被其他应用程序使用",
    L"设备不存在，请先在vJoy配置中启用",
    L"无法获取设备控制权",
    L"设备配置不完整，请确保配置了X轴、Y轴和至少6个按钮",
    L"未知错误",
    L"使用模拟模式",
    L"UDP初始化失败",
    L"创建UDP套接字失败",
    L"UDP端口被占用",
    L"UDP绑定失败",
    L"UDP配置失败",
    L"输入超时，摇杆已回中并松开所有按钮",
};

}  // namespace

std::wstring statusTextOf(DeviceStatus status) {
    const int code = static_cast<int>(status);
    // Any other integer cast to DeviceStatus, negative or 16 and up, gets the fallback text
    // instead of reading past the table.
    if (code < 0 || code >= static_cast<int>(statusTexts.size())) return L"未定义的状态";
    return statusTexts[static_cast<std::size_t>(code)];
}

}  // namespace tessaly::device

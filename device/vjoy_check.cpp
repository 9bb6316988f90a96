// The self-check of a vJoy device id; see vjoy_check.h.
#include "device/vjoy_check.h"

#include "device/vjoy_abi.h"
#include "device/vjoy_binding.h"

VJoyDeviceCheck checkVJoyDevice(unsigned id) {
    if (vjoy::vJoyEnabled() == 0) return VJoyDeviceCheck::DriverDisabled;
    unsigned short libraryVersion = 0;
    unsigned short driverVersion = 0;
    if (vjoy::DriverMatch(&libraryVersion, &driverVersion) == 0) return VJoyDeviceCheck::VersionMismatch;
    if (vjoy::GetVJDStatus(id) == VJOY_MISSING) return VJoyDeviceCheck::Missing;
    if (vjoy::GetVJDAxisExist(id, VJOY_USAGE_X) == 0) return VJoyDeviceCheck::NoXAxis;
    if (vjoy::GetVJDAxisExist(id, VJOY_USAGE_Y) == 0) return VJoyDeviceCheck::NoYAxis;
    if (vjoy::GetVJDButtonNumber(id) < kVJoyButtonsNeeded) return VJoyDeviceCheck::TooFewButtons;
    return VJoyDeviceCheck::Ready;
}

JoystickIdAnswer joystickIdUse(unsigned id) {
    if (!isVJoyIdInRange(id)) return {JoystickIdUse::OutOfRange};
    if (!isVJoyLibraryLoaded()) return {JoystickIdUse::Usable};
    if (vjoy::vJoyEnabled() == 0) return {JoystickIdUse::DriverUnusable};
    if (vjoy::GetVJDStatus(id) != VJOY_MISSING) return {JoystickIdUse::Usable};
    return {JoystickIdUse::Refused, checkVJoyDevice(id)};
}

bool prepareVJoyDriver() { return loadVJoyLibrary(); }

std::wstring vjoyDeviceCheckText(VJoyDeviceCheck check, unsigned id) {
    const std::wstring device = L"vJoy设备" + std::to_wstring(id);
    const std::wstring fix = L"，请在vJoy配置程序 (Configure vJoy) 中启用" + device + L"，并配置X轴、Y轴和至少6个按钮";
    switch (check) {
    case VJoyDeviceCheck::Ready:
        return device + L"可以使用";
    case VJoyDeviceCheck::DriverDisabled:
        return L"vJoy驱动未安装或未启用，请安装vJoy，并在vJoy配置程序中启用驱动";
    case VJoyDeviceCheck::VersionMismatch:
        return L"vJoyInterface.dll与vJoy驱动的版本不匹配，请删除程序目录中的vJoyInterface.dll，或重新安装vJoy";
    case VJoyDeviceCheck::Missing:
        return device + L"不存在" + fix;
    case VJoyDeviceCheck::NoXAxis:
        return device + L"没有X轴" + fix;
    case VJoyDeviceCheck::NoYAxis:
        return device + L"没有Y轴" + fix;
    case VJoyDeviceCheck::TooFewButtons:
        return device + L"的按钮少于6个" + fix;
    }
    return device;
}

// The self-check of a vJoy device id; see vjoy_check.h.
#include "device/vjoy_check.h"

#include "device/vjoy_abi.h"
#include "device/vjoy_binding.h"

namespace tessaly::device {

namespace {

// What the driver answers about id, asked once, and the check made of it.
struct DriverAnswers {
    // These defaults are what askDriver returns when vJoyEnabled answers 0.
    bool enabled = false;
    int status = VJOY_MISSING;
    VJoyDeviceCheck check = VJoyDeviceCheck::DriverDisabled;
};

DriverAnswers askDriver(unsigned id) {
    DriverAnswers driver;
    driver.enabled = vjoy::vJoyEnabled() != 0;
    if (!driver.enabled) return driver;
    unsigned short libraryVersion = 0;
    unsigned short driverVersion = 0;
    // Every query is made even if an earlier one fails; the chain below then takes the first
    // problem in order: version, missing, X, Y, buttons. For example, matching versions, status
    // free, both axes and too few buttons give TooFewButtons.
    const bool versionsMatch = vjoy::DriverMatch(&libraryVersion, &driverVersion) != 0;
    driver.status = vjoy::GetVJDStatus(id);
    const bool hasX = vjoy::GetVJDAxisExist(id, VJOY_USAGE_X) != 0;
    const bool hasY = vjoy::GetVJDAxisExist(id, VJOY_USAGE_Y) != 0;
    const bool enoughButtons = vjoy::GetVJDButtonNumber(id) >= kVJoyButtonsNeeded;
    if (!versionsMatch)
        driver.check = VJoyDeviceCheck::VersionMismatch;
    else if (driver.status == VJOY_MISSING)
        driver.check = VJoyDeviceCheck::Missing;
    else if (!hasX)
        driver.check = VJoyDeviceCheck::NoXAxis;
    else if (!hasY)
        driver.check = VJoyDeviceCheck::NoYAxis;
    else
        driver.check = enoughButtons ? VJoyDeviceCheck::Ready : VJoyDeviceCheck::TooFewButtons;
    return driver;
}

}  // namespace

VJoyDeviceCheck checkVJoyDevice(unsigned id) { return askDriver(id).check; }

JoystickIdAnswer joystickIdUse(unsigned id) {
    // The range is tested before the library, so an id like 17 is OutOfRange even in simulation
    // mode.
    if (!isVJoyIdInRange(id)) return {JoystickIdUse::OutOfRange};
    // Without the library every in-range id counts as Usable.
    if (!isVJoyLibraryLoaded()) return {JoystickIdUse::Usable};
    const DriverAnswers driver = askDriver(id);
    if (!driver.enabled) return {JoystickIdUse::DriverUnusable};
    // Any status other than missing counts as Usable, including owned elsewhere; axes and buttons
    // are not weighed here.
    if (driver.status != VJOY_MISSING) return {JoystickIdUse::Usable};
    // Refused carries the full check, so the caller can show the reason through
    // vjoyDeviceCheckText.
    return {JoystickIdUse::Refused, driver.check};
}

VJoyDriverFacts vjoyDriverFacts() {
    VJoyDriverFacts facts;
    // Attempts are copied even when nothing loaded, so a report can list the places tried.
    facts.attempts = vjoyLoadAttempts();
    facts.loaded = isVJoyLibraryLoaded();
    if (!facts.loaded) return facts;
    facts.libraryPath = loadedVJoyLibraryPath();
    facts.enabled = vjoy::vJoyEnabled();
    facts.driverMatch = vjoy::DriverMatch(&facts.libraryVersion, &facts.driverVersion);
    // Asks all 16 ids in turn, four driver calls each, without acquiring any.
    for (unsigned id = VJOY_FIRST_ID; id <= VJOY_LAST_ID; ++id)
        facts.ids.push_back({id, vjoy::GetVJDStatus(id), vjoy::GetVJDAxisExist(id, VJOY_USAGE_X) != 0,
                             vjoy::GetVJDAxisExist(id, VJOY_USAGE_Y) != 0, vjoy::GetVJDButtonNumber(id)});
    return facts;
}

bool prepareVJoyDriver() { return loadVJoyLibrary(); }

bool probeVJoyDriver() { return probeVJoyLibrary(); }

void releaseVJoyDriver() { releaseVJoyLibrary(); }

std::wstring vjoyDeviceCheckText(VJoyDeviceCheck check, unsigned id) {
    const std::wstring device = L"vJoy设备" + std::to_wstring(id);
    // The shared advice suffix is appended only for problems with one device, not for driver or
    // version problems.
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
    // Reached only for a value outside the listed cases.
    return device;
}

}  // namespace tessaly::device

// The texts of the device failure reasons.
#include "shell/device_failure.h"
#include "shell/ui_text.h"

std::wstring failureText(const DeviceFailure& failure) {
    switch (failure.reason) {
    case FailureReason::None:
        return {};
    case FailureReason::EmptySerialPort:
        return uiText(Text::NoteSerialNameEmpty);
    case FailureReason::JoystickIdRejected:
        return uiText(Text::NoteInvalidIdLong);
    case FailureReason::InvalidJoystickId:
        if (failure.detail.empty()) return uiText(Text::NoteInvalidId);
        return uiFormat(Text::NoteInvalidIdBecause, {deviceTextInUiLanguage(failure.detail)});
    case FailureReason::DriverUnusable:
        return uiText(Text::NoteDriverUnusable);
    case FailureReason::UdpPortOutOfRange:
        return uiText(Text::NoteUdpPortRange);
    case FailureReason::JoystickIdInUse:
        return uiFormat(Text::NoteIdInUse, {std::to_wstring(failure.joystickId), failure.detail});
    case FailureReason::DeviceRefused:
        return deviceTextInUiLanguage(failure.detail);
    case FailureReason::SocketFailed:
        return uiText(Text::NoteSocketFailed);
    case FailureReason::PortNeedsRefresh:
        return uiText(Text::NotePortMissingRefresh);
    case FailureReason::PortMissing:
        return uiText(Text::NotePortAbsent);
    case FailureReason::PortMissingOnReload:
        return uiText(Text::NotePortMissing);
    case FailureReason::PortCannotOpen:
        return uiFormat(Text::NoteSerialCannotOpen, {deviceTextInUiLanguage(failure.detail)});
    case FailureReason::PortLost:
        return uiText(Text::NotePortLost);
    case FailureReason::PortBack:
        return uiText(Text::NotePortBack);
    case FailureReason::PortRestarting:
        return uiText(Text::NotePortRestarting);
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
    case FailureReason::PortRestarting:
        return true;
    default:
        return false;
    }
}

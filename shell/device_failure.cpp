// The texts of the device failure reasons.
#include "shell/device_failure.h"

#include <optional>

namespace tessaly::shell {

namespace {

// The reasons whose text is one fixed entry of the tables.
std::optional<Text> fixedTextOf(FailureReason reason) {
    // Each reason here maps to one fixed text; reasons whose text needs values (ID, detail,
    // refusal, open failure) give nothing and are formatted by failureText.
    switch (reason) {
    case FailureReason::EmptySerialPort:
        return Text::NoteSerialNameEmpty;
    case FailureReason::JoystickIdRejected:
        return Text::NoteInvalidIdLong;
    case FailureReason::DriverUnusable:
        return Text::NoteDriverUnusable;
    case FailureReason::UdpPortOutOfRange:
        return Text::NoteUdpPortRange;
    case FailureReason::SocketFailed:
        return Text::NoteSocketFailed;
    case FailureReason::PortNeedsRefresh:
        return Text::NotePortMissingRefresh;
    case FailureReason::PortMissing:
        return Text::NotePortAbsent;
    case FailureReason::PortMissingOnReload:
        return Text::NotePortMissing;
    case FailureReason::PortLost:
        return Text::NotePortLost;
    case FailureReason::PortBack:
        return Text::NotePortBack;
    case FailureReason::PortRestarting:
        return Text::NotePortRestarting;
    default:
        return std::nullopt;
    }
}

}  // namespace

// The fixed text is tried first; the remaining reasons are formatted with their values, and None
// or any unlisted reason gives empty text.
std::wstring failureText(const DeviceFailure& failure, UiLanguage language) {
    if (const std::optional<Text> fixed = fixedTextOf(failure.reason)) return uiText(*fixed, language);
    switch (failure.reason) {
    case FailureReason::InvalidJoystickId:
        // A refusal with no cause gives the plain note; otherwise the refusal's own text is
        // inserted.
        if (failure.refusal.cause == device::RefusalCause::None) return uiText(Text::NoteInvalidId, language);
        return uiFormat(Text::NoteInvalidIdBecause, language, {refusalText(failure.refusal, language)});
    case FailureReason::JoystickIdInUse:
        // The ID is inserted as decimal text, followed by the detail as stored.
        return uiFormat(Text::NoteIdInUse, language, {std::to_wstring(failure.joystickId), failure.detail});
    case FailureReason::DeviceRefused:
        return refusalText(failure.refusal, language);
    case FailureReason::PortCannotOpen:
        return uiFormat(Text::NoteSerialCannotOpen, language, {serialOpenText(failure.openFailure, language)});
    default:
        return {};  // None
    }
}

// Covers every reason tied to the serial port, from an empty name through PortBack and
// PortRestarting; socket and ID reasons are excluded.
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

}  // namespace tessaly::shell

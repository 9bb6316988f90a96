// The device layer's codes in the user's words; see device_texts.h.
#include "shell/device_texts.h"

namespace {

// Statuses 0 to 15 map to consecutive Text values starting at Status0.
constexpr int kStatusCount = 16;

// TooFewButtons and any value outside the listed cases share the final return.
Text checkTextId(VJoyDeviceCheck check) {
    switch (check) {
    case VJoyDeviceCheck::Ready:
        return Text::VJoyCheckReady;
    case VJoyDeviceCheck::DriverDisabled:
        return Text::VJoyCheckDriverDisabled;
    case VJoyDeviceCheck::VersionMismatch:
        return Text::VJoyCheckVersionMismatch;
    case VJoyDeviceCheck::Missing:
        return Text::VJoyCheckMissing;
    case VJoyDeviceCheck::NoXAxis:
        return Text::VJoyCheckNoXAxis;
    case VJoyDeviceCheck::NoYAxis:
        return Text::VJoyCheckNoYAxis;
    case VJoyDeviceCheck::TooFewButtons:
        break;
    }
    return Text::VJoyCheckTooFewButtons;
}

// SearchPath and any unlisted kind share the final return.
Text placeTextId(VJoyPlaceKind kind) {
    switch (kind) {
    case VJoyPlaceKind::ProgramFolder:
        return Text::VJoyPlaceProgramFolder;
    case VJoyPlaceKind::InstallerFolder:
        return Text::VJoyPlaceInstallerFolder;
    case VJoyPlaceKind::SdkFolder:
        return Text::VJoyPlaceSdkFolder;
    case VJoyPlaceKind::SearchPath:
        break;
    }
    return Text::VJoyPlaceSearchPath;
}

}  // namespace

std::wstring deviceStatusText(DeviceStatus status, UiLanguage language) {
    const int code = static_cast<int>(status);
    // Code 3, for example, gives the text at Status0 plus 3, while a code of 16 or a negative one
    // gives StatusUndefined.
    if (code < 0 || code >= kStatusCount) return uiText(Text::StatusUndefined, language);
    return uiText(static_cast<Text>(static_cast<int>(Text::Status0) + code), language);
}

std::wstring vjoyCheckText(VJoyDeviceCheck check, unsigned id, UiLanguage language) {
    // The id is the format's only argument.
    return uiFormat(checkTextId(check), language, {std::to_wstring(id)});
}

// None and any unlisted cause give empty text, which the header calls no refusal.
std::wstring refusalText(const DeviceRefusal& refusal, UiLanguage language) {
    switch (refusal.cause) {
    case RefusalCause::None:
        return {};
    case RefusalCause::Status:
        return deviceStatusText(refusal.status, language);
    case RefusalCause::VJoyCheck:
        return vjoyCheckText(refusal.check, refusal.joystickId, language);
    case RefusalCause::Error:
        return uiFormat(Text::RefusedByError, language, {refusal.description});
    }
    return {};
}

std::wstring serialOpenText(const SerialOpenFailure& failure, UiLanguage language) {
    switch (failure.error) {
    case SerialOpenError::None:
        return {};
    case SerialOpenError::NoAccess:
        return uiText(Text::SerialNoAccess, language);
    case SerialOpenError::Busy:
        return uiText(Text::SerialBusy, language);
    case SerialOpenError::BadSettings:
        return uiText(Text::SerialBadSettings, language);
    case SerialOpenError::Other:
        break;
    }
    // Other and unlisted errors prefer the system's own text, and fall back to the numeric system
    // code when that text is empty.
    if (!failure.systemText.empty()) return failure.systemText;
    return uiFormat(Text::SerialErrorCode, language, {std::to_wstring(failure.systemCode)});
}

// Each place is preceded by a line break, so the text starts on a new line when appended to a
// message. An empty list gives empty text.
std::wstring vjoyPlacesText(const std::vector<VJoyLibraryPlace>& places, UiLanguage language) {
    std::wstring text;
    for (const VJoyLibraryPlace& place : places)
        text += L"\n" + uiFormat(placeTextId(place.kind), language, {place.where});
    return text;
}

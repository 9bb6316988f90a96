// Every text the user sees (window, boxes, notes, tray menu, tooltips,
// statuses, the monitor), one table per language (ui_text_zh.cpp,
// ui_text_en.cpp), and the language the program shows them in.
// Chinese is the default. Texts with values carry numbered places {0}, {1},
// ... that uiFormat fills in one pass, so a value that itself contains
// "{1}" is never filled again.
// Toolkit-free; the current language is read and changed on the
// user-interface thread only.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_refusal.h"
#include "device/device_status.h"
#include "device/serial_open_failure.h"
#include "device/vjoy_check.h"
#include "device/vjoy_search.h"

namespace tessaly::shell {

enum class UiLanguage { Chinese, English };

enum class Text : int {
    // The window and its controls
    WindowTitle,
    WindowTitleReady,
    WindowTitleLoading,
    WindowTitleConnecting,  // {0} number, {1} count, {2} device name
    LabelConnectionType,
    LabelDeviceName,
    GroupSerial,
    LabelSerialPort,
    ButtonRefresh,
    LabelBaudRate,
    GroupUdp,
    LabelUdpPort,
    LabelDeviceId,
    CheckInvertX,
    CheckInvertY,
    LabelDeadZoneX,
    LabelDeadZoneY,
    LabelCenterX,
    LabelCenterY,
    LabelInputTimeout,
    ButtonMonitorApply,  // the live monitor's shaping fields
    ButtonMonitorCancel,
    ButtonAdd,
    ButtonApply,
    ButtonDelete,
    ButtonReload,
    ButtonMonitor,
    ButtonLanguage,
    ConnectionSerial,
    ConnectionUdp,
    // The device list
    ColumnName,
    ColumnType,
    ColumnConnection,
    ColumnDeviceId,
    ColumnStatus,
    ColumnFallbackName,
    ColumnFallbackType,
    ColumnFallbackDetails,
    RowUdpPort,  // {0} port
    RowLoaded,
    RowFailed,
    RowUnknown,
    // The tray
    TrayTooltip,
    TrayOpen,
    TrayExit,
    TrayLanguage,
    // Message-box buttons (where the toolkit names them)
    BoxYes,
    BoxNo,
    BoxOk,
    // Captions
    CaptionError,
    CaptionWarning,
    CaptionHint,
    CaptionSuccess,
    CaptionInvalidId,
    CaptionIdDuplicate,
    CaptionIdConflict,
    CaptionPortInvalid,
    CaptionPortTaken,
    CaptionPortConflict,
    CaptionDeviceExists,
    CaptionDeviceUpdated,
    CaptionDeviceAdded,
    CaptionConfirmChange,
    CaptionConfirmDelete,
    CaptionDeviceDisconnected,
    CaptionRefreshDone,
    CaptionPortStatus,
    CaptionAutoReload,
    CaptionReloadDone,
    CaptionReloadPartly,
    CaptionReloadFailedAll,
    CaptionDeviceStatus,
    CaptionConfirmReload,
    CaptionReloadFailed,
    CaptionReloadSucceeded,
    CaptionSerialCannotOpen,
    // Boxes
    BoxUdpLost,        // {0} name, {1} port
    BoxInvalidId,      // {0} id
    BoxIdTakenOnAdd,   // {0} id, {1} other device
    BoxUdpTakenOnAdd,  // {0} port, {1} other device
    BoxSerialTaken,    // {0} port, {1} other device
    BoxCannotDeleteExisting,
    BoxCannotCreate,   // {0} name, {1} details
    BoxDeviceUpdated,  // {0} name
    BoxDeviceAdded,    // {0} name
    BoxSelectFirst,
    BoxIdConflict,  // {0} id, {1} other device
    BoxConfirmIdChange,
    BoxUdpTakenOnApply,  // {0} port, {1} other device
    BoxCannotRemoveOriginal,
    BoxParametersUpdated,
    BoxCannotUpdate,  // {0} details
    BoxCannotRestore,
    BoxConfirmDelete,  // {0} name
    BoxUdpPortRange,   // {0} port
    BoxPortsRefreshed,
    BoxPortsDisconnectedHead,
    BoxPortsReconnectedHead,
    BoxPortsReloadHint,
    BoxAutoReloaded,     // {0} names
    BoxReloadedAll,      // {0} count
    BoxReloadedPartly,   // {0} reloaded, {1} failed, {2} report
    BoxReloadFailedAll,  // {0} failed, {1} report
    BoxAllLoaded,
    BoxDeviceAlreadyLoaded,
    BoxConfirmForceReload,
    BoxReloadPortMissing,  // {0} name, {1} port
    BoxReloadInvalidId,    // {0} name, {1} id
    BoxCannotRemoveCurrent,
    BoxDeviceReloaded,      // {0} name
    BoxDeviceReloadFailed,  // {0} name, {1} reason
    BoxSerialCannotOpen,    // {0} name, {1} port, {2} why
    BoxSerialLost,          // {0} name, {1} port
    ReportPortMissing,      // {0} name, {1} port
    ReportInvalidId,        // {0} name, {1} id
    ReportReloadFailed,     // {0} name, {1} id, {2} reason
    // Notes (the status cell's tooltip) and reasons
    NoteSocketFailed,
    NoteUdpPortRange,
    NoteSerialNameEmpty,
    NoteInvalidIdLong,
    NoteIdInUse,  // {0} id, {1} other device
    NotePortMissing,
    NoteInvalidId,
    NoteDriverUnusable,
    NotePortMissingRefresh,
    NotePortAbsent,
    NoteSerialCannotOpen,  // {0} why
    NotePortLost,
    NotePortBack,
    NotePortRestarting,
    // The device layer's texts (status codes and port refusals)
    Status0,
    Status1,
    Status2,
    Status3,
    Status4,
    Status5,
    Status6,
    Status7,
    Status8,
    Status9,
    Status10,
    Status11,
    Status12,
    Status13,
    Status14,
    Status15,
    StatusUndefined,
    SerialNoAccess,
    SerialBusy,
    SerialBadSettings,
    SerialErrorCode,  // {0} code
    // The live monitor
    MonitorTitle,  // {0} device name
    MonitorKeys,
    MonitorAxes,
    MonitorAxisValues,        // {0} x, {1} y, {2} raw x, {3} raw y
    MonitorReportsPerSecond,  // {0} rate
    MonitorSinceInput,        // {0} seconds
    MonitorNoInput,
    MonitorBadChecks,     // {0} count
    MonitorIgnoredLines,  // {0} count
    MonitorRecentBytes,
    MonitorTimedOut,
    MonitorNoDevice,
    // The notice of settings that could not be saved
    CaptionSaveFailed,
    BoxSaveFailed,  // {0} the settings file
    // The device layer's self-check of a vJoy device id ({0} the id; the
    // cause, then the fix)
    VJoyCheckReady,
    VJoyCheckDriverDisabled,
    VJoyCheckVersionMismatch,
    VJoyCheckMissing,
    VJoyCheckNoXAxis,
    VJoyCheckNoYAxis,
    VJoyCheckTooFewButtons,
    NoteInvalidIdBecause,  // {0} the self-check's text
    // The diagnostic report: the window's button, the tray item, the report
    // window's title and its copy button (the report itself is English)
    ButtonDiagnostics,
    TrayDiagnostics,
    DiagnosticsTitle,
    ButtonCopy,
    // The device layer's notices and what they name
    CaptionVJoyMissing,
    BoxVJoyMissing,            // {0} the places tried, one per line
    VJoyPlaceProgramFolder,    // {0} folder
    VJoyPlaceInstallerFolder,  // {0} folder
    VJoyPlaceSdkFolder,        // {0} path
    VJoyPlaceSearchPath,
    CaptionCreationError,
    RefusedByError,  // {0} the error's description
    Count
};

struct TextEntry {
    Text id;
    const wchar_t* text;
};

// The table of one language (for the tests and the language item).
std::span<const TextEntry> textTable(UiLanguage language);

UiLanguage uiLanguage();
void setUiLanguage(UiLanguage language);

// The text in the current language, or in the given one.
const std::wstring& uiText(Text id);
const std::wstring& uiText(Text id, UiLanguage language);
// The text with {0}, {1}, ... replaced by the values in order; a place
// without a value is left as it is.
std::wstring uiFormat(Text id, std::initializer_list<std::wstring_view> values);
std::wstring uiFormat(Text id, UiLanguage language, std::initializer_list<std::wstring_view> values);
std::wstring formatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);

// Whether text is this entry's text in any language (notes made before a
// language change keep their words).
bool isUiText(std::wstring_view text, Text id);
// Whether text starts with this entry's text, up to its first place, in any language.
bool startsWithUiText(std::wstring_view text, Text id);

// The device layer's codes in the user's words, in the window's language or
// a given one. The device layer hands up codes and values; only the tables
// make text of them.
// A status of a running device ("Undefined status" outside the enumeration).
std::wstring deviceStatusText(device::DeviceStatus status, UiLanguage language = uiLanguage());
// The self-check of vJoy device id: the cause, then the fix.
std::wstring vjoyCheckText(device::VJoyDeviceCheck check, unsigned id, UiLanguage language = uiLanguage());
// Why the device layer would not run a device; empty for none.
std::wstring refusalText(const device::DeviceRefusal& refusal, UiLanguage language = uiLanguage());
// Why a serial port did not open; the system's own words as it gave them.
std::wstring serialOpenText(const device::SerialOpenFailure& failure, UiLanguage language = uiLanguage());
// The places tried, each on a line of its own after a line break.
std::wstring vjoyPlacesText(const std::vector<device::VJoyLibraryPlace>& places, UiLanguage language = uiLanguage());

// [General] Language in the settings file: "en" or "zh". An absent or unknown
// value gives Chinese, the language of a file written before this key.
std::optional<UiLanguage> languageFromKey(std::wstring_view value);
std::wstring languageKey(UiLanguage language);
UiLanguage loadLanguageSetting();
void saveLanguageSetting(UiLanguage language);

}  // namespace tessaly::shell

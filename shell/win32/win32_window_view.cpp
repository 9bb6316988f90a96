// The configuration window on plain Win32; see win32_window_view.h.
#include "shell/win32/win32_window_view.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "device/device_messages.h"
#include "shell/config_window.h"
#include "shell/form_layout.h"
#include "shell/save_failure_notice.h"
#include "shell/ui_text.h"
#include "shell/win32/control_table.h"
#include "shell/window_texts.h"

namespace tessaly::shell {

namespace {

// Outer size at creation; the saved geometry is applied afterwards.
constexpr int kCreateWidth = kWindowWidth;
// Caption, system menu and minimise box only: the window is neither resizable nor maximisable.
constexpr int kCreateHeight = kWindowHeight;
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Used by placeControl as the height of every combo box, whatever the layout asks for.
constexpr int kComboDropHeight = 192;

// The dots per inch of the monitor a window is on: GetDpiForWindow where the
// system has it (Windows 10 1607 on), else the screen's.
unsigned dpiOfWindow(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // The function is looked up once at run time rather than linked. A system without it leaves
    // the pointer null and the program still loads.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        // A zero result is treated like a missing function and falls back to the screen's DPI.
        if (dpi != 0) return dpi;
    }
    return screenDpi();
}

UINT iconFlag(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return MB_ICONINFORMATION;
    case BoxIcon::Warning:
        return MB_ICONWARNING;
    case BoxIcon::Error:
        return MB_ICONERROR;
    case BoxIcon::Question:
        return MB_ICONQUESTION;
    }
    // A value outside the four cases gives no icon flag.
    return 0;
}

// A null window yields an empty string, so a lookup of a missing control needs no check. For a
// present window the buffer gets one extra character for the terminator, which the resize drops.
std::wstring windowText(HWND window) {
    if (window == nullptr) return {};
    const LRESULT length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

void insertColumn(HWND list, int index, const wchar_t* title, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(title);
    column.iSubItem = index;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void setItemText(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

// Uses the screen DC's vertical DPI. When the DC cannot be had or reports nothing, kBaseDpi is
// used, so callers never divide by zero.
unsigned screenDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : static_cast<unsigned>(kBaseDpi);
}

// An empty icon argument adds no icon flag; any buttons value other than YesNo gives a plain OK
// box.
UINT messageBoxFlags(BoxIcon icon, BoxButtons buttons, bool owned) {
    UINT flags = iconFlag(icon) | (buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK);
    // A box without an owner would go behind the window at the user's next
    // click on it, where nobody sees it waiting.
    if (!owned) flags |= MB_TOPMOST | MB_SETFOREGROUND;
    return flags;
}

// A rectangle touching any monitor is returned unchanged. Otherwise it keeps its size and is
// centred on the primary monitor's work area. For example, a work area 0..1920 wide and a width of
// 800 give left 560. A rectangle larger than the area is pinned to its top-left corner. If the
// monitor information fails, the rectangle comes back as it was.
RECT rectOnAMonitor(const RECT& wanted) {
    if (::MonitorFromRect(&wanted, MONITOR_DEFAULTTONULL) != nullptr) return wanted;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const POINT origin{0, 0};
    if (!::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info)) return wanted;
    const RECT& area = info.rcWork;
    const LONG width = wanted.right - wanted.left;
    const LONG height = wanted.bottom - wanted.top;
    const LONG left = area.left + std::max<LONG>(0, (area.right - area.left - width) / 2);
    const LONG top = area.top + std::max<LONG>(0, (area.bottom - area.top - height) / 2);
    return RECT{left, top, left + width, top + height};
}

// Scoped mute for list notifications. It is a counter, not a flag, so nested mutes end only when
// the outermost one does.
class Win32WindowView::ListEventsMuted {
public:
    explicit ListEventsMuted(Win32WindowView& view) : view_(view) { ++view_.listEventsMuted_; }
    ~ListEventsMuted() { --view_.listEventsMuted_; }
    ListEventsMuted(const ListEventsMuted&) = delete;
    ListEventsMuted& operator=(const ListEventsMuted&) = delete;

private:
    Win32WindowView& view_;
};

// The monitor window's callbacks become logic commands: a close by the user arrives as
// IDC_MONITOR_CLOSED, an Apply or Cancel click as its own id, both with CMD_CLICKED.
Win32WindowView::Win32WindowView(ConfigWindow& logic, HINSTANCE instance)
    : logic_(logic),
      instance_(instance),
      monitor_(
          instance, [this] { logic_.onCommand(IDC_MONITOR_CLOSED, CMD_CLICKED); },
          [this](int id) { logic_.onCommand(id, CMD_CLICKED); }) {}

Win32WindowView::~Win32WindowView() {
    // The window is destroyed first (its WM_DESTROY still reaches the logic), and only then is the
    // font its controls use deleted.
    if (HWND window = handle()) ::DestroyWindow(window);
    if (font_ != nullptr) ::DeleteObject(font_);
}

bool Win32WindowView::create(HICON largeIcon, HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32WindowView::windowProcedure;
    windowClass.hInstance = instance_;
    windowClass.hIcon = largeIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kConfigWindowClass;
    // A class left from an earlier view of this process (tests) is reused.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    // The logic gets the view before CreateWindowExW. Messages sent during creation, such as
    // WM_MOVE and WM_SIZE, already reach it. The logic is detached again if creation fails.
    logic_.attachView(this);
    HWND window = ::CreateWindowExW(0, kConfigWindowClass, L"Tessaly", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                    kCreateWidth, kCreateHeight, nullptr, nullptr, instance_, this);
    if (window == nullptr) {
        logic_.attachView(nullptr);
        return false;
    }
    // The logic's own creation step runs here, with the window and its controls complete.
    logic_.onCreate();
    return true;
}

void Win32WindowView::createChildControls(HWND window) {
    dpi_ = dpiOfWindow(window);
    // controls_ keeps the table's order; onDpiChanged relies on that order to pair each handle
    // with its description.
    controls_.clear();
    for (const ControlDescription& c : configWindowControls()) {
        const RECT r = scaledControlRect(c, dpi_);
        controls_.push_back(::CreateWindowExW(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.extraStyle, r.left,
                                              r.top, r.right - r.left, r.bottom - r.top, window,
                                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr));
    }
    HWND list = ::GetDlgItem(window, IDC_DEVICE_LIST);
    int index = 0;
    for (const ColumnDescription& column : deviceListColumns())
        insertColumn(list, index++, uiText(column.title).c_str(), scaleForDpi(column.width, dpi_));
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(deviceListExtendedStyle()));
    applyFont();
    showWindowTexts(static_cast<WindowView&>(*this));
    // Created at its 96-DPI size; a denser monitor makes it larger.
    if (dpi_ != static_cast<unsigned>(kBaseDpi)) {
        ::SetWindowPos(window, nullptr, 0, 0, scaleForDpi(kCreateWidth, dpi_), scaleForDpi(kCreateHeight, dpi_),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32WindowView::applyFont() {
    // The stock font is made for the screen's DPI; another monitor's DPI gets
    // a copy of it scaled to that.
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // made stays null when the stock font is used as is, so the stock object is never deleted.
    HFONT made = nullptr;
    const unsigned screen = screenDpi();
    if (dpi_ != screen) {
        LOGFONTW description{};
        if (::GetObjectW(font, sizeof description, &description) != 0) {
            // Scales the height by monitor DPI over screen DPI. A height of -12 at a screen of 96
            // becomes -18 on a 144-DPI monitor.
            description.lfHeight = ::MulDiv(description.lfHeight, static_cast<int>(dpi_), static_cast<int>(screen));
            made = ::CreateFontIndirectW(&description);
            if (made != nullptr) font = made;
        }
    }
    for (HWND c : controls_) ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(TRUE, 0));
    if (font_ != nullptr) ::DeleteObject(font_);
    // The previous scaled font is deleted only after every control has switched to the new one.
    font_ = made;
}

void Win32WindowView::onDpiChanged(unsigned dpi, const RECT& suggested) {
    HWND window = handle();
    // A zero DPI is ignored, since dpi_ later divides in windowRect.
    if (window == nullptr || dpi == 0) return;
    const unsigned old = dpi_;
    dpi_ = dpi;
    const auto table = configWindowControls();
    // Controls are matched to the table by index, up to the shorter of the two.
    for (std::size_t i = 0; i < controls_.size() && i < table.size(); ++i) {
        const RECT r = scaledControlRect(table[i], dpi_);
        ::MoveWindow(controls_[i], r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    }
    if (HWND list = deviceList()) {
        const int columns = deviceListColumnCount();
        for (int column = 0; column < columns; ++column) {
            // Current widths are scaled by new over old DPI, so widths the user dragged are kept
            // in proportion. For example, 100 pixels at 96 becomes 150 at 144.
            const int width =
                static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
            ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                           MAKELPARAM(::MulDiv(width, static_cast<int>(dpi), static_cast<int>(old)), 0));
        }
    }
    applyFont();
    // The language's layout, placed again at the new scale.
    showWindowTexts(static_cast<WindowView&>(*this));
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(window, nullptr, TRUE);
}

bool Win32WindowView::handleDialogKey(MSG& message) {
    // Tab and the arrow keys walk the controls of either window.
    HWND window = handle();
    // The configuration window gets the first chance at the message, then the monitor window. true
    // means the message was consumed and must not be dispatched again.
    if (window != nullptr && ::IsDialogMessageW(window, &message) != FALSE) return true;
    HWND monitor = monitor_.handle();
    return monitor != nullptr && ::IsDialogMessageW(monitor, &message) != FALSE;
}

int Win32WindowView::textWidth(const std::wstring& text) const {
    HWND window = handle();
    // Measured with the stock GUI font in the window's DC. The result is 0 when there is no window
    // or no DC.
    if (window == nullptr) return 0;
    HDC dc = ::GetDC(window);
    if (dc == nullptr) return 0;
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return static_cast<int>(size.cx);
}

void Win32WindowView::placeControl(int id, int x, int y, int width, int height) {
    HWND c = control(id);
    if (c == nullptr) return;
    // A combo box's window includes its drop-down list; the layout gives the
    // closed part.
    wchar_t className[16] = {};
    ::GetClassNameW(c, className, 16);
    // A 16-character buffer holds "ComboBox"; a longer class name is cut off and does not match.
    if (::lstrcmpiW(className, L"ComboBox") == 0) height = kComboDropHeight;
    // The layout is in 96-DPI units, as the control table is.
    ::MoveWindow(c, scaleForDpi(x, dpi_), scaleForDpi(y, dpi_), scaleForDpi(width, dpi_), scaleForDpi(height, dpi_),
                 TRUE);
}

// The configuration window is the monitor's owner, so Windows keeps the monitor above it and hides
// it while its owner is minimised.
void Win32WindowView::showMonitor() { monitor_.show(handle()); }

// Unlike a close by the user, this does not report IDC_MONITOR_CLOSED to the logic.
void Win32WindowView::closeMonitor() { monitor_.destroy(); }

bool Win32WindowView::isMonitorShown() const { return monitor_.shown(); }

void Win32WindowView::setMonitorFrame(const MonitorFrame& frame) { monitor_.setFrame(frame); }

void Win32WindowView::languageChanged() {
    // The handler is optional.
    if (languageChanged_) languageChanged_();
    diagnostics_.retext();
}

LRESULT CALLBACK Win32WindowView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* view = reinterpret_cast<Win32WindowView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_CREATE) {
        // The handle is set before the children are made, so handle() already works in
        // createChildControls and in anything it calls.
        view->window_.store(window, std::memory_order_release);
        view->createChildControls(window);
    }
    // Message 0 never matches, so an unset taskbarCreated_ cannot catch WM_NULL.
    if (message == view->taskbarCreated_ && message != 0) {
        // Explorer started again: the notification area is new and empty.
        ++view->explorerRestarts_;
        if (view->taskbarCreatedHandler_) view->taskbarCreatedHandler_();
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // After this message nothing reaches the view: the handle and the user data are both
        // cleared.
        view->window_.store(nullptr, std::memory_order_release);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages dispatch handles are answered with 0; all others get default handling.
    if (view->dispatch(message, wParam, lParam)) return 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool Win32WindowView::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return true;  // the logic's creation runs once CreateWindowExW returned
    case WM_DESTROY:
        logic_.onDestroy();
        return true;
    case WM_MOVE:
    case WM_SIZE:
        // Minimising moves the window off-screen; its restored place is
        // what the settings keep (windowRect gives it), and that did not change.
        if (!::IsIconic(handle())) logic_.onMoveOrSize();
        return true;
    case WM_CLOSE:
        logic_.onClose();
        return true;
    case WM_ENDSESSION:
        // The session ends without the exit command: keep what the user set.
        if (wParam != FALSE) logic_.saveSettings();
        return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications from other controls get default handling.
        if (header->idFrom != IDC_DEVICE_LIST) return false;
        if (header->code == NM_DBLCLK) {
            // A double-click on a row opens its monitor, as the button does.
            if (reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem >= 0)
                logic_.onCommand(IDC_OPEN_MONITOR, CMD_CLICKED);
            return true;
        }
        if (header->code == LVN_GETINFOTIPW) {
            answerInfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
            return true;
        }
        if (header->code != LVN_ITEMCHANGED) return false;
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Muted changes and changes other than state are consumed without reaching the logic.
        if (listEventsMuted_ > 0 || (change->uChanged & LVIF_STATE) == 0) return true;
        logic_.onListSelectionChanged(change->iItem, (change->uNewState & LVIS_SELECTED) != 0,
                                      (change->uOldState & LVIS_SELECTED) != 0);
        return true;
    }
    case WM_COMMAND:
        // The dialog keys (handleDialogKey): Esc hides the window as its
        // close button does; Enter outside a button does nothing, so
        // that it never adds a device by accident.
        if (lParam == 0 && LOWORD(wParam) == IDCANCEL) {
            logic_.onClose();
            return true;
        }
        if (lParam == 0 && LOWORD(wParam) == IDOK) return true;
        // Control notifications and menu choices, including the tray menu's, reach the logic as id
        // and notification code.
        logic_.onCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // HIWORD of wParam is the new vertical DPI; lParam is the rectangle Windows suggests at
        // that DPI.
        if (suggested != nullptr) onDpiChanged(HIWORD(wParam), *suggested);
        return true;
    }
    case WM_TIMER:
        logic_.onTimer(static_cast<unsigned>(wParam));
        return true;
    case WM_TRAYICON:
        // LOWORD of lParam carries the mouse or menu message the icon received.
        if (LOWORD(lParam) == WM_LBUTTONDBLCLK)
            logic_.onTrayIcon(TrayEvent::DoubleClick);
        else if ((LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU) && trayMenu_)
            trayMenu_();
        return true;
    case device::WM_DEVICE_SERIAL_LOST:
    case device::WM_DEVICE_SOCKET_FAILED:
    case device::WM_DEVICE_INPUT_TIMEOUT:
    case WM_SETTINGS_SAVE_FAILED:
        // These messages were posted through postMessage or by the device side; their wParam goes
        // to the logic unchanged.
        logic_.onPostedMessage(message, static_cast<std::uintptr_t>(wParam));
        return true;
    default:
        return false;
    }
}

HWND Win32WindowView::control(int id) const {
    // Monitor ids are looked up in the monitor window, all others in the configuration window;
    // either way the result is null without a window.
    HWND window = isMonitorControl(id) ? monitor_.handle() : handle();
    return window != nullptr ? ::GetDlgItem(window, id) : nullptr;
}

// ---- WindowView ----

BoxAnswer Win32WindowView::messageBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon,
                                      BoxButtons buttons, BoxOwner owner) {
    // Only a box owned by the configuration window gets a parent. Others become topmost through
    // messageBoxFlags.
    HWND ownerWindow = owner == BoxOwner::ConfigWindow ? handle() : nullptr;
    const int answer = ::MessageBoxW(ownerWindow, text.c_str(), caption.c_str(),
                                     messageBoxFlags(icon, buttons, ownerWindow != nullptr));
    // A Yes/No box reports No for any answer other than IDYES.
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    return answer == IDYES ? BoxAnswer::Yes : BoxAnswer::No;
}

void Win32WindowView::setControlText(int id, const std::wstring& text) {
    if (HWND c = control(id)) ::SetWindowTextW(c, text.c_str());
}

std::wstring Win32WindowView::controlText(int id) const { return windowText(control(id)); }

void Win32WindowView::clearComboItems(int id) {
    if (HWND c = control(id)) ::SendMessageW(c, CB_RESETCONTENT, 0, 0);
}

void Win32WindowView::addComboItem(int id, const std::wstring& text) {
    if (HWND c = control(id)) ::SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int Win32WindowView::comboItemCount(int id) const {
    HWND c = control(id);
    return c != nullptr ? static_cast<int>(::SendMessageW(c, CB_GETCOUNT, 0, 0)) : 0;
}

std::wstring Win32WindowView::comboItemText(int id, int index) const {
    HWND c = control(id);
    // An out-of-range index returns an empty string rather than reading past the list.
    if (c == nullptr || index < 0 || index >= comboItemCount(id)) return {};
    const LRESULT length = ::SendMessageW(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        ::SendMessageW(c, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // A failed copy leaves an empty string.
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

void Win32WindowView::removeComboItem(int id, int index) {
    HWND c = control(id);
    if (c == nullptr || index < 0 || index >= comboItemCount(id)) return;
    // Read before deleting, since the deletion shifts the later indices. For example, selection 3
    // with item 1 removed becomes 2.
    const int selection = comboSelection(id);
    ::SendMessageW(c, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // Removing the selected item leaves no selection; a later one moves up.
    if (selection == index)
        setComboSelection(id, -1);
    else if (selection > index)
        setComboSelection(id, selection - 1);
}

int Win32WindowView::comboSelection(int id) const {
    HWND c = control(id);
    return c != nullptr ? static_cast<int>(::SendMessageW(c, CB_GETCURSEL, 0, 0)) : -1;
}

void Win32WindowView::setComboSelection(int id, int index) {
    HWND c = control(id);
    if (c == nullptr) return;
    ::SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < comboItemCount(id) ? index : -1), 0);
}

bool Win32WindowView::isChecked(int id) const {
    HWND c = control(id);
    return c != nullptr && ::SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32WindowView::setChecked(int id, bool checked) {
    if (HWND c = control(id)) ::SendMessageW(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32WindowView::setControlVisible(int id, bool visible) {
    if (HWND c = control(id)) ::ShowWindow(c, visible ? SW_SHOW : SW_HIDE);
}

bool Win32WindowView::isControlVisible(int id) const {
    // The control's own visibility, whether or not the window is shown.
    HWND c = control(id);
    // IsWindowVisible would report false for every control while the window is hidden.
    return c != nullptr && (::GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32WindowView::clearDeviceRows() {
    HWND list = deviceList();
    if (list == nullptr) return;
    // Deleting rows sends LVN_ITEMCHANGED; muting keeps those from reaching the logic as selection
    // changes.
    const ListEventsMuted muted(*this);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    rowNotes_.clear();
}

void Win32WindowView::addDeviceRow(const DeviceRow& cells) {
    HWND list = deviceList();
    if (list == nullptr) return;
    const ListEventsMuted muted(*this);
    // Rows are always appended. The row's index is stored as its item data.
    const int row = deviceRowCount();
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(cells[0].c_str());
    item.lParam = row;
    const int inserted = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // A failed insert leaves the row notes as they were.
    if (inserted < 0) return;
    // Notes follow the row count; a new row starts with an empty note.
    rowNotes_.resize(static_cast<std::size_t>(deviceRowCount()));
    for (int column = 1; column < static_cast<int>(cells.size()); ++column)
        setItemText(list, inserted, column, cells[static_cast<std::size_t>(column)]);
}

int Win32WindowView::deviceRowCount() const {
    HWND list = deviceList();
    return list != nullptr ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

WindowView::DeviceRow Win32WindowView::deviceRow(int row) const {
    DeviceRow cells;
    HWND list = deviceList();
    if (list == nullptr || row < 0 || row >= deviceRowCount()) return cells;
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
        // Each cell is read through a 512-character buffer, so a longer text comes back cut.
        wchar_t buffer[512] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = static_cast<int>(std::size(buffer));
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        cells[static_cast<std::size_t>(column)] = buffer;
    }
    return cells;
}

int Win32WindowView::selectedDeviceRow() const {
    HWND list = deviceList();
    if (list == nullptr) return -1;
    // Starting from -1, the search returns the first selected row, or -1 when none is selected.
    return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Win32WindowView::selectDeviceRow(int row) {
    HWND list = deviceList();
    if (list == nullptr) return;
    const ListEventsMuted muted(*this);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // An index outside the rows clears the selection on every row (item -1).
    if (row < 0 || row >= deviceRowCount()) {
        item.state = 0;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        return;
    }
    item.state = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void Win32WindowView::setDeviceRowNote(int row, const std::wstring& note) {
    // Notes for rows that do not exist are dropped.
    if (row < 0 || row >= static_cast<int>(rowNotes_.size())) return;
    rowNotes_[static_cast<std::size_t>(row)] = note;
}

void Win32WindowView::answerInfoTip(NMLVGETINFOTIPW& tip) const {
    // The list asks for the tip of the row under the cursor (LVS_EX_INFOTIP);
    // an empty answer shows none.
    if (tip.pszText == nullptr || tip.cchTextMax <= 0) return;
    const std::wstring* note = tip.iItem >= 0 && tip.iItem < static_cast<int>(rowNotes_.size())
                                   ? &rowNotes_[static_cast<std::size_t>(tip.iItem)]
                                   : nullptr;
    // Room keeps one character for the terminator. For example, with cchTextMax 80, a
    // 100-character note gives 79 characters plus the null.
    const std::size_t room = static_cast<std::size_t>(tip.cchTextMax) - 1;
    const std::size_t length = note != nullptr ? std::min(note->size(), room) : 0;
    if (length > 0) note->copy(tip.pszText, length);
    tip.pszText[length] = L'\0';
}

int Win32WindowView::deviceListColumnCount() const {
    HWND list = deviceList();
    if (list == nullptr) return 0;
    // The count comes from the header control, which holds one item per column.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void Win32WindowView::setDeviceListColumns(const std::vector<ListColumn>& columns) {
    HWND list = deviceList();
    if (list == nullptr) return;
    const ListEventsMuted muted(*this);
    // Column 0 is deleted until the list refuses, which empties it whatever the count.
    while (::SendMessageW(list, LVM_DELETECOLUMN, 0, 0) != FALSE) {
    }
    int index = 0;
    for (const ListColumn& column : columns)
        insertColumn(list, index++, column.title.c_str(), scaleForDpi(column.width, dpi_));
}

void Win32WindowView::setTitle(const std::wstring& title) {
    if (HWND window = handle()) ::SetWindowTextW(window, title.c_str());
}

std::wstring Win32WindowView::title() const { return windowText(handle()); }

void Win32WindowView::showWindow() {
    HWND window = handle();
    if (window == nullptr) return;
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
}

void Win32WindowView::hideWindow() {
    if (HWND window = handle()) ::ShowWindow(window, SW_HIDE);
}

void Win32WindowView::raiseWindow() {
    if (HWND window = handle()) ::SetForegroundWindow(window);
}

bool Win32WindowView::isWindowVisible() const {
    HWND window = handle();
    return window != nullptr && ::IsWindowVisible(window) != FALSE;
}

std::optional<ScreenRect> Win32WindowView::windowRect() const {
    HWND window = handle();
    if (window == nullptr) return std::nullopt;
    RECT r{};
    if (::IsIconic(window)) {
        // A minimised window sits at -32000; keep the place it returns to.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (!::GetWindowPlacement(window, &placement)) return std::nullopt;
        r = placement.rcNormalPosition;
    } else if (!::GetWindowRect(window, &r)) {
        return std::nullopt;
    }
    // The place in screen pixels, the size in 96-DPI units, as the settings
    // keep them whatever the monitor.
    const int width = ::MulDiv(r.right - r.left, kBaseDpi, static_cast<int>(dpi_));
    const int height = ::MulDiv(r.bottom - r.top, kBaseDpi, static_cast<int>(dpi_));
    return ScreenRect{r.left, r.top, r.left + width, r.top + height};
}

void Win32WindowView::placeWindow(std::optional<int> left, std::optional<int> top, int width, int height) {
    HWND window = handle();
    if (window == nullptr) return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // Without both coordinates only the size is set and the window stays where it is.
    if (!left || !top) flags |= SWP_NOMOVE;
    RECT r{left.value_or(0), top.value_or(0), 0, 0};
    // The reverse of windowRect: 800 units at 144 DPI becomes 1200 pixels.
    r.right = r.left + scaleForDpi(width, dpi_);
    r.bottom = r.top + scaleForDpi(height, dpi_);
    // A place saved on a monitor that is gone (a laptop undocked) would open
    // the window where nobody can see it.
    if (left && top) r = rectOnAMonitor(r);
    ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void Win32WindowView::destroyWindow() {
    // WM_DESTROY brings the logic's onDestroy.
    if (HWND window = handle()) ::DestroyWindow(window);
}

// Posts WM_QUIT to the calling thread's queue, which ends its message loop.
void Win32WindowView::postQuit(int exitCode) { ::PostQuitMessage(exitCode); }

void Win32WindowView::startTimer(unsigned id, unsigned milliseconds) {
    // Setting a running timer's id again restarts it.
    if (HWND window = handle()) ::SetTimer(window, id, milliseconds, nullptr);
}

void Win32WindowView::stopTimer(unsigned id) {
    if (HWND window = handle()) ::KillTimer(window, id);
}

void Win32WindowView::showTrayNotification(const std::wstring& title, const std::wstring& text) {
    // Does nothing when no handler is set.
    if (trayNotification_) trayNotification_(title, text);
}

void Win32WindowView::postMessage(unsigned message, std::uintptr_t wParam) {
    // Queued on the window's thread, in posting order; dropped once the
    // window is gone.
    if (HWND window = handle()) ::PostMessageW(window, message, static_cast<WPARAM>(wParam), 0);
}

}  // namespace tessaly::shell

// Helpers of the shell tests: a scripted configuration window (WindowView)
// whose message boxes answer from a script and may run handlers while they
// are open, a scripted port source, pseudo-terminals standing in for serial
// adapters, a temporary settings folder per test and the fake vJoy library.
// Must never depend on a toolkit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/config_window.h"
#include "shell/debug_output.h"
#include "shell/device_ui_link.h"
#include "tests/shell/shell_test_platform.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;

namespace shelltest {

// Generous: the machine may be loaded and the build sanitised.
inline constexpr auto eventTimeout = std::chrono::seconds(30);

// One message box as the window asked for it. The defaulted == lets tests compare whole boxes, and
// PrintTo below prints them readably when such a comparison fails.
struct BoxRecord {
    std::wstring text;
    std::wstring caption;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
    BoxOwner owner = BoxOwner::ConfigWindow;
    friend bool operator==(const BoxRecord&, const BoxRecord&) = default;
};

// A value outside the four enumerators falls through the switch to "?".
inline const char* iconName(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return "Information";
    case BoxIcon::Warning:
        return "Warning";
    case BoxIcon::Error:
        return "Error";
    case BoxIcon::Question:
        return "Question";
    }
    return "?";
}

// gtest finds this through argument-dependent lookup in shelltest, so failure messages show text
// and caption as UTF-8 with named icon, buttons and owner.
inline void PrintTo(const BoxRecord& box, std::ostream* os) {
    *os << "{text=\"" << toUtf8(box.text) << "\", caption=\"" << toUtf8(box.caption)
        << "\", icon=" << iconName(box.icon) << ", buttons=" << (box.buttons == BoxButtons::YesNo ? "YesNo" : "Ok")
        << ", owner=" << (box.owner == BoxOwner::None ? "none" : "window") << "}";
}

// Ports the test makes appear and vanish, and the adapters behind them.
class ScriptedPortSource : public PortSource {
public:
    std::vector<std::wstring> ports;                // what the enumeration lists
    // portPresent looks only here, not in ports, so a test can make a port found by lookup yet
    // unlisted, or listed yet not found.
    std::set<std::wstring> present;                 // found by the lookup beyond the list
    std::map<std::wstring, std::wstring> adapters;  // a listed port's adapter identity (none: no serial number)
    std::vector<std::wstring> listPorts() override { return ports; }
    bool portPresent(const std::wstring& name) override { return present.count(name) > 0; }
    // Each listed port is paired with its adapter identity, or an empty string when adapters has
    // no entry for it. Ports that are only in present get no identity.
    std::vector<PortIdentity> portIdentities() override {
        std::vector<PortIdentity> identities;
        for (const std::wstring& port : ports) {
            const auto adapter = adapters.find(port);
            identities.push_back(PortIdentity{port, adapter == adapters.end() ? L"" : adapter->second});
        }
        return identities;
    }
};

// The state of one form control. It is created on its first write through controls[id] and read
// through find otherwise.
struct Control {
    std::wstring text;
    std::vector<std::wstring> items;
    // -1 means nothing is selected.
    int selection = -1;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
};

// The scripted window. Boxes are recorded; each one takes the next scripted
// answer, which may first run handlers of the window (as the nested event
// loop of a real box would).
class FakeView : public WindowView {
public:
    using Answer = std::function<BoxAnswer(const BoxRecord&)>;

    ConfigWindow* window = nullptr;  // receives onDestroy
    std::vector<BoxRecord> boxes;
    std::deque<Answer> answers;
    std::map<int, Control> controls;
    std::vector<DeviceRow> rows;
    int selectedRow = -1;
    std::wstring windowTitle = L"Tessaly";
    std::vector<std::wstring> titles;  // every title set, in order
    bool visible = false;
    bool raised = false;
    bool destroyed = false;
    std::optional<int> quitCode;
    std::map<unsigned, unsigned> timers;  // running timers: id -> period
    ScreenRect rect{100, 120, 580, 710};
    std::vector<std::string> placements;

    // Wraps a fixed answer as a script step that ignores the box it answers.
    void answer(BoxAnswer a) {
        answers.push_back([a](const BoxRecord&) { return a; });
    }
    void answer(Answer a) { answers.push_back(std::move(a)); }

    BoxAnswer messageBox(const std::wstring& text, const std::wstring& caption, BoxIcon icon, BoxButtons buttons,
                         BoxOwner owner) override {
        // The box is recorded before it is answered, so a handler run by the answer sees this box
        // in boxes, ahead of any box the handler opens.
        const BoxRecord record{text, caption, icon, buttons, owner};
        boxes.push_back(record);
        // With the script used up, an Ok box is answered Ok. A Yes/No question instead fails the
        // test and is answered No.
        if (answers.empty()) {
            if (buttons == BoxButtons::YesNo) {
                ADD_FAILURE() << "unscripted question: " << toUtf8(text);
                return BoxAnswer::No;
            }
            return BoxAnswer::Ok;
        }
        // The step is taken off the queue before it runs, so a handler that opens boxes itself
        // consumes the answers after it.
        Answer next = std::move(answers.front());
        answers.pop_front();
        return next(record);
    }

    void setControlText(int id, const std::wstring& text) override { controls[id].text = text; }
    // Reads go through find, so an unknown id reads as a default Control (empty text, selection
    // -1, visible) without being inserted.
    std::wstring controlText(int id) const override { return find(id).text; }
    // Clearing the items also drops the selection, as a real combo box would.
    void clearComboItems(int id) override {
        controls[id].items.clear();
        controls[id].selection = -1;
    }
    void addComboItem(int id, const std::wstring& text) override { controls[id].items.push_back(text); }
    int comboItemCount(int id) const override { return static_cast<int>(find(id).items.size()); }
    std::wstring comboItemText(int id, int index) const override {
        const Control& c = find(id);
        return index >= 0 && static_cast<std::size_t>(index) < c.items.size() ? c.items[index] : L"";
    }
    // The selection stays on the same item. For example, with items A, B, C and C selected at 2,
    // removing index 0 moves the selection to 1. Removing the selected item clears the selection,
    // and an out-of-range index changes nothing.
    void removeComboItem(int id, int index) override {
        Control& c = controls[id];
        if (index < 0 || static_cast<std::size_t>(index) >= c.items.size()) return;
        c.items.erase(c.items.begin() + index);
        if (c.selection == index)
            c.selection = -1;
        else if (c.selection > index)
            --c.selection;
    }
    int comboSelection(int id) const override { return find(id).selection; }
    void setComboSelection(int id, int index) override {
        Control& c = controls[id];
        // Any index outside the items, -1 included, clears the selection.
        c.selection = index >= 0 && static_cast<std::size_t>(index) < c.items.size() ? index : -1;
    }
    bool isChecked(int id) const override { return find(id).checked; }
    void setChecked(int id, bool checked) override { controls[id].checked = checked; }
    void setControlVisible(int id, bool shown) override { controls[id].visible = shown; }
    bool isControlVisible(int id) const override { return find(id).visible; }

    // Notes and the selection are indexed by row, so they are cleared with the rows.
    void clearDeviceRows() override {
        rows.clear();
        notes.clear();
        selectedRow = -1;
    }
    std::map<int, std::wstring> notes;  // status-cell tooltips by row
    void setDeviceRowNote(int row, const std::wstring& note) override { notes[row] = note; }
    std::vector<std::pair<std::wstring, std::wstring>> trayNotifications;  // title, text
    void showTrayNotification(const std::wstring& title, const std::wstring& text) override {
        trayNotifications.emplace_back(title, text);
    }
    void addDeviceRow(const DeviceRow& cells) override { rows.push_back(cells); }
    int deviceRowCount() const override { return static_cast<int>(rows.size()); }
    DeviceRow deviceRow(int row) const override {
        // A row out of range reads as an empty DeviceRow.
        return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? rows[row] : DeviceRow{};
    }
    int selectedDeviceRow() const override { return selectedRow; }
    void selectDeviceRow(int row) override {
        // An out-of-range row, like -1, clears the selection.
        selectedRow = row >= 0 && static_cast<std::size_t>(row) < rows.size() ? row : -1;
    }

    std::vector<ListColumn> columns;  // empty: the five columns of the window
    // Until the window sets its columns, the count stays five.
    int deviceListColumnCount() const override { return columns.empty() ? 5 : static_cast<int>(columns.size()); }
    void setDeviceListColumns(const std::vector<ListColumn>& replacement) override { columns = replacement; }

    void setTitle(const std::wstring& title) override {
        // titles keeps the history; windowTitle keeps only the latest.
        windowTitle = title;
        titles.push_back(title);
    }
    std::wstring title() const override { return windowTitle; }
    void showWindow() override { visible = true; }
    void hideWindow() override { visible = false; }
    void raiseWindow() override { raised = true; }
    bool isWindowVisible() const override { return visible; }
    std::optional<ScreenRect> windowRect() const override {
        // After destroyWindow the window has no rectangle.
        if (destroyed) return std::nullopt;
        return rect;
    }
    void placeWindow(std::optional<int> left, std::optional<int> top, int width, int height) override {
        // An absent coordinate is logged as "-". For example, (none, none, 400, 300) logs
        // "-,-,400x300".
        placements.push_back((left ? std::to_string(*left) : "-") + "," + (top ? std::to_string(*top) : "-") + "," +
                             std::to_string(width) + "x" + std::to_string(height));
        // The position moves only when both coordinates are given; otherwise the current left and
        // top are kept. With left 100, top 120 and a 400x300 size, right becomes 500 and bottom
        // 420.
        if (left && top) {
            rect.left = *left;
            rect.top = *top;
        }
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    void destroyWindow() override {
        if (destroyed) return;
        // onDestroy runs before destroyed is set, so the window's handler still gets a rectangle.
        // A second call returns early and does not call it again.
        if (window != nullptr) window->onDestroy();
        destroyed = true;
        visible = false;
    }
    void postQuit(int exitCode) override { quitCode = exitCode; }
    // Timers are only recorded, never fired here; a test drives the window's timer handling
    // itself.
    void startTimer(unsigned id, unsigned milliseconds) override { timers[id] = milliseconds; }
    void stopTimer(unsigned id) override { timers.erase(id); }

    // Any thread.
    void postMessage(unsigned message, std::uintptr_t wParam) override {
        // Reader threads post while the test thread delivers, hence the lock. Once the window is
        // destroyed, posts are dropped.
        std::lock_guard lock(postMutex_);
        if (destroyed) return;
        posted_.push_back({message, wParam});
        postArrived_.notify_all();
    }
    // Waits until a post is queued (does not deliver it).
    bool waitForPost() {
        std::unique_lock lock(postMutex_);
        // The predicate covers spurious wakeups and a post that was queued before the call. The
        // result is false only when eventTimeout passes with nothing queued.
        return postArrived_.wait_for(lock, eventTimeout, [&] { return !posted_.empty(); });
    }
    // Delivers every queued post to the window, as the event loop would.
    std::size_t deliverPosts() {
        std::deque<std::pair<unsigned, std::uintptr_t>> batch;
        {
            std::lock_guard lock(postMutex_);
            // The whole queue is taken under the lock and delivered outside it, so handlers and
            // reader threads can post meanwhile without deadlock. Those new posts wait for the
            // next call. The count returned lets tests check how many posts arrived, such as one
            // notice per streak.
            batch.swap(posted_);
        }
        for (const auto& [message, wParam] : batch) window->onPostedMessage(message, wParam);
        return batch.size();
    }
    std::size_t pendingPosts() {
        std::lock_guard lock(postMutex_);
        return posted_.size();
    }

    // The user's hand on the form.
    void typeText(int id, const std::wstring& text) { controls[id].text = text; }
    // The selection is set unchecked and the window is not told; the form helpers send
    // CMD_SELCHANGE themselves.
    void choose(int id, int index) { controls[id].selection = index; }
    void chooseItem(int id, const std::wstring& item) {
        const Control& c = controls[id];
        // The last matching item wins. With no match, the selection is left as it was.
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i] == item) controls[id].selection = static_cast<int>(i);
    }

private:
    const Control& find(int id) const {
        // One shared default stands in for every id never written.
        static const Control none;
        const auto it = controls.find(id);
        return it == controls.end() ? none : it->second;
    }
    std::mutex postMutex_;
    std::condition_variable postArrived_;
    std::deque<std::pair<unsigned, std::uintptr_t>> posted_;
};

// One test: its own settings folder, the scripted window and port source,
// the configuration window object wired to them and to the device layer.
class ShellTest : public ::testing::Test {
protected:
    // The order matters. The folder is made and the settings are pointed at it before any stale
    // settings file is removed. The fake library's environment is reset before the window is wired
    // to the view, and the library is loaded last.
    void SetUp() override {
        root_ = makeTestFolder();
        ASSERT_FALSE(root_.empty());
        pointSettingsAt(root_);
        // Where the settings file cannot be chosen, start from none.
        std::error_code ignored;
        // With the error_code overload, a file that does not exist is not an exception.
        std::filesystem::remove(settingsFile(), ignored);
        // The fake library's log goes into this test's folder, so vjoyLog reads only this test's
        // calls.
        setEnv("FAKE_VJOY_LOG", (root_ / "vjoy.log").string());
        for (const char* name : {"FAKE_VJOY_ENABLED", "FAKE_VJOY_DRIVER_MATCH", "FAKE_VJOY_STATUS", "FAKE_VJOY_ACQUIRE",
                                 "FAKE_VJOY_AXES", "FAKE_VJOY_BUTTONS", "FAKE_VJOY_SCRIPT"})
            unsetEnv(name);
        // The per-id status variables for ids 0 to 20 are cleared, so no scripted status is
        // carried over from an earlier test.
        for (int id = 0; id <= 20; ++id) unsetEnv("FAKE_VJOY_STATUS_" + std::to_string(id));
        unsetEnv("VJOY_SDK_DIR");
        setDebugSink([this](const std::wstring& text) { debug.push_back(text); });
        // Set before attachView, so destroyWindow and deliverPosts reach this window object.
        view.window = &window;
        link.attach(&view);
        setDeviceUi(&link);
        window.attachView(&view);
        if (withLibrary()) {
            ASSERT_TRUE(loadVJoyLibrary()) << "the fake vJoy library must be on the library search path";
            resetFake();
        }
    }

    void TearDown() override {
        // The runtime list is cleared first, and the posts that its teardown leaves are then
        // delivered while the view and link are still attached.
        clearRuntimeList();
        view.deliverPosts();
        setDeviceUi(nullptr);
        link.attach(nullptr);
        setDebugSink({});
        resetFake();
        std::error_code ignored;
        // The settings file is removed on its own because it may lie outside root_, as in the
        // shared application-data folder.
        std::filesystem::remove(settingsFile(), ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    // Tests of a missing vJoy library say false.
    virtual bool withLibrary() const { return true; }

    static void resetFake() { resetFakeVJoy(); }

    // The window's creation as the toolkit runs it.
    void create() {
        window.onCreate();
        // Boxes shown during creation are dropped, so tests count only the boxes their own steps
        // cause.
        boxes().clear();
    }

    std::vector<BoxRecord>& boxes() { return view.boxes; }

    // The settings file written by the logic.
    std::filesystem::path settingsFile() const { return std::filesystem::path(settingsPath()); }
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile(), std::ios::binary) << text;
    }
    std::wstring setting(const wchar_t* section, const wchar_t* key) const {
        // A missing key reads as "<absent>", which cannot be mistaken for an empty value.
        return getPrivateProfileString(section, key, L"<absent>", 512, settingsFile().wstring());
    }
    std::string vjoyLog() const {
        std::ifstream in(root_ / "vjoy.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool debugSaw(const std::wstring& text) const {
        for (const std::wstring& line : debug)
            if (line == text) return true;
        return false;
    }

    // Fills the form as the user would.
    void fillSerialForm(const std::wstring& name, const std::wstring& port, unsigned id,
                        const std::wstring& baud = L"115200") {
        view.typeText(IDC_DEVICE_NAME, name);
        view.choose(IDC_CONNECTION_TYPE, 0);
        window.onCommand(IDC_CONNECTION_TYPE, CMD_SELCHANGE);
        view.chooseItem(IDC_SERIAL_PORT, port);
        view.chooseItem(IDC_BAUD_RATE, baud);
        view.typeText(IDC_DEVICE_ID, std::to_wstring(id));
    }
    void fillUdpForm(const std::wstring& name, int port, unsigned id) {
        view.typeText(IDC_DEVICE_NAME, name);
        view.choose(IDC_CONNECTION_TYPE, 1);
        window.onCommand(IDC_CONNECTION_TYPE, CMD_SELCHANGE);
        view.typeText(IDC_UDP_PORT, std::to_wstring(port));
        view.typeText(IDC_DEVICE_ID, std::to_wstring(id));
    }
    // Adds a device through the Add button and expects it to succeed.
    void addSerial(const std::wstring& name, const std::wstring& port, unsigned id) {
        fillSerialForm(name, port, id);
        window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
        ASSERT_FALSE(boxes().empty());
        // The caption is checked in Chinese, the language a test starts in unless it sets another.
        ASSERT_EQ(boxes().back().caption, L"设备添加成功") << toUtf8(boxes().back().text);
        boxes().clear();
    }
    void addUdp(const std::wstring& name, int port, unsigned id) {
        fillUdpForm(name, port, id);
        window.onCommand(IDC_ADD_DEVICE, CMD_CLICKED);
        ASSERT_FALSE(boxes().empty());
        ASSERT_EQ(boxes().back().caption, L"设备添加成功") << toUtf8(boxes().back().text);
        boxes().clear();
    }
    // A user click on a row of the device list.
    void clickRow(int row) {
        const int before = view.selectedRow;
        view.selectedRow = row;
        // The third argument says whether the row was already selected. A row of -1 only clears
        // the selection and does not call the window.
        if (row >= 0) window.onListSelectionChanged(row, true, before == row);
    }
    // Waits for a reader thread's post and delivers it.
    void deliverNextPost() {
        ASSERT_TRUE(view.waitForPost()) << "no post from a reader thread";
        view.deliverPosts();
    }
    int runtimeCount() const { return static_cast<int>(runtimeList().size()); }
    // at throws when the index is past the window's entries, so a wrong count fails loudly.
    const DeviceEntry& entry(std::size_t i) const { return window.deviceEntries().at(i); }

    std::filesystem::path root_;
    std::vector<std::wstring> debug;
    ScriptedPortSource ports;
    FakeView view;
    // ports is declared before window, so it is constructed before window uses it and destroyed
    // after it.
    ConfigWindow window{ports};
    DeviceUiLink link;
};

}  // namespace shelltest

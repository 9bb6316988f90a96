// The real Qt configuration window of one test, wired as tessaly wires it:
// a settings folder of the test's own, the fake vJoy library's log beside
// it, a pseudo-terminal among the listed ports, the logic, the view and the
// device link. Every control is reached by its id, as the logic reaches it.
#pragma once

#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "shell/config_window.h"
#include "shell/device_ui_link.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/qt_window_view.h"
#include "shell/ui_text.h"
#include "tests/shell/qt/qt_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;
using namespace tessaly::shell;
using namespace tessaly::shell::qt;

namespace qttest {

class QtWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("FAKE_VJOY_LOG", (dir_ / "vjoy.log").c_str(), 1);
        ports_.ports = {L"/dev/ttyS0", QString::fromStdString(pty_.path()).toStdWString()};
    }
    // Makes and shows the window, after writing these settings when given.
    void showWindow(const std::string& settings = {}) {
        if (!settings.empty()) writeFile(dir_ / "config" / "Tessaly" / "config.ini", settings);
        link_.attach(&view_);
        setDeviceUi(&link_);
        view_.create(tessaly::shell::qt::appIcon());
        logic_.showAndRaise();
        ASSERT_TRUE(waitUntil([&] { return widget()->isVisible(); }));
    }
    void TearDown() override {
        clearRuntimeList();
        setDeviceUi(nullptr);
        link_.attach(nullptr);
        releaseVJoyLibrary();
        setUiLanguage(UiLanguage::Chinese);
    }

    tessaly::shell::qt::ConfigWindowWidget* widget() const { return view_.widget(); }
    template <typename T>
    T* control(int id) const {
        return qobject_cast<T*>(widget()->control(id));
    }
    std::string settingsFile() const { return readFile(dir_ / "config" / "Tessaly" / "config.ini"); }
    void click(int id) { QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton); }

    TempDir dir_;
    Pty pty_;
    ListedPorts ports_;
    ConfigWindow logic_{ports_};
    tessaly::shell::qt::QtWindowView view_{logic_};
    DeviceUiLink link_;
};

}  // namespace qttest

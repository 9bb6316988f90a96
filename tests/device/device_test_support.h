// Helpers of the device tests: a recording double of the device UI link, a
// temporary folder per test, the fake vJoy library's log and a waiter for the
// reports that reach its UpdateVJD. Must never depend on the shell.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_ui.h"
#include "device/diagnostics.h"
#include "device/runtime_list.h"
#include "device/vjoy_binding.h"
#include "tests/device/device_test_platform.h"
#include "tests/device/hid_simulator_test_access.h"
#include "tests/fakes/fake_vjoy.h"
#include "text/wide_text.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace devtest {

// Generous: the machine may be loaded and the build sanitised.
inline constexpr auto eventTimeout = std::chrono::seconds(20);

struct Post {
    unsigned message;
    std::uintptr_t joystickId;
};

struct Notice {
    DeviceNoticeKind kind;
    // The places tried as the device names them, each after a line break,
    // or the error's description.
    std::wstring text;
    std::vector<VJoyLibraryPlace> places;
};

class RecordingUi : public DeviceUi {
public:
    void postToWindow(unsigned message, std::uintptr_t joystickId) override {
        std::lock_guard lock(mutex_);
        posts_.push_back({message, joystickId});
        changed_.notify_all();
    }
    void showNotice(const DeviceNotice& notice) override {
        std::wstring text = notice.description;
        for (const VJoyLibraryPlace& place : notice.placesTried) text += L"\n" + vjoyPlaceText(place);
        std::lock_guard lock(mutex_);
        notices_.push_back({notice.kind, text, notice.placesTried});
    }
    std::vector<Post> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    std::vector<Notice> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    // Waits until at least count posts arrived.
    bool waitForPosts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, eventTimeout, [&] { return posts_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Post> posts_;
    std::vector<Notice> notices_;
};

// Every line of the diagnostic channels while it lives.
class DiagnosticRecorder {
public:
    DiagnosticRecorder() {
        setDiagnosticSink([this](DiagnosticChannel channel, const std::wstring& text) {
            std::lock_guard lock(mutex_);
            (channel == DiagnosticChannel::StandardOutput ? console_ : debug_).push_back(text);
        });
    }
    ~DiagnosticRecorder() { setDiagnosticSink({}); }
    std::vector<std::wstring> console() const {
        std::lock_guard lock(mutex_);
        return console_;
    }
    std::vector<std::wstring> debug() const {
        std::lock_guard lock(mutex_);
        return debug_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> console_;
    std::vector<std::wstring> debug_;
};

struct Report {
    unsigned id;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t buttons;
};

// Collects the reports that reach the fake library's UpdateVJD.
class ReportWaiter {
public:
    ReportWaiter() {
        setHook_ = reinterpret_cast<decltype(setHook_)>(loadedVJoySymbol("FakeVJoySetUpdateHook"));
        if (setHook_ != nullptr) setHook_(&ReportWaiter::onUpdate, this);
    }
    ~ReportWaiter() {
        if (setHook_ != nullptr) setHook_(nullptr, nullptr);
    }
    ReportWaiter(const ReportWaiter&) = delete;
    ReportWaiter& operator=(const ReportWaiter&) = delete;

    bool attached() const { return setHook_ != nullptr; }

    // Waits for a report that satisfies the predicate; returns it.
    template <typename Predicate>
    std::optional<Report> waitFor(Predicate predicate) {
        std::unique_lock lock(mutex_);
        std::optional<Report> found;
        changed_.wait_for(lock, eventTimeout, [&] {
            for (const Report& r : reports_) {
                if (predicate(r)) {
                    found = r;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    static void onUpdate(void* context, unsigned id, std::int32_t x, std::int32_t y, std::uint32_t buttons) {
        auto* self = static_cast<ReportWaiter*>(context);
        std::lock_guard lock(self->mutex_);
        self->reports_.push_back({id, x, y, buttons});
        self->changed_.notify_all();
    }

    void (*setHook_)(FakeVJoyUpdateHook, void*) = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// A fresh folder per test, the fake's log in it, the UI double registered,
// no scripted answers left from elsewhere; everything undone afterwards.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() / ("tessaly-device-" + std::to_string(testProcessId()) + "-" +
                                                           info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        logPath = folder / "vjoy.log";
        for (const char* name : {"FAKE_VJOY_ENABLED", "FAKE_VJOY_DRIVER_MATCH", "FAKE_VJOY_STATUS", "FAKE_VJOY_ACQUIRE",
                                 "FAKE_VJOY_AXES", "FAKE_VJOY_BUTTONS", "FAKE_VJOY_SCRIPT"}) {
            setTestEnvironment(name, nullptr);
        }
        setTestEnvironment("FAKE_VJOY_LOG", logPath.string().c_str());
        setDeviceUi(&ui);
    }
    void TearDown() override {
        clearRuntimeList();
        setDeviceUi(nullptr);
        releaseVJoyLibrary();
        setTestEnvironment("FAKE_VJOY_LOG", nullptr);
        std::filesystem::remove_all(folder);
    }

    // Every call the fake recorded, one per line.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::size_t countLog(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& l : logLines()) n += l == line ? 1 : 0;
        return n;
    }
    void clearLog() const { std::filesystem::remove(logPath); }

    std::filesystem::path folder;
    std::filesystem::path logPath;
    RecordingUi ui;
};

inline DeviceSettings serialSettings(const std::string& path, unsigned joystickId) {
    DeviceSettings s;
    s.Name = L"手柄";
    s.ConnectionType = 0;
    s.SerialPort = fromUtf8(path);
    s.BaudRate = 115200;
    s.JoystickId = joystickId;
    return s;
}

inline DeviceSettings udpSettings(int port, unsigned joystickId) {
    DeviceSettings s;
    s.Name = L"UDP手柄";
    s.ConnectionType = 1;
    s.UdpPort = port;
    s.JoystickId = joystickId;
    return s;
}

}  // namespace devtest

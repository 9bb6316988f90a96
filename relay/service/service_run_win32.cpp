// Skerrit as a Windows service: the service control manager's dispatcher,
// the control handler and the status reports, the event log entries, and
// the relay run in %ProgramData%\Skerrit with its lines in skerrit.log.
// What is reported when is decided in service_state.cpp.
#include "relay/service/service_control_win32.h"
#include "relay/service/service_run.h"
#include "relay/service/rotating_log.h"
#include "relay/service/service_state.h"
#include "relay/setup/console_output.h"
#include "relay/setup/queued_output.h"
#include "relay/setup/exit_code.h"
#include "relay/setup/relay_program.h"

#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <shlobj.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

namespace skerrit::service {

using setup::kExitConfigError;
using setup::printLine;
using setup::QueuedOutput;
using setup::requestRelayStop;
using setup::runRelayProgram;
using setup::ServiceNotifier;

namespace {

constexpr wchar_t serviceName[] = L"Skerrit";

std::wstring wideText(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One entry under the event source "Skerrit" (the installer registers it).
void writeEvent(const ServiceEvent& event) {
    if (event.id == 0) return;
    const HANDLE source = ::RegisterEventSourceW(nullptr, serviceName);
    if (source == nullptr) return;
    const WORD type = event.kind == EventKind::Error     ? EVENTLOG_ERROR_TYPE
                      : event.kind == EventKind::Warning ? EVENTLOG_WARNING_TYPE
                                                         : EVENTLOG_INFORMATION_TYPE;
    const std::wstring text = wideText(event.text);
    const wchar_t* strings[] = {text.c_str()};
    ::ReportEventW(source, type, 0, event.id, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

// The service's status at the manager. Reported from the service's thread
// and from the control handler, hence the lock.
class ServiceControl {
public:
    void attach(SERVICE_STATUS_HANDLE handle) {
        std::lock_guard lock(mutex_);
        handle_ = handle;
    }
    bool attached() {
        std::lock_guard lock(mutex_);
        return handle_ != nullptr;
    }
    void report(ServiceStep step, int relayResult = 0) {
        const ServiceReport wanted = serviceReportFor(step, relayResult);
        std::lock_guard lock(mutex_);
        if (handle_ == nullptr) return;
        SERVICE_STATUS status{};
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwCurrentState = currentState(wanted.phase);
        status.dwControlsAccepted = wanted.acceptsStop ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        status.dwWin32ExitCode = wanted.specificExitCode != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
        status.dwServiceSpecificExitCode = wanted.specificExitCode;
        status.dwWaitHint = static_cast<DWORD>(wanted.waitHint.count());
        // The check point counts progress only while something is pending.
        const bool pending = wanted.phase == ServicePhase::StartPending || wanted.phase == ServicePhase::StopPending;
        status.dwCheckPoint = pending ? ++checkPoint_ : 0;
        ::SetServiceStatus(handle_, &status);
    }
    // The relay's latest status line: why it stopped, when it stops early.
    void setStatus(std::string_view text) {
        std::lock_guard lock(mutex_);
        status_.assign(text);
    }
    std::string status() {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::atomic<bool> stopRequested{false};

private:
    static DWORD currentState(ServicePhase phase) {
        switch (phase) {
        case ServicePhase::StartPending:
            return SERVICE_START_PENDING;
        case ServicePhase::Running:
            return SERVICE_RUNNING;
        case ServicePhase::StopPending:
            return SERVICE_STOP_PENDING;
        case ServicePhase::Stopped:
            return SERVICE_STOPPED;
        }
        return SERVICE_STOPPED;
    }

    std::mutex mutex_;
    SERVICE_STATUS_HANDLE handle_ = nullptr;
    DWORD checkPoint_ = 0;
    std::string status_;
};

// Process-wide: the manager's callbacks reach the service only through it.
ServiceControl serviceControl;

// The relay's notifier while it runs as a service: ready means running,
// and the shutdown is a pending stop. Status lines go to the log; the
// latest is kept for the event of an early end.
class ServiceControlNotifier final : public ServiceNotifier {
public:
    bool managed() const override { return true; }
    std::optional<std::chrono::microseconds> watchdogInterval() const override { return std::nullopt; }
    void ready() override {
        serviceControl.report(ServiceStep::RelayReady);
        writeEvent(serviceEventFor(ServiceStep::RelayReady, 0, false, {}));
    }
    void alive() override {}
    void status(std::string_view text) override { serviceControl.setStatus(text); }
    void waiting(std::string_view why) override {
        serviceControl.setStatus(why);
        if (waitingSaid_) return;
        waitingSaid_ = true;
        serviceControl.report(ServiceStep::WaitingForPort);
        writeEvent(serviceEventFor(ServiceStep::WaitingForPort, 0, false, std::string(why)));
    }
    void stopping() override { serviceControl.report(ServiceStep::RelayStopping); }

private:
    bool waitingSaid_ = false;
};

// A stop or the machine's shutdown ends the relay as its command "exit" does.
DWORD WINAPI handleControl(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        serviceControl.stopRequested = true;
        serviceControl.report(ServiceStep::StopRequested);
        requestRelayStop();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path serviceFolder() {
    PWSTR programData = nullptr;
    std::filesystem::path folder = L"C:\\ProgramData";
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData))) folder = programData;
    ::CoTaskMemFree(programData);
    return folder / L"Skerrit";
}

// Ends a start that could not get as far as the relay.
void failStart(const std::string& why) {
    writeEvent(serviceEventFor(ServiceStep::StartFailed, 0, false, why));
    serviceControl.report(ServiceStep::StartFailed);
}

// The relay on the folder's config.ini, with `out` as its console. A
// rejected file ends the service with its own code and the reason.
void runRelayLogged(std::ostream& out, QueuedOutput& queue) {
    const int result = runRelayProgram("config.ini", out, out);
    const bool stopRequested = serviceControl.stopRequested;
    if (result == kExitConfigError) {
        queue.finish();
        writeEvent(serviceEventFor(ServiceStep::ConfigUnusable, 0, false, serviceControl.status()));
        serviceControl.report(ServiceStep::ConfigUnusable);
        return;
    }
    printLine(out, stopRequested ? "Service stopped on the stop request." : "Service stopped.");
    queue.finish();
    writeEvent(serviceEventFor(ServiceStep::RelayEnded, result, stopRequested, {}));
    serviceControl.report(ServiceStep::RelayEnded, result);
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    const SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerExW(serviceName, handleControl, nullptr);
    if (handle == nullptr) return;
    serviceControl.attach(handle);
    serviceControl.report(ServiceStep::Starting);
    const std::filesystem::path folder = serviceFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!::SetCurrentDirectoryW(folder.c_str())) return failStart("Its folder " + utf8(folder) + " is missing.");
    // Never destroyed: a late line of a relay thread may still arrive.
    auto* log = new RotatingLog(folder / L"skerrit.log", LogLimits{});
    if (!log->isOpen()) return failStart("Its log " + utf8(folder / L"skerrit.log") + " cannot be written.");
    auto* logStream = new std::ostream(log);
    auto* queue = new QueuedOutput(*logStream);
    printLine(queue->stream(), "Service starting in " + utf8(folder));
    runRelayLogged(queue->stream(), *queue);
}

}  // namespace

std::unique_ptr<ServiceNotifier> makeServiceControlNotifier() {
    if (!serviceControl.attached()) return nullptr;
    return std::make_unique<ServiceControlNotifier>();
}

int runAsService() {
    wchar_t name[] = L"Skerrit";
    const SERVICE_TABLE_ENTRYW services[] = {{name, serviceMain}, {nullptr, nullptr}};
    if (::StartServiceCtrlDispatcherW(services)) return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
        std::cerr << "Skerrit --service runs only when the service control manager starts it (sc start Skerrit).\n";
    else
        std::cerr << "Skerrit --service: the service control manager refused the service (error " << error << ").\n";
    return 1;
}

}  // namespace skerrit::service

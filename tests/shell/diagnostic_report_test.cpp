// The diagnostic report's text as a function of the values: a table of the
// states a lab may meet, each with the findings it must show and the lines
// the report must hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/diagnostic_report.h"

using namespace tessaly::shell;

namespace {

// A healthy machine: the library loaded, ids 1 to 16 complete, one serial
// device running at its speed.
DiagnosticState healthyState() {
    // Every field is set so that no finding fires. Each table case changes one thing and expects
    // exactly the findings that change causes.
    DiagnosticState state;
    state.programVersion = "1.0.1.0";
    state.programBuild = "test build";
    state.operatingSystem = "Test OS 1";
    state.language = "Chinese";
    state.mode = "test";
    state.monitors = {"Screen-1: 1920x1080, 96 dpi"};
    state.settingsFile = {"/home/u/.config/Tessaly/config.ini", true, true, true};
    // The first load attempt failed with code 2 and the second succeeded. The report lists each
    // attempt as "label [path]: outcome".
    state.vjoy.attempts = {{"VJOY_SDK_DIR /sdk/x86/libvJoyInterface.so", "/sdk/x86/libvJoyInterface.so", false, 2,
                            "cannot open shared object file"},
                           {"system search path", "libvJoyInterface.so", true, 0, ""}};
    state.vjoy.loaded = true;
    state.vjoy.libraryPath = "/opt/tessaly/libvJoyInterface.so";
    state.vjoy.enabled = 1;
    state.vjoy.driverMatch = 1;
    // Library and driver versions are equal here. The mismatch case shows them as four hex digits,
    // 0219 against 0218.
    state.vjoy.libraryVersion = 0x219;
    state.vjoy.driverVersion = 0x219;
    // These are ids 1 to 16 in one state. With the second value at 1, an id prints as "free"; in
    // the "id not enabled" case a 3 prints as "missing (not enabled)".
    for (unsigned id = 1; id <= 16; ++id) state.vjoy.ids.push_back({id, 1, true, true, 8, false});
    state.ports = {{"/dev/ttyUSB0", "usb-FTDI_FT232R_A1B2C3-if00-port0"}};
    DiagnosticDevice device;
    device.name = "Pad";
    device.serialPort = "/dev/ttyUSB0";
    device.baudRate = 115200;
    device.joystickId = 1;
    device.loadStatus = "loaded";
    device.started = true;
    device.running = true;
    device.status = "OK";
    device.hasInput = true;
    device.secondsSinceInput = 0.5;
    device.reports = 12;
    device.bytesRead = 60;
    // The read-back speed equals the 115200 set and fAbortOnError reads 0, so neither port finding
    // fires. The cases below flip exactly these values.
    device.readBack = DiagnosticSerialLine{115200, 8, 'N', "1", {{"fBinary", 1}, {"fAbortOnError", 0}}};
    state.devices.push_back(device);
    state.recentLines = {"line one", "line two"};
    return state;
}

// Each case has a name for the failure trace, a change applied to a fresh healthy state, the exact
// findings in order, and report lines that must appear.
struct ReportCase {
    const char* name;
    std::function<void(DiagnosticState&)> change;
    std::vector<std::string> findings;  // exactly these, in order
    std::vector<std::string> contains;  // lines the report holds besides
};

// Built once on first use. Each change only touches the copy handed to it, so cases do not affect
// one another.
const std::vector<ReportCase>& cases() {
    static const std::vector<ReportCase> table{
        {"healthy", [](DiagnosticState&) {}, {}, {"nothing wrong found", "  1: free, X yes, Y yes, buttons 8"}},
        {"vJoy missing",
         [](DiagnosticState& s) {
             // Clearing vjoy also clears loaded. With one failed attempt left, the report says
             // simulation mode and shows that attempt with its code and message.
             s.vjoy = {};
             s.vjoy.attempts = {{"system search path", "libvJoyInterface.so", false, 2, "not found"}};
         },
         {"vJoy interface library not found: every device runs in simulation mode."},
         {"Library: not loaded (simulation mode)",
          "  system search path [libvJoyInterface.so]: failed, code 2: "
          "not found"}},
        {"version mismatch",
         [](DiagnosticState& s) {
             // Version 0x218 against the library's 0x219 appears in the finding and in the
             // DriverMatch line, both as 0219 and 0218.
             s.vjoy.driverMatch = 0;
             s.vjoy.driverVersion = 0x218;
         },
         {"vJoy version mismatch: library 0219, driver 0218."},
         {"DriverMatch: 0 (library version 0219, driver version 0218)"}},
        {"id without Y",
         [](DiagnosticState& s) { s.vjoy.ids[0].hasY = false; },
         {"vJoy id 1 (device \"Pad\") has no Y axis."},
         {"  1: free, X yes, Y no, buttons 8, held by this process no"}},
        {"id not enabled",
         [](DiagnosticState& s) { s.vjoy.ids[0] = {1, 3, false, false, 0, false}; },
         {"vJoy id 1 (device \"Pad\") is not enabled in vJoy's configuration."},
         {"  1: missing (not enabled)"}},
        {"port with fAbortOnError read back set",
         [](DiagnosticState& s) { s.devices[0].readBack->flags[1].second = 1; },
         {"/dev/ttyUSB0 (device \"Pad\") has fAbortOnError set by the driver."},
         {"    fBinary=1 fAbortOnError=1"}},
        {"port at another speed",
         [](DiagnosticState& s) { s.devices[0].readBack->baudRate = 9600; },
         {"/dev/ttyUSB0 (device \"Pad\") runs at 9600 baud, not the 115200 set."},
         {"    read back from the driver: 9600 baud, 8 data bits, parity N, 1 stop bit(s)"}},
        {"no devices",
         [](DiagnosticState& s) { s.devices.clear(); },
         {"No device is configured."},
         {"none configured"}},
        {"settings file unreadable",
         [](DiagnosticState& s) {
             // The file exists but can be neither read nor written, which gives two findings: the
             // read one first, then the write one.
             s.settingsFile = {"/x/config.ini", true, false, false};
         },
         {"Settings file cannot be read: the defaults are in use.",
          "Settings file cannot be written: changes will not be saved."},
         {"  exists: yes, readable: no, writable: no"}},
        {"uinput not writable",
         [](DiagnosticState& s) {
             // These values make the report show uinput as present and not writable, with the
             // reason line and a rule file marked as not present.
             s.uinput = {true,
                         true,
                         false,
                         {"group root may not write, this user is not in it"},
                         "/usr/lib/udev/rules.d/60-tessaly-uinput.rules",
                         false};
         },
         {"/dev/uinput is not writable for this user: no joystick can be created."},
         {"present: yes, writable: no", "  group root may not write, this user is not in it",
          "Rule file installed by the package: /usr/lib/udev/rules.d/60-tessaly-uinput.rules (not present)"}},
        {"failed UDP device",
         [](DiagnosticState& s) {
             // A second device, on UDP, whose load failed. Its note becomes the finding's text. It
             // is never started, so its reader shows "not started". Without a bind address set, it
             // shows as "any".
             DiagnosticDevice udp;
             udp.name = "Net";
             udp.udp = true;
             udp.udpPort = 5000;
             udp.udpAllowedSenders = "10.0.0.2";
             udp.joystickId = 2;
             udp.loadStatus = "failed";
             udp.note = "UDP port in use";
             s.devices.push_back(udp);
         },
         {"Device \"Net\" failed: UDP port in use"},
         {"  settings: UDP port 5000, bind address any, allowed senders 10.0.0.2, vJoy id 2",
          "  load status: failed; note: UDP port in use", "  reader: not started"}},
        {"Windows figures",
         [](DiagnosticState& s) {
             // Filling in the Windows figures adds only report lines and no finding. The healthy
             // report holds no Windows section.
             s.windows = {true, 3, 1, "per-monitor v2"};
         },
         {},
         {"Tray icon attempts: 3", "Explorer restarts seen: 1", "DPI awareness: per-monitor v2"}},
    };
    return table;
}

// Searching for a newline before the text means the match must start a line. The end of the line
// is not checked, so "  1: free, X yes, Y yes, buttons 8" also matches the longer line ending in
// "held by this process no".
bool hasLine(const std::string& report, const std::string& line) {
    return report.find("\n" + line) != std::string::npos;
}

}  // namespace

// Findings must match the table exactly, in order. Each finding must also appear in the report as
// a line starting with "- ", besides the case's own lines. SCOPED_TRACE puts the case name on any
// failure.
TEST(DiagnosticReport, EachStateShowsItsFindingsAndLines) {
    for (const ReportCase& c : cases()) {
        SCOPED_TRACE(c.name);
        DiagnosticState state = healthyState();
        c.change(state);
        EXPECT_EQ(diagnosticFindings(state), c.findings);
        const std::string report = buildDiagnosticReport(state);
        for (const std::string& finding : c.findings) EXPECT_TRUE(hasLine(report, "- " + finding)) << report;
        for (const std::string& line : c.contains) EXPECT_TRUE(hasLine(report, line)) << line << "\n" << report;
    }
}

// Each heading is searched for from where the previous one was found, so the sections must come in
// this order. The "(2)" matches the two recent lines in the healthy state.
TEST(DiagnosticReport, HoldsEverySectionInOrderAndTheKeptLines) {
    const std::string report = buildDiagnosticReport(healthyState());
    std::size_t at = 0;
    for (const char* heading : {"== Findings ==", "== Program ==", "== vJoy ==", "== Serial ports ==", "== Devices ==",
                                "== Last diagnostic lines (2) =="}) {
        const std::size_t found = report.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading << "\n" << report;
        at = found;
    }
    // The kept diagnostic lines appear verbatim and next to each other.
    EXPECT_TRUE(hasLine(report, "line one\nline two\n"));
    EXPECT_TRUE(hasLine(report, "  /dev/ttyUSB0: usb-FTDI_FT232R_A1B2C3-if00-port0"));
    EXPECT_TRUE(hasLine(report, "  last input: 0.5 s ago"));
    EXPECT_TRUE(hasLine(report, "  reports sent 12, bad checks 0, ignored lines 0, bytes read 60"));
    // Sections of other platforms stay out.
    EXPECT_EQ(report.find("== /dev/uinput =="), std::string::npos);
    // The Windows section appears only when Windows figures are filled in, as the "Windows
    // figures" case does.
    EXPECT_EQ(report.find("== Windows =="), std::string::npos);
}

TEST(DiagnosticReport, IsPlainAscii) {
    // English for whoever reads it; the values are the only other text.
    const std::string report = buildDiagnosticReport(healthyState());
    // Every value in the healthy state is ASCII, so any byte of 0x80 or above could only come from
    // the report's own text.
    for (const char c : report) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
}

// The diagnostic report a user copies and sends us: plain English text built
// from a record of values, so that anyone can read it whatever the window's
// language, and so that every state can be checked without the machine that
// shows it. The values are gathered elsewhere (diagnostic_collect.h); this is
// a pure function from the record to the text.
// Must never depend on a toolkit, the device runtime or the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::shell {

struct DiagnosticSettingsFile {
    std::string path;
    bool exists = false;
    bool readable = false;
    bool writable = false;
};

struct DiagnosticLibraryAttempt {
    std::string place;  // where (as the warning names it)
    std::string path;   // what was handed to the loader
    bool loaded = false;
    int errorCode = 0;
    std::string errorText;
};

// One vJoy id as the driver answers for it.
struct DiagnosticVJoyId {
    unsigned id = 0;
    int status = 3;  // GetVJDStatus: 0 ours, 1 free, 2 another process, 3 missing
    bool hasX = false;
    bool hasY = false;
    int buttons = 0;
    bool heldHere = false;  // a device of this process holds it
};

struct DiagnosticVJoy {
    std::vector<DiagnosticLibraryAttempt> attempts;  // empty: the load did not look
    bool loaded = false;
    std::string libraryPath;
    std::string fileVersion;  // empty: none recorded in the file
    int enabled = 0;
    int driverMatch = 0;
    unsigned libraryVersion = 0;
    unsigned driverVersion = 0;
    std::vector<DiagnosticVJoyId> ids;  // 1 to 16 when the library is loaded
};

// Linux: the node our library creates joysticks through.
struct DiagnosticUinput {
    bool applies = false;
    bool present = false;
    bool writable = false;
    std::vector<std::string> facts;  // module, rule, ACL, group: what was found
    std::string ruleFile;            // the rule the package installs
    bool ruleFilePresent = false;
};

struct DiagnosticSerialLine {
    int baudRate = 0;
    int dataBits = 0;
    char parity = 'N';
    std::string stopBits = "1";
    std::vector<std::pair<std::string, unsigned>> flags;
};

struct DiagnosticPort {
    std::string name;
    std::string adapter;  // empty: not known
};

struct DiagnosticDevice {
    std::string name;
    bool udp = false;
    std::string serialPort;
    int baudRate = 0;
    int udpPort = 0;
    unsigned joystickId = 0;
    bool invertX = false;
    bool invertY = false;
    std::string shaping;  // dead zone, centre and input time-out, as text
    std::string udpBindAddress;
    std::string udpAllowedSenders;
    std::string loadStatus;  // loaded, failed, pending, not started
    std::string note;
    bool started = false;  // a runtime object exists
    bool running = false;
    std::string status;  // the runtime object's status text
    bool hasInput = false;
    double secondsSinceInput = 0;
    std::uint64_t reports = 0;
    std::uint64_t badChecks = 0;
    std::uint64_t ignoredLines = 0;
    std::uint64_t bytesRead = 0;
    unsigned boundUdpPort = 0;
    std::optional<DiagnosticSerialLine> readBack;  // serial, once the port opened
};

struct DiagnosticWindows {
    bool applies = false;
    int trayAttempts = 0;
    int explorerRestarts = 0;
    std::string dpiAwareness;
};

struct DiagnosticState {
    std::string programVersion;
    std::string programBuild;
    std::string operatingSystem;
    std::string language;
    std::string mode;  // how the report was made (window, --diagnose)
    std::vector<std::string> monitors;
    DiagnosticSettingsFile settingsFile;
    DiagnosticVJoy vjoy;
    DiagnosticUinput uinput;
    std::vector<DiagnosticPort> ports;
    std::vector<DiagnosticDevice> devices;
    DiagnosticWindows windows;
    std::vector<std::string> recentLines;  // oldest first
};

// The findings first (what looks wrong, one line each), then every section.
// UTF-8, lines ending in "\n".
std::string buildDiagnosticReport(const DiagnosticState& state);

// Only the findings, one line each (what the report's first section lists).
std::vector<std::string> diagnosticFindings(const DiagnosticState& state);

}  // namespace tessaly::shell

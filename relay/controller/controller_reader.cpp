// The controller reader: see controller_reader.h.
#include "relay/controller/controller_reader.h"

#include "relay/controller/controller_line.h"
#include "relay/setup/console_output.h"

#include <algorithm>

namespace skerrit::controller {

using setup::ControllerHealth;
using setup::healthNow;
using setup::MessageQueue;
using setup::PortState;
using setup::printLine;
using setup::printText;
using setup::RelayConfig;

namespace {

// What the driver made of the settings: the one place a lab can see that a
// real adapter took 115200 8N1 with DTR off.
std::string readBackLineOf(const std::string& name, const SerialPort& port) {
    // When readBack fails, the line that is printed names the port and the failure instead of the
    // settings.
    SerialReadBack settings;
    return port.readBack(settings) ? serialReadBackLine(name, settings) : serialReadBackFailedLine(name);
}

}  // namespace

// The constructor opens nothing; run opens the ports and starts reading.
ControllerReader::ControllerReader(const RelayConfig& config, SelectionState& selection, ControllerRecords& records,
                                   std::ostream& out, std::ostream& err)
    : config_(config), selection_(selection), records_(records), out_(out), err_(err) {}

// Every configured port gets a link, a record and a health index, even when opening failed, so
// index i means the same port in comms_, records_ and config_.comPorts. A failed port is marked
// NotOpen and is never read. SetParamsFailed goes to the normal output, and its port may still be
// open.
void ControllerReader::openLinks() {
    for (const std::string& name : config_.comPorts) {
        SerialOpenError error = SerialOpenError::None;
        SerialPort port = SerialPort::open(name, error);
        switch (error) {
        case SerialOpenError::None:
            break;
        case SerialOpenError::NotFound:
            printText(err_, "ERROR: Handle was not attached.Reason : " + name + " not available\n");
            break;
        case SerialOpenError::OpenFailed:
            printText(err_, "ERROR!!!\n");
            break;
        case SerialOpenError::GetParamsFailed:
            printText(err_, "Failed to get current serial parameters\n");
            break;
        case SerialOpenError::SetParamsFailed:
            printText(out_, "ALERT: could not set serial port parameters\n");
            break;
        }
        if (port.isOpen()) printLine(out_, readBackLineOf(name, port));
        printLine(out_, "comms.push_back start");
        ComLink& link = comms_.emplace_back();
        link.port = std::move(port);
        link.connected.store(link.port.isOpen(), std::memory_order_relaxed);
        notePortState(comms_.size() - 1, link.port.isOpen() ? PortState::Open : PortState::NotOpen);
        printLine(out_, "comms.push_back end");
        records_.emplace_back();
    }
    // The wait list never holds more pointers than there are links, so rebuilding it in run does
    // not allocate again.
    waitList_.reserve(comms_.size());
}

// One pass visits each link in turn. A port whose queue query fails is closed, marked Lost and
// never reopened. At most kMaxReadPerPass bytes are read per link per pass; the rest waits for a
// later pass. Each line that the splitter hands over is parsed and counted in health when health_
// is set. The raw chunk is then echoed to the output.
void ControllerReader::readPass(MessageQueue<std::string>& mainToCom, std::string& command) {
    for (std::size_t i = 0; i < comms_.size(); ++i) {
        ComLink& link = comms_[i];
        std::size_t received = 0;
        if (link.connected.load(std::memory_order_relaxed)) {
            std::size_t queued = 0;
            if (!link.port.queryQueued(queued)) {
                // Gone for good: the record keeps its last values.
                link.connected.store(false, std::memory_order_relaxed);
                link.port.close();
                notePortState(i, PortState::Lost);
            } else if (queued > 0) {
                received = link.port.read(buffer_, std::min(queued, kMaxReadPerPass));
            }
        }
        if (received > 0) {
            const std::string_view text(buffer_, received);
            link.lines.feed(text, [&](std::string_view line) {
                parseControllerLine(config_, selection_, records_, i, line);
                if (health_ != nullptr && i < health_->controllers.size()) {
                    ControllerHealth& health = health_->controllers[i];
                    health.lines.fetch_add(1, std::memory_order_relaxed);
                    health.lastLineNs.store(healthNow(), std::memory_order_relaxed);
                }
            });
            std::string report = "Com receive:\n";
            report.append(text);
            report.push_back('\n');
            printText(out_, report);
        }
        // The queue is polled after every link, and run checks the command only after the whole
        // pass.
        mainToCom.tryPop(command);
    }
    // Without any link the loop above never looks at the queue.
    if (comms_.empty()) mainToCom.tryPop(command);
}

// comReady is published with release only after openLinks, so a thread that waits on it sees every
// link and record already in place. On "quit", links still connected are marked Stopped, and lost
// or unopened ones keep their state. The ports stay open until closeLinks is called.
void ControllerReader::run(MessageQueue<std::string>& mainToCom, std::atomic<bool>& comReady) {
    openLinks();
    comReady.store(true, std::memory_order_release);
    comReady.notify_all();

    std::string command;
    for (;;) {
        readPass(mainToCom, command);
        if (command == "quit") {
            for (std::size_t i = 0; i < comms_.size(); ++i) {
                if (comms_[i].connected.load(std::memory_order_relaxed)) notePortState(i, PortState::Stopped);
            }
            return;
        }
        // The list is rebuilt each time so a port lost during the pass is no longer waited on.
        // With no port connected, only wake() ends the wait.
        waitList_.clear();
        for (const ComLink& link : comms_) {
            if (link.connected.load(std::memory_order_relaxed)) waitList_.push_back(&link.port);
        }
        // Sleeps until input arrives on a port or wake() is called; nothing
        // else has to be looked at. A wake() that came before the wait began
        // is kept by the watcher, so a queued "quit" is never missed.
        watcher_.wait(waitList_, kWaitForever);
    }
}

// This does nothing when health_ is null or has fewer entries than the index.
void ControllerReader::notePortState(std::size_t index, PortState state) {
    if (health_ != nullptr && index < health_->controllers.size())
        health_->controllers[index].state.store(static_cast<int>(state), std::memory_order_relaxed);
}

// Every port is closed and marked disconnected, but no health state is written here.
void ControllerReader::closeLinks() {
    for (ComLink& link : comms_) {
        link.port.close();
        link.connected.store(false, std::memory_order_relaxed);
    }
}

}  // namespace skerrit::controller

// The controller reader: opens the serial port of every configured controller,
// then reads whatever each one sends and keeps its ControllerRecord up to date.
// Platform-free; the ports are reached only through serial_port.h.
#pragma once

#include "relay/controller/controller_record.h"
#include "relay/controller/line_assembler.h"
#include "relay/controller/serial_port.h"
#include "relay/setup/message_queue.h"
#include "relay/setup/relay_config.h"
#include "relay/setup/relay_health.h"

#include <atomic>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace skerrit::controller {

// One controller's serial link. Owned by the reader; touched by its thread only,
// except `connected`, which others may read.
struct ComLink {
    SerialPort port;
    std::atomic<bool> connected{false};  // cleared for good once the port is gone
    LineAssembler lines;                 // the line carried over from the last read
};

class ControllerReader {
public:
    // The reader appends one record per entry of config.comPorts to `records`;
    // Key6 presses step `selection`, which only this reader writes.
    ControllerReader(const setup::RelayConfig& config, SelectionState& selection, ControllerRecords& records,
                     std::ostream& out, std::ostream& err);
    ControllerReader(const ControllerReader&) = delete;
    ControllerReader& operator=(const ControllerReader&) = delete;

    // Thread body. Opens every port, sets `comReady` (release) once every link
    // and record exists, then reads until the text "quit" comes out of
    // `mainToCom`. Ports stay open; records keep their last values.
    void run(setup::MessageQueue<std::string>& mainToCom, std::atomic<bool>& comReady);

    // Counts each controller's lines and port state into `health` (prepared
    // for the configured controllers). Before run().
    void reportTo(setup::RelayHealth& health) { health_ = &health; }

    // Makes the reader look at `mainToCom`; it sleeps until then. Any thread.
    void wake() { watcher_.wake(); }

    // Closes every link. Only after run() has returned, or if it never ran.
    void closeLinks();

private:
    static constexpr std::size_t kMaxReadPerPass = 1023;
    static constexpr int kWaitForever = -1;

    void openLinks();
    void readPass(setup::MessageQueue<std::string>& mainToCom, std::string& command);
    void notePortState(std::size_t index, setup::PortState state);

    const setup::RelayConfig& config_;
    SelectionState& selection_;
    ControllerRecords& records_;
    std::ostream& out_;
    std::ostream& err_;
    std::deque<ComLink> comms_;
    setup::RelayHealth* health_ = nullptr;
    PortWatcher watcher_;
    std::vector<const SerialPort*> waitList_;
    char buffer_[kMaxReadPerPass + 1] = {};
};

}  // namespace skerrit::controller

// controller-sim: a stand-in for the hand-held controller. Writes key and
// joystick lines (or binary frames) to a pseudo-terminal it creates, as a
// serial adapter would deliver them, or to a UDP port; played from a script or
// typed live on the keyboard.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../common/command_line.h"
#include "../common/numbers.h"
#include "../common/stop_signal.h"
#include "../common/wait_events.h"
#include "controller_script.h"
#include "controller_state.h"
#include "key_input.h"
#include "line_sink.h"
#include "raw_terminal.h"

namespace {

using namespace tools;

const char* const kUsage =
    "usage: controller-sim [--pty [--link PATH] | --udp HOST:PORT] [--demo | --script FILE | --interactive] [options]\n"
    "Simulates the hand-held controller (keys Key1..Key6, a two-axis joystick).\n"
    "Output (one of):\n"
    "  --pty             create a pseudo-terminal and write to it, like a serial port (default);\n"
    "                    its path is printed as \"controller-sim: writing to /dev/pts/N\"\n"
    "  --link PATH       with --pty: make PATH a symbolic link to it while running\n"
    "  --udp HOST:PORT   send each line (or frame) as one UDP datagram\n"
    "Input (one of):\n"
    "  --demo            play the built-in demo script, looping (default)\n"
    "  --script FILE     play a script: one line to send per line, \"wait MS\" pauses,\n"
    "                    \"#\" starts a comment line\n"
    "  --interactive     keyboard: 1-6 toggle Key1..Key6, arrow keys move the joystick,\n"
    "                    c (or 0, space) centres it, q quits\n"
    "Options:\n"
    "  --once            play the script once, then end (default: loop)\n"
    "  --step N          joystick step per arrow press, 1 to 100 (default 10)\n"
    "  --binary          send 5-byte binary frames (0xAA X Y keys check) instead of text lines\n"
    "  --lf              end text lines with a bare line feed instead of CR LF\n"
    "  --start-delay MS  wait before the first scripted line (default 0)\n"
    "  --duration SEC    end after SEC seconds\n"
    "  --quiet           do not print each line sent\n";

struct Sender {
    LineSink& sink;
    bool binary = false;
    std::string eol = "\r\n";
    bool quiet = false;
    bool interactive = false;
    ControllerState state;
    long long sent = 0;
    long long dropped = 0;

    void send(const std::string& line) {
        std::string bytes;
        if (binary) {
            if (!applyLine(state, line)) {
                if (!quiet)
                    std::printf("controller-sim: not a key or joystick event, skipped in binary mode: %s\n",
                                line.c_str());
                return;
            }
            const auto f = binaryFrame(state);
            bytes.assign(reinterpret_cast<const char*>(f.data()), f.size());
        } else {
            applyLine(state, line);
            bytes = line + eol;
        }
        const bool ok = sink.write(bytes);
        ok ? ++sent : ++dropped;
        if (interactive) {
            std::printf("\r\x1b[K%s   sent: %s%s", describeState(state).c_str(), line.c_str(),
                        ok ? "" : " (not delivered)");
            std::fflush(stdout);
        } else if (!quiet) {
            std::printf("%s%s\n", line.c_str(), ok ? "" : "   (not delivered: nobody reading?)");
            std::fflush(stdout);
        }
    }
};

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    enum class Output { Pty, Udp } output = Output::Pty;
    enum class Input { Demo, Script, Interactive } input = Input::Demo;
    std::string link, scriptPath;
    std::optional<Endpoint> udpTo;
    bool once = false, binary = false, lf = false, quiet = false;
    int step = 10;
    long long startDelayMs = 0;
    std::optional<double> duration;

    CommandLine args(argc, argv, "controller-sim", kUsage);
    auto usageError = [&args](const std::string& message) { return args.error(message); };
    while (args.next()) {
        const std::string& arg = args.arg();
        auto value = [&args] { return args.value(); };
        if (args.isHelp()) {
            return args.help();
        } else if (arg == "--pty") {
            output = Output::Pty;
        } else if (arg == "--link") {
            const auto v = value();
            if (!v || v->empty()) return usageError("--link needs a path");
            link = *v;
        } else if (arg == "--udp") {
            const auto v = value();
            if (!v || !(udpTo = parseEndpoint(*v))) return usageError("--udp needs HOST:PORT");
            output = Output::Udp;
        } else if (arg == "--demo") {
            input = Input::Demo;
        } else if (arg == "--script") {
            const auto v = value();
            if (!v) return usageError("--script needs a file");
            scriptPath = *v;
            input = Input::Script;
        } else if (arg == "--interactive") {
            input = Input::Interactive;
        } else if (arg == "--once") {
            once = true;
        } else if (arg == "--binary") {
            binary = true;
        } else if (arg == "--lf") {
            lf = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--step") {
            const auto v = value();
            const auto n = v ? parseInteger(*v, 1, 100) : std::nullopt;
            if (!n) return usageError("--step needs 1 to 100");
            step = static_cast<int>(*n);
        } else if (arg == "--start-delay") {
            const auto v = value();
            const auto n = v ? parseInteger(*v, 0, 3'600'000) : std::nullopt;
            if (!n) return usageError("--start-delay needs milliseconds");
            startDelayMs = *n;
        } else if (arg == "--duration") {
            const auto v = value();
            if (!v || !(duration = parseNumber(*v, 0.001, 1e7))) return usageError("--duration needs seconds");
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (output == Output::Udp && !link.empty()) return usageError("--link goes with --pty only");

    std::vector<ScriptStep> steps;
    if (input != Input::Interactive) {
        std::string text, error;
        if (input == Input::Script) {
            if (!readFile(scriptPath, text)) {
                std::fprintf(stderr, "controller-sim: cannot read %s\n", scriptPath.c_str());
                return 1;
            }
        } else {
            text = demoScriptText();
        }
        auto parsed = parseScript(text, error);
        if (!parsed) {
            std::fprintf(stderr, "controller-sim: %s: %s\n", scriptPath.c_str(), error.c_str());
            return 1;
        }
        steps = std::move(*parsed);
        if (steps.empty()) {
            std::fprintf(stderr, "controller-sim: the script has no steps\n");
            return 1;
        }
        bool anyWait = false;
        for (const auto& s : steps) anyWait = anyWait || s.pause.count() > 0;
        // A looping script without pauses would flood the reader.
        if (!once && !anyWait) steps.push_back({std::chrono::milliseconds(1000), {}});
    }

    // Stop handling first, so a signal during set-up still removes the link.
    StopSignal stop;
    std::unique_ptr<RawTerminal> terminal;
    if (input == Input::Interactive) {
        terminal = std::make_unique<RawTerminal>(STDIN_FILENO);
        if (!terminal->active()) {
            std::fprintf(stderr, "controller-sim: --interactive needs a terminal on standard input\n");
            return 1;
        }
    }

    std::string error, slavePath;
    std::unique_ptr<LineSink> sink =
        output == Output::Pty ? openPtySink(link, slavePath, error) : openUdpSink(*udpTo, error);
    if (!sink) {
        terminal.reset();
        std::fprintf(stderr, "controller-sim: %s\n", error.c_str());
        return 1;
    }
    const char* nl = input == Input::Interactive ? "\r\n" : "\n";
    std::printf("controller-sim: writing to %s%s", sink->describe().c_str(), nl);
    if (input == Input::Interactive)
        std::printf("keys 1-6 toggle Key1..Key6, arrows move the joystick, c centres, q quits%s", nl);
    std::fflush(stdout);

    Sender sender{*sink, binary, lf ? "\n" : "\r\n", quiet, input == Input::Interactive, {}, 0, 0};
    const auto start = Clock::now();
    const std::optional<Clock::time_point> end =
        duration ? std::optional(start +
                                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*duration)))
                 : std::nullopt;

    std::vector<pollfd> fds{{stop.fd(), POLLIN, 0}};
    if (sink->eventFd() >= 0) fds.push_back({sink->eventFd(), POLLIN, 0});
    if (input == Input::Interactive) fds.push_back({STDIN_FILENO, POLLIN, 0});

    KeyDecoder keys;
    std::size_t next = 0;
    Clock::time_point due = start + std::chrono::milliseconds(startDelayMs);
    bool finished = false;
    while (!finished && !stop.raised()) {
        std::optional<Clock::time_point> deadline = end;
        if (input != Input::Interactive && (!deadline || due < *deadline)) deadline = due;
        for (auto& f : fds) f.revents = 0;
        if (waitEvents(fds, deadline) < 0) break;
        const auto now = Clock::now();
        if (end && now >= *end) break;
        for (const auto& f : fds) {
            if (!f.revents) continue;
            if (f.fd == stop.fd())
                finished = true;
            else if (f.fd == sink->eventFd())
                sink->drain();
            else if (f.fd == STDIN_FILENO) {
                char buf[64];
                const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
                if (n <= 0) {
                    finished = true;
                    continue;
                }
                for (const auto& a : keys.feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
                    auto& st = sender.state;
                    switch (a.kind) {
                    case KeyAction::Quit:
                        finished = true;
                        break;
                    case KeyAction::ToggleKey:
                        sender.send(keyLine(a.key, !st.keys[static_cast<std::size_t>(a.key - 1)]));
                        break;
                    case KeyAction::Centre:
                        sender.send(axisLine('X', 0));
                        sender.send(axisLine('Y', 0));
                        break;
                    case KeyAction::Move: {
                        auto clampStep = [&](int v, int d) { return std::max(-100, std::min(100, v + d * step)); };
                        if (a.dx) sender.send(axisLine('X', clampStep(st.x, a.dx)));
                        if (a.dy) sender.send(axisLine('Y', clampStep(st.y, a.dy)));
                        break;
                    }
                    }
                }
            }
        }
        if (input == Input::Interactive || finished || now < due) continue;
        // Play every line that is due, up to the next pause.
        for (;;) {
            if (next == steps.size()) {
                if (once) {
                    finished = true;
                    break;
                }
                next = 0;
            }
            const ScriptStep& s = steps[next++];
            if (s.pause.count() > 0) {
                due += s.pause;  // absolute: the script keeps its rhythm
                break;
            }
            sender.send(s.line);
        }
    }

    // Give the reader up to two seconds to take what is still queued: closing
    // the terminal would discard it. The kernel moves written bytes into the
    // reader's queue a moment after the write, so one empty look is not proof:
    // the queue must stay empty for three looks in a row.
    const auto lingerEnd = Clock::now() + std::chrono::seconds(2);
    pollfd stopFd{stop.fd(), POLLIN, 0};
    for (int emptyLooks = 0; emptyLooks < 3 && !stop.raised() && Clock::now() < lingerEnd;) {
        emptyLooks = sink->pending() > 0 ? 0 : emptyLooks + 1;
        waitEvents({&stopFd, 1}, Clock::now() + std::chrono::milliseconds(10));
    }

    terminal.reset();
    if (input == Input::Interactive) std::printf("\n");
    std::printf("controller-sim: %lld sent, %lld not delivered\n", sender.sent, sender.dropped);
    return 0;
}

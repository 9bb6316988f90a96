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

#include "tools/common/cli_options.h"
#include "tools/common/numbers.h"
#include "tools/common/stop_signal.h"
#include "tools/common/wait_events.h"
#include "tools/controller/controller_script.h"
#include "tools/controller/controller_state.h"
#include "tools/controller/key_input.h"
#include "tools/controller/line_sink.h"
#include "tools/controller/raw_terminal.h"

namespace {

using namespace tools;

// Holds the controller state that every outgoing line is applied to, so the binary frame and the
// interactive status line show the joystick and keys after all lines sent so far. It also counts
// lines the sink accepted (sent) and lines it refused (dropped).
struct Sender {
    LineSink& sink;
    bool binary = false;
    std::string eol = "\r\n";
    bool quiet = false;
    bool interactive = false;
    ControllerState state;
    long long sent = 0;
    long long dropped = 0;

    // In binary mode a line only goes out if applyLine recognises it, because the frame is built
    // from the updated state and not from the text. In text mode the line is sent as written with
    // eol appended, and the state follows along where the line is recognised.
    void send(const std::string& line) {
        std::string bytes;
        if (binary) {
            if (!applyLine(state, line)) {
                if (!quiet)
                    std::printf("controller-sim: not a key or joystick event, skipped in binary mode: %s\n",
                                line.c_str());
                // A skipped line is counted neither as sent nor as dropped.
                return;
            }
            const auto f = binaryFrame(state);
            bytes.assign(reinterpret_cast<const char*>(f.data()), f.size());
        } else {
            applyLine(state, line);
            bytes = line + eol;
        }
        // The result of every write counts toward exactly one of the two totals that main prints
        // at the end.
        const bool ok = sink.write(bytes);
        ok ? ++sent : ++dropped;
        if (interactive) {
            // The "\r\x1b[K" escape returns to the start of the line and erases it, so the
            // keyboard mode keeps a single status line that is redrawn for each send.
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
    // Binary mode keeps the bytes exactly as stored; parseScript removes the CR of CRLF line ends
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

enum class Output { Pty, Udp };
enum class Input { Demo, Script, Interactive };

struct ControllerOptions {
    Output output = Output::Pty;
    Input input = Input::Demo;
    std::string link;
    std::string scriptPath;
    std::optional<Endpoint> udpTo;
    bool once = false;
    bool binary = false;
    bool lf = false;
    bool quiet = false;
    int step = 10;
    long long startDelayMs = 0;
    std::optional<double> duration;
};

// The excludes() pairs make CLI11 reject --pty with --udp, --link with --udp, --script with
// --demo, and --interactive with either of those. The defaults come from ControllerOptions, and
// each flag callback overrides the output or the input.
void addOutputAndInput(CLI::App& app, ControllerOptions& o) {
    CLI::Option* pty = app.add_flag_callback(
        "--pty", [&o] { o.output = Output::Pty; },
        "create a pseudo-terminal and write to it, like a serial port (default); its path is printed as "
        "\"controller-sim: writing to /dev/pts/N\"");
    CLI::Option* udp =
        addParsedOption(
            app, "--udp", "HOST:PORT", o.udpTo, [](const std::string& text) { return parseEndpoint(text); },
            "send each line (or frame) as one UDP datagram", "--udp needs HOST:PORT")
            ->excludes(pty);
    // --link excludes only --udp, so it works both with an explicit --pty and with the default pty
    // output.
    addParsedOption(app, "--link", "PATH", o.link, nonEmpty,
                    "with --pty: make PATH a symbolic link to it while running", "--link needs a path")
        ->excludes(udp);
    CLI::Option* demo = app.add_flag_callback(
        "--demo", [&o] { o.input = Input::Demo; }, "play the built-in demo script, looping (default)");
    CLI::Option* script =
        app.add_option("--script", o.scriptPath,
                       "play a script: one line to send per line, \"wait MS\" pauses, \"#\" starts a comment line")
            ->type_name("FILE")
            ->excludes(demo);
    app.add_flag_callback(
           "--interactive", [&o] { o.input = Input::Interactive; },
           "keyboard: 1-6 toggle Key1..Key6, arrow keys move the joystick, c (or 0, space) centres "
           "it, q quits")
        ->excludes(demo)
        ->excludes(script);
    // The groups only arrange the help text. Which choices conflict is decided by the excludes()
    // calls above.
    for (CLI::Option* option : {pty, udp}) option->group("Output (one of)");
    for (CLI::Option* option : {demo, script}) option->group("Input (one of)");
    app.get_option("--link")->group("Output (one of)");
    app.get_option("--interactive")->group("Input (one of)");
}

// The options, or the exit code when the program ends here.
std::optional<int> parseOptions(int argc, char** argv, ControllerOptions& o) {
    CLI::App app("Simulates the hand-held controller (keys Key1..Key6, a two-axis joystick).", "controller-sim");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
    addOutputAndInput(app, o);
    app.add_flag("--once", o.once, "play the script once, then end (default: loop)");
    addParsedOption(app, "--step", "N", o.step, integerIn<int>(1, 100),
                    "joystick step per arrow press, 1 to 100 (default 10)", "--step needs 1 to 100");
    app.add_flag("--binary", o.binary, "send 5-byte binary frames (0xAA X Y keys check) instead of text lines");
    app.add_flag("--lf", o.lf, "end text lines with a bare line feed instead of CR LF");
    addParsedOption(app, "--start-delay", "MS", o.startDelayMs, integerIn(0, 3'600'000),
                    "wait before the first scripted line (default 0)", "--start-delay needs milliseconds");
    addParsedOption(app, "--duration", "SEC", o.duration, numberIn(0.001, 1e7), "end after SEC seconds",
                    "--duration needs seconds");
    app.add_flag("--quiet", o.quiet, "do not print each line sent");
    if (const auto exit = parseCommandLine(app, argc, argv)) return exit;
    // The --udp option fills udpTo and the --script option fills scriptPath, but neither sets the
    // enums. That is done here, after parsing has succeeded.
    if (o.udpTo) o.output = Output::Udp;
    if (app.count("--script") > 0) o.input = Input::Script;
    return std::nullopt;
}

// The script to play (the demo's or the file's); none after an error.
std::optional<std::vector<ScriptStep>> loadSteps(const ControllerOptions& o) {
    std::string text, error;
    if (o.input == Input::Script) {
        if (!readFile(o.scriptPath, text)) {
            std::fprintf(stderr, "controller-sim: cannot read %s\n", o.scriptPath.c_str());
            return std::nullopt;
        }
    } else {
        text = demoScriptText();
    }
    auto steps = parseScript(text, error);
    if (!steps) {
        std::fprintf(stderr, "controller-sim: %s: %s\n", o.scriptPath.c_str(), error.c_str());
        return std::nullopt;
    }
    // A file with only comments and blank lines parses without error but yields no steps. It is
    // rejected here, because playing nothing would loop without end.
    if (steps->empty()) {
        std::fprintf(stderr, "controller-sim: the script has no steps\n");
        return std::nullopt;
    }
    const bool anyWait =
        std::any_of(steps->begin(), steps->end(), [](const ScriptStep& s) { return s.pause.count() > 0; });
    // A looping script without pauses would flood the reader.
    if (!o.once && !anyWait) steps->push_back({std::chrono::milliseconds(1000), {}});
    return steps;
}

// Sends the script, or the keyboard's changes, until stopped or done.
class ControllerRun {
public:
    // o_ is kept by reference, so the options must outlive the run, as main's local o does. The
    // sender ends text lines with LF under --lf and CR LF otherwise, and draws the status line
    // only in keyboard mode.
    ControllerRun(const ControllerOptions& o, LineSink& sink, std::vector<ScriptStep> steps)
        : o_(o),
          sink_(sink),
          steps_(std::move(steps)),
          sender_{sink, o.binary, o.lf ? "\n" : "\r\n", o.quiet, o.input == Input::Interactive, {}, 0, 0} {}

    void run(const StopSignal& stop) {
        const auto start = Clock::now();
        // A --duration given as fractional seconds is converted to a steady-clock deadline, for
        // example 2.5 gives start plus 2500 ms. With no duration the loop has no end deadline.
        const std::optional<Clock::time_point> end =
            o_.duration ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(*o_.duration)))
                        : std::nullopt;
        // The stop descriptor is always watched. The sink's event descriptor is added only when
        // the sink reports one, and standard input only in keyboard mode.
        std::vector<pollfd> fds{{stop.fd(), POLLIN, 0}};
        if (sink_.eventFd() >= 0) fds.push_back({sink_.eventFd(), POLLIN, 0});
        if (interactive()) fds.push_back({STDIN_FILENO, POLLIN, 0});
        due_ = start + std::chrono::milliseconds(o_.startDelayMs);
        while (!finished_ && !stop.raised()) {
            std::optional<Clock::time_point> deadline = end;
            // A script run wakes at whichever comes first, the next due line or the end. Keyboard
            // mode waits only for input or the end.
            if (!interactive() && (!deadline || due_ < *deadline)) deadline = due_;
            for (auto& f : fds) f.revents = 0;
            // A wait failure that is not an interrupting signal ends the run, but lingering still
            // happens.
            if (waitEvents(fds, deadline) < 0) break;
            const auto now = Clock::now();
            // Reaching the end deadline stops the run before that wake's events are handled or
            // lines are played.
            if (end && now >= *end) break;
            for (const auto& f : fds) {
                if (!f.revents) continue;
                if (f.fd == stop.fd())
                    finished_ = true;
                else if (f.fd == sink_.eventFd())
                    sink_.drain();
                else if (f.fd == STDIN_FILENO)
                    readKeys();
            }
            // The lines are played after the events are handled, so a stop signal seen in the same
            // wake prevents further sends.
            if (!interactive() && !finished_ && now >= due_) playDueLines();
        }
        linger(stop);
    }

    const Sender& sender() const { return sender_; }

private:
    bool interactive() const { return o_.input == Input::Interactive; }

    void readKeys() {
        char buf[64];
        const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error on standard input ends the run, just as q does.
        if (n <= 0) {
            finished_ = true;
            return;
        }
        // The decoder may return no action or several actions for one read, for example when an
        // arrow key's bytes arrive split or bunched together.
        for (const auto& a : keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)))) act(a);
    }

    void act(const KeyAction& a) {
        const ControllerState& st = sender_.state;
        switch (a.kind) {
        case KeyAction::Quit:
            finished_ = true;
            break;
        case KeyAction::ToggleKey:
            // Key numbers run from 1 to 6 while keys[] is indexed from 0. The line sent carries
            // the opposite of the key's current state, and the state is then updated by send()
            // itself.
            sender_.send(keyLine(a.key, !st.keys[static_cast<std::size_t>(a.key - 1)]));
            break;
        case KeyAction::Centre:
            sender_.send(axisLine('X', 0));
            sender_.send(axisLine('Y', 0));
            break;
        case KeyAction::Move: {
            // Each arrow press moves an axis by step and clamps it to -100..100. For example, x at
            // 95 with dx 1 and step 10 gives min(100, 105), which is 100. An axis with no movement
            // sends no line.
            auto clampStep = [&](int v, int d) { return std::max(-100, std::min(100, v + d * o_.step)); };
            if (a.dx) sender_.send(axisLine('X', clampStep(st.x, a.dx)));
            if (a.dy) sender_.send(axisLine('Y', clampStep(st.y, a.dy)));
            break;
        }
        }
    }

    // Plays every line that is due, up to the next pause.
    void playDueLines() {
        // On wrapping, next_ returns to 0 and play continues in the same call. With --once the run
        // finishes at that point instead, which for the demo comes one final 1500 ms pause after
        // its last line.
        for (;;) {
            if (next_ == steps_.size()) {
                if (o_.once) {
                    finished_ = true;
                    return;
                }
                next_ = 0;
            }
            const ScriptStep& s = steps_[next_++];
            if (s.pause.count() > 0) {
                due_ += s.pause;  // absolute: the script keeps its rhythm
                return;
            }
            // Lines between two pauses all go out in one burst at the same due time.
            sender_.send(s.line);
        }
    }

    // Gives the reader up to two seconds to take what is still queued:
    // closing the terminal would discard it. The kernel moves written bytes
    // into the reader's queue a moment after the write, so one empty look is
    // not proof: the queue must stay empty for three looks in a row.
    void linger(const StopSignal& stop) {
        const auto lingerEnd = Clock::now() + std::chrono::seconds(2);
        pollfd stopFd{stop.fd(), POLLIN, 0};
        // The loop ends after three empty looks in a row, after two seconds, or at once if a stop
        // signal arrived; a run ended by a signal therefore does not linger. The short wait on the
        // stop descriptor paces the looks about 10 ms apart.
        for (int emptyLooks = 0; emptyLooks < 3 && !stop.raised() && Clock::now() < lingerEnd;) {
            emptyLooks = sink_.pending() > 0 ? 0 : emptyLooks + 1;
            waitEvents({&stopFd, 1}, Clock::now() + std::chrono::milliseconds(10));
        }
    }

    const ControllerOptions& o_;
    LineSink& sink_;
    std::vector<ScriptStep> steps_;
    Sender sender_;
    KeyDecoder keys_;
    std::size_t next_ = 0;
    Clock::time_point due_;
    bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    ControllerOptions o;
    // A help request or a parse error ends the program with the code that parseOptions returned.
    if (const auto exit = parseOptions(argc, argv, o)) return *exit;
    std::vector<ScriptStep> steps;
    // Keyboard mode plays no script, so it neither reads nor checks one.
    if (o.input != Input::Interactive) {
        auto loaded = loadSteps(o);
        if (!loaded) return 1;
        steps = std::move(*loaded);
    }
    // Stop handling first, so a signal during set-up still removes the link.
    StopSignal stop;
    std::unique_ptr<RawTerminal> terminal;
    if (o.input == Input::Interactive) {
        terminal = std::make_unique<RawTerminal>(STDIN_FILENO);
        // Keyboard mode cannot run when standard input is not a terminal, so it is rejected before
        // any sink is opened.
        if (!terminal->active()) {
            std::fprintf(stderr, "controller-sim: --interactive needs a terminal on standard input\n");
            return 1;
        }
    }
    std::string error, slavePath;
    std::unique_ptr<LineSink> sink =
        o.output == Output::Pty ? openPtySink(o.link, slavePath, error) : openUdpSink(*o.udpTo, error);
    if (!sink) {
        // The RawTerminal is destroyed before the error is printed, so its destructor runs before
        // the message reaches the screen.
        terminal.reset();
        std::fprintf(stderr, "controller-sim: %s\n", error.c_str());
        return 1;
    }
    // Keyboard mode ends these lines with CR LF, matching the carriage returns its status line
    // uses.
    const char* nl = o.input == Input::Interactive ? "\r\n" : "\n";
    std::printf("controller-sim: writing to %s%s", sink->describe().c_str(), nl);
    if (o.input == Input::Interactive)
        std::printf("keys 1-6 toggle Key1..Key6, arrows move the joystick, c centres, q quits%s", nl);
    std::fflush(stdout);
    ControllerRun run(o, *sink, std::move(steps));
    run.run(stop);
    terminal.reset();
    // The extra newline moves the summary below the last status line.
    if (o.input == Input::Interactive) std::printf("\n");
    std::printf("controller-sim: %lld sent, %lld not delivered\n", run.sender().sent, run.sender().dropped);
    return 0;
}

// Not a test: prints how long a controller frame takes from the adapter's
// far end to the joystick's evdev event in the guest, through the real
// tessaly and through its floor (vm_latency_floor: a process of its own that
// writes the same report events to uinput), with their ratios. Both run side
// by side and take turns in blocks, the one not measured stopped, so that a
// change of the machine's load falls on both alike. Run it with
// scripts/vm/run; elsewhere it says why it cannot and ends with 77 (ctest's
// skip code here).
//   vm_latency_bench [samples of each, default 1000]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/vm/guest_tessaly.h"

using namespace tessaly::shell;

namespace {

using namespace vmtest;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 50;  // samples of one program before the other's turn

struct Samples {
    std::vector<double> millis;
    int lost = 0;
};

// Sends frames that toggle Key1 and times each until evdev shows it; a frame
// that shows nothing within 2 s (lost on the way) is counted and sent again.
void measure(const std::string& eventNode, const Controller& controller, int frames, Samples& samples) {
    const int fd = ::open(eventNode.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    input_event event{};
    // Key1 starts released in every block: the last frame of the block before released it.
    int pressed = 1;
    for (int taken = 0; taken < frames && samples.lost < frames;) {
        while (::read(fd, &event, sizeof event) > 0) {
        }
        const auto start = Clock::now();
        controller.send(frame(0, 0, pressed ? 0x01 : 0x00));
        bool seen = false;
        while (!seen) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            while (::read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event))
                if (event.type == EV_KEY && event.code == BTN_TRIGGER && event.value == pressed) seen = true;
        }
        if (!seen) {
            ++samples.lost;
            continue;
        }
        samples.millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++taken;
        pressed = 1 - pressed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An odd block leaves the key down: one more frame releases it, not timed.
    if (pressed == 0) controller.send(frame(0, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())))];
}

void print(const char* what, const Samples& samples) {
    const std::vector<double>& m = samples.millis;
    std::printf("%-36s samples %5zu (lost %d)  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what, m.size(),
                samples.lost, percentile(m, 0.5), percentile(m, 0.99), percentile(m, 1.0));
}

// The two programs, each with its joystick's event node.
struct Runner {
    qttest::Program* program;
    std::string eventNode;
    Samples samples;
};

// Blocks of kBlock samples by turns; the program not measured is stopped
// (SIGSTOP), so that it neither reads the adapter nor takes the CPU.
void interleave(Runner& floor, Runner& tessaly, const Controller& controller, int samples) {
    Runner* runners[2] = {&floor, &tessaly};
    for (int block = 0; block < 2 * ((samples + kBlock - 1) / kBlock); ++block) {
        Runner& active = *runners[block % 2];
        Runner& idle = *runners[1 - block % 2];
        idle.program->signal(SIGSTOP);
        active.program->signal(SIGCONT);
        const int left = samples - static_cast<int>(active.samples.millis.size());
        measure(active.eventNode, controller, std::min(kBlock, left), active.samples);
    }
    floor.program->signal(SIGCONT);
    tessaly.program->signal(SIGCONT);
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string why = whyNoRealKernel(); !why.empty()) {
        std::printf("latency bench skipped: %s\n", why.c_str());
        return 77;
    }
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    Controller controller;
    qttest::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    writeTessalySettings(dir, padSettings(kAdapter));
    // tessaly first: it sets the line up; the floor reads it as it is.
    qttest::Program tessalyProgram(TESSALY_BINARY, tessalyEnvironment(dir), dir.path(), "tessaly");
    const auto tessalyNodes = waitForInputDevice("tessaly vJoy 1");
    if (!tessalyNodes) {
        std::printf("tessaly made no joystick\n%s", tessalyProgram.errors().c_str());
        return 1;
    }
    // Its reader opens the port a moment after the joystick exists.
    waitFor([&] { return descriptorsOn(tessalyProgram.pid(), kAdapter) > 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    qttest::Program floorProgram(FLOOR_BINARY, {}, dir.path(), "floor", {kAdapter});
    const auto floorNodes = waitForInputDevice("floor vJoy 1");
    if (!floorNodes) {
        std::printf("the floor made no joystick\n%s", floorProgram.errors().c_str());
        return 1;
    }
    Runner floor{&floorProgram, floorNodes->event, {}};
    Runner tessaly{&tessalyProgram, tessalyNodes->event, {}};
    const auto started = Clock::now();
    interleave(floor, tessaly, controller, samples);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (qttest::Program* program : {&floorProgram, &tessalyProgram}) {
        program->signal(SIGTERM);
        program->wait(kWaitMs);
    }

    std::printf("controller frame on the adapter's far end -> evdev event in the guest (emulated, TCG)\n");
    print("floor: own process, same events", floor.samples);
    print("tessaly with libvJoyInterface.so", tessaly.samples);
    const auto ratio = [&](double p) {
        const double base = percentile(floor.samples.millis, p);
        return base > 0 ? percentile(tessaly.samples.millis, p) / base : 0.0;
    };
    std::printf("ratio tessaly / floor: p50 %.2f  p99 %.2f  max %.2f\n", ratio(0.5), ratio(0.99), ratio(1.0));
    std::printf("(blocks of %d samples by turns, the other program stopped; %.0f s)\n", kBlock, seconds);
    return floor.samples.millis.empty() || tessaly.samples.millis.empty() ? 1 : 0;
}

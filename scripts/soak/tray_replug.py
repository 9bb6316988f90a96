#!/usr/bin/env python3
"""Soak: tessaly through N unplug/replug cycles (default 100) of a serial
controller on a pseudo-terminal, on its own Xvfb display. Unplugging hangs
the terminal up and removes the device link; plugging in makes a new terminal
behind the same link, and the program's port check (every 5 s) restarts the
device. Each cycle ends when a controller line reaches the (fake) joystick
again; then the notices the program showed ("设备断开连接", "设备自动重新加载")
are answered with Return, as a user would, since a notice left open from
within the port check holds back the next check. Prints open descriptors,
threads and resident memory per cycle, then their slopes: descriptors and
threads must not grow at all.

    python3 scripts/soak/tray_replug.py [cycles]      (about 6 s a cycle)
"""
import os
import subprocess
import sys
import tempfile

from soak_common import build, process_figures, slope, table, wait_until

CYCLES = int(sys.argv[1]) if len(sys.argv) > 1 else 100
TIMEOUT = 30


def start_display():
    """An Xvfb on a free display number of its own choosing; (process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def notices(display):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^(设备断开连接|设备自动重新加载)$"],
                          env=env, capture_output=True, text=True).stdout.split()


def count_notices(display):
    return len(notices(display))


def answer_notices(display):
    """Presses Return on every notice window the program shows; how many there were."""
    env = dict(os.environ, DISPLAY=display)
    found = notices(display)
    for window in found:
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return len(found)


def main():
    build_dir = build("linux", ["tessaly", "fakeVJoyInterface", "vJoyInterface"])
    xvfb, display = start_display()
    work = tempfile.mkdtemp(prefix="soak-tray-")
    os.makedirs(os.path.join(work, "run"), mode=0o700)
    config = os.path.join(work, "config", "Tessaly")
    os.makedirs(config)
    link = os.path.join(work, "ttyController")
    log = os.path.join(work, "vjoy.log")
    output = os.path.join(work, "tessaly.out")
    with open(os.path.join(config, "config.ini"), "w") as f:
        f.write("[General]\nVersion=1.0\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\n"
                f"SerialPort={link}\nBaudRate=115200\nUdpPort=5000\nJoystickId=2\nInvertXAxis=0\nInvertYAxis=0\n")

    def plug():
        master, slave = os.openpty()
        path = os.ttyname(slave)
        os.close(slave)  # the program opens it by name
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(path, link)
        return master

    def log_text():
        try:
            with open(log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def out_text():
        with open(output, errors="replace") as f:
            return f.read()

    def reaches_joystick(master, buttons):
        """Sends a key line until a report with those buttons is logged after now."""
        start = len(log_text())
        line = b"Key2 Pressed\n" if buttons == "0x02" else b"Key2 Released\n"

        def reported():
            try:
                os.write(master, line)
            except OSError:
                pass
            return wait_until(lambda: f"buttons={buttons}" in log_text()[start:], 1.0)
        return wait_until(reported, TIMEOUT, step=0)

    master = plug()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(work, "run"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work,
               LD_LIBRARY_PATH=os.path.join(build_dir, "fakevjoy"), FAKE_VJOY_LOG=log)
    with open(output, "w") as out:
        program = subprocess.Popen([os.path.join(build_dir, "bin", "tessaly")], env=env, cwd=work,
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        if not reaches_joystick(master, "0x02"):
            sys.exit("tessaly never reported the first controller line:\n" + out_text())
        rows = []
        figures = []
        for cycle in range(1, CYCLES + 1):
            lost_before = out_text().count("的串口已断开连接")
            os.close(master)  # unplugged: the terminal hangs up
            os.unlink(link)
            if not wait_until(lambda: out_text().count("的串口已断开连接") > lost_before, TIMEOUT):
                sys.exit(f"cycle {cycle}: the lost port was not noticed:\n" + out_text()[-2000:])
            master = plug()
            if not reaches_joystick(master, "0x02" if cycle % 2 == 0 else "0x00"):
                threads = sorted(open(f"/proc/{program.pid}/task/{t}/comm").read().strip()
                                 for t in os.listdir(f"/proc/{program.pid}/task"))
                sys.exit(f"cycle {cycle}: no report after plugging back in ({os.readlink(link)}); "
                         f"threads {threads}; last joystick calls:\n" + "".join(log_text().splitlines(True)[-8:])
                         + "program output:\n" + out_text()[-2000:])
            # The reload's notice comes after the device runs again; both
            # notices of the cycle are answered before the next one.
            if not wait_until(lambda: out_text().count("自动重新加载成功") >= cycle, TIMEOUT):
                sys.exit(f"cycle {cycle}: the reload was not reported:\n" + out_text()[-2000:])
            # Both notices of the cycle are up once the reload's is; Return
            # goes to them until none is left.
            if not wait_until(lambda: count_notices(display) >= 2, TIMEOUT, step=0.2):
                sys.exit(f"cycle {cycle}: the two notices never showed")
            if not wait_until(lambda: answer_notices(display) == 0 and count_notices(display) == 0, TIMEOUT,
                              step=0.2):
                sys.exit(f"cycle {cycle}: notices stay open")
            fds, threads, rss = process_figures(program.pid)
            figures.append((fds, threads, rss))
            rows.append((cycle, fds, threads, rss))
            print(f"cycle {cycle}: fds {fds} threads {threads} rss {rss} kB", file=sys.stderr, flush=True)
        table(("cycle", "open fds", "threads", "RSS kB"), rows)
        # The first cycles settle allocator and toolkit caches; the slope is
        # taken over the second half.
        half = figures[len(figures) // 2:]
        fd_slope = slope([f[0] for f in half])
        thread_slope = slope([f[1] for f in half])
        rss_slope = slope([f[2] for f in half])
        print(f"\nslope over cycles {len(figures) - len(half) + 1}-{len(figures)}: "
              f"fds {fd_slope:+.3f}/cycle, threads {thread_slope:+.3f}/cycle, RSS {rss_slope:+.2f} kB/cycle")
        flat = len({f[0] for f in half}) == 1 and len({f[1] for f in half}) == 1
        print("descriptors and threads flat: " + ("yes" if flat else "NO"))
        sys.exit(0 if flat else 1)
    finally:
        program.terminate()
        program.wait(timeout=TIMEOUT)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()

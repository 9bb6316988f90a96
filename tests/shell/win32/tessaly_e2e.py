#!/usr/bin/env python3
"""End-to-end runs of the real Tessaly.exe under Wine, inside the test session
(wine_session.py run: a display, the prefix, the terminal broker).

The program is copied into a folder of its own with nothing but our fake
vJoyInterface.dll beside it; the fake logs every call to a file. The settings
file is written into the prefix's %APPDATA%\\Tessaly\\config.ini first. The
window is reached from outside through window_poke.exe, another Windows
program, as a user's tray click or a later start would reach it.

Usage: tessaly_e2e.py CASE --exe Tessaly.exe --fake vJoyInterface.dll
                      --poke window_poke.exe --work FOLDER
CASE: udp, serial, second_instance, tray_open, tray_desktop, diagnose
"""
import argparse
import glob
import os
import shutil
import socket
import subprocess
import sys
import time

# Generous: Wine starts slowly on a loaded machine.
TIMEOUT = 90


def wine():
    return shutil.which("wine") or shutil.which("wine64")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def roaming_folder():
    prefix = os.environ["WINEPREFIX"]
    found = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming"))
    found = [f for f in found if "/Public/" not in f]
    if not found:
        raise SystemExit("no roaming application-data folder in the prefix")
    return found[0]


def write_settings(text):
    folder = os.path.join(roaming_folder(), "Tessaly")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.ini"), "w", newline="\r\n") as f:
        f.write(text)
    return os.path.join(folder, "config.ini")


def write_udp_device(joystick):
    """Settings with one UDP device "Net" on a free local port for the
    joystick id given; the port."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    write_settings(f"[General]\nDeviceCount=1\n[Device0]\nName=Net\nConnectionType=1\nUdpPort={port}\n"
                   f"JoystickId={joystick}\n")
    return port


def wait_for(what, condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def broker(request):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(30)
        s.sendto(request.encode(), ("127.0.0.1", int(os.environ["TESSALY_PTY_BROKER_PORT"])))
        return s.recv(256).decode()


class Tessaly:
    def __init__(self, args, name, desktop=None):
        self.args = args
        # A Wine virtual desktop of this name (with its taskbar and tray), or
        # the session's default desktop.
        self.desktop = desktop
        self.folder = os.path.join(args.work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        shutil.copy(args.exe, os.path.join(self.folder, "Tessaly.exe"))
        shutil.copy(args.fake, os.path.join(self.folder, "vJoyInterface.dll"))
        self.log = os.path.join(self.folder, "vjoy.log")
        self.env = dict(os.environ)
        self.env["FAKE_VJOY_LOG"] = windows_path(self.log)
        self.env.pop("WINEPATH", None)  # only what lies beside the program
        self.process = None

    def start(self, *extra):
        self.out = open(os.path.join(self.folder, "stdout.txt"), "wb")
        self.err = open(os.path.join(self.folder, "stderr.txt"), "wb")
        self.process = subprocess.Popen([*self.launcher(), os.path.join(self.folder, "Tessaly.exe"), *extra],
                                        cwd=self.folder, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)
        wait_for("the configuration window", lambda: self.poke("state")[0] == 0)

    def launcher(self):
        if self.desktop is None:
            return [wine()]
        return [wine(), "explorer", f"/desktop={self.desktop},800x600"]

    def run_again(self):
        """A second start in the same folder; its exit code."""
        return subprocess.run([wine(), os.path.join(self.folder, "Tessaly.exe")], cwd=self.folder,
                              env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=TIMEOUT).returncode

    def poke(self, *words):
        where = ["--desktop", self.desktop] if self.desktop else []
        done = subprocess.run([wine(), self.args.poke, *where, *words], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT)
        out = done.stdout.decode("utf-8", "replace").strip()
        # A virtual desktop ends with its last program: no desktop, no window.
        return (3 if done.returncode == 4 else done.returncode), out

    def state(self):
        return dict(item.split("=") for item in self.poke("state")[1].split())

    def log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def output(self):
        self.out.flush()
        self.err.flush()
        text = ""
        for name in ("stdout.txt", "stderr.txt"):
            with open(os.path.join(self.folder, name), encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text

    def wait_log(self, line):
        wait_for(f"'{line}' in the vJoy log", lambda: line in self.log_text())

    def exit_and_check(self, ids):
        """The tray's exit command: exit code 0, every device given back."""
        self.poke("command", "2001")
        code = self.process.wait(timeout=TIMEOUT)
        assert code == 0, f"exit code {code}"
        log = self.log_text()
        for joystick in ids:
            assert f"RelinquishVJD {joystick}" in log, f"device {joystick} not given back:\n{log}"
        assert self.poke("state")[0] == 3, "the window outlived the program"

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def case_udp(args):
    port = write_udp_device(2)
    program = Tessaly(args, "udp")
    try:
        program.start()
        program.wait_log("AcquireVJD 2 -> 1")
        assert program.state()["visible"] == "0", "the window must start hidden"
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            # The reader may still be binding its socket: send until it hears.
            def reported():
                s.sendto(b"Key2 Pressed\nJoystick_X 100\n", ("127.0.0.1", port))
                return "UpdateVJD 2 device=2 x=32768 y=16384 buttons=0x02" in program.log_text()
            wait_for("the UDP report", reported)
        program.exit_and_check([2])
    finally:
        program.kill()


def case_serial(args):
    port = broker("plug")
    assert port.startswith("COM"), port
    write_settings(f"[General]\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\nSerialPort={port}\n"
                   "BaudRate=115200\nJoystickId=3\n")
    program = Tessaly(args, "serial")
    plugged = True
    try:
        program.start()
        program.wait_log("AcquireVJD 3 -> 1")
        def reported():
            broker(f"write {port} Key1 Pressed\r\n")
            return "UpdateVJD 3 device=3 x=16384 y=16384 buttons=0x01" in program.log_text()
        wait_for("the serial report", reported)
        broker(f"unplug {port}")
        plugged = False
        wait_for("the lost-port notice",
                 lambda: f"设备 'Pad' 的串口 {port} 已断开连接" in program.output() and
                         "设备 'Pad' (ID: 3) 的串口已断开连接" in program.output())
        program.exit_and_check([3])
    finally:
        program.kill()
        if plugged:
            broker(f"unplug {port}")


def case_second_instance(args):
    write_settings("[General]\nDeviceCount=0\n")
    program = Tessaly(args, "second")
    try:
        program.start()
        # Hidden in the tray: a later start exits 0 and nothing shows.
        assert program.run_again() == 0
        assert program.state()["visible"] == "0"
        # Minimised: a later start restores it.
        program.poke("command", "2002")
        wait_for("the window shown", lambda: program.state()["visible"] == "1")
        program.poke("minimize")
        wait_for("the window minimised", lambda: program.state()["iconic"] == "1")
        assert program.run_again() == 0
        wait_for("the window restored", lambda: program.state()["iconic"] == "0")
        assert program.process.poll() is None, "the first instance must keep running"
        program.exit_and_check([])
    finally:
        program.kill()


def case_tray_open(args):
    write_settings("[General]\nDeviceCount=0\n")
    program = Tessaly(args, "tray")
    try:
        program.start()
        assert program.state()["visible"] == "0"
        program.poke("tray", "515")  # WM_LBUTTONDBLCLK on the icon
        wait_for("the window opened by a double-click", lambda: program.state()["visible"] == "1")
        assert program.poke("text", "1002")[1] == "Corvel"
        program.exit_and_check([])
    finally:
        program.kill()


def case_tray_desktop(args):
    """The real tray: Wine's virtual desktop shows a taskbar whose tray holds
    our icon at its right end; a double-click there opens the window, and the
    exit command ends the program with every device given back."""
    port = write_udp_device(5)
    desktop = f"tessaly{os.getpid()}"
    program = Tessaly(args, "tray_desktop", desktop=desktop)
    try:
        program.start()
        program.wait_log("AcquireVJD 5 -> 1")
        assert program.state()["visible"] == "0"
        env = dict(os.environ)
        found = wait_for("the desktop's X window", lambda: subprocess.run(
            ["xdotool", "search", "--name", f"^{desktop} - Wine desktop$"], env=env,
            capture_output=True).stdout.split())
        x_window = found[0].decode()
        # The icon is added right after the window; the tray is the taskbar's
        # right end (800 x 600 desktop, 16-pixel icons).
        def opened():
            subprocess.run(["xdotool", "mousemove", "--window", x_window, "790", "590",
                            "click", "--repeat", "2", "--delay", "100", "1"], env=env, check=True)
            return wait_for_quietly(lambda: program.state()["visible"] == "1", 5)
        wait_for("the window opened by a double-click on the tray icon", opened)
        program.poke("command", "2001")
        # The window goes first; the devices are given back after the loop ends.
        program.wait_log("RelinquishVJD 5")
        wait_for("the window's end", lambda: program.poke("state")[0] == 3)
    finally:
        program.kill()


def run_diagnose(folder, env):
    """Tessaly.exe --diagnose with its standard output on a pipe; the output."""
    done = subprocess.run([wine(), os.path.join(folder, "Tessaly.exe"), "--diagnose"], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    report = done.stdout.decode("utf-8", "replace")
    assert done.returncode == 0, f"exit code {done.returncode}\n{report}\n{done.stderr.decode('utf-8', 'replace')}"
    return report


def expect_in(report, *parts):
    for part in parts:
        assert part in report, f"'{part}' missing from the report:\n{report}"


def case_diagnose(args):
    """The report of a separate process while an instance runs a device: it
    names the library, the device and the Windows figures, acquires nothing,
    and the instance keeps its device. Then a copy without the library."""
    port = write_udp_device(2)
    program = Tessaly(args, "diagnose")
    try:
        program.start()
        program.wait_log("AcquireVJD 2 -> 1")
        report = run_diagnose(program.folder, program.env)
        expect_in(report, "Tessaly diagnostic report\n", "Report made: Tessaly.exe --diagnose",
                  "Operating system: Windows ", "vJoyEnabled: 1\n", "  2: ",
                  "Device 1: \"Net\"\n", "  load status: not started", "== Windows ==\n", "DPI awareness: ",
                  "vJoyInterface.dll")
        log = program.log_text()
        assert log.count("AcquireVJD") == 1, f"the report acquired a joystick:\n{log}"
        assert "RelinquishVJD" not in log, f"the instance gave its joystick back:\n{log}"
        assert program.process.poll() is None, "the instance must keep running"
        program.exit_and_check([2])
    finally:
        program.kill()

    alone = os.path.join(args.work, "diagnose-nolib")
    shutil.rmtree(alone, ignore_errors=True)
    os.makedirs(alone)
    shutil.copy(args.exe, os.path.join(alone, "Tessaly.exe"))
    env = dict(os.environ)
    env.pop("WINEPATH", None)
    env.pop("VJOY_SDK_DIR", None)
    report = run_diagnose(alone, env)
    expect_in(report, "- vJoy interface library not found: every device runs in simulation mode.\n",
              "Library: not loaded (simulation mode)\n", "system search path [vJoyInterface.dll]: failed")


def wait_for_quietly(condition, timeout):
    try:
        return wait_for("", condition, timeout)
    except AssertionError:
        return False


CASES = {"diagnose": case_diagnose, "tray_desktop": case_tray_desktop, "udp": case_udp, "serial": case_serial, "second_instance": case_second_instance,
         "tray_open": case_tray_open}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--poke", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    CASES[args.case](args)
    print(f"{args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Soak: a 10 MB controller line without a line end, sent to both programs
over a pseudo-terminal: skerrit (its line assembler keeps at most 4 KB of an
unfinished line) and tessaly (it decodes every read by itself). Afterwards an
ordinary line must still take effect. Prints resident memory before and
after and whether the next line came through.

    python3 scripts/soak/controller_long_line.py [megabytes]
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading

from soak_common import build, process_figures, table, wait_until

MEGABYTES = int(sys.argv[1]) if len(sys.argv) > 1 else 10
TIMEOUT = 60


def send_all(master, data):
    """Writes everything to the terminal while the program reads it."""
    view = memoryview(data)
    while view:
        select.select([], [master], [])
        view = view[os.write(master, view[:65536]):]


def junk():
    # Text that looks like a line start, so neither program can skip it as noise.
    piece = b"Joystick_X 1234567890" + b"9" * 43
    return (piece * (MEGABYTES * 1024 * 1024 // len(piece) + 1))[:MEGABYTES * 1024 * 1024]


def pty():
    master, slave = os.openpty()
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


def relay_run(build_dir):
    work = tempfile.mkdtemp(prefix="soak-longline-relay-")
    master, tty = pty()
    viewer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    viewer.bind(("127.0.0.1", 0))
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(f"[UDP LISTENING]\nport = {port}\n[UDP SEND]\nip = 127.0.0.1\nport = {viewer.getsockname()[1]}\n"
                f"[COM PORT]\nports = {tty}\n[BODYIDS]\nART = 1\n")
    relay = subprocess.Popen([os.path.join(build_dir, "bin", "skerrit")], cwd=work,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def frame_with(text):
        sender.sendto(b"fr 1\r\n", ("127.0.0.1", port))
        while select.select([viewer], [], [], 0.3)[0]:
            if text in viewer.recv(70000):
                return True
        return False

    try:
        if not wait_until(lambda: frame_with(b"6df2 1 1"), TIMEOUT, step=0):
            sys.exit("skerrit relays nothing")
        before = process_figures(relay.pid)
        send_all(master, junk())
        os.write(master, b"\r\nKey1 Pressed\r\n")
        ok = wait_until(lambda: frame_with(b"[1 0.00 0.00]"), TIMEOUT, step=0)
        after = process_figures(relay.pid)
        return ("skerrit", before[2], after[2], "yes" if ok else "NO")
    finally:
        sender.sendto(b"exit", ("127.0.0.1", port))
        try:
            relay.wait(timeout=10)
        except subprocess.TimeoutExpired:
            relay.kill()
        os.close(master)


def tessaly_run(build_dir):
    work = tempfile.mkdtemp(prefix="soak-longline-tessaly-")
    os.makedirs(os.path.join(work, "run"), mode=0o700)
    config = os.path.join(work, "config", "Tessaly")
    os.makedirs(config)
    master, tty = pty()
    log = os.path.join(work, "vjoy.log")
    with open(os.path.join(config, "config.ini"), "w") as f:
        f.write("[General]\nVersion=1.0\nDeviceCount=1\n[Device0]\nName=Pad\nConnectionType=0\n"
                f"SerialPort={tty}\nBaudRate=115200\nUdpPort=5000\nJoystickId=3\nInvertXAxis=0\nInvertYAxis=0\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(work, "run"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work,
               LD_LIBRARY_PATH=os.path.join(build_dir, "fakevjoy"), FAKE_VJOY_LOG=log)
    program = subprocess.Popen([os.path.join(build_dir, "bin", "tessaly")], env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_has(text, start=0):
        try:
            with open(log, errors="replace") as f:
                return text in f.read()[start:]
        except FileNotFoundError:
            return False

    def line_reaches(line, text):
        os.write(master, line)
        return wait_until(lambda: log_has(text), 1.0)

    try:
        if not wait_until(lambda: line_reaches(b"Key3 Pressed\n", "buttons=0x04"), TIMEOUT, step=0):
            sys.exit("tessaly never reported the first controller line")
        before = process_figures(program.pid)
        send_all(master, junk())
        ok = wait_until(lambda: line_reaches(b"\nKey5 Pressed\n", "buttons=0x14"), TIMEOUT, step=0)
        after = process_figures(program.pid)
        return ("tessaly", before[2], after[2], "yes" if ok else "NO")
    finally:
        program.terminate()
        program.wait(timeout=TIMEOUT)
        os.close(master)


def main():
    build_dir = build("linux", ["skerrit", "tessaly", "fakeVJoyInterface", "vJoyInterface"])
    rows = [relay_run(build_dir), tessaly_run(build_dir)]
    print(f"{MEGABYTES} MB without a line end, then an ordinary line:")
    table(("program", "RSS before kB", "RSS after kB", "next line works"), rows)
    sys.exit(0 if all(r[3] == "yes" for r in rows) else 1)


if __name__ == "__main__":
    main()

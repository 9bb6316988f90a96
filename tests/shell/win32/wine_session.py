#!/usr/bin/env python3
"""One Wine session for the Windows tests of tessaly's shell and window.

  wine_session.py start SESSION PREFIX   Xvfb on a free display, the terminal
                                          broker, Wine's COM21..COM28 mapped to
                                          its links and the Chinese font link
                                          (both written before the server
                                          starts), then the server and Wine's
                                          background processes on that display.
  wine_session.py run SESSION -- CMD...   CMD with DISPLAY, WINEPREFIX and
                                          TESSALY_PTY_BROKER_PORT of the session.
  wine_session.py stop SESSION            ends the prefix's Wine processes, the
                                          broker and Xvfb.

Wine needs a display for any window or tray icon, and reads its port mapping
only when its server starts; ctest runs start and stop as fixture steps.
Everything started here has its output sent nowhere, so ctest never waits on
it, and ends at stop.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PORT_NAMES = [f"COM{n}" for n in range(21, 29)]
# Generous: the first start of a prefix takes a while on a loaded machine.
START_TIMEOUT = 300


def wine_program():
    return shutil.which("wine") or shutil.which("wine64")


def wineserver_program():
    return shutil.which("wineserver")


def base_env(prefix, display=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    # No Gecko or Mono installers: the tests need neither.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    if display is not None:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    return env


def quiet(cmd, env, timeout=START_TIMEOUT):
    subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=False)


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        # High enough for the configuration window at 125 % (825 pixels).
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        raise SystemExit("Xvfb did not report a display")
    return process.pid, ":" + number.decode().strip()


def start_broker(session):
    process = subprocess.Popen([sys.executable, os.path.join(HERE, "pty_broker.py"), session],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    port_file = os.path.join(session, "broker.port")
    deadline = time.monotonic() + 60
    while not os.path.exists(port_file):
        if process.poll() is not None or time.monotonic() > deadline:
            raise SystemExit("the terminal broker did not start")
        time.sleep(0.05)
    with open(port_file) as f:
        return process.pid, f.read().strip()


def registry_text(session):
    lines = ["REGEDIT4", "", "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]"]
    for name in PORT_NAMES:
        target = os.path.join(session, name.lower()).replace("\\", "\\\\")
        lines.append(f'"{name}"="{target}"')
    # Chinese texts render only through a font link to a font that has them.
    link = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]"
    value = 'hex(7):' + ",".join(f"{b:02x}" for b in
                                 "wqy-microhei.ttc,WenQuanYi Micro Hei\0\0".encode("ascii"))
    lines += ["", link, f'"Tahoma"={value}', f'"MS Shell Dlg"={value}', f'"MS Shell Dlg 2"={value}', ""]
    return "\r\n".join(lines)


def start(session, prefix):
    os.makedirs(session, exist_ok=True)
    # A session left running (a start run twice, an interrupted run) ends first.
    stop(session)
    for name in os.listdir(session):
        path = os.path.join(session, name)
        if os.path.islink(path) or os.path.isfile(path):
            os.remove(path)
    os.makedirs(prefix, exist_ok=True)
    quiet([wineserver_program(), "-k"], base_env(prefix), timeout=60)
    xvfb_pid, display = start_xvfb()
    broker_pid, broker_port = start_broker(session)
    state = {"xvfb": xvfb_pid, "broker": broker_pid, "display": display, "prefix": prefix,
             "broker_port": broker_port}
    with open(os.path.join(session, "state.json"), "w") as f:
        json.dump(state, f)
    env = base_env(prefix, display)
    # The port mapping counts only when the server starts after it.
    with tempfile.NamedTemporaryFile("w", suffix=".reg", dir=session, delete=False, encoding="utf-8") as reg:
        reg.write(registry_text(session))
    quiet([wine_program(), "regedit", "/S", reg.name], env)
    quiet([wineserver_program(), "-k"], env, timeout=60)
    quiet([wineserver_program(), "-w"], env, timeout=60)
    subprocess.Popen([wineserver_program(), "-p"], env=env, stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait()
    quiet([wine_program(), "wineboot"], env)
    return 0


def load_state(session):
    with open(os.path.join(session, "state.json")) as f:
        return json.load(f)


def run(session, command):
    state = load_state(session)
    env = base_env(state["prefix"], state["display"])
    env["TESSALY_PTY_BROKER_PORT"] = state["broker_port"]
    env["TESSALY_WINE_SESSION"] = session
    os.execvpe(command[0], command, env)


def stop(session):
    try:
        state = load_state(session)
    except OSError:
        return 0
    quiet([wineserver_program(), "-k"], base_env(state["prefix"]), timeout=60)
    for key in ("broker", "xvfb"):
        try:
            os.kill(state[key], signal.SIGTERM)
        except OSError:
            pass
    os.remove(os.path.join(session, "state.json"))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "start":
        return start(argv[2], argv[3])
    if len(argv) >= 3 and argv[1] == "stop":
        return stop(argv[2])
    if len(argv) >= 5 and argv[1] == "run" and argv[3] == "--":
        return run(argv[2], argv[4:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

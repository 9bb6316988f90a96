#!/usr/bin/env python3
# End-to-end runs of the real Skerrit.exe under Wine: a controller on a COM
# port that Wine maps to a pseudo-terminal, tracking frames in over loopback
# UDP, the rewritten frames checked byte for byte at the destinations, and
# the exit command (from listed senders only when commandips is set).
#
# Usage: relay_wine_e2e_test.py SKERRIT_EXE LINK_DIR
#   COM7 and COM12 are mapped in the Wine prefix ($WINEPREFIX, under
#   HKLM\Software\Wine\Ports) to LINK_DIR/com7 and LINK_DIR/com12 before
#   the Wine server starts; each test points a link at its own fresh
#   pseudo-terminal.
# Wine itself comes from $WINE (default: wine). The Wine server is ended by
# the test fixture that started it.
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

SKERRIT, LINK_DIR = (os.path.abspath(sys.argv[1]), sys.argv[2]) if len(sys.argv) >= 3 else ("", "")
COM = "COM7"
# Ports from COM10 on exist only in the device namespace (\\.\COM12).
COM_TWO_DIGITS = "COM12"
WINE = os.environ.get("WINE", "wine")

# Generous: Wine starts slowly on a loaded two-core machine.
EVENT_TIMEOUT = 60.0

IDLE_POSE = "[0 0 0][0 0 0 0 0 0 0 0 0]"


def wait_until(condition, timeout=EVENT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def udp_peer():
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    return peer


def free_udp_port():
    with udp_peer() as probe:
        return probe.getsockname()[1]


class Controller:
    """A pseudo-terminal whose far side the relay opens as the COM port."""

    def __init__(self, port=COM):
        link = os.path.join(LINK_DIR, port.lower())
        self.master, self.slave = os.openpty()
        # Raw, as a serial line is: no echo back, no line editing.
        tty.setraw(self.slave)
        tmp = link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(os.ttyname(self.slave), tmp)
        os.replace(tmp, link)

    def send(self, text):
        os.write(self.master, text.encode())

    def close(self):
        # Only after Wine let go of the port: closing the master under an
        # open port makes the Wine server dump its state.
        os.close(self.master)
        os.close(self.slave)


class Skerrit:
    """Skerrit.exe started under Wine in its own folder with its config.ini."""

    def __init__(self, folder, arguments=()):
        self.folder = folder
        self.out_path = os.path.join(folder, "stdout.txt")
        self.err_path = os.path.join(folder, "stderr.txt")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([WINE, SKERRIT, *arguments], cwd=folder, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)

    @staticmethod
    def _text(path):
        # The C runtime writes text mode on Windows: a line break is CR LF.
        with open(path, "rb") as f:
            return f.read().decode("latin-1").replace("\r\n", "\n")

    def out(self):
        return self._text(self.out_path)

    def err(self):
        # Wine's own notes (e.g. that wine32 is missing) are not the relay's.
        return "".join(line for line in self._text(self.err_path).splitlines(True)
                       if "wine32" not in line and "multiarch" not in line and "dpkg --add-architecture" not in line
                       and "apt-get install wine32" not in line)

    def wait_for_out(self, text):
        wait_until(lambda: text in self.out() or self.process.poll() is not None)
        return text in self.out()

    def wait_for_exit(self):
        try:
            return self.process.wait(timeout=EVENT_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# Standard input is not a console here, so QuickEdit has nothing to switch.
QUICK_EDIT_LINE = "QuickEdit: no console on standard input, nothing to switch off.\n"


def read_back_line(port):
    """The settings Wine reports for a COM port on a pseudo-terminal once the
    relay set them. Wine takes DTR from the modem lines, which a
    pseudo-terminal lacks, and then reports DTR on; a real driver says off."""
    return (f"{port} read back: 115200 baud, 8 data bits, no parity, 1 stop bit, DTR on; fBinary=1 "
            "fAbortOnError=0 fNull=0 fOutxCtsFlow=0 fOutxDsrFlow=0 fDsrSensitivity=0 fOutX=0 fInX=0 "
            "fDtrControl=1 fRtsControl=1\n")


def start_up_lines(ports):
    """`ports`: per configured controller, the COM port the relay opens, or
    None for one it cannot open."""
    return (QUICK_EDIT_LINE + "Read ConfigFile successful.\nWindow Minimize successful.\n"
            + "".join((read_back_line(port) if port else "") + "comms.push_back start\ncomms.push_back end\n"
                      for port in ports)
            + "Create Com successful\nWSAStartup success ...\nsocket success ...\nsocket init successful.\n"
              "Create Socket successful\nWorking.............\n")


def without_thread_line(text):
    # The reader's first line may come before or after this one.
    return text.replace("com thread create successful.\n", "", 1)


class SkerritUnderWine(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="skerrit-wine-")
        self.controller = Controller()
        self.sender = udp_peer()
        self.relay = None
        self.port = 0

    def tearDown(self):
        if self.relay is not None:
            self.relay.kill()
        self.controller.close()
        self.sender.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_config(self, text):
        with open(os.path.join(self.folder, "config.ini"), "w", newline="") as f:
            f.write(text)

    def start(self, config):
        """Starts the relay with `config` ("{PORT}": the listening port); a
        port taken in the meantime is retried on another."""
        for _ in range(5):
            self.port = free_udp_port()
            self.write_config(config.replace("{PORT}", str(self.port)))
            self.relay = Skerrit(self.folder)
            # A relay whose port was taken in the meantime waits for it.
            self.assertTrue(wait_until(lambda: "Working.............\n" in self.relay.out()
                                       or "Failed bind()" in self.relay.out() or self.relay.process.poll() is not None),
                            self.relay.out() + self.relay.err())
            if "Failed bind()" not in self.relay.out():
                return
            self.relay.kill()
        self.fail("no free port")

    def send(self, text):
        self.sender.sendto(text.encode(), ("127.0.0.1", self.port))

    def receive(self, peer, timeout=EVENT_TIMEOUT):
        peer.settimeout(timeout)
        try:
            return peer.recv(70000).decode("latin-1")
        except socket.timeout:
            return None

    def test_invalid_configuration_ends_at_once(self):
        self.write_config("[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n")
        self.relay = Skerrit(self.folder)
        self.assertEqual(self.relay.wait_for_exit(), 0)
        self.assertEqual(self.relay.out(),
                         QUICK_EDIT_LINE + "[UDP SEND] ips count dont match ports count.\nConfigFile Error.\n")
        self.assertEqual(self.relay.err(), "")

    def test_check_shows_the_configuration_and_opens_nothing(self):
        line_before = termios.tcgetattr(self.controller.slave)
        self.write_config(f"[UDP LISTENING]\nport = 5000\ncommandips = 127.0.0.1\n[UDP SEND]\nip = 127.0.0.1\n"
                          f"port = 5001\n[COM PORT]\nports = {COM},com12\n[BODYIDS]\nART = 1,2\n")
        self.relay = Skerrit(self.folder, ["--check"])
        self.assertEqual(self.relay.wait_for_exit(), 0, self.relay.out() + self.relay.err())
        out = self.relay.out()
        self.assertRegex(out, r"\nconfig file: [A-Z]:\\.*\\config\.ini\n")
        self.assertEqual(re.sub(r"config file: .*\n", "", out),
                         QUICK_EDIT_LINE + "Read ConfigFile successful.\n"
                         "listening: UDP port 5000 on all addresses\ndestinations: 127.0.0.1:5001\n"
                         f"controller 1: {COM}, body 1\ncontroller 2: com12, body 2\ncommandips: 127.0.0.1\n"
                         "status: a line every 10 s\nmaxrate: no limit\nsource switching: off\n")
        self.assertEqual(self.relay.err(), "")
        # Opening the port would have set the line to 115200 baud.
        self.assertEqual(termios.tcgetattr(self.controller.slave), line_before)

    def test_check_of_an_invalid_file_and_an_unknown_argument(self):
        self.write_config("[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n")
        self.relay = Skerrit(self.folder, ["--check"])
        self.assertEqual(self.relay.wait_for_exit(), 1)
        self.assertEqual(self.relay.out(),
                         QUICK_EDIT_LINE + "[UDP SEND] ips count dont match ports count.\nConfigFile Error.\n")
        self.relay = Skerrit(self.folder, ["--verbose"])
        self.assertEqual(self.relay.wait_for_exit(), 2)
        self.assertEqual(self.relay.out(), "")
        self.assertTrue(self.relay.err().startswith("usage: skerrit [--check | --service]"), self.relay.err())

    def test_taken_port_is_said_and_waited_for(self):
        holder = udp_peer()
        self.port = holder.getsockname()[1]
        self.write_config(f"[UDP LISTENING]\nport = {self.port}\n[COM PORT]\nports = {COM}\n[BODYIDS]\nART = 1\n")
        self.relay = Skerrit(self.folder)
        waiting = f"not relaying: UDP port {self.port} cannot be bound: "
        self.assertTrue(self.relay.wait_for_out(waiting), self.relay.out())
        out = self.relay.out()
        self.assertIn("socket success ...\n Failed bind() \n" + waiting, out)
        self.assertRegex(out, re.escape(waiting) + r".+; trying again every 5 s\n")
        self.assertNotIn("socket init successful.", out)
        holder.close()
        self.assertTrue(self.relay.wait_for_out("socket init successful.\nCreate Socket successful\nWorking"),
                        self.relay.out())
        self.send("primer")
        self.send("exit")
        self.assertEqual(self.relay.wait_for_exit(), 0)

    def test_start_up_lines_missing_port_and_exit(self):
        self.start(f"[UDP LISTENING]\nport = {{PORT}}\n[COM PORT]\nports = {COM},COM150\n[BODYIDS]\nART = 1,2\n")
        self.assertEqual(without_thread_line(self.relay.out()), start_up_lines([COM, None]))
        self.assertEqual(self.relay.err(), "ERROR: Handle was not attached.Reason : COM150 not available\n")
        self.send("exit")  # the first datagram: discarded, not a command
        self.send("EXIT")
        self.send("exit")
        self.assertTrue(self.relay.wait_for_out("~Socket() exc\n"), self.relay.out())
        self.assertEqual(self.relay.wait_for_exit(), 0)
        self.assertEqual(without_thread_line(self.relay.out()),
                         start_up_lines([COM, None]) + "command exit from 127.0.0.1\nreceive:exit\n~Socket() exc\n")

    def test_controller_on_com_port_and_exact_frames(self):
        single, listed = udp_peer(), udp_peer()
        self.addCleanup(single.close)
        self.addCleanup(listed.close)
        self.start("[UDP LISTENING]\nip = 0.0.0.0\nport = {PORT}\n"
                   f"[UDP SEND]\nip = 127.0.0.1\nport = {single.getsockname()[1]}\n"
                   f"ips = 127.0.0.1\nports = {listed.getsockname()[1]}\n"
                   f"[COM PORT]\nports = {COM.lower()}\n[BODYIDS]\nART = 2\n[SRC_IDS]\nART = 1,2\n[DEST_ID]\nART = 3\n"
                   "[FixedViewer]\nenable = 1\npos = 0,1600,0\nrot = 1,0,0,0,1,0,0,0,1\n")
        self.assertEqual(self.relay.err(), "")
        self.controller.send("Key1 Pressed\r\nKey3 Pressed\r\nJoystick_X 57\r\nJoystick_Y -100\r\n")
        self.assertTrue(wait_until(lambda: "Joystick_Y -100" in self.relay.out()), self.relay.out())

        p0 = "[10.5 20.5 30.5 0.0 0.0 90.0][0.0 -1.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0]"
        p1 = "[100.0 200.0 300.0 1.0 2.0 3.0][1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0]"
        frame = f"fr 1021\n6dcal 2\n6d 2 [0 1.000]{p0} [1 0.950]{p1}\n3d 0\n"
        record = f"6df2 1 1 [0 1.000 6 2]{p1}[5 0.57 -1.00] \r\n"
        self.send(frame)  # discarded
        self.send(frame)
        expected = f"fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]{p0} [1 0.950]{p1} [2 1.000]{p0}\r\n3d 0\r\n" + record
        self.assertEqual(self.receive(single), expected)
        self.assertEqual(self.receive(listed), expected)

        # Key6 twice: the second source body, then the fixed viewer.
        self.controller.send("Key6 Pressed\r\nKey6 Released\r\nKey6 Pressed\r\nKey6 Released\r\n")
        self.assertTrue(wait_until(lambda: self.relay.out().count("Key6 Released") == 2), self.relay.out())
        self.send(frame)
        viewer = (f"fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]{p0} [1 0.950]{p1} [2 1.000][0 1600 0][1 0 0 0 1 0 0 0 1]"
                  f"\r\n3d 0\r\n" + record)
        self.assertEqual(self.receive(single), viewer)
        self.assertEqual(self.receive(listed), viewer)

        # A frame without a 6d record carries no body pose: quality -1.000.
        self.send("exit")
        self.assertEqual(self.receive(single), f"exit\r\n6df2 1 1 [0 -1.000 6 2]{IDLE_POSE}[5 0.57 -1.00] \r\n")
        self.assertEqual(self.relay.wait_for_exit(), 0)
        self.assertTrue(self.relay.out().endswith("receive:exit\n~Socket() exc\n"), self.relay.out())

    def test_commexit_freezes_the_controller(self):
        sink = udp_peer()
        self.addCleanup(sink.close)
        self.start(f"[UDP LISTENING]\nport = {{PORT}}\n[UDP SEND]\nip = 127.0.0.1\nport = {sink.getsockname()[1]}\n"
                   f"[COM PORT]\nports = {COM}\n[BODYIDS]\nART = 1\n")
        self.controller.send("Key2 Pressed\r\nJoystick_X 250\r\n")
        self.assertTrue(wait_until(lambda: "Joystick_X 250" in self.relay.out()), self.relay.out())
        self.send("primer")
        self.send("commexit")
        frozen = f"6df2 1 1 [0 -1.000 6 2]{IDLE_POSE}[2 2.50 0.00] \r\n"
        self.assertEqual(self.receive(sink), "commexit\r\n" + frozen)
        self.assertTrue(self.relay.wait_for_out("receive:commexit\n"))
        self.send("fr 9")
        self.assertEqual(self.receive(sink), "fr 9\r\n" + frozen)
        self.send("exit")
        self.assertEqual(self.receive(sink), "exit\r\n" + frozen)
        self.assertEqual(self.relay.wait_for_exit(), 0)

    def test_commands_only_from_the_listed_senders(self):
        sink = udp_peer()
        self.addCleanup(sink.close)
        listed = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(listed.close)
        listed.bind(("127.0.0.2", 0))
        self.start(f"[UDP LISTENING]\nport = {{PORT}}\ncommandips = 127.0.0.2\n"
                   f"[UDP SEND]\nip = 127.0.0.1\nport = {sink.getsockname()[1]}\n"
                   f"[COM PORT]\nports = {COM}\n[BODYIDS]\nART = 1\n")
        self.send("primer")
        # From 127.0.0.1: relayed as a frame, not taken as a command.
        self.send("exit")
        self.assertEqual(self.receive(sink), f"exit\r\n6df2 1 1 [0 -1.000 6 2]{IDLE_POSE}[0 0.00 0.00] \r\n")
        listed.sendto(b"exit", ("127.0.0.1", self.port))
        self.assertEqual(self.receive(sink), f"exit\r\n6df2 1 1 [0 -1.000 6 2]{IDLE_POSE}[0 0.00 0.00] \r\n")
        self.assertEqual(self.relay.wait_for_exit(), 0)
        self.assertEqual(self.relay.out().count("receive:exit"), 1, self.relay.out())

    def test_two_controllers_one_on_a_two_digit_com_port(self):
        second = Controller(COM_TWO_DIGITS)
        self.addCleanup(second.close)
        sink = udp_peer()
        self.addCleanup(sink.close)
        self.start(f"[UDP LISTENING]\nport = {{PORT}}\n[UDP SEND]\nip = 127.0.0.1\nport = {sink.getsockname()[1]}\n"
                   f"[COM PORT]\nports = {COM},{COM_TWO_DIGITS}\n[BODYIDS]\nART = 1,1\n")
        self.assertEqual(self.relay.err(), "")
        self.controller.send("Key1 Pressed\r\n")
        second.send("Key5 Pressed\r\nJoystick_Y 100\r\n")
        self.assertTrue(wait_until(lambda: "Key1 Pressed" in self.relay.out() and "Joystick_Y 100" in self.relay.out()),
                        self.relay.out())
        self.send("primer")
        self.send("fr 1")
        self.assertEqual(self.receive(sink), f"fr 1\r\n6df2 2 2 [0 -1.000 6 2]{IDLE_POSE}[1 0.00 0.00] "
                                             f"[1 -1.000 6 2]{IDLE_POSE}[16 0.00 1.00] \r\n")
        self.send("exit")
        self.assertEqual(self.relay.wait_for_exit(), 0)


if __name__ == "__main__":
    if not SKERRIT or not os.environ.get("WINEPREFIX"):
        sys.exit("usage: WINEPREFIX=... relay_wine_e2e_test.py SKERRIT_EXE LINK_DIR")
    unittest.main(argv=[sys.argv[0], "-v"])

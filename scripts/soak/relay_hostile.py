#!/usr/bin/env python3
"""Soak: skerrit through N hostile datagrams (default 100 000) on loopback:
random bytes, 65 507-byte frames, thousands of bodies, counts at the 32-bit
limits and beyond, NUL runs. Then the worked example (a controller line set
on a pseudo-terminal and one frame) must come out byte for byte. Prints, per
kind, how many were sent and relayed, and the relay's descriptors, threads and
resident memory before and after.

    python3 scripts/soak/relay_hostile.py [datagrams]
"""
import os
import random
import select
import socket
import subprocess
import sys
import tempfile
import time

from soak_common import ROOT, build, process_figures, table, wait_until

COUNT = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
CASE = os.path.join(ROOT, "tests", "data", "relay", "frames", "worked_example_first_source")
POSE = "[1.5 2.5 3.5 0.0 0.0 90.0][1 0 0 0 1 0 0 0 1]"


def hostile_kinds(rng):
    def random_bytes():
        return rng.randbytes(rng.randint(1, 1400))

    # The large ones are made once; building them per datagram would take longer than sending.
    head = b"fr 7\r\n6dcal 4\r\n6d 9999 "
    frame = head + b"".join(b"[%d 1.000]%s " % (i, POSE.encode()) for i in range(1000))
    biggest = frame[:65507] if len(frame) >= 65507 else frame + b"x" * (65507 - len(frame))

    def max_frame():
        return biggest

    bodies = [("6dcal %d\r\n6d %d " % (n, n) + "".join(f"[{i} 1.000]{POSE}" for i in range(n)) + "\r\n").encode()
              for n in (1000, 1037, 1061, 1100)]

    def many_bodies():
        return rng.choice(bodies)

    limits = ["2147483647", "-2147483648", "2147483648", "-2147483649", "99999999999999999999", "0", "-1", ""]

    def counts_at_limits():
        a, b, c = (rng.choice(limits) for _ in range(3))
        return (f"fr {a}\r\n6dcal {b}\r\n6d {c} [{a} 1.000]{POSE} [{b} 0.5]{POSE}\r\n"
                f"6df2 {c} {a} [{b} 1.000 6 2]{POSE}[63 {c} {a}]\r\n3d {a}\r\n").encode()

    def nul_runs():
        parts = [b"\0" * rng.randint(1, 300), b"6d 1 [0 1.000]" + POSE.encode(), b"\r\n", b"\0\0\r\n\0"]
        rng.shuffle(parts)
        return b"".join(parts)

    return [("random bytes", random_bytes), ("65507-byte frame", max_frame), ("thousands of bodies", many_bodies),
            ("counts at limits", counts_at_limits), ("NUL runs", nul_runs)]


def main():
    build_dir = build("linux", ["skerrit"])
    rng = random.Random(20261214)
    work = tempfile.mkdtemp(prefix="soak-relay-")
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    os.close(slave)

    viewer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    viewer.bind(("127.0.0.1", 0))
    viewer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    listen_port = probe.getsockname()[1]
    probe.close()
    with open(os.path.join(CASE, "config.ini")) as f:
        config = f.read().replace("port = 5000", f"port = {listen_port}").replace("ports = COM1", f"ports = {tty}")
    config += f"[UDP SEND]\nip = 127.0.0.1\nport = {viewer.getsockname()[1]}\n"
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(config)

    relay = subprocess.Popen([os.path.join(build_dir, "bin", "skerrit")], cwd=work,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target = ("127.0.0.1", listen_port)
    def drain(wait=0.0):
        got = []
        while select.select([viewer], [], [], wait)[0]:
            got.append(viewer.recv(70000))
            wait = 0.0
        return got

    try:
        # The first datagram after start is discarded; the relay is up once a second one comes back.
        sender.sendto(b"fr 0\r\n", target)
        if not wait_until(lambda: (sender.sendto(b"fr 0\r\n", target), drain(0.2))[1], 30, step=0):
            sys.exit("skerrit relays nothing")
        before = process_figures(relay.pid)
        kinds = hostile_kinds(rng)
        sent = {name: 0 for name, _ in kinds}
        back = {name: 0 for name, _ in kinds}
        # Each hostile datagram is followed by a marker; frames come back in
        # order, so what arrives before the marker's frame is the hostile
        # datagram's. A marker lost on the way is sent again.
        marker = b"fr -7777\r\n"
        started = time.monotonic()
        for i in range(COUNT):
            name, make = kinds[i % len(kinds)]
            sender.sendto(make(), target)
            sender.sendto(marker, target)
            sent[name] += 1
            while True:
                frames = []
                while select.select([viewer], [], [], 2.0)[0]:
                    frame = viewer.recv(70000)
                    if frame.startswith(marker):
                        break
                    frames.append(frame)
                else:
                    sender.sendto(marker, target)
                    continue
                break
            back[name] += min(len(frames), 1)
            if i % 10000 == 9999:
                print(f"{i + 1} datagrams", file=sys.stderr, flush=True)
        seconds = time.monotonic() - started
        after = process_figures(relay.pid)
        if relay.poll() is not None:
            sys.exit(f"skerrit ended with {relay.returncode} under the hostile datagrams")

        with open(os.path.join(CASE, "controller0.txt"), "rb") as f:
            os.write(master, f.read())
        with open(os.path.join(CASE, "received.bin"), "rb") as f:
            frame = f.read()
        with open(os.path.join(CASE, "expected.bin"), "rb") as f:
            expected = f.read()
        # The controller lines are read within 100 ms; the frame goes again until they show.
        exact = wait_until(lambda: (sender.sendto(frame, target), expected in drain(0.3))[1], 30, step=0)

        table(("kind", "sent", "relayed"), [(name, sent[name], back[name]) for name in sent])
        print(f"\n{COUNT} datagrams in {seconds:.1f} s. A frame that grows past 65 507 bytes cannot go out as one "
              "datagram and is not relayed.")
        table(("", "open fds", "threads", "RSS kB"), [("before", *before), ("after", *after)])
        print("exact frame afterwards: " + ("byte for byte" if exact else "WRONG or missing"))
        sys.exit(0 if exact and before[:2] == after[:2] else 1)
    finally:
        sender.sendto(b"exit", target)
        try:
            relay.wait(timeout=10)
        except subprocess.TimeoutExpired:
            relay.kill()
        os.close(master)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# Figures for skerrit (no pass/fail): how soon a controller line shows in the
# relayed frames, and how many frames per second one sender gets relayed.
# Usage: python3 tests/relay/relay_figures.py build/linux/bin/skerrit
# Runs in a temporary folder with a pseudo-terminal controller and loopback UDP.
import os, pty, socket, statistics, subprocess, sys, tempfile, time

skerrit = os.path.abspath(sys.argv[1])
os.chdir(tempfile.mkdtemp(prefix="skerrit-figures-"))
master, slave = pty.openpty()
sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sink.bind(("127.0.0.1", 0))
sink.settimeout(5)
probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
probe.bind(("127.0.0.1", 0))
listen = probe.getsockname()[1]
probe.close()
with open("config.ini", "w") as f:
    f.write(f"[UDP LISTENING]\nport = {listen}\n[UDP SEND]\nip = 127.0.0.1\nport = {sink.getsockname()[1]}\n"
            f"[COM PORT]\nports = {os.ttyname(slave)}\n[BODYIDS]\nART = 2\n[SRC_IDS]\nART = 1,2\n[DEST_ID]\nART = 3\n")
relay = subprocess.Popen([skerrit], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
for line in relay.stdout:
    if line.startswith(b"Working"):
        break

to = ("127.0.0.1", listen)
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
frame = (b"fr 1021\r\n6dcal 2\r\n6d 2 [0 1.000][10.5 20.5 30.5 0.0 0.0 90.0][0.0 -1.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0]"
         b" [1 0.950][100.0 200.0 300.0 1.0 2.0 3.0][1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0]\r\n3d 0\r\n")
sender.sendto(b"first", to)  # the relay discards its first datagram

latencies = []
for n in range(1, 41):
    os.write(master, f"Joystick_X {n}\r\n".encode())
    start = time.perf_counter()
    wanted = f" {n / 100:.2f} ".encode()
    while True:
        sender.sendto(frame, to)
        if wanted in sink.recv(70000):
            break
    latencies.append((time.perf_counter() - start) * 1000)
print(f"controller line -> relayed frame: median {statistics.median(latencies):.2f} ms, "
      f"max {max(latencies):.2f} ms over {len(latencies)} lines")

count = 5000
start = time.perf_counter()
for _ in range(count):
    sender.sendto(frame, to)
    sink.recv(70000)
elapsed = time.perf_counter() - start
print(f"frame round trip through the relay: {count / elapsed:.0f} frames/s "
      f"({elapsed / count * 1e6:.0f} us per frame, Python sender included)")

sender.sendto(b"exit", to)
relay.wait(timeout=10)

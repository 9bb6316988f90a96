#!/usr/bin/env python3
"""Pseudo-terminals behind Wine's COM ports, for the Windows tests.

Wine maps each of COM21 to COM28 (HKLM\\Software\\Wine\\Ports, written before
its server starts) to a symbolic link in the session folder; this broker points
a link at a fresh pseudo-terminal when a test plugs the port in and closes the
terminal's master side when the test pulls the plug. Requests are single UDP
datagrams on loopback, answered to the sender:

  plug              -> "COMnn" (a port with a new terminal) or "error ..."
  unplug COMnn      -> "ok" (the master is closed: the reader sees the port lost)
  write COMnn TEXT  -> "ok" (TEXT goes to the port, as a controller would send it)

Usage: pty_broker.py SESSION_FOLDER  (writes broker.port there, runs until killed)
"""
import os
import socket
import sys

PORT_NAMES = [f"COM{n}" for n in range(21, 29)]


def link_path(folder, name):
    return os.path.join(folder, name.lower())


def main():
    folder = sys.argv[1]
    masters = {}  # port name -> master fd while plugged in
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    with open(os.path.join(folder, "broker.port.tmp"), "w") as out:
        out.write(str(server.getsockname()[1]))
    os.rename(os.path.join(folder, "broker.port.tmp"), os.path.join(folder, "broker.port"))
    while True:
        data, sender = server.recvfrom(4096)
        words = data.decode("utf-8", "replace").split(" ", 2)
        answer = "error unknown request"
        if words[0] == "plug":
            free = [name for name in PORT_NAMES if name not in masters]
            if not free:
                answer = "error no free port"
            else:
                name = free[0]
                master, slave = os.openpty()
                # Only Wine holds the slave side, so closing the master is a
                # pulled plug for it.
                slave_path = os.ttyname(slave)
                os.close(slave)
                link = link_path(folder, name)
                if os.path.lexists(link):
                    os.remove(link)
                os.symlink(slave_path, link)
                masters[name] = master
                answer = name
        elif words[0] == "unplug" and len(words) > 1 and words[1] in masters:
            os.close(masters.pop(words[1]))
            answer = "ok"
        elif words[0] == "write" and len(words) > 2 and words[1] in masters:
            os.write(masters[words[1]], words[2].encode("utf-8"))
            answer = "ok"
        server.sendto(answer.encode("utf-8"), sender)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Soak: the settings save killed at random moments, N times (default 200).
A saver writes 16 devices' settings again and again, alternating between two
versions; SIGKILL lands at a random moment of a save. The file must always be
one of the two versions, whole, and no temporary file may be left over.

    python3 scripts/soak/settings_kill.py [kills]
"""
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

from soak_common import build, table

KILLS = int(sys.argv[1]) if len(sys.argv) > 1 else 200


def main():
    build_dir = build("linux", ["settings_save_loop"])
    saver = os.path.join(build_dir, "bin", "settings_save_loop")
    rng = random.Random(7)

    whole = []
    for version in ("0", "1"):
        home = tempfile.mkdtemp(prefix="soak-settings-ref-")
        subprocess.run([saver, "--once", version], env=dict(os.environ, XDG_CONFIG_HOME=home), check=True)
        with open(os.path.join(home, "Tessaly", "config.ini"), "rb") as f:
            whole.append(f.read())

    home = tempfile.mkdtemp(prefix="soak-settings-")
    folder = os.path.join(home, "Tessaly")
    # "not yet written": killed before the first save of the run finished
    # (there is no file before one); a torn file is never acceptable.
    seen = {"version 0": 0, "version 1": 0, "not yet written": 0, "torn": 0}
    leftovers = 0
    for _ in range(KILLS):
        process = subprocess.Popen([saver], env=dict(os.environ, XDG_CONFIG_HOME=home), stdout=subprocess.PIPE)
        process.stdout.readline()  # "saving": the first save is under way
        time.sleep(rng.uniform(0, 0.05))  # the random moment of the kill
        process.send_signal(signal.SIGKILL)
        process.wait()
        process.stdout.close()
        try:
            with open(os.path.join(folder, "config.ini"), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            data = None
        if data is not None and data not in whole:
            with open(os.path.join(home, f"torn-{seen['torn']}.ini"), "wb") as f:
                f.write(data)
        if data == whole[0]:
            seen["version 0"] += 1
        elif data == whole[1]:
            seen["version 1"] += 1
        elif data is None:
            seen["not yet written"] += 1
        else:
            seen["torn"] += 1
        if os.path.isdir(folder):
            leftovers = max(leftovers, len([n for n in os.listdir(folder) if n != "config.ini"]))

    print(f"{KILLS} saves killed at random moments; the file afterwards:")
    table(("file", "times"), list(seen.items()))
    # The next start removes the temporary files that killed saves left
    # behind, so they never pile up: one more start and whole save shows what remains.
    subprocess.run([saver, "--once", "0"], env=dict(os.environ, XDG_CONFIG_HOME=home), check=True)
    remaining = len([n for n in os.listdir(folder) if n != "config.ini"])
    print(f"most temporary files beside config.ini after a kill: {leftovers}; after one more start and whole save: {remaining}")
    if seen["torn"]:
        print(f"torn files kept in {home}")
    sys.exit(0 if seen["torn"] == 0 and remaining == 0 else 1)


if __name__ == "__main__":
    main()

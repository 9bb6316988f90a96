#!/usr/bin/env python3
"""Draws docs/monitor-windows.png: the Win32 live monitor under Wine.

  monitor_screenshot.py --wine WINE --exe monitor_screenshot.exe --fake-dir DIR \
      --session DIR --prefix DIR OUTPUT.png [WINDOW.png]

Starts a Wine session of its own (wine_session.py: Xvfb, a prefix), runs the
program there with the fake vJoyInterface.dll of DIR on the search path,
turns the BMP it saves into a PNG (zlib of Python's own library; no image
package needed) and ends the session. Run through the build target
shell_win32_monitor_png of the windows preset.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "wine_session.py")


def bmp_rows(data):
    """The rows of a 24-bit BI_RGB BMP, top first, as RGB bytes; and its width."""
    if data[:2] != b"BM":
        raise ValueError("not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0:
        raise ValueError(f"a {bits}-bit BMP, compression {compression}: only 24-bit BI_RGB is read")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        start = offset + y * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    if height > 0:  # bottom-up
        rows.reverse()
    return rows, width


def png(rows, width):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)  # 8-bit RGB
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--fake-dir", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("output")
    parser.add_argument("window_output", nargs="?", help="the configuration window's PNG")
    args = parser.parse_args()

    subprocess.run([sys.executable, SESSION, "start", args.session, args.prefix], check=True)
    try:
        with tempfile.TemporaryDirectory() as folder:
            bmp = os.path.join(folder, "monitor.bmp")
            window_bmp = os.path.join(folder, "window.bmp")
            files = [(bmp, args.output)] + ([(window_bmp, args.window_output)] if args.window_output else [])
            env = dict(os.environ, WINEPATH=args.fake_dir)
            # Wine's drive Z: is this machine's root.
            # Inside a Wine desktop window, where Wine draws every window's
            # frame and caption itself (the session has no window manager).
            code = subprocess.run([sys.executable, SESSION, "run", args.session, "--", args.wine, "explorer",
                                   "/desktop=Tessaly,1024x768", args.exe] +
                                  ["Z:" + path.replace("/", "\\") for path, _ in files],
                                  env=env, timeout=300).returncode
            if code != 0 or not all(os.path.exists(path) for path, _ in files):
                print(f"monitor_screenshot.exe failed ({code})", file=sys.stderr)
                return 1
            for path, output in files:
                with open(path, "rb") as f:
                    rows, width = bmp_rows(f.read())
                with open(output, "wb") as f:
                    f.write(png(rows, width))
                print(f"{output}: {width} x {len(rows)}")
        return 0
    finally:
        subprocess.run([sys.executable, SESSION, "stop", args.session], check=False)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Renders tessaly.svg to the PNG sizes the program uses and packs app.ico.

The rendered files are committed, so building needs none of this; run it
again (it needs rsvg-convert from librsvg2-bin) only after changing the SVG.
"""
import pathlib
import struct
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
PNG_SIZES = (16, 24, 32, 48, 64, 256)
# The Windows icon group (resource 101): 16, 24, 32, 48 and 256 pixels.
ICO_SIZES = (16, 24, 32, 48, 256)


def png_path(size):
    return HERE / "icons" / f"tessaly-{size}.png"


def render():
    (HERE / "icons").mkdir(exist_ok=True)
    for size in PNG_SIZES:
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size),
                        str(HERE / "tessaly.svg"), "-o", str(png_path(size))], check=True)


def pack_ico():
    """An ICO whose images are stored as PNG, as Windows Vista and later read them."""
    images = [png_path(size).read_bytes() for size in ICO_SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, data in zip(ICO_SIZES, images):
        side = 0 if size == 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    (HERE / "app.ico").write_bytes(header + directory + b"".join(images))


if __name__ == "__main__":
    render()
    pack_ico()

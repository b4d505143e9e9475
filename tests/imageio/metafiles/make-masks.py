#!/usr/bin/env python3
"""Rewrites the <name>.mask file beside each .wmf here from libwmf's own
converter's picture of it (wmf2gd, package libwmf-bin).

A mask is where the converter's picture is painted (not white), cut into
cells, at most 48 on a side: '#' where a cell holds a painted pixel, '.'
where it holds none. Its first line gives the cells across and down. Run it by hand after adding a
file or changing the converter:  tests/imageio/metafiles/make-masks.py
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CELLS = 48


def read_png(path):
    """Pixels of an 8-bit RGB or RGBA non-interlaced PNG (what wmf2gd writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{path}: PNG of a kind this script does not read")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    painted = [
        [row[x * channels : x * channels + 3] != b"\xff\xff\xff" for x in range(width)] for row in rows
    ]
    return width, height, painted


def mask(width, height, painted):
    cols = max(1, round(CELLS * width / max(width, height)))
    rows = max(1, round(CELLS * height / max(width, height)))
    lines = []
    for r in range(rows):
        y0, y1 = r * height // rows, max((r + 1) * height // rows, r * height // rows + 1)
        line = ""
        for c in range(cols):
            x0, x1 = c * width // cols, max((c + 1) * width // cols, c * width // cols + 1)
            line += "#" if any(painted[y][x] for y in range(y0, y1) for x in range(x0, x1)) else "."
        lines.append(line)
    return f"{cols} {rows}\n" + "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(here)):
            if not name.endswith(".wmf"):
                continue
            png = os.path.join(tmp, "out.png")
            subprocess.run(["wmf2gd", "-t", "png", "-o", png, os.path.join(here, name)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(os.path.join(here, name[:-4] + ".mask"), "w") as out:
                out.write(mask(*read_png(png)))
            print(name)


main()

#!/usr/bin/env python3
"""Draws the About dialog's picture and the program's icons as PNG files.

Both show the same idea as the program: a grey ramp from light to dark, and
the same ramp as black halftone dots on white, the dots growing with the
darkness. Standard library only; run from anywhere, writes into resources/.

    scripts/make-about-picture.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib

BACKGROUND = (240, 240, 240)
FRAME = (0, 0, 0)
LIGHTEST = 250  # grey at the left end of the ramp
DARKEST = 64  # grey at the right end
SUBSAMPLES = 4  # per pixel side, for the dots' soft edges


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def set(self, x, y, colour):
        self.rows[y][x] = colour

    def png(self):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)  # no filter
            for r, g, b in row:
                raw += bytes((r, g, b))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def grey(v):
    return (v, v, v)


def ramp(x, x0, width):
    """Grey level of column x of a ramp starting at x0, light to dark."""
    t = min(max((x - x0) / (width - 1), 0.0), 1.0)
    return round(LIGHTEST - (LIGHTEST - DARKEST) * t)


def frame(c, x0, y0, w, h):
    """A one-pixel frame around the interior (x0, y0, w, h)."""
    for x in range(x0 - 1, x0 + w + 1):
        c.set(x, y0 - 1, FRAME)
        c.set(x, y0 + h, FRAME)
    for y in range(y0 - 1, y0 + h + 1):
        c.set(x0 - 1, y, FRAME)
        c.set(x0 + w, y, FRAME)


def grey_strip(c, x0, y0, w, h):
    frame(c, x0, y0, w, h)
    for x in range(x0, x0 + w):
        colour = grey(ramp(x, x0, w))
        for y in range(y0, y0 + h):
            c.set(x, y, colour)


def dot_strip(c, x0, y0, w, h, cell):
    """The ramp as dots: one per cell, its area the cell's share of darkness."""
    frame(c, x0, y0, w, h)
    step = 1.0 / SUBSAMPLES
    for y in range(y0, y0 + h):
        cy = y0 + ((y - y0) // cell) * cell + cell / 2
        for x in range(x0, x0 + w):
            cx = x0 + ((x - x0) // cell) * cell + cell / 2
            darkness = 1.0 - ramp(cx - 0.5, x0, w) / 255.0
            r2 = darkness * cell * cell / math.pi
            inside = 0
            for sy in range(SUBSAMPLES):
                dy = y + (sy + 0.5) * step - cy
                for sx in range(SUBSAMPLES):
                    dx = x + (sx + 0.5) * step - cx
                    if dx * dx + dy * dy <= r2:
                        inside += 1
            c.set(x, y, grey(round(255 * (1 - inside / SUBSAMPLES ** 2))))


def about_picture():
    # 186 x 156: two strips 176 x 64 inside their frames, 8 pixels apart, so
    # that the dialog's 74 x 78 window on the middle shows both.
    c = Canvas(186, 156, BACKGROUND)
    grey_strip(c, 5, 9, 176, 64)
    dot_strip(c, 5, 83, 176, 64, 8)
    return c


def icon(size):
    c = Canvas(size, size, BACKGROUND)
    margin = max(2, size // 16)
    gap = max(2, size // 16)
    w = size - 2 * margin
    h = (size - 2 * margin - gap) // 2
    grey_strip(c, margin, margin, w, h)
    dot_strip(c, margin, size - margin - h, w, h, max(3, size // 8))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    files = {"about-picture.png": about_picture()}
    for size in (16, 32, 48, 64):
        files["soravel-%d.png" % size] = icon(size)
    for name, canvas in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(canvas.png())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the program icon (a green download arrow over a film strip) and writes swfdl.ico
with 16, 32 and 48 pixel images in 32-bit colour. Standard library only; the output is
byte-for-byte reproducible."""

import struct
import sys
from pathlib import Path

SIZES = (16, 32, 48)
SUPERSAMPLE = 4

FILM = (48, 50, 58)
HOLE = (232, 232, 236)
PICTURE_TOP = (110, 178, 238)
PICTURE_BOTTOM = (38, 98, 186)
ARROW = (52, 178, 64)
ARROW_DARK = (18, 96, 30)
TRAY = (72, 86, 110)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def in_arrow(x, y, grow=0.0):
    shaft = 0.40 - grow <= x <= 0.60 + grow and 0.30 - grow <= y <= 0.62
    head = in_triangle(x, y, (0.20 - 1.6 * grow, 0.57 - grow), (0.80 + 1.6 * grow, 0.57 - grow),
                       (0.50, 0.89 + 1.6 * grow))
    return shaft or head


def holes(size):
    """Sprocket holes along the strip's top and bottom bands: fewer on small images."""
    count = 3 if size <= 16 else 5
    width = 0.56 / (2 * count - 1)
    return [(0.22 + 2 * i * width, 0.22 + (2 * i + 1) * width) for i in range(count)]


def colour_at(x, y, size):
    outline = 0.9 / size * 1.5
    if in_arrow(x, y):
        return ARROW + (255,)
    if in_arrow(x, y, outline):
        return ARROW_DARK + (255,)
    if 0.16 <= x <= 0.84 and 0.91 <= y <= 0.97:
        return TRAY + (255,)
    if in_rounded_rect(x, y, 0.05, 0.08, 0.95, 0.70, 0.07):
        for band_top, band_bottom in ((0.12, 0.21), (0.57, 0.66)):
            if band_top <= y <= band_bottom and any(a <= x <= b for a, b in holes(size)):
                return HOLE + (255,)
        if 0.12 <= x <= 0.88 and 0.25 <= y <= 0.53:
            t = (y - 0.25) / 0.28
            return tuple(round(a + (b - a) * t) for a, b in zip(PICTURE_TOP, PICTURE_BOTTOM)) + (255,)
        return FILM + (255,)
    return (0, 0, 0, 0)


def render(size):
    """Rows top to bottom of (r, g, b, a), averaged over SUPERSAMPLE^2 samples per pixel."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = colour_at((px + (sx + 0.5) / n) / size,
                                           (py + (sy + 0.5) / n) / size, size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (n * n)
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / total[3]) for c in total[:3]) + (round(alpha),))
        rows.append(row)
    return rows


def icon_image(size):
    """A BITMAPINFOHEADER, bottom-up BGRA pixels and the AND mask, as an .ico stores them."""
    pixels = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def icon_file():
    images = [icon_image(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("swfdl.ico")
    target.write_bytes(icon_file())


if __name__ == "__main__":
    main()

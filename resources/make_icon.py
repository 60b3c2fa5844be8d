#!/usr/bin/env python3
"""Draws the program's icon (a staircase of floors with a flag on the top one) as PNG files of
16, 32, 48 and 64 pixels beside this script. Standard library only; run it after changing it."""

import struct
import zlib
from pathlib import Path

SAMPLES = 4  # supersampling per axis, for smooth edges


def inside_rounded_square(x, y, radius=0.2):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def colour_at(x, y):
    """RGBA of the point (x, y) of the unit square, y downwards; None outside the icon."""
    if not inside_rounded_square(x, y):
        return None
    # Four steps rising to the right, each 0.17 wide and 0.13 high.
    for step in range(4):
        left = 0.16 + 0.17 * step
        top = 0.80 - 0.13 * (step + 1)
        if left <= x <= left + 0.17 and top <= y <= 0.84:
            return (255, 255, 255, 255)
    # The flag on the top step: a pole and a pennant.
    if 0.73 <= x <= 0.77 and 0.10 <= y <= 0.30:
        return (255, 255, 255, 255)
    if 0.77 <= x <= 0.93 and abs(y - 0.17) <= (0.93 - x) * 0.45:
        return (255, 122, 26, 255)
    shade = int(40 * y)
    return (34 + shade, 96 + shade, 178 + shade // 2, 255)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        for i in range(3):
                            total[i] += c[i] * c[3]
                        total[3] += c[3]
            alpha = total[3]
            pixel = [total[i] // alpha if alpha else 0 for i in range(3)]
            row += bytes(pixel + [alpha // (SAMPLES * SAMPLES)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(render(size), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    for size in (16, 32, 48, 64):
        (here / f"icon_{size}.png").write_bytes(png(size))

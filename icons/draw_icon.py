#!/usr/bin/env python3
"""Draws Quorvel's icon and writes icons/icon.ico.

The icon is a rounded square with a blue-to-violet gradient, a white ring with a short tail (a "Q")
and an amber check mark inside it. Every size is rendered from the same shapes with signed distance
functions, so edges are anti-aliased without supersampling. The file holds six square PNG images,
32 bits per pixel, in the order 32, 16, 24, 48, 64 and 256 pixels.

Uses only the standard library; the output is byte-for-byte the same on every run.
Run: python3 icons/draw_icon.py
"""

import math
import os
import struct
import zlib

SIZES = (32, 16, 24, 48, 64, 256)

TOP_LEFT = (47, 111, 235)      # gradient start
BOTTOM_RIGHT = (109, 63, 217)  # gradient end
WHITE = (255, 255, 255)
AMBER = (255, 197, 61)


def rounded_square(x, y, margin=0.03, radius=0.22):
    """Signed distance to the rounded square that fills the icon."""
    half = 0.5 - margin
    qx = abs(x - 0.5) - (half - radius)
    qy = abs(y - 0.5) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def ring(x, y, cx=0.47, cy=0.47, radius=0.265, thickness=0.075):
    return abs(math.hypot(x - cx, y - cy) - radius) - thickness / 2


def segment(x, y, ax, ay, bx, by, thickness):
    """Signed distance to a line segment with round caps."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - thickness / 2


def tail(x, y):
    return segment(x, y, 0.60, 0.62, 0.76, 0.80, 0.08)


def check(x, y):
    a = segment(x, y, 0.35, 0.48, 0.44, 0.57, 0.065)
    b = segment(x, y, 0.44, 0.57, 0.59, 0.38, 0.065)
    return min(a, b)


def coverage(distance, size):
    """Share of a pixel covered by a shape, from its distance in icon units."""
    return max(0.0, min(1.0, 0.5 - distance * size))


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def render(size):
    rows = []
    for row in range(size):
        line = bytearray()
        for col in range(size):
            x = (col + 0.5) / size
            y = (row + 0.5) / size
            alpha = coverage(rounded_square(x, y), size)
            color = mix(TOP_LEFT, BOTTOM_RIGHT, (x + y) / 2)
            color = mix(color, WHITE, coverage(min(ring(x, y), tail(x, y)), size))
            color = mix(color, AMBER, coverage(check(x, y), size))
            line += bytes(round(c) for c in color) + bytes([round(alpha * 255)])
        rows.append(bytes(line))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + r for r in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size == 256 else size  # 0 stands for 256 in the directory
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    images = [(size, png(size, render(size))) for size in SIZES]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icon.ico")
    with open(path, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()

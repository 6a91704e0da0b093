#!/usr/bin/env python3
"""Writes the nine built-in background tiles back_01.png .. back_09.png.

Each is a subtle, seamlessly tileable pattern (periodic in both directions),
made from sines and a seeded noise so the result is the same on every run.
Plain Python: PNG written with zlib, no imaging library.
Usage: scripts/make-backgrounds.py [output folder]
"""
import math
import os
import random
import struct
import sys
import zlib

SIZE = 128


def png(path, width, height, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    body = b"\x89PNG\r\n\x1a\n"
    body += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    body += chunk(b"IDAT", zlib.compress(raw, 9))
    body += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(body)


def periodic_noise(seed, cells):
    """Value noise on a cells x cells lattice that wraps around."""
    rnd = random.Random(seed)
    grid = [[rnd.random() for _ in range(cells)] for _ in range(cells)]

    def at(x, y):
        fx, fy = x / SIZE * cells, y / SIZE * cells
        x0, y0 = int(fx) % cells, int(fy) % cells
        x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
        tx, ty = fx - int(fx), fy - int(fy)
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = grid[y0][x0] * (1 - tx) + grid[y0][x1] * tx
        b = grid[y1][x0] * (1 - tx) + grid[y1][x1] * tx
        return a * (1 - ty) + b * ty

    return at


def tau(v):
    return 2 * math.pi * v / SIZE


# Each pattern: base colour and a function giving a shade in -1..1.
def linen(x, y, n):
    return 0.35 * math.sin(tau(x) * 16) * 0.5 + 0.35 * math.sin(tau(y) * 16) * 0.5 + 0.6 * (n(x, y) - 0.5)


def waves(x, y, n):
    return 0.7 * math.sin(tau(y) * 4 + 1.5 * math.sin(tau(x) * 2)) + 0.3 * (n(x, y) - 0.5)


def diagonal(x, y, n):
    return 0.6 * math.sin(tau(x + y) * 8) + 0.4 * (n(x, y) - 0.5)


def dots(x, y, n):
    d = math.cos(tau(x) * 8) * math.cos(tau(y) * 8)
    return (0.8 if d > 0.75 else -0.2) + 0.3 * (n(x, y) - 0.5)


def marble(x, y, n):
    return math.sin(tau(x) * 2 + 3 * n(x, y)) * 0.8


def clouds(x, y, n):
    return 1.6 * (n(x, y) - 0.5)


def weave(x, y, n):
    a = math.sin(tau(x) * 8)
    b = math.sin(tau(y) * 8)
    return 0.5 * (a if (x // 16 + y // 16) % 2 else b) + 0.3 * (n(x, y) - 0.5)


def grid(x, y, n):
    line = (x % 32 == 0) or (y % 32 == 0)
    return (-0.9 if line else 0.2) + 0.3 * (n(x, y) - 0.5)


def paper(x, y, n):
    return 1.2 * (n(x, y) - 0.5) + 0.15 * math.sin(tau(y) * 32)


PATTERNS = [
    ((226, 232, 240), 9, linen, 16),   # cool linen
    ((232, 236, 226), 7, waves, 8),    # sage waves
    ((240, 234, 224), 10, diagonal, 16),  # sand stripes
    ((224, 232, 242), 12, dots, 16),   # blue dots
    ((236, 232, 240), 14, marble, 8),  # lilac marble
    ((230, 236, 240), 16, clouds, 8),  # sky clouds
    ((238, 232, 226), 8, weave, 16),   # warm weave
    ((236, 238, 240), 6, grid, 16),    # pale grid
    ((242, 240, 232), 10, paper, 32),  # paper
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "backgrounds")
    os.makedirs(out, exist_ok=True)
    for number, (base, strength, shade, cells) in enumerate(PATTERNS, start=1):
        noise = periodic_noise(number, cells)
        rows = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                s = max(-1.0, min(1.0, shade(x, y, noise)))
                row.extend(max(0, min(255, int(round(c + s * strength)))) for c in base)
            rows.append(row)
        png(os.path.join(out, "back_%02d.png" % number), SIZE, SIZE, rows)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the five progress animations and writes them as GIF89a files.

Plain Python, no imaging library: shapes are rasterised onto a palette grid
and encoded with a small LZW coder. Run from anywhere; writes into
src/resources/animations/. The output is deterministic, so re-running it
changes nothing unless the drawings change.
"""
import math
import os
import struct

W, H = 200, 60
FRAMES = 16
DELAY = 8  # hundredths of a second

# Palette: index 0 is transparent.
PALETTE = [
    (255, 0, 255),    # 0 transparent
    (40, 40, 48),     # 1 outline
    (255, 255, 255),  # 2 white
    (250, 204, 72),   # 3 folder
    (206, 150, 30),   # 4 folder shade
    (236, 240, 246),  # 5 paper
    (66, 120, 210),   # 6 blue
    (36, 70, 150),    # 7 dark blue
    (170, 176, 186),  # 8 grey
    (110, 116, 128),  # 9 dark grey
    (70, 170, 80),    # 10 green
    (215, 60, 50),    # 11 red
    (150, 200, 245),  # 12 light blue
    (240, 140, 40),   # 13 orange
    (214, 218, 226),  # 14 light grey
    (150, 100, 60),   # 15 brown
    (196, 150, 100),  # 16 light brown
    (120, 200, 230),  # 17 screen glow
    (30, 60, 90),     # 18 screen dark
    (200, 210, 220),  # 19 disc
    (230, 235, 245),  # 20 disc light
    (160, 120, 220),  # 21 violet
]
while len(PALETTE) < 32:
    PALETTE.append((0, 0, 0))

T, OUT, WHITE, FOLDER, FOLDER2, PAPER, BLUE, DBLUE, GREY, DGREY = range(10)
GREEN, RED, LBLUE, ORANGE, LGREY, BROWN, LBROWN, GLOW, SCREEN, DISC, DISCL, VIOLET = range(10, 22)


class Canvas:
    def __init__(self):
        self.px = bytearray(W * H)

    def dot(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.px[y * W + x] = c

    def rect(self, x0, y0, x1, y1, fill, outline=OUT):
        x0, y0, x1, y1 = (int(round(v)) for v in (x0, y0, x1, y1))
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = outline is not None and (x in (x0, x1) or y in (y0, y1))
                self.dot(x, y, outline if edge else fill)

    def ellipse(self, cx, cy, rx, ry, fill, outline=OUT):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if d <= 1.0:
                    inner = ((x - cx) / max(rx - 1.2, 0.5)) ** 2 + ((y - cy) / max(ry - 1.2, 0.5)) ** 2
                    self.dot(x, y, fill if (outline is None or inner <= 1.0) else outline)

    def polygon(self, pts, fill, outline=OUT):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= y + 0.5 < yb) or (yb <= y + 0.5 < ya):
                    xs.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i] - 0.5)), int(math.floor(xs[i + 1] - 0.5)) + 1):
                    self.dot(x, y, fill)
        if outline is not None:
            for i in range(len(pts)):
                self.line(pts[i], pts[(i + 1) % len(pts)], outline)

    def line(self, a, b, c, width=1):
        (x0, y0), (x1, y1) = a, b
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        r = (width - 1) / 2
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            if width == 1:
                self.dot(x, y, c)
            else:
                for dy in range(-int(r), int(r) + 1):
                    for dx in range(-int(r), int(r) + 1):
                        self.dot(x + dx, y + dy, c)


# ---- pieces ---------------------------------------------------------------

def folder(c, x, y, open_=False):
    c.polygon([(x, y + 4), (x + 12, y + 4), (x + 15, y + 8), (x + 40, y + 8), (x + 40, y + 36), (x, y + 36)], FOLDER2)
    if open_:
        c.rect(x + 5, y + 2, x + 34, y + 20, PAPER)
        c.polygon([(x + 4, y + 14), (x + 44, y + 14), (x + 40, y + 36), (x, y + 36)], FOLDER)
    else:
        c.rect(x, y + 11, x + 40, y + 36, FOLDER)


def paper(c, x, y, tilt=0.0):
    w, h = 14, 18
    cx, cy = x + w / 2, y + h / 2
    ca, sa = math.cos(tilt), math.sin(tilt)

    def rot(px, py):
        dx, dy = px - cx, py - cy
        return (cx + dx * ca - dy * sa, cy + dx * sa + dy * ca)

    c.polygon([rot(x, y), rot(x + w, y), rot(x + w, y + h), rot(x, y + h)], PAPER)
    for i in range(3):
        c.line(rot(x + 3, y + 5 + 4 * i), rot(x + w - 3, y + 5 + 4 * i), LBLUE)


def disc(c, cx, cy, r, phase):
    c.ellipse(cx, cy, r, r, DISC)
    # A light wedge that turns with the disc.
    for k in range(2):
        a0 = phase + k * math.pi
        pts = [(cx, cy)]
        for s in range(7):
            a = a0 + s * 0.12
            pts.append((cx + (r - 2) * math.cos(a), cy + (r - 2) * math.sin(a)))
        c.polygon(pts, DISCL, None)
    c.ellipse(cx, cy, r * 0.32, r * 0.32, LGREY)
    c.ellipse(cx, cy, r * 0.12, r * 0.12, T, None)


def archive(c, x, y):
    c.rect(x, y + 8, x + 40, y + 36, LBROWN)
    c.polygon([(x - 3, y + 2), (x + 43, y + 2), (x + 40, y + 8), (x, y + 8)], BROWN)
    for i in range(5):
        c.rect(x + 18, y + 10 + 5 * i, x + 22, y + 12 + 5 * i, GREY)


def flight(c, t, start, end, lift=12):
    """A sheet on an arc from start to end; t in [0, 1)."""
    x = start[0] + (end[0] - start[0]) * t
    y = start[1] + (end[1] - start[1]) * t - lift * math.sin(math.pi * t)
    paper(c, x, y, tilt=-0.6 + 1.2 * t)


def arrows(c, x, y, frame, colour):
    for i in range(3):
        on = (frame // 2 + i) % 3 == 0
        c.polygon([(x + 10 * i, y), (x + 10 * i + 6, y + 5), (x + 10 * i, y + 10)], colour if on else LGREY, None)


# ---- animations -----------------------------------------------------------

def extract(f):
    c = Canvas()
    archive(c, 14, 14)
    folder(c, 146, 16, open_=True)
    for k in range(2):
        t = ((f + k * FRAMES / 2) % FRAMES) / FRAMES
        flight(c, t, (30, 18), (158, 16))
    return c


def backup(f):
    c = Canvas()
    folder(c, 12, 16, open_=True)
    disc(c, 170, 32, 22, f * 2 * math.pi / FRAMES)
    for k in range(2):
        t = ((f + k * FRAMES / 2) % FRAMES) / FRAMES
        flight(c, t, (22, 16), (160, 20))
    return c


def compress(f):
    c = Canvas()
    # Sheets squeezed under a press plate that goes down and comes back.
    phase = (1 - math.cos(2 * math.pi * f / FRAMES)) / 2
    bottom = 54
    height = 30 - 18 * phase
    gap = height / 5
    for i in range(5):
        y = bottom - (i + 1) * gap
        c.rect(80, y, 120, y + max(gap - 1, 2), PAPER)
    plate = bottom - height - 6
    c.rect(74, plate, 126, plate + 5, DGREY)
    c.rect(97, 0, 103, plate, GREY)
    c.rect(66, bottom + 1, 134, bottom + 4, DGREY)
    arrows(c, 30, 30, f, GREEN)
    arrows(c, 142, 30, FRAMES - f, GREEN)
    return c


def repair(f):
    c = Canvas()
    disc(c, 70, 30, 24, 0.4)
    # A spanner rocking on the disc, sparks at its head.
    a = -0.9 + 0.45 * math.sin(2 * math.pi * f / FRAMES)
    px, py = 112, 44
    hx, hy = px + 34 * math.cos(a), py + 34 * math.sin(a)
    c.line((px, py), (hx, hy), DGREY, width=5)
    c.ellipse(hx, hy, 7, 7, GREY)
    c.ellipse(hx + 3 * math.cos(a), hy + 3 * math.sin(a), 3, 3, T, None)
    c.ellipse(px, py, 4, 4, DGREY)
    if f % 4 < 2:
        for k in range(4):
            s = k * math.pi / 2 + f
            c.line((86 + 6 * math.cos(s), 20 + 6 * math.sin(s)), (86 + 11 * math.cos(s), 20 + 11 * math.sin(s)), ORANGE)
    for i in range(3):
        on = (f // 3 + i) % 3 == 0
        c.rect(150 + 12 * i, 50, 158 + 12 * i, 55, GREEN if on else LGREY)
    return c


def funny_computer(f):
    c = Canvas()
    x = 70
    c.rect(x, 2, x + 60, 42, GREY)
    c.rect(x + 5, 6, x + 55, 37, SCREEN)
    c.polygon([(x + 22, 43), (x + 38, 43), (x + 44, 50), (x + 16, 50)], DGREY)
    c.rect(x - 8, 51, x + 68, 57, LGREY)
    # Eyes that look around and blink; a smile.
    look = 4 * math.sin(2 * math.pi * f / FRAMES)
    blink = f in (5, 13)
    for ex in (x + 20, x + 40):
        if blink:
            c.line((ex - 5, 18), (ex + 5, 18), GLOW, width=2)
        else:
            c.ellipse(ex, 18, 6, 7, WHITE, None)
            c.ellipse(ex + look, 19, 2.5, 3, DBLUE, None)
    for i in range(13):
        t = i / 12
        c.dot(x + 22 + 16 * t, 29 + 3 * math.sin(math.pi * t), GLOW)
        c.dot(x + 22 + 16 * t, 30 + 3 * math.sin(math.pi * t), GLOW)
    # Keys lighting up one by one.
    for i in range(8):
        c.rect(x - 4 + 9 * i, 53, x + 2 + 9 * i, 55, ORANGE if i == f % 8 else WHITE, None)
    return c


ANIMATIONS = {
    "gif_Extract": extract,
    "gif_Backup": backup,
    "gif_Compress": compress,
    "gif_Repair": repair,
    "gif_FunnyComputer": funny_computer,
}

# ---- GIF writer -------------------------------------------------------------

MIN_CODE_SIZE = 5  # 32 colours


def lzw(pixels):
    clear, eoi = 1 << MIN_CODE_SIZE, (1 << MIN_CODE_SIZE) + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {}, MIN_CODE_SIZE + 1, eoi + 1

    table, size, nxt = reset()
    emit(clear, size)
    w = pixels[0]
    for k in pixels[1:]:
        key = (w, k)
        if key in table:
            w = table[key]
            continue
        emit(w, size)
        if nxt < 4095:
            table[key] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, size, nxt = reset()
        w = k
    emit(w, size)
    emit(eoi, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(frames):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", W, H, 0xF4, 0, 0)
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for canvas in frames:
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, DELAY, 0, 0)
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data.append(MIN_CODE_SIZE)
        body = lzw(canvas.px)
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data.append(len(chunk))
            data += chunk
        data.append(0)
    data.append(0x3B)
    return bytes(data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    outdir = os.path.join(root, "src", "resources", "animations")
    os.makedirs(outdir, exist_ok=True)
    for name, draw in ANIMATIONS.items():
        path = os.path.join(outdir, name + ".gif")
        with open(path, "wb") as fh:
            fh.write(gif([draw(f) for f in range(FRAMES)]))
        print(path)


if __name__ == "__main__":
    main()

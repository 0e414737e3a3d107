#!/usr/bin/env python3
"""Draws the images of the shell windows' skins (skin/TessalyRes/) and the program's icon. Run it again after a
change; its PNG files are committed. Only the standard library: shapes are computed per pixel with 4x4
supersampling for smooth edges."""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin", "TessalyRes")
SS = 4  # samples per pixel side


def png(path, width, height, pixels):
    """Writes RGBA rows (lists of (r, g, b, a)) as an 8-bit RGBA PNG."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for r, g, b, a in pixels[y * width:(y + 1) * width]:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, path), "wb") as f:
        f.write(data)


def inside_round_rect(x, y, w, h, r):
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None at a sample point; averaged over SS x SS samples per pixel."""
    pixels = []
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shade(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if acc[3] > 0:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                               round(alpha * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def icon(size):
    """The program's icon: a blue rounded square with a white lens ring and a play mark."""
    top, bottom = (56, 132, 214), (22, 64, 128)

    def shade(x, y):
        u, v = x / size, y / size
        if not inside_round_rect(u, v, 1.0, 1.0, 0.2):
            return None
        dist = math.hypot(u - 0.5, v - 0.5)
        if 0.30 <= dist <= 0.38:
            return (255, 255, 255, 255)
        # A play triangle inside the ring.
        if u >= 0.42 and abs(v - 0.5) <= (0.66 - u) * 0.8 and u <= 0.66:
            return (255, 255, 255, 255)
        return mix(top, bottom, v) + (255,)

    return render(size, size, shade)


def button(w, h, top, bottom, border):
    def shade(x, y):
        if not inside_round_rect(x, y, w, h, 4):
            return None
        if not inside_round_rect(x - 1, y - 1, w - 2, h - 2, 3):
            return border + (255,)
        return mix(top, bottom, y / h) + (255,)

    return render(w, h, shade)


def glyph_button(size, kind, colour, back):
    """A caption button: a cross (close) or three bars (menu) on a round background when `back` is set."""

    def shade(x, y):
        c = size / 2
        ink = False
        if kind == "close":
            m = size * 0.32
            ink = seg_dist(x, y, m, m, size - m, size - m) <= 1.2 or seg_dist(x, y, size - m, m, m, size - m) <= 1.2
        else:
            for row in (0.34, 0.5, 0.66):
                ink = ink or seg_dist(x, y, size * 0.3, size * row, size * 0.7, size * row) <= 1.1
        if ink:
            return colour + (255,)
        if back and math.hypot(x - c, y - c) <= c - 0.5:
            return back + (255,)
        return None

    return render(size, size, shade)


def main():
    os.makedirs(OUT, exist_ok=True)
    png("icon.png", 64, 64, icon(64))
    png("btn_normal.png", 96, 30, button(96, 30, (72, 146, 222), (40, 100, 176), (30, 80, 150)))
    png("btn_hot.png", 96, 30, button(96, 30, (96, 168, 236), (56, 122, 198), (30, 80, 150)))
    png("btn_pushed.png", 96, 30, button(96, 30, (36, 92, 160), (52, 116, 190), (20, 60, 120)))
    png("btn_disabled.png", 96, 30, button(96, 30, (200, 204, 210), (180, 184, 190), (160, 164, 170)))
    for name, kind in (("close", "close"), ("menu", "menu")):
        png(name + "_normal.png", 24, 24, glyph_button(24, kind, (90, 100, 112), None))
        png(name + "_hot.png", 24, 24, glyph_button(24, kind, (255, 255, 255), (200, 60, 60) if kind == "close" else (56, 132, 214)))
        png(name + "_pushed.png", 24, 24, glyph_button(24, kind, (255, 255, 255), (150, 40, 40) if kind == "close" else (30, 90, 160)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

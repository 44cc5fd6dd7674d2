#!/usr/bin/env python3
"""Draws the wizard's pictures as PNG files into this folder.

Pure Python (zlib + struct), so it runs anywhere: every picture is a function
from a point to a colour, sampled 4 x 4 times per pixel for smooth edges.
Run it again after changing a picture and commit the PNGs.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # samples per pixel side


def write_png(name, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def render(name, width, height, shader):
    """shader(x, y) -> (r, g, b, a) with a in 0..1, or None for transparent."""
    pixels = []
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shader(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c is None:
                        continue
                    r, g, b, a = c
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a <= 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)))
    write_png(name, width, height, pixels)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def over(layers):
    """First non-None colour of a list of (test, colour) pairs."""
    for hit, colour in layers:
        if hit:
            return colour
    return None


# ---- row pictures, 16 x 16 -------------------------------------------------

def cross(x, y):
    d = min(seg_dist(x, y, 4, 4, 12, 12), seg_dist(x, y, 12, 4, 4, 12))
    return (200, 30, 30, 1.0) if d < 1.6 else None


def tick(x, y):
    d = min(seg_dist(x, y, 3, 8.5, 6.5, 12), seg_dist(x, y, 6.5, 12, 13, 4))
    return (20, 150, 40, 1.0) if d < 1.6 else None


def blank(x, y):
    return None


def plus(x, y):
    d = min(seg_dist(x, y, 8, 3, 8, 13), seg_dist(x, y, 3, 8, 13, 8))
    if d < 1.9:
        return (30, 160, 50, 1.0)
    if d < 2.7:
        return (10, 90, 25, 1.0)
    return None


def arrows(frame):
    """Two curved arrows chasing each other around the centre, turned per frame."""
    turn = frame * 2 * math.pi / 23

    def shade(x, y):
        dx, dy = x - 8, y - 8
        r = math.hypot(dx, dy)
        ang = (math.atan2(dy, dx) - turn) % (2 * math.pi)
        for k in range(2):
            start = k * math.pi
            rel = (ang - start) % (2 * math.pi)
            # arc body over 120 degrees
            if rel < math.radians(120) and abs(r - 5.2) < 1.1:
                return (40, 110, 200, 1.0)
            # arrow head at the arc's end
            hx = 8 + 5.2 * math.cos(start + turn + math.radians(120))
            hy = 8 + 5.2 * math.sin(start + turn + math.radians(120))
            tx = -math.sin(start + turn + math.radians(120))
            ty = math.cos(start + turn + math.radians(120))
            ux, uy = x - hx, y - hy
            along = ux * tx + uy * ty
            across = abs(ux * (-ty) + uy * tx)
            if 0 <= along < 3.2 and across < 3.0 * (1 - along / 3.2):
                return (40, 110, 200, 1.0)
        return None

    return shade


# ---- folder, 18 x 18 ---------------------------------------------------------

def folder(x, y):
    tab = 2 <= x <= 8 and 3 <= y <= 6
    body = 1.5 <= x <= 16.5 and 5 <= y <= 15.5
    edge = body and (x < 2.5 or x > 15.5 or y < 6 or y > 14.5)
    return over([(edge, (150, 110, 20, 1.0)), (body, (240, 196, 70, 1.0)), (tab, (210, 160, 40, 1.0))])


# ---- brand banner, 506 x 67 ---------------------------------------------------

GLYPHS = {  # 5 x 7 letters of the product name
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
}


def text_hit(x, y, text, left, top, cell):
    col = int((x - left) // cell)
    row = int((y - top) // cell)
    if row < 0 or row >= 7 or col < 0:
        return False
    letter, gx = divmod(col, 6)
    if letter >= len(text) or gx >= 5:
        return False
    return GLYPHS[text[letter]][row][gx] == "1"


CHART = [(20, 52), (60, 40), (95, 46), (135, 28), (170, 34), (210, 16), (250, 22)]


def banner(x, y):
    if text_hit(x, y, "VANTIQO", 286, 16, 5):
        return (255, 255, 255, 1.0)
    if any(seg_dist(x, y, *CHART[i], *CHART[i + 1]) < 2.2 for i in range(len(CHART) - 1)):
        return (120, 230, 120, 1.0)
    for i, (bx, by) in enumerate(CHART):
        if abs(x - bx) < 6 and by + 6 < y < 62:
            return (90, 150, 230, 0.55)
    if 10 <= y <= 62 and abs(x - 270) < 1:
        return (255, 255, 255, 0.4)
    t = x / 506
    return (int(10 + 20 * t), int(30 + 40 * t), int(90 + 80 * t), 1.0)


# ---- left picture, 85 x 200 -------------------------------------------------

def left_picture(x, y):
    for i in range(6):
        top = 190 - (i + 1) * 26
        bx = 8 + i * 12.5
        if bx <= x <= bx + 9 and top <= y <= 190:
            g = 120 + i * 20
            return (40, g, 230, 0.85)
    if abs(y - 193) < 1.2 and 4 < x < 82:
        return (255, 255, 255, 0.7)
    return None


# ---- new program icon, 124 x 116 -------------------------------------------

def new_icon(x, y):
    cx, cy = 62, 58
    r = math.hypot(x - cx, y - cy)
    if text_hit(x, y, "V", 47, 34, 6):
        return (255, 255, 255, 1.0)
    if r < 50:
        shade = 1 - r / 80
        return (int(20 * shade), int(80 * shade + 40), int(200 * shade + 40), 1.0)
    if r < 54:
        return (230, 180, 40, 1.0)
    return None


def main():
    render("cross.png", 16, 16, cross)
    render("tick.png", 16, 16, tick)
    render("blank.png", 16, 16, blank)
    render("plus.png", 16, 16, plus)
    for frame in range(23):
        render("arrows_%02d.png" % (frame + 3), 16, 16, arrows(frame))
    render("folder.png", 18, 18, folder)
    render("banner.png", 506, 67, banner)
    render("left.png", 85, 200, left_picture)
    render("new_icon.png", 124, 116, new_icon)


if __name__ == "__main__":
    main()

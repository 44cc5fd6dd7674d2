#!/usr/bin/env python3
"""Writes vantiqo.ico: a white "V" on a rounded teal square at 16, 32 and 48
pixels (32-bit images with an AND mask, which every Windows version reads).

    python3 resources/windows/make_icon.py resources/windows/vantiqo.ico
"""
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 4  # per axis, for smooth edges


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def coverage(x, y):
    """(square, letter) coverage of a point in the unit square, y downwards."""
    r = 0.2
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    square = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 <= r
    stroke = 0.085
    letter = (distance_to_segment(x, y, 0.25, 0.24, 0.5, 0.78) <= stroke or
              distance_to_segment(x, y, 0.75, 0.24, 0.5, 0.78) <= stroke)
    return square, letter


def image(size):
    teal = (0x1b, 0x6f, 0x86)
    white = (0xff, 0xff, 0xff)
    rows = []
    mask_rows = []
    for row in range(size - 1, -1, -1):  # bottom-up
        pixels = bytearray()
        mask_bits = []
        for col in range(size):
            sq = le = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    s, l = coverage((col + (sx + 0.5) / SAMPLES) / size, (row + (sy + 0.5) / SAMPLES) / size)
                    sq += s
                    le += l and s
            n = SAMPLES * SAMPLES
            alpha = round(255 * sq / n)
            mix = le / sq if sq else 0
            rgb = [round(teal[i] * (1 - mix) + white[i] * mix) for i in range(3)]
            pixels += bytes((rgb[2], rgb[1], rgb[0], alpha))
            mask_bits.append(0 if alpha else 1)
        rows.append(bytes(pixels))
        mask = bytearray((size + 31) // 32 * 4)
        for i, bit in enumerate(mask_bits):
            if bit:
                mask[i // 8] |= 0x80 >> (i % 8)
        mask_rows.append(bytes(mask))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask_rows)


def main():
    images = [image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

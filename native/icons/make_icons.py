#!/usr/bin/env python3
"""Draws the application icon (a white map pin on a blue rounded square) at every
size the bundle needs, and the 32 x 32 RGBA picture the windows use by default.

Run from this folder; writes the PNG/ICO/ICNS files here and the default window
icon's bytes to ../src/config/default_icon.inc. Needs only the standard library."""
import math
import struct
import zlib

SUPERSAMPLE = 4


def inside_pin(x, y):
    """Pin: a disc above a point, with a hole; coordinates in 0..1."""
    cx, cy, r = 0.5, 0.42, 0.22
    d = math.hypot(x - cx, y - cy)
    if d <= 0.085:
        return False
    if d <= r:
        return True
    # The tapering point below the disc, from the disc's tangents down to (0.5, 0.84).
    tip_y, y0 = 0.84, cy + 0.08
    if y0 <= y <= tip_y:
        half = math.sqrt(r * r - 0.08 * 0.08) * (tip_y - y) / (tip_y - y0)
        return abs(x - cx) <= half
    return False


def inside_square(x, y):
    radius, lo, hi = 0.2, 0.03, 0.97
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    nx = min(max(x, lo + radius), hi - radius)
    ny = min(max(y, lo + radius), hi - radius)
    return math.hypot(x - nx, y - ny) <= radius


def pixel(size, px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = (px + (sx + 0.5) / n) / size
            y = (py + (sy + 0.5) / n) / size
            if not inside_square(x, y):
                continue
            if inside_pin(x, y):
                rgb = (255, 255, 255)
            else:
                t = y  # top to bottom: deep blue to lighter blue
                rgb = (int(15 + 12 * t), int(76 + 35 * t), int(129 + 52 * t))
            acc[0] += rgb[0]
            acc[1] += rgb[1]
            acc[2] += rgb[2]
            acc[3] += 255
    samples = n * n
    alpha = acc[3] / samples
    if alpha == 0:
        return (0, 0, 0, 0)
    covered = acc[3] / 255
    return (round(acc[0] / covered), round(acc[1] / covered), round(acc[2] / covered), round(alpha))


def rgba(size):
    out = bytearray()
    for py in range(size):
        for px in range(size):
            out.extend(pixel(size, px, py))
    return bytes(out)


def png(size, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\x00" + data[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(blobs))
        blobs += blob
    return header + entries + blobs


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    pictures = {size: rgba(size) for size in (16, 32, 48, 128, 256)}
    pngs = {size: png(size, data) for size, data in pictures.items()}
    open("32x32.png", "wb").write(pngs[32])
    open("128x128.png", "wb").write(pngs[128])
    open("128x128@2x.png", "wb").write(pngs[256])
    open("icon.ico", "wb").write(ico([(s, pngs[s]) for s in (16, 32, 48, 256)]))
    open("icon.icns", "wb").write(icns([(b"ic07", pngs[128]), (b"ic08", pngs[256])]))
    data = pictures[32]
    lines = [", ".join(str(b) for b in data[i:i + 16]) + "," for i in range(0, len(data), 16)]
    with open("../src/config/default_icon.inc", "w") as out:
        out.write("// 32 x 32 RGBA, rows top to bottom: the picture of icons/32x32.png.\n")
        out.write("// Written by icons/make_icons.py; do not edit.\n")
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

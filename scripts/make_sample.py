#!/usr/bin/env python3
"""Draws the bundled sample, samples/orvane.png: a soft-edged ring in a colour gradient on a
transparent ground (8-bit RGBA, 96 x 64), so that drawing it shows alpha blending."""
import math
import struct
import sys
import zlib

W, H = 96, 64


def pixel(x, y):
    cx, cy = W / 2, H / 2
    r = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    # A ring between radii 16 and 28, with a soft 3-pixel edge on each side.
    edge = min(r - 16, 28 - r)
    alpha = max(0.0, min(1.0, (edge + 1.5) / 3))
    t = x / (W - 1)
    red = int(40 + 200 * t)
    green = int(90 + 120 * (y / (H - 1)))
    blue = int(230 - 180 * t)
    return red, green, blue, int(round(255 * alpha))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main(path):
    raw = bytearray()
    for y in range(H):
        raw.append(0)
        for x in range(W):
            raw.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"tEXt", b"Software\x00Orvane sample")
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/orvane.png")

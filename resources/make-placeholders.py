#!/usr/bin/env python3
"""Draws the placeholder images that stand in for artwork not made yet.

Run it from anywhere; it rewrites the PNG files beside this script. The build
only embeds the committed files, so this is needed again only to change them.

PlusCrossButton-48x48.png: an orange plus on a dark square, with a white block
in its bottom-left corner so that a flipped or cropped drawing shows.
"""
import os
import struct
import zlib

SIZE = 48
DARK = (40, 40, 40, 255)
ORANGE = (255, 140, 0, 255)
WHITE = (255, 255, 255, 255)


def plus_cross_pixel(x, y):
    """Colour of pixel (x, y), y counted from the top row."""
    if x < 6 and y >= SIZE - 6:
        return WHITE
    in_bar = 20 <= x < 28 and 8 <= y < 40
    in_beam = 20 <= y < 28 and 8 <= x < 40
    return ORANGE if in_bar or in_beam else DARK


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "PlusCrossButton-48x48.png"), "wb") as f:
        f.write(png(SIZE, SIZE, plus_cross_pixel))


if __name__ == "__main__":
    main()

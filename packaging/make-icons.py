#!/usr/bin/env python3
"""Draws trasa's icon, a small racing map with its route, as icons/trasa.svg and PNGs of 16 to 256 pixels.

Run from anywhere; writes beside itself. Only the standard library is used, so the PNGs can be made anew
on any machine; they are committed, not made at build time.
"""
import os
import struct
import zlib

# 16 x 16 cells: X wall, . free, : gray, S start, C goal; the letters a, b, c, ... are the route's positions
# in order, painted in the route colour ramp.
MAP = [
    "XXXXXXXXXXXXXXXX",
    "X...........:.CX",
    "X.:............X",
    "X....XXXXXXX.h.X",
    "X....X:....X...X",
    "X....X.....X.g.X",
    "X.:..X.....X...X",
    "X....X..:..X.f.X",
    "X....XXXXXXX...X",
    "X...........e..X",
    "X.:............X",
    "X.........d..:.X",
    "X......c.......X",
    "XSa.b..........X",
    "X.....:........X",
    "XXXXXXXXXXXXXXXX",
]
COLOURS = {
    "X": (0, 0, 0),
    ".": (255, 255, 255),
    ":": (128, 128, 128),
    "S": (255, 0, 0),
    "C": (0, 128, 0),
}


def colour(ch):
    if "a" <= ch <= "z":
        step = ord(ch) - ord("a")
        value = 0x800080 + 12 * step  # the route ramp, packed 0x00BBGGRR
        return (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)
    return COLOURS[ch]


def write_png(path, size):
    cell = size / len(MAP)
    rows = []
    for y in range(size):
        line = bytearray([0])
        for x in range(size):
            line += bytes(colour(MAP[int(y / cell)][int(x / cell)]))
        rows.append(bytes(line))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", raw))
        out.write(chunk(b"IEND", b""))


def write_svg(path):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 16 16"'
             ' shape-rendering="crispEdges">', "<title>trasa</title>"]
    for y, row in enumerate(MAP):
        for x, ch in enumerate(row):
            r, g, b = colour(ch)
            parts.append(f'<rect x="{x}" y="{y}" width="1" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>')
    parts.append("</svg>")
    with open(path, "w") as out:
        out.write("\n".join(parts) + "\n")


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
os.makedirs(here, exist_ok=True)
write_svg(os.path.join(here, "trasa.svg"))
for size in (16, 32, 48, 64, 128, 256):
    write_png(os.path.join(here, f"trasa-{size}.png"), size)

#!/usr/bin/env python3
"""Writes finished_picture.png: the advert's 320 x 200 picture once entry 255 is green, before any
animation frame, worked out from the picture's rules alone:

- pixel (x, y) of the clip region 0..318 x 0..185 is drawn by backdrop line x + y, whose colour
  comes from a counter that starts at 0 and, after each line, wraps from 254 to 0 and counts up;
- the palette's four bands (blue up, blue to green, green to red, red down to black), entries
  254 black and 255 green 42;
- each 6-bit level shown as the nearest of 256 levels (63 is full intensity);
- the caption in row 25 from column 4, its glyphs read from the 8 x 8 console font's own
  Unicode table, everything else black.

usage: make_finished_picture.py [--font Uni2-VGA8.psf.gz] [--caption TEXT] [--show] OUTPUT.png
"""

import argparse
import gzip
import struct
import zlib

WIDTH, HEIGHT = 320, 200


def backdrop_colors(lines):
    colors, counter = [], 0
    for _ in range(lines):
        colors.append(counter)
        if counter == 254:
            counter = 0
        counter += 1
    return colors


def palette_levels(n):
    if n <= 63:
        return (0, 0, n)
    if n <= 127:
        return (0, n - 64, 127 - n)
    if n <= 191:
        return (n - 128, 191 - n, 0)
    if n <= 253:
        return (253 - n, 0, 0)
    if n == 254:
        return (0, 0, 0)
    return (0, 42, 0)


def shown(levels):
    return tuple(round(level * 255 / 63) for level in levels)


def psf1_glyphs(path):
    """The 8-row glyph of each code point the font's Unicode table names."""
    data = gzip.open(path).read()
    if data[0:2] != b"\x36\x04" or not data[2] & 2 or data[3] != 8:
        raise SystemExit(f"{path}: not an 8 x 8 PSF1 font with a Unicode table")
    count = 512 if data[2] & 1 else 256
    glyphs = [data[4 + 8 * g:12 + 8 * g] for g in range(count)]
    table, at, glyph, in_sequence = {}, 4 + 8 * count, 0, False
    while glyph < count and at + 1 < len(data):
        (code,) = struct.unpack_from("<H", data, at)
        at += 2
        if code == 0xFFFF:
            glyph, in_sequence = glyph + 1, False
        elif code == 0xFFFE:
            in_sequence = True
        elif not in_sequence:
            table.setdefault(code, glyphs[glyph])
    return table


def picture(caption, glyphs):
    palette = [shown(palette_levels(n)) for n in range(256)]
    line_color = backdrop_colors(521)
    index = [[0] * WIDTH for _ in range(HEIGHT)]
    for y in range(186):
        for x in range(319):
            index[y][x] = line_color[x + y]
    for i, character in enumerate(caption):
        glyph = glyphs[ord(character)]  # printable ASCII is the same in code page 437
        left = 8 * (4 - 1 + i)
        for row in range(8):
            for column in range(8):
                if glyph[row] & (0x80 >> column):
                    index[192 + row][left + column] = 255
    return [[palette[i] for i in row] for row in index]


def png(rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", default="/usr/share/consolefonts/Uni2-VGA8.psf.gz")
    parser.add_argument("--caption", default="     Ring KOMETA: 01/234567.")
    parser.add_argument("--show", action="store_true", help="print the caption row for a look by eye")
    parser.add_argument("output")
    args = parser.parse_args()
    rows = picture(args.caption, psf1_glyphs(args.font))

    # Samples worked out by hand from the rules, as a check on the rules' code above.
    samples = {(0, 0): (0, 0, 0), (1, 0): (0, 0, 1), (254, 0): (0, 0, 0), (255, 0): (0, 0, 1),
               (100, 100): (53, 0, 0), (200, 100): (0, 0, 46), (318, 0): (0, 0, 63), (318, 185): (4, 0, 0),
               (319, 0): (0, 0, 0), (0, 186): (0, 0, 0)}
    for (x, y), levels in samples.items():
        assert rows[y][x] == shown(levels), (x, y, rows[y][x])
    assert shown((0, 42, 0)) == (0, 170, 0) and shown((63, 63, 63)) == (255, 255, 255)

    if args.show:
        for y in range(192, 200):
            print("".join("#" if rows[y][x] != (0, 0, 0) else "." for x in range(24, 24 + 8 * len(args.caption))))
    with open(args.output, "wb") as out:
        out.write(png(rows))


if __name__ == "__main__":
    main()

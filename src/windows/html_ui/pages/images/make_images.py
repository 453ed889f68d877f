#!/usr/bin/env python3
"""Draws the page images (masthead, progress bar parts, icons, spinner, default banner).

The images are committed beside this script; run it again after changing a drawing:
    python3 make_images.py [output folder]
Standard library only: PNG through zlib, the GIF through a plain LZW coder.
"""
import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) returns (r, g, b, a) for the centre of each pixel."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x + 0.5, y + 0.5)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                  + chunk(b"IEND", b""))


def smooth(coverage):
    """Anti-aliased shape: coverage(x, y) -> colour or None, averaged over sub-pixels."""
    def pixel(x, y):
        total = [0.0, 0.0, 0.0, 0.0]
        n = SUPERSAMPLE
        for i in range(n):
            for j in range(n):
                colour = coverage(x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n)
                if colour is not None:
                    r, g, b, a = colour
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
        if total[3] == 0:
            return (0, 0, 0, 0)
        return (total[0] / total[3], total[1] / total[3], total[2] / total[3], total[3] / (n * n))
    return pixel


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def gradient(top, bottom, height):
    return lambda x, y: mix(top, bottom, y / height) + (255,)


def round_cap(left, colour_top, colour_bottom, height, width):
    """The left (or mirrored right) end of a bar: rounded corners of the cap's width."""
    radius = float(width)

    def shape(x, y):
        across = x if left else width - x
        cy = radius if y < radius else (height - radius if y > height - radius else y)
        if across < radius and math.hypot(across - radius, y - cy) > radius:
            return None
        return mix(colour_top, colour_bottom, y / height) + (255,)
    return smooth(shape)


def circle_icon(colour, glyph):
    size = 32

    def shape(x, y):
        d = math.hypot(x - 16, y - 16)
        if d > 15:
            return None
        if glyph(x, y):
            return (255, 255, 255, 255)
        shade = mix(colour, tuple(c * 0.75 for c in colour), y / size)
        return shade + (255,)
    return smooth(shape)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def cross(x, y):
    return (segment_distance(x, y, 10, 10, 22, 22) < 2.2) or (segment_distance(x, y, 22, 10, 10, 22) < 2.2)


def tick(x, y):
    return segment_distance(x, y, 9, 16.5, 14, 21.5) < 2.3 or segment_distance(x, y, 14, 21.5, 23, 11) < 2.3


def info_glyph(x, y):
    return math.hypot(x - 16, y - 9.5) < 2.2 or (14.2 <= x <= 17.8 and 13.5 <= y <= 24)


def warning_icon():
    def shape(x, y):
        # Triangle with rounded feel: apex (16, 2), base y = 29.
        if y < 2 or y > 29:
            return None
        half = (y - 2) * 15.0 / 27.0
        if abs(x - 16) > half:
            return None
        if (14.4 <= x <= 17.6 and 10 <= y <= 21) or math.hypot(x - 16, y - 25) < 1.9:
            return (40, 30, 0, 255)
        return mix((255, 214, 64), (236, 164, 0), y / 32.0) + (255,)
    return smooth(shape)


def logo():
    """The masthead's left part: a stylised feather on the masthead gradient."""
    width, height = 76, 64
    background = gradient((250, 252, 255), (222, 232, 244), height)

    def feather(x, y):
        # A leaf shape along a diagonal spine from (20, 54) to (58, 10).
        ax, ay, bx, by = 20.0, 54.0, 58.0, 10.0
        length = math.hypot(bx - ax, by - ay)
        ux, uy = (bx - ax) / length, (by - ay) / length
        t = ((x - ax) * ux + (y - ay) * uy) / length
        side = (x - ax) * -uy + (y - ay) * ux
        if 0.0 <= t <= 1.0:
            if abs(side) < 1.1:
                return (255, 255, 255, 255)
            width_here = 11.0 * math.sin(math.pi * min(1.0, max(0.0, (t - 0.12) / 0.88)))
            if t > 0.12 and abs(side) < width_here:
                return mix((37, 99, 176), (22, 54, 92), t) + (255,)
        if t < 0.14 and abs(side) < 1.4 and t > -0.05:
            return (22, 54, 92, 255)
        return None

    shape = smooth(feather)

    def pixel(x, y):
        top = shape(x, y)
        below = background(x, y)
        alpha = top[3] / 255.0
        return tuple(below[i] * (1 - alpha) + top[i] * alpha for i in range(3)) + (255,)
    return width, height, pixel


def banner():
    width, height = 456, 130

    def pixel(x, y):
        base = mix((22, 54, 92), (37, 99, 176), x / width)
        # Soft diagonal bands.
        wave = 0.5 + 0.5 * math.sin((x * 0.9 + y * 1.6) / 38.0)
        glow = math.exp(-((x - 360) ** 2 + (y - 40) ** 2) / 9000.0)
        colour = mix(base, (120, 170, 230), 0.18 * wave + 0.45 * glow)
        return colour + (255,)
    return width, height, pixel


def gif(path, size, frames, palette, delay_cs):
    """Writes an animated GIF (looping); frames are lists of palette indexes, row by row."""
    bits = max(2, (len(palette) - 1).bit_length())
    table = list(palette) + [(255, 255, 255)] * ((1 << bits) - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0)
    for r, g, b in table:
        out += bytes((r, g, b))
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        out += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x08 | 0x01, delay_cs, 0, 0)  # restore, transparent 0
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        out += bytes((bits,)) + sub_blocks(lzw_uncompressed(frame, bits))
    out += b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


def lzw_uncompressed(indexes, minimum):
    """LZW codes that never grow the table: a clear code before the code width would change."""
    clear, end = 1 << minimum, (1 << minimum) + 1
    width = minimum + 1
    room = (1 << width) - (end + 1) - 1
    codes = [clear]
    run = 0
    for index in indexes:
        if run == room:
            codes.append(clear)
            run = 0
        codes.append(index)
        run += 1
    codes.append(end)
    data, accumulator, count = bytearray(), 0, 0
    for code in codes:
        accumulator |= code << count
        count += width
        while count >= 8:
            data.append(accumulator & 0xFF)
            accumulator >>= 8
            count -= 8
    if count:
        data.append(accumulator)
    return bytes(data)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes((len(piece),)) + piece
    return bytes(out) + b"\x00"


def loader(path):
    size, count = 32, 8
    # Index 0 transparent; 1..8 from light to the full colour.
    palette = [(255, 255, 255)] + [mix((214, 226, 242), (37, 99, 176), i / 7.0) for i in range(8)]
    palette = [tuple(int(round(c)) for c in colour) for colour in palette]
    frames = []
    for frame in range(count):
        pixels = []
        for y in range(size):
            for x in range(size):
                index = 0
                for dot in range(count):
                    angle = 2 * math.pi * dot / count
                    cx, cy = 16 + 11 * math.sin(angle), 16 - 11 * math.cos(angle)
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= 3.3:
                        index = 1 + (dot - frame) % count
                pixels.append(index)
        frames.append(pixels)
    gif(path, size, frames, palette, 10)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)

    def name(file):
        return os.path.join(folder, file)

    width, height, pixel = logo()
    png(name("masthead_left.png"), width, height, pixel)
    png(name("masthead_fill.png"), 1, 64, gradient((250, 252, 255), (222, 232, 244), 64))
    grey = ((236, 239, 243), (206, 212, 220))
    blue = ((92, 160, 232), (30, 96, 176))
    for part, colours in (("bg", grey), ("fg", blue)):
        png(name("progress_%s_left.png" % part), 4, 16, round_cap(True, colours[0], colours[1], 16, 4))
        png(name("progress_%s_right.png" % part), 4, 16, round_cap(False, colours[0], colours[1], 16, 4))
        png(name("progress_%s_fill.png" % part), 1, 16, gradient(colours[0], colours[1], 16))
    png(name("error.png"), 32, 32, circle_icon((214, 48, 49), cross))
    png(name("info.png"), 32, 32, circle_icon((37, 110, 196), info_glyph))
    png(name("check.png"), 32, 32, circle_icon((46, 160, 67), tick))
    png(name("warning32.png"), 32, 32, warning_icon())
    width, height, pixel = banner()
    png(name("banner.png"), width, height, pixel)
    loader(name("loader.gif"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the instructions page's logo (GIF89a, 200 x 50) and the program icon (ICO, 16 to 256
pixels in full colour) into resources/, and the desktop's icons (PNG, 32 to 256 pixels) into
dist/linux/icons/. Standard library only; the pictures it draws are kept with the source, so it runs
only when they are to change.

Usage: resources/make_help_pictures.py [SOURCE_DIR]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

NAVY = (0x1F, 0x3A, 0x5F)
BAND = (0x9F, 0xAC, 0xBC)  # the page's side band, so logo and page match
WHITE = (0xFF, 0xFF, 0xFF)
SUPERSAMPLE = 4


# --- drawing: strokes and discs rendered with supersampling into coverage maps -------------

class Canvas:
    """Coverage (0..1) of one ink over a width x height picture."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.samples = bytearray(width * height * SUPERSAMPLE * SUPERSAMPLE)

    def _mark(self, x0, y0, x1, y1, inside):
        n = SUPERSAMPLE
        sw, sh = self.width * n, self.height * n
        for sy in range(max(0, int(y0 * n)), min(sh, int(math.ceil(y1 * n)) + 1)):
            y = (sy + 0.5) / n
            row = sy * sw
            for sx in range(max(0, int(x0 * n)), min(sw, int(math.ceil(x1 * n)) + 1)):
                if inside((sx + 0.5) / n, y):
                    self.samples[row + sx] = 1

    def segment(self, a, b, width):
        """A stroke with round caps from point a to point b."""
        r = width / 2
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-12

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            return px * px + py * py <= r * r

        self._mark(min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r, inside)

    def polyline(self, points, width):
        for a, b in zip(points, points[1:]):
            self.segment(a, b, width)

    def disc(self, centre, radius):
        cx, cy = centre
        self._mark(cx - radius, cy - radius, cx + radius, cy + radius,
                   lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius)

    def rounded_rect(self, x0, y0, x1, y1, radius):
        def inside(x, y):
            qx = max(x0 + radius - x, 0.0, x - (x1 - radius))
            qy = max(y0 + radius - y, 0.0, y - (y1 - radius))
            return qx * qx + qy * qy <= radius * radius
        self._mark(x0, y0, x1, y1, inside)

    def coverage(self, x, y):
        n = SUPERSAMPLE
        sw = self.width * n
        total = 0
        for sy in range(y * n, y * n + n):
            total += sum(self.samples[sy * sw + x * n: sy * sw + x * n + n])
        return total / (n * n)


def arc(cx, cy, r, start, end, steps=24):
    """Points on a circle (y up), from angle start to end in degrees."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


# A small geometric stroke font: x-height 1, cap height 1.4, y up from the baseline.
# Each glyph is (advance, polylines, dots).
GLYPHS = {
    "B": (0.95, [[(0, 0), (0, 1.4), (0.45, 1.4)] + arc(0.45, 1.075, 0.325, 90, -90)
                 + [(0, 0.75), (0.5, 0.75)] + arc(0.5, 0.375, 0.375, 90, -90) + [(0, 0)]], []),
    "r": (0.6, [[(0, 0), (0, 1)], arc(0.55, 0.45, 0.55, 180, 90)], []),
    "e": (1.0, [[(0, 0.5), (1, 0.5)] + arc(0.5, 0.5, 0.5, 0, 320)], []),
    "n": (0.9, [[(0, 0), (0, 1)], arc(0.45, 0.5, 0.45, 180, 0) + [(0.9, 0)]], []),
    "w": (1.2, [[(0, 1), (0.3, 0), (0.6, 0.8), (0.9, 0), (1.2, 1)]], []),
    "i": (0.0, [[(0, 0), (0, 1)]], [(0, 1.38)]),
    "c": (0.9, [arc(0.5, 0.5, 0.5, 45, 315)], []),
    "k": (0.8, [[(0, 0), (0, 1.4)], [(0.75, 1), (0, 0.35)], [(0.25, 0.55), (0.8, 0)]], []),
}


def draw_text(canvas, text, left, baseline, size, stroke, gap):
    """Draws `text`; `size` is the x-height in pixels. Returns the right end."""
    x = left
    for letter in text:
        advance, lines, dots = GLYPHS[letter]
        def place(p):
            return (x + p[0] * size, baseline - p[1] * size)
        for line in lines:
            canvas.polyline([place(p) for p in line], stroke)
        for dot in dots:
            canvas.disc(place(dot), stroke * 0.75)
        x += (advance + gap) * size
    return x - gap * size


def blend(under, over, amount):
    return tuple(round(u + (o - u) * amount) for u, o in zip(under, over))


# --- the logo: GIF89a with its own LZW encoder ---------------------------------------------

def lzw_encode(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bits = bit_count = 0

    def emit(code, size):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = reset()
    emit(clear, size)
    word = bytes([indices[0]])
    for index in indices[1:]:
        longer = word + bytes([index])
        if longer in table:
            word = longer
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The decoder adds its entries one code later, so widen once it would need to.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = reset()
        word = bytes([index])
    emit(table[word], size)
    emit(end, size)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(width, height, pixels):
    """pixels: rows of RGB tuples; at most 256 distinct colours."""
    palette = sorted({p for row in pixels for p in row})
    if len(palette) > 256:
        raise ValueError("too many colours for a GIF")
    depth = max(1, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << depth) - len(palette))
    lookup = {colour: i for i, colour in enumerate(palette)}
    indices = bytes(lookup[p] for row in pixels for p in row)
    min_code_size = max(2, depth)
    data = lzw_encode(indices, min_code_size)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (depth - 1), 0, 0)
            + b"".join(bytes(c) for c in palette)
            + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + bytes([min_code_size]) + blocks + b"\x00" + b";")


def logo():
    width, height = 200, 50
    text = Canvas(width, height)
    right = draw_text(text, "Brenwick", left=14, baseline=36, size=19, stroke=3.2, gap=0.36)
    rule = Canvas(width, height)
    rule.rounded_rect(14, 41, right + 1.6, 44, 1.5)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = blend(WHITE, BAND, round(rule.coverage(x, y) * 8) / 8)
            row.append(blend(colour, NAVY, round(text.coverage(x, y) * 16) / 16))
        rows.append(row)
    return gif(width, height, rows)


# --- the icon: a five-pin MIDI socket on a navy tile, drawn on a 32-unit grid ------------------

ICON_GRID = 32
PIN = (0x10, 0x18, 0x24)
# Each size drawn for itself, so that none is scaled blurry: the small ones for title bars and
# lists, 256 for Explorer's large views and high-DPI screens.
WINDOWS_ICON_SIZES = (16, 24, 32, 48, 64, 256)


def icon_picture(size):
    """Colour and tile coverage of each pixel, rows top-down, for a size x size icon."""
    s = size / ICON_GRID
    tile = Canvas(size, size)
    tile.rounded_rect(1 * s, 1 * s, 31 * s, 31 * s, 6 * s)
    body = Canvas(size, size)
    body.disc((16 * s, 16 * s), 11 * s)
    hole = Canvas(size, size)
    hole.disc((16 * s, 16 * s), 8.6 * s)
    pins = Canvas(size, size)
    for angle in (0, 45, 90, 135, 180):
        a = math.radians(angle)
        pins.disc(((16 + 5.6 * math.cos(a)) * s, (17.5 - 5.6 * math.sin(a)) * s), 1.5 * s)
    pins.rounded_rect(14 * s, 24.2 * s, 18 * s, 27 * s, 0.8 * s)

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            colour = NAVY
            colour = blend(colour, WHITE, body.coverage(x, y))
            colour = blend(colour, BAND, hole.coverage(x, y))
            colour = blend(colour, PIN, pins.coverage(x, y))
            row.append((colour, tile.coverage(x, y)))
        rows.append(row)
    return rows


def rgba(size):
    return [[colour + (round(cover * 255),) for colour, cover in row]
            for row in icon_picture(size)]


def ico_bitmap(rows):
    """A 32-bit image with alpha, bottom-up, and the 1-bit mask older readers use."""
    size = len(rows)
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = b"".join(
        bytes(sum((row[x + bit][3] < 128) << (7 - bit) for bit in range(8) if x + bit < size)
              for x in range(0, size, 8)).ljust(stride, b"\x00")
        for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    return header + xor + mask


def ico(sizes):
    """One image per size; 256 as PNG, as Windows stores it, the rest as bitmaps."""
    images = [png(rgba(size)) if size >= 256 else ico_bitmap(rgba(size)) for size in sizes]
    offset = 6 + 16 * len(sizes)
    directory = b""
    for size, image in zip(sizes, images):
        # A width or height of 256 is stored as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                                 offset)
        offset += len(image)
    return struct.pack("<HHH", 0, 1, len(sizes)) + directory + b"".join(images)


def png(rows):
    """rows: top-down rows of RGBA tuples."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_png(size):
    """The desktop's icon, drawn as the program's own at each size."""
    return png(rgba(size))


DESKTOP_ICON_SIZES = (32, 48, 64, 128, 256)


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    resources, icons = root / "resources", root / "dist" / "linux" / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    (resources / "brenwick_logo.gif").write_bytes(logo())
    (resources / "icon_128.ico").write_bytes(ico(WINDOWS_ICON_SIZES))
    for size in DESKTOP_ICON_SIZES:
        (icons / f"tessaro-updater-{size}.png").write_bytes(icon_png(size))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws Zafirel's icon and toolbar images and writes them beside this script.

    python3 draw-images.py                 # rewrite Zafirel.ico, Toolbar.bmp, ToolbarMask.bmp
    python3 draw-images.py --preview DIR   # also write enlarged PNG previews into DIR

Standard library only, and deterministic: the same script always writes the same bytes,
so a changed image shows up as a changed file in review.
"""

import argparse
import os
import struct
import zlib

# ---------------------------------------------------------------------------------------------
# Canvas and drawing primitives. A pixel is None (transparent) or an (r, g, b, a) tuple.
# ---------------------------------------------------------------------------------------------

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
DARK_GREY = (64, 64, 64, 255)
GREY = (128, 128, 128, 255)
LIGHT_GREY = (192, 192, 192, 255)
NAVY = (0, 0, 128, 255)
BLUE = (0, 90, 200, 255)
YELLOW = (255, 220, 90, 255)
DARK_YELLOW = (170, 120, 0, 255)
RED = (200, 0, 0, 255)
GREEN = (0, 140, 40, 255)
DARK_GREEN = (0, 80, 20, 255)


def lerp_colour(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[None] * width for _ in range(height)]

    def get(self, x, y):
        return self.pixels[y][x]

    def put(self, x, y, colour):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        if colour is None or colour[3] == 255:
            self.pixels[y][x] = colour
        else:
            self.pixels[y][x] = blend_over(colour, self.pixels[y][x])

    def hline(self, x0, x1, y, colour):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            self.put(x, y, colour)

    def vline(self, x, y0, y1, colour):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.put(x0, y0, colour)
            if (x0, y0) == (x1, y1):
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, x0, y0, x1, y1, colour):
        self.hline(x0, x1, y0, colour)
        self.hline(x0, x1, y1, colour)
        self.vline(x0, y0, y1, colour)
        self.vline(x1, y0, y1, colour)

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            self.hline(x0, x1, y, colour)

    def framed(self, x0, y0, x1, y1, border, inside):
        self.fill(x0, y0, x1, y1, inside)
        self.rect(x0, y0, x1, y1, border)

    def points(self, coords, colour):
        for x, y in coords:
            self.put(x, y, colour)

    def shape(self, inside, colour):
        """Paints every pixel whose centre satisfies inside(x, y); colour may be a function of (x, y)."""
        for py in range(self.height):
            for px in range(self.width):
                cx, cy = px + 0.5, py + 0.5
                if inside(cx, cy):
                    self.put(px, py, colour(cx, cy) if callable(colour) else colour)

    def disc(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r_outer, r_inner, colour):
        def inside(x, y):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            return r_inner * r_inner < d2 <= r_outer * r_outer

        self.shape(inside, colour)

    def stroke(self, x0, y0, x1, y1, width, colour):
        """A straight stroke with round ends, in continuous coordinates."""
        half = width / 2.0

        def inside(x, y):
            return distance_to_segment(x, y, x0, y0, x1, y1) <= half

        self.shape(inside, colour)

    def blit(self, other, dx, dy):
        for y in range(other.height):
            for x in range(other.width):
                if other.pixels[y][x] is not None:
                    self.put(x + dx, y + dy, other.pixels[y][x])


def blend_over(top, bottom):
    if bottom is None:
        return top
    ta, ba = top[3] / 255.0, bottom[3] / 255.0
    out_a = ta + ba * (1 - ta)
    if out_a == 0:
        return None
    rgb = tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / out_a for i in range(3))
    return tuple(int(round(c)) for c in rgb) + (int(round(out_a * 255)),)


def distance_to_segment(px, py, x0, y0, x1, y1):
    vx, vy = x1 - x0, y1 - y0
    length2 = vx * vx + vy * vy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * vx + (py - y0) * vy) / length2))
    qx, qy = x0 + t * vx, y0 + t * vy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def downsample(big, factor):
    """Box-filters a supersampled canvas: the anti-aliased edges of the icon come from here."""
    small = Canvas(big.width // factor, big.height // factor)
    n = factor * factor
    for y in range(small.height):
        for x in range(small.width):
            sums = [0.0, 0.0, 0.0]
            alpha = 0.0
            for sy in range(factor):
                for sx in range(factor):
                    p = big.pixels[y * factor + sy][x * factor + sx]
                    if p is None:
                        continue
                    a = p[3]
                    alpha += a
                    for i in range(3):
                        sums[i] += p[i] * a
            if alpha == 0:
                continue
            rgb = tuple(int(round(s / alpha)) for s in sums)
            small.pixels[y][x] = rgb + (int(round(alpha / n)),)
    return small


# ---------------------------------------------------------------------------------------------
# The application icon: a globe of meridians and parallels with a magnifier at its centre.
# ---------------------------------------------------------------------------------------------

MAGENTA = (225, 0, 200, 255)
SKY = (70, 175, 255, 255)
SEA_TOP = (253, 236, 252, 255)
SEA_BOTTOM = (228, 244, 255, 255)
LENS_RIM = (45, 45, 70, 255)
GLASS = (205, 235, 255, 150)
HANDLE = (60, 40, 30, 255)


# Lengths in pixels of the finished image. Straight grid lines sit on pixel centres, whole pixels apart,
# so they stay crisp; the 16 x 16 image keeps fewer of them and no glint.
ICON_GEOMETRY = {
    32: dict(centre=15.5, radius=14.5, outline=2.0, grid=1.1,
             meridians=(0, 7, 12), parallels=(0, 7, -7, 12, -12),
             lens=6.2, rim=1.9, handle_width=3.4, handle_end=29.2, glint=True),
    16: dict(centre=7.5, radius=7.0, outline=1.2, grid=1.0, meridians=(0, 4), parallels=(0, 4, -4),
             lens=3.4, rim=1.1, handle_width=2.2, handle_end=15.0, glint=False),
}


def draw_icon(size):
    factor = 8
    big = Canvas(size * factor, size * factor)
    g = ICON_GEOMETRY[size]
    cx = cy = g["centre"] * factor
    radius = g["radius"] * factor
    grid = g["grid"] * factor
    top, bottom = cy - radius, cy + radius

    def shade(_, y):
        return lerp_colour(MAGENTA, SKY, (y - top) / (bottom - top))

    def sea(_, y):
        return lerp_colour(SEA_TOP, SEA_BOTTOM, (y - top) / (bottom - top))

    big.disc(cx, cy, radius, sea)

    # Meridians seen from above the equator: ellipses as wide as their offset at the equator.
    for offset in g["meridians"]:
        a = offset * factor

        def on_meridian(x, y, a=a):
            if a == 0:
                return abs(x - cx) <= grid / 2 and abs(y - cy) <= radius
            dx = (x - cx) / a
            dy = (y - cy) / radius
            d = (dx * dx + dy * dy) ** 0.5
            # Distance from the ellipse, scaled to pixels along the narrow axis.
            return abs(d - 1.0) * a <= grid / 2

        big.shape(on_meridian, shade)

    for offset in g["parallels"]:
        y = cy + offset * factor
        big.shape(lambda px, py, y=y: abs(py - y) <= grid / 2, shade)

    # Keep the grid on the sphere: clear everything outside it, then paint the rim.
    big.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 > radius * radius, None)
    big.ring(cx, cy, radius, radius - g["outline"] * factor, shade)

    draw_magnifier(big, cx, cy, factor, g)
    return downsample(big, factor)


def draw_magnifier(big, cx, cy, factor, g):
    lens, rim = g["lens"] * factor, g["rim"] * factor
    start = (lens - rim / 2) * 0.7071  # the handle leaves the rim towards the lower right
    end = g["handle_end"] * factor
    big.stroke(cx + start, cy + start, end, end, g["handle_width"] * factor, HANDLE)
    big.disc(cx, cy, lens - rim, GLASS)
    big.ring(cx, cy, lens, lens - rim, LENS_RIM)
    if g["glint"]:
        # A glint on the glass, up and to the left, where light from the window falls.
        glint_r = lens - rim - 1.3 * factor

        def glint(x, y):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            near_left_top = x < cx - 0.5 * factor and y < cy - 0.5 * factor
            return abs(d - glint_r) <= 0.6 * factor and near_left_top

        big.shape(glint, WHITE)


# ---------------------------------------------------------------------------------------------
# Toolbar images, 16 x 16 each, crisp pixels (the mask is one bit deep anyway).
# ---------------------------------------------------------------------------------------------


def page(c, x0, y0, x1, y1, fold, paper=WHITE, ink=BLACK):
    """A sheet with its top right corner folded down by `fold` pixels."""
    c.fill(x0, y0, x1, y1, paper)
    corner = x1 - fold
    for y in range(y0, y0 + fold):
        for x in range(corner + 1, x1 + 1):
            if x - corner > y - y0:
                c.put(x, y, None)
    c.hline(x0, corner, y0, ink)
    c.vline(x0, y0, y1, ink)
    c.hline(x0, x1, y1, ink)
    c.vline(x1, y0 + fold, y1, ink)
    c.line(corner, y0, x1, y0 + fold, ink)
    c.vline(corner, y0, y0 + fold, ink)
    c.hline(corner, x1, y0 + fold, ink)


def img_open_folder():
    c = Canvas(16, 16)
    # Back of the folder with its tab.
    c.framed(1, 3, 12, 13, DARK_YELLOW, YELLOW)
    c.fill(2, 2, 5, 2, DARK_YELLOW)
    c.hline(1, 1, 3, DARK_YELLOW)
    # Front flap, tipped open towards the viewer.
    flap = [(4, 7, 14), (3, 8, 13), (3, 9, 13), (2, 10, 12), (2, 11, 12), (1, 12, 11)]
    for x_left, y, x_right in flap:
        c.hline(x_left, x_right, y, (255, 240, 160, 255))
    c.line(4, 7, 15, 7, DARK_YELLOW)
    c.line(15, 7, 12, 13, DARK_YELLOW)
    c.line(4, 7, 1, 13, DARK_YELLOW)
    c.hline(1, 12, 13, DARK_YELLOW)
    return c


def img_floppy():
    c = Canvas(16, 16)
    c.framed(1, 1, 14, 14, BLACK, NAVY)
    c.put(14, 1, None)  # the clipped corner of a diskette
    c.put(13, 1, BLACK)
    c.put(14, 2, BLACK)
    c.framed(4, 1, 11, 6, BLACK, LIGHT_GREY)  # metal shutter
    c.fill(8, 2, 9, 5, DARK_GREY)
    c.framed(3, 9, 12, 14, BLACK, WHITE)  # label
    c.hline(5, 10, 11, GREY)
    return c


def img_printer():
    c = Canvas(16, 16)
    c.framed(4, 1, 11, 6, BLACK, WHITE)  # sheet going in
    c.framed(1, 6, 14, 12, BLACK, LIGHT_GREY)  # body
    c.hline(2, 13, 7, WHITE)
    c.put(12, 8, GREEN)
    c.framed(3, 10, 12, 14, BLACK, WHITE)  # sheet coming out
    c.hline(5, 10, 12, GREY)
    return c


def img_cut():
    c = Canvas(16, 16)
    # Two blades crossing at the pivot, each running on to the ring on the other side.
    c.stroke(5.5, 0.5, 10.0, 9.5, 1.7, GREY)
    c.stroke(10.5, 0.5, 6.0, 9.5, 1.7, DARK_GREY)
    c.put(8, 5, BLACK)
    for cx in (4.5, 11.5):
        c.ring(cx, 12.0, 3.2, 1.6, RED)
    return c


def img_copy():
    c = Canvas(16, 16)
    page(c, 1, 1, 9, 11, 3)
    c.hline(3, 6, 5, GREY)
    c.hline(3, 7, 7, GREY)
    page(c, 6, 4, 14, 14, 3)
    c.hline(8, 11, 8, GREY)
    c.hline(8, 12, 10, GREY)
    c.hline(8, 12, 12, GREY)
    return c


def img_paste():
    c = Canvas(16, 16)
    c.framed(1, 2, 11, 14, DARK_YELLOW, (200, 150, 60, 255))  # clipboard
    c.framed(4, 1, 8, 3, BLACK, LIGHT_GREY)  # clip
    page(c, 6, 5, 14, 15, 3)
    c.hline(8, 11, 9, GREY)
    c.hline(8, 12, 11, GREY)
    c.hline(8, 12, 13, GREY)
    return c


def img_new_page():
    c = Canvas(16, 16)
    page(c, 3, 1, 12, 14, 4)
    return c


def mirrored(c):
    out = Canvas(c.width, c.height)
    for y in range(c.height):
        out.pixels[y] = list(reversed(c.pixels[y]))
    return out


def curved_arrow(pointing_left):
    c = Canvas(16, 16)
    cx, cy = 8.0, 9.0
    # A U-turn: the right half of a thick ring with a tail at the bottom...
    c.shape(lambda x, y: x >= cx and 3.0 ** 2 < (x - cx) ** 2 + (y - cy) ** 2 <= 5.8 ** 2, BLUE)
    c.fill(4, 12, 7, 14, BLUE)
    # ...and, at its upper end, a head pointing back to the left.
    c.shape(lambda x, y: 1.0 <= x <= cx and abs(y - 4.6) <= (x - 1.0) * 0.62, NAVY)
    return c if pointing_left else mirrored(c)


def img_undo():
    return curved_arrow(pointing_left=True)


def img_redo():
    return curved_arrow(pointing_left=False)


def img_find():
    c = Canvas(16, 16)
    c.stroke(9.5, 9.5, 14.0, 14.0, 2.6, HANDLE)
    c.disc(6.5, 6.5, 4.2, (210, 235, 255, 255))
    c.ring(6.5, 6.5, 5.6, 4.2, BLACK)
    c.points([(4, 4), (4, 5), (5, 4)], WHITE)
    return c


def img_page_with_tool():
    c = Canvas(16, 16)
    # The sheet sits low and to the left so the tool can come in from the upper right.
    c.framed(1, 5, 11, 15, BLACK, WHITE)
    for y, words in ((8, ((3, 5), (7, 9))), (11, ((3, 4), (6, 8)))):
        for x0, x1 in words:
            c.hline(x0, x1, y, DARK_GREY)
    # The tool: a diagonal bar, outlined and hatched, whose tip rests on the sheet's top edge.
    def on_bar(x, y):
        across, along = x + y, y - x
        return 14 <= across <= 19 and -15 <= along <= -3

    def bar_colour(x, y):
        across, along = int(x + y), int(y - x)
        if across in (14, 19) or along in (-15, -3):
            return DARK_GREY
        return GREY if (along % 2 == 0) else LIGHT_GREY

    c.shape(on_bar, bar_colour)
    return c


def img_help():
    c = Canvas(16, 16)
    c.disc(8, 8, 7.5, NAVY)
    c.disc(8, 8, 6.5, BLUE)
    c.hline(6, 9, 3, WHITE)
    c.points([(5, 4), (5, 5), (10, 4), (10, 5), (9, 6), (8, 7), (7, 8), (7, 9), (8, 8), (8, 9)], WHITE)
    c.points([(6, 4), (9, 4), (10, 6)], WHITE)
    c.fill(7, 11, 8, 12, WHITE)
    return c


def straight_arrow(pointing_left):
    c = Canvas(16, 16)
    c.fill(6, 6, 14, 9, GREEN)
    for i in range(7):
        c.vline(1 + i, 7 - i, 8 + i, GREEN)
    c.line(7, 1, 1, 7, DARK_GREEN)
    c.line(1, 8, 7, 14, DARK_GREEN)
    c.vline(7, 1, 5, DARK_GREEN)
    c.vline(7, 10, 14, DARK_GREEN)
    c.hline(7, 14, 5, DARK_GREEN)
    c.hline(7, 14, 10, DARK_GREEN)
    c.vline(14, 5, 10, DARK_GREEN)
    return c if pointing_left else mirrored(c)


def img_back():
    return straight_arrow(pointing_left=True)


def img_forward():
    return straight_arrow(pointing_left=False)


def img_close():
    c = Canvas(16, 16)
    c.stroke(3.5, 3.5, 12.5, 12.5, 2.4, RED)
    c.stroke(12.5, 3.5, 3.5, 12.5, 2.4, RED)
    return c


def window_frame(c):
    """A dark-blue window, title bar included; returns its client box."""
    c.fill(1, 1, 14, 14, NAVY)
    return 2, 3, 13, 13


def img_tile_rows():
    c = Canvas(16, 16)
    x0, y0, x1, y1 = window_frame(c)
    c.fill(x0, y0, x1, 7, WHITE)
    c.fill(x0, 9, x1, y1, WHITE)
    return c


def img_tile_columns():
    c = Canvas(16, 16)
    x0, y0, x1, y1 = window_frame(c)
    c.fill(x0, y0, 6, y1, WHITE)
    c.fill(9, y0, x1, y1, WHITE)
    return c


def img_cascade():
    c = Canvas(16, 16)
    for step in range(3):
        x, y = 1 + 3 * step, 1 + 3 * step
        c.fill(x, y, x + 8, y + 7, NAVY)
        c.fill(x + 1, y + 2, x + 7, y + 6, WHITE)
    return c


TOOLBAR = [
    img_open_folder,  # 0
    img_floppy,  # 1
    img_printer,  # 2
    img_cut,  # 3
    img_copy,  # 4
    img_paste,  # 5
    img_new_page,  # 6
    img_undo,  # 7
    img_redo,  # 8
    img_find,  # 9
    img_page_with_tool,  # 10
    img_help,  # 11
    img_back,  # 12
    img_forward,  # 13
    img_close,  # 14
    img_tile_rows,  # 15
    img_tile_columns,  # 16
    img_cascade,  # 17
]


def draw_toolbar():
    strip = Canvas(16 * len(TOOLBAR), 16)
    for index, draw in enumerate(TOOLBAR):
        strip.blit(draw(), 16 * index, 0)
    return strip


# ---------------------------------------------------------------------------------------------
# File formats.
# ---------------------------------------------------------------------------------------------

TRANSPARENT_KEY = (255, 0, 255)


def bgra_rows_bottom_up(canvas, key=(0, 0, 0)):
    """Transparent pixels get `key` with alpha 0. Icons keep black there: where Windows draws an icon
    without its alpha channel, the AND mask clears the screen and XOR-ing black leaves it untouched."""
    out = bytearray()
    for y in reversed(range(canvas.height)):
        for x in range(canvas.width):
            p = canvas.pixels[y][x]
            if p is None or p[3] == 0:
                out += bytes((key[2], key[1], key[0], 0))
            else:
                out += bytes((p[2], p[1], p[0], p[3]))
    return bytes(out)


def mask_rows_bottom_up(canvas):
    """One bit per pixel, 1 = transparent, rows padded to 32 bits."""
    stride = ((canvas.width + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(canvas.height)):
        row = bytearray(stride)
        for x in range(canvas.width):
            p = canvas.pixels[y][x]
            if p is None or p[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def info_header(width, height, bits, image_size, colours=0):
    """BITMAPINFOHEADER, BI_RGB; a positive height means rows run bottom-up."""
    pixels_per_metre = 2835  # 72 dpi
    return struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size,
        pixels_per_metre, pixels_per_metre, colours, colours,
    )


def bmp_file(header, palette, bits):
    offset = 14 + len(header) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + palette + bits


def colour_bmp(canvas):
    pixels = bgra_rows_bottom_up(canvas, TRANSPARENT_KEY)
    return bmp_file(info_header(canvas.width, canvas.height, 32, len(pixels)), b"", pixels)


def mask_bmp(canvas):
    bits = mask_rows_bottom_up(canvas)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))  # index 0 black = opaque, 1 white = transparent
    return bmp_file(info_header(canvas.width, canvas.height, 1, len(bits), 2), palette, bits)


def ico_file(images):
    entries = bytearray()
    blobs = bytearray()
    offset = 6 + 16 * len(images)
    for canvas in images:
        xor = bgra_rows_bottom_up(canvas)
        and_mask = mask_rows_bottom_up(canvas)
        # The height in an icon's header counts the colour and the mask images together.
        blob = info_header(canvas.width, canvas.height * 2, 32, len(xor) + len(and_mask)) + xor + and_mask
        size_byte = canvas.width if canvas.width < 256 else 0
        entries += struct.pack("<BBBBHHII", size_byte, size_byte, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + bytes(entries) + bytes(blobs)


def png_file(width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    body = chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + body


def preview_png(canvas, scale, cell=None):
    """The canvas enlarged over a checkerboard, so transparency and stray pixels are visible."""
    width, height = canvas.width * scale, canvas.height * scale
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            sx, sy = x // scale, y // scale
            board = 205 if ((sx + sy) % 2) else 245
            if cell and sx % cell == 0 and x % scale == 0 and sx:
                row += bytes((255, 0, 0))
                continue
            p = canvas.pixels[sy][sx]
            a = 0 if p is None else p[3] / 255.0
            base = (board, board, board)
            if p is None:
                row += bytes(base)
            else:
                row += bytes(int(round(p[i] * a + base[i] * (1 - a))) for i in range(3))
        rows.append(row)
    return png_file(width, height, rows)


def crop(canvas, x0, x1):
    out = Canvas(x1 - x0, canvas.height)
    out.pixels = [row[x0:x1] for row in canvas.pixels]
    return out


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", metavar="DIR", help="also write enlarged PNG previews into DIR")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    icons = [draw_icon(32), draw_icon(16)]
    toolbar = draw_toolbar()

    write(os.path.join(here, "Zafirel.ico"), ico_file(icons))
    write(os.path.join(here, "Toolbar.bmp"), colour_bmp(toolbar))
    write(os.path.join(here, "ToolbarMask.bmp"), mask_bmp(toolbar))

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        write(os.path.join(args.preview, "icon32.png"), preview_png(icons[0], 16))
        write(os.path.join(args.preview, "icon16.png"), preview_png(icons[1], 16))
        write(os.path.join(args.preview, "toolbar.png"), preview_png(toolbar, 8, cell=16))
        for first, last in ((0, 8), (9, 17)):
            half = crop(toolbar, 16 * first, 16 * (last + 1))
            name = "toolbar-%d-%d.png" % (first, last)
            write(os.path.join(args.preview, name), preview_png(half, 12, cell=16))


if __name__ == "__main__":
    main()

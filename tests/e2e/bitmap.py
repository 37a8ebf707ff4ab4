"""Screen pictures where ImageMagick is not at hand (on Windows): the driver's
uncompressed 24-bit BMP files, and what the scenarios ask of a picture: how
much its pixels vary, a part of it, and in how many pixels two pictures of the
same size differ. Python 3 standard library only.
"""

import struct
from collections import Counter
from pathlib import Path

_FILE_HEADER = struct.Struct("<2sIHHI")
_INFO_HEADER = struct.Struct("<IiiHHIIiiII")


class Bitmap:
    """A picture as rows of pixels from the top, three bytes a pixel (blue, green, red)."""

    def __init__(self, width, height, rows):
        if len(rows) != height or any(len(row) != width * 3 for row in rows):
            raise ValueError(f"rows do not make a {width}x{height} picture")
        self.width, self.height, self.rows = width, height, rows

    @classmethod
    def read(cls, path):
        data = Path(path).read_bytes()
        magic, _, _, _, offset = _FILE_HEADER.unpack_from(data)
        if magic != b"BM":
            raise ValueError(f"{path} is no BMP file")
        _, width, height, _, bits, compression, *_ = _INFO_HEADER.unpack_from(data, _FILE_HEADER.size)
        if bits != 24 or compression != 0:
            raise ValueError(f"{path}: {bits} bits a pixel, compression {compression}; only 24-bit BI_RGB is read")
        stride = (width * 3 + 3) & ~3
        top_down = height < 0  # a negative height keeps the rows from the top, as the screen does
        height = abs(height)
        if len(data) < offset + stride * height:
            raise ValueError(f"{path} is cut short")
        rows = [data[offset + y * stride:offset + y * stride + width * 3] for y in range(height)]
        return cls(width, height, rows if top_down else rows[::-1])

    def write(self, path):
        stride = (self.width * 3 + 3) & ~3
        padding = bytes(stride - self.width * 3)
        pixels = b"".join(row + padding for row in reversed(self.rows))
        offset = _FILE_HEADER.size + _INFO_HEADER.size
        header = _FILE_HEADER.pack(b"BM", offset + len(pixels), 0, 0, offset)
        info = _INFO_HEADER.pack(_INFO_HEADER.size, self.width, self.height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
        Path(path).write_bytes(header + info + pixels)

    def crop(self, left, top, right, bottom):
        """The part from (left, top) up to (right, bottom), as much of it as lies in the picture."""
        left, right = max(0, left), min(self.width, right)
        top, bottom = max(0, top), min(self.height, bottom)
        if left >= right or top >= bottom:
            raise ValueError(f"the part {left},{top}-{right},{bottom} lies outside the {self.width}x{self.height} picture")
        return Bitmap(right - left, bottom - top, [row[left * 3:right * 3] for row in self.rows[top:bottom]])

    def spread(self):
        """The standard deviation of every channel value, scaled to 0..1: 0 for a picture of one colour."""
        histogram = Counter()
        for row in self.rows:
            histogram.update(row)
        count = sum(histogram.values())
        mean = sum(value * times for value, times in histogram.items()) / count
        variance = sum((value - mean) ** 2 * times for value, times in histogram.items()) / count
        return variance ** 0.5 / 255

    def differing_pixels(self, other):
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError(f"a {self.width}x{self.height} picture compared with a {other.width}x{other.height} one")
        differing = 0
        for mine, theirs in zip(self.rows, other.rows):
            if mine != theirs:
                differing += sum(mine[x:x + 3] != theirs[x:x + 3] for x in range(0, len(mine), 3))
        return differing

"""bitmap.py, read against ImageMagick where it is at hand: the pictures the
scenarios check on Windows are read by it alone, and ImageMagick is what the
same checks use under Wine."""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

from bitmap import Bitmap

# Windows has a convert.exe of its own, which converts file systems.
IMAGEMAGICK = os.name != "nt" and all(shutil.which(tool) for tool in ("convert", "compare"))


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True, timeout=60)


def imagemagick_pixels(path):
    """(x, y) -> (red, green, blue) as ImageMagick reads the file."""
    pixels = {}
    for line in run("convert", str(path), "-depth", "8", "txt:-").stdout.splitlines()[1:]:
        where, _, rest = line.partition(":")
        x, y = map(int, where.split(","))
        red, green, blue = (int(value) for value in rest.split("(")[1].split(")")[0].split(",")[:3])
        pixels[(x, y)] = (red, green, blue)
    return pixels


def our_pixels(bitmap):
    return {(x, y): (row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for y, row in enumerate(bitmap.rows)
            for x in range(bitmap.width)}


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="zafirel-bitmap-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def picture(self, name, width, height, seed):
        """A picture of varied pixels whose rows need padding when the width is not a multiple of four."""
        path = self.folder / name
        run("convert", "-seed", str(seed), "-size", f"{width}x{height}", "plasma:", "-type", "TrueColor",
            f"BMP3:{path}")
        return path


@unittest.skipUnless(IMAGEMAGICK, "ImageMagick is not here (on Windows it never is)")
class AgainstImageMagick(Scratch):
    SIZES = ((7, 5), (8, 3), (13, 9), (1, 1))

    def test_every_pixel_reads_as_imagemagick_reads_it(self):
        for width, height in self.SIZES:
            with self.subTest(size=f"{width}x{height}"):
                path = self.picture("read.bmp", width, height, width * height)
                bitmap = Bitmap.read(path)
                self.assertEqual((bitmap.width, bitmap.height), (width, height))
                self.assertEqual(our_pixels(bitmap), imagemagick_pixels(path))

    def test_a_written_picture_reads_the_same_in_imagemagick(self):
        for width, height in self.SIZES:
            with self.subTest(size=f"{width}x{height}"):
                bitmap = Bitmap.read(self.picture("source.bmp", width, height, 3))
                bitmap.write(self.folder / "written.bmp")
                self.assertEqual(imagemagick_pixels(self.folder / "written.bmp"), our_pixels(bitmap))

    def test_a_part_is_imagemagick_s_crop_cut_where_the_picture_ends(self):
        path = self.picture("whole.bmp", 13, 9, 11)
        for left, top, right, bottom in ((2, 1, 9, 6), (0, 0, 13, 9), (10, 7, 20, 20), (-3, -2, 4, 3)):
            with self.subTest(part=(left, top, right, bottom)):
                Bitmap.read(path).crop(left, top, right, bottom).write(self.folder / "ours.bmp")
                x, y = max(0, left), max(0, top)
                geometry = f"{min(13, right) - x}x{min(9, bottom) - y}+{x}+{y}"
                run("convert", str(path), "-crop", geometry, "+repage", f"BMP3:{self.folder / 'theirs.bmp'}")
                self.assertEqual(imagemagick_pixels(self.folder / "ours.bmp"),
                                 imagemagick_pixels(self.folder / "theirs.bmp"))

    def test_differing_pixels_are_imagemagick_s_count(self):
        for seeds in ((1, 1), (1, 2), (4, 9)):
            with self.subTest(seeds=seeds):
                a = self.picture("a.bmp", 13, 9, seeds[0])
                b = self.picture("b.bmp", 13, 9, seeds[1])
                out = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"], capture_output=True,
                                     text=True, timeout=60)
                expected = int(float(out.stderr.split()[0]))
                self.assertEqual(Bitmap.read(a).differing_pixels(Bitmap.read(b)), expected)

    def test_spread_is_imagemagick_s_standard_deviation(self):
        for seed in (1, 5):
            with self.subTest(seed=seed):
                path = self.picture("spread.bmp", 40, 30, seed)
                theirs = float(run("convert", str(path), "-format", "%[fx:standard_deviation]", "info:").stdout)
                self.assertAlmostEqual(Bitmap.read(path).spread(), theirs, delta=0.005)


class OnItsOwn(Scratch):
    def test_rows_kept_from_the_top_read_the_same_as_rows_from_the_bottom(self):
        rows = [bytes([10 * y + x for x in range(6)]) for y in range(3)]  # two pixels a row, rows all different
        bitmap = Bitmap(2, 3, rows)
        bitmap.write(self.folder / "bottom-up.bmp")
        data = bytearray((self.folder / "bottom-up.bmp").read_bytes())
        offset = struct.unpack_from("<I", data, 10)[0]
        stride = 8
        top_down = b"".join(data[offset + stride * y:offset + stride * (y + 1)] for y in reversed(range(3)))
        data[offset:] = top_down
        struct.pack_into("<i", data, 22, -3)
        (self.folder / "top-down.bmp").write_bytes(bytes(data))
        self.assertEqual(Bitmap.read(self.folder / "top-down.bmp").rows, rows)
        self.assertEqual(Bitmap.read(self.folder / "bottom-up.bmp").rows, rows)

    def test_a_picture_of_one_colour_has_no_spread_and_two_colours_half_apart_have_half(self):
        flat = Bitmap(4, 2, [bytes([90] * 12)] * 2)
        halves = Bitmap(2, 1, [bytes([0, 0, 0, 255, 255, 255])])
        self.assertEqual(flat.spread(), 0)
        self.assertAlmostEqual(halves.spread(), 0.5)

    def test_what_it_cannot_read_or_cut_is_refused(self):
        (self.folder / "text.bmp").write_bytes(b"not a picture at all, but long enough for the headers" * 2)
        with self.assertRaises(ValueError):
            Bitmap.read(self.folder / "text.bmp")
        with self.assertRaises(ValueError):
            Bitmap(2, 2, [bytes(6)]).crop(0, 0, 1, 1)
        with self.assertRaises(ValueError):
            Bitmap(2, 2, [bytes(6)] * 2).crop(2, 0, 4, 2)
        with self.assertRaises(ValueError):
            Bitmap(2, 2, [bytes(6)] * 2).differing_pixels(Bitmap(1, 2, [bytes(3)] * 2))


if __name__ == "__main__":
    unittest.main()

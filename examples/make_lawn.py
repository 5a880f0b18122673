#!/usr/bin/env python3
"""Draws the sample garden examples/area2.bmp (425 x 513, 24-bit BMP).

Black is everything the mower cannot drive on, green is lawn. The garden has
a house with its terrace, stepping-stone paths, a shed, round trees and
flower beds, a hedge across the lawn with one narrow passage to the lower
garden, and a corner behind the shed that only a thin strip leads to.

Only the Python standard library: python3 examples/make_lawn.py [OUTPUT]
"""

import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 425, 513  # pixels
LAWN = (40, 170, 40)      # (red, green, blue)
OBSTACLE = (0, 0, 0)


class Picture:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [[colour] * width for _ in range(height)]

    def rect(self, left, top, right, bottom, colour=OBSTACLE):
        """Fills columns left..right-1 of rows top..bottom-1."""
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.rows[y]
            for x in range(max(left, 0), min(right, self.width)):
                row[x] = colour

    def ellipse(self, cx, cy, rx, ry, colour=OBSTACLE):
        """Fills the pixels whose centres lie inside the ellipse."""
        for y in range(max(cy - ry, 0), min(cy + ry + 1, self.height)):
            for x in range(max(cx - rx, 0), min(cx + rx + 1, self.width)):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.rows[y][x] = colour

    def circle(self, cx, cy, r, colour=OBSTACLE):
        self.ellipse(cx, cy, r, r, colour)

    def bmp(self):
        """A bottom-up 24-bit BMP, rows padded to four bytes."""
        stride = (self.width * 3 + 3) // 4 * 4
        pixels = bytearray()
        for row in reversed(self.rows):
            line = bytearray()
            for red, green, blue in row:
                line += bytes((blue, green, red))
            line += bytes(stride - len(line))
            pixels += line
        header_size = 14 + 40
        file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
        info_header = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0,
                                  len(pixels), 2835, 2835, 0, 0)
        return file_header + info_header + bytes(pixels)


def garden():
    p = Picture(WIDTH, HEIGHT, LAWN)

    # The house and its terrace below it.
    p.rect(30, 30, 200, 150)
    p.rect(50, 150, 180, 190)

    # Stepping stones from the terrace down towards the hedge, and across to
    # the shed: the lawn between the stones stays open.
    for y in range(202, 330, 18):
        p.rect(108, y, 122, y + 10)
    for x in range(200, 320, 18):
        p.rect(x, 52, x + 10, 62)

    # The shed in the upper right. The strips between it and the picture's
    # top and right edges are 6 pixels wide: the corner at the top right is
    # hard to reach.
    p.rect(330, 6, 419, 80)

    # A hedge across the whole lawn, with one passage of 5 pixels to the
    # lower garden.
    p.rect(0, 340, 300, 348)
    p.rect(305, 340, WIDTH, 348)

    # Round trees.
    for cx, cy, r in ((262, 128, 18), (380, 205, 16), (60, 262, 14),
                      (70, 440, 20), (255, 455, 15), (395, 395, 12)):
        p.circle(cx, cy, r)

    # Flower beds: a long bed along the terrace, an oval and a round one in
    # the lower garden, a border along the bottom edge.
    p.rect(230, 220, 300, 246)
    p.ellipse(165, 405, 42, 16)
    p.circle(340, 470, 22)
    p.rect(120, 498, 300, 506)
    return p


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("area2.bmp")
    out.write_bytes(garden().bmp())


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the sample garden examples/area2.bmp (425 x 513, 24-bit BMP).

Black is everything the mower cannot drive on, green is lawn. The garden has
a house with its terrace, stepping-stone paths, a shed, round trees and
flower beds, a hedge across the lawn with one narrow passage to the lower
garden, and a corner behind the shed that only a thin strip leads to.

The same garden as a plan (GeoJSON, coordinates in metres, the lawn 20 m
wide) from the same shapes, its hedge passage widened to 0.8 m so that a real
mower fits through it, with the charging station above the hedge, a guide
wire from it through the passage to the far end of the lower garden and the
zones "upper" and "lower"; and that plan again at a real longitude and
latitude:

    python3 examples/make_lawn.py --plan examples/garden.geojson
    python3 examples/make_lawn.py --plan-wgs84 examples/garden-wgs84.geojson

Only the Python standard library: python3 examples/make_lawn.py [OUTPUT]
"""

import json
import math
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


class Plan:
    """The garden's shapes in metres, x east and y north, from the picture's
    pixels (x right, y down): the lawn 20 m wide."""

    METRES = 20.0 / WIDTH  # a pixel of area2.bmp
    PASSAGE = 0.8          # metres: the hedge passage
    VERTICES = 48          # of a round shape

    def __init__(self):
        self.features = []

    def point(self, x, y):
        """Picture pixel edges (x right, y down) to metres."""
        return (x * self.METRES, (HEIGHT - y) * self.METRES)

    def add(self, kind, geometry, **properties):
        self.features.append({"type": "Feature",
                              "properties": {"kind": kind, **properties},
                              "geometry": geometry})

    def polygon(self, kind, metres, **properties):
        ring = list(metres) + [metres[0]]
        self.add(kind, {"type": "Polygon", "coordinates": [ring]}, **properties)

    def rect(self, left, top, right, bottom, kind="obstacle"):
        """The pixels Picture.rect fills: columns left..right-1, rows
        top..bottom-1."""
        self.polygon(kind, [self.point(left, bottom), self.point(right, bottom),
                            self.point(right, top), self.point(left, top)])

    def ellipse(self, cx, cy, rx, ry):
        """Round the centre of pixel (cx, cy), as Picture.ellipse fills."""
        self.polygon("obstacle", [self.point(cx + 0.5 + rx * math.cos(a), cy + 0.5 - ry * math.sin(a))
                                  for a in (2 * math.pi * k / self.VERTICES
                                            for k in range(self.VERTICES))])

    def circle(self, cx, cy, r):
        self.ellipse(cx, cy, r, r)


def garden_plan():
    p = Plan()
    p.rect(0, 0, WIDTH, HEIGHT, "lawn")

    # The house and its terrace, one outline.
    p.polygon("obstacle", [p.point(x, y) for x, y in ((30, 150), (50, 150), (50, 190), (180, 190),
                                                      (180, 150), (200, 150), (200, 30), (30, 30))])
    for y in range(202, 330, 18):
        p.rect(108, y, 122, y + 10)
    for x in range(200, 320, 18):
        p.rect(x, 52, x + 10, 62)
    p.rect(330, 6, 419, 80)

    # The hedge, its passage centred where the picture's is.
    passage = p.point(302.5, 0)[0]
    hedge_top, hedge_bottom = p.point(0, 340)[1], p.point(0, 348)[1]
    for left, right in ((0.0, passage - p.PASSAGE / 2), (passage + p.PASSAGE / 2, WIDTH * p.METRES)):
        p.polygon("obstacle", [(left, hedge_bottom), (right, hedge_bottom),
                               (right, hedge_top), (left, hedge_top)])

    for cx, cy, r in ((262, 128, 18), (380, 205, 16), (60, 262, 14),
                      (70, 440, 20), (255, 455, 15), (395, 395, 12)):
        p.circle(cx, cy, r)
    p.rect(230, 220, 300, 246)
    p.ellipse(165, 405, 42, 16)
    p.circle(340, 470, 22)
    p.rect(120, 498, 300, 506)

    # The station 0.6 m above the hedge, in front of the passage; the guide
    # wire from it through the passage to the lower garden's far corner.
    station = (passage, hedge_top + 0.6)
    p.add("station", {"type": "Point", "coordinates": list(station)})
    p.add("guide", {"type": "LineString",
                    "coordinates": [list(station), [passage, hedge_bottom - 0.75], [19.2, 0.8]]})
    top = HEIGHT * p.METRES
    right = WIDTH * p.METRES
    p.polygon("zone", [(0.0, hedge_top), (right, hedge_top), (right, top), (0.0, top)], name="upper")
    p.polygon("zone", [(0.0, 0.0), (right, 0.0), (right, hedge_bottom), (0.0, hedge_bottom)],
              name="lower")
    return p


def rounded(coordinates, digits):
    if isinstance(coordinates[0], (int, float)):
        return [round(c, digits) for c in coordinates]
    return [rounded(c, digits) for c in coordinates]


def plan_json(plan, convert, digits, head):
    features = []
    for f in plan.features:
        coordinates = f["geometry"]["coordinates"]

        def walk(c):
            if isinstance(c[0], (int, float)):
                return list(convert(c[0], c[1]))
            return [walk(x) for x in c]
        geometry = dict(f["geometry"], coordinates=rounded(walk(coordinates), digits))
        features.append(dict(f, geometry=geometry))
    collection = {"type": "FeatureCollection", **head, "features": features}
    lines = [json.dumps(feature) for feature in features]
    head_text = "".join('  "%s": %s,\n' % (k, json.dumps(v)) for k, v in
                        [("type", "FeatureCollection")] + list(head.items()))
    text = "{\n" + head_text + '  "features": [\n    ' + ",\n    ".join(lines) + "\n  ]\n}\n"
    assert json.loads(text) == collection
    return text


# WGS 84
A = 6378137.0
F = 1 / 298.257223563
E2 = F * (2 - F)


def to_ecef(lat, lon, h):
    lat, lon = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(lat) ** 2)
    return ((n + h) * math.cos(lat) * math.cos(lon), (n + h) * math.cos(lat) * math.sin(lon),
            (n * (1 - E2) + h) * math.sin(lat))


def from_ecef(x, y, z):
    lon = math.atan2(y, x)
    p = math.hypot(x, y)
    lat = math.atan2(z, p * (1 - E2))
    for _ in range(10):
        n = A / math.sqrt(1 - E2 * math.sin(lat) ** 2)
        h = p / math.cos(lat) - n
        lat = math.atan2(z, p * (1 - E2 * n / (n + h)))
    return math.degrees(lat), math.degrees(lon)


def east_north_to_lonlat(origin_lat, origin_lon):
    """Metres east and north on the plane tangent at the origin to
    longitude and latitude, as a map tool would write them."""
    ox, oy, oz = to_ecef(origin_lat, origin_lon, 0)
    la, lo = math.radians(origin_lat), math.radians(origin_lon)
    east = (-math.sin(lo), math.cos(lo), 0)
    north = (-math.sin(la) * math.cos(lo), -math.sin(la) * math.sin(lo), math.cos(la))

    def convert(e, n):
        lat, lon = from_ecef(ox + e * east[0] + n * north[0], oy + e * east[1] + n * north[1],
                             oz + e * east[2] + n * north[2])
        return lon, lat
    return convert


# Where garden-wgs84.geojson lies: a garden in Wageningen, the Netherlands.
WGS84_CENTRE = (51.9692, 5.6654)  # latitude, longitude


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("--plan", "--plan-wgs84"):
        plan = garden_plan()
        if sys.argv[1] == "--plan":
            text = plan_json(plan, lambda x, y: (x, y), 4, {"units": "m"})
        else:
            # The lawn's centre at the place chosen.
            cx, cy = WIDTH * Plan.METRES / 2, HEIGHT * Plan.METRES / 2
            to_lonlat = east_north_to_lonlat(*WGS84_CENTRE)
            text = plan_json(plan, lambda x, y: to_lonlat(x - cx, y - cy), 9, {})
        Path(sys.argv[2]).write_text(text)
        return
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("area2.bmp")
    out.write_bytes(garden().bmp())


if __name__ == "__main__":
    main()

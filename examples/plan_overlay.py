#!/usr/bin/env python3
"""Lays a route written by verdano-batch --route over the picture of its plan.

    python3 examples/plan_overlay.py PLAN ROUTE PICTURE OUTPUT [RESOLUTION]

PLAN is a garden plan in metres ("units": "m"), ROUTE the route of a run on
it, PICTURE the plan's picture at RESOLUTION metres a pixel (default 0.05)
as verdano-batch writes it (--image), OUTPUT the PNG to write: the picture
at twice its size, the route in dark blue, the guide wires in orange, the
zones outlined in white and the station as a red dot. The picture is placed
on the plan as verdano-batch places it: centred on the lawn's bounding box,
a whole number of pixels across. Draws with ImageMagick's convert.
"""

import json
import subprocess
import sys

SCALE = 2  # output pixels a picture pixel


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    plan_file, route_file, picture, output = sys.argv[1:5]
    resolution = float(sys.argv[5]) if len(sys.argv) == 6 else 0.05
    plan = json.load(open(plan_file))
    route = json.load(open(route_file))
    if plan.get("units") != "m" or route.get("units") != "m":
        sys.exit("plan_overlay.py: the plan and the route must be in metres (\"units\": \"m\")")

    lawn = []
    for f in plan["features"]:
        if f["properties"]["kind"] == "lawn":
            g = f["geometry"]
            polygons = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
            for polygon in polygons:
                lawn += polygon[0]
    west, east = min(p[0] for p in lawn), max(p[0] for p in lawn)
    south, north = min(p[1] for p in lawn), max(p[1] for p in lawn)
    width = max(1, round((east - west) / resolution))
    height = max(1, round((north - south) / resolution))
    left = (west + east) / 2 - width * resolution / 2
    top = (south + north) / 2 + height * resolution / 2

    def at(p):
        return "%.2f,%.2f" % ((p[0] - left) / resolution * SCALE, (top - p[1]) / resolution * SCALE)

    draw = []
    for f in plan["features"]:
        kind, g = f["properties"]["kind"], f["geometry"]
        if kind == "zone":
            draw += ["-fill", "none", "-stroke", "white", "-strokewidth", "2",
                     "-draw", "polygon " + " ".join(at(p) for p in g["coordinates"][0])]
        elif kind == "guide":
            draw += ["-fill", "none", "-stroke", "orange", "-strokewidth", "3",
                     "-draw", "polyline " + " ".join(at(p) for p in g["coordinates"])]
    line = route["features"][0]["geometry"]["coordinates"]
    draw += ["-fill", "none", "-stroke", "#102080", "-strokewidth", "1",
             "-draw", "polyline " + " ".join(at(p) for p in line)]
    for f in plan["features"]:
        if f["properties"]["kind"] == "station":
            x, y = at(f["geometry"]["coordinates"]).split(",")
            draw += ["-fill", "red", "-stroke", "none",
                     "-draw", "circle %s,%s %.2f,%s" % (x, y, float(x) + 6, y)]
    # No dates in the file: the same command writes the same bytes.
    subprocess.run(["convert", picture, "-scale", "%d%%" % (SCALE * 100)] + draw +
                   ["-strip", "-define", "png:exclude-chunks=date,time", output],
                   check=True)


if __name__ == "__main__":
    main()

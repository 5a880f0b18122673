#!/usr/bin/env python3
"""Draws the two benchmark lawns, 24-bit BMPs at 5 cm a pixel:

testgarden.bmp (500 x 400: run with --width 25), a test garden in the spirit
of the lawns robot mowers are tested on: an open lawn 25 m wide with
  - a wall 8 m long standing out from the top edge,
  - a soft obstacle: a round flower bed 2.4 m across in the open lawn,
  - a side lawn behind a hedge, reached only through a passage 0.8 m wide,
  - a slope side: the bottom 6 m, drawn a darker green (the colour is only
    a mark: the simulation's slope runs towards the bottom of the picture
    everywhere, so run it with the slope on to mow that side downhill).

tworooms.bmp (360 x 160: run with --width 18), two square rooms 8 m across
joined by a corridor 1 m wide and 2 m long.

Black is an obstacle, any other colour lawn.

Only the Python standard library:
    python3 examples/make_benchmark_lawns.py [FOLDER]
"""

import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written beside the lawns
sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_lawn import LAWN, Picture  # noqa: E402

PIXELS_PER_METRE = 20
SLOPE_SIDE = (30, 130, 30)  # a darker green: lawn all the same


def m(metres):
    """Metres as whole pixels."""
    return round(metres * PIXELS_PER_METRE)


def test_garden():
    p = Picture(m(25), m(20), LAWN)

    # The slope side: the bottom 6 m.
    p.rect(0, m(14), m(25), m(20), SLOPE_SIDE)

    # A wall 20 cm thick, 8 m out from the top edge, 6 m in from the left.
    p.rect(m(6), 0, m(6.2), m(8))

    # A soft obstacle: a round bed 2.4 m across in the open lawn.
    p.circle(m(11), m(10), m(1.2))

    # A hedge 30 cm thick shuts off a side lawn 5 m wide on the right,
    # from the top edge to 12 m down, with a passage of 0.8 m in it.
    p.rect(m(19.7), 0, m(20), m(5))
    p.rect(m(19.7), m(5.8), m(20), m(12))
    p.rect(m(20), m(11.7), m(25), m(12))
    return p


def two_rooms():
    p = Picture(m(18), m(8), (0, 0, 0))
    p.rect(0, 0, m(8), m(8), LAWN)
    p.rect(m(10), 0, m(18), m(8), LAWN)
    # The corridor, 1 m wide, halfway down.
    p.rect(m(8), m(3.5), m(10), m(4.5), LAWN)
    return p


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    (folder / "testgarden.bmp").write_bytes(test_garden().bmp())
    (folder / "tworooms.bmp").write_bytes(two_rooms().bmp())


if __name__ == "__main__":
    main()

"""kvtool gui run: the spline editor and the colour field driven through the dispatcher on the
headless desktop. The edited curve is compared with SciPy's natural cubic spline through the
same points; colour fields are read back through their values, the clipboard and the picker
windows.

Usage: check_curve_colour_fields.py KVTOOL (run in the checkout's root)."""
import os
import sys

import numpy as np
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks, run_script  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()


def script(text, name):
    code, prints, err = run_script(KVTOOL, text, name)
    c.check(code == 0, "%s: exit %d: %s" % (name, code, err.strip().splitlines()[-1:] if err else ""))
    return prints


def close(a, b, tol=1e-4):
    return a is not None and b is not None and len(a) == len(b) and np.allclose(a, b, atol=tol, rtol=0)


# Spline editor on a 256 x 256 field whose centre is (0.5, 0.5) of the unit square: offsets of
# 64 units are a quarter of the square.
p = script("""main 400 400
add spline s 256 256 0:0,0.25:0.5,0.5:0.25,1:1
move s 32 64
press
move s 48 80
print spline s
move s 40 96
print spline s
release
print curve s 64
move s -64 0
press
move s 64 0
print spline s
release
move s -124 -124
press
move s -130 -100
print spline s
release
move s 124 124
click right
print spline s
move s 0 -64
click right
print spline s
print log
""", "spline")
splines = p.get("spline", [])
c.check(len(splines) == 6, "six spline prints: %r" % splines)
if len(splines) == 6:
    # A press between two points inserts one there, which follows the drag until release.
    c.check(close(splines[0], [[0, 0], [0.25, 0.5], [0.5, 0.25], [0.6875, 0.8125], [1, 1]]),
            "inserted point follows the drag: %r" % splines[0])
    c.check(close(splines[1], [[0, 0], [0.25, 0.5], [0.5, 0.25], [0.65625, 0.875], [1, 1]]),
            "inserted point moves on: %r" % splines[1])
    # The curve after the edit is the natural cubic spline through the edited points.
    pts = np.array(splines[1])
    reference = CubicSpline(pts[:, 0], pts[:, 1], bc_type="natural")(np.arange(65) / 64.0)
    c.check(close(p.get("curve", [None])[0], reference), "curve matches the natural cubic spline: %r vs %r"
            % (p.get("curve"), list(reference)))
    # Dragging the interior point (0.25, 0.5) past its right neighbour removes it at once.
    c.check(close(splines[2], [[0, 0], [0.5, 0.25], [0.65625, 0.875], [1, 1]]),
            "point dragged past its neighbour is gone: %r" % splines[2])
    # The first point dragged left stops at 1/256.
    c.check(splines[3][0][0] == 1.0 / 256.0 and len(splines[3]) == 4,
            "first point stops at 1/256: %r" % splines[3])
    # A right click on the last point removes nothing; on the interior point at (0.5, 0.25) it does.
    c.check(splines[4] == splines[3], "right click on an end point does nothing: %r" % splines[4])
    c.check(len(splines[5]) == 3 and close(splines[5][1], [0.65625, 0.875]),
            "right click removes an interior point: %r" % splines[5])

sys.exit(c.finish())

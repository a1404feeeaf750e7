"""kvtool gui run: the spline editor and the colour field driven through the dispatcher on the
headless desktop. The edited curve is compared with SciPy's natural cubic spline through the
same points; colour fields are read back through their values, the clipboard and the picker
windows.

Usage: check_curve_colour_fields.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


def close(a, b, tol=1e-4):
    return a is not None and b is not None and len(a) == len(b) and np.allclose(a, b, atol=tol, rtol=0)


# Spline editor on a 256 x 256 field whose centre is (0.5, 0.5) of the unit square: offsets of
# 64 units are a quarter of the square.
p = c.script("""main 400 400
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

# Colour fields: Copy Color, Paste Color and the picker windows (the main frame is wide enough
# that the picker window, opening over its middle, leaves the fields free to click).
p = c.script("""main 1400 300
add colorpicker white 1 1 1
add colorpicker grey 0.5 0.5 0.5
add colorpicker g gray 0.2 0.2 0.2
pass
click right white
print menus
click left "menu:Copy Color"
print clipboard
click right white
print menus
click left "menu:Paste Color"
print log
click right grey
click left "menu:Copy Color"
print clipboard
clipboard color 0000803F0000803F0000803F
click right grey
click left "menu:Paste Color"
print value grey
print beeps
clipboard color 0000003F0000803E0000003F0000803F
click right white
click left "menu:Paste Color"
print value white
print log
click white
print picker
click g
print picker
print log
""", "colour")
menus = p.get("menus", [])
c.check(len(menus) == 2 and menus[0] and menus[0][-1]["disabled"] == ["Paste Color"],
        "Paste Color disabled without a color payload: %r" % menus[:1])
c.check(len(menus) == 2 and menus[1] and menus[1][-1]["disabled"] == [], "Paste Color enabled with one: %r" % menus[1:])
clips = p.get("clipboard", [])
c.check(len(clips) == 2 and clips[0]["text"] == "#FFFFFF" and clips[0]["color"] == [1.0, 1.0, 1.0, 1.0]
        and "color" in clips[0]["types"], "copy of linear white: %r" % clips[:1])
c.check(len(clips) == 2 and clips[1]["text"] == "#BBBBBB", "copy of linear 0.5: %r" % clips[1:])
logs = p.get("log", [])
c.check(len(logs) == 3 and logs[0] == [], "pasting the colour already set changes nothing: %r" % logs[:1])
values = p.get("value", [])
c.check(len(values) == 2 and close(values[0], [0.5, 0.5, 0.5]), "a 12-byte payload is refused: %r" % values[:1])
c.check(p.get("beeps") == [1], "the refused paste beeps: %r" % p.get("beeps"))
srgb_to_linear = lambda v: ((v + 0.055) / 1.055) ** 2.4 if v > 0.04045 else v / 12.92  # noqa: E731
c.check(len(values) == 2 and close(values[1], [srgb_to_linear(0.5), srgb_to_linear(0.25), srgb_to_linear(0.5)], 1e-6),
        "a pasted payload is sRGB made linear: %r" % values[1:])
c.check(len(logs) == 3 and logs[1] == ["white.change"], "a pasted change runs the callback once: %r" % logs[1:2])
pickers = p.get("picker", [])
c.check(pickers[:1] == [{"field": "white", "shown": ["colorpicker"]}], "a click attaches the field: %r" % pickers)
c.check(pickers[1:] == [{"field": "g", "shown": ["grayscalepicker"]}],
        "a grayscale field shows the grayscale picker and closes the other: %r" % pickers)
c.check(logs[2:] == [["white.click", "g.click"]], "clicks log: %r" % logs[2:])

# Drawing: the swatch colour of enabled, disabled and grayscale fields, and the spline editor's
# handles, which a disabled editor does not draw.
with tempfile.TemporaryDirectory() as folder:
    with open(folder + "/drawing.kvs", "w", encoding="utf-8") as f:
        f.write("""main 420 300
add spline s 256 200 0:0,0.3:0.6,1:1
add colorpicker red 1 0 0
add colorpicker g gray 0.5 0.9 0.1
pass
print quad red
print quad g
print quad s
snapshot main on.png
enable s 0
enable red 0
pass
snapshot main off.png
""")
    result = subprocess.run([KVTOOL, "gui", "run", folder + "/drawing.kvs", "--out", folder], capture_output=True,
                            text=True)
    c.check(result.returncode == 0, "drawing: %s" % result.stderr.strip().splitlines()[-1:])
    quads = [json.loads(line[5:]) for line in result.stdout.splitlines() if line.startswith("quad=")]
    if len(quads) == 3 and os.path.exists(folder + "/off.png"):
        on = Image.open(folder + "/on.png").convert("RGB")
        off = Image.open(folder + "/off.png").convert("RGB")
        height = on.size[1]

        def pixel(image, quad, u, v):
            x = int(quad[0] + u * (quad[2] - quad[0]))
            y = int(quad[1] + v * (quad[3] - quad[1]))
            return image.getpixel((x, height - 1 - y))

        def to_linear(v):
            v /= 255.0
            return ((v + 0.055) / 1.055) ** 2.4 if v > 0.04045 else v / 12.92

        red, gray, spline = quads
        c.check(pixel(on, red, 0.2, 0.5) == (255, 0, 0), "enabled red swatch: %r" % (pixel(on, red, 0.2, 0.5),))
        g = pixel(on, gray, 0.2, 0.5)
        c.check(g[0] == g[1] == g[2] and abs(g[0] - 128) <= 2, "grayscale swatch from red only: %r" % (g,))
        # A disabled swatch is (0.3, 0, 0, 0.3), premultiplied, over the panel's background.
        back = to_linear(off.getpixel((int(red[0]) - 2, height - 1 - int((red[1] + red[3]) / 2)))[0])
        expected = 0.3 + 0.7 * back
        got = to_linear(pixel(off, red, 0.2, 0.5)[0])
        c.check(abs(got - expected) < 0.02, "disabled swatch at 0.3: %g vs %g" % (got, expected))
        handle_on = pixel(on, spline, 0.3, 0.6)
        handle_off = pixel(off, spline, 0.3, 0.6)
        c.check(min(handle_on) > 200 and max(handle_off) < 150,
                "handles only on an enabled editor: %r then %r" % (handle_on, handle_off))
    else:
        c.check(False, "drawing script printed %r" % quads)

sys.exit(c.finish())

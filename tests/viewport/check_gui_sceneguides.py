#!/usr/bin/env python3
"""kvtool gui run's selection outline and scale-reference guides in a 320 x 240 scene viewport.

Selection outline ("Selection Behavior"): with "Fade" alpha 1 at the draw after a selection,
(0.5)^4 = 0.0625 at 0.75 s and nothing from 1.5 s, a new selection restarting it; "Always On"
keeps alpha 1; "None" draws nothing and leaves the hash alone; the scene root selected (alone or
with others) draws nothing and leaves the hash; the outline's green on the screen.
Scale reference: off draws nothing; its uScale at centimetres is 100 times that at metres, an
out-of-range unit draws as metres; the figure is seen over the cube, standing on the ground."""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvsceneguides")
check = RUN.check
W, H = 320, 240

CUBE = RUN.write("cube.obj", "".join("v %r %r %r\n" % v for v in [
    (-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
    (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]) +
    "f 5 6 7 8\nf 2 1 4 3\nf 1 5 8 4\nf 6 2 3 7\nf 8 7 3 4\nf 1 2 6 5\n")


def scene(name, lines):
    return RUN.write(name + ".txt", "\n".join(["new", "units scene 2"] + lines) + "\n")


SCENE = scene("two", ["mesh A " + CUBE, "set A translation -0.8 0 0", "mesh B " + CUBE, "set B translation 0.8 0 0",
                      "set \"Main Camera\" translation 0 1 5"])


def gui(name, body):
    text = "main 800 600\nscene %s\nviewports vps size %d %d\nshow vps\nstep 0.05\nselect none\ndraw 1\n%s\n" % (
        SCENE, W, H, "\n".join(body))
    return by_key(RUN.gui_script(KVTOOL, name, text, out=RUN.tmp))


SELE = "print guide SELE viewport1"
SREF = "print guide SREF viewport1"

# ---- Fade: 1, then (0.5)^4 at 0.75 s, nothing from 1.5 s; a new selection restarts ----
out = gui("fade", ["select A", "draw 1", SELE, "snapshot vps outlined.png", "wait 0.7", "draw 1", SELE, "wait 0.7",
                   "draw 1", SELE, "snapshot vps faded.png", "select B", "draw 1", SELE])
g = out["guide"]
check(g[0]["drawn"] and g[0]["alpha"] == 1, "right after the selection: %s" % g[0])
check(g[1]["drawn"] and abs(g[1]["alpha"] - 0.0625) < 1e-6, "at 0.75 s: %s" % g[1])
check(not g[2]["drawn"], "at 1.5 s nothing is drawn: %s" % g[2])
check(g[3]["drawn"] and g[3]["alpha"] == 1 and g[3]["hash"] != g[2]["hash"], "another selection restarts: %s" % g[3])


def green(name):
    image = np.asarray(Image.open(os.path.join(RUN.tmp, name)).convert("RGB")).astype(int)
    # The outline's (147, 217, 61) / 255, sRGB-encoded on write: about (199, 237, 135).
    return int(((abs(image[:, :, 0] - 199) < 25) & (image[:, :, 1] > 215) & (abs(image[:, :, 2] - 135) < 30)).sum())


shown, faded = green("outlined.png"), green("faded.png")
check(shown > 100 and faded < shown / 10, "the outline on the screen: %d green pixels, %d once faded" % (shown, faded))

# ---- Always On keeps it; None draws nothing and keeps the hash; the root draws nothing ----
out = gui("modes", ["viewopt viewport1 selectionBehavior 2", "select A", "draw 1", "wait 3", "draw 1", SELE,
                    "viewopt viewport1 selectionBehavior 0", "select B", "draw 1", SELE,
                    "viewopt viewport1 selectionBehavior 1", "select Scene", "draw 1", SELE, "select A,Scene",
                    "draw 1", SELE])
g = out["guide"]
check(g[0]["drawn"] and g[0]["alpha"] == 1, "Always On after 3 s: %s" % g[0])
check(not g[1]["drawn"] and g[1]["hash"] == g[0]["hash"], "None draws nothing and keeps the hash: %s" % g[1])
check(not g[2]["drawn"] and g[2]["hash"] == g[0]["hash"], "the root selected: %s" % g[2])
check(not g[3]["drawn"] and g[3]["hash"] == g[0]["hash"], "the root among others: %s" % g[3])

# ---- Scale reference: off, centimetres against metres, an out-of-range unit ----
out = gui("scaleref", ["draw 1", SREF, "viewopt viewport1 showScaleRef 1", "draw 1", SREF, "snapshot vps figure.png",
                       "scenecmd units scene 1", "draw 1", SREF, "scenecmd units scene 9", "draw 1", SREF])
g = out["guide"]
check(not g[0]["drawn"], "Show Scale Reference off draws nothing: %s" % g[0])
metres, centimetres, beyond = g[1]["scale"], g[2]["scale"], g[3]["scale"]
check(g[1]["drawn"] and abs(metres[1] - 2.048) < 1e-6 and abs(metres[3] - 0.01) < 1e-9,
      "metres: uScale %s" % metres)
check(np.allclose(np.array(centimetres), 100 * np.array(metres), rtol=1e-6),
      "centimetres are 100 times metres: %s against %s" % (centimetres, metres))
check(np.allclose(beyond, metres, rtol=1e-6), "an out-of-range unit draws as metres: %s" % beyond)
image = np.asarray(Image.open(os.path.join(RUN.tmp, "figure.png")).convert("RGB")).astype(int)
white = (image.min(axis=2) > 200)
rows = np.nonzero(white.any(axis=1))[0]
check(white.sum() > 500, "the figure is drawn: %d light pixels" % white.sum())
if len(rows):
    # Feet on the ground line at the origin (y = 0 seen from (0, 1, 5)): below the view's middle.
    check(rows.max() > H / 2 + 10, "the figure stands below the horizon at its feet: rows %d-%d" %
          (rows.min(), rows.max()))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

#!/usr/bin/env python3
"""kvtool gui run's layer painter over a texture project's paint layer, on the software Vulkan driver:
- a left drag across a quad in a scene view paints a line of the brush colour along the UV line
  between the picks at the drag's ends; the eraser over the same path (with a brush wide enough to
  cover the soft edge, as erasing takes away a share of what is there) brings the band back to the
  unpainted map; middle and right presses begin no stroke;
- straight strokes: Shift-press after a stroke paints the segment from its end with
  2 + trunc(screen distance / 10) points; after Escape a Shift-press begins an ordinary stroke;
  Shift held while dragging keeps the anchor for 5 units, then locks to the nearest axis; with the
  stroke's end behind the camera a Shift-press paints nothing, and on a fresh layer it begins an
  ordinary stroke;
- adjustments without a brush editor: Ctrl + right drag paints nothing and names no step, a Z tap
  toggles nothing; with the Brush Editor, Ctrl + right steps the size, a Z tap toggles the stencil
  (not after a drag, not with Ctrl), and with Z held right and middle drags scale and move it;
- frames: Screen alignment with Screen size space gives the identity frame with the origin in
  aspect-corrected screen units; Object size space a normal against the view ray; Screen size
  space a dab twice as wide on the model from twice as far; Tangent-Wrap on
  a UV sphere a normal within 3 degrees of the sphere's at 8 points, on a floor the Tangent stroke's
  texels; a resting cursor is picked
  again after the camera moves;
- the canvas: a drag paints at the UVs the canvas pick reports, and a Shift-press after it paints
  the segment;
- the Tool Settings panel: with the painter or eraser current it holds the Brush Editor, taken out
  of the frame the editor had, once and as its host; another tool lets it go, and switching back
  holds it once again; its controls answer there; an older workspace docking the editor as a tab
  gives it up to the panel, and applying that workspace again leaves it there.

Usage: check_gui_painter.py KVTOOL (run in the checkout's root)."""
import atexit
import shutil
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_gui_painter_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)


def write(name, text):
    with open(os.path.join(tmp, name), "w") as f:
        f.write(text)
    return os.path.join(tmp, name)


# A quad from -1 to 1 at z = 0 with UVs 0..1; the default camera looks at it from z = 1.
QUAD = write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % QUAD)
SIZE = 128
# The viewport is 300 x 300; "move viewport1 DX DY" is an offset from its centre (150, 150).
HEAD = ["main 800 600", "paint %s %d" % (SCENE, SIZE), "viewports vps size 300 300", "show vps", "draw 2",
        "painttool paint", "brushset color 1,0,0", "brushset size 60"]


def run(lines, head=HEAD, env=None):
    script = write("run.kvs", "\n".join(head + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300,
                          env=env)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    out = []
    for line in done.stdout.splitlines():
        key, sep, text = line.partition("=")
        if sep and key in ("painter", "brushhit", "pick", "ray", "undo", "canvaspick", "stencil", "brusheditor",
                           "camera", "editorhome", "frames"):
            out.append((key, json.loads(text)))
    return out


def values(out, key):
    return [v for k, v in out if k == key]


def load(name):
    return np.asarray(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)


def drag(points, button="left"):
    """move to the first point, press, move through the rest (one pass each), release."""
    lines = ["move viewport1 %g %g" % points[0], "draw", "press %s" % button]
    for p in points[1:]:
        lines += ["move viewport1 %g %g" % p, "draw"]
    return lines + ["release %s" % button, "draw 3"]


def texel(uv):
    """The saved map's column and row of a UV (row 0 is v = 1)."""
    return uv[0] * SIZE, (1.0 - uv[1]) * SIZE


# 1. A left drag from (-100, 30) to (100, 30), the picks at its ends, then the eraser on the path.
# The layer comes filled; a wide eraser pass first leaves the band around the path unpainted, its
# soft edge well clear of the line's ends.
path = [(x, 30) for x in range(-100, 101, 10)]
out = run(["painttool erase", "brushset size 300"] + drag(path) + ["print painter", "savemap albedo before.png",
          "painttool paint", "brushset size 60", "print pick viewport1 50 180", "print pick viewport1 250 180"] +
          drag(path) + ["print painter", "savemap albedo painted.png", "press middle", "draw", "release middle",
          "press right", "draw", "release right", "draw", "print painter", "painttool erase", "brushset size 300"] +
          drag(path) +
          ["savemap albedo erased.png"])
picks = values(out, "pick")
painters = values(out, "painter")[1:]
before, painted, erased = load("before.png"), load("painted.png"), load("erased.png")


def premultiplied(name):
    a = np.asarray(Image.open(os.path.join(tmp, name)).convert("RGBA")).astype(float)
    return np.concatenate([a[:, :, :3] * a[:, :, 3:] / 255.0, a[:, :, 3:]], axis=2)


red = (painted[:, :, 0] - painted[:, :, 1] > 60)
ys, xs = np.nonzero(red)
if len(xs) < 20:
    problems.append("the drag painted %d texels" % len(xs))
else:
    (u0, v0), (u1, v1) = picks[0]["uv"], picks[1]["uv"]
    c0, r0 = texel((u0, v0))
    c1, r1 = texel((u1, v1))
    worst = 0.0
    for col in range(xs.min(), xs.max() + 1):
        rows = ys[xs == col]
        if len(rows) == 0:
            continue
        want = r0 + (r1 - r0) * ((col + 0.5 - c0) / (c1 - c0))
        worst = max(worst, abs(rows.mean() + 0.5 - want))
    if worst > 1.5:
        problems.append("the painted line's centroid is %.2f texels from the UV line" % worst)
    if xs.min() + 0.5 > c0 + 12 or xs.max() + 0.5 < c1 - 12:
        problems.append("the line runs over columns %d..%d, the drag over %.1f..%.1f" % (xs.min(), xs.max(), c0, c1))
    # It runs from the press to the release: past both ends by the brush's radius alike.
    elif abs((c0 - xs.min()) - (xs.max() + 1 - c1)) > 2:
        problems.append("the line overhangs the press by %.1f texels and the release by %.1f" %
                        (c0 - xs.min(), xs.max() + 1 - c1))
if not painters or painters[0]["strokes"] != 2 or painters[0]["points"] < 10:
    problems.append("one stroke with its points: %s" % (painters[:1]))
if len(painters) > 1 and painters[1]["strokes"] != painters[0]["strokes"]:
    problems.append("middle or right presses began strokes: %s" % painters[1])
# 1b. A right click in the middle of a left drag: the left release still ends the stroke, which
# then ends where a plain drag's does (its last point is the release's, not the right click's).
def right_click_midway(with_click):
    half = len(path) // 2
    lines = ["move viewport1 %g %g" % path[0], "draw", "press"]
    for i, p in enumerate(path[1:], 1):
        lines += ["move viewport1 %g %g" % p, "draw"]
        if with_click and i == half:
            lines += ["press right", "draw", "release right", "draw"]
    return values(run(lines + ["release", "draw 3", "print painter"]), "painter")[-1]


plain, clicked = right_click_midway(False), right_click_midway(True)
if clicked["lastPoint"] != plain["lastPoint"] or clicked["strokes"] != plain["strokes"]:
    problems.append("a right click mid-drag: the stroke ends at %s (%d strokes), a plain drag's at %s (%d)" %
                    (clicked["lastPoint"], clicked["strokes"], plain["lastPoint"], plain["strokes"]))

# The texels the painter changed come back (the band's own soft edge may erode further).
touched = np.abs(premultiplied("painted.png") - premultiplied("before.png")).max(axis=2) > 0.5
off = np.abs(premultiplied("erased.png") - premultiplied("before.png")).max(axis=2)[touched].max()
if off > 2:
    problems.append("the eraser left texels %.1f/255 off the unpainted map" % off)

# 1c. A stroke that leaves the model and comes back: a quad 216 units wide in the view, a drag
# along its lower part out past its right edge, down outside it and back along its upper part.
# The paint follows the cursor, two bands from the press to the edge and from the edge on; the
# column where the cursor left and came back holds no paint between the bands (it was joined by
# a band 56 texels tall that the cursor never drew).
SMALL = write("small.obj", "v -0.3 -0.3 0\nv 0.3 -0.3 0\nv 0.3 0.3 0\nv -0.3 0.3 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "vt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SMALL_HEAD = ["main 800 600", "paint %s %d" % (write("small.txt", "new\nmesh Quad %s\n" % SMALL), SIZE),
              "viewports vps size 300 300", "show vps", "draw 2", "painttool paint", "brushset color 1,0,0",
              "brushset size 40"]
out = run(["print pick viewport1 250 100", "print pick viewport1 290 100"] +
          drag([(-50, -50), (0, -50), (50, -50), (100, -50), (140, -50), (140, 0), (140, 50), (100, 50), (50, 50),
                (0, 50), (-50, 50)]) + ["savemap albedo gap.png"], head=SMALL_HEAD)
picks = values(out, "pick")
if not picks[0]["object"] or picks[1]["object"]:
    problems.append("the small quad's right edge lies between 250 and 290: %s" % picks)
gap = load("gap.png")
red = gap[:, :, 0] - gap[:, :, 1] > 60
# The bands' rows: those painted across more than a quarter of the map.
rows = np.nonzero(red.sum(axis=1) > SIZE // 4)[0]
lower, upper = rows[rows >= SIZE // 2], rows[rows < SIZE // 2]
edge_column = int(texel(picks[0]["uv"])[0])
if len(lower) == 0 or len(upper) == 0:
    problems.append("the stroke off the model and back painted rows %s" % rows)
else:
    between = red[upper.max() + 2:lower.min() - 1, :]
    reach = [np.nonzero(red[band].any(axis=0))[0].max() for band in (lower, upper)]
    if between.any():
        problems.append("%d texels painted between the bands, where the cursor was off the model (columns %s)" %
                        (between.sum(), np.unique(np.nonzero(between)[1])))
    if min(reach) < edge_column:
        problems.append("the bands end at columns %s, short of where the cursor left and came back (%d)" %
                        (reach, edge_column))

# 2. Straight strokes.
# A stroke, then Shift-press 120 units to the right of its end: 2 + trunc(distance / 10) points.
PIXELS_PER_UNIT = 150.0 / math.tan(math.radians(22.5))


def project(p):
    """A world point on the quad seen from the default camera, in viewport units."""
    return 150.0 + p[0] / (1.0 - p[2]) * PIXELS_PER_UNIT, 150.0 + p[1] / (1.0 - p[2]) * PIXELS_PER_UNIT


out = run(drag([(-80, -40), (-60, -40), (-40, -40), (-20, -40)]) +
          ["print painter", "move viewport1 80 20", "draw", "keydown Shift", "draw", "press", "draw", "print painter",
           "release", "draw 3", "keyup Shift", "draw", "savemap albedo line.png", "key Escape", "draw",
           "print painter", "move viewport1 0 60", "keydown Shift", "draw", "press", "draw", "print painter",
           "release", "keyup Shift", "draw 3", "key Escape", "draw",
           "move viewport1 -60 80", "draw", "keydown Shift", "draw", "press", "draw", "move viewport1 -57 81", "draw",
           "print painter", "move viewport1 -30 86", "draw", "move viewport1 -10 90", "draw", "print painter",
           "release", "keyup Shift", "draw 3"])
p = values(out, "painter")
end = p[0]["lastPoint"]
sx, sy = project(end)
distance = math.hypot(150 + 80 - sx, 150 + 20 - sy)
want = 2 + int(distance / 10)
if p[1]["points"] - p[0]["points"] != want or p[1]["strokes"] != p[0]["strokes"] + 1:
    problems.append("the Shift-press added %d points in %d strokes, want %d in one (distance %.1f)" %
                    (p[1]["points"] - p[0]["points"], p[1]["strokes"] - p[0]["strokes"], want, distance))
line = load("line.png")
start_uv = ((end[0] + 1) / 2, (end[1] + 1) / 2)
# The segment's middle: between the stroke's end and the press point.
press_world = ((80 / PIXELS_PER_UNIT), (20 / PIXELS_PER_UNIT))
mid_uv = ((start_uv[0] + (press_world[0] + 1) / 2) / 2, (start_uv[1] + (press_world[1] + 1) / 2) / 2)
col, row = texel(mid_uv)
patch = line[int(row) - 2:int(row) + 3, int(col) - 2:int(col) + 3]
if not (patch[:, :, 0] - patch[:, :, 1] > 60).any():
    problems.append("the straight segment left its middle texel (%d, %d) unpainted" % (col, row))
if p[2]["hasLastPoint"]:
    problems.append("Escape kept the last point: %s" % p[2])
if p[3]["strokes"] != p[2]["strokes"] + 1 or p[3]["points"] != p[2]["points"]:
    problems.append("a Shift-press after Escape is an ordinary stroke: %s then %s" % (p[2], p[3]))
if p[4]["lineDirection"] != [0, 0]:
    problems.append("within 5 units of the anchor a direction was chosen: %s" % p[4])
if p[5]["lineDirection"] != [1, 0] or p[5]["anchor"] != [90, 230]:
    problems.append("a drag mostly to the right locks to (1, 0) through the anchor: %s" % p[5])

# A Shift-press after the camera moved past the stroke's end: the end lies behind the eye, out of
# sight, and the press paints nothing, where its projection through the eye onto the ceiling
# drew a line from there down to the floor. A floor (v 0..0.5) and a ceiling (v 0.5..1) run away
# from the camera; the stroke is a dab on the floor near it, the camera then moves 0.8 forward.
TUBE = write("tube.obj", "v -0.5 -0.3 0.9\nv 0.5 -0.3 0.9\nv 0.5 -0.3 -3\nv -0.5 -0.3 -3\nv -0.5 0.3 0.9\n"
                         "v 0.5 0.3 0.9\nv 0.5 0.3 -3\nv -0.5 0.3 -3\nvt 0 0\nvt 1 0\nvt 1 0.5\nvt 0 0.5\nvt 0 1\n"
                         "vt 1 1\nvn 0 1 0\nvn 0 -1 0\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                         "f 5/4/2 7/6/2 6/3/2\nf 5/4/2 8/5/2 7/6/2\n")
TUBE_SCENE = write("tube.txt", "new\nmesh Tube %s\n" % TUBE)
out = run(drag([(-50, -140), (-45, -140)]) + ["print painter", 'scenecmd set "Main Camera" translation 0 0 -0.6',
          "draw 3", "move viewport1 40 -120", "draw", "keydown Shift", "draw", "press", "draw", "release", "keyup Shift",
          "draw 3", "print painter", "savemap albedo behind.png"],
          head=["main 800 600", "paint %s 64" % TUBE_SCENE, "viewports vps size 300 300", "show vps", "draw 2",
                "painttool paint", "brushset color 1,0,0", "brushset size 10"])
p = values(out, "painter")
behind = load("behind.png")
ceiling = int((behind[:32, :, 0] - behind[:32, :, 1] > 60).sum())
if p[1]["strokes"] != p[0]["strokes"] or p[1]["points"] != p[0]["points"] or ceiling:
    problems.append("a Shift-press with the stroke's end behind the camera painted %d points, %d texels of the "
                    "ceiling" % (p[1]["points"] - p[0]["points"], ceiling))

# A fresh paint layer selected while the painter stays current holds no stroke end: a Shift-press
# on it begins an ordinary stroke, where it drew a line from the world's origin.
out = run(drag([(-100, -60), (-98, -60)]) + ["print painter", "paintlayer PINT", "draw 3", "move viewport1 80 60",
          "draw", "keydown Shift", "draw", "press", "draw", "print painter", "release", "keyup Shift", "draw 3"])
p = values(out, "painter")
if p[1]["strokes"] != p[0]["strokes"] + 1 or p[1]["points"] != p[0]["points"]:
    problems.append("a Shift-press on a fresh layer: %s then %s, want an ordinary stroke" % (p[0], p[1]))

# 3. Adjustments without a brush editor: Ctrl + right paints nothing and names no step; Z tapped
# arms the toggle and its release toggles nothing.
out = run(["move viewport1 0 0", "draw", "print undo", "keydown Ctrl", "press right", "draw", "move viewport1 20 0",
           "draw", "release right", "keyup Ctrl", "draw", "print painter", "print undo", "print stencil",
           "keydown Z", "draw", "print painter", "keyup Z", "draw", "print painter", "print stencil"])
p, undo, stencils = values(out, "painter"), values(out, "undo"), values(out, "stencil")
if p[0]["strokes"] != 0 or undo[1] != []:
    problems.append("Ctrl + right drag: %s, undo %s" % (p[0], undo))
if not p[1]["stencilAdjust"] or not p[1]["pendingToggle"] or p[2]["stencilAdjust"] or p[2]["pendingToggle"]:
    problems.append("Z held and released: %s then %s" % (p[1], p[2]))
if stencils[0] != stencils[1]:
    problems.append("a Z tap without a brush editor changed the stencil: %s" % stencils)

# The same with the Brush Editor, in a viewport 600 units high, a stencil of aspect 2 on the brush:
# Ctrl + right steps the size, a Z tap toggles the stencil, and with Z held a right drag of sum +3
# divides the scale by 1.02^3 and a middle drag of (30, 10) moves the offset once; a diagonal
# (5, -5) changes nothing, releasing Z after a drag or tapping it with Ctrl held toggles nothing.
STENCIL = os.path.join(tmp, "stencil.png")
Image.new("RGB", (64, 32), (200, 200, 200)).save(STENCIL)
head = ["main 1000 800", "paint %s %d" % (SCENE, SIZE), "viewports vps size 400 600", "show vps", "show brusheditor",
        "dragframe brusheditor 1500 400", "focus main", "draw 2", "painttool paint", "brushset size 25",
        "brushset stencil %s" % STENCIL]


def mdrag(button, start, end, keys=()):
    """A drag of one event from start to end with the keys held."""
    return (["keydown %s" % k for k in keys] + ["move viewport1 %g %g" % start, "draw", "press %s" % button, "draw",
            "move viewport1 %g %g" % end, "draw", "release %s" % button] +
            ["keyup %s" % k for k in reversed(keys)] + ["draw", "commit", "print stencil", "print undo"])


out = run(["move viewport1 0 0", "draw", "commit", "print undo"] + mdrag("right", (0, 0), (3, 0), ["Ctrl"]) +
          ["print brusheditor", "print camera viewport1"] + mdrag("right", (0, 0), (4, 0), ["Ctrl", "Shift"]) +
          ["print brusheditor", "print camera viewport1", "keydown Z", "draw", "keyup Z", "draw", "commit", "print stencil", "print undo",
           "keydown Z", "draw"] + mdrag("right", (0, 0), (2, 1)) + mdrag("middle", (2, 1), (32, 11)) +
          mdrag("right", (32, 11), (37, 6)) + mdrag("middle", (37, 6), (42, 1)) +
          ["keyup Z", "draw", "commit", "print stencil", "keydown Ctrl", "keydown Z", "draw", "keyup Z", "keyup Ctrl",
           "draw", "commit", "print stencil", "print undo", "print painter"], head=head)
undo, stencils, p = values(out, "undo"), values(out, "stencil"), values(out, "painter")
edited = [(v["brush"]["size.value"], v["brush"]["angle.value"]) for v in values(out, "brusheditor")]
if edited != [(28, 0), (28, 4)]:
    problems.append("Ctrl + right drag of 3 from size 25, then with Shift of 4: %s, want size 28 (three steps of 1), "
                    "then angle 4" % edited)
cameras = values(out, "camera")
if len(cameras) != 2 or cameras[0]["world"] != cameras[1]["world"] or len(undo) < 3 or undo[2] != ["Adjust Brush Angle"]:
    problems.append("Ctrl + Shift + right drag moved the camera or named %s" % undo[2:3])
del undo[2], stencils[1]
if len(stencils) != 8 or len(undo) != 8:
    problems.append("adjustments with the Brush Editor: %d stencil and %d undo prints" % (len(stencils), len(undo)))
else:
    plain, toggled, scaled, moved, diag1, diag2, after_drag, with_ctrl = stencils
    if undo[1] != ["Adjust Brush Size"]:
        problems.append("Ctrl + right drag named %s" % undo[1])
    if not toggled["enabled"] or plain["enabled"] or undo[2] != ["Toggle Stencil"]:
        problems.append("a Z tap: %s then %s, %s" % (plain, toggled, undo[2]))
    want = 1 / 1.02 ** 3
    if any(abs(v - want) > 1e-5 for v in scaled["scale"]) or undo[3] != ["Adjust Stencil Scale"]:
        problems.append("Z + right drag of +3: scale %s (want %.6f), %s" % (scaled["scale"], want, undo[3]))
    if (abs(moved["offset"][0] - 0.05 / 2) > 1e-5 or abs(moved["offset"][1] - 10 / 600) > 1e-5 or
            undo[4] != ["Adjust Stencil Position"] or moved["scale"] != scaled["scale"]):
        problems.append("Z + middle drag of (30, 10): offset %s (want [0.025, 0.0167]), %s" % (moved["offset"], undo[4]))
    if diag1 != moved or diag2 != moved or undo[5] != [] or undo[6] != []:
        problems.append("a diagonal (5, -5) changed %s / %s from %s (%s)" % (diag1, diag2, moved, undo[5:7]))
    if after_drag != moved or with_ctrl != moved or undo[7] != []:
        problems.append("Z released after a drag or tapped with Ctrl: %s, %s (%s)" % (after_drag, with_ctrl, undo[7]))
if p and p[-1]["strokes"] != 0:
    problems.append("the adjustments began strokes: %s" % p[-1])

# A long Z + right drag shrinking the stencil (6300 steps of 1.02 run past the largest float) leaves
# a finite scale, and a drag of +10 back makes it smaller again: an infinite scale stayed so.
out = run(["move viewport1 0 0", "draw", "commit"] + mdrag("right", (0, 0), (3, 0), ["Ctrl"]) + ["keydown Z", "draw"] + sum((mdrag("right", (150, 200), (-150, -200)) for _ in range(9)), []) +
          mdrag("right", (0, 0), (10, 0)) + ["keyup Z", "draw"], head=head)
stencils = [v["scale"] for v in values(out, "stencil")][-2:]
if len(stencils) != 2 or not all(math.isfinite(x) and x > 1e30 for x in stencils[0]) or \
        not all(b < a for a, b in zip(*stencils)):
    problems.append("a long Z + right drag and a short one back: scales %s" % stencils)

# 4. Frames. Screen alignment, Screen size space: the identity frame, origin in screen units.
out = run(["brushset alignment 4", "brushset sizeSpace 1", "move viewport1 60 -30", "draw", "print brushhit",
           "brushset sizeSpace 0", "move viewport1 61 -30", "draw", "print brushhit", "print ray viewport1 211 120"])
hits = values(out, "brushhit")
ray = values(out, "ray")[0]
f = hits[0]["frame"]
want = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2 * 210 / 300 - 1, 2 * 120 / 300 - 1, 0, 1]
if any(abs(a - b) > 1e-5 for a, b in zip(f, want)) or not hits[0]["valid"]:
    problems.append("Screen / Screen frame %s, want %s" % (f, want))
n = hits[1]["frame"][8:11]
d = ray["lens"]
length = math.sqrt(sum(x * x for x in d))
if any(abs(n[i] + d[i] / length) > 1e-4 for i in range(3)):
    problems.append("Screen / Object normal %s against the view ray %s" % (n, d))

# Screen size space keeps the brush's size on screen: a dab seen from twice as far covers twice as
# many texels of the model (the unit follows the distance to the surface under the cursor).
def dab_at(dx):
    return ["move viewport1 %d 0" % dx, "draw 2", "press left", "draw", "move viewport1 %d 0" % (dx + 1), "draw",
            "release left", "draw 3"]


run(["brushset alignment 1", "brushset sizeSpace 1", "brushset size 120"] + dab_at(-100) +
    ['scenecmd set "Main Camera" translation 0 0 2', "draw 2"] + dab_at(0) + ["savemap albedo screensize.png"])
red = (load("screensize.png")[:, :, 0].astype(int) - load("screensize.png")[:, :, 1]) > 100
row = red[SIZE // 2]
widths = [int(row[:SIZE * 13 // 32].sum()), int(row[SIZE * 13 // 32:].sum())]  # the dabs lie about texels 45 and 64
if not (widths[0] >= 4 and abs(widths[1] - 2 * widths[0]) <= 2):
    problems.append("Screen size space: dabs %s texels wide from the distances 1 and 2, want the second twice the first"
                    % widths)

# Tangent-Wrap on a UV sphere of radius 1 at (0, 0, -3).
rows, cols = 24, 48
verts, uvs, norms, faces = [], [], [], []
for i in range(rows + 1):
    theta = math.pi * i / rows
    for j in range(cols + 1):
        phi = 2 * math.pi * j / cols
        nrm = (math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi))
        verts.append((nrm[0], nrm[1], nrm[2] - 3.0))
        norms.append(nrm)
        uvs.append((j / cols, 1 - i / rows))
for i in range(rows):
    for j in range(cols):
        a, b = i * (cols + 1) + j + 1, i * (cols + 1) + j + 2
        c, e = a + cols + 1, b + cols + 1
        faces += [(a, c, b), (b, c, e)]
SPHERE = write("sphere.obj", "".join("v %g %g %g\n" % v for v in verts) + "".join("vt %g %g\n" % t for t in uvs) +
               "".join("vn %g %g %g\n" % v for v in norms) +
               "".join("f %d/%d/%d %d/%d/%d %d/%d/%d\n" % (a, a, a, b, b, b, c, c, c) for a, b, c in faces))
SPHERE_SCENE = write("sphere.txt", "new\nmesh Sphere %s\n" % SPHERE)
points = [(0, 0), (25, 0), (-25, 10), (0, 30), (10, -30), (-30, -20), (30, 25), (-15, 35)]
lines = ["brushset alignment 2", "brushset size 20"]
for x, y in points:
    lines += ["move viewport1 %d %d" % (x, y), "draw", "print brushhit"]
head = ["main 800 600", "paint %s 64" % SPHERE_SCENE, "viewports vps size 300 300", "show vps", "draw 2"]
out = run(["painttool paint"] + lines, head=head)
for (x, y), hit in zip(points, values(out, "brushhit")):
    if not hit["subMesh"]:
        problems.append("Tangent-Wrap: no hit at %s" % ((x, y),))
        continue
    pos = hit["position"]
    sphere_n = (pos[0], pos[1], pos[2] + 3.0)
    frame_n = hit["frame"][8:11]
    ln = math.sqrt(sum(v * v for v in frame_n)) * math.sqrt(sum(v * v for v in sphere_n)) or 1
    cosine = sum(a * b for a, b in zip(sphere_n, frame_n)) / ln
    if cosine < math.cos(math.radians(3)):
        problems.append("Tangent-Wrap at %s: frame normal %s, sphere normal %s (%.2f degrees)" %
                        ((x, y), frame_n, sphere_n, math.degrees(math.acos(max(-1, min(1, cosine))))))

# Tangent-Wrap on a floor seen from above at 45 degrees: the averaged normal runs along the
# world's up, and the stroke paints the texels a Tangent stroke paints, where the frame had no
# stamp axes and a short stroke covered the whole map.
FLOOR = write("floor.obj", "v -1 0 1\nv 1 0 1\nv 1 0 -1\nv -1 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
                           "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
FLOOR_SCENE = write("floor.txt", "new\nmesh Floor %s\nset \"Main Camera\" translation 0 1.2 1.2\n"
                                 "set \"Main Camera\" rotation -45 0 0\n" % FLOOR)
head = ["main 800 600", "paint %s 64" % FLOOR_SCENE, "viewports vps size 300 300", "show vps", "draw 2",
        "painttool paint", "brushset color 1,0,0", "brushset size 30"]
floors = []
for alignment in (2, 1):
    run(["brushset alignment %d" % alignment] + drag([(-40, 0), (0, 0), (40, 0)]) +
        ["savemap albedo floor%d.png" % alignment], head=head)
    floors.append((load("floor%d.png" % alignment)[:, :, 0] - load("floor%d.png" % alignment)[:, :, 1]) > 60)
if not floors[1].any() or int((floors[0] != floors[1]).sum()) > 2:
    problems.append("a Tangent-Wrap stroke on a floor painted %d texels, a Tangent one %d (%d differ)" %
                    (floors[0].sum(), floors[1].sum(), (floors[0] != floors[1]).sum()))

# A resting cursor is picked again after the camera moves 0.1 to the right.
out = run(["move viewport1 60 40", "draw", "print brushhit", 'scenecmd set "Main Camera" translation 0.1 0 1', "draw 2",
           "print brushhit"])
hits = values(out, "brushhit")
if abs(hits[1]["position"][0] - hits[0]["position"][0] - 0.1) > 1e-4 or not hits[1]["subMesh"]:
    problems.append("the resting cursor was not picked again after the camera moved: %s" % hits)

# 5. The canvas: a drag at UV alignment paints at the canvas pick's UVs; a Shift-press after it
# paints the segment.
head = ["main 800 600", "paint %s %d" % (SCENE, SIZE), "canvas cv size 300 300", "show cv", "draw 2",
        "brushset color 0,0,1", "brushset size 40", "brushset alignment 0", "painttool paint"]
path = [(x, -50) for x in range(-100, 1, 10)]
lines = ["print canvaspick canvas1 50 100", "print canvaspick canvas1 150 100"]
lines += ["move canvas1 %d %d" % path[0], "draw", "press"] + sum((["move canvas1 %d %d" % q, "draw"] for q in path[1:]), [])
lines += ["release", "draw 3", "print painter", "savemap albedo canvas.png", "move canvas1 80 60", "draw",
          "keydown Shift", "draw", "press", "draw", "release", "keyup Shift", "draw 3", "print painter",
          "print canvaspick canvas1 230 210", "savemap albedo canvasline.png"]
out = run(lines, head=head)
cp, p = values(out, "canvaspick"), values(out, "painter")
img = load("canvas.png")
blue = img[:, :, 2] - img[:, :, 0] > 60
ys, xs = np.nonzero(blue)
if len(xs) < 20:
    problems.append("the canvas drag painted %d texels" % len(xs))
else:
    c0, r0 = texel(cp[0]["uv"][:2])
    c1, r1 = texel(cp[1]["uv"][:2])
    worst = max(abs(ys[xs == col].mean() + 0.5 - (r0 + (r1 - r0) * (col + 0.5 - c0) / (c1 - c0)))
                for col in range(xs.min(), xs.max() + 1) if (xs == col).any())
    if worst > 1.5:
        problems.append("the canvas line's centroid is %.2f texels from the canvas pick's UV line" % worst)
if len(p) < 2 or p[1]["strokes"] != p[0]["strokes"] + 1 or p[1]["points"] <= p[0]["points"]:
    problems.append("the canvas Shift-press painted no segment: %s" % p)
else:
    last = p[0]["lastPoint"]
    target = cp[2]["uv"][:2]
    col, row = texel(((last[0] + target[0]) / 2, (last[1] + target[1]) / 2))
    patch = load("canvasline.png")[int(row) - 2:int(row) + 3, int(col) - 2:int(col) + 3]
    if not (patch[:, :, 2] - patch[:, :, 0] > 60).any():
        problems.append("the canvas segment left its middle texel (%d, %d) unpainted" % (col, row))

# 6. The Tool Settings panel holds the Brush Editor while a layer painting tool is current. The
# editor starts in a frame of its own, which it leaves; the flood fill lets it go; the eraser and
# the painter take it back, once each time.
TIP = "brusheditor/Brush Tip/"
head = ["main 1000 800", "paint %s %d" % (SCENE, SIZE), "viewports vps size 300 300", "show vps",
        "window toolsettings pref 320 600", "show toolsettings", "dragframe toolsettings 1500 100",
        "show brusheditor", "dragframe brusheditor 1500 500", "focus main", "draw 2"]
out = run(["print editorhome", "painttool paint", "pass", "print editorhome", "print frames",
           "tool FLFL", "pass", "print editorhome", "painttool erase", "pass", "print editorhome",
           "painttool paint", "pass", "painttool paint", "pass", "print editorhome",
           "typeinto \"%sSize.box\" 33" % TIP, "pass", "print brusheditor"], head=head)
homes = values(out, "editorhome")
held = {"parent": "toolsettings", "host": "toolsettings", "children": 1, "items": 1, "stacks": 0}
let_go = {"parent": "none", "host": "none", "children": 0, "items": 0, "stacks": 0}
want = [{"parent": "stack", "host": "none", "children": 1, "items": 0, "stacks": 1}, held, let_go, held, held]
if homes != want:
    problems.append("the brush editor's homes across painter, fill, eraser, painter: %s, want %s" % (homes, want))
frames = values(out, "frames")
if not frames or any("brusheditor" in f["windows"] and not f["hidden"] for f in frames[0]):
    problems.append("a frame still shows the brush editor as a window of its own: %s" % frames)
edited = values(out, "brusheditor")
if not edited or edited[-1]["brush"].get("size.value") != 33:
    problems.append("the Size box of the editor in Tool Settings did not set the brush: %s" % edited[-1:])

# A workspace saved before the editor moved into Tool Settings docks it as a tab beside the panel:
# the painter takes it out of that stack, applying the workspace again while the painter is
# current leaves it in the panel, and a workspace saved then has no Brush Editor tab.
home = os.path.join(tmp, "home")
spaces = os.path.join(home, "xdg", "Pellivar Kelvane 4", "workspaces")
os.makedirs(spaces, exist_ok=True)
with open(os.path.join("data", "workspace", "Texture.json")) as f:
    layout = json.load(f)
for column in layout["editor"]["columns"]:
    for row in column["rows"]:
        for stack in row["stacks"]:
            if any(w["id"] == "toolsettings" for w in stack["windows"]):
                stack["windows"].append({"id": "brusheditor", "visible": True})
                stack["active"] = "brusheditor"
with open(os.path.join(spaces, "Old.json"), "w") as f:
    json.dump(layout, f)
env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "xdg"), XDG_CACHE_HOME=run_cache_folder())
out = run(["workspaces", "show brusheditor", "pass", "painttool erase", "pass", "workspace apply Old", "pass",
           "print editorhome", "painttool paint", "pass", "print editorhome", "workspace apply Old", "pass",
           "print editorhome", "workspace save Saved"],
          head=["main 1000 800", "paint %s %d" % (SCENE, SIZE)], env=env)
homes = values(out, "editorhome")
docked = {"parent": "stack", "host": "none", "children": 1, "items": 0, "stacks": 1}
if homes != [docked, held, held]:
    problems.append("the brush editor of an older workspace: %s, want %s" % (homes, [docked, held, held]))
try:
    with open(os.path.join(spaces, "Saved.json")) as f:
        saved = f.read()
    if "brusheditor" in saved:
        problems.append("a workspace saved while Tool Settings holds the Brush Editor lists it as a tab")
except OSError as error:
    problems.append("no workspace saved: %s" % error)

# 7. Pen pressure through a stroke in a scene view (the Brush Editor's brush: Size follows the
# pressure). A stroke pressed at full pressure whose pen drops to a tenth halfway paints a
# narrow band after the drop, and one pressed at a tenth widens where the pen presses harder:
# the points took the press's pressure for the whole stroke.
head = ["main 1280 1000", "paint %s %d" % (SCENE, SIZE), "viewports vps size 300 300", "show vps",
        "show brusheditor", "dragframe brusheditor 1500 400", "focus main", "draw 2", "painttool paint",
        "brushset color 1,0,0", "typeinto \"brusheditor/Brush Tip/Size.box\" 80", "pass"]


def pen_stroke(pressures, name):
    """A drag from -120 to 120 in steps of 20, the pen's pressure set before each position."""
    lines = []
    for i, x in enumerate(range(-120, 121, 20)):
        lines += ["pen 1 %g 0 0 0" % pressures[i], "move viewport1 %d 0" % x, "draw"]
        if i == 0:
            lines.append("press left")
    return lines + ["release left", "draw 3", "savemap albedo %s" % name]


run(pen_stroke([1] * 13, "pen_full.png"), head=head)
run(pen_stroke([1] * 6 + [0.1] * 7, "pen_drop.png"), head=head)
run(pen_stroke([0.1] * 6 + [1] * 7, "pen_rise.png"), head=head)


def band_heights(name):
    image = load(name)
    return ((image[:, :, 0] - image[:, :, 1]) > 60).sum(axis=0)


full, drop, rise = band_heights("pen_full.png"), band_heights("pen_drop.png"), band_heights("pen_rise.png")
painted = np.nonzero(full)[0]
if len(painted) < 20:
    problems.append("the full-pressure pen stroke painted %d columns" % len(painted))
else:
    # The path runs from the band's first column to its last less the brush's radius at each
    # end; its first and last fifths lie clear of the change halfway, which the curve through
    # the points takes up one point early, and of the wide dabs' round ends.
    wide = full.max()
    first, last = painted.min() + wide / 2, painted.max() - wide / 2
    start = slice(int(first + 0.05 * (last - first)), int(first + 0.25 * (last - first)) + 1)
    end = slice(int(first + 0.75 * (last - first)), int(first + 0.95 * (last - first)) + 1)
    if not (drop[start].max() >= wide - 1 and drop[end].max() <= wide // 3):
        problems.append("a pen dropping to a tenth halfway paints bands %d then %d texels high (full pressure %d)" %
                        (drop[start].max(), drop[end].max(), wide))
    if not (rise[start].max() <= wide // 3 and rise[end].max() >= wide - 1):
        problems.append("a pen rising from a tenth halfway paints bands %d then %d texels high (full pressure %d)" %
                        (rise[start].max(), rise[end].max(), wide))

# 8. Shift during a drag (the stroke's points come through the lazy mouse): pressed halfway, it
# locks the rest of a drag that turns upwards onto the row it was painting; let go halfway, the
# drag locked from the press is free again and paints upwards. The points kept the keys of the
# press: the first drag climbed, the second stayed on its row.
def shift_drag(shift_at_press, name):
    lines = ["move viewport1 -100 0", "draw"] + (["keydown Shift", "draw"] if shift_at_press else []) + ["press left"]
    for i, (x, y) in enumerate([(-60, 0), (-20, 0), (20, 2), (40, 60), (60, 80), (80, 100)]):
        if i == 2:
            lines += ["keyup Shift" if shift_at_press else "keydown Shift", "draw"]
        lines += ["move viewport1 %d %d" % (x, y), "draw"]
    return lines + ["release left", "keyup Shift", "draw 3", "savemap albedo %s" % name]


run(shift_drag(False, "shift_pressed.png"))
run(shift_drag(True, "shift_released.png"))
for name, climbs in (("shift_pressed.png", False), ("shift_released.png", True)):
    image = load(name)
    rows = np.nonzero(((image[:, :, 0] - image[:, :, 1]) > 60).any(axis=1))[0]
    height = rows.max() - rows.min() + 1 if len(rows) else 0
    # The brush is 4 texels across; the climb is 100 units, about 20 texels.
    if height == 0 or (height > 12) != climbs:
        problems.append("%s: the drag painted %d rows, %s" % (
            name, height, "climbing after Shift was let go" if climbs else "on its row after Shift was pressed"))

for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)

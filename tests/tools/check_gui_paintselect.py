#!/usr/bin/env python3
"""kvtool gui run's paint-selection tools over a texture project on the software Vulkan driver:
the marquee and ellipse on the texture canvas against the texels numpy finds in the UV shapes
that "print canvaspick" reports (either drag direction, any zoom), a click deselecting, the
Shift, Ctrl and Shift+Ctrl modes with their "Select" steps, an empty replace leaving no
selection, the feather ramp, the anti-aliased working size, the polygon (three clicks and
Enter, closing on the first corner, Escape) and the lasso, Escape during a drag keeping the
selection; in a scene viewport the shadowing of
a quad behind another and the culling by angle; the drag-to-adjust rule and Isolation."""
import atexit
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
problems = []
tmp = os.environ.get("KV_CHECK_DIR")
if not tmp:
    tmp = tempfile.mkdtemp(prefix="kv_gui_paintselect_")
    atexit.register(shutil.rmtree, tmp, True)
SIZE = 64


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


QUAD = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % QUAD)
# A 300 x 300 canvas: "move canvas1 DX DY" is an offset from its centre (150, 150), y up.
CANVAS = ["main 500 400", "paint %s %d" % (SCENE, SIZE), "canvas cv size 300 300", "show cv", "draw"]
KEYS = ("paintselect", "paintmask", "undo", "canvaspick", "canvasmap", "adjust", "savemask")


def run(lines, head=CANVAS, cwd=None):
    script = write("run.kvs", "\n".join(head + lines) + "\n")
    env = dict(os.environ, LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "2"))
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True,
                          timeout=300, env=env, cwd=cwd)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-3000:]}\n{done.stderr[-2000:]}")
    values = []
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in KEYS:
            values.append((key, json.loads(text) if text not in ("none",) else None))
    return values


def of(values, key):
    return [v for k, v in values if k == key]


def mask(name):
    """The saved mask in texture order (row 0 at v = 0) as 0..255."""
    return np.array(Image.open(os.path.join(tmp, name)).convert("L")).astype(int)[::-1]


CENTRES = (np.arange(SIZE) + 0.5) / SIZE
U, V = np.meshgrid(CENTRES, CENTRES)


def rect_texels(a, b):
    (u0, v0), (u1, v1) = a, b
    return (U >= min(u0, u1)) & (U <= max(u0, u1)) & (V >= min(v0, v1)) & (V <= max(v0, v1))


def ellipse_texels(a, b):
    (u0, v0), (u1, v1) = a, b
    cu, cv, ru, rv = (u0 + u1) / 2, (v0 + v1) / 2, abs(u1 - u0) / 2, abs(v1 - v0) / 2
    return ((U - cu) / ru) ** 2 + ((V - cv) / rv) ** 2 <= 1


def iou(selected, expected):
    union = (selected | expected).sum()
    return (selected & expected).sum() / union if union else 1.0


def at(x, y):
    return "move canvas1 %g %g" % (x - 150, y - 150)


def drag(points, button=""):
    lines = [at(*points[0]), "press" + button]
    for p in points[1:]:
        lines.append(at(*p))
    return lines + ["release" + button, "pass"]


def uvs(values):
    return [tuple(p["uv"][:2]) for p in of(values, "canvaspick")]


# ---- 1. Marquee, both directions, zoomed, ellipse; a click deselects ----
A, B = (75, 225), (190, 110)
out = run(["tool LPMS", "print canvaspick canvas1 %g %g" % A, "print canvaspick canvas1 %g %g" % B] + drag([A, (120, 160), B]) +
          ["savemask forward.png", "print undo", "print paintselect"] + drag([B, (120, 160), A]) + ["savemask backward.png"] +
          ["tool LPME"] + drag([A, (120, 160), B]) + ["savemask ellipse.png"] +
          drag([(140, 140), (140, 140)]) + ["print paintmask", "print undo"])
ua, ub = uvs(out)
expected = rect_texels(ua, ub)
for name in ("forward.png", "backward.png"):
    score = iou(mask(name) > 127, expected)
    if score < 0.98:
        problems.append(f"marquee {name}: IoU {score:.3f} with the canvaspick rectangle {ua} {ub}")
score = iou(mask("ellipse.png") > 127, ellipse_texels(ua, ub))
if score < 0.97:
    problems.append(f"ellipse: IoU {score:.3f} with the inscribed ellipse")
if of(out, "undo")[0] != ["Select"]:
    problems.append(f"a marquee names {of(out, 'undo')[0]}, not Select")
ps = of(out, "paintselect")[0]
if ps["working"] != [2 * SIZE, 2 * SIZE] or not ps["aa"] or ps["isolation"] != 0.5:
    problems.append(f"anti-aliased working selection or Isolation: {ps}")
if of(out, "paintmask")[-1] is not None or "Deselect" not in of(out, "undo")[-1]:
    problems.append(f"a click without movement: {of(out, 'paintmask')[-1]} {of(out, 'undo')[-1]}")

# Zoomed in and panned: the same UV corners give the same texels.
out = run(["canvasop canvas1 zoom 1.5", "canvasop canvas1 pan -0.06 0.06", "draw",
           "print canvasmap canvas1 %g %g" % ua, "print canvasmap canvas1 %g %g" % ub])
za, zb = [tuple(p) for p in of(out, "canvasmap")]
out = run(["canvasop canvas1 zoom 1.5", "canvasop canvas1 pan -0.06 0.06", "draw", "tool LPMS"] +
          drag([za, zb]) + ["savemask zoomed.png"])
score = iou(mask("zoomed.png") > 127, expected)
if score < 0.98:
    problems.append(f"marquee at zoom 1.5: IoU {score:.3f} (corners {za} {zb})")

# ---- 2. Modes (each commit names its own "Select" step) ----
C, D = (150, 150), (260, 40)
out = run(["tool LPMS", "print canvaspick canvas1 %g %g" % C, "print canvaspick canvas1 %g %g" % D] +
          drag([A, B]) + ["keydown Shift"] + drag([C, D]) + ["keyup Shift", "savemask union.png", "print undo"] +
          drag([A, B]) + ["keydown Ctrl"] + drag([C, D]) + ["keyup Ctrl", "savemask minus.png", "print undo"] +
          drag([A, B]) + ["keydown Shift", "keydown Ctrl"] + drag([C, D]) +
          ["keyup Ctrl", "keyup Shift", "savemask both.png", "print undo"])
uc, ud = uvs(out)
second = rect_texels(uc, ud)
for name, want in (("union.png", expected | second), ("minus.png", expected & ~second), ("both.png", expected & ~second)):
    score = iou(mask(name) > 127, want)
    if score < 0.97:
        problems.append(f"mode {name}: IoU {score:.3f}")
if any(u != ["Select", "Select"] for u in of(out, "undo")):
    problems.append(f"the mode commits name {of(out, 'undo')}")
# A replace that selects nothing: a drag beside the texture at zoom 0.5 (u above 1).
out = run(["tool LPMS"] + drag([A, B]) + ["pass", "print undo", "canvasop canvas1 zoom 0.5", "draw"] + drag([(232, 200), (290, 120)]) +
          ["print paintmask", "print undo"])
if of(out, "paintmask")[-1] is not None or "Select" in of(out, "undo")[-1]:
    problems.append(f"an empty replace: {of(out, 'paintmask')[-1]} {of(out, 'undo')[-1]}")

# ---- 3. Feather, anti-aliasing, clamping ----
out = run(["tool LPMS", "selectset feather 8", "selectset aa 0", "print paintselect"] + drag([(60, 240), (240, 60)]) +
          ["savemask feather.png", "print paintmask", "selectset feather 600", "print paintselect",
           "selectset feather nan", "print paintselect"])
ps = of(out, "paintselect")
if ps[0]["feather"] != 8 or ps[0]["aa"] or ps[1]["feather"] != 512 or ps[2]["feather"] != 0:
    problems.append(f"feather 8, 600 and nan: {[p['feather'] for p in ps]}")
if of(out, "paintmask")[0][:2] != [SIZE, SIZE]:
    problems.append(f"the mask is not the project's size: {of(out, 'paintmask')[0]}")
row = mask("feather.png")[SIZE // 2]
left = row[: SIZE // 2]
ramp = int(((left > 0) & (left < 255)).sum())
if not (6 <= ramp <= 10) or np.any(np.diff(left) < 0) or left[0] != 0 or left[-1] != 255:
    problems.append(f"feather 8: a ramp of {ramp} texels, row {left.tolist()}")

# ---- 4. Polygon and lasso ----
P = [(60, 60), (250, 90), (120, 250)]
def poly_uv(points):
    return [(x / 300.0, y / 300.0) for x, y in points]


def inside(poly):
    path = np.zeros(U.shape, bool)
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        crosses = ((y0 > V) != (y1 > V)) & (U < (x1 - x0) * (V - y0) / (y1 - y0 + 1e-12) + x0)
        path ^= crosses
    return path


tri = inside(poly_uv(P))
clicks = []
for p in P:
    clicks += [at(*p), "press", "release", "wait 0.4"]
out = run(["tool LPPS", "focus cv"] + clicks + ["key Return", "pass", "savemask enter.png", "print undo"])
score = iou(mask("enter.png") > 127, tri)
if score < 0.97:
    problems.append(f"polygon closed with Enter: IoU {score:.3f}")
if of(out, "undo")[0] != ["Select"]:
    problems.append(f"the polygon names {of(out, 'undo')[0]}")
# Closing on the first corner (3 units away), after Escape dropped two other corners.
decoy = [at(200, 200), "press", "release", "wait 0.4", at(220, 240), "press", "release", "wait 0.4", "key Escape", "pass"]
out = run(["tool LPPS", "focus cv"] + decoy + clicks + [at(P[0][0] + 3, P[0][1]), "press", "release", "pass",
                                                      "savemask closed.png", "print paintmask"])
score = iou(mask("closed.png") > 127, tri)
if score < 0.97:
    problems.append(f"polygon closed on its first corner after Escape: IoU {score:.3f}")
# Lasso along a circle.
circle = [(150 + 80 * math.cos(a), 150 + 80 * math.sin(a)) for a in np.linspace(0, 2 * math.pi, 49)]
out = run(["tool LPPL"] + drag(circle) + ["savemask lasso.png"])
disc = (U - 0.5) ** 2 + (V - 0.5) ** 2 <= (80 / 300.0) ** 2
score = iou(mask("lasso.png") > 127, disc)
if score < 0.95:
    problems.append(f"lasso: IoU {score:.3f} with the disc")

# A lasso whose last stroke crosses its first (a bow tie) selects both lobes, and a star drawn
# in one stroke its points and its middle.
bow = [(50, 50), (150, 150), (250, 250), (250, 150), (250, 50), (150, 150), (50, 250)]
star = [(150 + 110 * math.sin(a), 150 + 110 * math.cos(a)) for a in np.arange(5) * 4 * math.pi / 5]
out = run(["tool LPPL"] + drag(bow) + ["savemask bow.png"] + drag(star) + ["savemask star.png"])
lobes = inside(poly_uv([(50, 50), (250, 250), (250, 50), (50, 250)]))
score = iou(mask("bow.png") > 127, lobes)
# (The lobes meet in a point: their thin tips there cost a few texels of the overlap.)
if score < 0.92:
    problems.append(f"a bow-tie lasso: IoU {score:.3f} with its two lobes")
points = inside(poly_uv(star))
# The star's middle, the pentagon its sides cross at, is wound twice: it is selected too.
inner = 110 * math.cos(2 * math.pi / 5) / math.cos(math.pi / 5)
middle = inside(poly_uv([(150 + inner * math.sin(a), 150 + inner * math.cos(a))
                         for a in math.pi / 5 + np.arange(5) * 2 * math.pi / 5]))
score = iou(mask("star.png") > 127, points | middle)
if score < 0.93:
    problems.append(f"a star lasso: IoU {score:.3f} with its points and middle")

# A feathered polygon: the raster carries a margin of the feather on every side; the half-way
# line still follows the triangle. The feather comes from the raster, not the feather pass.
out = run(["tool LPPS", "focus cv", "selectset feather 6"] + clicks + ["key Return", "pass", "savemask polyfeather.png",
                                                                     "print paintselect"])
soft = mask("polyfeather.png")
score = iou(soft > 127, tri)
ps = of(out, "paintselect")[0]
if score < 0.95 or not ((soft > 10) & (soft < 245)).any() or ps["featherPass"] or ps["bleedPasses"] != 3:
    problems.append(f"feathered polygon: IoU {score:.3f}, passes {ps}")
# A lasso closed after a single point selects nothing and names no step.
out = run(["tool LPMS"] + drag([A, B]) + ["print undo", "tool LPPL", at(100, 100), "press", "release", "pass",
                                          "print paintmask", "print undo", "tool LPMS", "selectset aa 0"] +
          drag([A, B]) + ["print paintselect"])
if of(out, "paintmask")[0] is not None or of(out, "undo")[1]:
    problems.append(f"a one-point lasso: {of(out, 'paintmask')[0]} {of(out, 'undo')[1]}")
if of(out, "paintselect")[0]["bleedPasses"] != 2 or of(out, "paintselect")[0]["working"] != [SIZE, SIZE]:
    problems.append(f"without anti-aliasing: {of(out, 'paintselect')[0]}")

# Escape during a marquee or lasso drag drops the gesture and keeps the selection, with no step;
# Escape after the drag deselects.
def escaped(points):
    return [at(*points[0]), "press", at(*points[1]), "pass", "key Escape", "pass"] + [at(*p) for p in points[2:]] + \
           ["release", "pass", "print paintmask", "print undo"]


out = run(["tool LPMS", "focus cv"] + drag([A, B]) + ["print paintmask", "print undo"] +
          escaped([(100, 100), (200, 200), (250, 60)]) + ["tool LPPL", "focus cv"] + drag(circle[:25]) +
          drag(circle[24:]) + ["print paintmask", "print undo"] + escaped(circle[:25]) +
          ["key Escape", "pass", "print paintmask", "print undo"])
kept, steps = of(out, "paintmask"), of(out, "undo")
if kept[1] != kept[0] or steps[1] or kept[3] != kept[2] or steps[3] or kept[4] is not None or steps[4] != ["Deselect"]:
    problems.append(f"Escape during a drag: masks {kept}, steps {steps}")
if not kept[2] or abs(kept[2][2] - float(disc.mean()) / 2) > 0.03:
    problems.append(f"a second lasso selects {kept[2]}, not its half of the disc")

# ---- 5. Scene viewport: shadowing and culling ----
# Two quads seen from the front (orthographic, along -Z): a front quad at z = 1 over a larger
# back quad at z = 0, each in one half of the UV square (front u < 0.5, back u > 0.5).
TWO = write("two.obj", "v -10 -10 1\nv 10 -10 1\nv 10 10 1\nv -10 10 1\n"
                       "v -20 -20 0\nv 20 -20 0\nv 20 20 0\nv -20 20 0\n"
                       "vt 0.05 0.05\nvt 0.45 0.05\nvt 0.45 0.95\nvt 0.05 0.95\n"
                       "vt 0.55 0.05\nvt 0.95 0.05\nvt 0.95 0.95\nvt 0.55 0.95\nvn 0 0 1\n"
                       "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/5/1 6/6/1 7/7/1\nf 5/5/1 7/7/1 8/8/1\n")
# The front quad turned 80 degrees about Y (its normal 80 degrees from the view) in front of the
# back quad.
c80, s80 = math.cos(math.radians(80)), math.sin(math.radians(80))
turned = "".join("v %g %g %g\n" % (a * c80, b, 5 - a * s80) for a, b in ((-30, -10), (30, -10), (30, 10), (-30, 10)))
TURNED = write("turned.obj", turned + "v -20 -20 0\nv 20 -20 0\nv 20 20 0\nv -20 20 0\n"
                                      "vt 0.05 0.05\nvt 0.45 0.05\nvt 0.45 0.95\nvt 0.05 0.95\n"
                                      "vt 0.55 0.05\nvt 0.95 0.05\nvt 0.95 0.95\nvt 0.55 0.95\n"
                                      "vn %g 0 %g\nvn 0 0 1\n" % (s80, c80) +
                                      "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/5/2 6/6/2 7/7/2\nf 5/5/2 7/7/2 8/8/2\n")


def scene_head(obj):
    scene = write("scene3d.txt", "new\nmesh Quads %s\n" % obj)
    # The viewport is 320 x 240; "move viewport1 DX DY" is an offset from its centre.
    return ["main 800 600", "paint %s %d" % (scene, SIZE), "viewports vps size 320 240", "show vps",
            "axisview viewport1 Front", "draw 1"]


def view_drag(dx, dy, name):
    return ["move viewport1 %d %d" % (-dx, -dy), "press", "move viewport1 0 0", "move viewport1 %d %d" % (dx, dy),
            "release", "pass", "savemask %s" % name]


def halves(name):
    m = mask(name) > 127
    return int(m[:, : SIZE // 2].sum()), int(m[:, SIZE // 2:].sum())


out = run(["tool LPMS"] + view_drag(40, 30, "shadow_on.png") + ["selectset shadowing 0"] +
          view_drag(40, 30, "shadow_off.png"), head=scene_head(TWO))
front, back = halves("shadow_on.png")
if front == 0 or back != 0:
    problems.append(f"shadowing on: {front} front and {back} back texels selected")
front, back = halves("shadow_off.png")
if front == 0 or back == 0:
    problems.append(f"shadowing off: {front} front and {back} back texels selected")
# Started in another folder: the flat normal map still comes from the data folder.
out = run(["tool LPMS", "selectset shadowing 0", "selectset maxAngle 45"] + view_drag(150, 110, "cull45.png") +
          ["selectset maxAngle 180"] + view_drag(150, 110, "cull180.png"), head=scene_head(TURNED), cwd=tmp)
turned_half, back = halves("cull45.png")
if turned_half != 0 or back == 0:
    problems.append(f"maxAngle 45: {turned_half} texels of the turned quad, {back} of the facing one")
turned_half, back = halves("cull180.png")
if turned_half == 0 or back == 0:
    problems.append(f"maxAngle 180: {turned_half} texels of the turned quad, {back} of the facing one")

# The polygon in the scene viewport (three clicks and Return) with shadowing: the front quad's
# half only. Corners placed in the viewport are dropped when the outline starts on the canvas.
poly3d = []
for dx, dy in ((-40, -30), (40, -30), (0, 35)):
    poly3d += ["move viewport1 %d %d" % (dx, dy), "press", "release", "wait 0.4"]
out = run(["tool LPPS", "focus vps"] + poly3d + ["key Return", "pass", "savemask poly3d.png"], head=scene_head(TWO))
front, back = halves("poly3d.png")
if front == 0 or back != 0:
    problems.append(f"polygon in the scene viewport with shadowing: {front} front, {back} back texels")
# (The canvas's frame opens over the viewport's: it comes once the viewport has its corners.)
out = run(["tool LPPS"] + poly3d[:8] + ["print paintselect", "canvas cv size 300 300", "show cv", "draw"] + clicks +
          ["print paintselect", "focus cv", "key Return", "pass", "savemask switched.png"], head=scene_head(TWO))
if [p.get("corners") for p in of(out, "paintselect")] != [2, 3]:
    problems.append(f"corners in the viewport, then on the canvas: {[p.get('corners') for p in of(out, 'paintselect')]}")
# Compared within the two quads' UV islands (the bleed spreads a few texels into the gutters).
islands = (((U > 0.05) & (U < 0.45)) | ((U > 0.55) & (U < 0.95))) & (V > 0.05) & (V < 0.95)
score = iou((mask("switched.png") > 127) & islands, tri & islands)
if score < 0.95:
    problems.append(f"corners from the viewport kept when the outline moved to the canvas: IoU {score:.3f}")
# The bleed: the selection reaches into the gutters, by at most its three passes.
near = islands.copy()
for _ in range(3):
    grown = near.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= np.roll(np.roll(near, dy, 0), dx, 1)
    near = grown
bled = (mask("switched.png") > 0) & ~islands
if not bled.any() or (bled & ~near).any():
    problems.append(f"bleed: {int(bled.sum())} gutter texels, {int((bled & ~near).sum())} beyond three texels")

# ---- Panels, typed values, the display, a mask made from an image ----
PANEL = ["window toolsettings pref 320 440", "show toolsettings", "draw", "tool LPMS", "pass"]
def typed(label, text):
    # The number box right of the slider captioned LABEL.
    return ["move text:%s 150 0" % label, "click", "combo Ctrl+A", "type %s" % text, "key Return", "pass", "print paintselect"]


out = run(PANEL + ["print quad \"text:Marquee Select Settings\"", "print quad text:Culling", "print quad text:Display",
                   "print quad \"text:Viewport Shadowing\""] + typed("Feather", "600") + typed("Isolation", "nan") +
          typed("Isolation", "7") + typed("Isolation", "0.25"))
ps = of(out, "paintselect")
# A typed "nan" is no number: the box keeps its value.
if [(p["feather"], p["isolation"]) for p in ps] != [(512, 0.5), (512, 0.5), (512, 1), (512, 0.25)]:
    problems.append(f"typed Feather 600 and Isolation nan, 7, 0.25: {[(p['feather'], p['isolation']) for p in ps]}")
# The canvas tints the selection by Isolation: only the selected square differs between 0 and 1.
out = run(["tool LPMS"] + drag([(50, 50), (150, 150)]) + ["tool none", "selectset isolation 0", "draw 2", "snapshot cv iso0.png",
                                                     "selectset isolation 1", "draw 2", "snapshot cv iso1.png"])
a = np.array(Image.open(os.path.join(tmp, "iso0.png")).convert("RGB")).astype(int)
b = np.array(Image.open(os.path.join(tmp, "iso1.png")).convert("RGB")).astype(int)
ys, xs = np.nonzero(np.abs(a - b).sum(axis=2) > 10)
if len(xs) < 0.8 * 100 * 100 or xs.max() - xs.min() > 110 or ys.max() - ys.min() > 110:
    problems.append(f"Isolation 0 and 1 differ over {len(xs)} pixels, not over the 100 x 100 selection")
# Select All makes its mask from an image (no render target): Ctrl subtracts from it, keeping the rest.
out = run(["tool LPMS", "selectall", "pass", "keydown Ctrl"] + drag([A, B]) + ["keyup Ctrl", "savemask carved.png", "print undo"])
score = iou(mask("carved.png") > 127, ~expected)
if score < 0.98:
    problems.append(f"Ctrl over Select All's mask: IoU {score:.3f} with everything but the rectangle")

# ---- 6. Adjust and Isolation ----
out = run(["print adjust 24 0 50 0 100", "print adjust 0 24 50 0 100", "print adjust 0 0 50 0 100"] +
          sum([["tool " + c, "print paintselect"] for c in ("LPMS", "LPME", "LPPS", "LPPL")], []))
if of(out, "adjust") != [60, 40, 50]:
    problems.append(f"adjust: {of(out, 'adjust')}")
if [p["isolation"] for p in of(out, "paintselect")] != [0.5] * 4:
    problems.append(f"Isolation at start: {of(out, 'paintselect')}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint selection checks passed")

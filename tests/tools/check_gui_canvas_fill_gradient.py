#!/usr/bin/env python3
"""kvtool gui run's gradient and flood fill on the texture canvas over a paint layer: a drag across
the canvas gives the linear ramp between the UVs the canvas pick reports at its ends (Shift keeps a
steep drag horizontal, or on the diagonal), its line drawn over the canvas while dragging only;
a click fills the clicked UV island and leaves the other island and the space between them, its
release naming no history step; a drag raises the tolerance as in a scene view; a fill after a
canvas gradient keeps the gradient outside the filled region."""
import atexit
import shutil
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_gui_canvas_paint_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
SIZE = 64


def write(name, text):
    with open(os.path.join(tmp, name), "w") as f:
        f.write(text)
    return os.path.join(tmp, name)


# Two quads side by side in space whose UV islands are the rectangles below, apart from each other.
ISLANDS = [(0.05, 0.1, 0.45, 0.9), (0.55, 0.1, 0.95, 0.9)]
OBJ = write("two.obj", "".join("v %d 0 0\nv %d 0 0\nv %d 1 0\nv %d 1 0\n" % (2 * i, 2 * i + 1, 2 * i + 1, 2 * i)
                               for i in range(2)) +
            "".join("vt %g %g\nvt %g %g\nvt %g %g\nvt %g %g\n" % (a, b, c, b, c, d, a, d) for a, b, c, d in ISLANDS) +
            "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/5/1 6/6/1 7/7/1\nf 5/5/1 7/7/1 8/8/1\n")
SCENE = write("scene.txt", "new\nmesh Two %s\n" % OBJ)
# A 300 x 300 canvas showing the whole tile: "move canvas1 DX DY" is an offset from its centre, y up;
# "print canvaspick canvas1 X Y" takes the canvas point itself.
HEAD = ["main 500 400", "paint %s %d" % (SCENE, SIZE), "canvas cv size 300 300", "show cv", "draw"]


def at(x, y):
    return "move canvas1 %g %g" % (x - 150, y - 150)


def run(lines):
    script = write("run.kvs", "\n".join(HEAD + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    values = {}
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in ("fill", "gradienttool", "undo", "canvaspick"):
            values.setdefault(key, []).append(json.loads(text))
    return values


def load(name):
    # Row 0 of the PNG is v = 1.
    return np.array(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)[::-1, :, 0]


centres = (np.arange(SIZE) + 0.5) / SIZE
U, V = np.meshgrid(centres, centres)


def ramp(ua, ub):
    return np.clip((U - ua) / (ub - ua), 0.0, 1.0) * 255.0


def drag(points, keys=()):
    lines = [at(*points[0])] + ["keydown " + k for k in keys] + ["press"]
    lines += sum(([at(*p), "draw"] for p in points[1:]), [])
    return lines + ["print gradienttool", "release"] + ["keyup " + k for k in keys] + ["draw 2"]


# 1. Gradient: a plain drag and a Shift drag that runs more across than up both give the ramp
#    along u between the pick's UVs at the start and at the horizontal end; a Shift drag nearly
#    at 45 degrees ends on the diagonal.
A, B = (60, 150), (240, 150)
out = run(["tool GRDT", "print canvaspick canvas1 %g %g" % A, "print canvaspick canvas1 %g %g" % B] +
          drag([A, (150, 150), B]) + ["savemap albedo plain.png"] +
          drag([A, (150, 160), (240, 180)], ["Shift"]) + ["savemap albedo shift.png"] +
          drag([(60, 60), (200, 190)], ["Shift"]))
ua, ub = out["canvaspick"][0]["uv"][0], out["canvaspick"][1]["uv"][0]
tools = out["gradienttool"]
if tools[0]["start"] != list(A) or tools[0]["end"] != list(B) or not tools[0]["dragging"]:
    problems.append(f"a drag from {A} to {B}: {tools[0]}")
if tools[1]["end"] != list(B):
    problems.append(f"a Shift drag to (240, 180) did not end on the horizontal: {tools[1]}")
if tools[2]["end"] != [190, 190]:
    problems.append(f"a Shift drag from (60, 60) to (200, 190) did not end on the diagonal: {tools[2]}")
for name in ("plain.png", "shift.png"):
    worst = float(np.abs(load(name) - ramp(ua, ub)).max())
    if worst > 3:
        problems.append(f"{name}: the map is up to {worst:.0f} off the ramp from u {ua:.3f} to {ub:.3f}")

# 2. The line over the canvas while dragging (grey 0.5, shown as 187), none after the release.
out = run(["tool GRDT", at(60, 110), "press", at(150, 110), at(240, 110), "draw 1", "snapshot cv dragging.png",
           "release", "draw 1", "snapshot cv released.png"])


def line_share(name):
    image = np.array(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)
    left = (image.shape[1] - 300) // 2
    band = image[:, left + 75:left + 226]
    grey = (np.abs(band - 187).max(axis=2) <= 4)
    return float(grey.mean(axis=1).max())


if line_share("dragging.png") < 0.8:
    problems.append(f"the gradient line is not drawn on the canvas while dragging ({line_share('dragging.png'):.2f})")
if line_share("released.png") > 0.2:
    problems.append("the gradient line stays on the canvas after the release without keepLine")

# 3. Flood fill: a click on the left island fills it (the material is white over the grey layer)
#    and nothing else; the canvas release names no step.
inside = [(U > a + 1.0 / SIZE) & (U < c - 1.0 / SIZE) & (V > b + 1.0 / SIZE) & (V < d - 1.0 / SIZE)
          for a, b, c, d in ISLANDS]
near = [(U > a - 1.0 / SIZE) & (U < c + 1.0 / SIZE) & (V > b - 1.0 / SIZE) & (V < d + 1.0 / SIZE)
        for a, b, c, d in ISLANDS]
out = run(["tool FLFL", "print undo", at(75, 150), "press", "print fill", "release", "pass", "pass", "print fill",
           "print undo", "savemap albedo fill.png"])
fill = load("fill.png")
if not (fill[inside[0]] == 255).all():
    problems.append(f"the clicked island is not filled: {np.unique(fill[inside[0]])}")
if not (fill[~near[0]] == 128).all():
    problems.append(f"the fill left the clicked island: {np.count_nonzero(fill[~near[0]] != 128)} texels")
if not out["fill"][0]["inProgress"] or out["fill"][1]["inProgress"]:
    problems.append(f"the fill is not in progress from the press to the release: {out['fill']}")
if "Flood Fill" in out["undo"][1]:
    problems.append(f"the canvas release named the step: {out['undo'][1]}")

# 4. A left drag of 100 canvas units to the right, and one upwards, each raise the tolerance by
#    100 x 0.1 / 240, as in a scene view.
out = run(["tool FLFL", at(75, 150), "press", at(175, 150), "print fill", "release", "press", at(175, 250),
           "print fill", "release"])
step = 100 * 0.1 / 240
if [round(f["tolerance"], 5) for f in out["fill"]] != [round(0.05 + step, 5), round(0.05 + 2 * step, 5)]:
    problems.append(f"canvas drags of 100 units right, then up: {out['fill']}")

# 5. A gradient across the canvas, then a fill on the left island: the right island keeps the
#    gradient (the fill composites over the gradient, not over the layer as it was before it).
out = run(["tool GRDT"] + drag([(0, 150), (300, 150)]) + ["savemap albedo before.png", "tool FLFL", at(75, 150),
                                                          "press", "release", "draw 2", "savemap albedo after.png"])
before, after = load("before.png"), load("after.png")
if np.abs(before - ramp(0.0, 1.0)).max() > 3:
    problems.append("the gradient across the whole canvas is not the ramp over u")
if not (after[inside[1]] == before[inside[1]]).all():
    problems.append(f"a fill after a canvas gradient undid it on the other island: "
                    f"{np.count_nonzero(after[inside[1]] != before[inside[1]])} texels")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok")

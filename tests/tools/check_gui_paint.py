#!/usr/bin/env python3
"""kvtool gui run's paint tools over a texture project's paint layer in a scene viewport: the flood
fill's tolerance drag (Ctrl a tenth, never past 1), the presses it leaves to the viewport, the
"Flood Fill" step of a release; the gradient's drag and its release guard; Escape's
"Deselect" (not with Ctrl) and Select All's full mask; Z's stencil toggle (not with Ctrl); Shift's
constraint of a drag begun with the focus on another frame; a right drag with Z held scaling the
stencil; the selection outline; the panels of the tool settings window; the line overlay while
dragging; the arrow cursor while a paint tool is active and the crosshair
over the project's mesh."""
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
tmp = tempfile.mkdtemp(prefix="kv_gui_paint_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)


def write(name, text):
    with open(os.path.join(tmp, name), "w") as f:
        f.write(text)
    return os.path.join(tmp, name)


OBJ = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % OBJ)
# The viewport is 320 x 240; "move viewport1 DX DY" is an offset from its centre (160, 120).
HEAD = ["main 800 600", "paint %s 32" % SCENE, "viewports vps size 320 240", "show vps", "draw 1"]


def run(lines):
    script = write("run.kvs", "\n".join(HEAD + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    values = []
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in ("fill", "gradienttool", "stencil", "paintmask", "undo", "view", "cursor"):
            values.append((key, json.loads(text)))
    return values


def close(a, b, tol=1e-5):
    return abs(a - b) <= tol


# Flood fill: a left drag of 100 px, then one with Ctrl; right, middle and Alt presses.
out = run(["tool FLFL", "move viewport1 -100 0", "press", "move viewport1 0 0", "print fill", "release", "pass",
           "print undo", "keydown Ctrl", "press", "move viewport1 100 0", "print fill", "release", "keyup Ctrl",
           "pass", "press right", "print fill", "release right", "press middle", "print fill", "release middle",
           "keydown Alt", "press", "print fill", "release", "keyup Alt"])
fills = [v for k, v in out if k == "fill"]
step = 100 * 0.1 / 240
if not close(fills[0]["tolerance"], 0.05 + step) or not fills[0]["inProgress"]:
    problems.append(f"a left drag of 100 px: {fills[0]}")
if not close(fills[1]["tolerance"], 0.05 + step + step / 10):
    problems.append(f"a Ctrl drag of 100 px: {fills[1]}")
if any(f["inProgress"] for f in fills[2:]):
    problems.append(f"right, middle or Alt presses were taken: {fills[2:]}")
undo = [v for k, v in out if k == "undo"]
if not undo or undo[0] != ["Flood Fill"]:
    problems.append(f"a scene release names {undo}")

# Never past 1: many drags to the right.
out = run(["tool FLFL", "move viewport1 -150 0", "press"] + ["move viewport1 %d 0" % x for x in range(0, 12001, 1000)] +
          ["print fill", "release"])
if [v for k, v in out if k == "fill"][0]["tolerance"] != 1:
    problems.append("the tolerance went past 1 or stopped short of it")

# Gradient: a drag from (100, 100) to (130, 110); a press within two frames of a release is
# swallowed, one after them starts a gradient.
out = run(["tool GRDT", "move viewport1 -60 -20", "press", "move viewport1 -30 -10", "print gradienttool", "release",
           "print gradienttool", "press", "print gradienttool", "release", "pass", "pass", "pass", "press",
           "print gradienttool", "release"])
tools = [v for k, v in out if k == "gradienttool"]
if tools[0]["start"] != [100, 100] or tools[0]["end"] != [130, 110] or not tools[0]["dragging"]:
    problems.append(f"a drag from (100, 100) to (130, 110): {tools[0]}")
if tools[1]["dragging"] or tools[1]["guard"] < 1:
    problems.append(f"a release starts no guard: {tools[1]}")
if tools[2]["dragging"]:
    problems.append(f"a press right after a release was not swallowed: {tools[2]}")
if not tools[3]["dragging"]:
    problems.append(f"a press after the guard ran out did not start a gradient: {tools[3]}")

# Shift held on the main frame's keyboard focus when the press moves it to the viewport's frame:
# the drags to (130, 110) and (112, 110) end on the horizontal and on the diagonal.
for target, expected in (("-30 -10", [130, 100]), ("-48 -10", [110, 110])):
    out = run(["focus main", "tool GRDT", "move viewport1 -60 -20", "keydown Shift", "press",
               "move viewport1 " + target, "print gradienttool", "release", "keyup Shift"])
    tool = [v for k, v in out if k == "gradienttool"][0]
    if tool["start"] != [100, 100] or tool["end"] != expected:
        problems.append(f"a Shift drag to {target}: {tool}, not ending at {expected}")

# Z held over the viewport's frame: a right drag of 10 divides both stencil scales by 1.02^10.
for code in ("FLFL", "GRDT"):
    out = run(["focus vps", "tool " + code, "move viewport1 0 0", "keydown Z", "press right", "move viewport1 6 4",
               "release right", "keyup Z", "print stencil", "print undo"])
    stencil = [v for k, v in out if k == "stencil"][0]
    if not all(close(s, 1.02 ** -10) for s in stencil["scale"]) or stencil["enabled"]:
        problems.append(f"{code}: a right drag of 10 with Z held: {stencil}")
    if "Adjust Stencil Scale" not in [v for k, v in out if k == "undo"][0]:
        problems.append(f"{code}: the stencil drag names no \"Adjust Stencil Scale\"")

# The line overlay while dragging: grey from the start to the end point; gone after the release.
out = run(["tool GRDT", "move viewport1 -60 0", "press", "move viewport1 -20 0", "move viewport1 60 0", "draw 1",
           "snapshot vps dragging.png", "print view viewport1", "release", "draw 1", "snapshot vps released.png"])
rect = [v for k, v in out if k == "view"][0]["rect"]


def line_share(name):
    image = np.array(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)
    row = image[rect[1] + rect[3] - 120, rect[0] + 110:rect[0] + 211]
    grey = (row.min(axis=1) > 140) & (row.max(axis=1) - row.min(axis=1) < 12)
    return grey.mean()


if line_share("dragging.png") < 0.8:
    problems.append(f"the gradient line is not drawn while dragging ({line_share('dragging.png'):.2f})")
if line_share("released.png") > 0.2:
    problems.append("the gradient line stays after the release without keepLine")

# Each paint tool shows the arrow while active: pushed on activation, popped when it goes.
out = run(["print cursor", "tool FLFL", "print cursor", "tool GRDT", "print cursor", "tool none", "print cursor"])
depths = [v["depth"] for k, v in out if k == "cursor"]
# The crosshair over the project's quad, whose corner sits at the viewport's centre: two units
# inside it and not two units beside it (the viewport's own point, not its frame's).
out = run(["tool FLFL", "move viewport1 2 2", "print cursor", "move viewport1 -2 -2", "print cursor"])
kinds = [v["kind"] for k, v in out if k == "cursor"]
if kinds != [2, 0]:
    problems.append(f"the cursor over and beside the quad's corner: {kinds}, not [2, 0]")
if depths != [depths[0], depths[0] + 1, depths[0] + 1, depths[0]]:
    problems.append(f"the arrow is not pushed and popped with the tools: depths {depths}")

# Escape deselects, Ctrl+Escape does not; Select All makes a full mask.
out = run(["focus main", "tool FLFL", "selectall", "pass", "print paintmask", "print undo", "combo Ctrl+Escape", "pass",
           "print paintmask", "print undo", "key Escape", "pass", "print paintmask", "print undo"])
masks = [v for k, v in out if k == "paintmask"]
undos = [v for k, v in out if k == "undo"]
if masks[0] != [32, 32, 1]:
    problems.append(f"Select All: {masks[0]}")
if masks[1] != [32, 32, 1] or "Deselect" in undos[1]:
    problems.append(f"Ctrl+Escape deselected: {masks[1]} {undos[1]}")
if masks[2] is not None or "Deselect" not in undos[2]:
    problems.append(f"Escape did not deselect: {masks[2]} {undos[2]}")

# Z alone toggles the stencil ("Toggle Stencil"); Z pressed with Ctrl held does not.
out = run(["focus main", "tool GRDT", "key Z", "pass", "print stencil", "print undo", "combo Ctrl+Z", "pass",
           "print stencil"])
stencils = [v for k, v in out if k == "stencil"]
if not stencils[0]["enabled"] or "Toggle Stencil" not in [v for k, v in out if k == "undo"][0]:
    problems.append(f"Z did not toggle the stencil: {stencils[0]}")
if not stencils[1]["enabled"]:
    problems.append("Ctrl+Z toggled the stencil")

# The selection outline: marching black and white dashes along the quad's left edge (at the
# viewport's centre column) once Select All made a mask; none before, none after Deselect.
out = run(["tool FLFL", "move viewport1 -100 -100", "draw 2", "snapshot vps plain.png", "selectall", "draw 2",
           "snapshot vps selected.png", "deselect", "draw 2", "snapshot vps deselected.png", "print view viewport1"])
rect = [v for k, v in out if k == "view"][0]["rect"]


def dashes(name):
    image = np.array(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)
    edge = image[rect[1] + 5:rect[1] + 115, rect[0] + 158:rect[0] + 163]
    grey = edge.max(axis=2) - edge.min(axis=2) < 16
    return int(((edge.max(axis=2) < 40) & grey).sum()), int(((edge.min(axis=2) > 215) & grey).sum())


if min(dashes("selected.png")) < 20:
    problems.append(f"no dashed outline along the selected quad's edge: {dashes('selected.png')}")
for name in ("plain.png", "deselected.png"):
    if min(dashes(name)) > 0:
        problems.append(f"an outline without a selection mask ({name}): {dashes(name)}")

# The tool settings window: the flood fill's three drawers, its tolerance slider bound to the
# setting and its stencil panel writing the brush's stencil (a dropped image switches it on, the
# texture box's toggle off); the gradient editor's panel with its own stencil section (the
# gradient's tool slot).
STENCIL = os.path.join(tmp, "stencil.png")
Image.new("L", (16, 16), 255).save(STENCIL)
PANEL = ["window toolsettings pref 320 440", "show toolsettings"]
out = run(PANEL + ["tool FLFL", "pass", "print quad \"text:Fill Settings\"", "print quad text:Culling", "print quad text:Tolerance",
                   "move text:Tolerance -60 0", "press", "move text:Tolerance 60 0", "release", "print fill",
                   "drop \"text:Stencil Texture\" " + STENCIL, "print stencil", "click \"text:Stencil Texture: \"",
                   "pass", "print stencil", "tool GRDT", "pass", "print quad \"text:Gradient Settings\"", "print stencil",
                   "drop \"text:Stencil Texture\" " + STENCIL, "print stencil"])
fills = [v for k, v in out if k == "fill"]
stencils = [v["enabled"] for k, v in out if k == "stencil"]
if not fills or not 0.3 < fills[0]["tolerance"] < 1:
    problems.append(f"the Tolerance slider did not set the tolerance: {fills}")
if stencils != [True, False, False, True]:
    problems.append(f"the stencil panels (fill: dropped, toggled off; gradient: before and after a drop): {stencils}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)

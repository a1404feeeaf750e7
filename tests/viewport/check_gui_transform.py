#!/usr/bin/env python3
"""The transform tools through kvtool gui run and kvtool vp panel: a click selects a box and a
drag on the X axis moves it where numpy's ray-plane rule puts it (undo "Translate Box"); the
translation and rotation gizmos' lines where the projected axes lie, and no gizmo for the viewed
camera; the settings panel's step fields and Center Pivot; the Transform panel's pivot, move and
Camera Target callbacks on a scene with a group."""
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkrun import CheckRun  # noqa: E402
from boxscene import CORNERS, FACES, H, W, project, ray, run_script, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvxform")
check = RUN.check

box = RUN.write("box.obj", "".join("v %r %r %r\n" % v for v in CORNERS) + "usemtl Grey\n" +
                "".join("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in FACES))
SCENE = os.path.join(RUN.tmp, "scene.qxscene")
# A camera 6 units from the origin, 30 degrees above the ground, looking at it; a second box.
CAM_Y, CAM_Z = 6 * math.sin(math.radians(30)), 6 * math.cos(math.radians(30))
lines = ["new", "mesh Box " + box, "mesh Box2 " + box, "set Box2 translation 2 0 -1",
         "set \"Main Camera\" translation 0 %r %r" % (CAM_Y, CAM_Z), "set \"Main Camera\" rotation -30 0 0",
         "save " + SCENE]
done = subprocess.run([KVTOOL, "scene", "run", RUN.write("scene.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])


def gui(name, body, setup=""):
    script = RUN.write(name + ".kvs", "main 400 300\n%sscene %s\nviewports vp size %d %d\nshow vp\nclick main\n"
                       "draw 1\n%s\n" % (setup, SCENE, W, H, body))
    return run_script(KVTOOL, name, script, RUN.tmp)


def at(x, y):
    """The harness's move to viewport point (x, y): an offset from the viewport's centre."""
    return "move viewport1 %r %r" % (x - W / 2, y - H / 2)


camera = {"world": [1, 0, 0, 0, 0, math.cos(math.radians(30)), -math.sin(math.radians(30)), 0,
                    0, math.sin(math.radians(30)), math.cos(math.radians(30)), 0, 0, CAM_Y, CAM_Z, 1], "fov": 45}
s = 320 / H * 6 * math.tan(math.radians(22.5))  # the gizmo size at the origin

# ---- A click selects the box; a drag on its X axis moves it by the ray-plane rule ----
centre = project(camera, (0, 0.5, 0))
start = project(camera, (0.35 * s, 0, 0))
path = [start + np.array([k * 9.0, k * 2.0]) for k in range(1, 7)]
body = ["tool XFRM", at(*centre), "press", "release", "print selection", "print gizmo viewport1", "print camera viewport1",
        "print undo", at(*start), "press"] + [at(*p) for p in path] + \
       ["release", "draw 1", "print object Box", "print undo"]
out = gui("translate", "\n".join(body))
check(values(out, "selection")[0] == ["Box"], "the click selects the box: %s" % values(out, "selection"))
gizmo = values(out, "gizmo")[0]
printed = values(out, "camera")[0]
check(np.allclose(printed["world"], camera["world"], atol=1e-5), "camera as written: %s" % printed["world"])
check(abs(gizmo["size"] - s) < 1e-4 * s, "gizmo size %r, numpy %r" % (gizmo["size"], s))
check(np.allclose(gizmo["frame"], np.eye(4).ravel(), atol=1e-6), "frame of the box: %s" % gizmo["frame"])
o, d = ray(camera, *start)
# Grab offset: the X-axis parameter of the point nearest the press ray.
aa, dd, da = 1.0, d.dot(d), d[0]
den = dd * aa - da * da
grab = (dd * o[0] - da * o.dot(d)) / den
o, d = ray(camera, *path[-1])
forward = -np.array(camera["world"][8:11])
n = forward - forward[0] * np.array([1, 0, 0])
n /= np.linalg.norm(n)
hit = o + d * ((-o).dot(n) / d.dot(n))
want = hit[0] - grab
world = values(out, "object")[0]["world"]
check(abs(world[12] - want) < 1e-3 * s, "moved to x=%r, numpy %r" % (world[12], want))
check(abs(world[13]) < 1e-5 and abs(world[14]) < 1e-5, "only x changes: %s" % world[12:15])
check("Translate Box" in values(out, "undo")[-1], "undo steps %s" % values(out, "undo"))

# ---- A right click during the drag ends it: the left release is not needed, nothing moves after ----
body = ["tool XFRM", "select Box", "draw 1", at(*start), "press", at(*path[0]), "press right", at(*path[1]),
        "release right", "print gizmo viewport1", "print object Box", at(*path[3]), "release", at(*path[5]),
        "print gizmo viewport1", "print object Box"]
out = gui("rightclick", "\n".join(body))
gizmos, objects = values(out, "gizmo"), values(out, "object")
check([g["handle"] for g in gizmos] == [0, 0], "the drag ends at the right release: %s" % [g["handle"] for g in gizmos])
check(objects[0]["world"] == objects[1]["world"], "nothing moves after it: %s" % [o["world"][12] for o in objects])

# ---- Ctrl toggles an object in the selection; a click on empty space clears it ----
other = project(camera, (2, 0.5, -1))
out = gui("select", "\n".join(["tool SLCT", at(*centre), "press", "release", "pass", "wait 1", "keydown Ctrl", at(*other),
                                "press", "release", "print selection", "pass", "wait 1", at(*centre), "press",
                                "release", "print selection", "keyup Ctrl", "pass", "wait 1", at(250, 40), "press",
                                "release", "print selection"]))
check(values(out, "selection") == [["Box", "Box2"], ["Box2"], []], "Ctrl-clicks and an empty click: %s" %
      values(out, "selection"))

# ---- Drawing: axis lines where the projected axes lie; rings without lines; the viewed camera ----


def snapshot_pixels(name, tool, select):
    out = gui(name, "\n".join(["tool " + tool, "select " + select, "draw 2", "snapshot vp %s.png" % name,
                               "print view viewport1", "print gizmo viewport1"]))
    rect = values(out, "view")[0]["rect"]
    image = np.asarray(Image.open(os.path.join(RUN.tmp, name + ".png")).convert("RGB")).astype(int)
    return image, rect, values(out, "gizmo")[0]


def sample(image, rect, point):
    x, y = project(camera, point)
    px, py = int(round(rect[0] + x)), int(round(rect[1] + rect[3] - y))
    patch = image[py - 1:py + 2, px - 1:px + 2].reshape(-1, 3)
    return patch.mean(axis=0)


image, rect, gizmo = snapshot_pixels("trsl", "TRSL", "Box")
for axis, colour in ((0, "red"), (1, "green"), (2, "blue")):
    point = [0, 0, 0]
    point[axis] = 0.35 * gizmo["size"]
    rgb = sample(image, rect, point)
    check(np.argmax(rgb) == axis and rgb[axis] > 120 and rgb[axis] > 2 * max(np.delete(rgb, axis)),
          "the %s axis line at its projection: %s" % (colour, rgb))
centre_rgb = sample(image, rect, (0, 0, 0))
check(centre_rgb.min() > 150, "the centre image at the pivot: %s" % centre_rgb)
image, rect, gizmo = snapshot_pixels("rot8", "ROT8", "Box")
rgb = sample(image, rect, (0.3 * gizmo["size"], 0, 0))
check(not (rgb[0] > 120 and rgb[0] > 2 * max(rgb[1:])), "no X axis line with the rotation tool: %s" % rgb)
camera_view, _, _ = snapshot_pixels("camera", "TRSL", "\"Main Camera\"")
empty_view, _, _ = snapshot_pixels("none", "TRSL", "none")
check(np.abs(camera_view - empty_view).max() <= 2, "nothing drawn for the viewed camera")

# The same in an orthographic view, whose eye stands pulled back behind its camera: the Front
# view's own camera, selected by the camera button, has no gizmo drawn, and a press and drag
# where its rings and axes would be leaves the view as it was (it turned the view off its axis).
out = gui("frontcamera", "\n".join(["click viewport1.cameralist", "pass 2", "move \"menu:Front\"", "click", "pass 3",
                                      "click viewport1.camera", "pass", "tool XFRM", "draw 2", "print selection",
                                      "snapshot vp frontcamera.png", "print camera viewport1", at(W / 2 + 30, H / 2),
                                      "press", at(W / 2 + 40, H / 2), at(W / 2 + 60, H / 2), "release", "draw 1",
                                      "print camera viewport1", "print undo"]))
image = np.asarray(Image.open(os.path.join(RUN.tmp, "frontcamera.png")).convert("RGB")).astype(int)
# Where the gizmo would stand: 90 pixels about the view's centre, clear of the watermark.
rows, columns = image.shape[0] // 2, image.shape[1] // 2
image = image[rows - 90:rows + 90, columns - 90:columns + 90]
vivid = sum(int(((image[:, :, k] > 150) & (image[:, :, k] > 2 * np.delete(image, k, axis=2).max(axis=2))).sum())
            for k in range(3))
before, after = values(out, "camera")
check(values(out, "selection")[0] == ["Front"] and before["ortho"], "the Front view's camera is selected: %s" %
      values(out, "selection"))
check(vivid < 20, "no gizmo drawn for the Front view's own camera: %d pixels in axis colours" % vivid)
check(np.allclose(before["world"], after["world"], atol=1e-6) and values(out, "undo")[-1] == [],
      "a drag where its gizmo would be leaves the view: %s -> %s, undo %s" % (before["world"][:3], after["world"][:3],
                                                                            values(out, "undo")))

# The rotation tool's rings in the orthographic Front view are as wide as in a perspective one:
# the Z ring, facing the view, is a blue band all round its circle of 0.5 s (80 units) about the
# pivot, where it used to be a dotted line a tenth of a pixel wide.
out = gui("frontrings", "\n".join(["click viewport1.cameralist", "pass 2", "move \"menu:Front\"", "click", "pass 3",
                                     "tool ROT8", "select Box", "draw 2", "snapshot vp frontrings.png",
                                     "print view viewport1", "print camera viewport1", "print gizmo viewport1"]))
front, rect = values(out, "camera")[0], values(out, "view")[0]["rect"]
image = np.asarray(Image.open(os.path.join(RUN.tmp, "frontrings.png")).convert("RGB")).astype(int)
m = np.array(front["world"], float).reshape(4, 4)
per_unit = H / front["orthoSize"]
pivot = np.array(values(out, "gizmo")[0]["frame"][12:15], float) - m[3, :3]
cx, cy = W / 2 + pivot.dot(m[0, :3]) * per_unit, H / 2 + pivot.dot(m[1, :3]) * per_unit
radius = 0.5 * values(out, "gizmo")[0]["size"] * per_unit
blue = 0
for a in np.radians(np.arange(9, 360, 18)):
    px, py = int(round(rect[0] + cx + radius * math.cos(a))), int(round(rect[1] + rect[3] - cy - radius * math.sin(a)))
    patch = image[py - 1:py + 2, px - 1:px + 2].reshape(-1, 3)
    blue += int(any(c[2] > 150 and c[2] > 1.5 * max(c[0], c[1]) for c in patch))
check(front["ortho"] and blue >= 18, "the Z ring in the Front view: blue at %d of 20 points on its circle" % blue)

# ---- The settings panel: step fields, the rotation tool's controls, Center Pivot ----
out = gui("panel", "\n".join([
    "tool ROT8", "show toolsettings", "pass", "print quad \"text:Enable Selection\"", "print quad \"text:Rotation Snapping\"",
    "print quad \"text:World Space\"", "print gizmo viewport1", "click xf.rstep", "combo Ctrl+A", "type 0.995",
    "key Return", "print value xf.rstep", "click xf.rstep", "combo Ctrl+A", "type 0.5", "key Return",
    "print value xf.rstep", "tool TRSL", "pass", "click xf.tstep", "combo Ctrl+A", "type 0.0005", "key Return",
    "print value xf.tstep", "select Box,Box2", "print undo", "click \"text:Center Pivot\"", "pass", "print undo",
    "print object Box", "print object Box2"]), setup="window toolsettings pref 300 400\n")
check(len(values(out, "quad")) == 3, "the rotation tool's switches: %s" % values(out, "quad"))
check(values(out, "gizmo")[0]["pivotEdit"] is False, "pivot editing off")
steps = [float(v) for v in values(out, "value")]
check(steps == [1.0, 1.0, 0.5], "steps 0.995 -> 1, 0.5 ignored, 0.0005 ignored: %s" % steps)
objects = values(out, "object")
for obj, x, z in ((objects[0], 0.0, 0.0), (objects[1], 2.0, -1.0)):
    check(np.allclose(obj["pivot"], [0, 0.5, 0], atol=1e-5), "pivot at the box centre: %s" % obj["pivot"])
    check(np.allclose(obj["world"][12:15], [x, 0, z], atol=1e-5), "the box stays: %s" % obj["world"][12:15])
check(values(out, "undo")[-1] == ["Center Pivot"], "one step Center Pivot: %s" % values(out, "undo"))

# ---- A huge typed scale and then a plain one: the box ends at the scale typed last ----
out = gui("hugescale", "\n".join(["tool XFRM", "select Box", "show toolsettings", "pass", "click xf.sx", "combo Ctrl+A",
                                    "type 1e30", "key Return", "pass", "click xf.sx", "combo Ctrl+A", "type 2",
                                    "key Return", "pass", "print object Box", "print gizmo viewport1"]),
          setup="window toolsettings pref 300 400\n")
world = np.array(values(out, "object")[0]["world"]).reshape(4, 4)
check(np.allclose(np.linalg.norm(world[:3, :3], axis=1), [2, 1, 1], atol=1e-4) and
      values(out, "gizmo")[0]["numeric"][6] == 2, "scale 1e30, then 2: the box's axes are %s long, the field %s" %
      (np.linalg.norm(world[:3, :3], axis=1).tolist(), values(out, "gizmo")[0]["numeric"][6]))

# ---- vp panel: pivot edits keep the world matrix, a group's move carries its child, camera targets ----
PANEL = os.path.join(RUN.tmp, "panel.qxscene")
lines = ["new", "mesh Box " + box, "add GRPO Group", "add GRPO Kid Group", "set Kid translation 1 0 0",
         "set Box translation 0.5 0.2 -0.3", "set Box rotation 10 20 30", "set Box scale 1 2 1",
         "add CAMO Cam2", "save " + PANEL]
done = subprocess.run([KVTOOL, "scene", "run", RUN.write("panel.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])


def panel(*ops, ok=True):
    r = subprocess.run([KVTOOL, "vp", "panel", PANEL] + list(ops), capture_output=True, text=True, timeout=300)
    if ok and r.returncode != 0:
        raise SystemExit("vp panel failed:\n" + r.stderr[-3000:])
    blocks, block = [], None
    for line in r.stdout.splitlines():
        kind, _, rest = line.partition(" ")
        name, _, value = rest.partition("=")
        if kind == "world":
            if block is None or name in block["world"]:
                block = {"world": {}, "target": {}}
                blocks.append(block)
            block["world"][name] = np.array([float(v) for v in value.split(",")])
        elif kind == "target":
            block["target"][name] = value
    return blocks, r


blocks, _ = panel("pivot:Box:0.3:0.7:-0.2", "move:Group:0:2:0", "camtarget:Box:1", "camtarget:Box:0")
before, _ = panel("camtarget:Kid:0")
check(np.abs(blocks[0]["world"]["Box"] - before[0]["world"]["Box"]).max() < 1e-5,
      "a pivot edit leaves the world matrix: %s" % (blocks[0]["world"]["Box"] - before[0]["world"]["Box"]))
check(abs(blocks[1]["world"]["Kid"][13] - 2.0) < 1e-5 and abs(blocks[1]["world"]["Kid"][12] - 1.0) < 1e-5,
      "the child moves with its group: %s" % blocks[1]["world"]["Kid"][12:15])
check(set(blocks[2]["target"].values()) == {"Box"} and len(blocks[2]["target"]) >= 2,
      "every camera aims at Box: %s" % blocks[2]["target"])
check(set(blocks[3]["target"].values()) == {"-"}, "unticked releases them: %s" % blocks[3]["target"])
blocks, _ = panel("camtarget:Kid:1", "camtarget:Box:0")
check(set(blocks[1]["target"].values()) == {"Kid"}, "cameras aimed elsewhere are left alone: %s" % blocks[1]["target"])
for bad in (["nothing:Box"], ["pivot:Nobody:1:2:3"], ["pivot:Box:1:x:3"], ["camtarget:Box:2"]):
    _, r = panel(*bad, ok=False)
    check(r.returncode == 1 and "kvtool: vp panel: bad op" in r.stderr, "%s: exit %d %r" % (bad, r.returncode, r.stderr[-200:]))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

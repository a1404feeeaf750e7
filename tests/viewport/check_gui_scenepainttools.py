#!/usr/bin/env python3
"""kvtool gui run's projector, direction and camera-limit tools in a 320 x 240 scene viewport.

Projector: a drag on PTRS's X axis moves only the projector's position (undo "Translate
Projector"); at scale 2 the gizmo's axes stay unit length; a press off the gizmo selects nothing
and the scene transform tool's Enable Selection stays on; the box is drawn in yellow, its edges
as thick on the screen near and far.
Direction: a Z-ring drag passing 0 downwards stores an angle just below 360; typing 30 into X
stores (30, y, z, 0) under "Change Direction".
Camera limits: with the camera selected, a press on the min-pitch handle and a drag change
"Min Pitch" in one step "Modify Camera Limits"; from where it met the max end a new drag up takes
the min end back; Ctrl pairs the handles; with two objects selected the tool hovers and takes
nothing; the frustum's lines, and in orbit style the limit lines, keep their width on the screen
at any distance."""
import math
import os
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvscenepainttools")
check = RUN.check
W, H = 320, 240
T = math.tan(math.radians(22.5))

CUBE = RUN.write("cube.obj", "".join("v %r %r %r\n" % v for v in [
    (-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (-0.5, 0.5, -0.5),
    (-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)]) +
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" +
    "f 5/1 6/2 7/3 8/4\nf 2/1 1/2 4/3 3/4\nf 1/1 5/2 8/3 4/4\nf 6/1 2/2 3/3 7/4\nf 8/1 7/2 3/3 4/4\nf 1/1 2/2 6/3 5/4\n")
SCENE = RUN.write("front.txt", "new\nmesh Cube %s\nset \"Main Camera\" translation 0 0 4\n" % CUBE)


def gui(name, body, head="paint %s 32" % SCENE):
    text = "main 800 600\n%s\nviewports vps size %d %d\nshow vps\nselect none\ndraw 1\n%s\n" % (
        head, W, H, "\n".join(body))
    return by_key(RUN.gui_script(KVTOOL, name, text, out=RUN.tmp))


def project(p, eye=(0, 0, 4)):
    """A world point seen by a camera at eye looking along -z: viewport GUI units."""
    x, y, z = np.subtract(p, eye)
    return (x / (-z * T * W / H) + 1) * W / 2, (y / (-z * T) + 1) * H / 2


def at(x, y):
    return "move viewport1 %r %r" % (x - W / 2, y - H / 2)


S = 320 / H * 4 * T  # the gizmo size at the origin

# ---- Projector: the translation drag, the undo name, the unit gizmo at scale 2 ----
start = project((0.6 * S, 0, 0))
out = gui("projector", ["projector", "tool PTRS", "draw 1", at(*start), "press"] +
          [at(start[0] + 5 * k, start[1] + 2 * k) for k in range(1, 5)] +
          ["release", "draw 1", "print projector", "print undo", "projector scale 2", "draw 1", "print gizmo viewport1",
           at(40, 200), "draw 1", "snapshot vps box.png", "press", "release", "print selection", "projector end",
           "tool XFRM", at(*project((0.1, 0.2, 0.5))), "press", "release", "print selection"])
moved = out["projector"][0]
check(moved["position"][0] > 0.05 and moved["position"][1:] == [0, 0] and moved["rotation"] == [0, 0, 0] and
      moved["scale"] == [1, 1, 1], "the translation drag moves only the position: %s" % moved)
check(out["undo"][0] == ["Translate Projector"], "the undo step: %s" % out["undo"])
frame = np.array(out["gizmo"][0]["frame"]).reshape(4, 4)
check(np.allclose(np.linalg.norm(frame[:3, :3], axis=1), 1, atol=1e-5), "unit gizmo axes at scale 2: %s" % frame)
check(out["selection"][0] == [], "a press off the gizmo selects nothing: %s" % out["selection"])
check(out["selection"][1:] == [["Cube"]], "the scene transform tool still selects: %s" % out["selection"])
image = np.asarray(Image.open(os.path.join(RUN.tmp, "box.png")).convert("RGB")).astype(int)
yellow = ((image[:, :, 0] > 200) & (image[:, :, 1] > 200) & (image[:, :, 2] < 90)).sum()
check(yellow > 100, "the projection box is drawn: %d yellow pixels" % yellow)

# The projection box's edges are as thick on the screen from 3 and from 12 units away (they
# were widened by the distance twice: from 12 units the box was a yellow blob).
def box_thickness(distance):
    path = RUN.write("far%d.txt" % distance, "new\nmesh Cube %s\nset \"Main Camera\" translation 0.3 0.4 %r\n" %
                     (CUBE, distance))
    gui("box%d" % distance, ["projector", "tool PTRS", at(310, 230), "draw 1", "snapshot vps box%d.png" % distance],
        head="paint %s 32" % path)
    shot = np.asarray(Image.open(os.path.join(RUN.tmp, "box%d.png" % distance)).convert("RGB")).astype(int)
    mask = (shot[:, :, 0] > 200) & (shot[:, :, 1] > 200) & (shot[:, :, 2] < 90)
    # Most pixels of a line lie within its half width of its edge.
    return float(np.percentile(ndimage.distance_transform_edt(mask)[mask], 90)) if mask.any() else 0.0


near_edge, far_edge = box_thickness(3), box_thickness(12)
check(0 < far_edge <= 1.5 * near_edge, "the box's edges: %.1f px in from their sides at 3 units, %.1f at 12" %
      (near_edge, far_edge))

# ---- Direction: a Z-ring drag through 0 downwards, then 30 typed into X ----
ring = project((0.5 * S * math.cos(math.radians(45)), 0.5 * S * math.sin(math.radians(45)), 0))
out = gui("direction", ["direction Owner", "draw 1", at(*ring), "print gizmo viewport1", "press"] +
          [at(ring[0] + 2 * k, ring[1] - 2 * k) for k in range(1, 4)] +
          ["release", "draw 1", "print direction", "print undo", "print selection", "show direction", "draw 1",
           "click dir.x", "combo Ctrl+A", "type 30", "key Return", "draw 1", "print direction", "print undo"])
check(out["gizmo"][0]["hovered"] == 6, "the Z ring is under the pointer: %s" % out["gizmo"][0])
dragged, typed = out["direction"]
check(dragged[0] == 0 and dragged[1] == 0 and 300 < dragged[2] < 360 and dragged[3] == 0,
      "the drag stores an angle just below 360: %s" % dragged)
check(typed == [30, dragged[1], dragged[2], 0], "typing 30 into X: %s after %s" % (typed, dragged))
check(out["undo"] == [["Change Direction"], ["Change Direction"]], "the undo steps: %s" % out["undo"])
check(out["selection"] == [[]], "the ring drag selects nothing: %s" % out["selection"])

# ---- Camera limits: the min-pitch handle of the one selected camera ----
RIG = os.path.join(RUN.tmp, "rig.qxscene")
RUN.scene_script(KVTOOL, "rig", "new\nadd CAMO Rig\nset Rig translation 0 0 -4\nset Rig limAng 1 1 0\n"
                 "set Rig orbitDistance 20\nmesh Cube %s\nset \"Main Camera\" translation 0 0 0\nsave %s\n" % (CUBE, RIG))
# The handle of minimum pitch (-45) at the middle yaw, on the limit sphere (radius 5) around
# the orbit centre 20 in front of the camera, as the camera places it.
centre = np.array([0, 0, -4 - 20.0])
a = math.radians(45)
handle = centre + 5 * np.array([0, math.sin(a), math.cos(a)])
hx, hy = project(handle, eye=(0, 0, 0))
common = ["select Rig", "tool CAMR Rig", "draw 1", at(hx, hy), "print camlimits Rig"]
out = gui("limits", common + ["commit", "print undo", "press", at(hx, hy + 6), at(hx, hy + 12), "print camlimits Rig",
                              "release", "draw 1", "commit", "print undo", "print camlimits Rig", "keydown Ctrl",
                              at(hx, hy), "print camlimits Rig", "keyup Ctrl"],
          head="scene %s" % RIG)
hover, dragging, released = out["camlimits"][:3]
check(hover["hovered"] == 2 and hover["minPitch"] == -45, "the min-pitch handle is hovered: %s" % hover)
check(dragging["active"] == 2 and dragging["minPitch"] != -45 and dragging["maxPitch"] == 45,
      "the drag changes Min Pitch only: %s" % dragging)
check(released["active"] == 0, "the release lets the handle go: %s" % released)
check(out["undo"][1:] == [["Modify Camera Limits"]], "the drag is one named step: %s" % out["undo"])
check(out["camlimits"][3]["paired"], "Ctrl pairs the handles: %s" % out["camlimits"][3])
# The min-pitch handle dragged down past the max-pitch one stops on it (45, 45); a new press
# there finds only the max handle, and a drag up takes the min end back down from 45.
maxh = project(centre + 5 * np.array([0, -math.sin(a), math.cos(a)]), eye=(0, 0, 0))
out = gui("limits_met", common + ["press"] + [at(hx, hy - (hy - maxh[1] + 20) * k / 10) for k in range(1, 11)] +
          ["release", "draw 1", "print camlimits Rig", at(*maxh), "draw 1", "press"] +
          [at(maxh[0], maxh[1] + 4 * k) for k in range(1, 6)] + ["print camlimits Rig", "release"], head="scene %s" % RIG)
met, apart = out["camlimits"][1:3]
check(met["minPitch"] == 45 and met["maxPitch"] == 45, "the min end stops at the max: %s" % met)
check(apart["active"] == 2 and 0 < apart["minPitch"] < 40 and apart["maxPitch"] == 45,
      "a drag up from the met ends takes the min end: %s" % apart)
out = gui("limits_two", ["select Rig,Cube", "tool CAMR Rig", "draw 1", at(hx, hy), "press", "print camlimits Rig",
                         "release"], head="scene %s" % RIG)
two = out["camlimits"][0]
check(two["hovered"] == 0 and two["active"] == 0 and two["minPitch"] == -45,
      "two selected objects: the tool takes nothing: %s" % two)

# The frustum of a selected camera keeps its size on the screen at any distance, and its lines
# their width: four times as far they drew 3.2 times the pixels (widened by the distance twice).
def frustum_pixels(distance, orbit=""):
    scene = os.path.join(RUN.tmp, "far%d%s.qxscene" % (distance, orbit))
    limits = "set Rig limAng 1 1 0\nset Rig orbitDistance 3\nset Rig orbitStyle 1\n" if orbit else ""
    RUN.scene_script(KVTOOL, "far%d%s" % (distance, orbit), "new\nadd CAMO Rig\nset Rig translation 0.5 0.3 %r\n"
                     "set Rig rotation 0 30 0\n%smesh Cube %s\nset Cube translation 0 -30 -100\n"
                     "set \"Main Camera\" translation 0 0 0\nsave %s\n" % (-distance, limits, CUBE, scene))
    images = []
    for select in ("none", "Rig"):
        name = "far%d%s_%s" % (distance, orbit, select)
        gui(name, ["select " + select] + (["tool CAMR Rig"] if select == "Rig" else []) +
            ["draw 1", "snapshot vps %s.png" % name], head="scene %s" % scene)
        images.append(np.asarray(Image.open(os.path.join(RUN.tmp, name + ".png")).convert("RGB")).astype(int))
    return int((np.abs(images[0] - images[1]).max(axis=2) > 8).sum())


near_pixels, far_pixels = frustum_pixels(4), frustum_pixels(16)
check(0 < far_pixels <= 1.3 * near_pixels,
      "the frustum's lines: %d pixels at 4 units, %d at 16" % (near_pixels, far_pixels))
# In orbit style the limit lines' widths follow the distance to the orbit centre: the lines of a
# limit sphere 4 times as far, as big on the screen and no wider, cover fewer pixels (more before).
near_pixels, far_pixels = frustum_pixels(4, "orbit"), frustum_pixels(16, "orbit")
check(0 < far_pixels < near_pixels,
      "orbit style: the limit lines cover %d pixels at 4 units, %d at 16" % (near_pixels, far_pixels))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

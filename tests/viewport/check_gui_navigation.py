#!/usr/bin/env python3
"""kvtool gui run's scene-viewport camera navigation: orbit by the response curve and its undo
step, no orbit in an axis view, the anchored and the plain pan, wheel dolly and field-of-view
steps with their limits, focus and re-aiming at a picked point, framing the selection, tool
drags taking over from navigation and a locked camera."""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkrun import CheckRun  # noqa: E402
import subprocess  # noqa: E402

from boxscene import BOXES, CORNERS, H, W, BoxScene, project, ray, run_script, trace, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvnav")
check = RUN.check
gui = BoxScene(KVTOOL, RUN).gui


def world(camera):
    return np.array(camera["world"], float).reshape(4, 4)


def drag(button, keys, steps, before=(), after=()):
    """Keys held, a press at the centre, the moves (dx, dy each), the release."""
    lines = ["keydown %s" % k for k in keys] + ["move viewport1 0 0", "press " + button] + list(before)
    x = y = 0
    for dx, dy in steps:
        x, y = x + dx, y + dy
        lines += ["move viewport1 %d %d" % (x, y)] + list(after)
    return lines + ["release " + button] + ["keyup %s" % k for k in keys] + ["pass"]


def r(t):
    return t * (abs(t) / (abs(t) + 1)) ** 2


# Orbit: Alt + left drag of 60 in 6 steps turns about the orbit centre and keeps the distance;
# in an axis view the same drag does nothing.
out = gui("orbit", "\n".join(["scenecmd set \"Main Camera\" orbitDistance 5", "draw 1", "print undo",
                              "print camera viewport1"] + drag("left", ["Alt"], [(10, 0)] * 6) +
                             ["print camera viewport1", "print undo", "axisview viewport1 Top", "draw 1",
                              "print camera viewport1"] + drag("left", ["Alt"], [(10, 0)] * 6) +
                             ["print camera viewport1"]))
cams = values(out, "camera")
a, b = world(cams[0]), world(cams[1])
yaw = math.degrees(math.atan2(-b[0, 2], b[0, 0]) - math.atan2(-a[0, 2], a[0, 0]))
want = sum(r(-10) for _ in range(6)) * 0.4
check(abs(yaw - want) < 0.05, "orbit yaw %.4f, want %.4f" % (yaw, want))
centre_a, centre_b = a[3, :3] - 5 * a[2, :3], b[3, :3] - 5 * b[2, :3]
check(np.abs(centre_a - centre_b).max() < 1e-4 and abs(cams[1]["orbit"] - 5) < 1e-5,
      "orbit centre %s -> %s, distance %s" % (centre_a, centre_b, cams[1]["orbit"]))
check(values(out, "undo")[1] == ["Rotate Main Camera"], "orbit undo: %s" % values(out, "undo"))
check(cams[2]["axisView"] and cams[3]["world"] == cams[2]["world"], "axis view orbit: %s %s" % (cams[2], cams[3]))

# The camera history keeps the standard views' cameras too: an orbit of the Perspective view is a
# camera step, and stepping back and forth on the history's camera page restores it exactly.
out = gui("viewhistory", "\n".join(
    ["choose viewport1.cameralist Perspective", "draw 1", "commit", "print camera viewport1"] +
    drag("left", ["Alt"], [(10, 0)] * 4) +
    ["commit", "print camera viewport1", "window history", "show history", "click history.camera", "pass",
     "print history", "moverow history.rows 0", "click", "pass", "print camera viewport1",
     "moverow history.rows 1", "click", "pass", "print camera viewport1"]))
cams = values(out, "camera")
rows = [row["label"] for row in values(out, "history")[0]["rows"]]
check(rows == ["Initial State", "Rotate Perspective"], "camera history rows: %s" % rows)
check(cams[0]["name"] == "Perspective" and cams[1]["world"] != cams[0]["world"] and
      cams[2]["world"] == cams[0]["world"] and cams[3]["world"] == cams[1]["world"],
      "Perspective view through the camera history: %s" % [c["world"] for c in cams])

# Pan over a box: the anchor (the press ray at the mean depth of the surface points the 200
# samples around the press and across the viewport hit) stays under the cursor; over empty
# space the camera moves along its own X and Y by a tenth of the movement.
def pan_anchor(camera, x, y):
    state, depths = 0, []
    m = world(camera)

    def step():
        nonlocal state
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        return state

    for i in range(200):
        u, v = (step() >> 16) / 65536.0, (step() >> 16) / 65536.0
        px, py = x + v * v * 24 * math.cos(u * 6.28), y + v * v * 24 * math.sin(u * 6.28)
        if i > 150:
            px, py = float((step() >> 16) % W), float((step() >> 16) % H)
        hit = trace(*ray(camera, px, py), BOXES)
        if hit:
            o, d = ray(camera, px, py)
            depths.append(abs(m[2, :3].dot(m[3, :3] - (o + hit[2] * d))))
    o, d = ray(camera, x, y)
    return o + d * (sum(depths) / len(depths))


steps = [(8, 5)] * 5
lines = ["print camera viewport1"] + drag("middle", ["Alt"], steps, after=["print camera viewport1"])
out = gui("pan", "\n".join(["scenecmd set \"Main Camera\" translation 0.1 2.4 4.2", "draw 1"] + lines))
cams = values(out, "camera")
x, y = W / 2, H / 2
anchor = pan_anchor(cams[0], x, y)
check(trace(*ray(cams[0], x, y), BOXES) is not None, "the pan press is over a box")
for (dx, dy), cam in zip(steps, cams[1:]):
    x, y = x + dx, y + dy
    at = project(cam, anchor)
    check(np.abs(at - (x, y)).max() < 1.0, "anchored pan: anchor at %s, cursor %s" % (at, (x, y)))
out = gui("panempty", "\n".join(["scenecmd set \"Main Camera\" translation -0.4 6.4 4.2", "draw 1",
                                 "print camera viewport1"] + drag("middle", ["Alt"], [(10, 20)]) +
                                ["print camera viewport1"]))
a, b = (world(c) for c in values(out, "camera"))
move = b[3, :3] - a[3, :3]
check(np.abs(a[:3, :3] - b[:3, :3]).max() < 1e-6 and abs(move.dot(a[2, :3])) < 1e-5 and
      abs(move.dot(a[0, :3]) + 1) < 1e-4 and abs(move.dot(a[1, :3]) + 2) < 1e-4, "plain pan moved %s" % move)

# Wheel: a notch dollies the orbit distance, Ctrl + wheel narrows the field of view, both with
# their limits; an orthographic view size stays within its range.
out = gui("wheel", "\n".join([
    "scenecmd set \"Main Camera\" orbitDistance 5", "draw 1", "move viewport1 0 0", "wheel 12", "pass", "print camera viewport1",
    "keydown Ctrl", "wheel 12", "pass", "print camera viewport1", "wheel 12000", "pass", "print camera viewport1",
    "wheel -2400000", "pass", "print camera viewport1", "keyup Ctrl", "pass", "print undo",
    "axisview viewport1 Top", "draw 1", "keydown Ctrl", "wheel 12", "pass", "print camera viewport1",
    "wheel 2000000000", "pass", "print camera viewport1", "wheel -100000000", "pass", "print camera viewport1",
    "keyup Ctrl"]))
c = values(out, "camera")
check(abs(c[0]["orbit"] - 5 * (1 - 12 * 0.08 * 0.05)) < 1e-5, "wheel dolly: %s" % c[0]["orbit"])
check(abs(c[1]["fov"] - 45 * (1 - 12 * 0.005)) < 1e-4 and c[2]["fov"] == 0.1 and c[3]["fov"] == 150,
      "Ctrl + wheel field of view: %s" % [v["fov"] for v in c[1:4]])
check(abs(c[4]["orthoSize"] - 8 * (1 + 12 * 0.005 * 0.05)) < 1e-5 and c[5]["orthoSize"] == 100000 and
      c[6]["orthoSize"] == 0.001, "orthographic size: %s" % [v["orthoSize"] for v in c[4:7]])
check(set(values(out, "undo")[0]) == {"Zoom Main Camera"}, "wheel undo: %s" % values(out, "undo"))
# An orthographic camera whose height is 0 or below (typed, or set by a plugin) zooms out from the
# height it is drawn with, by either wheel (its height stayed 0, or went further below 0).
for height in ("0", "-5"):
    out = gui("wheel_ortho", "\n".join([
        "scenecmd set \"Main Camera\" projectionMode 1", "scenecmd set \"Main Camera\" orthoScale " + height,
        "viewcamera viewport1 \"Main Camera\"", "draw 1", "move viewport1 0 0", "wheel -120", "pass",
        "print camera viewport1", "scenecmd set \"Main Camera\" orthoScale " + height, "pass", "keydown Ctrl",
        "wheel 1200", "pass", "print camera viewport1", "keyup Ctrl"]))
    sizes = [v["orthoSize"] for v in values(out, "camera")]
    check(len(sizes) == 2 and all(v > 1e-4 for v in sizes), "zooming out from a height of %s: %s" % (height, sizes))

# Focus and re-aiming at a picked point; framing the selection; the viewed camera alone.
out = gui("focus", "\n".join([
    "print camera viewport1", "print pick viewport1 160 120", "keydown Shift", "keydown Ctrl",
    "move viewport1 0 0", "click left", "pass", "print camera viewport1", "click middle", "pass",
    "print camera viewport1", "keyup Ctrl", "keyup Shift", "pass", "print undo",
    "scenecmd set \"Main Camera\" translation 6 1 9", "draw 1", "select C", "frame viewport1 selection", "draw 1",
    "print camera viewport1", "select \"Main Camera\"", "frame viewport1 selection", "draw 1",
    "print camera viewport1"]))
c = values(out, "camera")
p = np.array(values(out, "pick")[0]["position"])
m = world(c[0])
depth = (p - m[3, :3]).dot(-m[2, :3])
check(abs(c[1]["focus"] - depth) < 0.01 * depth, "focus %s, picked depth %s" % (c[1]["focus"], depth))
m2 = world(c[2])
check(abs(np.linalg.norm(p - m2[3, :3]) - np.linalg.norm(p - m[3, :3])) < 1e-3 and
      np.abs(project(c[2], p) - (W / 2, H / 2)).max() < 1.0,
      "re-aimed: distance %s -> %s, point at %s" % (np.linalg.norm(p - m[3, :3]), np.linalg.norm(p - m2[3, :3]),
                                                    project(c[2], p)))
check(values(out, "undo")[0] == ["Set Camera Focus", "Frame Camera"], "focus undo: %s" % values(out, "undo"))
corners = [project(c[3], np.array(k) + BOXES["C"]) for k in CORNERS]
check(all(0 <= x <= W and 0 <= y <= H for x, y in corners), "framed corners: %s" % corners)
check(c[4]["world"] == c[3]["world"], "framing with only the camera selected moved it")

# A viewport narrower than it is high frames the selection across its width, in perspective and
# in an axis view; a camera fitting the view to a still narrower render output frames it inside
# that output's frame (a quarter as wide as high: the middle 60 of the 120 units).
def on_screen(camera, point, w, h):
    m = world(camera)
    rel = np.asarray(point, float) - m[3, :3]
    x, y, z = rel.dot(m[0, :3]), rel.dot(m[1, :3]), -rel.dot(m[2, :3])
    t = camera["orthoSize"] / 2 if camera["ortho"] else z * math.tan(math.radians(camera["fov"]) / 2)
    return (x / (t * w / h) + 1) * w / 2, (y / t + 1) * h / 2


out = gui("narrow", "\n".join([
    "viewports vp2 size 120 240", "show vp2", "draw 1", "select A", "frame viewport2 selection", "draw 1",
    "print camera viewport2", "axisview viewport2 Front", "frame viewport2 selection", "draw 1",
    "print camera viewport2", "scenecmd set \"Main Camera\" safeFrame 1", "viewcamera viewport2 \"Main Camera\"",
    "rendersetting imgW 100", "rendersetting imgH 400", "frame viewport2 selection", "draw 1",
    "print camera viewport2"]))
for camera, (left, right) in zip(values(out, "camera"), [(0, 120), (0, 120), (30, 90)]):
    corners = [on_screen(camera, np.array(k) + BOXES["A"], 120, 240) for k in CORNERS]
    check(all(left <= x <= right and 0 <= y <= 240 for x, y in corners),
          "%s framed in a 120 x 240 view: %s" % (camera["name"], corners))

# Middle click with Ctrl alone sets the focus (no tool takes the press), with Shift alone it
# does not; the camera button selects the viewed camera; a camera exactly at the picked point
# stays where it is.
out = gui("middle", "\n".join([
    "move viewport1 0 0", "keydown Shift", "click middle", "keyup Shift", "pass", "print camera viewport1",
    "keydown Ctrl", "click middle", "keyup Ctrl", "pass", "print camera viewport1", "print undo",
    "click viewport1.camera", "pass", "print selection", "move viewport1 0 0", "keydown Shift", "press right",
    "move viewport1 20 0", "release right", "keyup Shift", "pass", "print undo",
    "scenecmd set A translation 0 19 0", "axisview viewport1 Top", "draw 1", "print camera viewport1",
    "print pick viewport1 160 120", "move viewport1 0 0", "keydown Shift", "keydown Ctrl", "click middle", "keyup Ctrl",
    "keyup Shift", "pass", "print camera viewport1"]))
c = values(out, "camera")
check(c[0]["focus"] == 10 and c[1]["focus"] != 10, "middle-click focus: %s" % [v["focus"] for v in c[:2]])
check(values(out, "undo")[0] == ["Set Camera Focus"], "middle-click undo: %s" % values(out, "undo"))
check(values(out, "selection") == [["Main Camera"]], "camera button: %s" % values(out, "selection"))
check(values(out, "undo")[1] == ["Rotate Sky"], "Shift + right drag: %s" % values(out, "undo"))
at = values(out, "pick")[0]["position"]
check(np.abs(np.array(at) - world(c[2])[3, :3]).max() < 1e-5 and c[3]["world"] == c[2]["world"],
      "camera at the picked point %s: %s -> %s" % (at, c[2]["world"], c[3]["world"]))

# Linked axis views: with Independent Center off in both, framing box C in one top view puts
# the other above the box's centre at the box's diagonal.
out = gui("linked", "\n".join([
    "viewports vp2 size 320 240", "show vp2", "axisview viewport1 Top", "axisview viewport2 Top",
    "viewopt viewport1 independentCenter 0", "viewopt viewport2 independentCenter 0", "draw 1", "select C",
    "frame viewport1 selection", "draw 1", "print camera viewport2", "print undo"]))
other = world(values(out, "camera")[0])[3, :3]
want = np.array(BOXES["C"]) + (0, 0.5, 0) + (0, math.sqrt(3), 0)
check(np.abs(other - want).max() < 1e-4, "linked view at %s, want %s" % (other, want))
check("Frame Top" in values(out, "undo")[0], "framing undo: %s" % values(out, "undo"))

# A press the tool takes turns the Alt drags into tool drags until the release; a locked camera
# ignores orbit, zoom and pan.
out = gui("routing", "\n".join(
    ["tool TEST", "testaccept 1", "draw 1", "print camera viewport1", "move viewport1 0 0", "press left",
     "keydown Alt", "move viewport1 10 0", "move viewport1 20 0", "release left", "keyup Alt", "pass", "print log",
     "print camera viewport1", "tool none", "scenecmd set \"Main Camera\" locked 1", "scenecmd set \"Main Camera\" "
     "orbitDistance 5", "draw 1", "print camera viewport1"] + drag("left", ["Alt"], [(10, 0)] * 3) +
    drag("middle", ["Alt"], [(10, 0)] * 3) + drag("right", ["Alt"], [(0, 10)] * 3) +
    ["wheel 12", "pass", "print camera viewport1"]))
c = values(out, "camera")
calls = [e for e in values(out, "log")[0].split(",") if e.startswith("tool.mouse")]
check(calls[-4:] == ["tool.mouseDown", "tool.mouseDrag", "tool.mouseDrag", "tool.mouseUp"] and c[1] == c[0],
      "tool drags: %s" % calls)
check(c[3]["world"] == c[2]["world"] and c[3]["orbit"] == c[2]["orbit"] and c[2]["locked"],
      "locked camera moved: %s -> %s" % (c[2], c[3]))

# Frame All in a scene without meshes leaves the camera where it is, and records no step.
empty = os.path.join(RUN.tmp, "empty.qxscene")
subprocess.run([KVTOOL, "scene", "run", RUN.write("empty.txt", "new\nsave %s\n" % empty)], check=True,
               capture_output=True, timeout=300)
out = run_script(KVTOOL, "frameall", RUN.write("frameall.kvs", "\n".join([
    "main 400 300", "scene " + empty, "viewports vp size %d %d" % (W, H), "show vp", "click main",
    "scenecmd set \"Main Camera\" translation 3 2 5", "draw 1", "print camera viewport1", "frame viewport1 all", "draw 1", "print camera viewport1", "print undo"])))
c = values(out, "camera")
check(c[1]["world"] == c[0]["world"] and values(out, "undo")[0] == [],
      "Frame All without meshes: %s -> %s, %s" % (c[0]["world"], c[1]["world"], values(out, "undo")))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

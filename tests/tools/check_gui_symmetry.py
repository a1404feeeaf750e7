#!/usr/bin/env python3
"""kvtool gui run's brush symmetry tool over a texture project of unit cubes in a 320 x 240 scene
viewport: the Align job's face snapping (the centre, an edge midpoint with the tangent across the
edge, a corner; a slanted face's normal snapped to its world axis), Shift's 9 x 9 mean frame
against numpy over the tool's own pick samples, previews that change nothing and the end on the
placing release; the Object job's press-and-release rule and its attachment, and its outline of
the hovered mesh in perspective and orthographic views; Escape ending every job once; the
fine-tune gizmo's translation drag and its plane handle in mirror mode only; and the mirror cuts through the cubes (8 for a plane through a cube's centre, none for a plane that
misses them, the plane still drawn; radial mode keeping the cache)."""
import math
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvsymmetry")
check = RUN.check
W, H = 320, 240
FOV = 45.0

# A unit cube about the origin, one quad per face (a polygon of two triangles each).
CUBE_V = [(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (-0.5, 0.5, -0.5),
          (-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)]
CUBE_F = [(4, 5, 6, 7), (1, 0, 3, 2), (0, 4, 7, 3), (5, 1, 2, 6), (7, 6, 2, 3), (0, 1, 5, 4)]


def obj(vertices, faces):
    """Flat faces: each face's own normal at its corners."""
    text = "".join("v %r %r %r\n" % tuple(v) for v in vertices)
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    for face in faces:
        a, b, c = (np.asarray(vertices[i], float) for i in face[:3])
        normal = np.cross(b - a, c - a)
        text += "vn %r %r %r\n" % tuple(normal / np.linalg.norm(normal))
    for f, face in enumerate(faces):
        text += "f " + " ".join("%d/%d/%d" % (i + 1, k + 1, f + 1) for k, i in enumerate(face)) + "\n"
    return text


# Every face its own corners, so no normal is shared across an edge.
CUBE = RUN.write("cube.obj", obj([CUBE_V[i] for face in CUBE_F for i in face],
                                 [tuple(range(4 * f, 4 * f + 4)) for f in range(len(CUBE_F))]))


def scene(name, lines):
    return RUN.write(name + ".txt", "\n".join(["new"] + lines) + "\n")


def gui(name, scene_path, body):
    text = "main 800 600\npaint %s 32\nviewports vps size %d %d\nshow vps\ndraw 1\ntool XFRM\n%s\n" % (
        scene_path, W, H, "\n".join(body))
    return by_key(RUN.gui_script(KVTOOL, name, text, out=RUN.tmp))


def at(x, y):
    """The harness's move to viewport point (x, y): an offset from the viewport's centre."""
    return "move viewport1 %r %r" % (x - W / 2, y - H / 2)


def look_at(eye, target):
    """The camera's Euler rotation (degrees, R_Y R_X R_Z) looking from eye at target."""
    z = np.subtract(eye, target)
    z = z / np.linalg.norm(z)
    return math.degrees(-math.asin(z[1])), math.degrees(math.atan2(z[0], z[2]))


def camera_world(eye, rx, ry):
    a, b = math.radians(rx), math.radians(ry)
    ry_m = np.array([[math.cos(b), 0, math.sin(b)], [0, 1, 0], [-math.sin(b), 0, math.cos(b)]])
    rx_m = np.array([[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]])
    r = ry_m @ rx_m
    return r[:, 0], r[:, 1], r[:, 2], np.asarray(eye, float)


def project(cam, p):
    x_axis, y_axis, z_axis, eye = cam
    rel = np.asarray(p, float) - eye
    x, y, z = rel @ x_axis, rel @ y_axis, -(rel @ z_axis)
    t = math.tan(math.radians(FOV) / 2)
    return (x / (z * t * W / H) + 1) * W / 2, (y / (z * t) + 1) * H / 2


def rows(frame):
    m = np.array(frame, float).reshape(4, 4)
    return m[0, :3], m[1, :3], m[2, :3], m[3, :3]


FRONT = scene("front", ["mesh Cube " + CUBE, "set \"Main Camera\" translation 0 0 4"])
FRONT_CAM = camera_world((0, 0, 4), 0, 0)

# ---- Align with face snapping: the centre, an edge midpoint, a corner ----
targets = {"centre": (0.04, 0.03, 0.5), "edge": (0.45, 0.05, 0.5), "corner": (0.44, 0.43, 0.5)}
body = ["print symmetry"]
for name, point in targets.items():
    x, y = project(FRONT_CAM, point)
    body += ["symmetry align geometry", at(x, y), "draw 1", "print symmetry", "press", "print tool", "release",
             "draw 1", "print symmetry", "print tool"]
out = gui("snap", FRONT, body)
sym, tools = out["symmetry"], out["tool"]
for k, (name, want) in enumerate([("centre", (0, 0, 0.5)), ("edge", (0.5, 0, 0.5)), ("corner", (0.5, 0.5, 0.5))]):
    before, after = sym[1 + 2 * k], sym[2 + 2 * k]
    check(before["frame"] == sym[2 * k]["frame"], "%s: hovering changed the frame: %s" % (name, before["frame"]))
    x_row, y_row, _, origin = rows(after["frame"])
    check(np.allclose(origin, want, atol=1e-4), "%s snaps to %s: %s" % (name, want, origin))
    check(np.allclose(y_row, (0, 0, 1), atol=1e-5), "%s: the face normal is the frame's Y: %s" % (name, y_row))
    check(tools[2 * k]["current"] == "BSYM" and tools[2 * k + 1]["current"] == "XFRM",
          "%s: the tool runs until the placing release: %s" % (name, tools[2 * k:2 * k + 2]))
# At the right edge's midpoint the tangent (the mirror's normal) lies across the edge (along Y).
x_row = rows(sym[4]["frame"])[0]
check(abs(x_row[1]) < 1e-5 and abs(abs(x_row[0]) - 1) < 1e-5, "the edge tangent is across the edge: %s" % x_row)
check(np.allclose(sym[4]["axis"], x_row, atol=1e-5), "the mirror axis is the tangent: %s" % sym[3]["axis"])

# ---- A slanted face: normal (0.1, -0.9, 0.2) snaps to (0, -1, 0) ----
n = np.array([0.1, -0.9, 0.2])
n /= np.linalg.norm(n)
u = np.cross(n, (1, 0, 0))
u /= np.linalg.norm(u)
v = np.cross(n, u)
quad = [-0.6 * u - 0.6 * v, 0.6 * u - 0.6 * v, 0.6 * u + 0.6 * v, -0.6 * u + 0.6 * v]
if np.dot(np.cross(quad[1] - quad[0], quad[2] - quad[0]), n) < 0:
    quad.reverse()
SLANT = RUN.write("slant.obj", obj(quad, [(0, 1, 2, 3)]))
eye = 4 * n
rx, ry = look_at(eye, (0, 0, 0))
SLANT_SCENE = scene("slant", ["mesh Slant " + SLANT, "set \"Main Camera\" translation %r %r %r" % tuple(eye),
                              "set \"Main Camera\" rotation %r %r 0" % (rx, ry)])
out = gui("slant", SLANT_SCENE, ["symmetry align geometry", at(W / 2 + 3, H / 2 + 2), "press", "release", "draw 1",
                                 "print symmetry"])
y_row = rows(out["symmetry"][0]["frame"])[1]
check(np.allclose(y_row, (0, -1, 0), atol=1e-5), "the slanted face's normal snaps to (0, -1, 0): %s" % y_row)

# ---- A slope under the scale (1, 1, 2): the frame's normal is the one the slope is shown with ----
# Its own normal (0, 0.6, 0.8) goes through the inverse transpose to (0, 0.6, 0.4): Shift's mean
# frame lies along it and face snapping takes +Y, where the axes' tilt gives (0, 0.6, 1.6) and +Z.
ln = np.array([0.0, 0.6, 0.8])
lv = np.cross(ln, (1, 0, 0))
slope = [-0.6 * np.array((1, 0, 0)) - 0.6 * lv, 0.6 * np.array((1, 0, 0)) - 0.6 * lv,
         0.6 * np.array((1, 0, 0)) + 0.6 * lv, -0.6 * np.array((1, 0, 0)) + 0.6 * lv]
if np.dot(np.cross(slope[1] - slope[0], slope[2] - slope[0]), ln) < 0:
    slope.reverse()
SLOPE = RUN.write("slope.obj", obj(slope, [(0, 1, 2, 3)]))
SLOPE_SCENE = scene("slope", ["mesh Slope " + SLOPE, "set Slope scale 1 1 2",
                              "set \"Main Camera\" translation 0 3 3", "set \"Main Camera\" rotation -45 0 0"])
out = gui("slope", SLOPE_SCENE, ["symmetry align geometry", at(W / 2, H / 2), "keydown Shift", "press", "release",
                                 "keyup Shift", "draw 1", "print symmetry", "symmetry align geometry", at(W / 2, H / 2),
                                 "press", "release", "draw 1", "print symmetry"])
shown = np.array([0.0, 0.6, 0.4]) / np.linalg.norm([0.0, 0.6, 0.4])
y_rows = [rows(s["frame"])[1] for s in out["symmetry"]]
check(np.allclose(y_rows[0], shown, atol=1e-4), "Shift on a slope scaled (1, 1, 2): normal %s, numpy %s" %
      (y_rows[0], shown))
check(np.allclose(y_rows[1], (0, 1, 0), atol=1e-5), "the scaled slope snaps to (0, 1, 0): %s" % y_rows[1])

# ---- Shift: the 9 x 9 mean frame over the top front edge seen from above ----
EDGE_EYE = (0, 2.5, 3.5)
rx, ry = look_at(EDGE_EYE, (0, 0.5, 0.5))
EDGE = scene("edge", ["mesh Cube " + CUBE, "set \"Main Camera\" translation %r %r %r" % EDGE_EYE,
                      "set \"Main Camera\" rotation %r %r 0" % (rx, ry)])
cx, cy = 163, 121
samples = ["print pick viewport1 %d %d" % (cx + dx, cy + dy) for dy in range(-4, 5) for dx in range(-4, 5)]
out = gui("shift", EDGE, samples + ["symmetry align geometry", at(cx, cy), "keydown Shift", "press", "release",
                                    "keyup Shift", "draw 1", "print symmetry"])
hits = [p for p in out["pick"] if p["object"]]
positions = np.array([p["position"] for p in hits])
# Each face is two triangles in CUBE_F's order: the front (+z) first, the top (+y) fifth.
face_normals = {0: (0, 0, 1), 4: (0, 1, 0)}
normals = np.array([face_normals[p["triangle"] // 2] for p in hits], float)
check(0 < (normals[:, 1] > 0).sum() < len(hits), "the window straddles the edge: %d hits" % len(hits))
_, y_row, _, origin = rows(out["symmetry"][0]["frame"])
mean_n = normals.mean(axis=0)
check(np.allclose(origin, positions.mean(axis=0), atol=2e-3), "Shift: mean position %s, numpy %s" %
      (origin, positions.mean(axis=0)))
check(np.allclose(y_row, mean_n / np.linalg.norm(mean_n), atol=2e-3), "Shift: mean normal %s, numpy %s" %
      (y_row, mean_n / np.linalg.norm(mean_n)))

# ---- Object job: press on one cube and release over the other attaches nothing ----
TWO = scene("two", ["mesh Left " + CUBE, "set Left translation -1 0 0", "mesh Right " + CUBE,
                    "set Right translation 1 0 0", "set \"Main Camera\" translation 0 0 5"])
two_cam = camera_world((0, 0, 5), 0, 0)
left, right = project(two_cam, (-1, 0, 0.5)), project(two_cam, (1, 0, 0.5))
out = gui("object", TWO, ["symmetry object", at(*left), "press", at(*right), "release", "draw 1", "print symmetry",
                          "print tool", at(*right), "press", "release", "draw 1", "print symmetry", "print tool",
                          "print log"])
sym, tools = out["symmetry"], out["tool"]
check(sym[0]["attached"] is None and tools[0]["current"] == "BSYM",
      "a press on one mesh and a release on the other: %s %s" % (sym[0]["attached"], tools[0]))
check(sym[1]["attached"] == "Right/Default" and tools[1]["current"] == "XFRM",
      "a click attaches the mesh and ends the tool: %s %s" % (sym[1]["attached"], tools[1]))
check(out["log"] == ["symmetry.changed,symmetry.ended"], "the object job's callbacks: %s" % out["log"])

# ---- Object job: the hovered mesh's green outline, in a perspective and an orthographic view
# (the contour's full-screen pass, depth-tested at 0.5, was dropped in the orthographic one) ----
for label, lines in (("perspective", []), ("orthographic", ["set \"Main Camera\" projectionMode 1",
                                                            "set \"Main Camera\" orthoScale 4"])):
    path = scene("hover_" + label, ["mesh Cube " + CUBE, "set \"Main Camera\" translation 0 0 4"] + lines)
    shots = []
    for name, where in (("away", at(310, 230)), ("over", at(W / 2, H / 2))):
        gui("hover_%s_%s" % (label, name), path, ["symmetry object", where, "draw 1", "draw 1",
                                                  "snapshot vps hover_%s_%s.png" % (label, name)])
        shots.append(np.asarray(Image.open(os.path.join(RUN.tmp, "hover_%s_%s.png" % (label, name))).convert("RGB"))
                     .astype(int))
    greener = int(((shots[1] - shots[0])[:, :, 1] > 40).sum())
    check(greener > 100, "%s: the hovered cube's outline: %d pixels greener" % (label, greener))

# ---- Escape ends every job once, the previous tool back ----
for job in ("finetune", "object", "align"):
    out = gui("escape_" + job, FRONT, ["symmetry " + job, "draw 1", "focus main", "key Escape", "pass", "key Escape",
                                       "pass", "print tool", "print log"])
    check(out["tool"][0]["current"] == "XFRM" and out["log"] == ["symmetry.ended"],
          "Escape ends %s once: %s %s" % (job, out["tool"], out["log"]))

# ---- Fine-tune: the X axis drag moves the plane; a miss selects nothing ----
s = 320 / H * 4 * math.tan(math.radians(FOV / 2))  # the gizmo size at the origin
start = project(FRONT_CAM, (0.6 * s, 0, 0))
out = gui("finetune", FRONT, ["symmetry finetune", "draw 1", at(*start), "print gizmo viewport1", "press"] +
          [at(start[0] + 4 * k, start[1]) for k in range(1, 6)] +
          ["release", "draw 1", "print symmetry", "select none", at(W / 2 + 2, H / 2 + 40), "press", "release",
           "print selection",
           "print tool"])
gizmo = out["gizmo"][0]
check(gizmo["hovered"] == 1, "the X axis is under the pointer: %s" % gizmo)
origin = rows(out["symmetry"][0]["frame"])[3]
check(origin[0] > 0.1 and abs(origin[1]) < 1e-4 and abs(origin[2]) < 1e-4,
      "the X drag moves the plane along X only: %s" % origin)
check(out["selection"] == [[]] and out["tool"][0]["current"] == "BSYM",
      "a press on the cube off the gizmo selects nothing: %s %s" % (out["selection"], out["tool"]))

# ---- Mirror cuts: 8 through the cube's centre, none when the plane misses; radial keeps them ----
out = gui("cuts", FRONT, ["symmetry finetune", "draw 1", "print symmetry", "snapshot vps cut.png", "poptool",
                          "symmetry finetune mode radial", "draw 1", "print symmetry"])
check(out["symmetry"][0]["segments"] == 8, "a plane through the cube's centre: %s" % out["symmetry"][0]["segments"])
check(out["symmetry"][1]["segments"] == 8, "radial mode keeps the cache: %s" % out["symmetry"][1]["segments"])
AWAY = scene("away", ["mesh Cube " + CUBE, "set Cube translation 3 0 0", "set \"Main Camera\" translation 1.5 0 4"])
out = gui("miss", AWAY, ["draw 1", "snapshot vps plain.png", "symmetry finetune", "draw 1", "print symmetry",
                         "snapshot vps miss.png"])
check(out["symmetry"][0]["segments"] == 0, "a plane missing the cube cuts nothing: %s" % out["symmetry"][0])
plain = np.asarray(Image.open(os.path.join(RUN.tmp, "plain.png")).convert("RGB")).astype(int)
miss = np.asarray(Image.open(os.path.join(RUN.tmp, "miss.png")).convert("RGB")).astype(int)
greener = ((miss[:, :, 1] - plain[:, :, 1]) > 8).sum()
check(greener > 200, "the plane is still drawn: %d pixels greener" % greener)

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

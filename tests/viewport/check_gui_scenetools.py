#!/usr/bin/env python3
"""kvtool gui run's scene tools on a 400 x 300 scene viewport with a 45-degree camera: area
selection (marquee, ellipse, polygon, lasso) against numpy's silhouettes of the objects, its
modifiers, locked objects, shadowing and guides; the camera's focus and centre tools; the light
controller against numpy's mirror direction; the camera's limit lines; the colour picker on a
4 x 4 PNG; and the camera's tool list."""
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkrun import CheckRun  # noqa: E402
from boxscene import CORNERS, FACES, run_script, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvscenetools")
check = RUN.check
W, H = 400, 300


def obj_text(vertices, faces, groups=None, uvs=None, normals=None):
    text = "".join("v %r %r %r\n" % tuple(v) for v in vertices)
    text += "".join("vt %r %r\n" % tuple(t) for t in uvs or [])
    text += "".join("vn %r %r %r\n" % tuple(n) for n in normals or [])
    groups = groups or [("Grey", faces)]
    for material, group in groups:
        text += "usemtl %s\n" % material
        for face in group:
            if uvs and normals:
                text += "f " + " ".join("%d/%d/%d" % (i + 1, i + 1, i + 1) for i in face) + "\n"
            elif uvs:
                text += "f " + " ".join("%d/%d" % (i + 1, i + 1) for i in face) + "\n"
            else:
                text += "f " + " ".join("%d" % (i + 1) for i in face) + "\n"
    return text


def sphere_mesh(radius=0.5, rings=12, segments=24):
    vertices = []
    for i in range(rings + 1):
        theta = math.pi * i / rings
        for j in range(segments):
            phi = 2 * math.pi * j / segments
            vertices.append((radius * math.sin(theta) * math.cos(phi), radius * math.cos(theta),
                             radius * math.sin(theta) * math.sin(phi)))
    faces = []
    for i in range(rings):
        for j in range(segments):
            a, b = i * segments + j, i * segments + (j + 1) % segments
            c, d = a + segments, b + segments
            faces += [(a, b, c), (b, d, c)]
    return vertices, faces


BOX = RUN.write("box.obj", obj_text(CORNERS, FACES))
# One cube of two sub-meshes: the first six faces in one material, the rest in another.
SPLIT = RUN.write("split.obj", obj_text(CORNERS, FACES, groups=[("Grey", FACES[:6]), ("Red", FACES[6:])]))
SPHERE_V, SPHERE_F = sphere_mesh()
SPHERE = RUN.write("sphere.obj", obj_text(SPHERE_V, SPHERE_F))


def scene(name, lines):
    path = os.path.join(RUN.tmp, name + ".qxscene")
    done = subprocess.run([KVTOOL, "scene", "run", RUN.write(name + ".txt", "\n".join(["new"] + lines + [
        "save " + path]) + "\n")], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise SystemExit("scene run failed:\n" + done.stderr[-3000:])
    return path


def gui(name, scene_path, body, main="main 500 400"):
    script = RUN.write(name + ".kvs", "%s\nscene %s\nviewports vp size %d %d\nshow vp\nclick main\ndraw 1\n"
                       "print camera viewport1\n%s\n" % (main, scene_path, W, H, body))
    return run_script(KVTOOL, name, script)


# ---- numpy: projection, silhouettes, masks ----

def camera_matrix(camera):
    return np.array(camera["world"], float).reshape(4, 4)


def project(camera, points):
    m = camera_matrix(camera)
    rel = np.asarray(points, float) - m[3, :3]
    x, y, z = rel @ m[0, :3], rel @ m[1, :3], -(rel @ m[2, :3])
    t = math.tan(math.radians(camera["fov"]) / 2)
    return np.stack([(x / (z * t * W / H) + 1) * W / 2, (y / (z * t) + 1) * H / 2], axis=1)


def ray(camera, x, y):
    m = camera_matrix(camera)
    t = math.tan(math.radians(camera["fov"]) / 2)
    u, v = (2 * x / W - 1) * t * W / H, (2 * y / H - 1) * t
    d = u * m[0, :3] + v * m[1, :3] - m[2, :3]
    return m[3, :3], d / np.linalg.norm(d)


def hull(points):
    pts = sorted(map(tuple, points))
    def half(seq):
        out = []
        for p in seq:
            while len(out) >= 2 and np.cross(np.subtract(out[-1], out[-2]), np.subtract(p, out[-2])) <= 0:
                out.pop()
            out.append(p)
        return out
    lower, upper = half(pts), half(reversed(pts))
    return np.array(lower[:-1] + upper[:-1])


PX, PY = np.meshgrid(np.arange(W) + 0.5, np.arange(H) + 0.5)


def silhouette(camera, vertices):
    """Pixel centres inside the convex hull of the projected vertices (a convex object's silhouette)."""
    h = hull(project(camera, vertices))
    inside = np.ones(PX.shape, bool)
    for i in range(len(h)):
        a, b = h[i], h[(i + 1) % len(h)]
        inside &= (b[0] - a[0]) * (PY - a[1]) - (b[1] - a[1]) * (PX - a[0]) >= 0
    return inside


def rect_mask(a, b):
    x0, x1 = sorted((a[0], b[0]))
    y0, y1 = sorted((a[1], b[1]))
    return (PX >= math.floor(x0)) & (PX <= math.ceil(x1)) & (PY >= math.floor(y0)) & (PY <= math.ceil(y1))


def ellipse_mask(a, b):
    c = (np.add(a, b)) / 2
    hx, hy = abs(a[0] - c[0]), abs(a[1] - c[1])
    return ((PX - c[0]) / hx) ** 2 + ((PY - c[1]) / hy) ** 2 <= 1


def poly_mask(points):
    inside = np.zeros(PX.shape, bool)
    n = len(points)
    for i in range(n):
        (xi, yi), (xj, yj) = points[i], points[i - 1]
        crosses = (yi > PY) != (yj > PY)
        with np.errstate(divide="ignore", invalid="ignore"):
            xc = xi + (PY - yi) / (yj - yi) * (xj - xi)
        inside ^= crosses & (PX < xc)
    return inside


def expected(masks, mask, names):
    """The objects whose silhouettes meet the mask; the geometry must leave no doubt (0 or 20+ pixels)."""
    hits = []
    for name in names:
        n = int(np.count_nonzero(masks[name] & mask))
        if 0 < n < 20:
            raise SystemExit("ambiguous test geometry: %s meets the mask in %d pixels" % (name, n))
        if n:
            hits.append(name)
    return hits


def box(masks, name, margin=4):
    ys, xs = np.nonzero(masks[name])
    return (xs.min() - margin, ys.min() - margin), (xs.max() + 1 + margin, ys.max() + 1 + margin)


def at(p):
    return "move viewport1 %r %r" % (float(p[0]) - W / 2, float(p[1]) - H / 2)


def drag(a, b, keys=(), button="left"):
    mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
    return (["keydown " + k for k in keys] + [at(a), "press " + button, at(mid), at(b), "release " + button] +
            ["keyup " + k for k in keys] + ["pass"])


def click(p, keys=(), button="left"):
    return ["keydown " + k for k in keys] + [at(p), "press " + button, "release " + button] + \
           ["keyup " + k for k in keys] + ["pass"]


# ---- Area selection ----

# E lies far behind, small enough to fit the corner of a rectangle outside its inscribed ellipse.
OBJECTS = {"A": (-2.4, 0, 0), "B": (0, 0, 0), "C": (2.4, 0, 0), "D": (-2.4, 2.0, 0), "E": (3.5, 3.0, -10)}
LIGHT = (-1.2, 3.2, 0.0)
lines = []
for name, (x, y, z) in OBJECTS.items():
    lines += ["mesh %s %s" % (name, SPLIT if name == "D" else BOX), "set %s translation %r %r %r" % (name, x, y, z)]
lines += ["mesh S %s" % SPHERE, "set S translation 2.4 2.5 0", "add LITO L", "set L translation %r %r %r" % LIGHT,
          "set \"Main Camera\" translation 0 1.8 7", "set \"Main Camera\" rotation -8 0 0",
          "set \"Main Camera\" fieldOfView 45"]
SELECT = scene("select", lines)
camera = values(gui("camera", SELECT, ""), "camera")[0]
check(abs(camera["fov"] - 45) < 1e-4, "the camera's field of view: %s" % camera["fov"])
corners = np.array(CORNERS, float)
masks = {n: silhouette(camera, corners + np.array(p)) for n, p in OBJECTS.items()}
masks["S"] = silhouette(camera, np.array(SPHERE_V) + np.array([2.4, 2.5, 0]))
light_px = project(camera, [LIGHT])[0]
masks["L"] = (abs(PX - light_px[0]) < 12) & (abs(PY - light_px[1]) < 12)
names = list(masks)

(a0, a1), (b0, b1) = box(masks, "A"), box(masks, "B")
ab = ((min(a0[0], b0[0]), min(a0[1], b0[1])), (max(a1[0], b1[0]), max(a1[1], b1[1])))
c_box, a_box, b_box, d_box = box(masks, "C"), box(masks, "A"), box(masks, "B"), box(masks, "D")
empty = ((150, 3), (250, 12))
bc = ((b_box[0][0], min(b_box[0][1], c_box[0][1])), (c_box[1][0], max(b_box[1][1], c_box[1][1])))
check(expected(masks, rect_mask(*ab), names) == ["A", "B"] and expected(masks, rect_mask(*empty), names) == [] and
      expected(masks, rect_mask(*bc), names) == ["B", "C"], "the marquee test rectangles")
body = ["tool SASM"]
body += drag(*ab) + ["print selection", "select none"]
body += drag(ab[1], ab[0]) + ["print selection"]
body += drag(*c_box, keys=["Shift"]) + ["print selection"]
body += drag(*a_box, keys=["Ctrl"]) + ["print selection"]
body += drag(*empty, keys=["Shift"]) + ["print selection"]
body += drag(*empty) + ["print selection"]
body += ["select C"] + click((100, 200)) + ["print selection"]
body += ["select C"] + click((100, 200), keys=["Shift"]) + ["print selection"]
body += ["select A", "scenecmd set C locked 1"] + drag(*bc) + ["print selection", "scenecmd set C locked 0"]
body += drag(*d_box) + ["print selection"]
body += ["viewopt viewport1 showGuides 0"] + drag(light_px - 14, light_px + 14) + ["print selection"]
body += ["viewopt viewport1 showGuides 1"] + drag(light_px - 14, light_px + 14) + ["print selection"]
sel = values(gui("marquee", SELECT, "\n".join(body)), "selection")
want = [["A", "B"], ["A", "B"], ["A", "B", "C"], ["B", "C"], ["B", "C"], [], [], ["C"], ["B"], ["D"], [], ["L"]]
check(sel == want, "marquee selections: %s, want %s" % (sel, want))

# Ellipse: B at the centre, E in the rectangle's corner but outside the inscribed ellipse.
bc_centre = np.array([(b_box[0][0] + b_box[1][0]) / 2, (b_box[0][1] + b_box[1][1]) / 2])
e_box = box(masks, "E", margin=2)
corner = np.array([e_box[1][0], e_box[1][1]])
far = 2 * bc_centre - corner
want_ellipse = expected(masks, ellipse_mask(corner, far), names)
check("B" in want_ellipse and "E" not in want_ellipse and "E" in expected(masks, rect_mask(corner, far), names),
      "the ellipse test geometry: %s" % want_ellipse)

# Polygon: a triangle around B clicked point by point and finished by a double press; Escape
# drops the points of a polygon begun around A.
tri = [bc_centre + np.array(o) for o in ((-60, -50), (60, -50), (0, 60))]
tri_a = [np.array(p) + [-124, 0] for p in tri]
check(expected(masks, poly_mask(tri), names) == ["B"], "the polygon test geometry")
lasso = [bc_centre + 55 * np.array([math.cos(t), math.sin(t)]) for t in np.linspace(0, 2 * math.pi, 13)[:-1]]
check(expected(masks, poly_mask(lasso), names) == ["B"], "the lasso test geometry")
# The outlines are drawn while the shapes are made (a frame in the middle of each gesture).
ellipse_drag = drag(corner, far)
ellipse_drag.insert(ellipse_drag.index("release left"), "draw 1")
body = ["tool SASE"] + ellipse_drag + ["print selection", "select none", "tool LAPS"]
body += click(tri_a[0]) + click(tri_a[1]) + ["key Escape", "wait 1"]
body += click(tri[0]) + click(tri[1]) + click(tri[2]) + [at(tri[2]), "press left", "release left", "pass",
                                                          "print selection", "select none", "wait 1"]
body += ["tool LAPL", at(lasso[0]), "press left"] + [at(p) for p in lasso[1:]] + ["draw 1", "release left", "pass",
                                                                                     "print selection"]
sel = values(gui("shapes", SELECT, "\n".join(body)), "selection")
check(sel == [want_ellipse, ["B"], ["B"]], "ellipse, polygon and lasso selections: %s (ellipse %s)" %
      (sel, want_ellipse))

# Shadowing: a small cube hidden behind a large one inside the area.
SHADOW = scene("shadow", ["mesh Big %s" % BOX, "set Big scale 2.5 2.5 2.5", "mesh Small %s" % BOX,
                          "set Small translation 0 0.6 -4", "set \"Main Camera\" translation 0 1.5 8",
                          "set \"Main Camera\" fieldOfView 45"])
camera2 = values(gui("camera2", SHADOW, ""), "camera")[0]
small = silhouette(camera2, corners + [0, 0.6, -4])
big = silhouette(camera2, corners * 2.5)
check(small.any() and not (small & ~big).any(), "the small cube lies behind the big one")
ys, xs = np.nonzero(small)
area = ((xs.min() - 1, ys.min() - 1), (xs.max() + 2, ys.max() + 2))
body = ["toolbar", "toolselect SASM"] + drag(*area) + ["print selection", "click text:Shadowing", "show vp", "pass"]
body += drag(*area) + ["print selection"]
sel = values(gui("shadowing", SHADOW, "\n".join(body), main="main 700 500"), "selection")
check(sel == [["Big"], ["Big", "Small"]], "shadowing on, then off: %s" % sel)

# ---- Focus and centre ----

s_px = project(camera, [(2.4, 2.5, 0)])[0]
b_px = np.round(project(camera, [(0, 0.5, 0.5)])[0])
body = ["tool FOCU \"Main Camera\""] + click(s_px) + ["print camera viewport1"]
body += click(b_px, keys=["Ctrl"]) + ["print camera viewport1"] + click(b_px, button="right") + \
    ["key Escape", "print camera viewport1", "tool CENT \"Main Camera\""] + click(b_px) + ["print camera viewport1"]
cams = values(gui("focus", SELECT, "\n".join(body)), "camera")
o, d = ray(camera, *s_px)
centre = np.array([2.4, 2.5, 0])
t = d.dot(centre - o) - math.sqrt(d.dot(centre - o) ** 2 - (centre - o).dot(centre - o) + 0.25)
m = camera_matrix(camera)
axial = (o + t * d - m[3, :3]).dot(-m[2, :3])
check(abs(cams[1]["focus"] - axial) < 0.01 * axial, "focus distance %s, numpy %s" % (cams[1]["focus"], axial))
check(cams[2]["focus"] == cams[1]["focus"] and cams[3]["focus"] == cams[1]["focus"],
      "Ctrl+click and right click keep the focus: %s" % [c["focus"] for c in cams[1:4]])
o, d = ray(camera, *b_px)
p = o + (0.5 - o[2]) / d[2] * d  # the front face of B at z = 0.5
m2 = camera_matrix(cams[4])
forward = -m2[2, :3]
check(np.allclose(m2[3, :3] - p, -np.linalg.norm(o - p) * forward, atol=1e-3) and
      abs(np.linalg.norm(m2[3, :3] - p) - np.linalg.norm(o - p)) < 1e-3,
      "the centre tool aims at %s keeping its distance: %s" % (p, m2[3]))

# Ctrl + left drag with the focus tool: three moves to the right step the f-stop of the camera's
# panel dial three stops from where the camera is, f/8 set behind the closed drawer's back (the
# dial still showing f/2.8, from which the drag went to f/2).
body = ["main 1200 800", "window properties pref 400 800 min 400 800", "scene " + SELECT,
        "add objpanel properties \"Main Camera\"", "show properties", "viewports vp size %d %d" % (W, H), "show vp",
        "pass 3", "toolbar", "select \"Main Camera\"", "toolschanged", "pass", "toolselect FOCU", "pass 3",
        "scenecmd set \"Main Camera\" fStop 8", "pass 2", "keydown Ctrl", at((150, 120)), "press", at((160, 120)),
        at((170, 120)), at((180, 120)), "release", "keyup Ctrl", "pass", "print camfield fStop"]
script = RUN.write("aperture.kvs", "\n".join(body) + "\n")
done = subprocess.run([KVTOOL, "gui", "run", script], capture_output=True, text=True, timeout=300)
stop = [line for line in done.stdout.splitlines() if line.startswith("camera.fStop=")]
check(stop and abs(float(stop[-1].split("=")[1]) - 8 / 2 ** 0.5) < 1e-4,
      "three aperture steps from f/8: %s, want %s" % (stop, 8 / 2 ** 0.5))

# An orthographic view's ray starts behind the camera (its eye pulled back to take in the whole
# scene): the focus still lands on the box 6.5 in front of the camera, not on the camera's own
# icon, and is measured from the camera.
body = ["scenecmd set \"Main Camera\" rotation 0 0 0", "scenecmd set \"Main Camera\" translation 0 0.2 7",
        "scenecmd set \"Main Camera\" projectionMode 1", "scenecmd set \"Main Camera\" orthoScale 8", "draw 1",
        "tool FOCU \"Main Camera\""] + click((200, 150)) + ["print camera viewport1"]
ortho = values(gui("orthofocus", SELECT, "\n".join(body)), "camera")[-1]
check(ortho["ortho"] and abs(ortho["focus"] - 6.5) < 1e-3,
      "orthographic focus on the box 6.5 in front: %s" % ortho["focus"])

# ---- Camera limits: the limit tool draws the selected camera's pitch and yaw limits ----

RIG = scene("rig", ["add CAMO Rig", "set Rig translation 0 0 -4", "set Rig limAng 1 1 0"])
script = RUN.write("limits.kvs", "main 500 400\nscene %s\nviewports vp size %d %d\nshow vp\nclick main\n"
                   "select Rig\ntool CAMR Rig\ndraw 1\nsnapshot vp limits.png\nselect none\ndraw 1\n"
                   "snapshot vp none.png\n" % (RIG, W, H))
run_script(KVTOOL, "limits", script, out_dir=RUN.tmp)


def limit_green(name):
    """Pixels in the limit lines' green (0.075, 1, 0.15) and not in the view's blue."""
    image = np.asarray(Image.open(os.path.join(RUN.tmp, name)).convert("RGB")).astype(int)
    return (image[:, :, 1] > 180) & (image[:, :, 0] < 110) & (image[:, :, 2] < 130)


# The lines are about 0.3 % of the view's height wide (under a pixel here); the watermark's
# green dot is in both pictures.
shown, hidden = limit_green("limits.png"), limit_green("none.png")
check(int((shown & ~hidden).sum()) > 120 and not (hidden & ~shown).any(),
      "the limit lines are drawn with the camera selected only: %d green pixels, %d without" %
      (int(shown.sum()), int(hidden.sum())))

# ---- Light controller: a floor seen at 45 degrees ----

quad = [(-10, 0, -10), (10, 0, -10), (10, 0, 10), (-10, 0, 10)]
FLOOR = RUN.write("floor.obj", obj_text(quad, [(0, 3, 2), (0, 2, 1)], uvs=[(0, 0)] * 4, normals=[(0, 1, 0)] * 4))
LIGHTS = scene("lights", ["mesh Floor %s" % FLOOR, "add LITO Spot", "set Spot type 1",
                          "set Spot translation 1 3 -1", "set Spot brightness 1", "add LITO Sun", "set Sun type 0",
                          "set Sun translation -1 5 0", "set \"Main Camera\" translation 0 4 4",
                          "set \"Main Camera\" rotation -45 0 0", "set \"Main Camera\" fieldOfView 45"])
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON"] + click((200, 150)) + \
    ["print light Spot", "click \"text:Match Highlight\"", "show vp", "pass"] + click((200, 150)) + ["print light Spot"]
body += ["tool LCON Sun"] + click((200, 150)) + ["print light Sun", "tool LCON Spot"] + click((200, 150)) + [
                                                 "keydown Ctrl",
                                                 "press left", at((225, 175)), "release left", "pass",
                                                 "print light Spot", at((10, 10)), "press left", at((390, 290)),
                                                 "release left", "pass", "print light Spot", at((200, 150)),
                                                 "press right", at((200, 170)), "release right", "keyup Ctrl",
                                                 "key Escape", "pass", "print light Spot",
                                                 "scenecmd set Spot translation 0 6 0"] + click((200, 150)) + [
                                                 "print light Spot", "keydown Ctrl", "press right",
                                                 at((200, 5)), "release right", "keyup Ctrl", "key Escape",
                                                 "pass", "print light Spot"]
out = gui("lights", LIGHTS, "\n".join(body), main="main 700 500")
cam3 = values(out, "camera")[0]
lights = values(out, "light")
o, d = ray(cam3, 200, 150)
P = o - o[1] / d[1] * d
V = (o - P) / np.linalg.norm(o - P)
N = np.array([0.0, 1.0, 0.0])
dist = np.linalg.norm(np.array([1, 3, -1]) - P)
mirror = -V - 2 * N.dot(-V) * N
world = [np.array(l["world"]).reshape(4, 4) for l in lights]
check(np.abs(world[0][3, :3] - (P + dist * mirror)).max() < 1e-3 and np.abs(world[0][2, :3] - mirror).max() < 1e-3,
      "Match Highlight: spot at %s, numpy %s" % (world[0][3, :3], P + dist * mirror))
check(np.abs(world[1][3, :3] - (P + dist * N)).max() < 1e-3, "along the normal: %s, numpy %s" %
      (world[1][3, :3], P + dist * N))
check(np.abs(world[2][3, :3] - [-1, 5, 0]).max() < 1e-5 and np.abs(world[2][2, :3] - N).max() < 1e-3,
      "a directional light keeps its place and turns to the normal: %s" % world[2])
check(abs(lights[3]["brightness"] - 10) < 1e-3 and np.abs(world[3] - world[1]).max() < 1e-6,
      "Ctrl+left drag (25, 25): brightness %s, light moved %s" % (lights[3]["brightness"], world[3][3]))
check(abs(lights[4]["brightness"] - 1e9) < 1e3, "a long brightness drag stops at 1e9: %s" % lights[4]["brightness"])
moved = world[5][3, :3] - P
check(abs(np.linalg.norm(moved) - (dist + 2)) < 1e-3 and np.abs(moved / np.linalg.norm(moved) - N).max() < 1e-4 and
      lights[5]["brightness"] == lights[4]["brightness"], "Ctrl+right drag changes only the distance: %s" % moved)
check(np.abs(np.array(lights[6]["world"]).reshape(4, 4)[3, :3] - (P + np.linalg.norm([0, 6, 0] - P) * N)).max() < 1e-3,
      "a light moved by other means has its distance measured again: %s" % lights[6]["world"][12:15])
last = np.array(lights[7]["world"]).reshape(4, 4)[3, :3] - P
check(last[1] > 0 and abs(np.linalg.norm(last) - 1e-4) < 2e-5,
      "a long Ctrl+right drag keeps the light 1e-4 above the surface: %s" % last)

# A locked spot is neither aimed by a click nor brightened by a Ctrl+left drag, and no step is left.
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", "scenecmd set Spot locked 1",
        "print light Spot", "print undo"] + click((200, 150)) + drag((200, 150), (240, 190), keys=("Ctrl",)) + \
    ["print light Spot", "print undo"]
out = gui("lockedlight", LIGHTS, "\n".join(body), main="main 700 500")
lit = values(out, "light")
check(lit[1] == lit[0] and values(out, "undo")[1] == [], "a locked light stays as it was: %s -> %s, undo %s" %
      (lit[0], lit[1], values(out, "undo")))

# A spot under a turned and moved group keeps its distance through a drag: reading its place
# back through the group's inverse is no move by other means.
RIGGED = scene("rigged", ["mesh Floor %s" % FLOOR, "add GRPO Rig", "set Rig rotation 0 37 0",
                          "set Rig translation 0.3 0.2 0.1", "add LITO Spot Rig", "set Spot type 1",
                          "set Spot translation 1 3 -1", "set \"Main Camera\" translation 0 4 4",
                          "set \"Main Camera\" rotation -45 0 0", "set \"Main Camera\" fieldOfView 45"])
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", at((200, 150)), "press left", "pass",
        "print light Spot"]
for p in ((230, 150), (260, 150), (290, 160), (140, 110)):
    body += [at(p), "pass", "print light Spot"]
body += ["release left", "pass"]
kept = []
for light in values(gui("rigged", RIGGED, "\n".join(body), main="main 700 500"), "light"):
    w = np.array(light["world"]).reshape(4, 4)
    kept.append(w[3, 1] / w[2, 1])  # along the light's axis down to the floor y = 0
check(len(kept) == 5 and max(kept) - min(kept) < 1e-3,
      "a spot under a turned group keeps its distance while dragged: %s" % kept)

# A slope under the scale (1, 1, 2), the light along its normal: the normal the slope is shaded
# with (through the inverse transpose, (0, 1, 0.5)), not the one its axes tilt to (0, 1, 2).
slope = [(-10, 3, -3), (10, 3, -3), (10, -3, 3), (-10, -3, 3)]
SLOPE = RUN.write("slope.obj", obj_text(slope, [(0, 3, 2), (0, 2, 1)], uvs=[(0, 0)] * 4,
                                        normals=[(0, 0.70710678, 0.70710678)] * 4))
SLOPED = scene("sloped", ["mesh Slope %s" % SLOPE, "set Slope scale 1 1 2", "add LITO Spot", "set Spot type 1",
                          "set Spot translation 1 3 -1", "set \"Main Camera\" translation 0 4 4",
                          "set \"Main Camera\" rotation -45 0 0", "set \"Main Camera\" fieldOfView 45"])
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", "click \"text:Match Highlight\"",
        "show vp", "pass"] + click((200, 150)) + ["print light Spot"]
lit = values(gui("sloped", SLOPED, "\n".join(body), main="main 700 500"), "light")
n = np.array([0.0, 1.0, 0.5]) / np.linalg.norm([0.0, 1.0, 0.5])
o, d = ray(cam3, 200, 150)
hit = o - (o @ n) / (d @ n) * d
want = hit + np.linalg.norm(np.array([1, 3, -1]) - hit) * n
got = np.array(lit[0]["world"]).reshape(4, 4)
check(np.abs(got[3, :3] - want).max() < 1e-3 and np.abs(got[2, :3] - n).max() < 1e-4,
      "a spot over a non-uniformly scaled slope follows its shaded normal: %s, numpy %s" % (got[3, :3], want))

# "Use Normal Map" (with the normal along the surface normal): the normal map's texel tilts the
# normal in the surface's basis (T, B from N = +y: T = +x, B = -z).
normal_png = os.path.join(RUN.tmp, "normal.png")
Image.fromarray(np.full((2, 2, 3), (255, 128, 128), np.uint8), "RGB").save(normal_png)


def normal_mat_text(path):
    return ("@Sub SRSurface = SRSurfaceNormalMap\n    Normal Map = @Tex fileFull \"%s\" srgb 0 filter 1 mip 0 "
            "aniso 4 wrap 1 visible 1 @EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n" % path)


normal_mat = RUN.write("normal.mat", normal_mat_text(normal_png))
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", "click \"text:Match Highlight\"",
        "show vp", "click \"text:Use Normal Map\"", "show vp", "pass"] + click((200, 150)) + ["print light Spot"]
lit = values(gui("normalmap", "%s --material Grey=%s" % (LIGHTS, normal_mat), "\n".join(body), main="main 700 500"),
             "light")
c = 2 * 128 / 255 - 1
tilted = np.array([1.0, c, -c]) / np.linalg.norm([1.0, c, -c])
check(np.abs(np.array(lit[0]["world"]).reshape(4, 4)[3, :3] - (P + dist * tilted)).max() < 2e-3,
      "Use Normal Map: %s, numpy %s" % (lit[0]["world"][12:15], P + dist * tilted))

# A normal map whose texel is not a number leaves the normal as it was instead of sending the
# light to NaN; a failed read (alpha 0) likewise.
nan_pfm = os.path.join(RUN.tmp, "nan.pfm")
with open(nan_pfm, "wb") as f:
    f.write(b"PF\n2 2\n-1.0\n" + np.full((2, 2, 3), np.nan, "<f4").tobytes())
nan_mat = RUN.write("nan.mat", normal_mat_text(nan_pfm))
lit = values(gui("nanmap", "%s --material Grey=%s" % (LIGHTS, nan_mat), "\n".join(body), main="main 700 500"),
             "light")
check(np.abs(np.array(lit[0]["world"]).reshape(4, 4)[3, :3] - (P + dist * N)).max() < 1e-3,
      "a NaN normal-map texel keeps the surface normal: %s, numpy %s" % (lit[0]["world"][12:15], P + dist * N))

# Ctrl+middle drags far past the view keep the spot's cone between 0 and 180 degrees.
spin = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", "keydown Ctrl"]
for far, near in (((390, 290), (10, 10)),) * 4:
    spin += [at(near), "pass", "press middle", at(far), "release middle", "pass"]
spin += ["print light Spot"]
for far, near in (((10, 10), (350, 250)),) * 8:
    spin += [at(near), "pass", "press middle", at(far), "release middle", "pass"]
spin += ["print light Spot", "keyup Ctrl"]
angles = [l["spotAngle"] for l in values(gui("spotangle", LIGHTS, "\n".join(spin), main="main 700 500"), "light")]
check(angles == [180, 0], "long spot angle drags stop at 180 and 0 degrees: %s" % angles)

# A Ctrl+middle drag over the floor widens the cone and is its own step: the press is the
# light's, so the camera keeps its focus (a middle press the tool left would refocus it).
body = ["toolbar", "select Spot", "toolschanged", "pass", "toolselect LCON", "print undo", "keydown Ctrl",
        at((200, 150)), "pass", "press middle", at((215, 150)), at((230, 150)), "release middle", "pass", "keyup Ctrl",
        "pass", "print undo", "print camera viewport1", "print light Spot"]
out = gui("spotstep", LIGHTS, "\n".join(body), main="main 700 500")
cams, undo = values(out, "camera"), values(out, "undo")
check(abs(values(out, "light")[0]["spotAngle"] - 48) < 1e-4 and undo[1] == ["Light Update Spot Angle"] and
      cams[1]["focus"] == cams[0]["focus"],
      "a Ctrl+middle drag of 30: spot angle %s (want 48), steps %s, focus %s -> %s" %
      (values(out, "light")[0]["spotAngle"], undo, cams[0]["focus"], cams[1]["focus"]))

# ---- Colour picker ----

texels = np.arange(48, dtype=np.uint8).reshape(4, 4, 3) * 5 + 7
png = os.path.join(RUN.tmp, "map.png")
Image.fromarray(texels, "RGB").save(png)
# A quad facing the camera whose u runs from -0.5 to 2 and v from 0 to 1.
card = [(-2, 0, 0), (2, 0, 0), (2, 2, 0), (-2, 2, 0)]
CARD = RUN.write("card.obj", obj_text(card, [(0, 1, 2), (0, 2, 3)], uvs=[(-0.5, 0), (2.0, 0), (2.0, 1), (-0.5, 1)]))
PICK = scene("pick", ["mesh Card %s" % CARD, "set \"Main Camera\" translation 0 1 6", "set \"Main Camera\" fieldOfView 45"])
camera4 = values(gui("camera4", PICK, ""), "camera")[0]


def card_uv(x, y):
    o, d = ray(camera4, x, y)
    q = o - o[2] / d[2] * d
    return (q[0] + 2) / 4 * 2.5 - 0.5, q[1] / 2


points = [(200 + dx, 150 + dy) for dx, dy in ((-70, -40), (-20, 10), (30, 45), (70, -5))]
left = next(x for x in range(0, 200) if abs(card_uv(x + 0.5, 150.5)[0] + 0.2) < 0.02)
right = next(x for x in range(200, 400) if abs(card_uv(x + 0.5, 150.5)[0] - 1.8) < 0.02)
body = ["picker %s nodisarm" % png, "picker %s nodisarm" % png, "print tool"]
for p in points + [(left + 0.5, 150.5), (right + 0.5, 150.5)]:
    body += click(p) + ["print sampled"]
body += click((20, 150)) + ["print sampled", "print tool"]
body += [at((200, 150)), "press left", "keydown Alt", "release left", "keyup Alt", "pass", "print tool", "key Escape",
         "pass", "print tool", "print sampled", "picker %s" % png] + click((200, 150)) + ["print tool", "print sampled"]
out = gui("picker", PICK, "\n".join(body))
sampled, picks, tools = values(out, "sampled"), values(out, "picks"), values(out, "tool")


def texel(u, v, flip):
    u, v = u - math.floor(u), v - math.floor(v)
    row = int(v * 4) if not flip else 3 - int(v * 4)
    return list(texels[row, int(u * 4)])


got = [[round(c * 255) for c in s[:3]] for s in sampled]
for flip in (False, True):
    if all(got[i] == texel(*card_uv(*p), flip) for i, p in enumerate(points)):
        break
else:
    flip = None
check(flip is not None, "picked texels %s, numpy %s" % (got[:4], [texel(*card_uv(*p), False) for p in points]))
check(got[4] == got[5] and flip is not None and got[4] == texel(0.8, card_uv(left + 0.5, 150.5)[1], flip),
      "u -0.2 and 1.8 sample 0.8: %s %s" % (got[4], got[5]))
check(got[6] == got[5] and picks[6] == "7", "a click off the card calls back and keeps the colour: %s %s" %
      (got[6], picks[6]))
check(tools[0]["current"] == "PCLR" and tools[0]["activations"] == 1, "a second request reuses the picker: %s" %
      tools[0])
tools = tools[1:]
check([t["current"] for t in tools] == ["PCLR", "PCLR", None, None] and picks[7] == "8" and picks[8] == "9",
      "nodisarm and Alt keep it armed, Escape ends it without a pick, a plain release disarms: %s %s" %
      ([t["current"] for t in tools], picks))

# A material tiling of 2 doubles the coordinates before they wrap.
tiled = RUN.write("tiled.mat", "@Sub SRMerge = SRMerge\n    Texture Tiling = 2\n@End\n")
body = ["picker %s nodisarm" % png]
for p in points:
    body += click(p) + ["print sampled"]
out = gui("tiled", "%s --material Grey=%s" % (PICK, tiled), "\n".join(body))
got = [[round(c * 255) for c in s[:3]] for s in values(out, "sampled")]
want = [texel(2 * math.fmod(u + 1000, 1), 2 * math.fmod(v + 1000, 1), bool(flip)) for u, v in (card_uv(*p) for p in points)]
check(got == want, "tiling 2: %s, numpy %s" % (got, want))

# Coordinates far outside 0..1 and just under 1 wrap exactly: three cards of one u each, on an
# 8192-texel map whose columns count up, clamped and repeated. -1500.3 is 0.69995 (a float that far
# out is whole 8192ths, so the interpolated u may fall a column either side); 0.99999 stays in the
# last column (not 0 once 1000 is added in float); -1e-9 too, where its fraction rounds to 1.
wide = np.zeros((2, 8192, 3), np.uint8)
wide[:, :, 0], wide[:, :, 1] = np.arange(8192) % 256, np.arange(8192) // 256
wide_png, clamp_png = os.path.join(RUN.tmp, "wide.png"), os.path.join(RUN.tmp, "clamp.png")
Image.fromarray(wide, "RGB").save(wide_png)
Image.fromarray(texels, "RGB").save(clamp_png)
far_u = (-1500.3, 0.99999, -1e-9)
cards, card_faces, card_uvs = [], [], []
for i, u in enumerate(far_u):
    x0, n = -2 + 1.4 * i, len(cards)
    card_faces += [(n, n + 1, n + 2), (n, n + 2, n + 3)]
    cards += [(x0, 0, 0), (x0 + 1.2, 0, 0), (x0 + 1.2, 2, 0), (x0, 2, 0)]
    card_uvs += [(u, 0.375)] * 4
FAR = scene("faruv", ["mesh Cards %s" % RUN.write("cards.obj", obj_text(cards, card_faces, uvs=card_uvs)),
                      "set \"Main Camera\" translation 0 1 6", "set \"Main Camera\" fieldOfView 45"])
centres = project(camera4, [(-1.4, 1, 0), (0, 1, 0), (1.4, 1, 0)])
body = []
for options in ("nodisarm clamp", "nodisarm"):
    body += ["picker %s %s" % (wide_png, options)]
    for p in centres:
        body += click(p) + ["print sampled"]
got = [[round(c * 255) for c in s[:3]] for s in values(gui("faruv", FAR, "\n".join(body)), "sampled")]
columns = [g[0] + 256 * g[1] for g in got]
check(len(columns) == 6 and all(abs(columns[i] - 5734) <= 1 for i in (0, 3)) and columns[1:3] == columns[4:] == [8191] * 2,
      "u -1500.3, 0.99999, -1e-9 clamped and repeated: columns %s, want 5734, 8191, 8191" % columns)
# An offset of -1500.3 takes the wrapped u below -1000 again: wrapped once more it stays in 0..1,
# not negative, which a clamped map reads as its first column.
offset = RUN.write("offset.mat", "@Sub SRMerge = SRMerge\n    Offset U = -1500.3\n@End\n")
body = ["picker %s nodisarm clamp" % clamp_png]
for p in centres:
    body += click(p) + ["print sampled"]
got = [[round(c * 255) for c in s[:3]] for s in values(gui("faroffset", "%s --material Grey=%s" % (FAR, offset),
                                                           "\n".join(body)), "sampled")]
want = [texel((u - math.floor(u)) - 1500.3, 0.375, bool(flip)) for u in far_u]
check(got == want, "offset -1500.3 on a clamped map: %s, numpy %s" % (got, want))

# ---- The camera's tools ----

tools = values(gui("tools", SELECT, "print tools \"Main Camera\"\nprint tools A"), "tools")
check(tools[0] == ["SLCT", "TRSL", "ROT8", "SCLE", "XFRM", "CAMR", "FOCU", "CENT", "SASM", "SASE", "LAPL", "LAPS"]
      and tools[1] == ["SLCT", "TRSL", "ROT8", "SCLE", "XFRM", "SASM", "SASE", "LAPL", "LAPS"],
      "the camera's tools follow XFRM: %s" % tools)

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
print("ok")

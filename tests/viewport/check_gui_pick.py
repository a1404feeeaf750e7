#!/usr/bin/env python3
"""kvtool gui run's scene-viewport picking: the object-ID pick against numpy's own ray-box
intersection (object, triangle, position, barycentric weights), points outside the viewport,
hidden objects, the pick buffer's render-once rule and the view rays."""
import json
import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvpick")
TMP = RUN.tmp
check, write = RUN.check, RUN.write

CORNERS = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
           (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]
FACES = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 4, 7), (0, 7, 3),
         (1, 2, 6), (1, 6, 5), (3, 7, 6), (3, 6, 2), (0, 1, 5), (0, 5, 4)]
BOXES = {"A": (0.0, 0.0, 1.2), "B": (0.4, 0.0, -0.8), "C": (-2.2, 0.0, 0.0)}
W, H = 320, 240
BOX_OBJ = write("box.obj", "".join("v %r %r %r\n" % v for v in CORNERS) + "usemtl Grey\n" +
                "".join("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in FACES))
SCENE = os.path.join(TMP, "scene.qxscene")
lines = ["new"]
for name, (x, y, z) in BOXES.items():
    lines += ["mesh %s %s" % (name, BOX_OBJ), "set %s translation %r %r %r" % (name, x, y, z)]
# Looking down at the boxes from the front, a little from the right.
lines += ["set \"Main Camera\" translation -0.4 2.4 4.2", "set \"Main Camera\" rotation -24 -6 0", "save " + SCENE]
done = subprocess.run([KVTOOL, "scene", "run", write("scene.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])


def gui(name, body):
    """Runs a script (the scene, one 320 x 240 viewport) and returns its printed values."""
    script = write(name + ".kvs", "main 400 300\nscene %s\nviewports vp size %d %d\nshow vp\ndraw 1\n%s\n"
                   % (SCENE, W, H, body))
    r = subprocess.run([KVTOOL, "gui", "run", script], capture_output=True, text=True, timeout=600)
    if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
        raise SystemExit("%s failed:\n%s\n%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    out = []
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and key.isalpha():
            out.append((key, json.loads(value) if value[:1] in "[{" else value))
    return out


def values(out, key):
    return [v for k, v in out if k == key]


def ray(camera, x, y):
    m = np.array(camera["world"], float).reshape(4, 4)
    t = math.tan(math.radians(camera["fov"]) / 2)
    u, v = (2 * x / W - 1) * t * W / H, (2 * y / H - 1) * t
    d = u * m[0, :3] + v * m[1, :3] - m[2, :3]
    return m[3, :3], d / np.linalg.norm(d)


def trace(origin, direction, boxes):
    """Nearest hit over the boxes' triangles (Moller-Trumbore): (box, face, t, weights) or None."""
    best = None
    for name in boxes:
        offset = np.array(BOXES[name])
        for f, (i, j, k) in enumerate(FACES):
            a, b, c = (np.array(CORNERS[n], float) + offset for n in (i, j, k))
            e1, e2 = b - a, c - a
            p = np.cross(direction, e2)
            det = e1.dot(p)
            if abs(det) < 1e-12:
                continue
            s = origin - a
            u = s.dot(p) / det
            q = np.cross(s, e1)
            v = direction.dot(q) / det
            t = e2.dot(q) / det
            if u < 0 or v < 0 or u + v > 1 or t <= 0:
                continue
            if best is None or t < best[2]:
                best = (name, f, t, (1 - u - v, u, v))
    return best


rng = np.random.default_rng(7)
points = [(int(x) + 0.5, int(y) + 0.5) for x, y in zip(rng.integers(0, W, 260), rng.integers(0, H, 260))]
out = gui("pick", "print camera viewport1\n" + "".join("print pick viewport1 %r %r\n" % p for p in points))
camera = values(out, "camera")[0]
picks = values(out, "pick")
tested = hits = 0
for (x, y), pick in zip(points, picks):
    o, d = ray(camera, x, y)
    want = trace(o, d, BOXES)
    # Pixels within 1.5 px of a silhouette are left out: the ID raster and the exact ray may
    # disagree there.
    around = [trace(*ray(camera, x + dx, y + dy), BOXES) for dx, dy in ((1.5, 0), (-1.5, 0), (0, 1.5), (0, -1.5))]
    names = {w[0] if w else None for w in around + [want]}
    if len(names) > 1 or tested >= 200:
        continue
    tested += 1
    got = pick["object"].split("/")[0] if pick["object"] else None
    same = got == (want[0] if want else None)
    check(same, "pick at %r %r: %s, numpy %s" % (x, y, got, want))
    if want and same:
        hits += 1
        position = o + want[2] * d
        check(np.abs(np.array(pick["position"]) - position).max() < 1e-4,
              "position at %r %r: %s, numpy %s" % (x, y, pick["position"], position))
        check(pick["triangle"] == want[1] and pick["subTriangle"] == want[1],
              "triangle at %r %r: %s, numpy %d" % (x, y, pick["triangle"], want[1]))
        check(np.abs(np.array(pick["barycentric"]) - np.array(want[3])).max() < 1e-4,
              "weights at %r %r: %s, numpy %s" % (x, y, pick["barycentric"], want[3]))
check(tested == 200 and hits > 40, "points tested %d, hits %d" % (tested, hits))

# Outside the viewport, a hidden box (what lies behind it is found), the pick buffer rendered
# once for repeated picks and again after a camera move or a scene edit, and the view rays.
front = next((p for p in points if (lambda w: w and w[0] == "A" and (lambda b: b and b[0] != "A")(
    trace(*ray(camera, *p), ["B", "C"])))(trace(*ray(camera, *p), BOXES))), None)
check(front is not None, "a point where box A hides box B or C")
fx, fy = front
out = gui("rules", "\n".join([
    "print pick viewport1 %d 120" % W, "print pick viewport1 160 %d" % H, "print pick viewport1 -0.5 120",
    "print idrenders viewport1", "print pick viewport1 %r %r" % front, "print pick viewport1 %r %r" % front,
    "print idrenders viewport1",
    "scenecmd set \"Main Camera\" translation -0.4 2.4 4.3", "print pick viewport1 10 10", "print idrenders viewport1",
    "scenecmd set \"Main Camera\" translation -0.4 2.4 4.2", "print pick viewport1 10 10",
    "print idrenders viewport1",
    "scenecmd call setHidden A 1 1", "print pick viewport1 %r %r" % front, "print idrenders viewport1",
    "print ray viewport1 %r %r" % front]))
picks = values(out, "pick")
renders = [int(v) for v in values(out, "idrenders")]
check([p["object"] for p in picks[:3]] == [None] * 3, "points outside the viewport: %s" % picks[:3])
check(picks[3]["object"].startswith("A/") and picks[4] == picks[3], "box A in front: %s" % picks[3:5])
behind = trace(*ray(camera, fx, fy), ["B", "C"])[0]
check(picks[7]["object"] is not None and picks[7]["object"].startswith(behind + "/"),
      "box A hidden: %s, numpy %s" % (picks[7]["object"], behind))
check(renders == [1, 0, 1, 1, 1], "ID renders: %s" % renders)
r = values(out, "ray")[0]
o, d = ray(camera, fx, fy)
check(r["direction"] == r["lens"] and np.abs(np.array(r["direction"]) - d).max() < 1e-5 and
      np.abs(np.array(r["origin"]) - o).max() < 1e-5, "view ray: %s, numpy %s %s" % (r, o, d))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), TMP))
print("ok")

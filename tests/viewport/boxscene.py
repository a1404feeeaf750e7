"""The three-box scene of the viewport picking and navigation checks, its kvtool gui run driver
and numpy's view rays and ray-box intersection."""
import json
import math
import os
import subprocess

import numpy as np

from checkrun import BOX_CORNERS as CORNERS, BOX_FACES as FACES  # noqa: E402,F401

BOXES = {"A": (0.0, 0.0, 1.2), "B": (0.4, 0.0, -0.8), "C": (-2.2, 0.0, 0.0)}
W, H = 320, 240


class BoxScene:
    """Writes the scene (a camera looking down at the boxes from the front) into the run's folder."""

    def __init__(self, kvtool, run):
        self.kvtool, self.run = kvtool, run
        box = run.box_obj()
        self.path = os.path.join(run.tmp, "scene.qxscene")
        lines = ["new"]
        for name, (x, y, z) in BOXES.items():
            lines += ["mesh %s %s" % (name, box), "set %s translation %r %r %r" % (name, x, y, z)]
        lines += ["set \"Main Camera\" translation -0.4 2.4 4.2", "set \"Main Camera\" rotation -24 -6 0",
                  "save " + self.path]
        done = subprocess.run([kvtool, "scene", "run", run.write("scene.txt", "\n".join(lines) + "\n")],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            raise SystemExit("scene run failed:\n" + done.stderr[-3000:])

    def gui(self, name, body):
        """Runs a script (the scene, one 320 x 240 viewport, the main frame active) and returns its
        printed values as (key, value) pairs."""
        script = self.run.write(name + ".kvs", "main 400 300\nscene %s\nviewports vp size %d %d\nshow vp\n"
                                "click main\ndraw 1\n%s\n" % (self.path, W, H, body))
        return run_script(self.kvtool, name, script)


def run_script(kvtool, name, script, out_dir=None, timeout=600):
    """Runs a kvtool gui run script and returns its printed values as (key, value) pairs, JSON
    values parsed; a failed run ends the check with its output."""
    command = [kvtool, "gui", "run", script] + (["--out", out_dir] if out_dir else [])
    r = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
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
    """The view ray through viewport point (x, y) of a printed perspective camera."""
    m = np.array(camera["world"], float).reshape(4, 4)
    t = math.tan(math.radians(camera["fov"]) / 2)
    u, v = (2 * x / W - 1) * t * W / H, (2 * y / H - 1) * t
    d = u * m[0, :3] + v * m[1, :3] - m[2, :3]
    return m[3, :3], d / np.linalg.norm(d)


def project(camera, point):
    """A world point's viewport position (perspective camera)."""
    m = np.array(camera["world"], float).reshape(4, 4)
    rel = np.asarray(point, float) - m[3, :3]
    x, y, z = rel.dot(m[0, :3]), rel.dot(m[1, :3]), -rel.dot(m[2, :3])
    t = math.tan(math.radians(camera["fov"]) / 2)
    return np.array([(x / (z * t * W / H) + 1) * W / 2, (y / (z * t) + 1) * H / 2])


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

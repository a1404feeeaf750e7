#!/usr/bin/python3
"""kvtool render scene --trace against Blender's Cycles (CPU) on the same OBJ files, through the
same orthographic camera (tracecycles.py builds both sides):
  - a white Lambert sphere under the sky 1 + 0.8 y: within 5 % of Cycles on average;
  - a box open at the front and the top (red left wall, green right wall, white floor and back)
    lit by a sun through the top, four diffuse bounces: within 8 % of the mean on the wall pixels
    after one fitted scale, and the floor near each wall tinted with that wall's colour;
  - a glass sphere (index 1.5) before the sky 1 + 0.8 y: the sky upside down through it (the
    lower half brighter) and within 10 % of Cycles' sharp glass on average.
Without Debian's blender the check reports itself skipped (exit 77).

usage: trace_cycles_check.py KVTOOL
"""
import os
import shutil
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "testutil"))
sys.path.insert(0, HERE)
from checkrun import CheckRun  # noqa: E402
import tracecycles as tc  # noqa: E402

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: the Cycles comparisons were skipped")
    sys.exit(77)
RUN = CheckRun("kvtracecycles")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 64
TRACE = ["--trace", "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "outputAlpha=1"]


def render(name, script_lines, materials, *options):
    script = write(name + ".txt", "\n".join(script_lines) + "\n")
    out = os.path.join(TMP, name + ".pfm")
    args = []
    for material, path in materials.items():
        args += ["--material", "%s=%s" % (material, path)]
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "%dx%d" % (SIZE, SIZE), "--validate",
                        *TRACE, *args, *map(str, options)], capture_output=True, text=True)
    check(r.returncode == 0, "render %s: exit %d\n%s" % (name, r.returncode, r.stderr[-3000:]))
    return tc.read_pfm(out) if r.returncode == 0 else None


def ortho(eye, height):
    return ["--look-at", "%g,%g,%g,%g,%g,0" % (eye[0], eye[1], eye[2], eye[0], eye[1]), "--set", "projection=1",
            "--set", "orthoHeight=%g" % height]


def disc(radius):
    c = ((np.arange(SIZE) + 0.5) / SIZE * 2.0 - 1.0) * 1.2
    x, y = np.meshgrid(c, -c)
    return x * x + y * y < radius * radius, y


SPHERE = tc.sphere_obj(os.path.join(TMP, "ball.obj"))
GRADIENT_PFM = tc.gradient_panorama(os.path.join(TMP, "gradient.pfm"))
GRADIENT_EXR = tc.gradient_panorama(os.path.join(TMP, "gradient.exr"))
WHITE = write("white.mat", tc.LAMBERT % (1, 1, 1))
GLASS = write("glass.mat", tc.GLASS)
SKY = ["new", "set Scene uscene 2", "mesh S " + SPHERE, "call importImage Sky " + GRADIENT_PFM, "set Sky mode 1"]
EYE = (0.0, 0.0, 5.0)
SAMPLES = ["--set", "raysPerPixelLog2=3", "--set", "accumulationCount=16", "--frames", 16]

# ---------------------------------------------------------------- Lambert under the sky
ours = render("sky", SKY, {"Ball": WHITE}, *ortho(EYE, 2.4), *SAMPLES)
theirs, _ = tc.cycles(BLENDER, TMP, "sky", SPHERE, {"Ball": {"kind": "diffuse", "color": [1, 1, 1]}}, SIZE, 128, 4,
                      EYE, 2.4, panorama=GRADIENT_EXR)
inside, ny = disc(0.95)
if ours is not None:
    a, b = ours[..., 1][inside], theirs[..., 1][inside]
    expected = 1.0 + 0.5333 * ny[inside]
    check(np.mean(np.abs(a - expected) / expected) < 0.03, "sky: 1 + 0.5333 n_y within %.4f on average"
          % np.mean(np.abs(a - expected) / expected))
    difference = np.mean(np.abs(a - b)) / np.mean(b)
    check(difference < 0.05, "sky: Cycles within %.4f on average (5 %% allowed)" % difference)

# ---------------------------------------------------------------- the open box
BOX = tc.box_obj(os.path.join(TMP, "box.obj"))
materials = {name: write(name + ".mat", tc.LAMBERT % color) for name, color in tc.BOX_MATERIALS.items()}
black = tc.write_pfm(os.path.join(TMP, "black.pfm"), np.zeros((16, 32, 3), np.float32))
script = ["new", "set Scene uscene 2", "mesh Box " + BOX, "call importImage Sky " + black, "set Sky mode 1"]
script += tc.sun_lines(tc.BOX_SUN)
ours = render("box", script, materials, *ortho(tc.BOX_EYE, tc.BOX_ORTHO), "--set", "reflectionBounces=4",
              *SAMPLES)
theirs, _ = tc.cycles(BLENDER, TMP, "box", BOX,
                      {n: {"kind": "diffuse", "color": list(c)} for n, c in tc.BOX_MATERIALS.items()}, SIZE, 256, 4,
                      tc.BOX_EYE, tc.BOX_ORTHO, sun=tc.BOX_SUN)
if ours is not None:
    # Wall pixels: inside the box's outline, away from its edges.
    c = ((np.arange(SIZE) + 0.5) / SIZE * 2.0 - 1.0) * tc.BOX_ORTHO / 2
    x, y = np.meshgrid(c, 1.0 - c)
    walls = (np.abs(x) < 0.95) & (y > 0.05) & (y < 1.95)
    a, b = ours[walls], theirs[walls]
    scale = float((a * b).sum() / (b * b).sum())
    difference = np.mean(np.abs(a - scale * b)) / np.mean(a)
    check(difference < 0.08, "box: Cycles within %.4f of the mean after the scale %.4f (8 %% allowed)"
          % (difference, scale))
    # The floor is seen edge-on; the back wall's bottom corners beside each wall take that
    # wall's colour against the white bounce (blue, which neither wall reflects much, stands for
    # the white).
    near_red = ours[(x < -0.7) & (x > -0.95) & (y > 0.05) & (y < 0.5)].mean(0)
    near_green = ours[(x > 0.7) & (x < 0.95) & (y > 0.05) & (y < 0.5)].mean(0)
    check(near_red[0] > 1.2 * near_red[2], "red bleeds near the red wall: %s" % near_red)
    check(near_green[1] > 1.2 * near_green[2], "green bleeds near the green wall: %s" % near_green)

# ---------------------------------------------------------------- glass
ours = render("glass", SKY, {"Ball": GLASS}, *ortho(EYE, 2.4), *SAMPLES)
theirs, _ = tc.cycles(BLENDER, TMP, "glass", SPHERE, {"Ball": {"kind": "glass", "ior": 1.5}}, SIZE, 256, 8, EYE, 2.4,
                      panorama=GRADIENT_EXR)
inside, ny = disc(0.6)
if ours is not None:
    g = ours[..., 1]
    check(g[inside & (ny < -0.2)].mean() > g[inside & (ny > 0.2)].mean(), "glass: the lower half is brighter")
    inside, _ = disc(0.9)
    difference = np.mean(np.abs(g[inside] - theirs[..., 1][inside])) / np.mean(theirs[..., 1][inside])
    check(difference < 0.10, "glass: Cycles within %.4f on average (10 %% allowed)" % difference)

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

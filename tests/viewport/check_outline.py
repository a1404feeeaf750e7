#!/usr/bin/env python3
"""The selection outline in a scene viewport's UI pass (kvtool render scene --guides): three
boxes under a sun, seen through a look-at camera. With one box selected the yellow pixels lie
within 2 px of the edge of its visible silhouette as numpy projects it and cover at least 80 %
of that edge, and an orthographic view has its outline too; nothing yellow appears with nothing
selected, with guides hidden, or with the selected box hidden; the depth pass runs only while
something visible is selected.

usage: check_outline.py KVTOOL
"""
import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvoutline")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 160
EYE = (0.5, 4.0, 6.0)
TARGET = (0.0, 0.5, 0.0)
FOV = 45.0
# Three unit boxes standing on y = 0; B is partly hidden behind A from the eye.
BOXES = {"A": (0.0, 0.0, 1.2), "B": (0.4, 0.0, -0.8), "C": (-2.2, 0.0, 0.0)}


BOX_OBJ = RUN.box_obj()
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
SCENE = ["new", "units scene 2"]
for name, (x, y, z) in BOXES.items():
    SCENE += ["mesh %s %s" % (name, BOX_OBJ), "set %s translation %r %r %r" % (name, x, y, z)]
SCENE += ["add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0", "set Sun castShadows 0"]


def render(extra_lines, *args):
    script = write("scene.txt", "\n".join(SCENE + extra_lines) + "\n")
    out = os.path.join(TMP, "frame.pfm")
    look = ",".join(str(v) for v in EYE + TARGET)
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--material", "Grey=%s" % GREY,
                        "--size", "%dx%d" % (SIZE, SIZE), "--look-at", look, "--set", "fieldOfView=%r" % FOV,
                        "--set", "accumulationCount=1", *args], capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("kvtool render scene failed:\n" + r.stdout[-2000:] + r.stderr[-3000:])
    with open(out, "rb") as f:
        f.readline()
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(height, width, 3)
    passes = [line[len("passes=["):-1].split(",") for line in r.stdout.splitlines() if line.startswith("passes=")]
    return data[::-1].astype(np.float64), (passes[-1] if passes else None)


def yellow(image):
    r, g, b = image[..., 0], image[..., 1], image[..., 2]
    return (r > 0.6) & (g > 0.6) & (b < 0.25 * np.minimum(r, g))


def rays():
    e = np.array(EYE, dtype=float)
    f = np.array(TARGET) - e
    f /= np.linalg.norm(f)
    right = np.cross(f, [0.0, 1.0, 0.0])
    right /= np.linalg.norm(right)
    up = np.cross(right, f)
    n = (np.arange(SIZE) + 0.5) / SIZE * 2 - 1
    x, y = np.meshgrid(n, -n)
    t = math.tan(math.radians(FOV) / 2)
    d = f[None, None, :] + (x * t)[..., None] * right + (y * t)[..., None] * up
    return e, d / np.linalg.norm(d, axis=2, keepdims=True)


def hits(name):
    """Per pixel the distance at which the ray enters the box (inf for a miss)."""
    x, y, z = BOXES[name]
    lo, hi = np.array((x - 0.5, y, z - 0.5)), np.array((x + 0.5, y + 1.0, z + 0.5))
    e, d = rays()
    with np.errstate(divide="ignore", invalid="ignore"):
        t0, t1 = (lo - e) / d, (hi - e) / d
    near = np.nanmax(np.minimum(t0, t1), axis=-1)
    far = np.nanmin(np.maximum(t0, t1), axis=-1)
    return np.where((near <= far) & (far > 0), near, np.inf)


def dilate(mask, steps):
    """Pixels within `steps` pixels of the mask along rows, columns and diagonals."""
    out = mask.copy()
    for _ in range(steps):
        grown = out.copy()
        grown[1:] |= out[:-1]
        grown[:-1] |= out[1:]
        out = grown.copy()
        out[:, 1:] |= grown[:, :-1]
        out[:, :-1] |= grown[:, 1:]
    return out


def boundary(mask):
    """Pixels of the mask with a 4-neighbour outside it."""
    inner = mask.copy()
    inner[1:] &= mask[:-1]
    inner[:-1] &= mask[1:]
    inner[:, 1:] &= mask[:, :-1]
    inner[:, :-1] &= mask[:, 1:]
    return mask & ~inner


depth = {name: hits(name) for name in BOXES}
nearest = np.minimum.reduce(list(depth.values()))
for name in ("A", "B"):
    visible = np.isfinite(depth[name]) & (depth[name] <= nearest)
    image, passes = render([], "--guides", "--select", name)
    found = yellow(image)
    check(found.any(), "%s selected: yellow pixels drawn" % name)
    # Within 2 px of the edge of the box's visible silhouette (where another box hides part of
    # it, that box's edge is part of it).
    edge = boundary(visible)
    near_edge = dilate(edge, 2)
    check(not (found & ~near_edge).any(),
          "%s: %d yellow pixels farther than 2 px from the silhouette" % (name, int((found & ~near_edge).sum())))
    # Covering that edge (pixels a rounding away count).
    wanted = edge
    covered = wanted & dilate(found, 1)
    share = covered.sum() / max(1, wanted.sum())
    print("%s: %d yellow pixels, %.1f %% of %d visible boundary pixels covered" %
          (name, int(found.sum()), 100 * share, int(wanted.sum())))
    check(share >= 0.8, "%s: outline covers %.1f %% of the visible boundary" % (name, 100 * share))
    check(passes is not None and "Depth Pass" in passes, "%s selected: the depth pass runs (%s)" % (name, passes))

# In an orthographic view too (the outline pass's depth test against its full-screen triangle
# at depth 0.5 dropped it there: the fitted depth range puts the scene in its nearer half).
ORTHO = ["--set", "projection=1", "--set", "orthoHeight=6"]
image, passes = render([], "--guides", "--select", "A", *ORTHO)
plain, _ = render([], "--guides", *ORTHO)
check(yellow(image).sum() > 40 and not yellow(plain).any(),
      "orthographic: %d yellow pixels with A selected, %d with nothing" % (int(yellow(image).sum()), int(yellow(plain).sum())))

cases = [("nothing selected", [], ["--guides"]),
         ("guides hidden", [], ["--guides", "--hide-guides", "--select", "A"]),
         ("selected box hidden", ["call setHidden A 1 1"], ["--guides", "--select", "A"])]
for label, lines, args in cases:
    image, passes = render(lines, *args)
    check(not yellow(image).any(), "%s: no yellow pixel (%d found)" % (label, int(yellow(image).sum())))
    check(passes is not None and "Depth Pass" not in passes, "%s: no depth pass (%s)" % (label, passes))

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

#!/usr/bin/env python3
"""kvtool paint lasso on the software Vulkan device: a clicked square's mask against the check's
square, the polygon's completions (double click, Enter, release on the first point, Escape),
the lasso's drag and release, the feather against the check's own convolution of the plain mask,
and hostile outlines (200,000 points with feather 10000, a figure-eight, refused input)."""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintlasso_")
problems = []


def expect(cond, what):
    if not cond:
        problems.append(what)


_n = [0]


def lasso(events, *args, view="512x512", check=True):
    _n[0] += 1
    text = os.path.join(work, f"events{_n[0]}.txt")
    with open(text, "w") as f:
        f.write(events)
    out = os.path.join(work, f"mask{_n[0]}.png")
    r = subprocess.run([KVTOOL, "paint", "lasso", text, "--view", view, *args, "-o", out],
                       capture_output=True, text=True, timeout=120)
    if check and r.returncode != 0:
        raise SystemExit(f"paint lasso failed: {r.stderr[-1500:]}")
    r.mask = np.array(Image.open(out)) if r.returncode == 0 else None
    r.completions = [int(l.split()[1].split("=")[1]) for l in r.stdout.splitlines() if l.startswith("complete=1")]
    r.lines = r.stdout.splitlines()
    return r


def clicks(points, t0=1.0):
    return "".join(f"press {x} {y} {t0 + i}\nrelease\n" for i, (x, y) in enumerate(points))


# The square 100..300 x 150..350 (view pixels, y up); the PNG's top row is the view's top.
SQUARE = [(100, 150), (300, 150), (300, 350), (100, 350)]
yy, xx = np.mgrid[0:512, 0:512]
cx, cy = xx + 0.5, 512 - (yy + 0.5)
want = (cx > 100) & (cx < 300) & (cy > 150) & (cy < 350)

# 1. Closed by releasing on the first point: 5 points (the closing press is appended), IoU > 0.99.
r = lasso(clicks(SQUARE) + "cursor 101 151\npress 101 151 10\nrelease\n")
got = r.mask > 127
iou = (got & want).sum() / max(1, (got | want).sum())
expect(iou > 0.99, f"square IoU {iou:.4f}")
expect(r.completions == [5] and r.lines[-1] == "lasso points=5 triangles=3", f"release on the first point: {r.lines}")
expect(r.mask.dtype == np.uint8 and r.mask.shape == (512, 512), f"mask {r.mask.dtype} {r.mask.shape}")

# 2. A double click on the last point finishes without adding it; a double click whose first
#    press starts the outline finishes it with its one point; a double click with no points (the
#    clock starts at 0) adds nothing; Enter appends the cursor; Escape clears (an empty mask).
r = lasso(clicks(SQUARE, 10.0) + "press 100 350 13.2\nrelease\n")
expect(r.completions == [4], f"double click on the last point: completions {r.completions}")
r = lasso("press 5 5 10.0\nrelease\npress 5 5 10.1\nrelease\n" + clicks(SQUARE, 11.0) + "press 100 350 14.2\nrelease\n")
expect(r.completions == [1, 4], f"a double click on a lone point: completions {r.completions}")
r = lasso("press 5 5 0.1\nrelease\n" + clicks(SQUARE, 1.0) + "key enter\n")
expect(r.completions == [5], f"a double click with no points added one: {r.completions}")
r = lasso(clicks(SQUARE[:3]) + "cursor 100 350\nkey enter\n")
expect(r.completions == [4] and (((r.mask > 127) & want).sum() / max(1, ((r.mask > 127) | want).sum())) > 0.99,
       f"Enter: {r.completions}")
r = lasso(clicks(SQUARE) + "key escape\n")
expect(r.completions == [] and "complete=0 points=0" in r.lines and r.mask.max() == 0, f"Escape: {r.lines}")
# A press, drag and release adds both ends in polygon mode.
r = lasso("press 100 150 1\ndrag 200 150\ndrag 300 150\nrelease\n" + clicks(SQUARE[2:], 3) + "key enter\n")
expect(r.completions == [5], f"press-drag-release did not add two points: {r.completions}")

# 3. Lasso: drags add points (a repeated pixel once), the release finishes.
drag = "press 100 150 1\n" + "".join(f"drag {x} {y}\ndrag {x} {y}\n" for x, y in SQUARE[1:]) + "release\n"
r = lasso(drag, "--freehand")
expect(r.completions == [4], f"lasso completions {r.completions}")
expect(((r.mask > 127) & want).sum() / max(1, ((r.mask > 127) | want).sum()) > 0.99, "lasso square IoU")

# 4. Feather 2.5: offsets -2..1, weights (1 - d / 2.5)^2 normalised; the check convolves the
#    plain mask itself. The interior stays 1, the edge ramps monotonically.
plain = lasso(clicks(SQUARE) + "key enter\n").mask.astype(float) / 255.0
r = lasso(clicks(SQUARE) + "key enter\n", "--feather", "2.5")
f = r.mask.astype(float) / 65535.0
expect(r.mask.dtype != np.uint8 and f.shape == (516, 516), f"feathered mask {r.mask.dtype} {f.shape}")
R, F = 2, 2.5
weights = {(j, k): (1 - math.hypot(j, k) / F) ** 2 for j in range(-R, R) for k in range(-R, R) if 1 - math.hypot(j, k) / F > 0}
total = sum(weights.values())
expect(abs(sum(w / total for w in weights.values()) - 1) < 1e-12, "kernel does not sum to 1")
padded = np.zeros((516, 516))
padded[R:R + 512, R:R + 512] = plain
ref = np.zeros((516, 516))
for (j, k), w in weights.items():
    ref += w / total * np.roll(np.roll(padded, j, axis=1), k, axis=0)
expect(np.abs(f - ref).max() < 2.5 / 255, f"feather differs from the convolution by {np.abs(f - ref).max():.4f}")
row = f[R + 250]
edge = row[R + 90:R + 112]
expect(all(a <= b + 1e-6 for a, b in zip(edge, edge[1:])), f"feather ramp not monotone: {np.round(edge, 3)}")
expect(f[R + 200:R + 300, R + 150:R + 250].min() > 0.9999, "the feathered interior is not 1")

# 5. Hostile: 200,000 lasso points and feather 10000 (taken as 64) finish quickly; a figure-eight
#    drawn from one lobe fills both lobes.
n = 200000
events = "press 128 64 1\n" + "".join(
    f"drag {128 + 64 * math.sin(2 * math.pi * i / n):.4f} {128 - 64 * math.cos(2 * math.pi * i / n):.4f}\n"
    for i in range(1, n)) + "release\n"
start = time.time()
r = lasso(events, "--freehand", "--feather", "10000", view="256x256")
took = time.time() - start
expect(took < 20, f"200,000 points with feather 10000 took {took:.1f} s")
expect(r.completions == [200000] and r.mask.shape == (256 + 128, 256 + 128), f"hostile: {r.lines[-1]} {r.mask.shape}")
expect(r.mask[192, 192] > 60000 and r.mask[5, 5] == 0, "the hostile lasso's centre or corner is wrong")
eight = "press 50 100 1\ndrag 75 150\ndrag 125 50\ndrag 150 100\ndrag 125 150\ndrag 75 50\nrelease\n"
r = lasso(eight, "--freehand", view="200x200")
expect(r.mask[100, 65] == 255 and r.mask[100, 135] == 255, "a figure-eight does not fill both lobes")
for bad in ("press 1 2\n", "drag x 2\n", "key space\n", "press nan 1 1\n"):
    r = lasso(bad, check=False)
    expect(r.returncode == 1 and r.stderr.strip(), f"{bad.strip()!r} gave {r.returncode}")
r = subprocess.run([KVTOOL, "paint", "lasso", os.path.join(work, "events1.txt"), "--view", "0x5", "-o", "x.png"],
                   capture_output=True, text=True, timeout=60)
expect(r.returncode == 1, "a 0-wide view was taken")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint lasso: ok")

#!/usr/bin/env python3
"""kvtool paint preview on the software Vulkan device: preset thumbnails at 96 x 96 whatever the
texture given, the background beyond the brush's reach of the check's arc and paint along it,
the editor stroke's wave, the clamped sizes, the key that skips an unchanged brush, refused input."""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintpreview_")
problems = []


def expect(cond, what):
    if not cond:
        problems.append(what)


def preview(*args, check=True):
    out = os.path.join(work, f"p{len(os.listdir(work))}.png")
    r = subprocess.run([KVTOOL, "paint", "preview", *args, "-o", out], capture_output=True, text=True, timeout=120)
    if check and r.returncode != 0:
        raise SystemExit(f"paint preview {args} failed: {r.stderr[-1500:]}")
    r.lines = [dict(kv.split("=") for kv in l.split()[2:]) | {"size_wh": l.split()[1]}
               for l in r.stdout.splitlines() if l.startswith("preview ")]
    r.image = np.array(Image.open(out).convert("RGBA")).astype(int) if r.returncode == 0 else None
    return r


def curve_distance(shape, kind):
    """Distance in pixels from each texel centre to the preview's curve (top row = v 1)."""
    h, w = shape
    n, d = (38, 35.0) if kind == 0 else (14, 11.0)
    u = np.array([(j - 1) / d * (0.01 if j == 0 else 1.0) for j in range(n)])
    u = np.interp(np.linspace(0, n - 1, 4000), np.arange(n), u)
    if kind == 0:
        x, y = 0.1 + 0.8 * u, 0.1 + 0.8 * u + 0.3 * np.sin(6.28 * u)
    else:
        x, y = 0.15 + 0.7 * u, 0.5 + 0.35 * np.sin(3.14 * u + 4.3)
    px, py = x * w, (1 - y) * h
    yy, xx = np.mgrid[0:h, 0:w]
    best = np.full((h, w), 1e9)
    for cx, cy in zip(px, py):
        best = np.minimum(best, np.hypot(xx + 0.5 - cx, yy + 0.5 - cy))
    return best


# 1. Preset thumbnails: 96 x 96 for any texture size, Size 200 paints at the clamped 520.833.
for texture in ([], ["--texture", "300x200"], ["--texture", "96x96"], ["--texture", "17x5"]):
    r = preview("--kind", "1", "--set", "size.value=200", *texture)
    expect(r.lines[0]["size_wh"] == "96x96" and r.image.shape == (96, 96, 4), f"{texture}: {r.lines} {r.image.shape}")
    expect(r.lines[0]["size"] == "520.833" and r.lines[0]["rendered"] == "1", f"{texture}: {r.lines}")
radius = 520.8333 * 0.001 * 0.5 * 96
dist = curve_distance((96, 96), 1)
far = dist > radius + 1.5
expect(far.sum() > 100 and (np.abs(r.image[far] - [5, 5, 5, 255]).max() == 0), "the background is not (5, 5, 5) beyond the reach")
near = dist < 2.0
expect(near.sum() > 20 and r.image[near][:, 0].mean() > 60, f"no paint along the arc ({r.image[near][:, 0].mean():.1f})")

# 2. A small brush shows the arc's shape: paint along the curve's second half, none far from it.
r = preview("--kind", "1", "--set", "size.value=10", "--set", "hardness.value=1")
small = 150 * 0.001 * 0.5 * 96
dist = curve_distance((96, 96), 1)
expect(np.abs(r.image[dist > small + 1.5] - [5, 5, 5, 255]).max() == 0, "paint beyond the small brush's reach")
ys, xs = np.nonzero(r.image[:, :, 0] > 5)
expect(xs.size > 0 and xs.max() > 0.8 * 96 and ys.min() < 0.3 * 96, "the small preview does not reach the arc's end")

# 3. The editor stroke: 512 x 256 without a texture, the texture's size with one; Size 200 -> 500.
r = preview("--kind", "0", "--set", "size.value=200")
expect(r.lines[0]["size_wh"] == "512x256" and r.lines[0]["size"] == "500" and r.image.shape == (256, 512, 4), f"{r.lines}")
r = preview("--kind", "0", "--set", "size.value=5", "--set", "hardness.value=1", "--texture", "400x100")
expect(r.lines[0]["size_wh"] == "400x100" and r.lines[0]["size"] == "20", f"{r.lines}")
reach = 20 * 0.001 * 0.5 * np.sqrt(400 * 100)
dist = curve_distance((100, 400), 0)
expect(np.abs(r.image[dist > reach + 1.5] - [5, 5, 5, 255]).max() == 0, "the wave painted beyond its reach")
expect((r.image[:, :, 0] > 5).sum() > 50, "the wave painted nothing")

# 4. The key: a second call with the same brush renders nothing; a changed brush renders.
r = preview("--kind", "1", "--twice")
expect([l["rendered"] for l in r.lines] == ["1", "0"], f"--twice: {r.lines}")
r = preview("--kind", "0", "--twice", "--texture", "128x64")
expect([l["rendered"] for l in r.lines] == ["1", "0"], f"--twice with a texture: {r.lines}")

# 5. Refused input.
for args in (["--kind", "2"], ["--kind", "0", "--texture", "0x9"], [], ["--kind", "0", "--set", "nope=1"]):
    r = preview(*args, check=False)
    expect(r.returncode == 1 and r.stderr.strip(), f"{args} gave {r.returncode}")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint preview: ok")

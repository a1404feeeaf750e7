#!/usr/bin/env python3
"""kvtool paint cursor and frame-brush on the software Vulkan device: the footprint renders only
when the cursor moves or a stroke ended, its disc lies where paint stroke puts the same dab and
has its radius; Frame Brush keeps the camera's distance and view direction; refused inputs."""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintcursor_")
problems = []

PLANE = os.path.join(work, "plane.obj")
with open(PLANE, "w") as f:
    f.write("o plane\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
HARD = ["--set", "projection.mode=0", "--set", "hardness.value=1", "--set", "size.value=100"]


def expect(cond, what):
    if not cond:
        problems.append(what)


def run(*args, check=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=300)
    if check and r.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed: {r.stderr[-1500:]}")
    return r


def cursor(positions, *extra):
    folder = tempfile.mkdtemp(dir=work)
    args = ["paint", "cursor", PLANE, "--size", "256x256"]
    for u, v in positions:
        args += ["--at", f"{u},{v}"]
    r = run(*args, *extra, "-o", folder)
    flags = [int(line.split("rendered=")[1]) for line in r.stdout.splitlines() if line.startswith("footprint ")]
    return r, flags, folder


# 1. Render only on change: same place twice, a move, the same again; a stroke's end renders once.
r, flags, folder = cursor([(0.3, 0.6), (0.3, 0.6), (0.5, 0.5), (0.5, 0.5)], *HARD)
expect(flags == [1, 0, 1, 0], f"footprint renders {flags}, expected 1 0 1 0")
expect(sorted(os.listdir(folder)) == ["footprint-0.png", "footprint-2.png", "overlay.png"], f"files {sorted(os.listdir(folder))}")
_, flags, _ = cursor([(0.3, 0.6), (0.5, 0.5), (0.5, 0.5)], *HARD, "--end-stroke")
expect(flags == [1, 1, 1], f"--end-stroke: renders {flags}, expected 1 1 1")
# A brush change alone renders again (the key holds the brush).
_, flags, _ = cursor([(0.3, 0.6)], *HARD)
expect(flags == [1], "the first hover does not render")

# 2. The footprint's disc against the dab paint stroke places there.
fp = np.array(Image.open(os.path.join(folder, "footprint-0.png")))
expect(fp.dtype != np.uint8 and fp.max() > 255, f"the footprint is not 16-bit grey ({fp.dtype}, max {fp.max()})")
strokes = os.path.join(work, "one.txt")
with open(strokes, "w") as f:
    f.write("stroke\nuv 0.3 0.6\nend\n")
out = tempfile.mkdtemp(dir=work)
s = run("paint", "stroke", PLANE, "--size", "256x256", "--strokes", strokes, *HARD, "--print-dabs", "-o", out)
radius = float([line for line in s.stdout.splitlines() if line.startswith("dab 0")][0].split("radius=")[1].split()[0])
painted = np.array(Image.open(os.path.join(out, "channel-2.png")).convert("RGBA"))[..., 3] > 127
disc = fp > 32767
expect(disc.sum() > 0, "the footprint is empty")
ys, xs = np.nonzero(disc)
expect(abs(xs.mean() + 0.5 - 0.3 * 256) < 0.5 and abs(ys.mean() + 0.5 - 0.4 * 256) < 0.5,
       f"footprint centre {xs.mean():.2f},{ys.mean():.2f} is not at uv 0.3,0.6")
measured = np.sqrt(disc.sum() / np.pi)
expect(abs(measured - radius) <= 1.0, f"footprint radius {measured:.2f} against the dab's {radius}")
expect((disc != painted).sum() <= 2 * np.pi * radius * 0.1, "the footprint and the painted dab differ")

# The overlay of the last position over the plane on a flat canvas: the footprint's disc, tinted
# (0.6, 0.85, 0.25) and transparent elsewhere.
_, _, folder = cursor([(0.3, 0.6)], *HARD)
overlay = np.array(Image.open(os.path.join(folder, "overlay.png")).convert("RGBA")).astype(int)
fp = np.array(Image.open(os.path.join(folder, "footprint-0.png"))) > 32767
lit = overlay[:, :, 3] > 76
expect(fp.sum() > 0 and (lit != fp).sum() <= 2, f"the overlay ({lit.sum()} texels) is not the footprint ({fp.sum()})")
expect(np.abs(overlay[fp][:, :3] - [153, 217, 64]).max() <= 1, "the overlay's tint is not (0.6, 0.85, 0.25)")
near = ndimage.binary_dilation(fp, iterations=2)
expect(not ((overlay[:, :, 3] > 0) & ~near).any(), "the overlay draws away from the footprint")

# 3. Frame Brush: 10 units straight out, and an oblique camera keeps its direction and distance.
f = run("paint", "frame-brush", PLANE, "--camera", "0.3,0.6,10", "0.3,0.6,0", "--at", "0.3,0.6")
fields = dict(kv.split("=") for kv in f.stdout.split()[1:])
expect(f.stdout.startswith("framed "), f"frame-brush prints {f.stdout!r}")
expect(abs(float(fields["distance"]) - 10) < 1e-4, f"distance {fields['distance']}")
d = np.array([float(x) for x in fields["dir"].split(",")])
expect(np.abs(d - [0, 0, -1]).max() < 1e-5, f"dir {d}")
f = run("paint", "frame-brush", PLANE, "--camera", "3,4,5", "1,2,0", "--at", "0.5,0.5")
fields = dict(kv.split("=") for kv in f.stdout.split()[1:])
eye, point = np.array([3.0, 4.0, 5.0]), np.array([0.5, 0.5, 0.0])
view = np.array([1.0, 2.0, 0.0]) - eye
expect(abs(float(fields["distance"]) - np.linalg.norm(point - eye)) < 1e-4, f"oblique distance {fields['distance']}")
d = np.array([float(x) for x in fields["dir"].split(",")])
expect(np.abs(d - view / np.linalg.norm(view)).max() < 1e-5, f"oblique dir {d} is not the old view direction")

# 4. Refused inputs exit 1 with a message and no crash.
for args in (["paint", "cursor", PLANE, "--size", "64x64", "-o", work],
             ["paint", "cursor", PLANE, "--size", "64x64", "--at", "0.5", "-o", work],
             ["paint", "cursor", PLANE, "--at", "0.5,0.5", "-o", work],
             ["paint", "cursor", PLANE, "--size", "64x64", "--at", "0.5,0.5", "--end-stroke", "-o", work],
             ["paint", "cursor", os.path.join(work, "missing.obj"), "--size", "64x64", "--at", "0.5,0.5", "-o", work],
             ["paint", "frame-brush", PLANE, "--camera", "1,1,1", "1,1,1", "--at", "0.5,0.5"],
             ["paint", "frame-brush", PLANE, "--camera", "0,0,5", "0,0,0", "--at", "5,5"],
             ["paint", "frame-brush", PLANE, "--at", "0.5,0.5"]):
    r = run(*args, check=False)
    expect(r.returncode == 1 and r.stderr.strip(), f"{args[1:]} gave {r.returncode}: {r.stderr.strip()[:200]}")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint cursor and frame-brush: ok")

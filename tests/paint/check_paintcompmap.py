#!/usr/bin/env python3
"""kvtool paint compmap and compensated strokes on the software Vulkan device: on a plane facing
the brush the lookup is the check's affine footprint-to-UV map (with and without compensation)
and a compensated stroke equals a plain one, with and without a tip texture; on a sphere the
plain lookup follows the projection (arcsine) and the compensated one the surface (arc length),
growing monotonically toward the silhouette; a brush kept to the hit mesh sees no other mesh;
refused input."""
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintcompmap_")
problems = []


def expect(cond, what):
    if not cond:
        problems.append(what)


FLOOR = os.path.join(work, "floor.obj")
with open(FLOOR, "w") as f:
    f.write("o floor\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
# A unit sphere, u = longitude / 2 pi, v = latitude / pi + 0.5, faces wound outward.
SPHERE = os.path.join(work, "sphere.obj")
NU, NV = 128, 64
with open(SPHERE, "w") as f:
    f.write("o sphere\n")
    for j in range(NV + 1):
        lat = -math.pi / 2 + math.pi * j / NV
        for i in range(NU + 1):
            lon = 2 * math.pi * i / NU
            f.write(f"v {math.cos(lat) * math.cos(lon):.7f} {math.sin(lat):.7f} {-math.cos(lat) * math.sin(lon):.7f}\n")
            f.write(f"vt {i / NU:.7f} {j / NV:.7f}\n")
            f.write(f"vn {math.cos(lat) * math.cos(lon):.7f} {math.sin(lat):.7f} {-math.cos(lat) * math.sin(lon):.7f}\n")
    row = NU + 1
    for j in range(NV):
        for i in range(NU):
            a, b, c, d = j * row + i + 1, j * row + i + 2, (j + 1) * row + i + 2, (j + 1) * row + i + 1
            if j > 0:
                f.write(f"f {a}/{a}/{a} {b}/{b}/{b} {c}/{c}/{c}\n")
            if j < NV - 1:
                f.write(f"f {a}/{a}/{a} {c}/{c}/{c} {d}/{d}/{d}\n")


def run(*args, check=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=300)
    if check and r.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed: {r.stderr[-1500:]}")
    return r


def compmap(mesh, at, *extra):
    out = os.path.join(work, f"map{len(os.listdir(work))}.pfm")
    r = run("paint", "compmap", mesh, "--size", "256x256", "--at", f"{at[0]},{at[1]}", *extra, "-o", out)
    with open(out, "rb") as f:
        data = f.read()
    head, dims, scale, body = data.split(b"\n", 3)
    w, h = map(int, dims.split())
    m = np.frombuffer(body, dtype="<f4").reshape(h, w, 3)
    covered = int(r.stdout.split("covered=")[1])
    expect(head == b"PF" and (w, h) == (256, 256) and covered == int((m[:, :, 2] > 0.5).sum()),
           f"compmap header or count: {r.stdout}")
    expect(set(np.unique(m[:, :, 2])) <= {0.0, 1.0}, "blue is not 0 or 1")
    return m


# 1. A plane facing the brush: an affine footprint-to-UV map of scale R (radius 0.1 at Size 200).
q = (np.arange(256) + 0.5) / 128 - 1
qx, qy = np.meshgrid(q, q)
for extra in ([], ["--set", "projection.distortionCompensation=1"], ["--set", "projection.occlusion=1"]):
    m = compmap(FLOOR, (0.4, 0.55), "--set", "size.value=200", "--set", "angle.value=30", *extra)
    c = m[:, :, 2] > 0.5
    expect(c.sum() == 256 * 256, f"{extra}: the plane covers {c.sum()} texels")
    A = np.stack([qx[c], qy[c], np.ones(c.sum())], axis=1)
    fit, *_ = np.linalg.lstsq(A, m[:, :, :2][c], rcond=None)
    residual = np.abs(A @ fit - m[:, :, :2][c]).max()
    scales = np.linalg.svd(fit[:2])[1]
    expect(residual < 1 / 512, f"{extra}: the plane's lookup is not affine ({residual:.2e})")
    expect(np.abs(scales - 0.1).max() < 1e-3 and np.abs(fit[2] - [0.4, 0.55]).max() < 1e-3,
           f"{extra}: scale {scales} centre {fit[2]}")

# 2. A compensated stroke on the plane equals the plain one, also with a tip texture (whose
#    place the compensation passes took, so that such a brush painted nothing).
strokes = os.path.join(work, "strokes.txt")
with open(strokes, "w") as f:
    f.write("camera 0.5,2,-0.5 0.5,0,-0.5 45 256 256\nstroke\npx 100 128\npx 128 128\npx 150 140\nend\n")
TIP = os.path.join(work, "tip.png")
tip = np.zeros((64, 64), np.uint8)
tip[8:56, 8:20] = 255
tip[44:56, 8:48] = 200
Image.fromarray(tip, "L").save(TIP)
for tipped in ([], ["--tip", TIP]):
    images = []
    for extra in ([], ["--set", "projection.distortionCompensation=1"], ["--set", "projection.occlusion=1"]):
        folder = tempfile.mkdtemp(dir=work)
        run("paint", "stroke", FLOOR, "--size", "256x256", "--strokes", strokes, "--set", "size.value=100",
            "--set", "hardness.value=0.5", *tipped, *extra, "-o", folder)
        images.append(np.array(Image.open(os.path.join(folder, "channel-2.png")).convert("L")).astype(int))
    for other in images[1:]:
        expect(images[0].max() == 255 and np.abs(images[0] - other).max() <= 2,
               f"compensated stroke {tipped} differs by {np.abs(images[0] - other).max()}")

# 3. The sphere at (u, v) = (0.25, 0.5): along the footprint's row through the centre the plain
#    lookup follows the projection (sin of the angle = x R) and the compensated one the surface
#    (the angle = x R), both growing monotonically toward the silhouette.
plain = compmap(SPHERE, (0.25, 0.5), "--set", "size.value=600")
occluded = compmap(SPHERE, (0.25, 0.5), "--set", "size.value=600", "--set", "projection.occlusion=1")
comp = compmap(SPHERE, (0.25, 0.5), "--set", "size.value=600", "--set", "projection.distortionCompensation=1")
expect(np.array_equal(plain, occluded), "occlusion alone changed the lookup (the crawl must skip compensation)")
centre = plain[127:129, 127:129, :2].mean(axis=(0, 1))
# The footprint axis that runs along u (the equator: its arc length is the longitude).
along_rows = abs(plain[128, 200, 0] - centre[0]) > abs(plain[128, 200, 1] - centre[1])
line = (lambda m: m[128, 128:, :]) if along_rows else (lambda m: m[128:, 128, :])
xs = q[128:]
angle_plain = np.abs(line(plain)[:, 0] - centre[0]) * 2 * math.pi
ok = line(plain)[:, 2] > 0.5
R = np.median(np.sin(angle_plain[ok][10:60]) / xs[ok][10:60])
expect(0.2 < R < 2.0, f"the fitted brush radius {R:.3f} is off")
expect(np.abs(np.sin(angle_plain[ok]) - xs[ok] * R).max() < 0.01, "the plain lookup does not follow the projection")
okc = line(comp)[:, 2] > 0.5
angle_comp = np.abs(line(comp)[:, 0] - centre[0]) * 2 * math.pi
expect(okc.sum() > 100 and np.abs(angle_comp[okc] - xs[okc] * R).max() < 0.02,
       f"the compensated lookup does not follow the surface (max {np.abs(angle_comp[okc] - xs[okc] * R).max():.3f})")
expect(np.all(np.diff(angle_comp[okc]) > 0) and np.all(np.diff(angle_plain[ok]) > 0),
       "a lookup does not grow monotonically toward the silhouette")
expect(np.all(np.diff(np.diff(angle_plain[ok][5:])) > -1e-4), "the plain lookup's step does not grow toward the silhouette")

# 4. A roof over half the footprint (its UVs in 2..3) hides the floor from the brush, unless the
#    brush keeps to the hit mesh.
TWO = os.path.join(work, "two.obj")
with open(FLOOR) as f, open(TWO, "w") as out:
    out.write(f.read() + "o roof\nv 0.4 0.05 -0.45\nv 0.6 0.05 -0.45\nv 0.6 0.05 -0.65\nv 0.4 0.05 -0.65\n"
              "vt 2 0\nvt 3 0\nvt 3 1\nvt 2 1\nf 5/5/1 6/6/1 7/7/1\nf 5/5/1 7/7/1 8/8/1\n")
for only, roofed in ((0, 256 * 128), (1, 0)):
    m = compmap(TWO, (0.4, 0.55), "--set", "size.value=200", "--set", "projection.occlusion=1",
                "--set", f"projection.contiguousOnly={only}")
    got = int((m[:, :, 0] > 1.5).sum())
    expect(got == roofed and (m[:, :, 2] > 0.5).all(), f"contiguousOnly={only}: {got} texels see the roof")

# 5. Refused input.
for args in (["paint", "compmap", FLOOR, "--size", "64x64", "-o", os.path.join(work, "x.pfm")],
             ["paint", "compmap", FLOOR, "--size", "64x64", "--at", "5,5", "-o", os.path.join(work, "x.pfm")],
             ["paint", "compmap", FLOOR, "--at", "0.5,0.5", "-o", os.path.join(work, "x.pfm")],
             ["paint", "compmap", os.path.join(work, "none.obj"), "--size", "64x64", "--at", "0.5,0.5", "-o", "x.pfm"]):
    r = run(*args, check=False)
    expect(r.returncode == 1 and r.stderr.strip(), f"{args[2:]} gave {r.returncode}")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint compmap: ok")

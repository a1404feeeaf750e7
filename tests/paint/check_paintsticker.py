#!/usr/bin/env python3
"""kvtool paint stroke with sticker alignment (projection.mode=3) on the software Vulkan device:
an asymmetric tip laid on a plane reproduces the tip under the check's fitted affine map, a mesh
object scaled by 2 takes a sticker as big in the world as an unscaled mesh of its shape, a sticker
on an unevenly scaled object is square in the world, one on a mirrored object reads as on the plain
one, and one on faces wound against their normals as on faces wound with them, UVs beyond the
first tile paint through the tile shift, the cursor footprint of a sticker renders, and a missing
tip is refused."""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy.ndimage import map_coordinates
from scipy.optimize import minimize

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintsticker_")
problems = []


def expect(cond, what):
    if not cond:
        problems.append(what)


def floor(name, u_shift=0.0):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(f"o floor\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvt {u_shift} 0\nvt {1 + u_shift} 0\nvt {1 + u_shift} 1\n"
                f"vt {u_shift} 1\nvn 0 1 0\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    return path


FLOOR = floor("floor.obj")
TIP = os.path.join(work, "tip.png")
tip = np.zeros((64, 64), np.uint8)
tip[8:56, 8:20] = 255
tip[44:56, 8:48] = 200
tip[8:20, 30:40] = 120
Image.fromarray(tip, "L").save(TIP)
STICKER = ["--set", "projection.mode=3", "--set", "size.value=400", "--tip", TIP]


def stroke(mesh, camera, *extra, check=True):
    folder = tempfile.mkdtemp(dir=work)
    text = os.path.join(folder, "strokes.txt")
    with open(text, "w") as f:
        f.write(f"camera {camera} 45 256 256\nstroke\npx 128 128\nend\n")
    r = subprocess.run([KVTOOL, "paint", "stroke", mesh, "--size", "256x256", "--strokes", text, *extra,
                        "--print-dabs", "-o", folder], capture_output=True, text=True, timeout=300)
    if check and r.returncode != 0:
        raise SystemExit(f"paint stroke failed: {r.stderr[-1500:]}")
    r.dabs = [dict(kv.split("=") for kv in l.split()[2:]) for l in r.stdout.splitlines() if l.startswith("dab ")]
    png = os.path.join(folder, "channel-2.png")
    # The layer starts empty: the sticker's coverage is the painted alpha.
    r.image = np.array(Image.open(png).convert("RGBA"))[..., 3].astype(float) if os.path.exists(png) else None
    return r


# 1. The tip on the plane: fit tip pixel = A (u, v) + c from each of the eight orientations of
#    the square of half size 0.2 around the dab (top row = v 1); the best fit's RMS is the test.
r = stroke(FLOOR, "0.5,2,-0.5 0.5,0,-0.5", *STICKER)
expect(len(r.dabs) == 1 and float(r.dabs[0]["path"]) == 0.2, f"sticker dab: {r.dabs}")
painted = r.image
expect(painted.max() >= 250, f"the sticker painted at most {painted.max()}")
u0, v0 = (float(x) for x in r.dabs[0]["uv"].split(","))
ys, xs = np.mgrid[0:256, 0:256]
u, v = (xs + 0.5) / 256, 1 - (ys + 0.5) / 256
half = 0.2
square = (np.abs(u - u0) < half) & (np.abs(v - v0) < half)


def rms(x, where):
    col = x[0] * u + x[1] * v + x[4]
    row = x[2] * u + x[3] * v + x[5]
    val = map_coordinates(tip.astype(float), [row - 0.5, col - 0.5], order=1, mode="constant", cval=0)
    return np.sqrt(((val - painted)[where] ** 2).mean())


k = 64 / (2 * half)
best = None
for a in (k, -k):
    for b in (k, -k):
        for swap in (False, True):
            # col along u and row along v, or the other way round, each either sign, centred.
            m = np.array([[a, 0], [0, b]]) if not swap else np.array([[0, a], [b, 0]])
            c = np.array([32, 32]) - m @ np.array([u0, v0])
            x0 = [m[0, 0], m[0, 1], m[1, 0], m[1, 1], c[0], c[1]]
            fit = minimize(lambda x: rms(x, square), x0, method="Nelder-Mead",
                           options={"maxiter": 3000, "xatol": 1e-4, "fatol": 1e-5})
            if best is None or fit.fun < best.fun:
                best = fit
expect(best.fun < 3.0, f"the sticker does not reproduce the tip: RMS {best.fun:.2f}/255")
scale = np.linalg.svd(np.array([[best.x[0], best.x[1]], [best.x[2], best.x[3]]]))[1]
expect(np.abs(scale - k).max() < 0.02 * k, f"the sticker's size {64 / scale} is not twice the half size")
expect(painted[~square].max() == 0, "paint outside the sticker's square")

# 2. A mesh object scaled by 2 solves in object units, (2 x 2 x 2)^0.333 times smaller than the
#    radius, so its sticker covers as much of the world as on an unscaled mesh of the same 2 x 2
#    shape: a white tip's footprint, its texels taken to world units through the floor's UVs.
plain = float(r.dabs[0]["solve"]) / float(r.dabs[0]["path"])
r2 = stroke(FLOOR, "1,4,-1 1,0,-1", *STICKER, "--object-scale", "2")
scaled = float(r2.dabs[0]["solve"]) / float(r2.dabs[0]["path"])
expect(abs(plain - 1) < 1e-6 and abs(scaled * 8 ** 0.333 - 1) < 1e-4, f"solve ratios {plain}, {scaled}")
expect(r2.image.max() > 0, "the scaled object's sticker painted nothing")
WHITE = os.path.join(work, "white.png")
Image.fromarray(np.full((64, 64), 255, np.uint8), "L").save(WHITE)
with open(os.path.join(work, "big.obj"), "w") as f:
    f.write("o floor\nv 0 0 0\nv 2 0 0\nv 2 0 -2\nv 0 0 -2\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
spans = []
for mesh, extra in ((os.path.join(work, "big.obj"), []), (FLOOR, ["--object-scale", "2"])):
    rs = stroke(mesh, "1,4,-1 1,0,-1", "--set", "projection.mode=3", "--set", "size.value=400", "--tip", WHITE,
                *extra)
    rows, cols = np.nonzero(rs.image > 127) if rs.image is not None else ([0], [0])
    spans.append(((max(cols) - min(cols) + 1) / 256 * 2, (max(rows) - min(rows) + 1) / 256 * 2,
                  float(rs.dabs[0]["path"]) if rs.dabs else 0.0))
(pa, pd, pr), (sa, sd, sr) = spans
expect(pa > 0.05 and abs(sr / pr - 1) < 1e-3 and abs(sa / pa - 1) < 0.05 and abs(sd / pd - 1) < 0.05,
       f"the sticker on the floor scaled 2 spans {sa:.3f} by {sd:.3f} world units (radius {sr}), "
       f"on the unscaled 2 x 2 floor {pa:.3f} by {pd:.3f} (radius {pr})")

# 2b. On an object scaled unevenly the sticker is square in the world, as on an unscaled mesh of
#     the scaled shape: a white tip's footprint, its texels taken to world units through the floor's
#     UVs (u along x, v along -z), spans as far along x as along z.
with open(os.path.join(work, "wide.obj"), "w") as f:
    f.write("o floor\nv 0 0 0\nv 2 0 0\nv 2 0 -1\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
for mesh, scale, (sx, sz) in ((os.path.join(work, "wide.obj"), None, (2, 1)), (FLOOR, "2,1,1", (2, 1)),
                              (FLOOR, "1,1,2", (1, 2)), (FLOOR, "1,3,1", (1, 1))):
    extra = ["--object-scale", scale] if scale else []
    rs = stroke(mesh, f"{sx / 2},3,{-sz / 2} {sx / 2},0,{-sz / 2}", "--set", "projection.mode=3", "--set",
                "size.value=400", "--tip", WHITE, *extra)
    rows, cols = np.nonzero(rs.image > 127) if rs.image is not None else ([0], [0])
    across = (max(cols) - min(cols) + 1) / 256 * sx
    down = (max(rows) - min(rows) + 1) / 256 * sz
    expect(across > 0.2 and abs(across / down - 1) < 0.03,
           f"the sticker on {os.path.basename(mesh)} scaled {scale} spans {across:.3f} by {down:.3f} world units")

# 2c. On a mirrored object (scale -1 along x, the floor then at x -1 .. 0 with u running along -x)
#     the sticker reads as on the plain floor: its texels are the plain floor's turned left to
#     right (it was painted mirrored, turned half a turn in the texture).
rm = stroke(FLOOR, "-0.5,2,-0.5 -0.5,0,-0.5", *STICKER, "--object-scale", "-1,1,1")
expect(rm.image is not None and np.abs(rm.image - painted[:, ::-1]).mean() < 1.0,
       f"the sticker on the mirrored floor is not the plain floor's turned left to right: "
       f"{np.abs(rm.image - painted[:, ::-1]).mean() if rm.image is not None else None} mean difference")

# 2d. A floor wound against its normals (+y, as the plain floor's), painted from above, takes the
#     plain floor's sticker, not its mirror image (it read back to front). The dab's frame there
#     is turned a half turn about the normal (the generated tangents follow the winding), so the
#     sticker is compared in each of its quarter turns, shifted by up to 3 texels (the turn is
#     about the dab's point, not the texture's middle).
with open(os.path.join(work, "wound.obj"), "w") as f:
    f.write("o floor\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\n")
rw = stroke(os.path.join(work, "wound.obj"), "0.5,2,-0.5 0.5,0,-0.5", *STICKER)
turned = [min(np.abs(np.roll(np.rot90(rw.image, k), (dy, dx), axis=(0, 1)) - painted).mean()
              for dy in range(-3, 4) for dx in range(-3, 4)) for k in range(4)] if rw.image is not None else [None]
expect(rw.image is not None and min(turned) < 1.0,
       f"the sticker on the floor wound against its normals is no turn of the plain floor's: {turned}")

# 3. UVs in 1.0 .. 2.0: the sticker paints through the shift of tile (1, 0).
r3 = stroke(floor("tile.obj", 1.0), "0.5,2,-0.5 0.5,0,-0.5", *STICKER)
expect(r3.image is not None and np.abs(r3.image - painted).max() <= 1, "the tile-shifted sticker differs")

# 3b. The sticker turns with the dab's frame: planes tilted a little more or less (normals with y
#     0.95, 0.89 and 0.8), laid out alike in UV and painted from straight above, take the sticker
#     on the same texels as the level floor.
for ny in (0.95, 0.89, 0.8):
    tilt = np.arccos(ny)
    d = (0.0, np.sin(tilt), -np.cos(tilt))  # up the slope, across the normal (0, cos, sin)
    name = os.path.join(work, f"tilted{ny}.obj")
    with open(name, "w") as f:
        f.write("o floor\n" + "".join(f"v {s!r} {t * d[1]!r} {t * d[2]!r}\n" for s, t in ((0, 0), (1, 0), (1, 1), (0, 1)))
                + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" + f"vn 0 {np.cos(tilt)!r} {np.sin(tilt)!r}\n"
                + "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    centre = np.array([0.5, 0.5 * d[1], 0.5 * d[2]])
    eye = centre + 2 * np.array([0, np.cos(tilt), np.sin(tilt)])
    rt = stroke(name, "%r,%r,%r %r,%r,%r" % (*eye, *centre), *STICKER)
    expect(rt.image is not None and np.abs(rt.image - painted).max() <= 1,
           f"the sticker on a plane with normal y {ny} lies otherwise than on the floor: "
           f"{np.abs(rt.image - painted).mean() if rt.image is not None else None} mean difference")

# 3c. A sticker over a T-junction: a strip of two quads, the left one cut into three triangles
#     whose corner on the middle edge leaves a sliver of no area there, takes the sticker as the
#     strip of two plain quads does.
def strip(name, sliver):
    faces = [(1, 2, 7), (1, 7, 3), (1, 3, 4), (2, 5, 6), (2, 6, 3), (2, 3, 7)] if sliver else \
        [(1, 2, 3), (1, 3, 4), (2, 5, 6), (2, 6, 3)]
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("o floor\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nv 2 0 0\nv 2 0 -1\nv 1 0 -0.5\n"
                "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\nvt 0.5 0.5\nvn 0 1 0\n"
                + "".join("f %d/%d/1 %d/%d/1 %d/%d/1\n" % (a, a, b, b, c, c) for a, b, c in faces))
    return path


plain_strip = stroke(strip("strip.obj", False), "1,2,-0.5 1,0,-0.5", *STICKER).image
cut_strip = stroke(strip("strip_sliver.obj", True), "1,2,-0.5 1,0,-0.5", *STICKER).image
# (The walks over the surface move their points a little at each edge they cross, so the sliver's
# two extra edges shift the sticker by a texel or two there.)
plain_inked, cut_inked = plain_strip > 127, cut_strip > 127
overlap = (plain_inked & cut_inked).sum() / max(1, (plain_inked | cut_inked).sum())
expect(plain_strip.sum() > 1000 * 255 and overlap > 0.95 and abs(cut_strip.sum() - plain_strip.sum()) < 0.02 * plain_strip.sum(),
       f"a sticker over a sliver covers {cut_strip.sum() / 255:.0f} texels' worth, over plain quads "
       f"{plain_strip.sum() / 255:.0f}; the inked texels overlap by {overlap:.3f}")

# 4. The cursor footprint of a sticker brush.
out = tempfile.mkdtemp(dir=work)
c = subprocess.run([KVTOOL, "paint", "cursor", FLOOR, "--size", "256x256", "--at", "0.5,0.5",
                    "--set", "projection.mode=3", "--set", "size.value=400", "-o", out],
                   capture_output=True, text=True, timeout=120)
fp = np.array(Image.open(os.path.join(out, "footprint-0.png"))) if c.returncode == 0 else None
expect(fp is not None and "rendered=1" in c.stdout and (fp > 32767).sum() > 0.8 * (0.4 * 256) ** 2,
       f"sticker footprint: {c.stdout} {c.stderr[-300:]}")

# 5. A missing tip is refused.
r = stroke(FLOOR, "0.5,2,-0.5 0.5,0,-0.5", "--tip", os.path.join(work, "none.png"), check=False)
expect(r.returncode == 1 and "tip" in r.stderr, f"a missing tip gave {r.returncode}: {r.stderr[-200:]}")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint sticker: ok")

#!/usr/bin/env python3
"""The Perlin, clouds and tiles layers end to end through kvtool fx single on the software Vulkan
driver: their uniforms at the documented edge cases, the noise fields' measured properties
(range, reruns, seeds, repeat across the texture's edges, frequency against scale, cache on and
off), the math cache's reuse and rebuilds, the tile pattern's rows and colours, the stored colour
arrays, and stored values no panel can set.

Usage: check_fx_procedurals.py KVTOOL (run from the source tree)."""
import atexit
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_proc_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []
ROUGH = "5"


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=300):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def read_pfm(path):
    with open(path, "rb") as f:
        f.readline()
        w, h = (int(x) for x in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    return data.reshape(h, w, 3)[::-1, :, 0]


counter = [0]


def single(tag, args=(), channel=ROUGH, size=256):
    counter[0] += 1
    out = os.path.join(TMP, f"r{counter[0]}")
    done = run(["fx", "single", tag, "--size", str(size), "--channel", channel, "-o", out] + list(args))
    path = os.path.join(out, f"{channel}.pfm")
    return done, (read_pfm(path) if os.path.exists(path) else None), path


def draws(done):
    """Per draw its uniforms (the last value set under each name)."""
    result = []
    for chunk in re.split(r"^(?=draw \d+ )", done.stdout, flags=re.M)[1:]:
        uniforms = {}
        for name, value in re.findall(r"^uniform \d+ (\w+)=(\S+)$", chunk, re.M):
            try:
                uniforms[name] = [float(x) for x in value.split(",")]
            except ValueError:
                uniforms[name] = value
        result.append(uniforms)
    return result


def near(a, b, tol=1e-4):
    return a is not None and abs(a - b) <= tol


def centroid(image):
    power = np.abs(np.fft.fft2(image - image.mean())) ** 2
    fy, fx = np.fft.fftfreq(image.shape[0]), np.fft.fftfreq(image.shape[1])
    radius = np.sqrt(fy[:, None] ** 2 + fx[None, :] ** 2)
    return (power * radius).sum() / power.sum()


def edge_ratio(image):
    dx = np.abs(np.diff(image, axis=1)).mean()
    dy = np.abs(np.diff(image, axis=0)).mean()
    return np.abs(image[:, -1] - image[:, 0]).mean() / dx, np.abs(image[-1] - image[0]).mean() / dy


# ---- 1. uniforms at the edge cases
for projection, want in [("uv", 75), ("triplanar", 37.5), ("3d", 18.75), ("planar", 18.75)]:
    d = draws(single("PRLN", ["--cache", "0", "--projection", projection, "--print-uniforms"])[0])
    check(len(d) == 1 and near(d[-1].get("uScale", [0])[0], want) and d[-1].get("uFinalPass") == [1.0]
          and d[-1].get("uLayerMultiplier") == [1.0], f"PRLN {projection}: one final pass at uScale {want}")
d = draws(single("PRLN", ["--cache", "0", "--set", "noise passes=3", "--print-uniforms"])[0])
check([x["uScale"][0] for x in d] == [75, 150, 300], f"PRLN 3 passes: scales {[x.get('uScale') for x in d]}")
check(all(near(x["uNoiseContrast"][0], c) for x, c in zip(d, [0.8, 0.5, 0.2])), "PRLN 3 passes: contrasts 0.8, 0.5, 0.2")
check([x["uFinalPass"][0] for x in d] == [0, 0, 1] and all(x["uWarpScale"] == [1.0] for x in d),
      "PRLN 3 passes: the last is final, uWarpScale 1")
d = draws(single("PRLN", ["--cache", "0", "--set", "noise passes=2", "--set", "micro warp amount=0.3",
                          "--set", "micro warp detail=0.7", "--print-uniforms"])[0])
check(len(d) == 2 and near(d[1]["uScale"][0], 150) and near(d[1]["uWarpAmplitude"][0], 3.0)
      and near(d[1]["uWarpFrequency"][0], 0.7) and near(d[1]["uNoiseContrast"][0], 0.2),
      "PRLN 2 passes: the second uses exactly the micro settings at 2s")
d = draws(single("PRLN", ["--cache", "0", "--set", "noise passes=40", "--print-uniforms"])[0])
check(len(d) == 40 and d[-1].get("uLayerMultiplier") == [1200.0], f"PRLN 40 passes: {len(d)} draws, multiplier 1200")
d = draws(single("CLDS", ["--cache", "0", "--print-uniforms"])[0])
check([x["uScale"][0] for x in d] == [256, 128, 64, 32], f"CLDS: step scales {[x.get('uScale') for x in d]}")
check([x["uGrainMin"][0] for x in d] == [0.125, 0.25, 0.5, 1.0], "CLDS: grain minima 0.125 to 1")
check([x["uFinalPass"][0] for x in d] == [0, 0, 0, 1] and all(x["uLayerMultiplier"] == [2.0] for x in d),
      "CLDS: one final step, uLayerMultiplier 2")
for projection, want in [("triplanar", 128), ("3d", 64)]:
    d = draws(single("CLDS", ["--cache", "0", "--projection", projection, "--print-uniforms"])[0])
    check(d and near(d[0]["uScale"][0], want), f"CLDS {projection}: base scale {want}")
d = draws(single("TILE", ["--print-uniforms"], size=512)[0])
want = {"uScale": 8, "uBorderU": 0.025, "uBorderV": 0.05, "uBevelWidth": 0.045, "uCornerRoundness": 0.045,
        "uBorderShadowLength": 0.0525, "uUnitDepthOffset": 0.0, "uProjectionOffset": 1.0}
for name, value in want.items():
    check(d and near(d[0].get(name, [None])[0], value), f"TILE: {name} {d[0].get(name) if d else None} != {value}")
d = draws(single("TILE", ["--projection", "triplanar", "--print-uniforms"])[0])
check(d and near(d[0]["uScale"][0], 4), "TILE Tri-Planar: uScale 4")
d = draws(single("TILE", ["--set", "grout width=1", "--set", "tile width=1", "--set", "bevel width=1.2",
                          "--print-uniforms"])[0])
check(d and near(d[0]["uBorderU"][0], 0.5) and near(d[0]["uBevelWidth"][0], 0.0), "TILE: grout 1 leaves no bevel")
d = draws(single("TILE", ["--set", "grout width=0", "--set", "bevel width=1.2", "--print-uniforms"])[0])
check(d and near(d[0]["uBevelWidth"][0], 0.49999), "TILE: a bevel of 1.2 at t 1 is held at 0.49999")
# Grout as wide as the tile or wider leaves only grout: at the panel's narrowest tile (0.001) the
# texels on the tiles' centre lines showed as tile dots.
for grout in (["--set", "tile width=0.001"], ["--set", "tile height=0.001"],
              ["--set", "grout width=1", "--set", "tile width=1"]):
    _, covered, _ = single("TILE", grout + ["--set", "tile colors[5]=1,1,1,1", "--set", "grout colors[5]=0.5,0.5,0.5,1"],
                           size="64x32")
    check(covered is not None and np.abs(covered - 0.5).max() <= 1 / 255,
          f"TILE {grout}: {0 if covered is None else int((np.abs(covered - 0.5) > 1 / 255).sum())} texels not grout")

# ---- 2. noise fields
for tag, seed in [("PRLN", "seed"), ("CLDS", "random seed")]:
    _, image, first = single(tag, ["--cache", "0"])
    _, _, again = single(tag, ["--cache", "0"])
    check(open(first, "rb").read() == open(again, "rb").read(), f"{tag}: two runs are byte-identical")
    check(image.min() >= 0 and image.max() <= 1 and np.isfinite(image).all() and image.std() > 0.03,
          f"{tag}: values in 0..1 with spread {image.std():.3f}")
    _, seeded, _ = single(tag, ["--cache", "0", "--set", f"{seed}=1"])
    check(np.abs(seeded - image).max() > 0.1, f"{tag}: seed 1 changes the image")
    h0 = run(["fx", "effect", tag, "--hash", ROUGH]).stdout
    h1 = run(["fx", "effect", tag, "--set", f"{seed}=1", "--hash", ROUGH]).stdout
    check(h0 != h1, f"{tag}: seed 1 changes the hash")
    ex, ey = edge_ratio(image)
    check(ex <= 1.5 and ey <= 1.5, f"{tag}: repeats across u and v (edge steps {ex:.2f}, {ey:.2f} x the mean)")
    field = "unitcnt"
    base = 16 if tag == "PRLN" else 4
    _, coarse, _ = single(tag, ["--cache", "0", "--set", f"{field}={base}"])
    _, fine, _ = single(tag, ["--cache", "0", "--set", f"{field}={base * 2}"])
    factor = centroid(fine) / centroid(coarse)
    check(1.6 <= factor <= 2.4, f"{tag}: doubling the unit count moves the spectrum's centroid {factor:.2f}x")
    for extra in (["--set", "noise passes=4"] if tag == "PRLN" else []), ["--set", "warp amount=0.4"] if tag == "CLDS" else []:
        # 254 x 254: a size the block compression of caches does not take.
        _, off, _ = single(tag, ["--cache", "0"] + extra, size=254)
        _, on, _ = single(tag, ["--cache", "1"] + extra, size=254)
        check(np.abs(off - on).max() <= 1 / 255 + 1e-6, f"{tag} {extra}: cache on and off agree "
              f"(max difference {np.abs(off - on).max() * 255:.2f}/255)")

# ---- 3. the math cache
for tag, seed, passes in [("PRLN", "seed", ["--set", "noise passes=3"]), ("CLDS", "random seed", ["--set", "granularity=0.2"])]:
    # (settings other than the defaults, whose cache the project's first composite already made)
    count = 3 if tag == "PRLN" else 4
    done, _, _ = single(tag, ["--cache", "1", "--runs", "2", "--then", "intensity=2", "--zones", "--print-uniforms"]
                        + passes)
    gens = len(re.findall(rf"^zone {'Perlin' if tag == 'PRLN' else 'Clouds'} Cache Gen$", done.stdout, re.M))
    check(gens == 1 and len(draws(done)) == count + 2,
          f"{tag}: after an intensity change one pass and no cache generation ({gens} generations, "
          f"{len(draws(done))} draws)")
    done, _, _ = single(tag, ["--cache", "1", "--runs", "2", "--then", f"{seed}=5", "--zones", "--print-uniforms"]
                        + passes)
    gens = len(re.findall(r"^zone \w+ Cache Gen$", done.stdout, re.M))
    check(gens == 2 and len(draws(done)) == 2 * (count + 1), f"{tag}: a seed change regenerates ({gens})")
    _, a, pa = single(tag, ["--cache", "0"])
    _, b, pb = single(tag, ["--cache", "0", "--set", "scale=3"])
    check(open(pa, "rb").read() == open(pb, "rb").read(), f"{tag}: the float scale leaves the image alone")
    check(run(["fx", "effect", tag, "--hash", ROUGH]).stdout != run(["fx", "effect", tag, "--set", "scale=3",
                                                                       "--hash", ROUGH]).stdout,
          f"{tag}: the float scale changes the hash")

# ---- 4. tiles: rows, colours, stored arrays
white = ["--set", "tile colors[5]=1,1,1,1", "--set", "grout colors[5]=0.5,0.5,0.5,1",
         "--set", "shadow colors[5]=0.25,0.25,0.25,1"]
_, tiles, _ = single("TILE", white, size=512)
rows = tiles.mean(axis=1)
spectrum = np.abs(np.fft.rfft(rows - rows.mean()))
check(int(np.argmax(spectrum)) == 8, f"TILE: the rows along v peak at {int(np.argmax(spectrum))} cycles")
values, counts = np.unique(np.round(tiles * 255), return_counts=True)
top = values[np.argsort(-counts)[:2]] / 255
check(abs(top[0] - 1.0) <= 1 / 255 and abs(top[1] - 0.5) <= 1 / 255, f"TILE: most frequent values {top}")
_, albedo, _ = single("TILE", [], channel="2", size=512)
check(abs(np.median(albedo) - 1.0) <= 1 / 255 and np.isfinite(albedo).all(), "TILE: Albedo tiles take the tile colour")
for invert_field in ["invert=1"]:
    _, inverted, _ = single("TILE", white + ["--set", invert_field], size=512)
    check(abs(np.median(inverted) - 0.5) <= 1 / 255, "TILE: invert swaps tiles and grout")
# The shifted rows' tiles are cut by the u edge; both parts are one tile with one random depth,
# so the heights either side of the edge agree along each row's middle.
_, depths, _ = single("TILE", ["--set", "random depth=1"], channel="10", size=256)
middles = np.arange(8) * 32 + 16
steps = np.abs(depths[middles, 0] - depths[middles, -1])
check(steps.max() <= 2 / 255 and np.ptp(depths[middles, 0]) > 0.05,
      f"TILE: random depths across the u edge differ by {np.round(steps, 3)}")


def floats(hexdata):
    raw = bytes.fromhex(hexdata)
    return struct.unpack(f"<{len(raw) // 4}f", raw)


grout = ",".join(["0.1,0.2,0.3,1"] * 24)
fields = run(["fx", "effect", "TILE", "--set", f"grtcolor={grout}", "--set", "chanmax=12", "--fields"]).stdout
m = re.search(r"^field grtcolor size=(\d+) hex=(\w+)$", fields, re.M)
if m:
    values = np.array(floats(m.group(2))).reshape(-1, 4)
    check(np.allclose(values[:12], [0.1, 0.2, 0.3, 1]) and np.allclose(values[12:], [0.5, 0.5, 0.5, 1]),
          "TILE: a stored chanmax 12 sets channels 0-11 and keeps 12-23")
else:
    check(False, "TILE: no grtcolor field")
h0 = run(["fx", "effect", "TILE", "--hash", "2"]).stdout
h1 = run(["fx", "effect", "TILE", "--set", "grout colors[7]=0.1,0.1,0.1,1", "--hash", "2"]).stdout
h2 = run(["fx", "effect", "TILE", "--set", "bevel colors[3]=0.1,0.1,0.1,1", "--hash", "2"]).stdout
check(h0 != h1 and h0 != h2, "TILE: another channel's grout or bevel colour changes channel 2's hash")
_, bevel, pb = single("TILE", ["--set", "bevel colors[5]=0,0,0,1"], size=512)
_, plain, pp = single("TILE", [], size=512)
check(open(pb, "rb").read() == open(pp, "rb").read(), "TILE: the bevel takes the tile colour")

# ---- 5. hostile stored values: finish quickly, no NaN, the clamps
for tag, sets, check_draws in [("PRLN", ["passes=0"], 1), ("PRLN", ["passes=4000000000"], 100),
                               ("PRLN", ["unitcnt=-5"], None), ("CLDS", ["unitcnt=-5"], None),
                               ("TILE", ["tilecnt=-5"], None), ("TILE", ["chanmax=100000"], None),
                               ("TILE", ["chanmax=-3"], None)]:
    args = ["--cache", "0", "--print-uniforms"] if tag != "TILE" else ["--print-uniforms"]
    for s in sets:
        args += ["--set", s]
    start = time.time()
    done, image, _ = single(tag, args)
    took = time.time() - start
    check(took < 20 and image is not None and np.isfinite(image).all(), f"{tag} {sets}: {took:.1f}s, finite")
    d = draws(done)
    if check_draws is not None:
        check(len(d) == check_draws, f"{tag} {sets}: {len(d)} passes drawn, not {check_draws}")
    if "unitcnt=-5" in sets or "tilecnt=-5" in sets:
        want = {"PRLN": 1, "CLDS": 8, "TILE": 1}[tag]
        check(d and near(d[0]["uScale"][0], want), f"{tag} {sets}: uScale {d[0].get('uScale') if d else None}")

# Stored colour arrays holding no finite numbers: each such component keeps the colour it had.
plain_colors, _, _ = single("TILE", ["--print-uniforms"])
bad = ",".join(["nan,inf,-inf,0.75"] * 24)
done, image, _ = single("TILE", ["--print-uniforms"] + [a for f in ("tilcolor", "bvlcolor", "grtcolor", "shdcolor")
                                                         for a in ("--set", f"{f}={bad}")])
d, want = draws(done), draws(plain_colors)
for name in ("uTileColor", "uBevelColor", "uGroutColor", "uShadowColor"):
    got = d[0].get(name) if d else None
    check(got is not None and want and got[:3] == want[0][name][:3] and near(got[3], 0.75),
          f"TILE: stored non-finite {name} components keep their colour: {got}")
check(image is not None and np.isfinite(image).all(), "TILE: non-finite stored colours render finite")

# ---- 6. positional projections over a mesh: laid out on the surface, not over the UV layout
# Two unit quads side by side (x 0..1 and 1..2) whose UV islands are the left and right halves of
# the map: the seam between the islands is one straight edge on the surface.
SEAM = ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
        "vt 0.05 0.05\nvt 0.45 0.05\nvt 0.45 0.95\nvt 0.05 0.95\nvt 0.55 0.05\nvt 0.95 0.05\nvt 0.95 0.95\nvt 0.55 0.95\n"
        "vn 0 0 1\nusemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 2/5/1 5/6/1 6/7/1\nf 2/5/1 6/7/1 3/8/1\n")
QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n%svn 0 0 1\nusemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
meshes = {"seam": SEAM, "quad": QUAD % "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n",
          "turned": QUAD % "vt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\n"}
for name, text in meshes.items():
    with open(os.path.join(TMP, name + ".obj"), "w") as f:
        f.write(text)


def mesh_args(name):
    return ["--mesh", os.path.join(TMP, name + ".obj")]


M32 = np.uint64(0xFFFFFFFF)


def lattice_hash(cx, cy, cz, seed):
    """The shaders' lattice hash (noisefield.h) on arrays of cells."""
    u = lambda x: np.asarray(x).astype(np.uint64) & M32
    rot = lambda h, r: ((h << np.uint64(r)) | (h >> np.uint64(32 - r))) & M32
    h = u((seed * 0x27D4EB2D + 0x165667B1) & 0xFFFFFFFF)
    h = rot(h ^ u(u(cx) * np.uint64(0x85EBCA6B)), 13)
    h = rot(h ^ u(u(cy) * np.uint64(0xC2B2AE35)), 11)
    h = h ^ u(u(cz) * np.uint64(0x9E3779B1))
    h ^= h >> np.uint64(16)
    h = u(h * np.uint64(0x7FEB352D))
    h ^= h >> np.uint64(15)
    h = u(h * np.uint64(0x846CA68B))
    return h ^ (h >> np.uint64(16))


def gradient_noise(p, seed):
    """The quintic gradient noise of noisefield.h, about -1..1, without repeat."""
    cell = [np.floor(a) for a in p]
    f = [a - c for a, c in zip(p, cell)]
    c = [x.astype(np.int64) & 0xFFFFFFFF for x in cell]
    w = [t * t * t * (t * (t * 6 - 15) + 10) for t in f]
    n = {}
    for o in [(i, j, k) for k in (0, 1) for j in (0, 1) for i in (0, 1)]:
        h = lattice_hash(*[(c[a] + o[a]) & 0xFFFFFFFF for a in range(3)], seed)
        g = [((h >> np.uint64(s)) & np.uint64(0x3FF)).astype(np.float64) / 511.5 - 1 for s in (0, 10, 20)]
        n[o] = sum(g[a] * (f[a] - o[a]) for a in range(3))
    mix = lambda a, b, t: a + (b - a) * t
    x0 = [mix(n[0, j, k], n[1, j, k], w[0]) for j, k in ((0, 0), (1, 0), (0, 1), (1, 1))]
    return mix(mix(x0[0], x0[1], w[1]), mix(x0[2], x0[3], w[1]), w[2]) * 1.6


def perlin_single_pass(p, scale, contrast=0.8):
    """One Perlin pass at surface position p (seed 0, intensity 1, no warp) through the default
    black-to-white gradient."""
    seed = (int(np.log2(max(scale, 1.0)) * 4) * 0x9E3779B9) & 0xFFFFFFFF
    octave = np.clip(0.5 + 0.5 * gradient_noise([a * scale for a in p], seed), 0, 1)
    return np.minimum(np.clip(0.5 + (octave - 0.5) * min(contrast * 1.25, 4), 0, 1), 0.998)


# Each texel of the 64 x 64 map (top row v = 1) on the seam mesh: its island and its surface
# position in the projector's space, about the model's centre (1, 0.5, 0) over half its extent (1).
N = 64
centres = (np.arange(N) + 0.5) / N
U, V = np.meshgrid(centres, 1 - centres)
inside_v = (V > 0.05) & (V < 0.95)
left, right = (U > 0.05) & (U < 0.45) & inside_v, (U > 0.55) & (U < 0.95) & inside_v
islands = left | right
surface = [np.where(left, (U - 0.05) / 0.4, 1 + (U - 0.55) / 0.4) - 1, (V - 0.05) / 0.9 - 0.5, np.zeros_like(U)]
# The last column of the left island and the first of the right meet on the surface at x = 1.
seam_left, seam_right = int(0.45 * N - 0.5), int(0.55 * N + 0.5)
perlin = ["--set", "unit count=8", "--below", "0.3,0.3,0.3"]  # 2 cells per unit in 3D
expected = perlin_single_pass(surface, 2.0)
for projection, cache, tolerance in [("3d", "0", 0.75), ("3d", "1", 1.5), ("triplanar", "1", 1.5)]:
    # Tri-Planar halves the unit count where 3D quarters it: 4 gives the same 2 cells per unit.
    sets = perlin if projection == "3d" else ["--set", "unit count=4", "--below", "0.3,0.3,0.3"]
    done, image, _ = single("PRLN", ["--projection", projection, "--cache", cache, "--print-uniforms"] + sets
                            + mesh_args("seam"), size=N)
    if projection == "triplanar":
        d = draws(done)
        check(d and all(x.get("uTripFade") == [0.5] and x.get("uTripFragNormal") == [0.5] for x in d),
              f"PRLN Tri-Planar over a mesh: every pass has the projector's fade and fragment-normal weight")
    error = np.abs(image - expected)[islands].max() * 255
    check(error <= tolerance, f"PRLN {projection} cache {cache} over a mesh: the noise at each texel's surface "
          f"position, max error {error:.2f}/255")
    check(np.abs(image[~islands] - 0.3).max() <= 1 / 255, f"PRLN {projection}: texels off the islands keep the layer below")
    rows = inside_v[:, 0]
    step = np.abs(image[rows, seam_left] - image[rows, seam_right]).mean()
    check(step <= 0.03, f"PRLN {projection}: continuous across the UV seam (mean step {step:.3f})")
_, uv_image, uv_path = single("PRLN", ["--projection", "uv", "--cache", "0", "--set", "unit count=8"] + mesh_args("seam"),
                              size=N)
step = np.abs(uv_image[inside_v[:, 0], seam_left] - uv_image[inside_v[:, 0], seam_right]).mean()
check(step > 0.06 and np.abs(uv_image - expected)[islands].max() > 0.2,
      f"PRLN UV over the same mesh follows the map instead (step {step:.3f} across the seam)")
# UV projection never draws the mesh: the same bytes with and without it.
for tag in ("PRLN", "CLDS", "TURB", "VRNI", "CELL", "TILE", "CXRD", "GRPJ"):
    _, _, with_mesh = single(tag, ["--projection", "uv"] + mesh_args("seam"), size=32)
    _, _, without = single(tag, ["--projection", "uv"], size=32)
    check(open(with_mesh, "rb").read() == open(without, "rb").read(), f"{tag} UV: the mesh leaves the map's bytes alone")

# Every generator's positional projection belongs to the surface: the same flat quad with its UVs
# turned by a quarter gives the same surface, that is the map turned back. Hard-edged patterns may
# flip the odd texel that sits on a cell border.
# The dirt's own pass is always Tri-Planar: here its grunge map alone, added.
grunge = np.zeros((32, 32, 3), np.uint8)
grunge[..., 0], grunge[..., 1], grunge[..., 2] = np.arange(32)[None, :] * 8, np.arange(32)[:, None] * 8, 60
Image.fromarray(grunge).save(os.path.join(TMP, "grunge.png"))
for tag, projection in [("CLDS", "3d"), ("TURB", "3d"), ("VRNI", "3d"), ("CELL", "3d"), ("TILE", "triplanar"),
                        ("CXRD", "3d"), ("CXRD", "triplanar"), ("GRPJ", "planar"), ("DIRT", None)]:
    sets = {"CLDS": ["--set", "unitcnt=2"], "TURB": ["--set", "scale=8"], "VRNI": ["--set", "scale=8"],
            "CELL": ["--set", "scale=8"], "CXRD": ["--set", "tile count=16"],
            "DIRT": ["--set", "grgmode=2", "--fill-texture", "5=" + os.path.join(TMP, "grunge.png")]}.get(tag, [])
    if projection:
        sets = ["--projection", projection] + sets
    plain, turned = (single(tag, sets + mesh_args(m), size=N)[1] for m in ("quad", "turned"))
    moved = np.abs(np.rot90(turned, -1) - plain) * 255
    check(np.ptp(plain) > 0.2 and (moved > 2).mean() <= 0.02,
          f"{tag} {projection}: the surface keeps its pattern under turned UVs ({(moved > 2).mean():.1%} of texels "
          f"differ, spread {np.ptp(plain):.2f})")

# The checker on a face the z axis does not see (a quad in the y-z plane, u along y, v along z,
# at p = 2 x (position - centre)): 3D cubes, half a cube off the centre, and Tri-Planar squares
# over the plane the face looks along; not stripes of the x-y plane.
with open(os.path.join(TMP, "side.obj"), "w") as f:
    f.write("v 0 0 0\nv 0 1 0\nv 0 1 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 1 0 0\nusemtl Q\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
py, pz = 2 * U - 1, 2 * V - 1
# With the compute layer switch on (and in-place rasterising off) the same: a positional pass keeps
# drawing the surface instead of a dispatch over the map's texels.
for projection, scale, offset in [("3d", 4, 0.5), ("triplanar", 8, 0.0)]:
    for switches in ([], ["--switch", "6=1", "--switch", "13=0"]):
        _, image, _ = single("CXRD", ["--projection", projection, "--set", "tile count=16"] + switches
                             + mesh_args("side"), size=N)
        want = (np.floor(py * scale + offset) + np.floor(pz * scale + offset)) % 2
        wrong = (np.abs(image - want) > 0.01).mean()
        check(wrong <= 0.01, f"CXRD {projection} {' '.join(switches)} on a face along x: a checker of {scale} squares "
              f"per unit ({wrong:.1%} wrong)")

# Tiles in a stored Planar mode lie over the projector's x-y plane: on that face, stripes along y
# that never change along z (not the y-z plane the face looks along).
_, image, _ = single("TILE", ["--projection", "planar"] + mesh_args("side"), size=N)
check(np.ptp(image) > 0.2 and np.abs(np.diff(image, axis=0)).max() <= 1 / 255,
      f"TILE planar on a face along x: the x-y plane's stripes (change along z {np.abs(np.diff(image, axis=0)).max():.3f})")


def parity(a, b, scale=8):
    return (np.floor(a * scale) + np.floor(b * scale)) % 2


def trip_weights(normal, fade):
    """The Tri-Planar weights of the x, y and z planes: an axis takes part while its share of the
    normal is within the fade of the largest, linearly."""
    a = np.abs(np.asarray(normal, float))
    w = np.clip(1 - (a.max() - a) / (fade * a.max()), 0, 1) if fade > 0 else (a == a.max()) * 1.0
    return w / w.sum()


# Tri-Planar checkers on a face tilted between the x and z axes (normal (0.6, 0, 0.8), u along y, v
# along (0.8, 0, -0.6)): each axis plane's checker weighted by the fade, the hard choice at 0.
with open(os.path.join(TMP, "tilt.obj"), "w") as f:
    f.write("v 0 0 0\nv 0 1 0\nv 0.8 1 -0.6\nv 0.8 0 -0.6\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0.6 0 0.8\n"
            "usemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
tx, ty, tz = 2 * (0.8 * V - 0.4), 2 * (U - 0.5), 2 * (0.3 - 0.6 * V)
for fade in (0.0, 0.5, 1.0):
    w = trip_weights((0.6, 0, 0.8), fade)
    want = w[0] * parity(tz, ty) + w[1] * parity(tx, tz) + w[2] * parity(tx, ty)
    done, image, _ = single("CXRD", ["--projection", "triplanar", "--set", "tile count=16", "--set", f"triFade={fade}",
                                     "--print-uniforms"] + mesh_args("tilt"), size=N)
    d = draws(done)
    check(d and all(x.get("uTripFade") == [fade] for x in d), f"CXRD Tri-Planar: uTripFade {fade} bound")
    wrong = (np.abs(image - want) > 1.5 / 255).mean()
    check(wrong <= 0.01, f"CXRD Tri-Planar fade {fade} on a tilted face: the planes' checkers by weight ({wrong:.1%} wrong)")

# The fragment normal: the project's tangent-space normal map (here about (0.94, 0, 0.35), in an 8-bit
# PNG) turns a flat quad's normal towards its tangent (+x) by uTripFragNormal, so the z-y plane's
# stripes join the x-y checker; without the weight the map changes nothing.
stored = np.array([242, 128, 170])
Image.fromarray(np.tile(stored.astype(np.uint8), (16, 16, 1))).save(os.path.join(TMP, "normalmap.png"))
mapped = stored / 255 * 2 - 1
mapped /= np.linalg.norm(mapped)
qx, qy = 2 * (U - 0.5), 2 * (V - 0.5)
for weight in (0.0, 0.5, 1.0):
    n = np.array([0, 0, 1.0]) * (1 - weight) + mapped * weight
    w = trip_weights(n / np.linalg.norm(n), 0.5)
    want = w[0] * parity(0 * qx, qy) + w[1] * parity(qx, 0 * qx) + w[2] * parity(qx, qy)
    _, image, _ = single("CXRD", ["--projection", "triplanar", "--set", "tile count=16", "--set", f"triFnrm={weight}",
                                  "--map", "2=" + os.path.join(TMP, "normalmap.png")] + mesh_args("quad"), size=N)
    wrong = (np.abs(image - want) > 1.5 / 255).mean()
    check(wrong <= 0.01, f"CXRD Tri-Planar fragment normal {weight}: planes weighted by the mapped normal "
          f"({wrong:.1%} wrong)")
_, image, _ = single("TILE", ["--projection", "triplanar", "--map", "2=" + os.path.join(TMP, "normalmap.png")]
                     + mesh_args("quad"), size=N)
_, flat, _ = single("TILE", ["--projection", "triplanar"] + mesh_args("quad"), size=N)
check(np.abs(image - flat).max() > 0.1, "TILE Tri-Planar: the normal map's fragment normal changes the planes")

# Planar clamp: the gradient (linear, u = the projector's x) held to the projector's square where
# the model reaches past it (projector scale 0.5): past x = +-1 the edge's value, not a repeat.
px = (2 * U - 1) * 2
for clamp in (0, 1):
    x = np.clip(px, -1, 1) if clamp else px
    frac = x - np.floor(x)
    want = np.where((x >= 1) & (frac == 0), 1.0, frac)
    done, image, _ = single("GRPJ", ["--projection", "planar", "--set", f"clampPl={clamp}", "--set", "3dS=0.5,0.5,0.5",
                                     "--print-uniforms"] + mesh_args("quad"), size=N)
    error = np.abs(image - want).max() * 255
    check(error <= 2, f"GRPJ planar clamp {clamp}: the gradient at each texel's (held) position, max error {error:.2f}/255")

# A project without meshes draws the material previews' ball (radius 17 about the origin, u the
# longitude from +x, v the latitude from +y down) over the projector's space as a linked model
# spans it, about its centre over half its extent: 3D checker cubes at p = the ball's normal.
# Texels on a cube face may flip.
theta, phi = np.pi * V, 2 * np.pi * U
ball = [np.sin(theta) * np.cos(phi), np.cos(theta), -np.sin(theta) * np.sin(phi)]
for count, scale in [("16", 4), ("8", 2)]:
    _, image, _ = single("CXRD", ["--projection", "3d", "--set", f"tile count={count}"], size=N)
    want = sum(np.floor(a * scale + 0.5) for a in ball) % 2
    wrong = (np.abs(image - want) > 0.01).mean()
    check(wrong <= 0.03, f"CXRD 3D without meshes: the preview ball's cubes, {scale} per unit ({wrong:.1%} wrong)")

print("checks failed:" if failures else "all procedural checks passed", len(failures))
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""The noise layers (turbulence, Voronoi, cellular) end to end through kvtool fx on the software
Vulkan driver: the measurable properties of their fields (range, mean and spread, repeat across
the texture's edges, frequency against scale, seeds, warp, identical reruns), the passes they
draw and the uniforms they bind, the math cache's reuse and rebuilds, its block compression
and its stasis round trip, and stored fields beyond the panels' ranges.

Usage: check_fx_noise.py KVTOOL (run from the source tree)."""
import atexit
import shutil
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_noise_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []
WARP = {"TURB": "macro warp amount", "VRNI": "warp amount", "CELL": "warp amount"}
SEED = {"TURB": "seed", "VRNI": "random seed", "CELL": "random seed"}


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=300):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def scene(tag, extra=(), size=(512, 512), projection="UV", name="s.kvs"):
    lines = ["add PNTO P", f"project P size {size[0]} {size[1]}", "layers P layer C", f"layers P effect C {tag}",
             f"layers P projection C {projection}"] + list(extra)
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def render(path, args=(), out="out.png"):
    target = os.path.join(TMP, out)
    done = run(["fx", "render", path, "-o", target, "--stats"] + list(args))
    stats = re.search(r"^stats cache-renders=(\d+) cache-hits=(\d+) compressed=(\d)$", done.stdout, re.M)
    image = np.asarray(Image.open(target).convert("RGB"), dtype=np.float64)[..., 0] / 255.0
    return image, (tuple(int(g) for g in stats.groups()) if stats else None), target


def passes(path, args=(), layer="C"):
    out = run(["fx", "passes", path, "--layer", layer, "--channel", "2"] + list(args)).stdout
    result = []
    for chunk in re.split(r"^(?=pass \d+ )", out, flags=re.M)[1:]:
        head = re.match(r"pass \d+ frag=(\S+) defines=(\S*)", chunk)
        result.append({
            "frag": head.group(1), "defines": head.group(2).split(","),
            "uniforms": {k: [float(x) for x in v.split(",")] for k, v in re.findall(r"^uniform (\w+)=(\S+)$", chunk, re.M)},
            "textures": dict(re.findall(r"^texture (\w+)=(\S+)$", chunk, re.M)),
        })
    return result


def param(name, value):
    return f'layers P param C "{name}" {value}'


def mean_frequency(image):
    power = np.abs(np.fft.fft2(image - image.mean())) ** 2
    fy, fx = np.fft.fftfreq(image.shape[0]), np.fft.fftfreq(image.shape[1])
    radius = np.sqrt(fy[:, None] ** 2 + fx[None, :] ** 2)
    return (power * radius).sum() / power.sum()


def edge_ratio(image):
    dx = np.abs(np.diff(image, axis=1)).mean()
    dy = np.abs(np.diff(image, axis=0)).mean()
    return np.abs(image[:, -1] - image[:, 0]).mean() / dx, np.abs(image[-1] - image[0]).mean() / dy


# ---- 1. the noise contract, per effect
for tag, mean_range in [("TURB", (0.3, 0.7)), ("VRNI", (0.3, 0.7)), ("CELL", (0.2, 0.8))]:
    base = scene(tag)
    image, _, first = render(base, out=f"{tag}_a.png")
    _, _, again = render(base, out=f"{tag}_b.png")
    check(open(first, "rb").read() == open(again, "rb").read(), f"{tag}: two runs are byte-identical")
    check(image.min() >= 0.0 and image.max() <= 1.0, f"{tag}: values in 0..1")
    check(mean_range[0] <= image.mean() <= mean_range[1], f"{tag}: mean {image.mean():.3f} outside {mean_range}")
    check(image.std() > 0.05, f"{tag}: standard deviation {image.std():.3f}")
    ex, ey = edge_ratio(image)
    check(ex <= 1.5 and ey <= 1.5, f"{tag}: the field repeats across the edges (steps {ex:.2f}, {ey:.2f} x the mean)")
    seeded, _, _ = render(scene(tag, [param(SEED[tag], 7)]), out=f"{tag}_seed.png")
    corr = np.corrcoef(image.ravel(), seeded.ravel())[0, 1]
    check(corr < 0.5, f"{tag}: another seed correlates {corr:.2f}")
    h0 = run(["fx", "hash", tag, "--channel", "2"]).stdout
    h1 = run(["fx", "hash", tag, "--set", f"{SEED[tag]}=7", "--channel", "2"]).stdout
    check(h0 != h1, f"{tag}: another seed changes the hash")
    coarse, _, _ = render(scene(tag, [param("scale", 8)]), out=f"{tag}_8.png")
    fine, _, _ = render(scene(tag, [param("scale", 16)]), out=f"{tag}_16.png")
    factor = mean_frequency(fine) / mean_frequency(coarse)
    check(1.5 <= factor <= 2.6, f"{tag}: scale 16 against 8 moves the mean frequency by {factor:.2f}")
    warped, _, _ = render(scene(tag, [param(WARP[tag], 0.7)]), out=f"{tag}_warp.png")
    check(np.abs(warped - image).max() > 0.1, f"{tag}: warp changes the image")
    check(warped.min() >= 0.0 and warped.max() <= 1.0 and warped.std() > 0.05, f"{tag}: warp keeps the range")

# ---- 2. passes and uniforms
SCALE_STEPS = [75.0, 150.0, 300.0]
one = passes(scene("TURB", [param("noise passes", 1)]), ["--switch", "5=0"])
check(len(one) == 1 and one[0]["uniforms"]["uFinalPass"] == [1.0] and one[0]["textures"].get("tTexture") ==
      "data/texture/white.tga", f"one pass without a cache: {one}")
three = passes(scene("TURB"), ["--switch", "5=0"])
check([p["uniforms"]["uScale"][0] for p in three] == SCALE_STEPS, f"3 passes at s, 2s, 4s: {[p['uniforms']['uScale'] for p in three]}")
check(np.allclose([p["uniforms"]["uNoiseContrast"][0] for p in three], [0.8, 0.5, 0.2], atol=1e-6),
      f"contrast macro to micro: {[p['uniforms']['uNoiseContrast'] for p in three]}")
check([p["textures"]["tTexture"] for p in three] == ["data/texture/white.tga", "buffer:0", "buffer:1"],
      f"two temporary buffers: {[p['textures'] for p in three]}")
check([p["uniforms"]["uFinalPass"][0] for p in three] == [0.0, 0.0, 1.0], "the last pass is final")
cached = passes(scene("TURB"))
check(len(cached) == 1 and cached[0]["textures"]["tTexture"] == "cache" and "CACHE_READ" in cached[0]["defines"] and
      cached[0]["uniforms"]["uFinalPass"] == [1.0], f"with a cache one pass reads it: {cached}")
for projection, want in [("Tri-Planar", 37.5), ("3D", 18.75), ("UV", 75.0)]:
    got = passes(scene("TURB", projection=projection))
    check(got and got[0]["uniforms"]["uScale"] == [want], f"{projection}: uScale {got[0]['uniforms'].get('uScale') if got else None}")
many = passes(scene("TURB", [param("noise passes", 45)]))
check(many and many[0]["uniforms"]["uLayerMultiplier"] == [500.0], "45 passes multiply by 500")
voronoi = passes(scene("VRNI", [param("random seed", 3)]))
check(voronoi and voronoi[0]["textures"].get("tCache") == "cache" and voronoi[0]["uniforms"]["uRandomSeedValue"] == [0.0]
      and voronoi[0]["uniforms"]["uCellularSeed"] == [300.0], f"Voronoi with a cache: {voronoi}")
cellular = passes(scene("CELL", [param("random seed", 3)], projection="3D"), ["--switch", "5=0"])
check(cellular and cellular[0]["uniforms"]["uRandomSeedValue"] == [300.0] and cellular[0]["uniforms"]["uCellularSeed"] == [0.0]
      and cellular[0]["uniforms"]["uScale"] == [18.75], f"cellular in 3D: {cellular}")

# ---- 3. the math cache
base = scene("TURB", name="base.kvs")
reference, stats, _ = render(base, ["--repeat", "3"])
check(stats == (1, 2, 1), f"three unchanged composites render the field once: {stats}")
for edit, want in [("C:intensity=0.5", (1, 1)), ("C:gradient=* color 0:1:0:0:1,1:0:0:1:1", (1, 1)),
                   ("C:seed=4", (2, 0)), ("C:macro warp amount=0.3", (2, 0))]:
    _, stats, _ = render(base, ["--repeat", "2", "--edit", edit])
    check(stats and stats[:2] == want, f"{edit}: {stats}, not {want}")
# Without the cache the passes run in the channel's buffers: the same image as the 16-bit cache.
plain, stats, _ = render(base, ["--switch", "5=0"])
check(stats and stats[0] == 0, f"switch 5 off renders without the cache: {stats}")
sixteen, _, _ = render(base, ["--switch", "3=0"])
check(np.abs(plain - sixteen).max() <= 1.0 / 255 + 1e-9, f"uncached within 1/255: {np.abs(plain - sixteen).max() * 255:.2f}")
# The uncached passes keep their running product in buffers of their own, so channels of a single
# component (Roughness in 8 bits, Bump in 16) come out as through the cache.
for channel in (5, 12):
    maps = []
    for switch in ("5=0", "3=0"):
        target = os.path.join(TMP, f"single{channel}_{switch[0]}.png")
        run(["fx", "render", base, "-o", target, "--channel", str(channel), "--switch", switch])
        picture = Image.open(target)
        maps.append(np.asarray(picture, dtype=np.float64) / (65535.0 if picture.mode.startswith("I") else 255.0))
    step = 1.0 / (65535 if channel == 12 else 255)
    check(maps[0].shape == maps[1].shape and np.abs(maps[0] - maps[1]).max() <= step + 1e-9 and maps[0].std() > 0.05,
          f"channel {channel} uncached as through the cache: {np.abs(maps[0] - maps[1]).max() / step:.0f} steps, "
          f"spread {maps[0].std():.3f}")
# A mask is never cached: a turbulence mask over a white fill on Roughness lays the fill over the
# project's base (Roughness 0.3) by the field.
masked = os.path.join(TMP, "masked.kvs")
with open(masked, "w") as f:
    f.write("\n".join(["add PNTO P", "project P size 512 512", "layers P layer C", "layers P effect C FILL",
                       "layers P color C 5 1 1 1 1", "layers P mask M C", "layers P effect M TURB",
                       "layers P projection M UV"]) + "\n")
field, _, _ = render(scene("TURB", name="field.kvs"), ["--channel", "5"], out="field.png")
through, stats, _ = render(masked, ["--channel", "5"], out="masked.png")
over = 0.3 + 0.7 * field
check(stats and stats[0] == 0 and np.abs(over - through).max() <= 2.0 / 255 + 1e-9,
      f"a turbulence mask gives the field: {stats}, {np.abs(over - through).max() * 255:.1f}/255")
for tag in ("TURB", "CELL"):
    own = scene(tag, name="compute.kvs")
    raster, _, _ = render(own, ["--switch", "3=0"], out="raster.png")
    computed, _, _ = render(own, ["--switch", "3=0", "--switch", "6=1"], out="compute.png")
    check(np.array_equal(raster, computed), f"{tag}: compute passes draw the raster passes' image")
big = scene("TURB", size=(1024, 1024), name="big.kvs")
_, stats, _ = render(big)
check(stats and stats[2] == 1, f"1024 x 1024 compresses the cache: {stats}")
check("BCKEN_CACHE" in passes(big)[0]["defines"], "the compressed cache's read pass defines BCKEN_CACHE")
# Block compression keeps the field in red and the correction of red's error in green, which
# leaves the field within about span/128 of its 4 x 4 block (1.7/255 for the default field, whose
# blocks span up to 0.85). On Roughness, whose ramp is the field itself, the image stays within
# 3/255 for a smooth and for the default field. Albedo's black-to-white ramp blends in sRGB and
# stores linear values, a slope of up to 2.3 at white, the hardest case: the default field's
# brightest texels of its widest blocks come to 3/255, a few more seeds are held to it too.
ROUGHNESS = ["project P format 5 5"]
for channel, settings, top, p999 in ((5, [param("scale", 8)], 3, 2), (5, [], 3, 2),
                                     (2, [param("scale", 8)], 3, 2), (2, [], 3, 2),
                                     (2, [param("seed", 3)], 3, 2), (2, [param("seed", 17)], 3, 2)):
    field = scene("TURB", settings + (ROUGHNESS if channel == 5 else []), size=(1024, 1024), name="blocks.kvs")
    blocks, stats, _ = render(field, ["--channel", str(channel)])
    wide16, _, _ = render(field, ["--channel", str(channel), "--switch", "3=0"])
    error = np.abs(blocks - wide16) * 255
    check(stats and stats[2] == 1 and error.max() <= top + 1e-6 and np.percentile(error, 99.9) <= p999 + 1e-6
          and error.mean() <= 0.5,
          f"compressed on channel {channel} {settings}: {stats}, max {error.max():.0f}/255, "
          f"99.9th percentile {np.percentile(error, 99.9):.0f}, mean {error.mean():.2f}")
wide = scene("TURB", size=(1026, 1024), name="wide.kvs")
_, stats, _ = render(wide)
check(stats and stats[2] == 0, f"1026 x 1024 keeps 16 bits: {stats}")
check("BCKEN_CACHE" not in passes(wide)[0]["defines"], "no BCKEN_CACHE at 1026 x 1024")

# ---- 4. stasis
out = os.path.join(TMP, "stasis.png")
done = run(["fx", "stasis", base, "--layer", "C", "-o", out]).stdout
check(re.findall(r"^(stored|restored|rerendered|stasis)=(\d)$", done, re.M) ==
      [("stored", "1"), ("restored", "1"), ("rerendered", "0"), ("stasis", "1")], f"stasis: {done}")
restored = np.asarray(Image.open(out).convert("RGB"), dtype=np.float64)[..., 0] / 255.0
check(np.array_equal(restored, reference), "the restored cache gives the same image")

# ---- 5. parameters and hashes
cell_params = re.findall(r"^param (.+)=", run(["fx", "create", "CELL"]).stdout, re.M)
check("projection" not in cell_params and "gradient" in cell_params, f"cellular parameters: {cell_params}")
for tag, names in [("TURB", ["intensity"]), ("VRNI", ["intensity", "jitter", "phase"]), ("CELL", ["jitter", "phase"])]:
    plain_hash = run(["fx", "hash", tag, "--channel", "2"]).stdout
    for name in names:
        check(run(["fx", "hash", tag, "--set", f"{name}=0.25", "--channel", "2"]).stdout != plain_hash,
              f"{tag}: {name} changes the settings hash")

# ---- 6. stored fields beyond the panels' ranges
for value, count in [(0, 1), (4294967295, 100)]:
    started = time.time()
    got = passes(scene("TURB", [f"layers P field C passes {value}"]), ["--switch", "5=0"])
    elapsed = time.time() - started
    check(len(got) == count and elapsed < 60, f"passes {value}: {len(got)} passes in {elapsed:.0f} s")
got = passes(scene("TURB", ["layers P field C propwarp 0", param("scale", 50)]))
check(got and got[0]["uniforms"]["uWarpScale"] == [1.0], "TURB loads proportional warp whatever the file holds")
got = passes(scene("VRNI", ["layers P field C propwarp 0", param("scale", 50)]))
check(got and got[0]["uniforms"]["uWarpScale"] == [1.0], "VRNI loads proportional warp whatever the file holds")
got = passes(scene("CELL", ["layers P field C propwarp 1", param("scale", 50)]))
check(got and got[0]["uniforms"]["uWarpScale"] == [0.02], "CELL loads its warp unproportional: 1 / s")
for value, s in [(0, 1), (-3, 1)]:
    got = passes(scene("CELL", [param("scale", value)]))
    check(got and got[0]["uniforms"]["uScale"] == [s] and got[0]["uniforms"]["uWarpScale"] == [1 / s],
          f"CELL: scale {value} draws at {s}: {got and got[0]['uniforms'].get('uScale')}, "
          f"{got and got[0]['uniforms'].get('uWarpScale')}")
# The Perlin layer's sampling is a stored integer, as the panel's list sets it.
got = passes(scene("PRLN", ["layers P field C sampling 1"]))
check(got and got[0]["uniforms"].get("uSampling") == [1.0],
      f"PRLN: stored sampling 1 draws Hard: {got and got[0]['uniforms'].get('uSampling')}")
for tag in ("TURB", "VRNI", "CELL"):
    got = passes(scene(tag, [param("scale", 100000)]))
    check(got and got[0]["uniforms"]["uScale"] == [10000.0], f"{tag}: a scripted scale of 100000 draws at 10000")
for tag in ("TURB", "VRNI"):
    for value in (0, -5):
        got = passes(scene(tag, [f"layers P field C unitcnt {value}"]))
        check(got and got[0]["uniforms"]["uScale"] == [1.0], f"{tag}: unitcnt {value} reads as 1")

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("fx noise: all checks passed")

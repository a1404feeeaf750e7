#!/usr/bin/env python3
"""kvtool fx effect / fx single / gui run on the scratch generator: defaults and stored fields,
Reset Defaults keeping the enable and tri-planar flags, the pattern uniforms with and without
textures (modes, gray formats, texture matrices), the processor's sample margin, a stored mode
the lists do not offer, repeatable renders in 0..1, the Normal channel, hostile stored blocks
(a missing texture file, fields of the wrong size, values that are not numbers) and the panel's
blend list, and patterns read texel for texel whatever their textures' anisotropy.

Usage: check_fx_scratch.py KVTOOL (run from the source tree with Debian's Python)."""
import json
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
TMP = tempfile.mkdtemp(prefix="fx_scratch_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=120):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def fields(stdout):
    return dict(re.findall(r"^field (\w+) size=\d+ hex=([0-9a-f]*)$", stdout, re.M))


def f32(text):
    return struct.unpack("<f", bytes.fromhex(text))[0]


def i32(text):
    return struct.unpack("<i", bytes.fromhex(text))[0]


def pfm(path):
    with open(path, "rb") as f:
        f.readline()
        w, h = (int(v) for v in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)
    return data[::-1]


def single(out, *extra, channel=5):
    done = run(["fx", "single", "SCRT", "--channel", str(channel), "--print-uniforms", "-o", os.path.join(TMP, out)]
               + list(extra))
    same = re.search(rf"^channel c={channel} buffer=\d+x\d+ same=([01])$", done.stdout, re.M)
    draws = re.findall(r"^draw (\d+) shader=(\S+) size=(\d+)x(\d+) margin=(-?\d+)", done.stdout, re.M)
    uniforms = {}
    for d, name, value in re.findall(r"^uniform (\d+) (\w+)=(\S+)$", done.stdout, re.M):
        uniforms.setdefault(int(d), {})[name] = value
    path = os.path.join(TMP, out, f"{channel}.pfm")
    return (same.group(1) == "1" if same else None), draws, uniforms.get(0, {}), path


rng = np.random.default_rng(7)
gray = os.path.join(TMP, "gray.png")
Image.fromarray(rng.integers(0, 256, (64, 64)).astype(np.uint8), "L").save(gray)
rgba = os.path.join(TMP, "rgba.png")
Image.fromarray(rng.integers(0, 256, (64, 64, 4)).astype(np.uint8), "RGBA").save(rgba)
ramp = os.path.join(TMP, "ramp.png")
Image.fromarray((np.indices((64, 64)).sum(0) * 2).astype(np.uint8), "L").save(ramp)
MAPS = ["--map", f"0={ramp}", "--map", f"1={ramp}"]

# ---- defaults and Reset Defaults
done = run(["fx", "effect", "SCRT", "--fields"])
got = fields(done.stdout)
check(i32(got["sctmode"]) == 2 and i32(got["grgmode"]) == 5 and abs(f32(got["edgctrst"]) - 1.3) < 1e-6,
      f"new effect: sctmode 2, grgmode 5, edgctrst 1.3: {got.get('sctmode')} {got.get('grgmode')} {got.get('edgctrst')}")
check("mask=0xFFFFFD" in done.stdout, "the Normal channel is off")
done = run(["fx", "effect", "SCRT", "--set", "trplngrg=0", "--set", "sctenble=0", "--set", "brite=0.5",
            "--set", "edgctrst=3", "--reset", "--fields"])
got = fields(done.stdout)
check("dirty=1" in done.stdout, "Reset Defaults marks the project dirty")
check(got["trplngrg"] == "00" and got["sctenble"] == "00", f"the flags stay: {got['trplngrg']} {got['sctenble']}")
check(f32(got["brite"]) == 1.0 and abs(f32(got["edgctrst"]) - 1.3) < 1e-6, "the plain settings go back")

# ---- pattern uniforms
_, draws, u, _ = single("none", "--size", "64")
check(u.get("uScratchMode") == "15" and u.get("uGrungeMode") == "15", f"no textures: modes 15: {u.get('uScratchMode')}")
check(u.get("uEnableScratchSample") == "0" and u.get("uEnableGrungeSample") == "0", "no textures: sampling 0")
check([s for _, s, _, _, _ in draws] == ["effectscratchgenerator.frag", "effectpostprocessor.frag"],
      f"two passes: {draws}")
_, _, u, _ = single("textures", "--size", "64", "--grunge-texture", gray, "--scratch-texture", rgba,
                    "--set", "sctscale=2", "--set", "sctrot=30")
check(u.get("uGrayGrunge") == "1" and u.get("uGrayScratch") == "0", f"gray formats: {u.get('uGrayGrunge')} {u.get('uGrayScratch')}")
check(u.get("uScratchMode") == "2" and u.get("uGrungeMode") == "5", f"textures: the stored modes: {u.get('uScratchMode')}")
m = np.array([float(v) for v in u.get("uScratchTextureMatrix", "0," * 15 + "0").split(",")]).reshape(4, 4).T
centre = m @ np.array([0.5, 0.5, 0, 1])
check(np.allclose(centre[:2], [1, 1], atol=1e-5), f"scale 2 maps the centre to (1, 1) whatever the rotation: {centre}")
ident = np.array([float(v) for v in u.get("uGrungeTextureMatrix", "0").split(",")])
check(np.allclose(ident, np.eye(4).ravel(), atol=1e-7), f"scale 1, rotation 0: identity: {ident}")

# ---- the processor's sample margin
for sharp, margin in [("0", 0), ("-1", 8), ("1", 4)]:
    _, draws, _, _ = single("margin" + sharp, "--size", "2048x1024", "--below", "0.5,0.5,0.5", "--set",
                            f"sharp={sharp}")
    check(draws and int(draws[0][4]) == margin, f"sharpness {sharp} at 2048 x 1024: margin {margin}: {draws}")

# ---- a stored mode the lists do not offer renders with its code
blk = os.path.join(TMP, "screen.blk")
run(["fx", "effect", "SCRT", "--set", "sctmode=7", "--write", blk])
_, _, u, _ = single("screen", "--size", "64", "--read", blk, "--scratch-texture", rgba)
check(u.get("uScratchMode") == "7", f"stored sctmode 7 renders with 7: {u.get('uScratchMode')}")

# ---- repeatable, in range; Normal comes back
paths = []
for k in range(2):
    _, _, _, path = single(f"rep{k}", "--size", "128", "--grunge-texture", gray, "--scratch-texture", rgba, *MAPS,
                           "--set", "sharp=-0.5")
    paths.append(path)
a, b = (pfm(p) for p in paths)
check(open(paths[0], "rb").read() == open(paths[1], "rb").read(), "two runs give the same bytes")
check(np.isfinite(a).all() and a.min() >= 0 and a.max() <= 1 and a.std() > 0.01, f"values in 0..1: {a.min()} {a.max()}")
same, _, _, _ = single("normal", "--size", "64", channel=1)
check(same is True, f"Normal comes back: same={same}")

# ---- a tri-planar scratch over a mesh follows the surface, not the UV layout: a flat quad whose
# UVs are turned by 90 degrees gives the same mask on the surface (the image turned back); with
# the pattern sampled at the UVs instead the two differ (the fixture's UVs really turn).
QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n%svn 0 0 1\nusemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
for name, uvs in (("quad", "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"), ("turned", "vt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\n")):
    with open(os.path.join(TMP, name + ".obj"), "w") as f:
        f.write(QUAD % uvs)
grad = np.zeros((32, 32, 4), np.uint8)
grad[..., 0] = np.arange(32)[None, :] * 8
grad[..., 1] = np.arange(32)[:, None] * 8
grad[..., 3] = 255
Image.fromarray(grad, "RGBA").save(os.path.join(TMP, "grad.png"))
for triplanar, invariant in (("1", True), ("0", False)):
    plain, turned = (pfm(single(f"mesh_{triplanar}_{name}", "--size", "64", "--mesh", os.path.join(TMP, name + ".obj"),
                                "--scratch-texture", os.path.join(TMP, "grad.png"), "--set", "trplnscr=" + triplanar,
                                "--set", "grgenble=0")[3]) for name in ("quad", "turned"))
    error = np.abs(np.rot90(turned, -1) - plain).max() * 255
    check(np.ptp(plain) > 0.5, f"tri-planar {triplanar}: the mask varies over the quad")
    check(error <= 2 if invariant else error > 50, f"tri-planar {triplanar} under turned UVs: max difference {error:.2f}/255")

# ---- the layer's opacity weighs the mask once (0.5 without textures): half over 0.2 gives 0.35
_, _, _, path = single("half", "--size", "32", "--below", "0.2,0.2,0.2", "--opacity", "0.5")
half = pfm(path)[..., 0] if os.path.exists(path) else None
check(half is not None and np.abs(half - 0.35).max() <= 2 / 255,
      f"half opacity: {half is not None and (half.min(), half.max())}, want 0.35")

# ---- a pattern's anisotropy changes nothing: the patterns are read at level 0, and a texture
# that carries anisotropy (a material's map does) was smeared along the lines where the pattern
# wraps, up to 72/255 off, with texels that count their column (red) and row (green)
count = np.zeros((64, 64, 4), np.uint8)
count[..., 0] = np.arange(64)[None, :] * 4
count[..., 1] = np.arange(64)[:, None] * 4
count[..., 3] = 255
Image.fromarray(count, "RGBA").save(os.path.join(TMP, "count.png"))
COUNT = os.path.join(TMP, "count.png")
for pattern, options in (("scratch", ["--scratch-texture", COUNT, "--set", "grgenble=0", "--set", "sctscale=1.5"]),
                         ("grunge", ["--grunge-texture", COUNT, "--set", "sctenble=0", "--set", "grgscale=2.5",
                                     "--set", "grgrot=30"])):
    plain, aniso = (pfm(single(f"aniso_{pattern}_{a}", "--size", "64", "--pattern-aniso", a, *options)[3])
                    for a in ("1", "4"))
    error = np.abs(aniso - plain).max(-1) * 255
    check(np.ptp(plain) > 0.5 and error.max() <= 0.5,
          f"the {pattern} pattern at anisotropy 4: {int((error > 0.5).sum())} texels off, worst {error.max():.2f}/255")
run(["fx", "single", "SCRT", "--pattern-aniso", "17", "-o", os.path.join(TMP, "aniso_bad")], expect=1)

# ---- hostile stored blocks: exit 0 quickly, no NaN, the sound results
gone = os.path.join(TMP, "gone.png")
shutil.copy(rgba, gone)
missing = os.path.join(TMP, "missing.blk")
run(["fx", "effect", "SCRT", "--scratch-texture", gone, "--write", missing])
os.remove(gone)
start = time.time()
_, _, u, path = single("missing", "--size", "64", "--read", missing)
check(time.time() - start < 20 and u.get("uScratchMode") == "15", f"a missing texture file: the pattern is off: {u.get('uScratchMode')}")
check(np.isfinite(pfm(path)).all(), "a missing texture file: no NaN")
done = run(["fx", "effect", "SCRT", "--set", "sctmode=7,7", "--set", "brite=0.5,0.5", "--set", "sctenble=0,0",
            "--fields"])
got = fields(done.stdout)
check(got["sctmode"] == "02000000" and f32(got["brite"]) == 1.0 and got["sctenble"] == "01",
      f"fields of the wrong size keep their members: {got['sctmode']} {got['brite']} {got['sctenble']}")
check("read size error" in done.stderr, "the size mismatch is reported")
_, _, _, path = single("nan", "--size", "64", "--set", "brite=nan", "--set", "sctscale=inf", "--set", "edgctrst=nan",
                       "--scratch-texture", rgba, *MAPS)
check(np.isfinite(pfm(path)).all(), "values that are not numbers give no NaN")

# ---- the panel: the rows and drawers in order, the lists showing the stored modes' positions,
# a stored mode outside the lists showing the earlier entry
script = os.path.join(TMP, "panel.txt")
with open(script, "w") as f:
    f.write("main 1200 900\nadd effectpanel s SCRT mask 32\nprint panel s\n")
done = run(["gui", "run", script])
panel = re.search(r"^panel=(.*)$", done.stdout, re.M)
if panel:
    panel = json.loads(panel.group(1))
    titles = [d["title"] for d in panel["drawers"]]
    check(titles[-5:] == ["Scratch Settings", "Occlusion", "Grunge", "Scratch", "Edge"] and titles[0] == "Material Properties",
          f"drawers: {titles}")
    named = {c["name"]: c for c in panel["controls"]}
    check(named.get("s/Grunge/Grunge Blend Mode.box", {}).get("value") == 2 and
          named.get("s/Scratch/Scratch Blend Mode.box", {}).get("value") == 1, "the lists show Multiply and Add")
    missing_tips = [n for n, c in named.items() if c["kind"] in ("slider", "textbox", "checkbox", "listbox", "button")
                    and n.startswith(("s/Scratch", "s/Grunge", "s/Occlusion", "s/Edge")) and not c["tooltip"]]
    check(not missing_tips, f"every row has its tooltip: {missing_tips}")
else:
    check(False, f"panel script: {done.stdout[-300:]} {done.stderr[-300:]}")

shutil.rmtree(TMP, ignore_errors=True)
print("fx scratch checks:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)

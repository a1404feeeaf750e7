#!/usr/bin/env python3
"""The map-driven generators (occlusion, curvature, thickness, height) end to end through kvtool
fx single on the software Vulkan driver: a ramp input map read back per channel, invert, no map,
the Normal channel, the curvature remap, the stored block names and a stored input slot.

Usage: check_fx_generators.py KVTOOL (run from the source tree)."""
import atexit
import shutil
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_gen_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []
N = 256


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
        kind = f.readline().strip()
        w, h = (int(x) for x in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    image = data.reshape(h, w, 3 if kind == b"PF" else 1)
    return image[::-1]  # top row first


def single(tag, args, channels="5", name="out"):
    out = os.path.join(TMP, name)
    done = run(["fx", "single", tag, "--size", str(N), "--channel", channels, "-o", out] + list(args))
    images = {int(c): read_pfm(os.path.join(out, f"{c}.pfm")) for c in channels.split(",")
              if os.path.exists(os.path.join(out, f"{c}.pfm"))}
    return done, images


def srgb_to_linear(c):
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


# A black-to-white ramp along u, 16-bit.
ramp = np.round(np.linspace(0.0, 1.0, N) * 65535.0).astype(np.uint16)
RAMP = os.path.join(TMP, "ramp.png")
Image.fromarray(np.tile(ramp, (N, 1))).save(RAMP)
expected = np.tile(ramp / 65535.0, (N, 1))

# ---- 1. every generator reads its slot: the value, invert, no map, Normal passed through
for tag, slot in [("gOCC", 0), ("gCUR", 1), ("gTHK", 4), ("gHEI", 13)]:
    done, images = single(tag, ["--map", f"{slot}={RAMP}"], "5,2,1", f"{tag}_map")
    if 5 in images and 2 in images:
        rough, albedo = images[5][..., 0], images[2][..., 0]
        if tag != "gCUR":
            check(np.abs(rough - expected).max() <= 2 / 255, f"{tag}: Roughness is the map "
                  f"(max error {np.abs(rough - expected).max():.4f})")
            err = np.abs(albedo - srgb_to_linear(expected)).max()
            check(err <= 2 / 255, f"{tag}: Albedo is the map decoded from sRGB (max error {err:.4f})")
        else:
            # The curvature remap (4/255, 255/251) is applied to the map.
            remapped = np.clip((expected - 4 / 255) * 255 / 251, 0, 1)
            check(np.abs(rough - remapped).max() <= 2 / 255, f"{tag}: Roughness is the remapped map")
    check(re.search(r"^channel c=1 buffer=\S+ same=1$", done.stdout, re.M) is not None,
          f"{tag}: the Normal channel is passed through")
    _, inv = single(tag, ["--map", f"{slot}={RAMP}", "--set", "invert=1"], "5", f"{tag}_inv")
    if 5 in inv and tag != "gCUR":
        check(np.abs(inv[5][..., 0] - (1 - expected)).max() <= 2 / 255, f"{tag}: invert gives 1 - map")
    _, none = single(tag, [], "5,2,0", f"{tag}_none")
    for c, image in none.items():
        # Grey channels are stored as (value, alpha): the value is black, the alpha opaque.
        value = image if c == 2 else image[..., 0]
        check(np.all(value == 0.0), f"{tag}: without a map channel {c} is black (max {value.max():.4f})")
    # A map in another slot is not read.
    other = 5 if slot != 5 else 6
    _, wrong = single(tag, ["--map", f"{other}={RAMP}"], "5", f"{tag}_other")
    if 5 in wrong:
        check(np.all(wrong[5][..., 0] == 0.0), f"{tag}: a map in slot {other} is not read")

# ---- 2. adjustments: contrast about the centre, intensity, sharpness does not break the range
_, adj = single("gOCC", ["--map", f"0={RAMP}", "--set", "contrast=2", "--set", "intensity=0.5"], "5", "adj")
if 5 in adj:
    want = np.clip(((expected - 0.5) * 2 + 0.5) * 0.5, 0, 1)
    check(np.abs(adj[5][..., 0] - want).max() <= 2 / 255, "gOCC: contrast 2 then intensity 0.5")
_, blur = single("gOCC", ["--map", f"0={RAMP}", "--set", "sharpness=-0.5"], "5", "blur")
if 5 in blur:
    check(np.isfinite(blur[5]).all() and blur[5].min() >= 0 and blur[5].max() <= 1, "gOCC: a blurred map stays in range")

# Sharpening a flat map leaves it flat up to the map's border: texels beyond it repeat the edge.
GREY = os.path.join(TMP, "grey.png")
Image.new("RGB", (N, N), (128, 128, 128)).save(GREY)
for tag, slot in [("gOCC", 0), ("gTHK", 4)]:
    _, flat = single(tag, ["--map", f"{slot}={GREY}", "--set", "sharpness=1"], "5", f"{tag}_flat")
    if 5 in flat:
        v = flat[5][..., 0]
        check(float(v.max() - v.min()) <= 1e-6,
              f"{tag}: a sharpened flat map spans {float(v.min())}..{float(v.max())}, border included")

# ---- 3. curvature uniforms with and without a curvature map
def uniform(done, name):
    m = re.search(rf"^uniform \d+ {name}=(\S+)$", done.stdout, re.M)
    return [float(x) for x in m.group(1).split(",")] if m else None


done, _ = single("gCUR", ["--print-uniforms"], "5", "cur_none")
check(uniform(done, "uCurveClamp") is None, "gCUR: without a map no pass is drawn")
done, _ = single("gCUR", ["--map", f"1={RAMP}", "--print-uniforms"], "5", "cur_map")
clamp = uniform(done, "uCurveClamp")
check(clamp is not None and abs(clamp[0] - 0.015686275) < 1e-6 and abs(clamp[1] - 1.0159363) < 1e-6,
      f"gCUR: uCurveClamp with a curvature map is {clamp}")
done, _ = single("gCUR", ["--map", f"1={RAMP}", "--map", "0=" + RAMP, "--print-uniforms",
                          "--set", "edgeInt=2"], "5", "cur_edge")
check(uniform(done, "uEdgeIntensity") == [2.0], "gCUR: the stored edge intensity reaches the shader")
# Without a curvature map but reading the occlusion slot, the clamp is the identity.
done, _ = single("gCUR", ["--map", f"0={RAMP}", "--set", "input=0", "--print-uniforms"], "5", "cur_slot0")
check(uniform(done, "uCurveClamp") == [0.0, 1.0], f"gCUR: uCurveClamp without a curvature map is "
      f"{uniform(done, 'uCurveClamp')}")

# The blur prepass (its source texture bound) runs for a sharpness below 0 only; an intensity
# below 0 reaches the shader as 0.
for sharpness, prepass in [(-0.5, True), (0, False), (0.5, False)]:
    done, _ = single("gOCC", ["--map", f"0={RAMP}", "--set", f"sharpness={sharpness}", "--set", "intensity=-1",
                              "--print-uniforms"], "5", f"prepass{sharpness}")
    check((re.search(r"^uniform \d+ tSrc=texture", done.stdout, re.M) is not None) == prepass
          and uniform(done, "uIntensityAO") == [0.0],
          f"gOCC: sharpness {sharpness} runs the prepass: {not prepass}; intensity {uniform(done, 'uIntensityAO')}")

# ---- 4. stored blocks: names, the input slot, the curvature floats
for tag, block in [("gOCC", "gDIR"), ("gCUR", "gDIR"), ("gTHK", "gTHK"), ("gHEI", "gHEI")]:
    fields = run(["fx", "effect", tag, "--fields"]).stdout
    names = re.findall(r"^block (\S+)$", fields, re.M)
    check(names[:3] == ["EfBase", block, "GradMap"], f"{tag}: stored blocks {names[:3]}")
    tags = re.findall(r"^field (\S+) size=", fields.split(f"block {block}")[1].split("block GradMap")[0], re.M)
    want = ["input", "int", "inv", "cont", "cent", "sharp"] + (["edgeInt", "edgeThik", "cavInt", "cavThik"]
                                                              if tag == "gCUR" else [])
    check(tags == want, f"{tag}: fields {tags}")
params = run(["fx", "create", "gCUR"]).stdout
check("param sharpness=" not in params and "param contrast center=" in params.replace('"', ''),
      "gCUR registers no sharpness")
check("param sharpness=" in run(["fx", "create", "gOCC"]).stdout, "gOCC registers sharpness")
_, slot4 = single("gOCC", ["--map", f"4={RAMP}", "--set", "input=4"], "5", "slot4")
if 5 in slot4:
    check(np.abs(slot4[5][..., 0] - expected).max() <= 2 / 255, "gOCC: a stored input 4 reads slot 4")
block = os.path.join(TMP, "cur.blk")
run(["fx", "effect", "gCUR", "--set", "cavThik=0.25", "--set", "input=4", "--write", block])
back = run(["fx", "effect", "gCUR", "--read", block, "--fields"]).stdout
check(re.search(r"^field cavThik size=4 hex=0000803e$", back, re.M) is not None, "gCUR: the cavity thickness round-trips")
check(re.search(r"^field input size=1 hex=04$", back, re.M) is not None, "gCUR: the input slot round-trips")
h = [run(["fx", "effect", "gCUR", "--set", f"{k}", "--hash", "3"]).stdout for k in
     ["edgeInt=1", "edgeInt=1.5", "cavThik=0.5"]]
check(h[0] != h[1] and h[0] != h[2], "gCUR: its floats change the hash")
reset = run(["fx", "effect", "gOCC", "--set", "contrast=3", "--reset", "--fields"]).stdout
check("dirty=1" in reset and re.search(r"^field cont size=4 hex=0000803f$", reset, re.M) is not None,
      "gOCC: Reset Defaults restores contrast 1 and marks the project dirty")

# ---- 5. hostile stored values
_, bad = single("gOCC", ["--map", f"0={RAMP}", "--set", "input=200"], "5", "bad_slot")
if 5 in bad:
    check(np.all(bad[5][..., 0] == 0.0), "gOCC: an input slot beyond the project's is read as no map")
_, nan = single("gOCC", ["--map", f"0={RAMP}", "--set", "cont=nan"], "5", "bad_nan")
if 5 in nan:
    check(np.isfinite(nan[5]).all(), "gOCC: a stored NaN contrast renders finite values")

print("checks failed:" if failures else "all generator checks passed", len(failures))
sys.exit(1 if failures else 0)

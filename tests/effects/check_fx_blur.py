#!/usr/bin/env python3
"""kvtool fx single / fx effect / gui run on the blur effect: the scatter parameters the passes
get (pass counts, sizes, offsets, table entries), the pixel box's rule for "px", pass-through and
constants on both paths, the Normal channel's shaders, a seam between two UV islands placed apart
(one turned 180 degrees) blurred as one surface on the seamless path and kept apart on the plain
one, hostile stored sizes, and the panel.

Usage: check_fx_blur.py KVTOOL (run from the source tree with Debian's Python)."""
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
TMP = tempfile.mkdtemp(prefix="fx_blur_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=120):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def pfm(path):
    with open(path, "rb") as f:
        f.readline()
        w, h = (int(v) for v in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)
    return data[::-1]


def image(name, values):
    path = os.path.join(TMP, name)
    Image.fromarray(np.repeat(np.asarray(values)[..., None], 3, axis=2).astype(np.uint8)).save(path)
    return path


def single(out, *extra, channel=5):
    done = run(["fx", "single", "BLUR", "--channel", str(channel), "-o", os.path.join(TMP, out)] + list(extra))
    same = re.search(rf"^channel c={channel} buffer=(\d+)x(\d+) same=([01])$", done.stdout, re.M)
    draws = re.findall(r"^draw (\d+) shader=(\S+) size=(\d+)x(\d+)", done.stdout, re.M)
    uniforms = {}
    for d, name, value in re.findall(r"^uniform (\d+) (\w+)=(\S+)$", done.stdout, re.M):
        uniforms.setdefault(int(d), {})[name] = value
    result = pfm(os.path.join(TMP, out, f"{channel}.pfm")) if same else None
    return (same.group(3) == "1" if same else None), draws, uniforms, result


def floats(text):
    return [float(v) for v in text.split(",")]


OBJ = os.path.join(TMP, "strip.obj")
# A 2 x 1 strip of two quads sharing the edge x = 1; the halves are two UV islands placed apart,
# the second turned 180 degrees, so the shared edge lies at u = 0.4 in one and u = 0.9 in the other.
with open(OBJ, "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
            "vt 0.1 0.35\nvt 0.4 0.35\nvt 0.4 0.65\nvt 0.1 0.65\nvt 0.9 0.65\nvt 0.6 0.65\nvt 0.6 0.35\nvt 0.9 0.35\n"
            "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 2/5/1 5/6/1 6/7/1\nf 2/5/1 6/7/1 3/8/1\n")

# ---- scatter parameters: (size, width, mesh) -> passes, pass size, sample offset x
cases = [
    ("default at 1024", 1024, 1024, [], None, 2, 512, 1.3 * 0.6 / 1024),
    ("default at 4096", 4096, 16, [], None, 5, 2048, 0.65 * 2 * 1.2 / 4096),
    # a width between two of the table's follows its octave: 3000 lies 0.55 of the way from 2048 to 4096
    ("width 3000 between 2048 and 4096", 3000, 16, [], None, 3, 1500,
     0.65 * 2.5 * (0.85 + 0.35 * np.log2(3000 / 2048)) / 3000),
    ("size 25, plain: tenth entry", 64, 64, [], "25", 5, 32, 6.5 * 2 * 0.09 / 64),
    ("size 25, seamless: ninth entry", 64, 64, ["--mesh", OBJ], "25", 5, 32, 4.5 * 2 * 0.09 / 64),
]
for label, w, h, extra, size, passes, work, offset in cases:
    below = image(f"flat{w}x{h}.png", np.full((h, w), 128))
    sets = ["--set", f"size={size}"] if size else []
    same, draws, uniforms, _ = single(label.replace(" ", "_").replace(",", "").replace(":", ""), "--size",
                                      f"{w}x{h}", "--below", below, "--print-uniforms", *extra, *sets)
    blur = [(int(d), s, int(x)) for d, s, x, _ in draws if s.startswith("effectblurscatter")]
    check(len(blur) == passes, f"{label}: {passes} passes, got {blur}")
    check(all(x == work for _, _, x in blur[:-1]) and blur and blur[-1][2] == w,
          f"{label}: passes at {work} wide, the last at {w}: {blur}")
    got = floats(uniforms.get(blur[0][0], {}).get("uSampleOffset", "0,0")) if blur else [0, 0]
    check(abs(got[0] - offset) <= 1e-6 * offset + 1e-9, f"{label}: uSampleOffset x {offset}, got {got}")
    if label == "default at 1024":
        modes = [uniforms[d].get("uSampleMode") for d, _, _ in blur]
        check(modes == ["1", "0"], f"uSampleMode 1 then 0: {modes}")
        check(abs(got[1] - offset) <= 1e-9, f"uSampleOffset y: {got}")

# A 20 px blur of a sharp edge spreads as far on a 1000-wide map as on a 1024-wide one (it
# moved 6 texels at 1000 against 43 at 1024 while widths off the table sampled at factor 0.02).
spread = {}
for w in (1000, 1024):
    edge = np.zeros((8, w))
    edge[:, w // 2:] = 255
    _, _, _, got = single(f"edge{w}", "--size", f"{w}x8", "--below", image(f"edge{w}.png", edge), "--set", "px=20")
    moved = np.abs(got[4, :, 0] - edge[4] / 255) > 0.05
    spread[w] = int(moved.sum())
check(spread[1024] >= 30 and abs(spread[1000] - spread[1024]) <= 4, f"texels a 20 px blur moves: {spread}")

# "px" 8 on a 2048 project: size 0.78125.
done = run(["fx", "single", "BLUR", "--size", "2048", "--set", "px=8", "--fields", "--below", "0.5,0.5,0.5",
            "-o", os.path.join(TMP, "px")])
field = re.search(r"^field size size=4 hex=([0-9a-f]{8})$", done.stdout, re.M)
check(field and struct.unpack("<f", bytes.fromhex(field.group(1)))[0] == 0.78125, f"px 8 at 2048: {done.stdout[-200:]}")

# ---- pass-through and constants
flat = image("flat256.png", np.full((256, 256), 90))
for label, extra in [("below one pixel", ["--below", flat, "--set", "size=0.1"]),
                     ("a constant input", ["--below", "0.3,0.3,0.3"])]:
    same, _, _, _ = single(label.replace(" ", "_"), "--size", "256", *extra)
    check(same is True, f"{label} comes back: same={same}")
for label, extra in [("plain", ["--set", "scatter=0"]), ("seamless", ["--mesh", OBJ])]:
    _, draws, _, got = single("flat_" + label, "--size", "256", "--below", flat, "--set", "size=4", "--print-uniforms",
                              *extra)
    check(got is not None and np.abs(got[..., 0] * 255 - 90).max() <= 1.0,
          f"a constant stays constant on the {label} path: {None if got is None else np.abs(got[..., 0] * 255 - 90).max()}")
    if label == "seamless":
        check(any(s == "generatescattermask.frag" for _, s, _, _ in draws), f"the seamless path ran: {draws}")
normal = image("normal.png", np.full((256, 256), 128))
_, draws, uniforms, got = single("normal", "--size", "256", "--below", normal, "--mesh", OBJ, "--print-uniforms",
                                 "--set", "size=4", channel=1)
shaders = [s for _, s, _, _ in draws]
check(shaders[1:] and all(s == "effectblurscatternormalsall.frag" for s in shaders[1:]),
      f"the Normal channel uses the normals shaders: {shaders}")
mask_draw = [int(d) for d, s, _, _ in draws if s == "generatescattermask.frag"]
check(mask_draw and uniforms[mask_draw[0]].get("uPaddingNormalMap") == "1", "uPaddingNormalMap 1 on Normal")

# ---- the seam: 1 on the first island's half, 0 on the second's, radius 6 px at 256.
half = np.zeros((256, 256))
half[:, :128] = 255
below = image("half.png", half)
row = 128  # v = 0.5
results = {}
for label, flag in [("seamless", "1"), ("plain", "0")]:
    _, _, _, got = single("seam_" + label, "--size", "256", "--below", below, "--mesh", OBJ, "--set",
                          "size=4.6875", "--set", f"scatter={flag}")
    results[label] = got[..., 0]
a_edge, b_edge = 102.4, 230.4  # the shared edge in each island, in texels
cols_a = np.arange(26, 102)   # texel centres inside the first island (u 0.1 .. 0.4)
cols_b = np.arange(154, 230)  # inside the second (u 0.6 .. 0.9), the seam at its right side
seam = results["seamless"][row]
check(abs(seam[101] - 0.5) <= 0.15 and abs(seam[229] - 0.5) <= 0.15,
      f"at the shared edge both sides near 0.5: {seam[101]:.3f} {seam[229]:.3f}")
for k in range(8):
    total = seam[101 - k] + seam[229 - k]
    check(abs(total - 1.0) <= 0.06, f"equal distances {k + 0.9} px from the seam sum to 1: {total:.3f}")
far_a = cols_a[a_edge - (cols_a + 0.5) > 18]
far_b = cols_b[b_edge - (cols_b + 0.5) > 18]
for label in ("seamless", "plain"):
    got = results[label][row]
    check(np.abs(got[far_a] - 1).max() <= 1 / 255 and np.abs(got[far_b]).max() <= 1 / 255,
          f"{label}: texels more than 3 radii from the seam unchanged")
plain = results["plain"][140:180]
check(np.abs(plain[:, cols_a] - 1).max() <= 2 / 255 and np.abs(plain[:, cols_b]).max() <= 2 / 255,
      f"the plain path keeps each island: {np.abs(plain[:, cols_a] - 1).max()} {np.abs(plain[:, cols_b]).max()}")

# ---- hostile stored sizes: pass-through or the largest radius, never NaN, quickly.
for value, passes_through in [("-1", True), ("nan", True), ("1e30", False)]:
    start = time.time()
    done = run(["fx", "single", "BLUR", "--size", "256", "--channel", "5", "--below", flat, "--mesh", OBJ,
                "--set", f"size={value}", "-o", os.path.join(TMP, "hostile")], timeout=20)
    same = re.search(r"same=([01])", done.stdout)
    got = pfm(os.path.join(TMP, "hostile", "5.pfm"))
    check(time.time() - start < 20 and np.isfinite(got).all(), f"size {value}: finite, in time")
    check(same and (same.group(1) == "1") == passes_through, f"size {value}: same={same and same.group(1)}")

# ---- the hash follows size and seamless
hashes = []
for sets in ([], ["--set", "size=2"], ["--set", "scatter=0"]):
    done = run(["fx", "effect", "BLUR", "--hash", "2"] + sets)
    hashes.append(re.search(r"^hash c=2 (0x[0-9a-f]+)$", done.stdout, re.M).group(1))
check(len(set(hashes)) == 3, f"size and seamless change the hash: {hashes}")

# ---- the panel: the pixel box sets size by the project width, Reset Defaults restores.
script = os.path.join(TMP, "panel.txt")
with open(script, "w") as f:
    f.write("""main 1200 900
add effectpanel b BLUR
print panel b
typeinto "b/Blur Settings/Blur Radius.box" 32
print fx L
print panel b
click "b/Blur Settings/Seamless"
print fx L
rebuild b
click "b/Blur Settings/Reset Defaults"
print fx L
""")
done = run(["gui", "run", script])
panels = re.findall(r"^panel=(.*)$", done.stdout, re.M)
fxs = re.findall(r"^fx=(.*)$", done.stdout, re.M)
import json  # noqa: E402
if len(panels) == 2 and len(fxs) == 3:
    first = {c["name"]: c for c in json.loads(panels[0])["controls"]}
    names = [n.split("/")[-1] for n in first]
    check(names == ["Blur Radius", "Blur Radius.box", "px", "Seamless", "Reset Defaults"], f"the rows: {names}")
    width_px = first["b/Blur Settings/Blur Radius.box"]["value"]
    edited, unticked, reset = (json.loads(text)["fields"] for text in fxs)
    check(unticked["scatter"] == 0, f"Seamless unticked: {unticked}")
    # The box shows floor(0.390625 x 0.005 x W) = W / 512, so 32 px is size 32 x 200 / W.
    check(abs(edited["size"] - 32 * 200 / (width_px * 512)) < 1e-6, f"32 px sets size: {edited} (box {width_px})")
    slider = {c["name"]: c for c in json.loads(panels[1])["controls"]}["b/Blur Settings/Blur Radius"]
    check(abs(slider["value"] - edited["size"]) < 1e-6, f"the slider follows: {slider['value']}")
    check(reset == {"size": 0.390625, "scatter": 1}, f"Reset Defaults: {reset}")
else:
    check(False, f"panel script output: {done.stdout[-400:]}")

shutil.rmtree(TMP, ignore_errors=True)
print("fx blur checks:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)

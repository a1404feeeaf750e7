#!/usr/bin/env python3
"""kvtool fx single and fx effect on the sharpen effect: radius 0 gives the input back, a
constant stays constant, amount 0 is the identity, an edge overshoots on both sides, the pass's
uniforms at 2048 wide, and a stored radius that is not a number reads as 1.

Usage: check_fx_sharpen.py KVTOOL (run from the source tree)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_sharpen_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL, "fx"] + args, capture_output=True, text=True, timeout=120)
    check(done.returncode == expect, f"fx {' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def pfm(path):
    with open(path, "rb") as f:
        kind, size, scale = f.readline().strip(), f.readline().split(), float(f.readline())
        w, h = int(size[0]), int(size[1])
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)
    return data[::-1]


def single(out, *extra):
    done = run(["single", "SHRP", "-o", os.path.join(TMP, out)] + list(extra))
    lines = {int(c): (int(w), int(h), s == "1")
             for c, w, h, s in re.findall(r"^channel c=(\d+) buffer=(\d+)x(\d+) same=([01])$", done.stdout, re.M)}
    return done, lines


def image(name, values):
    path = os.path.join(TMP, name)
    Image.fromarray(np.repeat(values[..., None], 3, axis=2).astype(np.uint8)).save(path)
    return path


flat = image("flat.png", np.full((32, 32), 90))
edge = np.zeros((32, 32))
edge[:, 16:] = 160
edge[:, :16] = 60
edged = image("edge.png", edge)

done, lines = single("r0", "--size", "32", "--below", edged, "--set", "radius=0", "--set", "amount=3")
check(lines.get(2, (0, 0, False))[2], f"radius 0 gives the input back: {lines}")

done, lines = single("flat", "--size", "32", "--below", flat, "--set", "amount=4")
got = pfm(os.path.join(TMP, "flat", "2.pfm"))
check(np.abs(got * 255 - 90).max() <= 1.0, f"a constant stays constant: {got.min() * 255}..{got.max() * 255}")

done, lines = single("a0", "--size", "32", "--below", edged, "--set", "amount=0")
got = pfm(os.path.join(TMP, "a0", "2.pfm"))[..., 0] * 255
check(not lines.get(2, (0, 0, True))[2] and np.abs(got - edge).max() <= 1.0,
      f"amount 0 runs the pass and is the identity: {np.abs(got - edge).max()}")

done, lines = single("edge", "--size", "32", "--below", edged, "--set", "amount=1")
got = pfm(os.path.join(TMP, "edge", "2.pfm"))[..., 0] * 255
row = got[16]
check(row[16] > 160 + 5 and row[15] < 60 - 5, f"the edge overshoots on both sides: {row[13:19]}")
check(np.abs(row[:12] - 60).max() <= 1 and np.abs(row[20:] - 160).max() <= 1, f"far from the edge unchanged: {row}")

big = image("big.png", np.full((2048, 2048), 128))
done, lines = single("big", "--size", "2048", "--below", big, "--print-uniforms")
uniforms = dict(re.findall(r"^uniform 0 (\w+)=(\S+)$", done.stdout, re.M))
check(float(uniforms.get("uRadius", "0")) == 1 / 2048, f"uRadius 1/2048: {uniforms.get('uRadius')}")
check(uniforms.get("uLOD") == "0", f"uLOD 0: {uniforms.get('uLOD')}")
check(re.search(r"^draw 0 shader=effectsharpen.frag size=2048x2048", done.stdout, re.M), "the sharpen pass is drawn")

# A far-out radius reads no further than the target's larger side (its margin was the int that
# the float overflowed to, -2147483648) and leaves the result finite.
done, lines = single("far", "--size", "32x8", "--below", edged, "--set", "radius=3e38", "--print-uniforms")
margin = re.search(r"^draw 0 shader=effectsharpen.frag size=32x8 margin=(-?\d+)$", done.stdout, re.M)
check(margin and margin.group(1) == "32", f"radius 3e38: margin {margin and margin.group(1)}")
check(np.isfinite(pfm(os.path.join(TMP, "far", "2.pfm"))).all(), "radius 3e38: finite")

# Outside the UV islands the input takes the channel's default value before the filter, so two
# below images that differ only there sharpen alike inside the islands (a quad whose UVs cover
# the middle half). Without the islands the same two images differ at the island's border.
OBJ = os.path.join(TMP, "quad.obj")
with open(OBJ, "w") as f:
    f.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0.25 0.25\nvt 0.75 0.25\nvt 0.75 0.75\nvt 0.25 0.75\n"
            "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
inner = np.full((64, 64), 100)
inner[24:40, :] = 200
outside = np.ones((64, 64), bool)
outside[16:48, 16:48] = False
noisy = inner.copy()
noisy[outside] = np.random.default_rng(1).integers(0, 256, outside.sum())
plain_png, noisy_png = image("inner.png", inner), image("noisy.png", noisy)
results = {}
for mesh in (True, False):
    for name, path in (("plain", plain_png), ("noisy", noisy_png)):
        out = f"isl_{name}_{mesh}"
        single(out, "--size", "64", "--below", path, *(["--mesh", OBJ] if mesh else []))
        results[name, mesh] = pfm(os.path.join(TMP, out, "2.pfm"))[16:48, 16:48] * 255
check(np.abs(results["plain", True] - results["noisy", True]).max() == 0,
      f"identical inside the islands: {np.abs(results['plain', True] - results['noisy', True]).max()}")
check(np.abs(results["plain", False] - results["noisy", False]).max() > 5, "without islands the border differs")
# The island is sharpened from its own texels: the flat rows keep 100 up to the island's border
# (the default outside it put a ring of its contrast there, 0 and 255 at radius 4), while the
# band inside it still sharpens.
single("isl_ring", "--size", "64", "--below", plain_png, "--mesh", OBJ, "--set", "radius=4", "--set", "amount=4")
ring = pfm(os.path.join(TMP, "isl_ring", "2.pfm"))[:, :, 0] * 255
flat_rows = np.r_[16:19, 45:48]
check(np.abs(ring[flat_rows, 16:48] - 100).max() <= 1,
      f"flat island rows stay 100 to the border: {ring[flat_rows, 16:48].min():.0f}..{ring[flat_rows, 16:48].max():.0f}")
check(ring[26:38, 16:48].max() > 230 and ring[20:24, 16:48].min() < 60, "the band inside the island is sharpened")

# A stored radius that is not a number reads as the default 1.
blk = os.path.join(TMP, "s.blk")
run(["effect", "SHRP", "--set", "radius=2", "--write", blk])
raw = bytearray(open(blk, "rb").read())
at = raw.find(struct.pack("<f", 2.0), raw.find(b"EfSHRP"))
check(at > 0, "the stored radius is found")
raw[at:at + 4] = struct.pack("<f", float("nan"))
nan = os.path.join(TMP, "nan.blk")
open(nan, "wb").write(bytes(raw))
done = run(["effect", "SHRP", "--read", nan, "--fields"])
rad = re.search(r"^field rad size=4 hex=([0-9a-f]{8})$", done.stdout, re.M)
check(rad is not None and struct.unpack("<f", bytes.fromhex(rad.group(1)))[0] == 1.0,
      f"NaN radius reads as 1: {done.stdout[-300:]}")
done, lines = single("nan", "--size", "32", "--below", edged, "--read", nan)
got = pfm(os.path.join(TMP, "nan", "2.pfm"))
check(np.isfinite(got).all(), "no NaN in the result")

shutil.rmtree(TMP, ignore_errors=True)
print("fx sharpen checks:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)

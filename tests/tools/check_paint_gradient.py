#!/usr/bin/env python3
"""kvtool paint gradient2d: the five modes, scale and invert against the gradient formulas over
texel centres (v = 0 at the first stored row of the PFM, its bottom row), a press without a
drag (start = end) giving black without NaN, and the paint layer's ramp: linear along the drag,
its midpoint moving the half-way point."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_paint_gradient_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
N = 48


def read_pfm(path):
    with open(path, "rb") as f:
        kind = f.readline().strip()
        w, h = (int(v) for v in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    channels = 3 if kind == b"PF" else 1
    return data.reshape(h, w, channels)  # row 0: the first stored (bottom) row


def expected(s, e, mode, scale=1.0, invert=False, intensity=1.0):
    c = (np.arange(N) + 0.5) / N
    u, v = np.meshgrid(c, c)
    s, e = np.array(s), np.array(e)
    d = e - s
    length = np.hypot(*d)
    if length == 0:
        t = np.zeros_like(u)
    else:
        dx, dy = d / length
        ru, rv = u - s[0], v - s[1]
        a = ru * dx + rv * dy
        b = ru * dy - rv * dx
        t = [a, np.hypot(ru, rv), np.abs(a), np.abs(a) + np.abs(b), np.maximum(np.abs(a), np.abs(b))][mode] / length
    t = np.clip(t * scale, 0.0, 1.0)
    if invert:
        t = 1.0 - t
    return t * min(max(intensity, 0.0), 1.0)


def run(name, s, e, mode, *extra):
    out = os.path.join(tmp, name + ".pfm")
    args = [KVTOOL, "paint", "gradient2d", "--size", str(N), "--from", f"{s[0]},{s[1]}", "--to", f"{e[0]},{e[1]}",
            "--mode", str(mode), "-o", out] + list(extra)
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise SystemExit(f"failed: {args}\n{done.stderr}")
    return read_pfm(out)


cases = [("linear", 0, {}), ("radial", 1, {}), ("reflected", 2, {}), ("diamond", 3, {}), ("knurled", 4, {}),
         ("linear_scale2", 0, {"scale": 2.0}), ("radial_invert", 1, {"invert": True}),
         ("diamond_scale2_invert", 3, {"scale": 2.0, "invert": True}), ("knurled_half", 4, {"intensity": 0.5})]
start, end = (0.3, 0.35), (0.7, 0.55)
for name, mode, options in cases:
    extra = []
    if "scale" in options:
        extra += ["--scale", str(options["scale"])]
    if options.get("invert"):
        extra.append("--invert")
    if "intensity" in options:
        extra += ["--intensity", str(options["intensity"])]
    got = run(name, start, end, mode, *extra)
    want = expected(start, end, mode, **options)
    for channel in range(3):
        worst = float(np.max(np.abs(got[:, :, channel] - want)))
        if not worst <= 1e-3:
            problems.append(f"{name}: channel {channel} differs by up to {worst:.5f}")
            break

# start = end: the parameter is 0, so the gradient's black over the black composite, and no NaN.
for mode in range(5):
    got = run(f"press_{mode}", (0.5, 0.5), (0.5, 0.5), mode)
    if not np.all(np.isfinite(got)) or np.max(np.abs(got)) > 1e-6:
        problems.append(f"start = end, mode {mode}: not black")

# The paint layer's own ramp on a 256-texel row from u = 0.1 to 0.9: linear between the ends
# (a least-squares line within 2/255, R^2 above 0.999), and its midpoint at 0.25 moves the 50 %
# point to u = 0.3; the same for Albedo in 8-bit sRGB storage, whose colour ramp blends in sRGB
# and is stored encoded.
u = (np.arange(256) + 0.5) / 256
inside = (u > 0.1) & (u < 0.9)
for albedo in (False, True):
    for midpoint, half in ((None, 0.5), (0.25, 0.3)):
        out = os.path.join(tmp, "ramp.pfm")
        args = [KVTOOL, "paint", "gradient2d", "--size", "256", "--from", "0.1,0.5", "--to", "0.9,0.5", "--mode", "0",
                "-o", out] + (["--midpoint", str(midpoint)] if midpoint is not None else []) + (["--albedo"] if albedo else [])
        what = "%s, midpoint %s" % ("albedo" if albedo else "roughness", midpoint)
        done = subprocess.run(args, capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            problems.append(f"{what}: {done.stderr[-300:]}")
            continue
        row = read_pfm(out)[128, :, 0]
        at = float(np.interp(0.5, row[inside], u[inside]))
        if abs(at - half) > 0.01:
            problems.append(f"{what}: the 50 % point is at u = {at:.4f}, not {half}")
        if midpoint is None:
            line = np.polyval(np.polyfit(u[inside], row[inside], 1), u[inside])
            r2 = 1 - np.sum((row[inside] - line) ** 2) / np.sum((row[inside] - row[inside].mean()) ** 2)
            if r2 <= 0.999 or np.max(np.abs(row[inside] - line)) > 2 / 255:
                problems.append(f"{what}: the ramp is not linear: R^2 {r2:.6f}, worst {np.max(np.abs(row[inside] - line)):.5f}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)

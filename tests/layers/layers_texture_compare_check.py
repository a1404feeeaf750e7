#!/usr/bin/env python3
"""kvtool qc compare on the software Vulkan driver against a numpy port of the comparison:
identical images, random pairs (8-bit RGBA, grey, grey+alpha, masked, with a level image),
16-bit pairs, the size and float-format refusals, an all-zero mask, the GPU histogram on the
same pairs, and the heat image of a pair differing in one texel.

Usage: layers_texture_compare_check.py KVTOOL (run from the source tree)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="qccompare_")
failures = []
rng = np.random.default_rng(148)


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL, "qc", "compare"] + args, capture_output=True, text=True, timeout=120)
    check(done.returncode == expect, f"compare {' '.join(args)[-100:]}: exit {done.returncode} ({done.stderr[-300:]})")
    bins = {int(v): float(x) for v, x in re.findall(r"^bin (\d+)=(\S+)$", done.stdout, re.M)}
    last = re.findall(r"^rms=(\S+) max=(\S+)$", done.stdout, re.M)
    rms, mx = (float(last[-1][0]), float(last[-1][1])) if last else (None, None)
    return bins, rms, mx, done


def save(array, name):
    path = os.path.join(TMP, name + ".png")
    if array.dtype == np.uint16:
        h, w, c = array.shape
        kind = {1: 0, 2: 4, 4: 6}[c]
        raw = b"".join(b"\x00" + array[y].astype(">u2").tobytes() for y in range(h))

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, kind, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    else:
        mode = {1: "L", 2: "LA", 4: "RGBA"}[array.shape[2]]
        Image.fromarray(array[..., 0] if mode == "L" else array, mode).save(path)
    return path


def port(a, b, mask=None, level=None):
    """The comparison: bins by level over the colour components, rms over all components."""
    sixteen = a.dtype == np.uint16
    h, w, g = a.shape
    d = a.astype(np.int64) - b.astype(np.int64)
    take = np.ones((h, w), bool) if mask is None else mask[..., -1] != 0
    total = float((d[take] ** 2).sum())
    sums, counts = np.zeros(256), np.zeros(256)
    if not sixteen:
        lv = a if level is None else level
        for i in range(min(g, 3)):
            np.add.at(sums, lv[..., i][take], d[..., i][take] ** 2)
            np.add.at(counts, lv[..., i][take], 1)
    bins = np.zeros(256)
    bins[counts > 0] = np.sqrt(sums[counts > 0] / counts[counts > 0])
    s = 1 / 256 if sixteen else 1
    gpu_rms = np.sqrt(sums.sum() / counts.sum()) if counts.sum() else -1
    return bins * s, np.sqrt(total / (w * h) * s), (bins * s).max(), gpu_rms


def same_bins(got, want, tolerance, what):
    keys = set(got) | set(int(v) for v in np.nonzero(want)[0])
    worst = max((abs(got.get(v, 0.0) - want[v]) for v in keys), default=0.0)
    check(worst <= tolerance, f"{what}: bins differ by up to {worst:.6f}")


# ---- identical images
a = rng.integers(0, 256, (40, 56, 4), dtype=np.uint8)
bins, rms, mx, _ = run([save(a, "same"), save(a, "same2")])
check(bins == {} and rms == 0 and mx == 0, f"identical: {bins} rms {rms} max {mx}")

# ---- random pairs, CPU and GPU
cases = {}
for name, shape in (("rgba", (48, 64, 4)), ("grey", (64, 40, 1)), ("greyalpha", (32, 48, 2))):
    cases[name] = (rng.integers(0, 256, shape, dtype=np.uint8), rng.integers(0, 256, shape, dtype=np.uint8))
# a second image close to the first, so that low and high levels all hold small errors
base = rng.integers(0, 256, (64, 64, 4), dtype=np.uint8)
cases["near"] = (base, np.clip(base.astype(int) + rng.integers(-6, 7, base.shape), 0, 255).astype(np.uint8))
for name, (x, y) in cases.items():
    pa, pb = save(x, name + "_a"), save(y, name + "_b")
    want_bins, want_rms, want_max, want_gpu_rms = port(x, y)
    bins, rms, mx, _ = run([pa, pb])
    same_bins(bins, want_bins, 1e-4, f"{name} CPU")
    check(rms is not None and abs(rms - want_rms) <= 1e-4 and abs(mx - want_max) <= 1e-4,
          f"{name} CPU: rms {rms} max {mx}, numpy {want_rms:.6f} {want_max:.6f}")
    gbins, grms, gmax, _ = run([pa, pb, "--gpu"])
    same_bins(gbins, want_bins, 1e-3, f"{name} GPU")
    # The GPU's rms counts each colour component as a sample; for grey it is the CPU's figure.
    check(grms is not None and abs(grms - want_gpu_rms) <= 1e-3, f"{name} GPU: rms {grms}, numpy {want_gpu_rms:.6f}")
    if x.shape[2] == 1:
        check(abs(grms - rms) <= 1e-3, f"{name}: GPU rms {grms} against CPU {rms}")

# masked, and with a level image
x, y = cases["rgba"]
mask = rng.integers(0, 2, x.shape[:2] + (1,), dtype=np.uint8) * 255
level = rng.integers(0, 256, x.shape, dtype=np.uint8)
pa, pb, pm, pl = save(x, "rgba_a"), save(y, "rgba_b"), save(mask, "mask"), save(level, "level")
want_bins, want_rms, want_max, _ = port(x, y, mask=mask)
bins, rms, mx, _ = run([pa, pb, "--mask", pm])
same_bins(bins, want_bins, 1e-4, "masked")
check(abs(rms - want_rms) <= 1e-4 and abs(mx - want_max) <= 1e-4, f"masked: rms {rms} numpy {want_rms:.6f}")
want_bins, want_rms, _, _ = port(x, y, level=level)
bins, rms, mx, _ = run([pa, pb, "--level", pl])
same_bins(bins, want_bins, 1e-4, "level image")
check(abs(rms - want_rms) <= 1e-4, f"level image: rms {rms} numpy {want_rms:.6f}")
gbins, _, _, _ = run([pa, pb, "--level", pl, "--gpu"])
same_bins(gbins, want_bins, 1e-3, "level image GPU")
bins, rms, mx, done = run([pa, pb, "--mask", save(np.zeros_like(mask), "nomask")])
check(bins == {} and rms == 0 and "CompareTextures: no texel compared" in done.stderr,
      f"all-zero mask: rms {rms} ({done.stderr[-200:]})")

# ---- 16-bit pairs: no bins, the rms scaled inside the root
for name, shape in (("rgba16", (32, 40, 4)), ("grey16", (40, 32, 1))):
    x = rng.integers(0, 65536, shape, dtype=np.uint16)
    y = rng.integers(0, 65536, shape, dtype=np.uint16)
    _, want_rms, _, _ = port(x, y)
    bins, rms, mx, _ = run([save(x, name + "_a"), save(y, name + "_b")])
    check(bins == {} and mx == 0 and abs(rms - want_rms) <= 1e-3 * want_rms, f"{name}: {bins} rms {rms} numpy {want_rms}")

# ---- refusals
wide, square = save(np.zeros((256, 512, 4), np.uint8), "wide"), save(np.zeros((256, 256, 4), np.uint8), "square")
bins, rms, mx, done = run([wide, square])
check("CompareTextures:  size mismatch (512 x 256) vs (256 x 256)!" in done.stderr and (rms, mx) == (-1, -1),
      f"size mismatch: {done.stdout} {done.stderr[-200:]}")
bins, rms, mx, done = run([square, square, "--format", "2"])
check("TextureCompare:  float textures aren't supported yet" in done.stderr and (rms, mx) == (-1, -1),
      f"float format: {done.stderr[-200:]}")
bins, rms, mx, done = run([save(cases["grey"][0], "g"), square])
check((rms, mx) == (-1, -1) and "mismatch" in done.stderr, f"grey against RGBA: {done.stderr[-200:]}")
run([square, os.path.join(TMP, "missing.png")], expect=1)
run([square], expect=1)
run([square, square, "--format", "99"], expect=1)
run([square, square, "--bogus"], expect=1)

# ---- heat image: one texel differs, in row 0 of the picture
x = rng.integers(0, 100, (24, 32, 4), dtype=np.uint8)
x[..., 3] = 255
y = x.copy()
y[0, 5, :3] = 250
heat = os.path.join(TMP, "heat.png")
run([save(x, "heat_a"), save(y, "heat_b"), "--heat", heat])
picture = np.asarray(Image.open(heat).convert("RGB")).astype(int)
check(picture.shape == (24, 32, 3), f"heat size {picture.shape}")
white = np.zeros(picture.shape[:2], bool)
white[0, 5] = True
check((picture[white] == 255).all() and (picture[~white] == 0).all(),
      f"heat: texel {picture[0, 5]}, others up to {picture[~white].max()}; white at {np.argwhere(picture.sum(-1) > 0)[:3]}")

shutil.rmtree(TMP, ignore_errors=True)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("texture comparison checks passed")

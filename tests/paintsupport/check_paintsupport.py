#!/usr/bin/env python3
"""kvtool paint convert / readback / pad on the software Vulkan driver.

Convert: a 64 x 64 gradient with red top rows and a blue mark near the bottom left into every
target format: the shader line's flags and seeds (the generator's first two draws; 0,0 for the
copy), R16 into a PSD of 16 bits (psd-tools) holding red x 257, RG8 into a PNG that equals the
red channel and is not upside down. Read-back: BC4 with and without --keep, a render target's own
format, a cube map's six layers (its first face the picture). Padding: two UV islands of a quad
mesh, every island texel painted its own colour: inside texels keep their bytes, every texel
within 4 texels of an island takes the nearest island texel (scipy's distance transform), the
table's coverage is the islands after 0 passes and the islands grown by the passes after 4, and a
destination without the render-target flag stays untouched. Bad input exits 1 and writes nothing.
Images in files are top row first; the texel of file row y shows v = 1 - (y + 0.5) / N."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile

import numpy as np
import OpenImageIO as oiio
from PIL import Image
from psd_tools import PSDImage
from scipy import ndimage

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_paintsupport_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)


def path(name):
    return os.path.join(tmp, name)


def run(*args):
    result = subprocess.run([KVTOOL, "paint", *args, "--validate"], capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def check(condition, message):
    if not condition:
        problems.append(message)
    return condition


def read16(name):
    image = oiio.ImageInput.open(path(name))
    pixels = image.read_image(format="uint16")
    image.close()
    return np.asarray(pixels).astype(np.int64)


# ---- Conversion ----
N = 64
picture = np.zeros((N, N, 4), np.uint8)
picture[..., 0] = (np.arange(N) * 4)[None, :]
picture[..., 1] = (np.arange(N) * 4)[:, None]
picture[..., 2] = 90
picture[..., 3] = 255
picture[:8, :, 0] = 255
picture[:8, :, 1] = 0
picture[48:52, 4:10] = (0, 0, 255, 255)
Image.fromarray(picture, "RGBA").save(path("in.png"))
red = picture[..., 0].astype(int)

FLAGS = {  # format: u16In u16Out multiIn multiOut
    14: "u16In=0 u16Out=1 multiIn=1 multiOut=0",
    15: "u16In=0 u16Out=0 multiIn=1 multiOut=0",
    13: "u16In=0 u16Out=0 multiIn=1 multiOut=0",
    1: "u16In=0 u16Out=1 multiIn=1 multiOut=1",
    16: "u16In=0 u16Out=1 multiIn=1 multiOut=0",
}
for fmt, flags in FLAGS.items():
    for rt in ([], ["--rt-source"]):
        rc, out, err = run("convert", path("in.png"), "--format", str(fmt), *rt, "-o", path("c%d.png" % fmt))
        lines = out.splitlines()
        want = "convert shader=convert %s seed=0.000580,0.117783" % flags
        check(rc == 0 and lines[:1] == [want], "convert %d %s: %r %r" % (fmt, rt, out, err))
        check(lines[1:] == ["wrote %s 64x64 bits=8" % path("c%d.png" % fmt)], "convert %d wrote: %r" % (fmt, out))
rc, out, err = run("convert", path("in.png"), "--format", "0", "-o", path("c0.png"))
check(rc == 0 and out.startswith("convert shader=copy u16In=0 u16Out=0 multiIn=0 multiOut=0 seed=0.000000,0.000000\n"),
      "copy: %r %r" % (out, err))
check(np.array_equal(np.array(Image.open(path("c0.png")).convert("RGBA")), picture), "the copy changed the picture")
# One- and two-channel targets are written as the grey of their first channel, rows unflipped.
for fmt in (15, 13, 14):
    grey = np.array(Image.open(path("c%d.png" % fmt)).convert("RGB")).astype(int)
    check(np.abs(grey[..., 0] - red).max() <= 1 and np.abs(grey[..., 1] - red).max() <= 1,
          "format %d: not the red channel (max difference %d)" % (fmt, np.abs(grey[..., 0] - red).max()))
# R16 into a PSD: 16 bits, red x 257 (the channel is replicated into grey).
rc, out, err = run("convert", path("in.png"), "--format", "14", "-o", path("c14.psd"))
check(rc == 0 and out.endswith("bits=16\n"), "psd: %r %r" % (out, err))
psd = PSDImage.open(path("c14.psd"))
check(psd.depth == 16, "psd depth %d" % psd.depth)
psd16 = read16("c14.psd")
check(np.abs(psd16[..., 0] - red * 257).max() <= 1, "psd values differ from red x 257 by %d" % np.abs(psd16[..., 0] - red * 257).max())

# Failures: an unknown format, a missing file, a writer that refuses; nothing half written.
with open(path("keep.xyz"), "wb") as f:
    f.write(b"old bytes")
for args, text in (
    (("convert", path("in.png"), "--format", "7", "-o", path("x.png")), "--format takes"),
    (("convert", path("missing.png"), "--format", "14", "-o", path("x.png")), "missing.png"),
    (("convert", path("in.png"), "--format", "14", "-o", path("keep.xyz")), "cannot write"),
    (("convert", path("in.png"), "--format", "14", "-o", path("no/such/folder/x.png")), "cannot write"),
    (("readback", path("in.png"), "--format", "9", "--rt", "1", "-o", path("x.png")), "render target"),
    (("readback", path("in.png"), "--format", "22", "-o", path("x.png")), "--format takes"),
):
    rc, out, err = run(*args)
    check(rc == 1 and text in err, "%s: exit %d, %r" % (" ".join(args[:4]), rc, err))
check(not os.path.exists(path("x.png")), "a refused run wrote x.png")
check(open(path("keep.xyz"), "rb").read() == b"old bytes", "a refused save changed the older file")

# ---- Read-back ----
for args, want in (
    (("--format", "9", "--keep"), "readback 64x64 format=13 layers=1"),
    (("--format", "9"), "readback 64x64 format=0 layers=1"),
    (("--format", "10", "--keep"), "readback 64x64 format=15 layers=1"),
    (("--format", "15", "--rt", "1"), "readback 64x64 format=15 layers=1"),
    (("--format", "1", "--rt", "1"), "readback 64x64 format=1 layers=1"),
    (("--format", "0", "--cube"), "readback 64x64 format=0 layers=6"),
    (("--format", "0", "--cube", "--rt", "1"), "readback 64x64 format=0 layers=6"),
):
    rc, out, err = run("readback", path("in.png"), *args, "-o", path("r.png"))
    check(rc == 0 and out == want + "\n", "readback %s: %r %r" % (" ".join(args), out, err))
    back = np.array(Image.open(path("r.png")).convert("RGB")).astype(int)
    # Block formats lose a little; every read-back is the picture the right way up.
    check(np.abs(back[..., 0] - red).max() <= 8, "readback %s: not the picture's red" % " ".join(args))

# ---- Padding ----
S = 32
OBJ = path("islands.obj")
with open(OBJ, "w") as f:
    f.write("""v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 2 0 0
v 3 0 0
v 3 1 0
v 2 1 0
vt 0.125 0.125
vt 0.375 0.125
vt 0.375 0.625
vt 0.125 0.625
vt 0.5625 0.5
vt 0.875 0.5
vt 0.875 0.8125
vt 0.5625 0.8125
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
f 1/1/1 3/3/1 4/4/1
f 5/5/1 6/6/1 7/7/1
f 5/5/1 7/7/1 8/8/1
""")
u = (np.arange(S) + 0.5) / S
v = 1 - (np.arange(S) + 0.5) / S
U, V = np.meshgrid(u, v)
island = ((U > 0.125) & (U < 0.375) & (V > 0.125) & (V < 0.625)) | ((U > 0.5625) & (U < 0.875) & (V > 0.5) & (V < 0.8125))
ys, xs = np.nonzero(island)
paint = np.zeros((S, S, 4), np.uint8)
paint[..., 3] = 255
paint[ys, xs, 0] = xs * 7 + 10
paint[ys, xs, 1] = ys * 7 + 10
paint[ys, xs, 2] = 200
Image.fromarray(paint, "RGBA").save(path("paint.png"))

rc, out, err = run("pad", OBJ, "--size", str(S), "--smear", "4", "--image", path("paint.png"), "--lut", path("lut4.png"),
                   "-o", path("pad4.png"))
check(rc == 0 and out == "lut 32x32 passes=4\npad=1\n", "pad 4: %r %r" % (out, err))
padded = np.array(Image.open(path("pad4.png")).convert("RGBA")).astype(int)
check(np.array_equal(padded[island], paint[island].astype(int)), "island texels changed")
distance, (ny, nx) = ndimage.distance_transform_edt(~island, return_indices=True)
near = ~island & (distance <= 4)
covered = padded[..., 2] == 200
check(covered[near].all(), "%d texels within 4 of an island were not padded" % (~covered[near]).sum())
fy, fx = np.nonzero(near & covered)
sx = (padded[fy, fx, 0] - 10) // 7
sy = (padded[fy, fx, 1] - 10) // 7
check(island[sy, sx].all(), "padded texels repeat texels outside the islands")
taken = np.hypot(sx - fx, sy - fy)
check(np.abs(taken - distance[fy, fx]).max() < 1e-6, "a padded texel is not its nearest island texel's (off by %.3f)"
      % np.abs(taken - distance[fy, fx]).max())
far = ndimage.binary_dilation(island, structure=np.ones((3, 3)), iterations=4)
check((padded[~far] == paint[~far]).all(), "texels beyond 4 passes changed")
lut4 = read16("lut4.png")
check(np.array_equal(lut4[..., 2] > 16384, far) and np.array_equal(lut4[..., 2] > 49152, island),
      "the table after 4 passes is not the islands grown by 4")

rc, out, err = run("pad", OBJ, "--size", str(S), "--smear", "0", "--image", path("paint.png"), "--lut", path("lut0.png"),
                   "-o", path("pad0.png"))
check(rc == 0 and out == "lut 32x32 passes=0\npad=1\n", "pad 0: %r %r" % (out, err))
lut0 = read16("lut0.png")
check(np.array_equal(lut0[..., 2] > 32768, island), "the geometry pass does not cover exactly the islands")
# A covered texel holds its own centre's coordinate (x + 0.5) / N, (y' + 0.5) / N from the first row.
gy, gx = np.nonzero(island)
check(np.abs(lut0[gy, gx, 0] / 65535 - (gx + 0.5) / S).max() < 1e-4 and
      np.abs(lut0[gy, gx, 1] / 65535 - (S - 1 - gy + 0.5) / S).max() < 1e-4, "the table's coordinates are off")
check(np.array_equal(np.array(Image.open(path("pad0.png")).convert("RGBA")), paint), "0 passes changed the paint")

rc, out, err = run("pad", OBJ, "--size", str(S), "--smear", "4", "--image", path("paint.png"), "--dst-plain",
                   "-o", path("plain.png"))
check(rc == 0 and out.endswith("pad=0\n") and
      "LayerPaintSupport::padTexture dst texture needs to be a render target" in err, "dst-plain: %r %r" % (out, err))
check(np.array_equal(np.array(Image.open(path("plain.png")).convert("RGBA")), paint), "the plain destination changed")
for size in ("0", "20000"):
    rc, out, err = run("pad", OBJ, "--size", size, "--smear", "1", "--image", path("paint.png"), "-o", path("bad.png"))
    check(rc == 1 and "padding table %sx%s is not supported" % (size, size) in err, "size %s: %r" % (size, err))
check(not os.path.exists(path("bad.png")), "a refused pad wrote its output")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint support passes: ok")

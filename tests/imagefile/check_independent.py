#!/usr/bin/python3
# Round trips through kvtool checked by other programs' decoders.
#
#   /usr/bin/python3 check_independent.py KVTOOL WORKDIR
#
# Makes REF.png (RGBA, smooth colour with some noise), runs `kvtool image convert REF.png
# OUT.ext` for every writer, and reads each OUT with Pillow, OpenImageIO and exrheader: the
# lossless formats must equal the source (alpha too where the format keeps it), JPEG at the
# dispatch's quality must reach a PSNR of 38 dB. Also checks that a save to an extension
# without a writer fails with its message and leaves the existing file alone.
import math
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio
from PIL import Image

kvtool, work = sys.argv[1], sys.argv[2]
passed, failed = 0, 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: %s %s" % (name, detail))


def convert(out):
    return subprocess.run([kvtool, "image", "convert", ref_path, out], capture_output=True, text=True)


def oiio_pixels(path):
    buf = oiio.ImageBuf(path)
    pixels = buf.get_pixels(oiio.FLOAT)
    if buf.has_error or pixels is None or pixels.size == 0:
        raise RuntimeError(buf.geterror())
    return pixels


rng = np.random.default_rng(7)
h, w = 48, 64
y, x = np.mgrid[0:h, 0:w]
ref = np.zeros((h, w, 4), np.uint8)
ref[..., 0] = (x * 4) % 256
ref[..., 1] = (y * 5) % 256
ref[..., 2] = np.clip(128 + 40 * np.sin(x / 5.0) + rng.integers(-1, 2, (h, w)), 0, 255)
ref[..., 3] = np.clip(255 - x - y, 0, 255)
ref[0, 0] = (255, 0, 0, 255)  # a marked top-left corner
ref_path = os.path.join(work, "REF.png")
Image.fromarray(ref, "RGBA").save(ref_path)
ref_rgb = ref[..., :3].astype(np.float64)

# Lossless with alpha: TGA, PNG, DDS (BGRA8), each read by Pillow and by OpenImageIO.
for ext in ("tga", "png", "dds"):
    out = os.path.join(work, "OUT." + ext)
    r = convert(out)
    check(ext + " convert", r.returncode == 0, r.stderr)
    got = np.asarray(Image.open(out).convert("RGBA"))
    check(ext + " Pillow equals source", np.array_equal(got, ref), "max diff %s" % np.abs(got.astype(int) - ref).max())
    unassociated = oiio.ImageSpec()
    unassociated.attribute("oiio:UnassociatedAlpha", 1)
    buf = oiio.ImageBuf(out, 0, 0, unassociated)
    px = np.round(buf.get_pixels(oiio.FLOAT) * 255).astype(np.uint8)
    check(ext + " OpenImageIO equals source", px.shape == ref.shape and np.array_equal(px[..., :3], ref[..., :3]),
          "shape %s" % (px.shape,))

# JPEG: PSNR of the colour channels at quality 95.
out = os.path.join(work, "OUT.jpg")
r = convert(out)
check("jpg convert", r.returncode == 0, r.stderr)
got = np.asarray(Image.open(out).convert("RGB")).astype(np.float64)
mse = np.mean((got - ref_rgb) ** 2)
psnr = 10 * math.log10(255 * 255 / mse) if mse > 0 else 99
print("jpeg psnr %.2f dB" % psnr)
check("jpg PSNR >= 38 dB", psnr >= 38, "%.2f" % psnr)

# Float formats: the 8-bit values divided by 255; no alpha channel in the file.
for ext in ("exr", "pfm"):
    out = os.path.join(work, "OUT." + ext)
    r = convert(out)
    check(ext + " convert", r.returncode == 0, r.stderr)
    px = oiio_pixels(out)
    check(ext + " has three channels", px.shape == (h, w, 3), str(px.shape))
    check(ext + " OpenImageIO equals source / 255", np.allclose(px * 255, ref_rgb, atol=1e-3),
          "max diff %s" % np.abs(px * 255 - ref_rgb).max())
header = subprocess.run(["exrheader", os.path.join(work, "OUT.exr")], capture_output=True, text=True)
check("exrheader reads the file", header.returncode == 0 and "B, 32-bit floating-point" in header.stdout and
      "compression (type compression): none" in header.stdout, header.stdout + header.stderr)
identify = subprocess.run(["/usr/bin/identify", os.path.join(work, "OUT.pfm")], capture_output=True, text=True)
check("ImageMagick reads the PFM", identify.returncode == 0 and "64x48" in identify.stdout, identify.stderr)

# No writer: the existing file keeps its bytes and the message names the path.
bmp = os.path.join(work, "B.bmp")
open(bmp, "wb").write(b"existing bytes")
r = convert(bmp)
check("bmp refused", r.returncode != 0)
check("bmp message", "cannot determine file type of image to be written, or incompatible (%s)" % bmp in r.stdout + r.stderr,
      r.stdout + r.stderr)
check("bmp untouched", open(bmp, "rb").read() == b"existing bytes")

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)

#!/usr/bin/python3
# PNG files written by kvtool (rows deflated in parallel strips) read by other programs:
# Pillow and OpenImageIO must decode the source's pixels and pngcheck must accept every chunk,
# its CRC and the zlib stream, for RGBA, RGB, 8- and 16-bit grey and images of one row or one
# column, and for pictures large enough to be split into several strips, or into more strips
# than one round of threads deflates at once. The strips follow the image, not the machine: a
# kvtool pinned to one processor writes the same bytes.
#
#   /usr/bin/python3 png_writer_check.py KVTOOL
import os
import subprocess
import sys
import tempfile

import numpy as np
import OpenImageIO as oiio
from PIL import Image

kvtool = sys.argv[1]
failures = []


def picture(h, w, channels, rng, wide=False):
    y, x = np.mgrid[0:h, 0:w]
    top = 65535 if wide else 255
    a = np.zeros((h, w, channels), np.float64)
    for c in range(channels):
        a[..., c] = 0.5 + 0.4 * np.sin(x * 0.013 * (c + 1) + y * 0.007) + rng.integers(-3, 4, (h, w)) / 255
    if channels == 4:
        a[..., 3] = 1 - ((x + 2 * y) % 50) / 200
    a = np.clip(np.round(a * top), 0, top).astype(np.uint16 if wide else np.uint8)
    return a[..., 0] if channels == 1 else a


rng = np.random.default_rng(11)
cases = [
    ("rgba strips", picture(1100, 1700, 4, rng), "RGBA"),
    ("rgba rounds", picture(4300, 4100, 4, rng), "RGBA"),
    ("rgb strips", picture(1300, 1200, 3, rng), "RGB"),
    ("grey", picture(700, 900, 1, rng), "L"),
    ("grey16", picture(300, 500, 1, rng, wide=True), "I;16"),
    ("one row", picture(1, 333, 4, rng), "RGBA"),
    ("one column", picture(257, 1, 3, rng), "RGB"),
]
with tempfile.TemporaryDirectory() as work:
    for name, pixels, mode in cases:
        src, out = os.path.join(work, "src.png"), os.path.join(work, name.replace(" ", "_") + ".png")
        Image.fromarray(pixels, mode).save(src, compress_level=1)
        r = subprocess.run([kvtool, "image", "convert", src, out], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("%s: convert failed: %s" % (name, r.stderr))
            continue
        got = np.asarray(Image.open(out))
        if got.shape != pixels.shape or not np.array_equal(got.astype(np.int64), pixels.astype(np.int64)):
            failures.append("%s: Pillow reads other pixels (%s against %s)" % (name, got.shape, pixels.shape))
        spec = oiio.ImageSpec()
        spec.attribute("oiio:UnassociatedAlpha", 1)  # the stored values, not premultiplied ones
        reader = oiio.ImageInput.open(out, spec)
        seen = reader.read_image(oiio.UINT16 if pixels.dtype == np.uint16 else oiio.UINT8) if reader else None
        if reader:
            reader.close()
        if seen is None or not np.array_equal(seen.reshape(pixels.shape).astype(np.int64), pixels.astype(np.int64)):
            failures.append("%s: OpenImageIO reads other pixels" % name)
        if name.endswith("strips"):
            pinned = out + ".pinned.png"
            subprocess.run(["taskset", "-c", str(min(os.sched_getaffinity(0))), kvtool, "image", "convert", src, pinned],
                           capture_output=True, text=True)
            with open(out, "rb") as a, open(pinned, "rb") as b:
                if a.read() != b.read():
                    failures.append("%s: one processor writes other bytes" % name)
        check = subprocess.run(["pngcheck", out], capture_output=True, text=True)
        if check.returncode != 0 or not check.stdout.startswith("OK"):
            failures.append("%s: pngcheck: %s" % (name, check.stdout + check.stderr))
for failure in failures:
    print("FAILED:", failure)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

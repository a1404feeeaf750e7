"""kvtool gui sample-texture: a 4 x 4 PFM and a 4 x 4 PNG written here, read back by the
sampler's one-texel GPU read at every texel centre (v counted from the bottom row, as textures
hold images): the PFM's floats within 1e-6, the PNG's bytes over 255, and with --srgb their sRGB
decode. Alpha reads 1.

Usage: check_sampler_texel.py KVTOOL"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()


def srgb_to_linear(x):
    return x / 12.92 if x <= 0.04045 else ((x + 0.055) / 1.055) ** 2.4


def sample(path, u, v, *flags):
    result = subprocess.run([KVTOOL, "gui", "sample-texture", path, "%.9g" % u, "%.9g" % v, *flags],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0 or not result.stdout.startswith("color="):
        c.check(False, "sample-texture %s %g %g %r: exit %d: %s" % (path, u, v, flags, result.returncode, result.stderr))
        return None
    return [float(x) for x in result.stdout.strip().split("=")[1].split()]


with tempfile.TemporaryDirectory() as top:
    rng = np.random.default_rng(82)
    floats = rng.uniform(-0.5, 3.0, size=(4, 4, 3)).astype(np.float32)  # rows top first
    with open(f"{top}/t.pfm", "wb") as f:
        f.write(b"PF\n4 4\n-1.0\n")  # little endian, rows bottom first
        f.write(floats[::-1].astype("<f4").tobytes())
    bytes_ = rng.integers(0, 256, size=(4, 4, 3)).astype(np.uint8)
    Image.fromarray(bytes_).save(f"{top}/t.png")
    for row in range(4):
        for column in range(4):
            u, v = (column + 0.5) / 4, (3 - row + 0.5) / 4
            got = sample(f"{top}/t.pfm", u, v)
            want = [float(x) for x in floats[row, column]] + [1.0]
            c.check(got is not None and all(abs(g - w) <= 1e-6 for g, w in zip(got, want)),
                    "PFM texel (%d, %d): %r, wanted %r" % (column, row, got, want))
            got = sample(f"{top}/t.png", u, v)
            want = [b / 255 for b in bytes_[row, column]] + [1.0]
            c.check(got is not None and all(abs(g - w) <= 1e-6 for g, w in zip(got, want)),
                    "PNG texel (%d, %d): %r, wanted %r" % (column, row, got, want))
            got = sample(f"{top}/t.png", u, v, "--srgb")
            want = [srgb_to_linear(b / 255) for b in bytes_[row, column]] + [1.0]
            # The texture unit decodes sRGB; the software driver's decode is a fitted curve,
            # within 1.3e-3 of the exact one (a third of an 8-bit level).
            c.check(got is not None and all(abs(g - w) <= 2e-3 for g, w in zip(got, want)),
                    "sRGB PNG texel (%d, %d): %r, wanted %r" % (column, row, got, want))
    result = subprocess.run([KVTOOL, "gui", "sample-texture", f"{top}/missing.png", "0.5", "0.5"],
                            capture_output=True, text=True, timeout=60)
    c.check(result.returncode == 1 and "cannot load" in result.stderr, "a missing file: %d %r" % (result.returncode,
                                                                                             result.stderr))

sys.exit(c.finish())

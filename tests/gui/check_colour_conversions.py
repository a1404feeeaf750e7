"""kvtool gui color: the shared sRGB curves against their formulas evaluated in double precision
here (unclamped, over -0.5..2), and the HSV conversions against Python's colorsys.

Usage: check_colour_conversions.py KVTOOL"""
import colorsys
import os
import random
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()


def kv(*args):
    result = subprocess.run([KVTOOL, "gui", "color"] + [str(a) for a in args], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


# The thresholds and slopes are float constants compared with and multiplied by float inputs;
# the powers are evaluated in double precision.
F = np.float32


def srgb_to_linear(x):
    return float(F(x) * F(0.07739938)) if F(x) <= F(0.04045) else ((x + 0.055) / 1.055) ** 2.4


def linear_to_srgb(x):
    return float(F(x) * F(12.92)) if F(x) <= F(0.0031308) else 1.055 * x ** (1 / 2.4) - 0.055


# 1000 float32 inputs over -0.5..2, the curves' knees included.
inputs = np.float32(np.linspace(-0.5, 2.0, 996)).tolist() + [0.04045, 0.0031308, 0.0, 1.0]
inputs = [float(np.float32(x)) for x in inputs]
for op, formula in (("srgb2lin", srgb_to_linear), ("lin2srgb", linear_to_srgb)):
    code, out, err = kv(op, *["%.9g" % x for x in inputs])
    got = [float(line) for line in out.split()]
    c.check(code == 0 and len(got) == len(inputs), "%s: exit %d, %d values: %s" % (op, code, len(got), err))
    bad = []
    for x, g in zip(inputs, got):
        want = float(np.float32(formula(x)))
        if abs(g - want) > abs(float(np.spacing(np.float32(want)))):
            bad.append((x, g, want))
    c.check(not bad, "%s differs from the formula: %r" % (op, bad[:5]))

# HSV: hue in degrees.
rng = random.Random(7)
cases = [(0.0, 0.0, 0.0), (0.5, 0.5, 0.5), (1.0, 0.0, 0.0), (0.2, 0.4, 0.9), (0.9, 0.9, 0.1)]
cases += [(rng.random(), rng.random(), rng.random()) for _ in range(8)]
for r, g, b in cases:
    code, out, _ = kv("rgb2hsv", "%.9g" % r, "%.9g" % g, "%.9g" % b)
    got = [float(v) for v in out.strip().split("=")[1].split()] if code == 0 else None
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    c.check(got is not None and abs(got[0] - 360 * h) < 1e-6 * 360 and abs(got[1] - s) < 1e-6
            and abs(got[2] - v) < 1e-6, "rgb2hsv %r: %r vs %r" % ((r, g, b), got, (360 * h, s, v)))
    code, out, _ = kv("hsv2rgb", "%.9g" % (360 * h), "%.9g" % s, "%.9g" % v)
    got = [float(x) for x in out.strip().split("=")[1].split()] if code == 0 else None
    want = colorsys.hsv_to_rgb(h, s, v)
    c.check(got is not None and max(abs(a - b) for a, b in zip(got, want)) < 1e-6,
            "hsv2rgb of %r: %r vs %r" % ((r, g, b), got, want))
# Grey gives hue 0 and saturation 0; a hue past 360 is taken as 360 (red).
c.check(kv("rgb2hsv", 0.3, 0.3, 0.3)[1].strip() == "hsv=0 0 0.300000012", "grey: %r" % kv("rgb2hsv", 0.3, 0.3, 0.3)[1])
code, out, _ = kv("hsv2rgb", 400, 1, 1)
c.check(out.strip() == "rgb=1 0 0", "hue 400 is clamped to 360: %r" % out)
code, out, _ = kv("hsv2rgb", 400, 0.5, 0.8)
want = colorsys.hsv_to_rgb(1.0, 0.5, 0.8)
got = [float(x) for x in out.strip().split("=")[1].split()]
c.check(max(abs(a - b) for a, b in zip(got, want)) < 1e-6, "hue 400 at s 0.5: %r vs %r" % (got, want))
# Bad input is an error, not a crash.
for args in (("hsv2rgb", 1, 2), ("srgb2lin",), ("lin2srgb", "x"), ("mix", 1)):
    code, _, err = kv(*args)
    c.check(code == 1 and err.startswith("kvtool: "), "%r: exit %d %r" % (args, code, err))
sys.exit(c.finish())

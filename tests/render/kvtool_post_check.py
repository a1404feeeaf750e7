#!/usr/bin/python3
"""kvtool render post against numpy models of the post pass, all runs under the validation layer.

Pictures: the tone and grading formulas on a ramp and a colour chart written here (float output
within 0.5 %, PNG within 1/255 of the sRGB-encoded model); bloom off, on and its spread; the
processed region; shader rebuilds and the dither counter; the vignette; the grain streams
recomputed here (the standard 32-bit Mersenne twister with the rejection rule, the 214013 /
2531011 congruential generator); dirt counts and reproducible grain; the clarity filter on flat
and textured images, the mean brightness of render-like pictures, the background beside a bright
highlight, and at the sizes 1 x 1 and 1920 x 1080; render scene --post mapping its frame as the
preset says.

usage: kvtool_post_check.py KVTOOL
"""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from objmodels import uv_sphere_obj  # noqa: E402
from pfm import read_pfm  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvpost")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
REC709 = np.array([0.2126, 0.7152, 0.0722])


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def write_pfm(path, rgb):
    h, w, _ = rgb.shape
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h))
        f.write(np.ascontiguousarray(rgb[::-1], dtype="<f4").tobytes())


def post(inp, out, *args):
    cmd = [KVTOOL, "render", "post", inp, "-o", out, "--validate"] + [str(a) for a in args]
    result = kvtoolserver.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool failed: %s\n%s" % (" ".join(cmd), result.stderr[-3000:]))
    lines = result.stdout.splitlines()
    check(lines and lines[-1].startswith("posted="), "last line of %s: %r" % (args, lines[-1:]))
    return lines


def srgb_encode(c):
    c = np.clip(c, 0.0, 1.0)
    return np.where(c <= 0.0031308, 12.92 * c, 1.055 * np.power(c, 1 / 2.4) - 0.055)


def srgb_decode(s):
    return np.where(s <= 0.04045, s / 12.92, np.power((np.maximum(s, 0) + 0.055) / 1.055, 2.4))


def half(values):
    return values.astype(np.float16).astype(np.float64)


# ---- test images ----

def ramp_and_chart():
    """A 128 x 64 image: the top half a horizontal HDR ramp 0..4 in three tints, the bottom half a
    chart of 8 x 2 colour patches."""
    ramp = np.linspace(0.0, 4.0, 128)
    top = np.stack([ramp, ramp * 0.6, ramp * 0.25], axis=-1)[None].repeat(32, 0)
    colours = np.array([[0.8, 0.1, 0.1], [0.1, 0.8, 0.1], [0.1, 0.1, 0.8], [0.9, 0.9, 0.1], [0.1, 0.9, 0.9],
                        [0.9, 0.1, 0.9], [0.5, 0.5, 0.5], [0.02, 0.03, 0.05], [2.0, 1.0, 0.5], [0.3, 0.2, 0.1],
                        [0.18, 0.18, 0.18], [1.5, 1.5, 1.5], [0.05, 0.4, 0.7], [0.7, 0.4, 0.05], [0.0, 0.0, 0.0],
                        [0.25, 0.5, 0.75]])
    bottom = np.zeros((32, 128, 3))
    for i, colour in enumerate(colours):
        row, column = divmod(i, 8)
        bottom[row * 16:(row + 1) * 16, column * 16:(column + 1) * 16] = colour
    return np.concatenate([top, bottom], axis=0)


def model(c, brightness=(1, 1, 1, 1), contrast=(1, 1, 1, 1), bias=(1, 1, 1, 0.5), saturation=(1, 1, 1, 1),
          tone=0, lut=None):
    b, k, d, s = (np.array(v, dtype=np.float64) for v in (brightness, contrast, bias, saturation))
    scale = b[3] * b[:3] * k[3] * k[:3]
    offset = d[3] * d[:3] * (1 - k[3] * k[:3]) * b[3] * b[:3]
    c = c * scale + offset
    luma = (c * REC709).sum(-1, keepdims=True)
    c = luma + (c - luma) * (s[3] * s[:3])
    if tone == 1:
        c = np.maximum(c, 0) / (1 + np.maximum(c, 0))
    elif tone == 2:
        x = np.maximum(0.0, c - 0.004)
        c = srgb_decode(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06))
    elif tone == 3:
        c = np.maximum(c, 0)
        c = np.clip(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0, 1)
    if lut is not None:
        # The table holds sRGB bytes per entry; the texture decodes them and filters linearly
        # between entry centres at the linear value x 255.
        table = srgb_decode(lut / 255.0)
        position = np.clip(c, 0, 1) * 255.0
        low = np.floor(position).astype(int).clip(0, 255)
        high = (low + 1).clip(0, 255)
        f = position - low
        c = np.stack([table[low[..., i], i] * (1 - f[..., i]) + table[high[..., i], i] * f[..., i] for i in range(3)],
                     axis=-1)
    return c


def compare(name, expected, pfm_path, png_path):
    got = read_pfm(pfm_path, np.float64)
    error = np.abs(got - expected)
    limit = 0.005 * np.abs(expected) + 2e-4
    check((error <= limit).all(), "%s: float output off by %.5g (at %s)" %
          (name, error.max(), np.unravel_index(np.argmax(error - limit), error.shape)))
    png = np.asarray(Image.open(png_path).convert("RGB")).astype(np.int64)
    want = np.round(srgb_encode(expected) * 255).astype(np.int64)
    check(np.abs(png - want).max() <= 1, "%s: PNG off by %d/255" % (name, np.abs(png - want).max()))


def grading_and_tone_maps():
    image = ramp_and_chart()
    inp = os.path.join(TMP, "chart.pfm")
    write_pfm(inp, image)
    source = half(image)
    curve = os.path.join(TMP, "curve.qxpost")
    with open(curve, "w") as f:
        f.write("*colorCurve @Spline h 0 0 0 h 0.5 0.7 0 h 1 1 0 @EndSpline\r\n"
                "*colorCurveRed @Spline h 0 0.1 0 h 1 0.9 0 @EndSpline\r\n")
    lut_text = subprocess.run([KVTOOL, "render", "effect", curve, "--lut"], capture_output=True, text=True).stdout
    lut_rows = np.array([[int(v) for v in line.split()] for line in lut_text.splitlines()])
    lut = lut_rows[:, [3, 2, 1]].astype(np.float64)  # the lines are "I B G R A"
    cases = [("brightness", ["--set", "brightness=2,1,1,1"], dict(brightness=(2, 1, 1, 1))),
             ("contrast", ["--set", "contrast=1,1,1,1.2"], dict(contrast=(1, 1, 1, 1.2))),
             ("saturation", ["--set", "saturation=1,1,1,0.5"], dict(saturation=(1, 1, 1, 0.5))),
             ("reinhard", ["--set", "toneMap=1"], dict(tone=1)),
             ("hejl", ["--set", "toneMap=2"], dict(tone=2)),
             ("aces", ["--set", "toneMap=3"], dict(tone=3)),
             ("curves", ["--preset", curve, "--set", "toneMap=1"], dict(tone=1, lut=lut))]
    # An exposure typed far past its slider: every tone map takes the lit pixels to white.
    cases += [("%s at exposure 1e30" % name, ["--set", "toneMap=%d" % tone, "--set", "brightness=1,1,1,1e30"],
               dict(tone=tone, brightness=(1, 1, 1, 1e30))) for tone, name in ((1, "reinhard"), (2, "hejl"), (3, "aces"))]
    for name, args, params in cases:
        pfm = os.path.join(TMP, name + ".pfm")
        png = os.path.join(TMP, name + ".png")
        post(inp, pfm, *args)
        post(inp, png, *args)
        compare(name, model(source, **params), pfm, png)
    # Highlights, midtones and shadows typed far past their sliders give a picture, never NaN.
    for setting in ("shadows=200", "shadows=-200", "highlights=9", "highlights=200", "highlights=-200",
                    "midtones=-600", "midtones=600"):
        pfm = os.path.join(TMP, "extreme.pfm")
        post(inp, pfm, "--set", setting)
        got = read_pfm(pfm, np.float64)
        check(np.isfinite(got).all() and (got >= 0).all(), "%s: %d pixels not finite, lowest %g"
              % (setting, np.sum(~np.isfinite(got)), np.nanmin(got)))
    # Settings whose product leaves the float range (an exposure of 3e38, an exposure and a
    # contrast of 1e20, a bloom of 3e38, a grain of 1e30) give numbers, the lit pixels the
    # largest: they were infinities, and NaN where one met 0 or another of the other sign.
    for settings in (["brightness=1,1,1,3e38"], ["brightness=1,1,1,1e20", "contrast=1,1,1,1e20"],
                     ["bloomColor=1,1,1,3e38"], ["filmGrainMode=1", "filmGrainIntensity=1e30"]):
        pfm = os.path.join(TMP, "overflow.pfm")
        post(inp, pfm, *sum((["--set", setting] for setting in settings), []))
        got = read_pfm(pfm, np.float64)
        check(np.isfinite(got).all() and got.max() >= 1e37, "%s: %d values not finite, largest %g"
              % (" ".join(settings), np.sum(~np.isfinite(got)), np.nanmax(np.where(np.isfinite(got), got, np.nan))))


# ---- bloom, region, rebuilds, dither, vignette ----

def config_lines(lines):
    return [dict(item.split("=", 1) for item in line.split()) for line in lines if line.startswith("frame=")]


def bloom_region_rebuild_dither_vignette():
    image = ramp_and_chart()
    inp = os.path.join(TMP, "chart.pfm")
    write_pfm(inp, image)
    plain = os.path.join(TMP, "plain.pfm")
    post(inp, plain)
    for name, value in (("brightness0", "1,1,1,0"), ("blacktint", "0,0,0,3")):
        out = os.path.join(TMP, name + ".pfm")
        config = config_lines(post(inp, out, "--set", "bloomColor=" + value, "--print-config"))
        check("BLOOM" not in config[0]["defines"], "%s: BLOOM defined" % name)
        check(open(out, "rb").read() == open(plain, "rb").read(), "%s: output differs from no bloom" % name)

    # One bright texel in a 128 x 128 black image: the blur spans 2 x bloomSize x H.
    point = np.zeros((128, 128, 3))
    point[64, 64] = 1000.0
    inp_point = os.path.join(TMP, "point.pfm")
    write_pfm(inp_point, point)
    out = os.path.join(TMP, "bloom.pfm")
    config = config_lines(post(inp_point, out, "--set", "bloomColor=1,1,1,1", "--set", "bloomSize=0.125",
                               "--print-config"))
    check("BLOOM" in config[0]["defines"], "bloom on: BLOOM not defined")
    spread = read_pfm(out, np.float64)[..., 1] - half(point)[..., 1]
    for axis, profile in (("x", spread[64]), ("y", spread[:, 64])):
        profile = np.maximum(profile, 0)
        positions = np.arange(128)
        mean = (profile * positions).sum() / profile.sum()
        width = 6 * np.sqrt((profile * (positions - mean) ** 2).sum() / profile.sum())
        check(abs(width - 32) <= 8, "bloom spread along %s: %.1f texels, expected about 32" % (axis, width))
        check(abs(mean - 64) <= 1.5, "bloom centre along %s: %.1f" % (axis, mean))

    # Region 0.5: the outer quarters are the input, the inner half the centre half processed.
    out = os.path.join(TMP, "region.pfm")
    post(inp, out, "--region", "0.5,0.5", "--set", "brightness=2,1,1,1")
    got = read_pfm(out, np.float64)
    source = half(image)
    same = dict(rtol=0.005, atol=2e-4)
    check(np.allclose(got[:, :32], source[:, :32], **same) and np.allclose(got[:, 96:], source[:, 96:], **same) and
          np.allclose(got[:16], source[:16], **same) and np.allclose(got[48:], source[48:], **same),
          "region: outer quarters changed")
    inner = source[16:48, 32:96] * np.array([2.0, 1.0, 1.0])
    check(np.allclose(got[16:48, 32:96], inner, rtol=0.005, atol=2e-4), "region: inner half is not processed")

    # A switch changed at frame 2 rebuilds once.
    lines = post(inp, os.path.join(TMP, "rebuild.png"), "--frames", "4", "--change", "2:sharpen=0.5",
                 "--print-config")
    rebuilt = [c["rebuilt"] for c in config_lines(lines)]
    check(rebuilt == ["0", "0", "1", "0"], "rebuilds per frame: %s" % rebuilt)

    # Dither: consecutive frames differ; tone map 7 (no tone map, another key) rebuilds and the
    # counter starts again, so frame 2 equals frame 0.
    smooth = np.linspace(0.0, 0.2, 256)[None].repeat(64, 0)
    inp_smooth = os.path.join(TMP, "smooth.pfm")
    write_pfm(inp_smooth, np.stack([smooth] * 3, axis=-1))
    lines = post(inp_smooth, os.path.join(TMP, "dither%d.png"), "--dither", "--frames", "3", "--change",
                 "2:toneMap=7", "--print-config")
    check([c["rebuilt"] for c in config_lines(lines)] == ["1", "0", "1"], "dither rebuilds: %s" % lines)
    frames = [np.asarray(Image.open(os.path.join(TMP, "dither%d.png" % k))).astype(int) for k in range(3)]
    check((frames[0] != frames[1]).any(), "dither: frames 0 and 1 are equal")
    check((frames[0] == frames[2]).all(), "dither: the counter did not restart after the rebuild")
    want = np.round(srgb_encode(half(np.stack([smooth] * 3, axis=-1))) * 255)
    check(np.abs(frames[0][..., :3] - want).max() <= 1, "dither: more than one step from the picture")

    # Vignette: corners darker, the centre as it was.
    grey = np.full((64, 96, 3), 0.5)
    inp_grey = os.path.join(TMP, "grey.pfm")
    write_pfm(inp_grey, grey)
    out = os.path.join(TMP, "vignette.pfm")
    post(inp_grey, out, "--set", "vignette=0,0,0,0.5")
    got = read_pfm(out, np.float64)
    check(np.allclose(got[31:33, 47:49], 0.5, rtol=0.01), "vignette: centre changed to %s" % got[32, 48])
    for y, x in ((0, 0), (0, 95), (63, 0), (63, 95)):
        check((got[y, x] < 0.4).all(), "vignette: corner (%d, %d) is %s" % (y, x, got[y, x]))


# ---- grain streams ----

class MT19937:
    def __init__(self, seed):
        self.state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            prev = self.state[-1]
            self.state.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def next(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.state[i] & 0x80000000) | (self.state[(i + 1) % 624] & 0x7FFFFFFF)
                self.state[i] = self.state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y


def shuffle(seed):
    table = list(range(128))
    mt = MT19937(seed)
    m = 0xFFFFFFFF
    for k in range(1, 128):
        v = mt.next()
        while v // (k + 1) >= m // (k + 1) and m % (k + 1) != k:
            v = mt.next()
        j = v % (k + 1)
        table[k], table[j] = table[j], table[k]
    return table


class LCG:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def step(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return self.state

    def unit(self):
        return np.float32(self.step() >> 16) / np.float32(65536)

    def draw64(self):
        s1, s2, s3, s4 = self.step(), self.step(), self.step(), self.step()
        return (((s1 & 0xFFFF0000) | (s2 >> 16)) << 32) | (s3 & 0xFFFF0000) | (s4 >> 16)


def grain_model(seed, density):
    lcg = LCG(seed)
    f = int(np.float32(density) * np.float32(0.75))
    count = int(np.float32(density)) + lcg.draw64() % (2 * f + 1) - f
    count = min(max(count, 0), 87)
    r1, r2, r3, r4 = (lcg.unit() for _ in range(4))
    tx = (np.float32(32) * r2 - np.float32(16)) * r1
    ty = (np.float32(32) * r4 - np.float32(16)) * r3
    k = lcg.draw64() % 5
    cos, sin = [1, 0, -1, 0, 1][k], [0, 1, 0, -1, 0][k]
    transform = [cos, sin, 0, 0, -sin, cos, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1]
    return count, transform


def grain_lines(lines):
    out = {}
    for line in lines:
        for key in ("dirt", "shuffle", "transform"):
            if line.startswith(key + "="):
                out.setdefault(key, []).append(line.split("=", 1)[1])
    return out


def grain_streams():
    check(MT19937(5489).next() == 3499211612, "the check's own MT19937 is wrong")
    inp = os.path.join(TMP, "grey.pfm")
    write_pfm(inp, np.full((64, 96, 3), 0.5))
    counts15 = []
    for seed in (1, 2, 77, 123456, 4000000000):
        lines = post(inp, os.path.join(TMP, "grain.png"), "--set", "filmGrainMode=1", "--set",
                     "filmGrainSeed=%d" % seed, "--set", "filmGrainDirtIntensity=1", "--print-grain")
        got = grain_lines(lines)
        check([int(v) for v in got["shuffle"][0].split(",")] == shuffle(seed), "shuffle of seed %d" % seed)
        count, transform = grain_model(seed, 15)
        counts15.append(int(got["dirt"][0]))
        check(int(got["dirt"][0]) == count, "dirt count of seed %d: %s, expected %d" % (seed, got["dirt"], count))
        values = [float(v) for v in got["transform"][0].split(",")]
        check(np.allclose(values, transform, atol=1e-5), "grain transform of seed %d: %s, expected %s" %
              (seed, values, transform))
    check(all(4 <= c <= 26 for c in counts15), "dirt counts at density 15: %s" % counts15)
    for seed in range(1, 40):
        count, _ = grain_model(seed, 200)
        check(count <= 87, "count model at density 200")
    lines = post(inp, os.path.join(TMP, "grain.png"), "--set", "filmGrainMode=1", "--set", "filmGrainDirtDensity=200",
                 "--set", "filmGrainSeed=9", "--print-grain")
    check(int(grain_lines(lines)["dirt"][0]) == min(grain_model(9, 200)[0], 87) <= 87, "dirt at density 200")
    # Grain off: no dirt.
    lines = post(inp, os.path.join(TMP, "nograin.png"), "--print-grain")
    check(grain_lines(lines)["dirt"] == ["0"], "dirt without grain: %s" % grain_lines(lines)["dirt"])

    pictures = []
    for name, seed in (("a", 7), ("b", 7), ("c", 8)):
        out = os.path.join(TMP, "seed_%s.png" % name)
        post(inp, out, "--set", "filmGrainMode=1", "--set", "filmGrainSeed=%d" % seed, "--set",
             "filmGrainDirtIntensity=1", "--set", "filmGrainDirtSize=1")
        pictures.append(open(out, "rb").read())
    check(pictures[0] == pictures[1], "one seed gives different PNGs")
    check(pictures[0] != pictures[2], "two seeds give the same PNG")
    plain = np.asarray(Image.open(os.path.join(TMP, "nograin.png"))).astype(int)
    grained = np.asarray(Image.open(os.path.join(TMP, "seed_a.png"))).astype(int)
    check(np.abs(grained - plain).max() > 3, "grain and dirt leave the picture unchanged")


# ---- clarity ----

def luma(rgb):
    return (rgb * REC709).sum(-1)


def high_pass_energy(y):
    blurred = (np.roll(y, 1, 0) + np.roll(y, -1, 0) + np.roll(y, 1, 1) + np.roll(y, -1, 1) + 4 * y) / 8
    return ((y - blurred)[2:-2, 2:-2] ** 2).mean()


def clarity():
    flat = np.full((48, 80, 3), [0.4, 0.3, 0.2])
    inp = os.path.join(TMP, "flat.pfm")
    write_pfm(inp, flat)
    png = os.path.join(TMP, "flat.png")
    post(inp, png, "--set", "clarity=0.5")
    got = np.asarray(Image.open(png).convert("RGB")).astype(int)
    want = np.round(srgb_encode(half(flat)) * 255).astype(int)
    check(np.abs(got - want).max() <= 1, "clarity: a flat image is off by %d/255" % np.abs(got - want).max())

    rng = np.random.default_rng(3)
    y, x = np.mgrid[0:128, 0:160]
    base = 0.3 + 0.15 * np.sin(x / 9.0) * np.cos(y / 13.0) + 0.05 * rng.standard_normal((128, 160))
    textured = np.clip(base, 0.02, None)[..., None] * np.array([1.0, 0.9, 0.7])
    inp = os.path.join(TMP, "textured.pfm")
    write_pfm(inp, textured)
    before, after = os.path.join(TMP, "tex0.pfm"), os.path.join(TMP, "tex1.pfm")
    post(inp, before)
    post(inp, after, "--set", "clarity=0.5")
    y0, y1 = luma(read_pfm(before, np.float64)), luma(read_pfm(after, np.float64))
    check(np.isfinite(y1).all(), "clarity wrote non-finite values")
    check(high_pass_energy(y1) > 1.2 * high_pass_energy(y0),
          "clarity 0.5: high-pass energy %.4g -> %.4g" % (high_pass_energy(y0), high_pass_energy(y1)))
    check(abs(y1.mean() / y0.mean() - 1) < 0.02, "clarity 0.5: mean luminance %.4g -> %.4g" % (y0.mean(), y1.mean()))

    # Pictures like renders, a lit ball (peak 1.7) on a grey background, in the middle and off
    # it: the mean luminance stays within 2 %.
    yy, xx = np.mgrid[0:128, 0:160]
    for centre_x, amount in ((80, 0.5), (40, 1.0), (120, 0.5)):
        r = np.hypot(xx - centre_x, yy - 64) / 40
        shade = np.clip((xx - centre_x + 50) / 80, 0, 1)
        ball = np.where(r < 1, 0.2 + 1.5 * np.sqrt(np.clip(1 - r * r, 0, 1)) * shade, 0.2)
        inp = os.path.join(TMP, "ball.pfm")
        write_pfm(inp, ball[..., None] * np.array([1.0, 0.95, 0.9]))
        post(inp, before)
        post(inp, after, "--set", "clarity=%g" % amount)
        y0, y1 = luma(read_pfm(before, np.float64)), luma(read_pfm(after, np.float64))
        check(abs(y1.mean() / y0.mean() - 1) < 0.02, "clarity %g, a ball at x=%d: mean luminance %.4g -> %.4g"
              % (amount, centre_x, y0.mean(), y1.mean()))

    # A small sun of 20000 on a striped grey background: around it clarity changes the
    # background by less than 0.02 in exact arithmetic (a numpy model of the filter), and the
    # sun itself passes through. Half-float pyramids holding the whole highlight left blocks of
    # black and of 8 around it.
    yy, xx = np.mgrid[0:64, 0:96]
    picture = np.repeat((0.3 + 0.05 * np.sin(xx / 2.0))[..., None], 3, axis=2)
    sun = np.hypot(xx - 48, yy - 32) < 2.5
    picture[sun] = 20000.0
    inp = os.path.join(TMP, "sun.pfm")
    write_pfm(inp, picture)
    post(inp, before)
    post(inp, after, "--set", "clarity=0.5")
    y0, y1 = luma(read_pfm(before, np.float64)), luma(read_pfm(after, np.float64))
    worst = np.abs(y1 - y0)[~sun].max()
    check(worst < 0.03, "clarity beside a highlight of 20000 changes the background by %.3g" % worst)
    check(np.abs(y1[sun] / y0[sun] - 1).max() < 0.01, "clarity changes a highlight of 20000 to %s" % y1[sun].min())

    # A NaN pixel is taken as black: nothing else becomes non-finite (clarity and bloom on).
    broken = textured.copy()
    broken[40, 50] = np.nan
    broken[10, 10] = np.inf
    inp = os.path.join(TMP, "broken.pfm")
    write_pfm(inp, broken)
    out = os.path.join(TMP, "broken_out.pfm")
    post(inp, out, "--set", "clarity=0.5", "--set", "bloomColor=1,1,1,1")
    got = read_pfm(out, np.float64)
    check(np.isfinite(got).all(), "non-finite input spread: %d bad values" % (~np.isfinite(got)).sum())

    for w, h in ((1, 1), (1920, 1080)):
        image = np.full((h, w, 3), 0.25)
        image[h // 2, w // 2] = 2.0
        inp = os.path.join(TMP, "size.pfm")
        write_pfm(inp, image)
        out = os.path.join(TMP, "size_out.pfm")
        post(inp, out, "--set", "clarity=0.5")
        check(np.isfinite(read_pfm(out, np.float64)).all(), "clarity at %dx%d wrote non-finite values" % (w, h))


# ---- render scene --post ----

def sphere_scene():
    obj = os.path.join(TMP, "sphere.obj")
    with open(obj, "w") as f:
        f.write(uv_sphere_obj("Ball", 16, 32))
    material = os.path.join(TMP, "ball.mat")
    with open(material, "w") as f:
        f.write("@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.9 0.6 0.3\n@End\n")
    script = os.path.join(TMP, "scene.txt")
    with open(script, "w") as f:
        f.write("new\nmesh S %s\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 0\nset Sun rotation -40 30 0\n"
                % obj)
    return script, material


def scene_post():
    script, material = sphere_scene()
    preset = os.path.join(TMP, "reinhard.qxpost")
    with open(preset, "w") as f:
        f.write("toneMap 1\r\nbrightness 1 1 1 4\r\n")
    common = ["--size", "64x64", "--material", "Ball=" + material, "--look-at", "0,0,5,0,0,0", "--set", "projection=1",
              "--set", "orthoHeight=3", "--validate"]
    results = []
    for out, extra in (("scene.pfm", []), ("scene_post.png", ["--post", preset])):
        path = os.path.join(TMP, out)
        r = subprocess.run([KVTOOL, "render", "scene", script, "-o", path] + common + extra, capture_output=True,
                           text=True)
        check(r.returncode == 0, "render scene %s: %s" % (extra, r.stderr[-2000:]))
        results.append(path)
    if FAILURES:
        return
    frame = read_pfm(results[0], np.float64)
    png = np.asarray(Image.open(results[1]).convert("RGB")).astype(np.int64)
    want = np.round(srgb_encode(model(frame, brightness=(1, 1, 1, 4), tone=1)) * 255).astype(np.int64)
    # Both stand upright: the frame file read top row first, the picture as written.
    off = np.abs(png - want).max()
    check(off <= 1, "render scene --post: off by %d/255" % off)
    check(png.max() > 100, "render scene --post: the sphere is not lit")


def main():
    grading_and_tone_maps()
    bloom_region_rebuild_dither_vignette()
    grain_streams()
    clarity()
    scene_post()
    if FAILURES:
        print("%d failures" % len(FAILURES))
        sys.exit(1)
    print("all post checks passed")


if __name__ == "__main__":
    main()

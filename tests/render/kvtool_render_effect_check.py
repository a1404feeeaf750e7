#!/usr/bin/python3
"""kvtool render effect against an independent model of the post-effect text form and lookups.

The default text is rebuilt here byte for byte (29 CRLF lines, numbers as C's "%g" of the
32-bit value); reading cases come from hand-written files; the curve lookups are computed with
numpy from the sRGB encoding of each entry and the cubic through the given y and y''.

usage: kvtool_render_effect_check.py KVTOOL
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kveffect")


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def effect(text, *flags):
    path = os.path.join(TMP, "effect.qxpost")
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))
    result = subprocess.run([KVTOOL, "render", "effect", path, "--validate"] + list(flags), capture_output=True)
    if result.returncode != 0:
        raise SystemExit("kvtool render effect failed:\n" + result.stderr.decode()[-3000:])
    return result.stdout, result.stderr.decode()


def g(value):
    return "%g" % float(np.float32(value))


IDENTITY = "@Spline h 0 0 0 h 1 1 0 @EndSpline"


def default_lines(seed):
    return [("toneMap", "0"), ("brightness", "1 1 1 1"), ("contrast", "1 1 1 1"), ("bias", "1 1 1 0.5"),
            ("saturation", "1 1 1 1"), ("sharpen", "0"), ("sharpenLimit", g(0.23)), ("bloomColor", "1 1 1 0"),
            ("bloomSize", g(0.0625)), ("vignette", "0 0 0 0"), ("vignetteCurve", "0"), ("filmGrainMode", "0"),
            ("filmGrainPreview", "0"), ("filmGrainIntensity", g(0.2)), ("filmGrainTilingMode", "0"),
            ("filmGrainDirtIntensity", "0"), ("filmGrainDirtDensity", "15"), ("filmGrainDirtSize", "0.25"),
            ("filmGrainSeed", str(seed)), ("barrel", "0"), ("chromaticAberration", "-1 0 1 0"),
            ("highlights", "0"), ("shadows", "0"), ("midtones", "0"), ("clarity", "0"),
            ("*colorCurve", IDENTITY), ("*colorCurveRed", IDENTITY), ("*colorCurveGreen", IDENTITY),
            ("*colorCurveBlue", IDENTITY)]


def render_text(lines):
    return "".join("%s %s\r\n" % pair for pair in lines).encode("ascii")


def seed_of(out):
    for line in out.decode().split("\r\n"):
        if line.startswith("filmGrainSeed "):
            return int(line.split()[1])
    return None


def check_text():
    out, _ = effect("")
    seed = seed_of(out)
    check(seed is not None and out == render_text(default_lines(seed)), "the default text byte for byte:\n%r" % out)
    check(out.count(b"\r\n") == 29 and out.endswith(b"\r\n"), "29 CRLF lines")

    # Values written back in the C form; unknown words skipped; keys in any order, the last wins.
    text = ("clarity 0.125 mystery 3 4 toneMap 1 toneMap 3\nbrightness 2 0.5 1e-05 -0.75\n"
            "filmGrainSeed 4000000000 filmGrainPreview 1 sharpenLimit 1.5e+07 "
            "*colorCurveGreen @Spline h 0 0.1 0.5 h 0.5 0.6 -1 h 1 0.9 0 @EndSpline barrel -0.3")
    out, _ = effect(text)
    lines = dict(default_lines(4000000000))
    lines.update({"clarity": g(0.125), "toneMap": "3", "brightness": "2 0.5 1e-05 -0.75", "filmGrainPreview": "1",
                  "sharpenLimit": g(1.5e7), "barrel": g(-0.3),
                  "*colorCurveGreen": "@Spline h 0 0.1 0.5 h 0.5 0.6 -1 h 1 0.9 0 @EndSpline"})
    expected = render_text([(key, lines[key]) for key, _ in default_lines(0)])
    check(out == expected, "values read and written back:\n%r\nexpected\n%r" % (out, expected))

    # A bool that does not read stops the reading with a warning naming its key.
    out, err = effect("sharpen 0.5 filmGrainPreview 2 toneMap 2")
    got = dict(line.split(" ", 1) for line in out.decode().split("\r\n") if line)
    check(got["sharpen"] == "0.5" and got["toneMap"] == "0" and got["filmGrainPreview"] == "0",
          "reading stops at a value that does not read: %s" % got)
    check("filmGrainPreview" in err and "PostEffect::fromString" in err, "the warning names the key: %r" % err[-300:])


def spline(points, x):
    """The cubic through points (x, y, y'') holding its end values outside."""
    xs = [p[0] for p in points]
    if x <= xs[0]:
        return np.float32(points[0][1])
    if x >= xs[-1]:
        return np.float32(points[-1][1])
    i = next(k for k in range(1, len(points)) if xs[k] > x)
    (x0, y0, d0), (x1, y1, d1) = points[i - 1], points[i]
    f = np.float32
    h = f(x1) - f(x0)
    t = (f(x) - f(x0)) / h
    s = f(1) - t
    return ((s * s * s - s) * f(d0) + (t * t * t - t) * f(d1)) * h * h / f(6) + s * f(y0) + t * f(y1)


def model_lut(master, red, green, blue):
    rows = []
    for i in range(256):
        v = np.float32(i) / np.float32(255)
        s = np.float32(12.92) * v if v <= np.float32(0.0031308) else np.float32(
            1.055 * math.pow(float(v), 0.4166666666666667) - 0.055)
        ys = [min(max(float(spline(master, float(spline(c, float(s))))), 0.0), 1.0) for c in (red, green, blue)]
        rows.append(ys)
    return np.array(rows)


def lut_lines(out):
    return np.array([[float(v) for v in line.split()] for line in out.decode().splitlines()])


def check_luts():
    ident = [(0, 0, 0), (1, 1, 0)]
    out, _ = effect("", "--lut")
    table = lut_lines(out)
    check(table.shape == (256, 5), "256 entries")
    check([tuple(table[i, 1:]) for i in (0, 1, 128, 255)] == [(0, 0, 0, 0), (12, 12, 12, 0), (188, 188, 188, 0),
                                                           (255, 255, 255, 0)],
          "default entries 0, 1, 128, 255: %s" % [tuple(table[i, 1:]) for i in (0, 1, 128, 255)])
    out, _ = effect("", "--grain-lut")
    grain = lut_lines(out)
    check(tuple(grain[0, 1:]) == (127, 127, 127, 0) and tuple(grain[255, 1:]) == (255, 255, 255, 0),
          "the grain response maps 0 to 127 and 255 to 255: %s %s" % (grain[0], grain[255]))

    # A three-point master and a two-point red curve with given second derivatives.
    master = [(0, 0.05, 0), (0.4, 0.55, -2.5), (1, 0.95, 0)]
    red = [(0, 0.2, 0.8), (1, 0.8, -0.4)]
    text = ("*colorCurve @Spline %s @EndSpline\r\n*colorCurveRed @Spline %s @EndSpline\r\n" %
            (" ".join("h %g %g %g" % p for p in master), " ".join("h %g %g %g" % p for p in red)))
    model = model_lut(master, red, ident, ident)
    out, _ = effect(text, "--lut")
    table = lut_lines(out)
    expected_bytes = np.floor(model * np.float32(255.9))
    got_bgr = table[:, 1:4][:, ::-1]
    check(np.all(np.abs(got_bgr - expected_bytes) <= 1) and np.all(table[:, 4] == 0),
          "8-bit lookup of a three-point curve within one step: worst %s" % np.abs(got_bgr - expected_bytes).max())
    out, _ = effect(text, "--lut-float")
    table = lut_lines(out)
    check(np.all(np.abs(table[:, 1:4] - model) <= 1e-6) and np.all(table[:, 4] == 0),
          "float lookup within 1e-6: worst %s" % np.abs(table[:, 1:4] - model).max())


def check_derived():
    cases = [("", (1, 1, 1)), ("highlights 0.5 shadows 1 midtones 2", (0.9375, 0.5, 2 ** -0.5)),
             ("highlights -1 shadows -2 midtones -4", (2, 4, 2))]
    for text, (hl, sh, mt) in cases:
        out, _ = effect(text, "--derived")
        got = dict(item.split("=", 1) for item in out.decode().split())
        values = (float(got["highlights"]), float(got["shadows"]), float(got["midtones"]))
        check(np.allclose(values, (hl, sh, mt), rtol=1e-6), "%r derived %s" % (text, values))
        check(got["grain"] == "none", "no grain texture without a grain mode")


def main():
    check_text()
    check_luts()
    check_derived()
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        sys.exit(1)
    print("render effect checks passed")


main()

#!/usr/bin/python3
"""kvtool render effect against an independent model of the post-effect text form and lookups.

The default text is rebuilt here byte for byte (29 CRLF lines, numbers as C's "%g" of the
32-bit value); reading cases come from hand-written files; the curve lookups are computed with
numpy from the sRGB encoding of each entry and the cubic through the given y and y''. The frame
backing's listing is compared with the objects each kind of frame must have.

usage: kvtool_render_check.py KVTOOL
"""
import atexit
import shutil
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kveffect")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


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
    for text, grain in (("filmGrainMode 1 filmGrainTilingMode 2", "data/texture/grain/film_grain_coarse.zpic"),
                        ("filmGrainMode 2", "data/texture/grain/digital_grain_fine.zpic"),
                        ("filmGrainMode 1 filmGrainTilingMode 3", "none"), ("filmGrainMode 3", "none")):
        out, _ = effect(text, "--derived")
        got = dict(item.split("=", 1) for item in out.decode().split())
        check(got["grain"] == grain, "%r: grain %s, expected %s" % (text, got["grain"], grain))


# ---- render sh ----

BASIS = np.array([0.28209478, 0.4886025, 0.4886025, 0.4886025, 1.0925485, 1.0925485, 0.31539157, 1.0925485,
                  0.54627424])


def write_cube_dds(path, faces):
    """A float RGBA cube DDS (DX10 header); faces[f] is (rows top to bottom, columns, 4)."""
    n = faces[0].shape[1]
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<IIIIIII", header, 4, 124, 0x1 | 0x2 | 0x4 | 0x1000, faces[0].shape[0], n, 0, 0, 1)
    struct.pack_into("<II4s", header, 76, 32, 0x4, b"DX10")
    struct.pack_into("<II", header, 108, 0x1000 | 0x8, 0x200 | 0xFC00)
    extra = struct.pack("<IIIII", 2, 3, 0x4, 1, 0)
    with open(path, "wb") as f:
        f.write(bytes(header) + extra + b"".join(np.ascontiguousarray(face, dtype="<f4").tobytes() for face in faces))


def directions(n):
    """Per face the unit directions and weights of every texel, indexed by file row (top first)."""
    result = []
    for face in range(6):
        rows = []
        for r in range(n):
            j = n - 1 - r  # the image keeps row 0 at the bottom
            v = (j + 0.5) * 2 / n - 1
            u = (np.arange(n) + 0.5) * 2 / n - 1
            one = np.ones(n)
            d = {0: (one, -v * one, -u), 1: (-one, -v * one, u), 2: (u, one, v * one), 3: (u, -one, -v * one),
                 4: (u, -v * one, one), 5: (-u, -v * one, -one)}[face]
            rows.append(np.stack(d, axis=-1))
        result.append(np.array(rows))
    return result


def model_sh(faces, clamp=None):
    n = faces[0].shape[1]
    sums = np.zeros((9, 4))
    total = 0.0
    for face, dirs in zip(faces, directions(n)):
        d2 = (dirs ** 2).sum(axis=-1)
        w = 4.0 / d2 ** 1.5
        x, y, z = np.moveaxis(dirs / np.sqrt(d2)[..., None], -1, 0)
        basis = np.stack([np.ones_like(x), y, z, x, x * y, y * z, 3 * z * z - 1, x * z, x * x - y * y]) * \
            BASIS[:, None, None]
        colour = np.where(np.isfinite(face), face, 0.0)
        if clamp is not None:
            colour = np.minimum(colour, clamp)
        sums += np.einsum("krc,rcq->kq", basis * w, colour)
        total += w.sum()
    return sums * 4 * np.pi / total


def sh(path, *flags):
    result = subprocess.run([KVTOOL, "render", "sh", path] + list(flags), capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr
    table = {}
    for line in result.stdout.splitlines():
        words = line.split()
        if len(words) == 6:
            table.setdefault(words[0], np.zeros((9, 4)))[int(words[1])] = [float(v) for v in words[2:]]
    check(result.stdout.splitlines()[-1] == "valid=1", "render sh ends with valid=1")
    return table, result.stderr


def close(got, want, rel=1e-5, floor=1e-6):
    return np.all(np.abs(got - want) <= rel * np.abs(want) + floor)


def check_sh():
    rng = np.random.default_rng(5)
    n = 8
    # A random HDR cube with one bright texel; the clamped record against numpy.
    faces = [rng.uniform(0, 2, (n, n, 4)) for _ in range(6)]
    faces[2][1, 3] = [8, 1, 1, 1]
    path = os.path.join(TMP, "random.dds")
    write_cube_dds(path, faces)
    table, _ = sh(path, "--clamp", "2")
    check(close(table["sh"], model_sh(faces)), "projection of a random cube: worst %s" %
          np.abs(table["sh"] - model_sh(faces)).max())
    check(close(table["clamped"], model_sh(faces, 2.0)), "clamped projection of a random cube")

    # A constant colour: 4 pi x 0.28209478 times it; bands 1 and 2 vanish. Faces 16 x 16.
    colour = np.array([0.5, 1.0, 2.0, 1.0])
    faces = [np.tile(colour, (16, 16, 1)) for _ in range(6)]
    path = os.path.join(TMP, "constant.dds")
    write_cube_dds(path, faces)
    table, _ = sh(path, "--premultiply", "2,2,2,1")
    check(np.allclose(table["sh"][0], 4 * np.pi * 0.28209478 * colour, rtol=1e-5), "constant colour: %s" %
          table["sh"][0])
    check(np.abs(table["sh"][1:]).max() < 1e-4, "constant colour: bands 1 and 2 below 1e-4")
    check(np.allclose(table["premultiplied"][0], table["sh"][0] * 0.28209478 * np.array([2, 2, 2, 1]), rtol=1e-6),
          "premultiplied coefficient 0")

    # The sky 1 + 0.8 y, convolved: E / pi = 1 + 0.5333 n_y.
    n = 32
    faces = []
    for dirs in directions(n):
        y = dirs[..., 1] / np.sqrt((dirs ** 2).sum(axis=-1))
        value = 1 + 0.8 * y
        faces.append(np.stack([value, value, value, np.ones_like(value)], axis=-1))
    path = os.path.join(TMP, "gradient.dds")
    write_cube_dds(path, faces)
    table, _ = sh(path, "--convolve")
    c = table["sh"][:, 0]
    for ny in (-1.0, 0.0, 0.6, 1.0):
        e = c[0] * BASIS[0] + c[1] * BASIS[1] * ny + c[6] * BASIS[6] * -1
        e_expected = 1 + 0.5333333 * ny
        check(abs(e - e_expected) < 1e-3, "convolved gradient sky at n_y %g: %g, expected %g" % (ny, e, e_expected))
    table2, _ = sh(path, "--scale-bands", "1,0.6666667,0.25")
    check(np.allclose(table2["sh"], table["sh"], rtol=1e-6), "scale-bands 1,2/3,1/4 equals the convolution")

    # One infinite texel counts as 0 instead of making everything NaN.
    faces = [np.tile(colour, (4, 4, 1)) for _ in range(6)]
    faces[4][2, 2] = [np.inf, np.inf, 1, 1]
    path = os.path.join(TMP, "infinite.dds")
    write_cube_dds(path, faces)
    table, _ = sh(path)
    check(np.all(np.isfinite(table["sh"])) and close(table["sh"], model_sh(faces)),
          "an infinite texel counts as 0: %s" % table["sh"][0])

    # Not a cube: a flat image.
    flat = os.path.join(TMP, "flat.pfm")
    with open(flat, "wb") as f:
        f.write(b"PF\n4 4\n-1.0\n" + np.ones(48, dtype="<f4").tobytes())
    table, err = sh(flat)
    check(table is None and "not a cube" in err, "a flat image is refused: %r" % err[-200:])


# ---- render frustum ----

def model_frustum(m):
    """Planes (left, right, bottom, top, near, far) and corners of 16 floats in cpr::Mat order."""
    m = np.array(m, dtype=np.float64).reshape(4, 4)
    c = [m[:, j] for j in range(4)]
    planes = [c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[2], c[3] - c[2]]
    planes = [p / np.linalg.norm(p[:3]) if np.linalg.norm(p[:3]) > 0 else p for p in planes]
    triples = [(4, 2, 0), (4, 2, 1), (4, 3, 1), (4, 3, 0), (5, 2, 0), (5, 2, 1), (5, 3, 1), (5, 3, 0)]
    corners = []
    for t in triples:
        a = np.array([planes[i][:3] for i in t])
        if abs(np.linalg.det(a)) < 1e-9:
            return planes, None
        corners.append(np.linalg.solve(a, [-planes[i][3] for i in t]))
    return planes, corners


def check_frustum():
    rng = np.random.default_rng(11)
    # A perspective projection after a camera transform, an orthographic box and a random matrix.
    f, near, far = 1 / np.tan(np.radians(30)), 0.5, 40.0
    persp = np.array([[f / 1.5, 0, 0, 0], [0, f, 0, 0], [0, 0, far / (near - far), -1], [0, 0, near * far / (near - far), 0]])
    view = np.eye(4)
    view[3, :3] = [1.0, -2.0, 3.0]
    ortho = np.diag([0.1, 0.2, 1 / 50.0, 1.0])
    ortho[3, :3] = [0.0, 0.0, 0.5]
    cases = [("perspective", (view @ persp).flatten()), ("orthographic", ortho.flatten()),
             ("random", rng.uniform(-1, 1, 16))]
    for label, m in cases:
        m = np.float32(m)
        result = subprocess.run([KVTOOL, "render", "frustum"] + ["%.9g" % v for v in m], capture_output=True,
                                text=True)
        lines = result.stdout.splitlines()
        planes, corners = model_frustum(m)
        names = ["left", "right", "bottom", "top", "near", "far"]
        got = [line.split() for line in lines[:6]]
        check([g[1] for g in got] == names, "%s: planes in order" % label)
        worst = max(np.abs(np.array([float(v) for v in g[2:]]) - p).max() for g, p in zip(got, planes))
        check(worst < 1e-5, "%s: planes match numpy, worst %g" % (label, worst))
        if corners is None:
            check(lines[6:] == ["corners=none"], "%s: no corners" % label)
            continue
        points = np.array([[float(v) for v in line.split()[2:]] for line in lines[6:14]])
        scale = max(1.0, np.abs(np.array(corners)).max())
        check(points.shape == (8, 4) and np.abs(points[:, :3] - corners).max() < 1e-4 * scale and
              np.all(points[:, 3] == 1), "%s: corners match numpy: %s" % (label, points))
    result = subprocess.run([KVTOOL, "render", "frustum"] + ["0"] * 16, capture_output=True, text=True)
    check(result.stdout.splitlines()[-1] == "corners=none", "a zero matrix has no corners: %r" % result.stdout)


# ---- render camera ----

def camera(*settings, jitter=None, bias=None):
    args = [KVTOOL, "render", "camera"]
    for setting in settings:
        args += ["--set", setting]
    if jitter:
        args += ["--jitter", jitter]
    if bias is not None:
        args += ["--depth-bias", str(bias)]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.splitlines()
    # 16 numbers in storage order: column by column, acting on column vectors.
    mats = {line.split()[0]: np.array([float(v) for v in line.split()[1:]]).reshape(4, 4).T for line in out}
    return mats["projection"], mats["view"]


def ndc(p, point):
    clip = p @ np.append(point, 1.0)
    return clip[:3] / clip[3]


def check_camera():
    t = np.tan(np.radians(22.5))
    p, v = camera()
    check(np.allclose(ndc(p, [0, t * 5, -5]), [0, 1, ndc(p, [0, 0, -5])[2]], atol=1e-6) and
          np.allclose(v, np.eye(4)), "default: the field-of-view edge at NDC y 1, aspect 1, identity view")
    check(abs(p[2, 3] + 0.1) < 1e-7, "default near 0.1: %s" % p[2, 3])
    for aspect in ("0", "-1"):
        p, _ = camera("width=1920", "height=1080", "aspect=" + aspect)
        x = ndc(p, [t * 1920 / 1080 * 3, 0, -3])[0]
        check(abs(x - 1) < 1e-5, "aspect %s gives width / height: NDC x %s" % (aspect, x))
    p, _ = camera("nearPlane=0")
    check(abs(p[2, 3] + 1.1920929e-7) < 1e-13, "near 0 becomes 1.1920929e-7: %r" % p[2, 3])
    p, _ = camera("projection=1", "orthoHeight=10", "aspect=2", "nearPlane=1", "farPlane=101", bias=1)
    check(np.allclose(ndc(p, [10, 5, -1]), [1, 1, 0], atol=1e-6) and
          np.allclose(ndc(p, [-10, -5, -101])[:2], [-1, -1], atol=1e-6),
          "orthographic extents x -10..10, y -5..5, depth from near")
    check(abs(p[2, 2] - (-1 / 100 - 0.01 * 1.5259022e-05)) < 1e-9, "depth bias 1 enters as 0.01: %r" % p[2, 2])
    # A frame squeezed to no pixels, an orthographic depth range of nothing, reversed or infinite,
    # and an infinite near plane still give a projection of numbers that keeps depth in order.
    for settings in (("height=0",), ("width=0", "height=0"), ("nearPlane=inf",),
                     ("projection=1", "nearPlane=5", "farPlane=5"), ("projection=1", "nearPlane=5", "farPlane=1"),
                     ("projection=1", "farPlane=inf"), ("projection=1", "farPlane=nan")):
        args = [KVTOOL, "render", "camera", "--jitter", "0.5,0.5", "--depth-bias", "1"]
        for setting in settings:
            args += ["--set", setting]
        out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
        p = np.array([float(v) for v in out.splitlines()[0].split()[1:]]).reshape(4, 4).T
        check(np.all(np.isfinite(p)), "%s: a projection of numbers: %s" % (" ".join(settings), p.flatten()))
        if "projection=1" in settings:
            check(p[2, 2] < 0, "%s: a nearer point has the smaller depth: %s" % (" ".join(settings), p[2, 2]))
    base, _ = camera()
    p, _ = camera("lensScale=2,2")
    point = [0.3, -0.2, -4]
    check(np.allclose(ndc(p, point)[:2], 2 * ndc(base, point)[:2], atol=1e-6), "lens scale 2 doubles about the centre")
    p, _ = camera("lensScale=2,1", "lensShift=0.5,0")
    moved = ndc(p, point)[:2] - np.array([2, 1]) * ndc(base, point)[:2]
    check(np.allclose(moved, [1, 0], atol=1e-6), "lens shift 0.5 with scale 2 moves NDC x by 1: %s" % moved)
    base, _ = camera("width=100", "height=50")
    p, _ = camera("width=100", "height=50", jitter="0.5,-0.5")
    moved = ndc(p, point)[:2] - ndc(base, point)[:2]
    check(np.allclose(moved, [0.01, -0.02], atol=1e-6), "jitter (0.5, -0.5) on 100 x 50: %s" % moved)
    # The view is the inverse of the camera matrix (row-vector storage: translation in 12-14).
    angle = np.radians(30)
    rot = np.array([[np.cos(angle), 0, -np.sin(angle), 0], [0, 1, 0, 0], [np.sin(angle), 0, np.cos(angle), 0],
                    [1, 2, 3, 1]])
    _, v = camera("cameraMatrix=" + ",".join("%.9g" % x for x in rot.flatten()))
    check(np.allclose(v @ rot.T, np.eye(4), atol=1e-6), "the view inverts the camera matrix")


# ---- render backing ----

def backing(*steps, lightweight=False):
    """Runs the steps under the validation layer: (result lines, lists), each list a dict by label."""
    args = [KVTOOL, "render", "backing", "--validate"] + (["--lightweight"] if lightweight else []) + list(steps)
    result = subprocess.run(args, capture_output=True, text=True)
    check(result.returncode == 0, "render backing %s: exit %d %s" % (" ".join(steps), result.returncode,
                                                                      result.stderr[-2000:]))
    lines, lists, current = [], [], None
    for line in result.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 5:
            if current is None:
                current = {}
            current[fields[0]] = fields[1:]
        elif line.startswith("outputs="):
            lists.append(current or {})
            current = None
        else:
            lines.append(line)
    return lines, lists


ALWAYS = {"Frame backing main color buffer", "Frame backing main color buffer copy", "Frame backing main depth buffer",
          "Frame backing main depth buffer copy", "Frame output features", "Frame backing prepass depth buffer",
          "Frame backing AO buffer", "Frame backing AO temporary buffer", "Frame backing AO distance buffer"}
SCATTER = {"Frame backing prepass scatter light buffer", "Frame backing prepass scatter color buffer",
           "Frame backing prepass scatter direction buffer", "Frame backing temporary scatter buffer"}
PREPASS = {"Frame backing prepass vertex buffer", "Frame backing prepass normal buffer",
           "Frame backing prepass reflectivity-gloss buffer", "Frame backing prepass albedo buffer"}
TRACE = {"Frame backing reflection trace buffer", "Frame backing reflection trace buffer mask"}
RAYS = {"Frame backing raytrace " + name for name in ("counters", "arguments", "object indices", "path state 0",
                                                      "path state 1", "light rays", "scattering rays",
                                                      "indirect rays", "indirect hits", "sample sum")}


def check_backing():
    w, h = 40, 24
    lines, lists = backing("alloc:40x24", "list", "alloc:40x24",
                           "alloc:40x24:rayTracing=1,primitiveIds=1,radianceChannels=2,objectIndexBits=16", "list",
                           "shadows:4096:40",
                           "alloc:40x24:occlusionViewOnly=1,featureBuffers=1", "list",
                           "alloc:40x24:upscaling=1,outputWidth=80,outputHeight=48", "list",
                           "alloc:40x24:upscaling=1,outputWidth=96,outputHeight=48", "shadows:4096:40", "list",
                           "depth-copy", "shadows:4096:0", "list")
    check(lines == ["alloc=1", "alloc=0", "alloc=1", "shadows=0", "alloc=1", "alloc=1", "alloc=1", "shadows=1",
                    "depth-copy=40x24 19", "shadows=1"],
          "repeated alloc does nothing, outputWidth alone reallocates, ray tracing refuses shadows: %s" % lines)
    if len(lists) != 6:
        return
    default, traced, occlusion, upscaled, shadowed, dropped = lists
    check(set(default) == ALWAYS | SCATTER | PREPASS | TRACE, "default objects: %s" % sorted(default))
    size = "%dx%dx1" % (w, h)
    check(default["Frame backing main color buffer"] == ["texture", size, "21", "rt,ls"] and
          default["Frame backing main color buffer copy"] == ["texture", size, "21", "rt,mips"] and
          default["Frame backing main depth buffer"] == ["renderbuffer", size, "25", "rt"] and
          default["Frame output features"] == ["array", "1x1x2", "0", "rt"] and
          default["Frame backing reflection trace buffer"] == ["texture", size, "16", "rt"],
          "default formats: %s" % default)
    check(set(traced) == ALWAYS | RAYS | {"Frame output radiance", "Frame backing prepass primitive ID"},
          "ray-traced objects: %s" % sorted(traced))
    check(traced.get("Frame output radiance") == ["array", "%dx%dx2" % (w, h), "2", "rt,ls"] and
          traced.get("Frame backing raytrace object indices", [None, None])[1] == str(w * h * 2) and
          traced.get("Frame backing raytrace path state 1", [None, None])[1] == str(w * h * 32),
          "ray-traced radiance layers and per-pixel buffers: %s" % traced)
    check(set(occlusion) == ALWAYS | SCATTER | TRACE | {"Frame backing prepass vertex buffer"} and
          occlusion["Frame output features"][1] == "%dx%dx2" % (w, h), "occlusion-view objects: %s" % occlusion)
    check(set(upscaled) == ALWAYS | SCATTER | PREPASS | TRACE | {"Output Texture", "Motion Vector Texture"} and
          upscaled["Output Texture"] == ["texture", "80x48x1", "21", "rt,ls"] and
          upscaled["Motion Vector Texture"] == ["texture", "1x1x1", "18", "rt"], "upscaling objects: %s" % upscaled)
    check(shadowed.get("Frame backing shadow map texture") == ["texture", "4096x4096x1", "19", "rt"] and
          shadowed.get("Frame backing shadow map depth") == ["renderbuffer", "4096x4096x1", "24", "rt"] and
          shadowed.get("Frame backing shadow cube texture") == ["cube", "2048x2048x6", "19", "rt"] and
          shadowed.get("Frame backing shadow texture") == ["array", "%dx%dx32" % (w, h), "0", "rt,ls"] and
          shadowed.get("Frame backing simple shadow texture") == ["array", "512x512x32", "19", "rt"],
          "shadows:4096:40 gives a 4096 map, a 2048 cube and 32 layers: %s" % shadowed)
    check("Frame backing shadow map texture" in dropped and "Frame backing shadow texture" not in dropped and
          "Frame backing simple shadow texture" not in dropped, "0 layers drop the screen-space textures")
    lines, lists = backing("alloc:40x24", "shadows:4096:40", "list", lightweight=True)
    check(lines == ["alloc=1", "shadows=0"] and lists and set(lists[0]) == ALWAYS | SCATTER | PREPASS,
          "lightweight: no reflection trace, shadows refused: %s %s" % (lines, lists))
    result = subprocess.run([KVTOOL, "render", "backing", "alloc:40x24:noSuchField=1"], capture_output=True, text=True)
    check(result.returncode == 1 and "noSuchField" in result.stderr, "an unknown field is refused")


def main():
    check_text()
    check_luts()
    check_derived()
    check_sh()
    check_frustum()
    check_camera()
    check_backing()
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        sys.exit(1)
    print("render checks passed")


main()

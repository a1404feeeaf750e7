"""kvtool gui geom and gui format: the triangle helpers against the same formulas in numpy's
float32 (fixed cases, then 2,000 random integer triangles and points), degenerate triangles, and
the pixel-format and texture-region helpers.

Usage: check_sampler_helpers.py KVTOOL"""
import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()
F = np.float32


def kv(area, *args):
    result = subprocess.run([KVTOOL, "gui", area] + [str(a) for a in args], capture_output=True, text=True)
    return result.returncode, result.stdout.split("\n")[:-1], result.stderr


def geom(op, cases):
    """Runs one geom form over many cases; the values after '=' per case."""
    flat = [x for case in cases for x in case]
    code, lines, err = kv("geom", op, *["%.9g" % x if isinstance(x, float) else x for x in flat])
    c.check(code == 0 and len(lines) == len(cases), "geom %s: exit %d, %d lines: %s" % (op, code, len(lines), err))
    return [line.split("=", 1)[1] for line in lines]


def orient(a, b, p):
    # The products of the integer differences rounded to float32, their difference in float32.
    return F(F((a[0] - p[0]) * (b[1] - p[1])) - F((a[1] - p[1]) * (b[0] - p[0])))


def inside(p, a, b, cc):
    e = [orient(a, b, p), orient(b, cc, p), orient(cc, a, p)]
    return 0 if (min(e) < 0 and max(e) > 0) else 1


def odd_edge(p, t):
    s0 = orient(t[0], t[1], p) > 0
    s1 = orient(t[1], t[2], p) > 0
    if s0 == s1:
        return 2
    s2 = orient(t[2], t[0], p) > 0
    return 0 if s1 == s2 else 1


def bary2(p, a, b, cc):
    p, a, b, cc = (np.array(v, dtype=F) for v in (p, a, b, cc))

    def cross(u, v):
        return F(u[0] * v[1]) - F(u[1] * v[0])

    with np.errstate(all="ignore"):
        d = cross(b - a, cc - a)
        return [cross(b - p, cc - p) / d, cross(cc - p, a - p) / d, cross(a - p, b - p) / d, F(0)]


def bary3(p, a, b, cc):
    p, a, b, cc = (np.array(v, dtype=F) for v in (p, a, b, cc))
    with np.errstate(all="ignore"):
        e1, e2, d = b - a, cc - a, p - a
        n = np.cross(e1, e2)
        n2, n1 = np.cross(n, e2), np.cross(n, e1)
        wb = F(np.dot(n2, d)) / F(np.dot(n2, e1))
        wc = F(np.dot(n1, d)) / F(np.dot(n1, e2))
        return [F(F(1) - wb) - wc, wb, wc, F(0)]


def parse_weights(text):
    return [float(v) for v in text.split()]


def same(got, want, tol):
    for g, w in zip(got, want):
        w = float(w)
        if math.isnan(w) or math.isnan(g):
            if not (math.isnan(w) and math.isnan(g)):
                return False
        elif math.isinf(w) or math.isinf(g):
            if g != w:
                return False
        elif abs(g - w) > tol * max(1.0, abs(w)):
            return False
    return True


# ---- the fixed cases ----
T = ((0, 0), (4, 0), (0, 4))
c.check(geom("orient", [(0, 0, 1, 0, 0, 1), (1, 0, 0, 0, 0, 1), (0, 0, 1, 1, 2, 2)]) == ["1", "-1", "0"],
        "orientation of the unit triangle, swapped, collinear")
points = [(1, 1), (0, 0), (4, 0), (0, 4), (2, 0), (3, 3), (-1, 0)]
want = ["1", "1", "1", "1", "1", "0", "0"]
for tri in (T, T[::-1]):
    got = geom("inside", [p + tri[0] + tri[1] + tri[2] for p in points])
    c.check(got == want, "inside %r: %r" % (tri, got))
got = geom("oddedge", [p + T[0] + T[1] + T[2] for p in [(2, -1), (3, 3), (-1, 2), (1, 1), (6, -1)]])
c.check(got == ["0", "1", "2", "2", "2"], "oddedge: %r" % got)
got = [parse_weights(w) for w in geom("bary2", [(0.25, 0.25, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0),
                                                (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0),
                                                (-1.0, 0.5, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0)])]
c.check(got == [[0.5, 0.25, 0.25, 0], [0, 1, 0, 0], [1.5, -1, 0.5, 0]], "bary2 fixed cases: %r" % got)
got = parse_weights(geom("bary3", [(0.25, 0.25, 5.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0)])[0])
c.check(got == [0.5, 0.25, 0.25, 0], "bary3 ignores the height: %r" % got)

# ---- degenerate triangles: divisions by zero, inside tests on the line ----
deg2 = [(0.5, 0.5, 0.0, 0.0, 1.0, 1.0, 2.0, 2.0), (0.3, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)]
for case, text in zip(deg2, geom("bary2", deg2)):
    got = parse_weights(text)
    want = bary2(case[0:2], case[2:4], case[4:6], case[6:8])
    c.check(same(got, want, 0) and all(math.isinf(g) or math.isnan(g) for g in got[:3]),
            "degenerate bary2 %r: %r, numpy %r" % (case, got, want))
deg3 = [(0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 2.0, 0.0, 0.0)]
got = parse_weights(geom("bary3", deg3)[0])
c.check(all(math.isnan(g) or math.isinf(g) for g in got[:3]), "degenerate bary3: %r" % got)
line = ((0, 0), (2, 2), (4, 4))
got = geom("inside", [p + line[0] + line[1] + line[2] for p in [(1, 1), (7, 7), (-3, -3), (1, 0)]])
c.check(got == ["1", "1", "1", "0"], "collinear triangle accepts its whole line only: %r" % got)
point = ((3, 3),) * 3
got = geom("inside", [p + point[0] + point[1] + point[2] for p in [(3, 3), (100, -7)]])
c.check(got == ["1", "1"], "a triangle of one point accepts every point: %r" % got)

# ---- 2,000 random integer triangles and points ----
rng = np.random.default_rng(82)
tris = rng.integers(-300, 300, size=(2000, 3, 2)).tolist()
pts = rng.integers(-350, 350, size=(2000, 2)).tolist()
cases8 = [tuple(p) + tuple(t[0]) + tuple(t[1]) + tuple(t[2]) for p, t in zip(pts, tris)]
got = geom("orient", [tuple(t[0]) + tuple(t[1]) + tuple(p) for p, t in zip(pts, tris)])
bad = [i for i, (p, t) in enumerate(zip(pts, tris)) if float(got[i]) != float(orient(t[0], t[1], p))]
c.check(not bad, "orient differs from float32 at %d cases, first %r" % (len(bad), bad[:3]))
got = geom("inside", cases8)
bad = [i for i, (p, t) in enumerate(zip(pts, tris)) if int(got[i]) != inside(p, *t)]
c.check(not bad, "inside differs at %d cases" % len(bad))
c.check(0 < sum(int(g) for g in got) < 2000, "the random points fall both inside and outside")
got = geom("oddedge", cases8)
bad = [i for i, (p, t) in enumerate(zip(pts, tris)) if int(got[i]) != odd_edge(p, t)]
c.check(not bad, "oddedge differs at %d cases" % len(bad))
c.check(set(got) == {"0", "1", "2"}, "oddedge gives every edge: %r" % set(got))
fcases = [tuple(float(x) for x in case) for case in cases8]
got = geom("bary2", fcases)
bad = [i for i, case in enumerate(fcases)
       if not same(parse_weights(got[i]), bary2(case[0:2], case[2:4], case[4:6], case[6:8]), 1e-6)]
c.check(not bad, "bary2 differs at %d cases, first %r" % (len(bad), [(fcases[i], got[i]) for i in bad[:2]]))
z = rng.integers(-300, 300, size=(2000, 4)).tolist()
cases12 = [(float(p[0]), float(p[1]), float(zz[0]), float(t[0][0]), float(t[0][1]), float(zz[1]),
            float(t[1][0]), float(t[1][1]), float(zz[2]), float(t[2][0]), float(t[2][1]), float(zz[3]))
           for p, t, zz in zip(pts, tris, z)]
got = geom("bary3", cases12)
bad = []
for i, case in enumerate(cases12):
    want = bary3(case[0:3], case[3:6], case[6:9], case[9:12])
    # Summation order inside the dot products may differ: relative to the weights' scale.
    if not same(parse_weights(got[i]), want, 1e-4):
        bad.append(i)
c.check(len(bad) <= 2, "bary3 differs at %d cases, first %r" % (len(bad), [(cases12[i], got[i]) for i in bad[:2]]))

# ---- pixel formats ----
high = {1, 2, 3, 5, 14, 16, 17, 18, 19, 20, 21}
code, lines, _ = kv("format", "lowprec", 0)
for f in range(26):
    code, lines, err = kv("format", "lowprec", f)
    c.check(code == 0 and lines == ["low=%d" % (0 if f in high else 1)], "lowprec %d: %r %s" % (f, lines, err))
code, lines, _ = kv("format", "lowprec", 256 + 2)
c.check(lines == ["low=0"], "only the low eight bits of the code count: %r" % lines)
for args, want in (((9, 1), "channels=1 bits=8 float=0"), ((9, 0), "channels=1 bits=4 float=0"),
                   ((12, 1), "channels=4 bits=16 float=1"), ((12, 0), "channels=0 bits=0 float=0"),
                   ((10, 1), "channels=2 bits=8 float=0"), ((8, 1), "channels=4 bits=8 float=0"),
                   ((2, 1), "channels=4 bits=16 float=1")):
    code, lines, err = kv("format", "channel", *args)
    c.check(lines == [want], "channel %r: %r %s" % (args, lines, err))

# ---- texture regions ----
for args, want in (((256, 128, 9, 0, 1, 3, 0, 0, 0, 32, 16), 1), ((256, 128, 9, 0, 1, 3, 0, 0, 0, 33, 16), 0),
                   ((256, 128, 9, 0, 1, 3, 0, 1, 0, 32, 16), 0), ((256, 128, 9, 0, 1, 9, 0, 0, 0, 1, 1), 0),
                   ((256, 128, 9, 0, 1, 8, 0, 0, 0, 1, 1), 1),
                   ((5, 3, 3, 0, 1, 1, 0, 0, 0, 2, 1), 1), ((5, 3, 3, 0, 1, 1, 0, 0, 0, 3, 1), 0),
                   ((5, 3, 3, 0, 1, 2, 0, 0, 0, 1, 1), 1), ((5, 3, 3, 0, 1, 2, 0, 0, 0, 1, 2), 0),
                   ((16, 16, 1, 3, 1, 0, 5, 0, 0, 16, 16), 1), ((16, 16, 1, 3, 1, 0, 6, 0, 0, 16, 16), 0),
                   ((16, 16, 1, 1, 4, 0, 3, 0, 0, 8, 8), 1), ((16, 16, 1, 1, 4, 0, 4, 0, 0, 8, 8), 0),
                   ((16, 16, 1, 0, 1, 0, 77, 0, 0, 8, 8), 1), ((16, 16, 1, 2, 4, 0, 77, 0, 0, 8, 8), 1),
                   ((16, 16, 1, 0, 1, 0, 0, -1, 0, 4, 4), 0)):
    code, lines, err = kv("format", "fits", *args)
    c.check(lines == ["fits=%d" % want], "fits %r: %r %s" % (args, lines, err.strip()[-200:]))
code, lines, _ = kv("format", "fits", "null")
c.check(lines == ["fits=0"], "a null texture never fits: %r" % lines)
code, lines, _ = kv("format", "typecode")
c.check(lines == ["texr=0x54455852"], "texture type code: %r" % lines)
code, lines, err = kv("geom", "orient", 1, 2, 3)
c.check(code == 1 and "usage" in err, "a short case is refused: %d %r" % (code, err))

sys.exit(c.finish())

#!/usr/bin/env python3
"""Runs `kvtool math` verbs and checks their printed results against numpy.

Matrices travel as 16 numbers column by column (row r, column c at index 4c + r), so a
numpy matrix M is passed as M.flatten(order="F"). Usage: kvtool_math_check.py KVTOOL
"""
import subprocess
import sys

import numpy as np

KVTOOL = sys.argv[1]
TOLERANCE = 1e-4
failures = []


def run(*args, expect_fail=False):
    words = [KVTOOL, "math"] + [repr(float(a)) if not isinstance(a, str) else a for a in args]
    done = subprocess.run(words, capture_output=True, text=True)
    if expect_fail:
        if done.returncode != 1 or not done.stderr.strip():
            failures.append(f"{' '.join(words[1:4])}...: expected exit 1 with a message, got {done.returncode}")
        return None
    if done.returncode != 0:
        failures.append(f"{' '.join(words[1:4])}...: exit {done.returncode}: {done.stderr.strip()}")
        return None
    return np.array([float(v) for v in done.stdout.strip().splitlines()[-1].split()])


def check(name, got, want):
    if got is None:
        return
    want = np.asarray(want, dtype=float).ravel()
    scale = np.maximum(1.0, np.abs(want))
    if got.shape != want.shape or np.any(np.abs(got - want) > TOLERANCE * scale):
        failures.append(f"{name}: got {got}, want {want}")


def columns(m):
    return list(m.flatten(order="F"))


def from_columns(values):
    return np.array(values, dtype=float).reshape(4, 4, order="F")


def as_float32(m):
    return m.astype(np.float32).astype(float)


rng = np.random.default_rng(2024)
general = [as_float32(rng.uniform(-10, 10, (4, 4))) for _ in range(8)]
affine = []
for _ in range(8):
    m = as_float32(rng.uniform(-10, 10, (4, 4)))
    m[3] = [0, 0, 0, 1]
    affine.append(m)

for i, a in enumerate(general + affine):
    b = (general + affine)[(i + 3) % 16]
    check(f"multiply {i}", run("multiply", *columns(a), *columns(b)), columns(a @ b))
    check(f"invert {i}", run("invert", *columns(a)), columns(np.linalg.inv(a)))

for i, m in enumerate(affine):
    check(f"invert-affine {i}", run("invert-affine", *columns(m)), columns(np.linalg.inv(m)))

    lo = as_float32(rng.uniform(-5, 5, 3))
    hi = as_float32(lo + rng.uniform(0, 4, 3))
    corners = np.array([[x, y, z, 1] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
    moved = (m @ corners.T).T[:, :3]
    check(f"bounds {i}", run("bounds", *lo, *hi, *columns(m)), list(moved.min(axis=0)) + list(moved.max(axis=0)))

singular = np.diag([1.0, 1.0, 0.0, 1.0])
run("invert", *columns(singular), expect_fail=True)
run("invert-affine", *columns(singular), expect_fail=True)
run("invert", *columns(np.zeros((4, 4))), expect_fail=True)


def rotation(axis, a):
    c, s = np.cos(a), np.sin(a)
    m = np.eye(4)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


for x, y, z in [(-0.7, 0.3, 1.1), (1.2, -2.5, 3.0), (0.0, 0.0, 0.0), (1.569, 0.4, 0.2), (-1.0, 2.0, -3.0)]:
    m = rotation(1, y) @ rotation(0, x) @ rotation(2, z)
    got = run("euler", *columns(m))
    want = [x, y, z]
    if abs(x) > 1.5:  # near gimbal lock the angles are less well conditioned in single precision
        if got is not None and np.any(np.abs(got - want) > 1e-3):
            failures.append(f"euler {want}: got {got}")
    else:
        check(f"euler {want}", got, want)
check("euler at gimbal lock", run("euler", *columns(rotation(1, 0.5) @ rotation(0, np.pi / 2))), [np.pi / 2, 0.5, 0])


def natural_spline(xs, ys, at):
    n = len(xs)
    a = np.zeros((n, n))
    rhs = np.zeros(n)
    a[0, 0] = a[-1, -1] = 1
    for i in range(1, n - 1):
        h0, h1 = xs[i] - xs[i - 1], xs[i + 1] - xs[i]
        a[i, i - 1 : i + 2] = [h0 / 6, (h0 + h1) / 3, h1 / 6]
        rhs[i] = (ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0
    d2 = np.linalg.solve(a, rhs)
    if at <= xs[0]:
        return ys[0]
    if at >= xs[-1]:
        return ys[-1]
    i = int(np.searchsorted(xs, at, side="right"))
    h = xs[i] - xs[i - 1]
    t = (at - xs[i - 1]) / h
    b = 1 - t
    return ((b**3 - b) * d2[i - 1] + (t**3 - t) * d2[i]) * h * h / 6 + b * ys[i - 1] + t * ys[i]


check("spline (0,0),(1,1) at 0.5", run("spline", 0.5, 0, 0, 1, 1), [0.5])
xs = as_float32(np.cumsum(rng.uniform(0.1, 1.0, 6)))
ys = as_float32(rng.uniform(-1, 1, 6))
for at in np.linspace(xs[0] - 0.5, xs[-1] + 0.5, 9):
    at = float(np.float32(at))
    points = [v for pair in zip(xs, ys) for v in pair]
    check(f"spline at {at}", run("spline", at, *points), [natural_spline(xs, ys, at)])
got = run("spline", 0.25, 0, 0, 0, 1, 1, 1)
if got is not None and not np.all(np.isfinite(got)):
    failures.append(f"spline with a repeated x: got {got}")
run("spline", 0.5, 1, 0, 0, 1, expect_fail=True)

for a, b, want in [(350, 10, -10), (10, 350, 370), (725, 0, 5), (-190, 0, 170)]:
    check(f"unwrap {a} {b}", run("unwrap", a, b), [want])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("kvtool math: all checks passed")

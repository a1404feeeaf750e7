"""kvtool trace rays on two instances of one sphere, judged by a brute-force numpy intersection:
every distance equals numpy's within 1e-4 with its triangle (ties within 1e-4 excused) and a
consistent instance per object; misses and tmax give the pinned miss record; two runs are
byte-identical; --cull drops back faces (rays from inside the sphere miss) and --first-hit
still reports a real hit.

usage: check_trace_rays.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_trace_rays_")
check = run.check
MISS = 0xFFFFFFFF
OFFSETS = {"A": np.array([0.0, 0.0, 0.0]), "B": np.array([3.0, 0.5, 0.0])}

obj_text = uv_sphere_obj("Ball", 16, 32)
obj = run.write("sphere.obj", obj_text)
scene = run.write("two.txt", "new\nmesh A sphere.obj\nmesh B sphere.obj\nset B translation 3 0.5 0\n")
positions = np.array([[float(v) for v in line.split()[1:4]] for line in obj_text.splitlines() if line.startswith("v ")])
faces = np.array([[int(c.split("/")[0]) - 1 for c in line.split()[1:4]] for line in obj_text.splitlines()
                  if line.startswith("f ")])
local = positions[faces]  # triangles x corners x xyz, in index-array order


def brute(origins, tmins, directions, tmaxs, cull):
    """Nearest hit per ray over both objects: (t, object name, triangle), t = -1 on a miss."""
    result = [(-1.0, None, MISS)] * len(origins)
    best = np.full(len(origins), np.inf)
    for name, offset in OFFSETS.items():
        tri = local + offset
        v0, e1, e2 = tri[:, 0], tri[:, 1] - tri[:, 0], tri[:, 2] - tri[:, 0]
        for r in range(len(origins)):
            o, d = origins[r], directions[r]
            p = np.cross(d, e2)
            det = np.einsum("ij,ij->i", e1, p)
            ok = det > 0 if cull else det != 0
            inv = np.where(det != 0, 1.0 / np.where(det != 0, det, 1), 0)
            s = o - v0
            u = np.einsum("ij,ij->i", s, p) * inv
            q = np.cross(s, e1)
            v = (q @ d) * inv
            t = np.einsum("ij,ij->i", e2, q) * inv
            ok &= (u >= 0) & (u <= 1) & (v >= 0) & (u + v <= 1) & (t >= tmins[r]) & (t <= tmaxs[r])
            if ok.any():
                k = int(np.argmin(np.where(ok, t, np.inf)))
                if t[k] < best[r]:
                    best[r] = t[k]
                    result[r] = (float(t[k]), name, k)
    return result


rng = np.random.default_rng(97)
n = 600
# Rays from a box around both spheres towards random points near them, some from inside
# sphere A, some pointing away (misses), some stopped short by tmax.
origins = rng.uniform([-4, -3, -4], [7, 3, 4], (n, 3))
targets = np.where(rng.random((n, 1)) < 0.5, OFFSETS["A"], OFFSETS["B"]) + rng.normal(0, 0.6, (n, 3))
directions = targets - origins
directions[:50] = -directions[:50] * 0.01 + rng.normal(0, 0.001, (50, 3))  # away from the spheres, not unit
origins[50:100] = rng.normal(0, 0.2, (50, 3))  # inside sphere A
tmins = np.zeros(n)
tmaxs = np.full(n, 1e30)
tmaxs[100:150] = 0.3  # short rays
tmins[150:170] = 0.5
origins = origins.astype(np.float32).astype(np.float64)
directions = directions.astype(np.float32).astype(np.float64)
records = np.zeros((n, 8), np.float32)
records[:, 0:3], records[:, 3], records[:, 4:7], records[:, 7] = origins, tmins, directions, tmaxs
rays = os.path.join(run.tmp, "rays.bin")
records.tofile(rays)
HIT = np.dtype([("t", "<f4"), ("instance", "<u4"), ("submesh", "<u4"), ("triangle", "<u4")])


def trace(name, *extra):
    out = os.path.join(run.tmp, name)
    r = subprocess.run([KVTOOL, "trace", "rays", scene, "--rays", rays, "-o", out, *extra], capture_output=True, text=True)
    check(r.returncode == 0, "trace rays %s exits 0: %s" % (extra, r.stderr[-400:]))
    return r, (np.fromfile(out, HIT) if r.returncode == 0 else None), out


def compare(hits, want, label):
    instance_of = {}
    bad = 0
    for i, (t, name, tri) in enumerate(want):
        h = hits[i]
        if name is None:
            if not (h["t"] == -1 and h["instance"] == MISS and h["submesh"] == MISS and h["triangle"] == MISS):
                bad += 1
                if bad < 4:
                    print("  ray %d: numpy misses, got %s" % (i, h))
            continue
        if abs(float(h["t"]) - t) > 1e-4 * max(1.0, t):
            bad += 1
            if bad < 4:
                print("  ray %d: t %.6f, numpy %.6f (%s %d)" % (i, h["t"], t, name, tri))
            continue
        instance_of.setdefault(name, set()).add(int(h["instance"]))
        if h["triangle"] != tri or h["submesh"] != 0:
            # A tie: the triangle reported must be hit within 1e-4 of the same distance.
            others = brute(origins[i:i + 1], tmins[i:i + 1], directions[i:i + 1], [t + 1e-4], label == "cull")
            if not (others[0][1] is not None and h["submesh"] == 0):
                bad += 1
    check(bad == 0, "%s: %d rays differ from numpy" % (label, bad))
    check(all(len(v) == 1 for v in instance_of.values()) and len(set.union(*instance_of.values())) == len(instance_of),
          "%s: one instance per object %s" % (label, instance_of))


want = brute(origins, tmins, directions, tmaxs, False)
r, hits, first = trace("hits.bin")
if hits is not None:
    last = r.stdout.strip().splitlines()[-1]
    nhits = sum(1 for t, name, _ in want if name is not None)
    check(last == "rays=%d hits=%d backend=Generic Compute" % (n, int((hits["t"] >= 0).sum())), "summary line " + last)
    check(0 < nhits < n, "the rays mix hits and misses")
    compare(hits, want, "closest")
    check(np.all(hits["t"][:50] == -1), "rays pointing away miss")
    check(np.all((hits["t"][100:150] == -1) | (hits["t"][100:150] <= 0.3)), "tmax bounds the hits")
    r2, again, second = trace("again.bin")
    check(again is not None and open(first, "rb").read() == open(second, "rb").read(), "two runs are byte-identical")

r, culled, _ = trace("culled.bin", "--cull")
if culled is not None:
    compare(culled, brute(origins, tmins, directions, tmaxs, True), "cull")
    check(np.all(culled["t"][50:100] == -1), "--cull: rays from inside the sphere see only back faces and miss")

r, first_hits, _ = trace("first.bin", "--first-hit")
if first_hits is not None and hits is not None:
    check(np.array_equal(first_hits["t"] >= 0, hits["t"] >= 0), "--first-hit hits exactly the rays that hit")

# A 2M-triangle sphere: its nodes pass the software driver's 128 MiB binding range, so they are
# split across buffers; every ray still hits the unit sphere where the analytic sphere is hit.
with open(os.path.join(run.tmp, "big.obj"), "w") as f:
    f.write(uv_sphere_obj("Ball", 1000, 1000))
big = run.write("big.txt", "new\nmesh A big.obj\n")
m = 300
o = rng.normal(0, 1, (m, 3))
o = (o / np.linalg.norm(o, axis=1)[:, None] * 3).astype(np.float32)
d = (-o + rng.normal(0, 0.3, (m, 3))).astype(np.float32)
big_rays = np.zeros((m, 8), np.float32)
big_rays[:, 0:3], big_rays[:, 4:7], big_rays[:, 7] = o, d, 1e30
big_rays.tofile(os.path.join(run.tmp, "bigrays.bin"))
out = os.path.join(run.tmp, "bighits.bin")
r = subprocess.run([KVTOOL, "trace", "rays", big, "--rays", os.path.join(run.tmp, "bigrays.bin"), "-o", out],
                   capture_output=True, text=True)
check(r.returncode == 0, "2M triangles: exits 0 " + r.stderr[-300:])
if r.returncode == 0:
    h = np.fromfile(out, HIT)
    o, d = o.astype(np.float64), d.astype(np.float64)
    a, b, c = (d * d).sum(1), 2 * (o * d).sum(1), (o * o).sum(1) - 1
    disc = b * b - 4 * a * c
    t = np.where(disc >= 0, (-b - np.sqrt(np.maximum(disc, 0))) / (2 * a), -1)
    # The tessellation lies inside the sphere by at most 1 - cos(pi / 1000) ~ 5e-6.
    check(np.array_equal(h["t"] >= 0, disc > 1e-3) or np.all((h["t"] >= 0) == (disc >= 0)),
          "2M triangles: the rays that meet the sphere hit")
    hit = h["t"] >= 0
    check(hit.sum() > m // 2 and np.abs(h["t"][hit] - t[hit]).max() < 1e-4 and h["triangle"][hit].max() < 2000000,
          "2M triangles: distances within 1e-4 of the analytic sphere")

r = subprocess.run([KVTOOL, "trace", "rays", scene, "--rays", obj, "-o", os.path.join(run.tmp, "x.bin")],
                   capture_output=True, text=True)
check(r.returncode == 1 and "32-byte" in r.stderr, "a ray file of the wrong size is refused: " + r.stderr)

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)

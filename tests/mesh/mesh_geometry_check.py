"""kvtool mesh maps, patch, measurements and queries against float64 numpy references.

usage: mesh_geometry_check.py KVTOOL [RAYS]
"""
import math
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

import numpy as np

from meshblocks import MeshData, floats, slot_values, write_mesh

KVTOOL = sys.argv[1]
RAYS = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
failures = []


def run(*args):
    return kvtoolserver.run([KVTOOL, "mesh", *[str(a) for a in args]], capture_output=True, text=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def fields(line):
    return dict(part.split("=", 1) for part in line.split())


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path


def obj_text(v, faces, vt=None):
    lines = ["v %.9g %.9g %.9g" % tuple(p) for p in v]
    if vt is not None:
        lines += ["vt %.9g %.9g" % tuple(t) for t in vt]
    for face in faces:
        lines.append("f " + " ".join(str(c + 1) for c in face))
    return "\n".join(lines) + "\n"


def icosphere(levels):
    t = (1 + 5 ** 0.5) / 2
    v = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
         (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    v = [np.array(p, float) / np.linalg.norm(p) for p in v]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6),
         (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7),
         (9, 8, 1)]
    for _ in range(levels):
        cache, nf = {}, []

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                m = v[a] + v[b]
                v.append(m / np.linalg.norm(m))
                cache[key] = len(v) - 1
            return cache[key]
        for a, b, c in f:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            nf += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        f = nf
    return np.array(v, np.float32), f


def maps_checks(folder):
    # A cube with one texture square per face: 24 vertices at 8 positions.
    v = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    # Each face has texture coordinates of its own, so no two faces share a vertex.
    text = obj_text(v, []) + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" * 6
    text += "".join("f %s\n" % " ".join("%d/%d" % (c + 1, 4 * f + k + 1) for k, c in enumerate(q)) for f, q in enumerate(quads))
    cube = write(folder, "cube.obj", text)
    out = os.path.join(folder, "maps")
    r = run("maps", cube, out)
    lines = r.stdout.splitlines()
    check(r.returncode == 0 and lines[-1] == "groups=8 duplicate_words=72 valence_words=84", "cube maps: " + r.stdout + r.stderr)
    groups = [list(map(int, l.split()[1:])) for l in lines if l.startswith("group ")]
    check(len(groups) == 8 and all(len(g) == 3 for g in groups), "cube: 8 groups of 3")
    fused = np.fromfile(os.path.join(out, "fused.bin"), np.uint32)
    dup = np.fromfile(os.path.join(out, "duplicate.bin"), np.uint32)
    valence = np.fromfile(os.path.join(out, "valence.bin"), np.uint32)
    check(len(fused) == 24 and len(dup) == 72 and len(valence) == 84, "map sizes")
    for g in groups:
        check(all(fused[m] == g[0] for m in g), "group members map to the representative")
        check(dup[2 * g[0]] == 3 and all(dup[2 * m] == 0 for m in g[1:]), "duplicate heads 3 and 0")
        check(list(dup[48 + dup[2 * g[0] + 1]:48 + dup[2 * g[0] + 1] + 3]) == g, "duplicate member list")
    counts = valence[0:48:2]
    check(counts.sum() == 36 and all(counts[i] == 0 for i in range(24) if fused[i] != i), "valence counts by representative")
    for t in range(12):
        p = fields(run("patch", cube, t).stdout)
        nb = list(map(int, p["neighbours"].split(",")))
        uv = list(map(int, p["uv"].split(",")))
        check(all(n >= 0 for n in nb), "closed cube: triangle %d has three neighbours" % t)
        check(uv == [1 if n // 2 == t // 2 else 0 for n in nb], "seams of triangle %d: %s" % (t, p))
    # 0.0 and -0.0 are not fused; NaN positions neither crash nor fuse; equal positions do.
    text = ("v 0 0 0\nv -0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\nv nan 0 0\nv 1 0 0\n"
            "f 1 3 4\nf 2 4 3\nf 5 6 7\n")
    r = run("maps", write(folder, "zeros.obj", text), out)
    # Fixture vertices in first use: 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), 3 (-0,0,0), 4 and 5 NaN,
    # 6 (1,0,0) again from its own "v" line: the one coincident group.
    groups = [l for l in r.stdout.splitlines() if l.startswith("group ")]
    check(r.returncode == 0 and groups == ["group 1 6"], "signed zeros and NaN: " + r.stdout + r.stderr)
    fused = np.fromfile(os.path.join(out, "fused.bin"), np.uint32)
    check(fused[0] != fused[3] and fused[4] == 4 and fused[5] == 5, "0.0/-0.0 and NaN stay apart: %s" % fused)


def reference_hit(tri, origin, direction, two_sided):
    """Nearest accepted hit in float64: (triangle, t, w0, w1, w2, ambiguous)."""
    p0, p1, p2 = tri[:, 0], tri[:, 1], tri[:, 2]
    e1, e2 = p1 - p0, p2 - p0
    n = np.cross(e1, e2)
    f = -(n @ direction)
    with np.errstate(divide="ignore", invalid="ignore"):
        t = np.einsum("ij,ij->i", origin - p0, n) / f
        h = origin + t[:, None] * direction
        w = h - p0
        c1, c2 = np.cross(n, e2), np.cross(n, e1)
        w1 = np.einsum("ij,ij->i", c1, w) / np.einsum("ij,ij->i", c1, e1)
        w2 = np.einsum("ij,ij->i", c2, w) / np.einsum("ij,ij->i", c2, e2)
    w0 = 1 - (w1 + w2)
    facing = (f != 0) if two_sided else (f > 0)
    near = np.minimum(np.minimum(w0, w1), w2)
    ok = facing & (t >= 0) & (near >= -1e-6)
    if not ok.any():
        return None
    idx = np.where(ok)[0]
    best = idx[np.argmin(t[idx])]
    others = t[idx][idx != best]
    ambiguous = near[best] < 1e-6 or (others.size and np.min(np.abs(others - t[best])) < 1e-6 * max(1, t[best]))
    return best, t[best], w0[best], w1[best], w2[best], ambiguous


def ray_checks(folder):
    v, f = icosphere(2)
    sphere = write(folder, "sphere.obj", obj_text(v, f))
    tri = v.astype(np.float64)[np.array(f)]
    rng = np.random.default_rng(7)
    rays = []
    for k in range(RAYS):
        origin = rng.uniform(-3, 3, 3)
        target = rng.uniform(-0.9, 0.9, 3) if k % 4 else rng.uniform(-1.5, 1.5, 3)
        origin, direction = origin.astype(np.float32), (target - origin).astype(np.float32)
        two_sided = k % 3 == 0
        rays.append((origin, direction, two_sided))

    def one(ray):
        origin, direction, two_sided = ray
        args = ["ray", sphere] + ["%.9g" % x for x in origin] + ["%.9g" % x for x in direction]
        return run(*(args + (["--two-sided"] if two_sided else []))).stdout.strip()
    with ThreadPoolExecutor(6) as pool:
        answers = list(pool.map(one, rays))
    compared = 0
    for (origin, direction, two_sided), answer in zip(rays, answers):
        ref = reference_hit(tri, origin.astype(np.float64), direction.astype(np.float64), two_sided)
        if ref is not None and ref[5]:
            continue
        got = fields(answer)
        compared += 1
        if ref is None:
            check(got.get("hit") == "0", "ray %s %s: expected no hit, got %s" % (origin, direction, answer))
            continue
        weights = list(map(float, got.get("weights", "9,9,9").split(",")))
        check(got.get("hit") == "1" and int(got["triangle"]) == ref[0] and
              math.isclose(float(got["distance"]), ref[1], rel_tol=1e-5, abs_tol=1e-6) and
              np.allclose(weights, ref[2:5], atol=2e-5),
              "ray %s %s: expected %s, got %s" % (origin, direction, ref, answer))
    check(compared > RAYS * 0.9, "most rays are compared (%d)" % compared)


def query_cases(folder):
    square = write(folder, "square.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n")
    cases = [
        (("ray", square, 0.5, 0.5, 1, 0, 0, -1), "hit=1 triangle=0 distance=1 weights=0,0.5,0.5"),
        (("ray", square, 0.25, 0.25, -1, 0, 0, 1), "hit=0"),
        (("ray", square, 0.25, 0.25, -1, 0, 0, 1, "--two-sided"), "hit=1 triangle=0 distance=1 weights=0.5,0.25,0.25"),
        (("ray", square, 0.25, 0.25, 0, 0, 0, -1), "hit=1 triangle=0 distance=0 weights=0.5,0.25,0.25"),
        (("ray", square, -1, 0.25, 0, 1, 0, 0), "hit=0"),
        (("ray", square, -1, 0.25, 0, 1, 0, 0, "--two-sided"), "hit=0"),
        (("ray", square, 0.75, 0.75, 1, 0, 0, -1, "--range", 3, 100), "hit=1 triangle=0 distance=1 weights=0.25,0.5,0.25"),
        (("ray", square, 0.25, 0.25, 1, 0, 0, -1, "--range", 6, 3), "hit=0"),
    ]
    # A strip of 120 triangles in x; a sub-mesh starting at index 300 is hit on its second one.
    v = [(x * 0.5, y, 0) for x in range(62) for y in (0, 1)]
    faces = []
    for q in range(60):
        a, b, c, d = 2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1
        faces += [(a, b, c), (a, c, d)]
    strip = write(folder, "strip.obj", obj_text(v, faces))
    cases.append((("ray", strip, 25.1, 0.9, 1, 0, 0, -1, "--range", 300, 60), None))
    # Texture space: two triangles over one texture square (an overlap), a shared seam edge.
    uvmesh = write(folder, "uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\n"
                                     "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                                     "f 4/1 5/2 6/3\nf 1/1 2/2 3/3\nf 2/2 4/4 3/3\n")
    cases += [
        (("uvhit", uvmesh, 0.25, 0.25), "hit=1 triangle=0 distance=1 weights=0.5,0.25,0.25"),
        (("uvhit", uvmesh, 0.5, 0.5), "hit=1 triangle=0 distance=1 weights=0,0.5,0.5"),
        (("uvhit", uvmesh, 0.5, 0.5, "--range", 3, 6), "hit=1 triangle=0 distance=1 weights=0,0.5,0.5"),
        (("uvhit", uvmesh, 0.75, 0.75), "hit=1 triangle=2 distance=1 weights=0.25,0.5,0.25"),
        (("uvhit", uvmesh, 1.5, 0.5), "hit=0"),
    ]
    for d, expected in ((0.001, "neighbours=-1,1,-1 edges=-1,2,-1 all=0"), (0.005, "neighbours=-1,-1,-1 edges=-1,-1,-1 all=0")):
        near = write(folder, "near%g.obj" % d, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv %.9g 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 4 5 6\n" % (1 + d))
        cases.append((("neighbours", near, 0), expected))
    v, f = icosphere(1)
    sphere = write(folder, "sphere1.obj", obj_text(v, f))
    for t in (0, 17, 79):
        r = fields(run("neighbours", sphere, t).stdout)
        check(r.get("all") == "1", "closed mesh: triangle %d has all neighbours" % t)
    for args, expected in cases:
        r = run(*args)
        got = r.stdout.strip()
        if expected is None:
            got_fields = fields(got)
            check(got_fields.get("triangle") == "1", "range-relative triangle: " + got)
        else:
            check(got == expected, "%s: expected %r, got %r %s" % (args[0:1] + args[2:], expected, got, r.stderr))


def measurement_checks(folder):
    pos = floats([0, 0, 0, 1, 2, 0, 0, 1, 3, 100, 100, 100])
    m = MeshData(4, {0: (3, pos)}, indices=[0, 1, 2])
    r = run("bounds", write(folder, "bounds.mesh", write_mesh(m)))
    check(r.stdout.strip() == "min=0,0,0 max=1,2,3", "bounds skip the unused vertex: " + r.stdout)
    r = run("bounds", write(folder, "bounds4.mesh", write_mesh(MeshData(3, {0: (4, floats([0] * 12))}, indices=[0, 1, 2]))))
    check(r.returncode == 1, "4-component positions give no bounds")
    for outliers, ok in ((5, 1), (10, 0)):
        uv = [(i * 0.01, 1 - i * 0.01) for i in range(100)]
        for k in range(outliers):
            uv[10 * k + 3] = (150, 0)
        m = MeshData(100, {0: (3, floats([0] * 300)), 5: (2, floats([c for t in uv for c in t]))})
        r = run("uvbounds", write(folder, "uv.mesh", write_mesh(m)))
        kept = [t for t in uv if t[0] ** 2 + t[1] ** 2 <= 10000]
        f32 = lambda x: float(np.float32(x))
        expected = "min=%.9g,%.9g max=%.9g,%.9g ok=%d" % (f32(min(t[0] for t in kept)), f32(min(t[1] for t in kept)),
                                                          f32(max(t[0] for t in kept)), f32(max(t[1] for t in kept)), ok)
        check(r.stdout.strip() == expected, "%d outliers: %s vs %s" % (outliers, r.stdout.strip(), expected))
    v, f = icosphere(1)
    rng = np.random.default_rng(3)
    vt = rng.uniform(0, 1, (len(v), 2)).astype(np.float32)
    text = obj_text(v, []) + "".join("vt %.9g %.9g\n" % tuple(t) for t in vt)
    text += "".join("f %s\n" % " ".join("%d/%d" % (c + 1, c + 1) for c in face) for face in f)
    r = fields(run("uvratio", write(folder, "ratio.obj", text)).stdout)
    P, T = v.astype(np.float64)[np.array(f)], vt.astype(np.float64)[np.array(f)]
    A = np.linalg.norm(np.cross(P[:, 0] - P[:, 1], P[:, 0] - P[:, 2]), axis=1)
    d1, d2 = T[:, 0] - T[:, 1], T[:, 0] - T[:, 2]
    E = np.abs(d1[:, 0] * d2[:, 1] - d1[:, 1] * d2[:, 0])
    keep = E > 1e-10
    ratio, area = min(E[keep].sum(), 2) / A[keep].sum(), E[keep].sum()
    check(math.isclose(float(r["ratio"]), ratio, rel_tol=1e-6) and math.isclose(float(r["area"]), area, rel_tol=1e-6),
          "area ratio %s vs %s %s" % (r, ratio, area))
    # Scaling: a normal (1,1,0)/sqrt2 by (2,1,1) becomes (1,2,0)/sqrt5; (1,1,1) changes nothing.
    s = 1 / math.sqrt(2)
    m = MeshData(3, {0: (3, floats([0, 0, 0, 1, 0, 0, 0, 1, 0])), 4: (3, floats([s, s, 0] * 3))}, indices=[0, 1, 2])
    src = write(folder, "scale.mesh", write_mesh(m))
    out = os.path.join(folder, "scaled.mesh")
    r = run("scale", src, 2, 1, 1, out)
    normal = slot_values(open(out, "rb").read(), 4)
    check(r.stdout.strip() == "scaled=1" and np.allclose(normal[:3], [1 / math.sqrt(5), 2 / math.sqrt(5), 0], atol=1e-6),
          "scale (2,1,1): %s %s" % (r.stdout, normal[:3]))
    check(slot_values(open(out, "rb").read(), 0)[3] == 2.0, "positions scaled")
    # Factors far from 1 keep the directions: their squares pass the float range.
    for factor in (1e-20, 1e-39):
        run("scale", src, factor, 1, 1, out)
        normal = slot_values(open(out, "rb").read(), 4)
        check(np.allclose(normal[:3], [1, 0, 0], atol=1e-6), "scale (%g,1,1): %s" % (factor, normal[:3]))
    r = run("scale", src, 1, 1, 1, out)
    check(r.stdout.strip() == "scaled=0" and open(out, "rb").read() == open(src, "rb").read(), "scale (1,1,1) changes nothing")
    # A triangle with a corner that is not a number is left out of the area ratio.
    m = MeshData(6, {0: (3, floats([0, 0, 0, 2, 0, 0, 0, 2, 0, float("nan"), 0, 0, 1, 0, 0, 0, 1, 0])),
                     5: (2, floats([0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1]))}, indices=[0, 1, 2, 3, 4, 5])
    r = fields(run("uvratio", write(folder, "nan_ratio.mesh", write_mesh(m))).stdout)
    check(r.get("ratio") == "0.25" and r.get("area") == "1", "area ratio past a NaN corner: %s" % r)
    # The plane mesh, exactly.
    out = os.path.join(folder, "plane.mesh")
    run("plane", 3, out)
    h = 1.5
    plane = MeshData(4, {0: (3, floats([-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h])), 2: (3, floats([1, 0, 0] * 4)),
                         3: (3, floats([0, 0, 1] * 4)), 4: (3, floats([0, 1, 0] * 4)), 5: (2, floats([0, 0, 1, 0, 1, 1, 0, 1]))},
                     indices=[0, 2, 1, 0, 3, 2], wire=[0, 1, 1, 2, 2, 3, 3, 0])
    check(open(out, "rb").read() == write_mesh(plane), "plane mesh is the table")


with tempfile.TemporaryDirectory() as folder:
    maps_checks(folder)
    query_cases(folder)
    measurement_checks(folder)
    ray_checks(folder)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

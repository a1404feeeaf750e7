"""kvtool mesh expand/weld/split-mirrored/tangents/normals/sanitize against float64 numpy
implementations of the same rules, on meshes written by the independent block writer.

usage: mesh_tangent_check.py KVTOOL
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

from meshblocks import MeshData, floats, mesh_arrays, write_mesh

KVTOOL = sys.argv[1]
failures = []
rng = np.random.default_rng(11)


def run(*args):
    return subprocess.run([KVTOOL, "mesh", *[str(a) for a in args]], capture_output=True, text=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def f32(a):
    return np.asarray(a, np.float32)


def mesh_file(folder, name, slots, indices, wire=(), groups=()):
    """slots: {slot: array (n, comps)}."""
    n = len(next(iter(slots.values()))) if slots else 0
    data = MeshData(n, {s: (a.shape[1], f32(a).tobytes()) for s, a in slots.items()}, indices=list(indices), wire=list(wire),
                    groups=list(groups))
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(write_mesh(data))
    return path


def result(path):
    with open(path, "rb") as f:
        return mesh_arrays(f.read())


def normalise(v):
    n = np.linalg.norm(v, axis=-1, keepdims=True)
    return np.where(n > 0, v / np.where(n > 0, n, 1), v)


def perpendicular(n):
    if n[0] == 0:
        return np.array([1.0, 0, 0])
    if n[1] == 0:
        return np.array([0, 1.0, 0])
    if n[2] == 0:
        return np.array([0, 0, 1.0])
    return normalise(np.array([1.0, 1.0, (-n[0] - n[1]) / n[2]]))


def reference_tangents(method, P, N, UV, I):
    """Methods 0, 2 and 3 in float64."""
    P, N, UV = (np.asarray(a, np.float64) for a in (P, N, UV))
    T = np.zeros_like(P)
    B = np.zeros_like(P)
    for a, b, c in np.asarray(I).reshape(-1, 3):
        e1, e2 = P[b] - P[a], P[c] - P[a]
        ds1, dt1 = UV[b] - UV[a]
        ds2, dt2 = UV[c] - UV[a]
        det = ds1 * dt2 - ds2 * dt1
        if method == 0:
            r = 1.0 if det == 0 else 1.0 / det
            t, bt = normalise((e1 * dt2 - e2 * dt1) * r), normalise((e2 * ds1 - e1 * ds2) * r)
            for v in (a, b, c):
                T[v] += t
                B[v] += bt
        elif method == 2:
            t = np.zeros(3)
            for k in range(3):
                v = normalise(np.array([det, dt1 * e2[k] - dt2 * e1[k], ds2 * e1[k] - ds1 * e2[k]]))
                t[k] = -v[1] / (v[0] if v[0] != 0 else 1.0)
            for v in (a, b, c):
                tc = t - N[v] * np.dot(t, N[v])
                bc = normalise(np.cross(N[v], tc)) * (-1 if det < 0 else 1)
                T[v] += normalise(tc)
                B[v] += bc
        else:
            d = dt1 * ds2 - dt2 * ds1
            if d == 0:
                t = e1 / ds1 if ds1 != 0 else (e2 / ds2 if ds2 != 0 else np.zeros(3))
            else:
                t = (e2 * dt1 - e1 * dt2) / d
            t = normalise(t)
            n = normalise(np.cross(e1, P[c] - P[b]))
            bt = np.cross(n, t) * (1 if det >= 0 else -1)
            for v in (a, b, c):
                T[v] += t
                B[v] += bt
    for v in range(len(P)):
        n = N[v]
        if method == 3:
            t = normalise(T[v])
            if not t.any():
                t = perpendicular(n)
            bt = normalise(B[v])
            if not bt.any():
                bt = np.cross(t, n)
        else:
            t = normalise(T[v] - n * np.dot(T[v], n))
            if not t.any():
                t = perpendicular(n)
            bt = normalise(B[v] - t * np.dot(B[v], t) - n * np.dot(B[v], n))
            if not bt.any():
                bt = np.cross(n, t)
        T[v], B[v] = t, bt
    return T, B


def curved_grid(n, seed_uv=True):
    xs, ys = np.meshgrid(np.linspace(0, 1, n), np.linspace(0, 1, n))
    z = 0.2 * np.sin(3 * xs) * np.cos(2 * ys)
    P = np.stack([xs.ravel(), ys.ravel(), z.ravel()], 1)
    UV = np.stack([xs.ravel() * 1.3 + 0.1 * ys.ravel() ** 2, ys.ravel() * 0.9 + 0.05 * np.sin(4 * xs.ravel())], 1)
    N = normalise(np.stack([-0.6 * np.cos(3 * xs.ravel()) * np.cos(2 * ys.ravel()),
                            0.4 * np.sin(3 * xs.ravel()) * np.sin(2 * ys.ravel()), np.ones(n * n)], 1))
    I = []
    for j in range(n - 1):
        for i in range(n - 1):
            a = j * n + i
            I += [a, a + 1, a + n + 1, a, a + n + 1, a + n]
    return f32(P), f32(N), f32(UV), I


def tangent_checks(folder):
    P, N, UV, I = curved_grid(12)
    src = mesh_file(folder, "grid.mesh", {0: P, 4: N, 5: UV}, I)
    out = os.path.join(folder, "t.mesh")
    for method in (0, 2, 3):
        r = run("tangents", src, out, "--method", method)
        check(r.stdout.strip() == "vertices=%d" % len(P), "method %d: %s %s" % (method, r.stdout, r.stderr))
        got = result(out)
        T, B = reference_tangents(method, P, N, UV, I)
        check(np.abs(got[2] - T).max() < 1e-4 and np.abs(got[3] - B).max() < 1e-4,
              "method %d agrees with numpy (%g, %g)" % (method, np.abs(got[2] - T).max(), np.abs(got[3] - B).max()))
    # The planar quad; u mirrored; a vertex used only by a triangle of coincident coordinates.
    quadP = f32([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [5, 5, 0], [6, 5, 0], [5, 6, 0]])
    quadN = f32([[0, 0, 1]] * 7)
    quadI = [0, 1, 2, 0, 2, 3, 4, 5, 6]
    for uv, methods, tangent, bitangent in (
            ([[0, 0], [1, 0], [1, 1], [0, 1]], (0, 2, 3), [1, 0, 0], [0, 1, 0]),
            ([[1, 0], [0, 0], [0, 1], [1, 1]], (0, 2), [-1, 0, 0], [0, 1, 0])):
        UVq = f32(uv + [[0.5, 0.5]] * 3)
        src = mesh_file(folder, "quad.mesh", {0: quadP, 4: quadN, 5: UVq}, quadI)
        for method in methods:
            run("tangents", src, out, "--method", method)
            got = result(out)
            check(np.allclose(got[2][:4], tangent, atol=1e-6) and np.allclose(got[3][:4], bitangent, atol=1e-6),
                  "quad %s method %d: %s %s" % (uv[0], method, got[2][:4].tolist(), got[3][:4].tolist()))
            if method == 0:
                check(np.allclose(got[2][4:], [1, 0, 0]), "coincident coordinates give the perpendicular fallback")
    # Coordinates near the float range (edges up to 2^127, so their products and squared lengths
    # overflow) give the frames of the same grid at an ordinary size, in every convention.
    P, N, UV, I = curved_grid(6)
    ordinary = mesh_file(folder, "ordinary.mesh", {0: P - 0.5, 4: N, 5: UV}, I)
    huge = mesh_file(folder, "huge.mesh", {0: (P - 0.5) * f32(2.0 ** 127), 4: N, 5: UV}, I)
    for method in (0, 1, 2, 3):
        run("tangents", ordinary, out, "--method", method)
        want = result(out)
        run("tangents", huge, out, "--method", method)
        got = result(out)
        same = got["vertices"] == want["vertices"] and all(np.allclose(got[s], want[s], atol=1e-6) for s in (2, 3))
        check(same, "method %d on coordinates near the float range: %s" % (method, got.get(2, [])[:2]))
    r = run("tangents", mesh_file(folder, "nouv.mesh", {0: quadP, 4: quadN}, quadI), out, "--method", 0)
    check(r.returncode == 1 and "texture coordinates" in r.stderr, "no texture coordinates exits 1: " + r.stderr)
    for text, expected in (("mikk", "method=4 handedness=2"), ("Mikk", "method=1 handedness=2"), ("3DS Max", "method=3 handedness=2"),
                           ("Left-Handed", "method=4 handedness=1")):
        check(run("tangent-method", text).stdout.strip() == expected, "parse " + text)
    table = {(0, 0): "1 1 0", (2, 1): "1 1 0", (3, 0): "0 1 0", (1, 0): "0 0 1", (1, 1): "0 0 0", (-1, 0): "0 0 1", (5, 0): "0 0 0"}
    for (m, i), flags in table.items():
        o, n, g = flags.split()
        check(run("shader-flags", m, i).stdout.strip() == "orthogonalize=%s normalize=%s generate_bitangent=%s" % (o, n, g),
              "shader flags %d %d" % (m, i))


def weld_checks(folder):
    out = os.path.join(folder, "w.mesh")
    # A cube of 24 vertices that differ only in their normals.
    corners = np.array([[x, y, z] for x in (0, 1) for y in (0, 1) for z in (0, 1)], np.float32)
    P, N = [], []
    for axis in range(3):
        for side in (0, 1):
            for v, c in enumerate(corners):
                if c[axis] == side:
                    P.append(c)
                    n = [0, 0, 0]
                    n[axis] = 1 if side else -1
                    N.append(n)
    P, N = f32(P), f32(N)
    r = run("weld", mesh_file(folder, "cube.mesh", {0: P, 4: N}, range(24)), out, "--ignore", 16)
    got = result(out)
    first = {}
    for v, p in enumerate(map(tuple, P)):
        first.setdefault(p, v)
    check(r.stdout.strip() == "vertices=8" and all((got[4][k] == N[v]).all() for k, v in enumerate(sorted(first.values()))),
          "cube weld keeps the lowest copy's normal")
    # Random vertices with planted exact duplicates (and a -0.0 that must stay apart).
    base = f32(rng.normal(size=(200, 8)))
    base[5, 0] = 0.0
    rows = np.concatenate([base, base[rng.integers(0, 200, 300)]])
    rows[np.argmax((rows == base[5]).all(1))] = base[5]
    neg = base[5].copy()
    neg[0] = -0.0
    rows = np.concatenate([rows, neg[None]])
    rows = rows[rng.permutation(len(rows))]
    I = rng.integers(0, len(rows), 3 * 400)
    r = run("weld", mesh_file(folder, "rand.mesh", {0: rows[:, :3], 4: rows[:, 3:6], 5: rows[:, 6:8]}, I), out)
    got = result(out)
    view = np.ascontiguousarray(rows).view(np.dtype((np.void, 32))).ravel()
    _, first_index, inverse = np.unique(view, return_index=True, return_inverse=True)
    order = np.argsort(first_index)
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    expected_rows = rows[first_index[order]]
    check(got["vertices"] == len(order) and (got[0] == expected_rows[:, :3]).all() and (got[5] == expected_rows[:, 6:8]).all()
          and got["indices"] == rank[inverse][I].tolist(), "random weld equals numpy's first-occurrence unique")
    # Expanding two triangles sharing an edge.
    two = mesh_file(folder, "two.mesh", {0: f32([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]])}, [0, 1, 2, 1, 3, 2], wire=[1, 2])
    r = run("expand", two, out)
    got = result(out)
    check(r.stdout.strip() == "vertices=6" and got["indices"] == list(range(6)) and got["wire"] == [3, 5],
          "expand: %s %s" % (got.get("indices"), got.get("wire")))


def split_checks(folder):
    out, back = os.path.join(folder, "s.mesh"), os.path.join(folder, "b.mesh")
    # A strip of quads whose left half is mirrored in texture space (u = |x|).
    n = 6
    P, UV = [], []
    for j in range(2):
        for i in range(n):
            x = i - (n - 1) / 2
            P.append([x, j, 0])
            UV.append([abs(x) / n, j])
    I = []
    for i in range(n - 1):
        I += [i, i + 1, i + n + 1, i, i + n + 1, i + n]
    P, UV = f32(P), f32(UV)
    N, B = f32([[0, 0, 1]] * len(P)), f32([[0, 1, 0]] * len(P))
    src = mesh_file(folder, "mirror.mesh", {0: P, 3: B, 4: N, 5: UV}, I)
    r = run("split-mirrored", src, out)
    got = result(out)
    tri = np.array(I).reshape(-1, 3)
    d1, d2 = UV[tri[:, 1]] - UV[tri[:, 0]], UV[tri[:, 2]] - UV[tri[:, 0]]
    mirrored = d1[:, 0] * d2[:, 1] - d1[:, 1] * d2[:, 0] < 0
    first_flag = {}
    ok = True
    for t, corners in enumerate(tri):
        for c in corners:
            key = (tuple(P[c]), tuple(UV[c]))
            flag = first_flag.setdefault(key, mirrored[t])
            out_v = got["indices"][3 * t + list(corners).index(c)]
            sign = -1 if flag != mirrored[t] else 1
            ok = ok and np.allclose(got[3][out_v], B[c] * sign) and np.allclose(got[0][out_v], P[c])
    check(r.returncode == 0 and ok, "split negates bitangents exactly where windings differ")
    r = run("weld", out, back, "--ignore", 12)
    check(r.stdout.strip() == "vertices=%d" % len(P), "split then weld --ignore 12 gives the original count: " + r.stdout)
    plain = mesh_file(folder, "plain.mesh", {0: P, 4: N}, I)
    run("split-mirrored", plain, out)
    check(open(out, "rb").read() == open(plain, "rb").read(), "without texture coordinates the split changes nothing")


def normal_checks(folder):
    out = os.path.join(folder, "n.mesh")
    P, _, _, I = curved_grid(8)
    P = np.concatenate([P, f32([[9, 9, 9]])])
    run("normals", mesh_file(folder, "g.mesh", {0: P}, I), out, "--vertex")
    got = result(out)
    acc = np.zeros((len(P), 3))
    Pd = P.astype(np.float64)
    for a, b, c in np.array(I).reshape(-1, 3):
        n = normalise(np.cross(Pd[b] - Pd[a], Pd[c] - Pd[a]))
        acc[[a, b, c]] += n
    expected = normalise(acc)
    expected[-1] = [0, 1, 0]
    check(np.abs(got[4] - expected).max() < 1e-5, "vertex normals equal numpy's average")
    # Fused normals of the split cube with one quad group per face.
    v = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    text = "".join("v %d %d %d\n" % p for p in v) + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" * 6
    text += "".join("f %s\n" % " ".join("%d/%d" % (c + 1, 4 * f + k + 1) for k, c in enumerate(q)) for f, q in enumerate(quads))
    cube = os.path.join(folder, "cube.obj")
    with open(cube, "w") as f:
        f.write(text)
    withNormals = os.path.join(folder, "cube.mesh")
    run("normals", cube, withNormals, "--vertex")
    r = run("normals", withNormals, out, "--fused")
    got = result(out)
    expected = normalise(got[0].astype(np.float64) - 0.5)
    check(r.returncode == 0 and np.abs(got[4] - expected).max() < 1e-6, "fused cube normals are the diagonals")
    # Bent quads in groups of two triangles, stored as the importers store them: split along the
    # diagonal from the first corner (a, b, c then a, c, d) or from the second (a, b, d then b, c, d).
    # Each quad adds the cross product of its diagonals to all four corners either way.
    n = 4
    G = f32([(i, j, 0.2 * i * i + 0.1 * j * j) for j in range(n) for i in range(n)])
    Q = [(j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i) for j in range(n - 1) for i in range(n - 1)]
    Gd = G.astype(np.float64)
    acc = np.zeros((len(G), 3))
    for a, b, c, d in Q:
        acc[[a, b, c, d]] += normalise(np.cross(Gd[a] - Gd[c], Gd[b] - Gd[d]))
    for across, split in (("first", lambda a, b, c, d: (a, b, c, a, c, d)), ("second", lambda a, b, c, d: (a, b, d, b, c, d))):
        indices = [k for q in Q for k in split(*q)]
        bent = mesh_file(folder, "bent.mesh", {0: G, 4: np.zeros((len(G), 3))}, indices,
                         groups=[(6 * k, 2) for k in range(len(Q))])
        r = run("normals", bent, out, "--fused")
        got = result(out)
        off = np.abs(got[4] - normalise(acc)).max() if r.returncode == 0 else -1
        check(r.returncode == 0 and off < 1e-5, "fused normals of quads split from the %s corner: off by %g" % (across, off))
    # Cage normals: a flat double-sided sheet cancels to zero; a bent one faces each own normal.
    for bent in (False, True):
        m = 4
        Ps = [[i, j, (0.3 * i * i if bent else 0)] for j in range(m) for i in range(m)]
        Is = []
        for j in range(m - 1):
            for i in range(m - 1):
                a = j * m + i
                Is += [a, a + 1, a + m + 1, a, a + m + 1, a + m]
        k = len(Ps)
        Ps2 = Ps + Ps
        Is2 = Is + [x + k for t in np.array(Is).reshape(-1, 3) for x in (t[0], t[2], t[1])]
        Ns = f32([[0, 0, 1]] * k + [[0, 0, -1]] * k)
        if bent:
            run("normals", mesh_file(folder, "sheet0.mesh", {0: f32(Ps2)}, Is2), out, "--vertex")
            Ns = result(out)[4]
        run("normals", mesh_file(folder, "sheet.mesh", {0: f32(Ps2), 4: Ns}, Is2), out, "--cage")
        cage = result(out)[7]
        dots = (cage * Ns).sum(1)
        lengths = np.linalg.norm(cage, axis=1)
        check((dots >= -1e-6).all() and np.allclose(lengths[lengths > 0], 1, atol=1e-5),
              "double-sided sheet (bent %s): cage normals face their own side" % bent)
        if not bent:
            # Flat: what rounding leaves of the cancelled sum points along the own normal.
            check(all(not c.any() or (c == n).all() for c, n in zip(cage, Ns)), "flat sheet: zero or the own normal")
    # One triangle and its reversed copy cancel exactly.
    Pt = f32([[0, 0, 0], [1, 0, 0], [0.3, 1, 0]] * 2)
    Nt = f32([[0, 0, 1]] * 3 + [[0, 0, -1]] * 3)
    run("normals", mesh_file(folder, "pair.mesh", {0: Pt, 4: Nt}, [0, 1, 2, 3, 5, 4]), out, "--cage")
    check(not result(out)[7].any(), "a double-sided triangle cancels to zero cage normals")
    # Sanitizing.
    Pq = f32([[0, 0, 0], [1, 0, 0], [0, 1, 0]])
    Nq = np.array([[np.nan, 5, np.inf], [0, 0, 0], [0, 0, 1]], np.float32)
    Tq = np.array([[-np.inf, 0, 0], [1, 0, 0], [0, 0, 0]], np.float32)
    run("sanitize", mesh_file(folder, "bad.mesh", {0: Pq, 2: Tq, 4: Nq}, [0, 1, 2]), out)
    got = result(out)
    check(got[4].tolist() == [[0, 5, 0], [0, 0, 1], [0, 0, 1]] and got[2].tolist() == [[1, 0, 0], [1, 0, 0], [1, 0, 0]],
          "sanitize: %s %s" % (got[4].tolist(), got[2].tolist()))
    run("sanitize", mesh_file(folder, "bad.mesh", {0: Pq, 2: Tq, 4: Nq}, [0, 1, 2]), out, "--normals-only")
    check(np.isinf(result(out)[2][0, 0]), "normals only leaves the tangents")


def mikk_limit_checks(folder):
    """1,500,000 indices run MikkTSpace; 1,500,003 give exactly method 0's result."""
    n = 501
    P, N, UV, I = curved_grid(n)
    I = I[:1500000]
    out0, out1 = os.path.join(folder, "m0.mesh"), os.path.join(folder, "m1.mesh")
    src = mesh_file(folder, "big.mesh", {0: P, 4: N, 5: UV}, I)
    run("tangents", src, out0, "--method", 0)
    run("tangents", src, out1, "--method", 1)
    a, b = result(out0), result(out1)
    check(np.abs(a[2] - b[2]).max() > 1e-3, "1,500,000 indices run MikkTSpace")
    src = mesh_file(folder, "big3.mesh", {0: P, 4: N, 5: UV}, I + [0, 1, n + 1])
    run("tangents", src, out0, "--method", 0)
    run("tangents", src, out1, "--method", 1)
    check(open(out0, "rb").read() == open(out1, "rb").read(), "1,500,003 indices give method 0's result")


with tempfile.TemporaryDirectory() as folder:
    tangent_checks(folder)
    weld_checks(folder)
    split_checks(folder)
    normal_checks(folder)
    mikk_limit_checks(folder)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

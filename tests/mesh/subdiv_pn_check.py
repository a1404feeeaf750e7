"""kvtool subdiv pn against an independent float64 numpy evaluation of point-normal triangles:
control points (edge points projected along their corner's normal scaled by the smoothing,
centre pushed out by half the edge points' offset) and cubic Bernstein weights at the regular
barycentric pattern; exact corners at level 0, counts per base triangle, flat results without
smoothing, vertices shared along seamless edges and exact positions across a texture seam,
texture sets and colours interpolated or zeroed.

usage: subdiv_pn_check.py KVTOOL
"""
import atexit
import shutil
import math
import os
import resource
import subprocess
import sys
import tempfile

import numpy as np

from meshblocks import MeshData, mesh_arrays, write_mesh

KVTOOL = sys.argv[1]
WORK = tempfile.mkdtemp()
atexit.register(shutil.rmtree, WORK, ignore_errors=True)
problems = []
POS, COL, NRM, UV0, UV1 = 0, 1, 4, 5, 6


def expect(what, ok, detail=""):
    if not ok:
        problems.append(what + (": " + detail if detail else ""))


def kvtool(*args):
    r = subprocess.run([KVTOOL, "subdiv"] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("kvtool subdiv %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()[-500:]))
        return None
    return dict(item.split("=", 1) for item in r.stdout.split())


def sphere_cap():
    """A cap of a sphere as rings of triangles around a pole. The column at longitude 0 is
    stored twice (first and last of every ring) with other texture coordinates: a texture seam
    where positions and normals coincide. Normals lean a little off the radius so that corner
    normals differ from the flat ones in both directions."""
    rings, segments = 4, 7
    pos, nrm, uv0 = [(0.0, 0.0, 1.0)], [(0.05, -0.03, 1.0)], [(0.5, 0.0)]
    for r in range(1, rings + 1):
        theta = 0.3 * r
        for s in range(segments + 1):
            phi = 2 * math.pi * (s % segments) / segments
            p = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
            pos.append(p)
            nrm.append((p[0] * 1.3 + 0.05, p[1] * 1.3, p[2]))  # not unit length on purpose
            uv0.append((s / segments, r / rings))
    ring = lambda r, s: 1 + (r - 1) * (segments + 1) + s
    tris = []
    for s in range(segments):
        tris.append((0, ring(1, s), ring(1, s + 1)))
    for r in range(1, rings):
        for s in range(segments):
            a, b, c, d = ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), ring(r, s + 1)
            tris += [(a, b, c), (a, c, d)]
    pos, nrm, uv0 = np.array(pos), np.array(nrm), np.array(uv0)
    uv1 = np.stack([pos[:, 0] * 0.5 + 0.5, pos[:, 1] * 0.25 + 0.1], axis=1)
    rng = np.random.default_rng(7)
    col = rng.random((len(pos), 4))
    return pos, nrm, uv0, uv1, col, np.array(tris)


def write_fixture(path, pos, nrm, uv0, uv1, col, tris):
    f32 = lambda a: np.ascontiguousarray(a, np.float32).tobytes()
    slots = {POS: (3, f32(pos)), NRM: (3, f32(nrm)), UV0: (2, f32(uv0)), UV1: (2, f32(uv1)), COL: (4, f32(col))}
    open(path, "wb").write(write_mesh(MeshData(len(pos), slots, indices=tris.reshape(-1).tolist())))


# The pattern, from its description: rows j = L+1 down to 0 with j+1 samples; (u, v, w) weight
# corners 1, 0 and 2; small triangles walking the rows.
def pattern(level):
    bary = []
    for j in range(level + 1, -1, -1):
        u = 1.0 - j / (level + 1)
        d = 1.0 - u
        for l in range(j + 1):
            bary.append((u, d * (1 - l / j), d * l / j) if j else (u, 0.0, 0.0))
    tris, s0 = [], 0
    for f in range(level + 2, 1, -1):
        for m in range(f - 1):
            tris.append((s0 + m, s0 + f + m, s0 + m + 1))
            if m > 0:
                tris.append((s0 + m, s0 + f + m - 1, s0 + f + m))
        s0 += f
    return np.array(bary), np.array(tris).reshape(-1)


def control_points(p, n, s):
    """Ten points P0 P1 P2 C E01 E10 E12 E21 E20 E02 of one triangle (float64)."""
    third, two = float(np.float32(0.33333334)), float(np.float32(0.6666666))
    lengths = np.linalg.norm(n, axis=1, keepdims=True)
    n = np.where(lengths > 0, n / np.where(lengths > 0, lengths, 1) * s, 0)
    pairs = [(0, 1, 0), (1, 0, 1), (1, 2, 1), (2, 1, 2), (2, 0, 2), (0, 2, 0)]  # (near, far, normal)
    edges = []
    for near, far, k in pairs:
        e = two * p[near] + third * p[far]
        edges.append(e + n[k] * np.dot(p[k] - e, n[k]))
    centre = p.mean(axis=0)
    c = centre + 1.5 * (np.mean(edges, axis=0) - centre)
    return np.array([p[0], p[1], p[2], c] + edges)


def bernstein(b):
    u, v, w = b[:, 0], b[:, 1], b[:, 2]
    return np.stack([v ** 3, u ** 3, w ** 3, 6 * u * v * w, 3 * u * v * v, 3 * u * u * v, 3 * u * u * w, 3 * u * w * w,
                     3 * v * w * w, 3 * v * v * w], axis=1)


def samples_of(out, tris, level, pat):
    """For every base triangle and pattern position, the output vertex: (T, len(pat))."""
    per = len(pat)
    idx = np.array(out["indices"]).reshape(len(tris), per)
    return idx


def check_against_numpy(path, fixture, level, smoothing):
    pos, nrm, uv0, uv1, col, tris = fixture
    outpath = os.path.join(WORK, "pn.bin")
    got = kvtool("pn", path, outpath, "--level", level, "--smoothing", smoothing)
    if not got:
        return
    out = mesh_arrays(open(outpath, "rb").read())
    bary, pat = pattern(level)
    weights = bernstein(bary)
    idx = samples_of(out, tris, level, pat)
    where = "level %d smoothing %g" % (level, smoothing)
    worst_p = worst_n = worst_a = 0.0
    for t, corners in enumerate(tris):
        cp = control_points(pos[corners], nrm[corners], smoothing)
        expected = weights[pat] @ cp
        b = bary[pat]
        n = b[:, 1:2] * nrm[corners[0]] + b[:, 0:1] * nrm[corners[1]] + b[:, 2:3] * nrm[corners[2]]
        n /= np.linalg.norm(n, axis=1, keepdims=True)
        for c, k in ((0, 1), (1, 0), (2, 2)):  # exact corners copy their normal as it is
            n[b[:, k] == 1.0] = nrm[corners[c]]
        v = idx[t]
        worst_p = max(worst_p, np.abs(out[POS][v] - expected).max())
        worst_n = max(worst_n, np.abs(out[NRM][v] - n).max())
        for slot, stream in ((UV0, uv0), (UV1, uv1), (COL, col)):
            mix = b[:, 1:2] * stream[corners[0]] + b[:, 0:1] * stream[corners[1]] + b[:, 2:3] * stream[corners[2]]
            # Texture seams: the later side's own vertices carry its own coordinates.
            worst_a = max(worst_a, np.abs(out[slot][v] - mix).max())
    expect(where + ": positions within 1e-5 of numpy", worst_p <= 1e-5, "worst %.3g" % worst_p)
    expect(where + ": normals within 1e-5", worst_n <= 1e-5, "worst %.3g" % worst_n)
    expect(where + ": texture sets and colours interpolated", worst_a <= 1e-6, "worst %.3g" % worst_a)
    expect(where + ": counts printed", got["vertices"] == str(out["vertices"]) and
           got["triangles"] == str(len(tris) * (level + 1) ** 2) and got["lines"] == str(3 * len(tris) * (level + 1) ** 2))
    return out, idx


def edge_samples(level, pat_len):
    """Samples along edges 0, 1, 2 of the pattern, from the edge's first corner to its second."""
    rows = level + 2
    start, at = [], 0
    for r in range(rows):
        start.append(at)
        at += rows - r
    e0 = start
    e1 = [start[r] + rows - r - 1 for r in range(rows - 1, -1, -1)]
    e2 = list(range(rows - 1, -1, -1))
    return [e0, e1, e2]


def check_edges(fixture, out, idx, level):
    """Shared edges with the same vertex indices share their L + 2 vertices; across the texture
    seam each side has its own vertices at bit-identical positions."""
    pos, _, _, _, _, tris = fixture
    bary, pat = pattern(level)
    first = {s: list(pat).index(s) for s in set(pat.tolist())}
    edges = edge_samples(level, len(pat))
    seen = {}
    key = lambda a: tuple(np.round(pos[a], 6))
    shared = seams = 0
    for t, corners in enumerate(tris):
        for k in range(3):
            a, b = corners[k], corners[(k + 1) % 3]
            verts = [idx[t][first[s]] for s in edges[k]]
            other = seen.get((b, a))
            if other is not None:
                shared += 1
                expect("level %d: shared edge %d-%d shares its %d vertices" % (level, a, b, level + 2),
                       other == verts[::-1] and len(set(verts)) == level + 2, "%s / %s" % (other, verts))
            seen[(a, b)] = verts
    # Edges whose ends coincide by position only: the seam column.
    by_pos = {}
    for t, corners in enumerate(tris):
        for k in range(3):
            a, b = corners[k], corners[(k + 1) % 3]
            verts = [idx[t][first[s]] for s in edges[k]]
            twin = by_pos.get((key(b), key(a)))
            if twin is not None and (b, a) not in seen:
                seams += 1
                rev = twin[::-1]
                # Inner samples are the seam's own; an end may be one vertex of both sides.
                expect("level %d: seam edge %d-%d has its own vertices" % (level, a, b), not set(rev[1:-1]) & set(verts[1:-1]))
                expect("level %d: seam edge %d-%d positions agree exactly" % (level, a, b),
                       np.array_equal(out[POS][rev], out[POS][verts]))
            by_pos[(key(a), key(b))] = verts
    expect("level %d: the fixture has shared edges and seam edges" % level, shared > 10 and seams >= 4,
           "%d shared, %d seam" % (shared, seams))


def main():
    fixture = sphere_cap()
    pos, nrm, uv0, uv1, col, tris = fixture
    path = os.path.join(WORK, "cap.bin")
    write_fixture(path, *fixture)

    for level in (1, 2, 3, 4):
        for smoothing in (1.0, 0.4):
            res = check_against_numpy(path, fixture, level, smoothing)
            if res and smoothing == 1.0:
                check_edges(fixture, res[0], res[1], level)

    # Level 0: base positions and normals exactly.
    outpath = os.path.join(WORK, "pn0.bin")
    if kvtool("pn", path, outpath, "--level", 0):
        out = mesh_arrays(open(outpath, "rb").read())
        ids = np.array(out["indices"])
        base = tris.reshape(-1)
        expect("level 0: positions exact", np.array_equal(out[POS][ids], pos[base].astype(np.float32)))
        expect("level 0: normals exact", np.array_equal(out[NRM][ids], nrm[base].astype(np.float32)))

    # Level 1: 12 triangle indices and 24 wire indices per base triangle.
    outpath = os.path.join(WORK, "pn1.bin")
    if kvtool("pn", path, outpath, "--level", 1):
        out = mesh_arrays(open(outpath, "rb").read())
        expect("level 1: 12 indices per triangle", len(out["indices"]) == 12 * len(tris))
        expect("level 1: 24 wire indices per triangle", len(out["wire"]) == 24 * len(tris))

    # Smoothing 0: every sample in its base triangle's plane.
    outpath = os.path.join(WORK, "flat.bin")
    if kvtool("pn", path, outpath, "--level", 4, "--smoothing", 0):
        out = mesh_arrays(open(outpath, "rb").read())
        idx = np.array(out["indices"]).reshape(len(tris), -1)
        worst = 0.0
        for t, corners in enumerate(tris):
            p = pos[corners]
            n = np.cross(p[1] - p[0], p[2] - p[0])
            n /= np.linalg.norm(n)
            worst = max(worst, np.abs((out[POS][idx[t]] - p[0]) @ n).max())
        expect("smoothing 0: samples in the base plane", worst <= 1e-6, "worst %.3g" % worst)

    # Without texture interpolation every texture set and colour is zero.
    outpath = os.path.join(WORK, "nouv.bin")
    if kvtool("pn", path, outpath, "--level", 2, "--no-uvs"):
        out = mesh_arrays(open(outpath, "rb").read())
        expect("--no-uvs: zero texture coordinates and colours",
               all(not out[s].any() for s in (UV0, UV1, COL)) and out[UV1].shape[1] == 2)

    # Corners at both ends of the float range with normals leaning outwards: the surface bulges
    # past the range, and every sample stays a finite point.
    fpos = np.array([(3e38, 0, 0), (-3e38, 0, 0), (3e38, 3e38, 0), (0, 3e38, 3e38)])
    fnrm = np.array([(0.65, -0.65, 0.38), (0, -0.92, -0.38), (0.92, 0, -0.38), (0.41, -0.41, 0.82)])
    ftris = np.array([(0, 1, 2), (0, 2, 3), (0, 3, 1)])
    far = os.path.join(WORK, "far.bin")
    write_fixture(far, fpos, fnrm, np.zeros((4, 2)), np.zeros((4, 2)), np.ones((4, 4)), ftris)
    outpath = os.path.join(WORK, "far_pn.bin")
    if kvtool("pn", far, outpath, "--level", 3):
        out = mesh_arrays(open(outpath, "rb").read())
        expect("corners at both ends of the float range: finite samples", np.isfinite(out[POS]).all(),
               "%d not finite" % (~np.isfinite(out[POS])).sum())

    # A level past the memory there is (24,200 triangles at level 16 are 7 million small ones;
    # the process gets 1 GB of address space) is refused before it is filled: the system ends a
    # process whose touched pages run out, so the refusal may not wait for an allocation to fail.
    n = 111
    xs, ys = np.meshgrid(np.arange(n, dtype=float), np.arange(n, dtype=float))
    gpos = np.stack([xs.ravel(), ys.ravel(), np.zeros(n * n)], 1)
    gnrm = np.tile([0.0, 0.0, 1.0], (n * n, 1))
    guv = gpos[:, :2] / (n - 1)
    cells = np.array([(j * n + i, j * n + i + 1, j * n + i + n + 1, j * n + i + n)
                      for j in range(n - 1) for i in range(n - 1)])
    gtris = np.concatenate([cells[:, [0, 1, 2]], cells[:, [0, 2, 3]]])
    large = os.path.join(WORK, "large.bin")
    write_fixture(large, gpos, gnrm, guv, guv, np.ones((n * n, 4)), gtris)

    def small_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    p = subprocess.Popen([KVTOOL, "subdiv", "pn", large, os.path.join(WORK, "x.bin"), "--level", "16"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=small_address_space)
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    expect("a level past the memory there is", os.waitstatus_to_exitcode(status) == 1 and "not enough memory" in err and
           usage.ru_maxrss < 256 << 10, "%s %d kB" % (err.strip()[-200:], usage.ru_maxrss))

    # Bad input: a triangle naming a missing vertex, a bad smoothing.
    broken = os.path.join(WORK, "broken.bin")
    bad = tris.copy()
    bad[3][1] = len(pos) + 5
    write_fixture(broken, pos, nrm, uv0, uv1, col, bad)
    for args in ((broken, "--level", 1), (path, "--level", 1, "--smoothing", "2"), (path, "--level", "-1")):
        r = subprocess.run([KVTOOL, "subdiv", "pn", args[0], os.path.join(WORK, "x.bin")] + [str(a) for a in args[1:]],
                           capture_output=True, text=True)
        expect("refused: %s" % " ".join(map(str, args[1:])), r.returncode == 1 and r.stderr.strip() and not r.stdout)

    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("subdiv pn: all checks passed")


main()

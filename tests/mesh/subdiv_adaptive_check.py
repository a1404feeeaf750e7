"""kvtool subdiv full, reduced and refresh: the full mesh's triangle and line lists, its normals
against numpy, Regular mode's bilinear points, crack-free adaptive detail at every reduction,
iso-lines, and the refresh of moved base vertices against a new generation.

usage: subdiv_adaptive_check.py KVTOOL
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

import numpy as np

from meshblocks import mesh_arrays
from subdivfixtures import bumpy_grid, grid, mixed_patch, obj_text, quad_cube, quad_torus

KVTOOL = sys.argv[1]
WORK = tempfile.mkdtemp()
problems = []


def expect(what, ok, detail=""):
    if not ok:
        problems.append(what + (": " + detail if detail else ""))


def kvtool(*args):
    r = subprocess.run([KVTOOL, "subdiv"] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("kvtool subdiv %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()[-500:]))
        return None
    return dict(item.split("=", 1) for item in r.stdout.split())


def write(name, text):
    path = os.path.join(WORK, name)
    open(path, "w").write(text)
    return path


def run(verb, path, level, *options):
    out = os.path.join(WORK, "out.bin")
    got = kvtool(verb, path, out, "--level", level, *options)
    return got, (mesh_arrays(open(out, "rb").read()) if got else None)


def torus_with_seams():
    """The quad torus with texture coordinates wrapping once each way: seams where u and v
    restart, so coincident vertices carry different texture coordinates."""
    rings, sides = 10, 7
    v, f = quad_torus(rings, sides)
    uvs = [[((i // sides + (1 if (k in (1, 2)) else 0)) / rings, (i % sides + (1 if k in (2, 3) else 0)) / sides)
            for k, i in enumerate(face)] for face in f]
    return v, f, uvs


def keyed(positions):
    return [tuple(p) for p in positions]


def edge_counts(triangles, positions):
    """Directed edges by position."""
    key = keyed(positions)
    count = Counter()
    for t in range(0, len(triangles), 3):
        a, b, c = triangles[t:t + 3]
        for x, y in ((a, b), (b, c), (c, a)):
            count[(key[x], key[y])] += 1
    return count


def check_full_lists():
    v, f = quad_cube()
    cube = write("cube.obj", obj_text(v, f))
    for level in (1, 2, 3):
        got, arrays = run("full", cube, level)
        if not got:
            continue
        edges = edge_counts(arrays["indices"], arrays[0])
        closed = all(n == 1 and edges.get((b, a)) == 1 for (a, b), n in edges.items())
        expect("cube level %d: a closed triangle list" % level, closed)
        # Iso-lines: each of the 24 base corners' edges split into 2^level segments.
        expect("cube level %d: iso-line count" % level, int(got["lines"]) == 24 * 2 ** level, got["lines"])
        thresholds = [float(t) for t in got["thresholds"].split(",")]
        expect("cube level %d: thresholds ascend from 0" % level, thresholds[0] == 0.0 and sorted(thresholds) == thresholds)
    v, f, uvs = torus_with_seams()
    torus = write("torus_closed.obj", obj_text(v, f, uvs))
    got, arrays = run("full", torus, 2)
    if got:
        edges = edge_counts(arrays["indices"], arrays[0])
        expect("torus with seams: a closed triangle list",
               all(n == 1 and edges.get((b, a)) == 1 for (a, b), n in edges.items()))
    quad = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n")
    got, arrays = run("full", quad, 1, "--wireframe", "polygons")
    if got:
        expect("one quad at level 1: 24 triangle and 32 line indices",
               (len(arrays["indices"]), len(arrays["wire"])) == (24, 32), "%d %d" % (len(arrays["indices"]), len(arrays["wire"])))


def check_normals():
    v, f, uvs = torus_with_seams()
    torus = write("torus_uv.obj", obj_text(v, f, uvs))
    got, arrays = run("full", torus, 2)
    if not got:
        return
    p = arrays[0].astype(np.float64)
    idx = arrays["indices"]
    key = keyed(arrays[0])
    sums = {}
    for k in range(0, len(idx), 6):
        a, b, c, d = idx[k], idx[k + 1], idx[k + 2], idx[k + 5]
        n = np.cross(p[a] - p[c], p[b] - p[d])
        n /= np.linalg.norm(n)
        for x in (a, b, c, d):
            sums[key[x]] = sums.get(key[x], 0) + n
    used = sorted(set(idx))
    want = np.array([sums[key[i]] / np.linalg.norm(sums[key[i]]) for i in used])
    err = np.abs(arrays[4][used] - want).max()
    expect("normals are the normalised sums of the diagonal cross products", err < 1e-5, "%.3g" % err)
    seam = Counter(key[i] for i in used)
    expect("the fixture has seam copies", max(seam.values()) > 1)
    expect("tangents are present", np.abs(arrays[2][used]).sum(axis=1).min() > 0.5)


def check_regular():
    quad = write("quad_attr.obj", "v 0 0 0\nv 2 0 0\nv 2 2 1\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                  "vn 0 0 1\nvn 1 0 0\nvn 0 1 0\nvn 0 0 1\nf 1/1/1 2/2/2 3/3/3 4/4/4\n")
    got, arrays = run("full", quad, 1, "--mode", "regular")
    if got:
        expect("Regular mode: thresholds=0", got["thresholds"] == "0", got["thresholds"])
        corners = {tuple(arrays[0][i]): i for i in range(4)}
        for slot in (0, 5):
            c = arrays[slot][:4].astype(np.float64)
            want = [(c[0] + c[1]) / 2, (c[1] + c[2]) / 2, (c[2] + c[3]) / 2, (c[3] + c[0]) / 2, c.mean(axis=0)]
            got_values = arrays[slot][sorted(set(arrays["indices"]))].astype(np.float64)
            for w in want:
                expect("Regular mode: bilinear point %s in slot %d" % (w, slot),
                       np.abs(got_values - w).max(axis=1).min() < 1e-6)
        del corners
    pentagon = write("pentagon.obj", "v 0 0 0\nv 2 0 0\nv 3 1.5 0.5\nv 1 3 0\nv -1 1.5 0\nf 1 2 3 4 5\n")
    got, arrays = run("full", pentagon, 1, "--mode", "regular", "--no-uvs")
    if got:
        c = arrays[0][:5].astype(np.float64)
        used = arrays[0][sorted(set(arrays["indices"]))].astype(np.float64)
        for w in [c.mean(axis=0)] + [(c[k] + c[(k + 1) % 5]) / 2 for k in range(5)]:
            expect("Regular mode: pentagon point %s" % w, np.abs(used - w).max(axis=1).min() < 1e-6)


def check_adaptive():
    flat_v, flat_f = grid(4, 4)
    fixtures = {"cube": quad_cube(), "torus": quad_torus(), "bumpy": bumpy_grid(), "flat": (flat_v, flat_f),
                "mixed": mixed_patch()}
    # Level 1 takes the path where a flat polygon is drawn as one fan.
    cases = [(name, level) for name in fixtures for level in ((1, 3) if name in ("mixed", "flat") else (3,))]
    for name, level in cases:
        v, f = fixtures[name]
        path = write(name + ".obj", obj_text(v, f))
        name = "%s level %d" % (name, level)
        full_got, full = run("full", path, level, "--no-uvs")
        if not full_got:
            continue
        positions = keyed(full[0])
        full_edges = edge_counts(full["indices"], full[0])
        border = {a for (a, b), n in full_edges.items() if (b, a) not in full_edges}
        border |= {b for (a, b), n in full_edges.items() if (b, a) not in full_edges}
        counts = {}
        for reduction in ("none", "low", "medium", "high"):
            got, arrays = run("reduced", path, level, "--reduction", reduction, "--no-uvs")
            if not got:
                continue
            counts[reduction] = int(got["triangles"])
            tri = arrays["indices"]
            key = keyed(arrays[0])
            undirected = Counter()
            for t in range(0, len(tri), 3):
                a, b, c = tri[t:t + 3]
                for x, y in ((a, b), (b, c), (c, a)):
                    undirected[frozenset((key[x], key[y]))] += 1
            cracks = [e for e, n in undirected.items() if n != 2 and not (n == 1 and all(p in border for p in e))]
            expect("%s %s: no cracks" % (name, reduction), not cracks, "%d open edges" % len(cracks))
            used = {key[i] for i in tri}
            lines = arrays["wire"]
            expect("%s %s: lines join vertices the triangles use" % (name, reduction),
                   all(key[i] in used for i in lines))
            if reduction == "none":
                expect("%s: none is maximum detail" % name,
                       sorted(map(tuple, np.array(tri).reshape(-1, 3))) ==
                       sorted(map(tuple, np.array(full["indices"]).reshape(-1, 3))))
                segments = Counter(frozenset((key[lines[k]], key[lines[k + 1]])) for k in range(0, len(lines), 2))
                on_border = lambda e: all(p in border for p in e)
                expect("%s: with none every interior base edge segment is drawn twice" % name,
                       all(n == (1 if on_border(e) else 2) for e, n in segments.items()))
        if "none" in counts:
            expect("%s: no reduction gives more triangles than none" % name,
                   all(n <= counts["none"] for n in counts.values()), str(counts))
        del positions
    # A quad far off with a corner that is not a number leaves the thresholds, and so the
    # reduction of the rest, as they are without it.
    v, f = bumpy_grid()
    n = len(v)
    spoilt = write("spoilt.obj", obj_text(v + [(20, 20, 0), (21, 20, 0), (21, 21, 0), (float("nan"), 21, 0)],
                                          f + [[n, n + 1, n + 2, n + 3]]))
    clean = write("clean.obj", obj_text(v, f))
    for path in (clean, spoilt):
        got = kvtool("full", path, os.path.join(WORK, "out.bin"), "--level", 3, "--no-uvs")
        counts = [kvtool("reduced", path, os.path.join(WORK, "out.bin"), "--level", 3, "--reduction", r, "--no-uvs")
                  for r in ("low", "medium", "high")]
        if path == clean:
            want = (got, counts)
    if got and want[0]:
        expect("a corner that is not a number leaves the thresholds alone", got["thresholds"] == want[0]["thresholds"],
               "%s, without it %s" % (got["thresholds"], want[0]["thresholds"]))
        grown = [int(a["triangles"]) - int(b["triangles"]) for a, b in zip(counts, want[1]) if a and b]
        expect("the rest is reduced as without that quad", grown == [2, 2, 2], str(grown))


def check_refresh():
    rng = np.random.default_rng(7)
    v, f, uvs = torus_with_seams()
    cv, cf = quad_cube()
    cube_uvs = [[(k % 2, k // 2) for k in range(4)] for _ in cf]
    for name, (vv, ff, uu) in {"cube": (cv, cf, cube_uvs), "torus": (v, f, uvs)}.items():
        path = write(name + "_r.obj", obj_text(vv, ff, uu))
        moved_v = [tuple(np.array(p) + rng.uniform(-0.15, 0.15, 3)) for p in vv]
        moved = write(name + "_moved.obj", obj_text(moved_v, ff, uu))
        for mode in ("cc", "regular"):
            out = os.path.join(WORK, "refreshed.bin")
            if not kvtool("refresh", path, moved, out, "--level", 2, "--mode", mode):
                continue
            refreshed = mesh_arrays(open(out, "rb").read())
            got, direct = run("full", moved, 2, "--mode", mode)
            if not got:
                continue
            used = sorted(set(direct["indices"]))
            err = np.abs(refreshed[0][used] - direct[0][used]).max()
            expect("%s %s: refresh equals a new generation" % (name, mode), err < 1e-5, "%.3g" % err)
            if mode == "cc":
                err = np.abs(refreshed[4][used] - direct[4][used]).max()
                expect("%s: refreshed normals" % name, err < 1e-5, "%.3g" % err)


try:
    check_full_lists()
    check_normals()
    check_regular()
    check_adaptive()
    check_refresh()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
for p in problems:
    print(p)
print("%d problems" % len(problems))
sys.exit(1 if problems else 0)

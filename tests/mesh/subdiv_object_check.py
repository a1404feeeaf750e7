"""kvtool subdiv object and skinned: the mesh a subdivided mesh object displays against
"subdiv full", the same with each tangent method, its coincident groups, switching off, clamped settings, triangle origins inside
their base polygons, and skinned posing against numpy.

usage: subdiv_object_check.py KVTOOL
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

import numpy as np

from meshblocks import MeshData, floats, mesh_arrays, write_mesh
from subdivfixtures import grid, quad_cube, quad_torus

KVTOOL = sys.argv[1]
WORK = tempfile.mkdtemp()
problems = []


def expect(what, ok, detail=""):
    if not ok:
        problems.append(what + (": " + detail if detail else ""))


def kvtool(*args, fails=False):
    r = subprocess.run([KVTOOL, "subdiv"] + [str(a) for a in args], capture_output=True, text=True)
    if (r.returncode != 0) != fails:
        problems.append("kvtool subdiv %s exited %d: %s" % (" ".join(map(str, args)), r.returncode, r.stderr.strip()[-400:]))
        return None
    return r


def parse(stdout):
    """(group lines as int lists, {key: value} of the other lines)."""
    groups, fields = [], {}
    for line in stdout.splitlines():
        if line.startswith("group "):
            groups.append([int(x) for x in line.split()[1:]])
        else:
            fields.update(item.split("=", 1) for item in line.split())
    return groups, fields


def mesh_file(name, positions, faces, uvs=None, dynamic=0):
    """Mesh blocks of polygons: one vertex per polygon corner when uvs are given (seams), else
    per position; fans of triangles, one polygon group each, the polygon edges as wireframe;
    dynamic: the mesh's stored dynamic flag."""
    pos, tex, index_of, tris, wire, groups = [], [], {}, [], [], []
    for f, face in enumerate(faces):
        corners = []
        for k, p in enumerate(face):
            key = (p, uvs[f][k]) if uvs else (p,)
            if key not in index_of:
                index_of[key] = len(pos)
                pos.append(positions[p])
                tex.append(uvs[f][k] if uvs else (0.0, 0.0))
            corners.append(index_of[key])
        groups.append((len(tris), len(face) - 2))
        for k in range(1, len(face) - 1):
            tris += [corners[0], corners[k], corners[k + 1]]
        for k in range(len(face)):
            wire += [corners[k], corners[(k + 1) % len(face)]]
    n = len(pos)
    slots = {0: (3, floats([c for p in pos for c in p])), 4: (3, floats([0.0, 0.0, 1.0] * n)),
             5: (2, floats([c for t in tex for c in t]))}
    path = os.path.join(WORK, name)
    open(path, "wb").write(write_mesh(MeshData(n, slots, tris, wire, groups, dynamic)))
    return path, np.array(pos, np.float32), tris, groups


def read(path):
    return mesh_arrays(open(path, "rb").read())


def coincident_groups(positions):
    """Groups of vertices at one exact position, each led by its first vertex, in the order of
    their leaders' second members."""
    first, groups = {}, {}
    order = []
    for i, p in enumerate(map(tuple, positions)):
        if p in first:
            if p not in groups:
                groups[p] = [first[p]]
                order.append(p)
            groups[p].append(i)
        else:
            first[p] = i
    return sorted((groups[p] for p in order), key=lambda g: g[1])


def torus_with_seams():
    rings, sides = 10, 7
    v, f = quad_torus(rings, sides)
    uvs = [[((i // sides + (1 if k in (1, 2) else 0)) / rings, (i % sides + (1 if k in (2, 3) else 0)) / sides)
            for k, i in enumerate(face)] for face in f]
    return v, f, uvs


def check_displayed_mesh():
    v, f, uvs = torus_with_seams()
    path, base_pos, base_tris, _ = mesh_file("torus.bin", v, f, uvs)
    out = os.path.join(WORK, "shown.bin")
    r = kvtool("object", path, out, "--mode", "cc", "--level", 2)
    if not r:
        return
    groups, fields = parse(r.stdout)
    shown = read(out)
    pos = shown[0]
    used = set(shown["indices"]) | set(shown["wire"])
    expect("cc 2: every displayed vertex is referenced", used == set(range(shown["vertices"])),
           "%d of %d" % (len(used), shown["vertices"]))
    expect("cc 2: applied level", fields.get("applied") == "2" and fields.get("level") == "2", str(fields))
    # The same positions as the full subdivision mesh at level 2 (the vertices it references).
    full_out = os.path.join(WORK, "full.bin")
    if kvtool("full", path, full_out, "--level", 2):
        full = read(full_out)
        referenced = sorted(set(full["indices"]))
        a = np.unique(full[0][referenced], axis=0)
        b = np.unique(pos, axis=0)
        expect("cc 2: displayed positions are those of subdiv full", a.shape == b.shape and np.array_equal(a, b),
               "%s vs %s" % (a.shape, b.shape))
    # Groups: led by the smallest index, members at the representative's exact position, and
    # together they are exactly the coincident vertices of the mesh.
    expect("cc 2: the seams give coincident groups", len(groups) > 0)
    for g in groups:
        expect("group led by its smallest index", g[0] == min(g), str(g))
        expect("group members coincide", all(np.array_equal(pos[m], pos[g[0]]) for m in g), str(g))
    expect("cc 2: groups are the coincident vertices",
           sorted(map(sorted, groups)) == sorted(map(sorted, coincident_groups(pos))))

    # An object with MikkTSpace tangents (whose generator welds a mesh of its own) and the other
    # conventions display the same surface, with unit tangents on it.
    for method in (1, 2, 3):
        r_t = kvtool("object", path, out, "--mode", "cc", "--level", 2, "--tangents", method)
        if not r_t:
            continue
        t = read(out)
        expect("tangents %d: the displayed triangles are those of the program's own tangents" % method,
               np.array_equal(t[0][np.array(t["indices"])], pos[np.array(shown["indices"])]))
        length = np.linalg.norm(t[2], axis=1)
        expect("tangents %d: unit tangents" % method, np.all(np.abs(length - 1) < 1e-3),
               "lengths %g to %g" % (length.min(), length.max()))

    # Geometry reduction keeps fewer triangles.
    r_high = kvtool("object", path, out, "--mode", "cc", "--level", 2, "--reduction", "high")
    if r_high:
        high = int(parse(r_high.stdout)[1]["triangles"])
        expect("reduction high gives fewer triangles", high < int(fields["triangles"]), "%d vs %s" % (high, fields["triangles"]))

    # Switched off: the input mesh is displayed again.
    r_off = kvtool("object", path, out, "--mode", "cc", "--level", 2, "--off")
    if r_off:
        off_groups, off = parse(r_off.stdout)
        back = read(out)
        expect("--off shows applied=0", off.get("applied") == "0", str(off))
        expect("--off shows the input positions", np.array_equal(back[0], base_pos))
        expect("--off shows the input indices", back["indices"] == base_tris)
        expect("--off shows the input's coincident groups", off_groups == coincident_groups(base_pos),
               "%s vs %s" % (off_groups[:3], coincident_groups(base_pos)[:3]))
        expect("--off restores the base range", off.get("ranges") == "0:%d:0:%d" % (len(base_tris), len(back["wire"])),
               off.get("ranges", ""))

    # The level and the PN tessellation are clamped by the settings' setters.
    cube_path = mesh_file("cube.bin", *quad_cube())[0]
    r_clamp = kvtool("object", cube_path, out, "--mode", "cc", "--level", 9, "--pn-level", 40)
    if r_clamp:
        c = parse(r_clamp.stdout)[1]
        expect("level 9 and PN level 40 clamp to 6 and 16",
               (c.get("applied"), c.get("level"), c.get("pn_level")) == ("6", "6", "16"), str(c))
        expect("level 6 of a cube has 6 x 4^6 quads", c.get("triangles") == str(2 * 6 * 4 ** 6), str(c))


def inside(point, polygon):
    """Point in a convex or star-shaped planar polygon, by the winding of its edges (z ignored)."""
    x, y = point[0], point[1]
    signs = []
    for k in range(len(polygon)):
        (ax, ay), (bx, by) = polygon[k][:2], polygon[(k + 1) % len(polygon)][:2]
        signs.append((bx - ax) * (y - ay) - (by - ay) * (x - ax))
    return all(s >= -1e-6 for s in signs) or all(s <= 1e-6 for s in signs)


def check_origins():
    """A flat patch of triangles, quads and a pentagon in Regular mode: every displayed triangle
    maps to the first base triangle of the polygon that contains it."""
    v, f = grid(3, 3)
    a, b, c, d = f[0]
    f[0:1] = [[a, b, c], [a, c, d]]
    v.append((2.5, 3.5, 0.0))
    a, b, c, d = f[-1]
    f[-1] = [a, b, c, len(v) - 1, d]
    path, _, _, groups = mesh_file("patch.bin", v, f)
    out = os.path.join(WORK, "patch_out.bin")
    for level in (1, 2):
        r = kvtool("object", path, out, "--mode", "regular", "--level", level, "--origins")
        if not r:
            return
        fields = parse(r.stdout)[1]
        origins = [int(x) for x in fields["origins"].split(",")]
        shown = read(out)
        idx = np.array(shown["indices"]).reshape(-1, 3)
        expect("one origin per displayed triangle", len(origins) == len(idx))
        start_of = {start // 3: face for face, (start, _) in enumerate(groups)}
        per_face = defaultdict(int)
        for t, origin in enumerate(origins):
            if origin not in start_of:
                problems.append("level %d triangle %d: origin %d is no polygon's first triangle" % (level, t, origin))
                break
            face = start_of[origin]
            per_face[face] += 1
            centre = shown[0][idx[t]].mean(axis=0)
            if not inside(centre, [v[i] for i in f[face]]):
                problems.append("level %d triangle %d lies outside its origin polygon %d" % (level, t, face))
                break
        for face, corners in enumerate(f):
            want = 2 * 4 ** level if len(corners) == 4 else len(corners) * 2 * 4 ** (level - 1)
            expect("level %d polygon %d keeps its %d triangles" % (level, face, want), per_face[face] == want,
                   str(per_face[face]))


def check_sub_mesh_ranges():
    """Sub-mesh ranges a plugin may set (out of order, with gaps, empty): every displayed
    triangle of a sub-mesh lies on a base quad inside that sub-mesh's range, so it is drawn with
    that sub-mesh's material; a quad in no range is drawn by none.

        base:  quad 0 | quad 1 | quad 2 | quad 3   (x 0-1, 1-2, 2-3, 3-4; indices 0-5, 6-11, 12-17, 18-23)
    """
    path = mesh_file("strip.bin", *grid(4, 1))[0]
    out = os.path.join(WORK, "strip_out.bin")
    for mode, ranges in (("cc", "12:6,6:0,0:6,18:6"), ("cc", "0:0,18:6,0:12"), ("pn", "12:6,6:0,0:6,18:6")):
        base = [tuple(map(int, r.split(":"))) for r in ranges.split(",")]
        r = kvtool("object", path, out, "--mode", mode, "--level", 1, "--pn-level", 2, "--ranges", ranges)
        if not r:
            continue
        what = "%s %s" % (mode, ranges)
        fields = parse(r.stdout)[1]
        shown = [tuple(map(int, x.split(":")[:2])) for x in fields["ranges"].split(",")]
        expect("%s: one displayed range per sub-mesh" % what, len(shown) == len(base), fields["ranges"])
        mesh = read(out)
        tris = np.array(mesh["indices"]).reshape(-1, 3)
        quad = np.floor(mesh[0][tris].mean(axis=1)[:, 0]).astype(int)  # the base quad under each triangle
        drawn = set()
        for k, ((bs, bc), (ds, dc)) in enumerate(zip(base, shown)):
            own = {q for q in range(4) if bs <= 6 * q < bs + bc}
            under = set(quad[ds // 3:(ds + dc) // 3].tolist())
            drawn |= under
            expect("%s: sub-mesh %d shows its own quads %s" % (what, k, sorted(own)), under == own,
                   "%s: %s" % (fields["ranges"], sorted(under)))
            if mode == "cc":
                expect("%s: sub-mesh %d shows 8 triangles per base quad" % (what, k), dc // 3 == 8 * len(own),
                       fields["ranges"])
        covered = {q for bs, bc in base for q in range(4) if bs <= 6 * q < bs + bc}
        expect("%s: the quads drawn are those of the ranges" % what, drawn == covered, "%s vs %s" % (drawn, covered))
        expect("%s: no warning" % what, "exceeds" not in r.stderr and "out of order" not in r.stderr, r.stderr[-300:])


def skin_file(name, links, matrices):
    path = os.path.join(WORK, name)
    json.dump({"links": links, "matrices": matrices}, open(path, "w"))
    return path


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


def check_skinning():
    # Links follow the mesh's vertex order (its vertices are numbered as the faces first use them).
    path, v = mesh_file("skin_cube.bin", *quad_cube())[:2]
    rest_out = os.path.join(WORK, "rest.bin")
    if not kvtool("object", path, rest_out, "--mode", "cc", "--level", 2):
        return
    rest = read(rest_out)[0].astype(np.float64)
    out = os.path.join(WORK, "posed.bin")
    halves = [[[0 if p[0] < 0 else 1, 1.0]] for p in v]

    # One rotation (and a translation) on both clusters: the subdivided mesh rigidly moved.
    angle = 0.7
    c, s = math.cos(angle), math.sin(angle)
    rot = [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0.25, -0.5, 1.0, 1]
    # A mesh stored with its dynamic flag set already is posed the same way.
    dynamic_path = mesh_file("skin_cube_dynamic.bin", *quad_cube(), dynamic=1)[0]
    for label, mesh in (("static", path), ("stored dynamic", dynamic_path)):
        r = kvtool("skinned", mesh, skin_file("rot.json", halves, [rot, rot]), out, "--level", 2)
        if r:
            expect(label + ": two clusters make a rig", r.stdout.split() == ["clusters=2", "rig=1"], r.stdout)
            m = np.array(rot, np.float64).reshape(4, 4)
            want = rest @ m[:3, :3] + m[3, :3]
            err = np.abs(read(out)[0] - want).max()
            expect(label + ": rotated subdivided mesh within 1e-5", err <= 1e-5, "max error %g" % err)

    # The PN surface is posed in place through the same rig.
    pn_rest = os.path.join(WORK, "pn_rest.bin")
    if kvtool("object", path, pn_rest, "--mode", "pn", "--level", 1):
        r = kvtool("skinned", path, skin_file("rot_pn.json", halves, [rot, rot]), out, "--level", 1, "--mode", "pn")
        if r:
            m = np.array(rot, np.float64).reshape(4, 4)
            want = read(pn_rest)[0].astype(np.float64) @ m[:3, :3] + m[3, :3]
            err = np.abs(read(out)[0] - want).max()
            expect("rotated PN mesh within 1e-5", r.stdout.split() == ["clusters=2", "rig=1"] and err <= 1e-5,
                   "%s, max error %g" % (r.stdout.strip(), err))

    # Clusters translating by 0 and (0, 1, 0): y only, 0 and 1 on the halves, between elsewhere.
    r = kvtool("skinned", path, skin_file("tr.json", halves, [translation(0, 0, 0), translation(0, 1, 0)]), out,
               "--level", 2, "--scale", 1)
    if r:
        d = read(out)[0] - rest
        expect("translation moves along y only", np.abs(d[:, [0, 2]]).max() <= 1e-6)
        expect("moves stay between 0 and 1", d[:, 1].min() >= -1e-6 and d[:, 1].max() <= 1 + 1e-6)
        # The base faces x = -1 and x = +1 subdivide into vertices weighted wholly to one cluster.
        lo, hi = rest[:, 0] <= rest[:, 0].min() + 1e-6, rest[:, 0] >= rest[:, 0].max() - 1e-6
        expect("the -x region stays", np.abs(d[lo, 1]).max() <= 1e-6)
        expect("the +x region moves by 1", np.abs(d[hi, 1] - 1).max() <= 1e-6)
        mid = np.abs(rest[:, 0]) < 1e-6
        expect("vertices between move part way", mid.any() and (np.abs(d[mid, 1] - 0.5) < 0.5 - 1e-3).all())

    # A vertex without links keeps its rest position times the scale.
    unlinked = [[] if i == 6 else links for i, links in enumerate(halves)]
    r = kvtool("skinned", path, skin_file("free.json", unlinked, [translation(0, 3, 0)] * 2), out, "--level", 2,
               "--scale", 2)
    if r:
        posed = read(out)[0]
        k = int(np.argmin(np.abs(rest - v[6]).sum(axis=1)))  # the subdivided vertex of base vertex 6
        expect("a vertex without links ends at rest x scale", np.abs(posed[k] - 2 * rest[k]).max() <= 1e-5,
               "%s vs %s" % (posed[k], 2 * rest[k]))

    # Bound rigidly to one cluster: no rig.
    r = kvtool("skinned", path, skin_file("rigid.json", [[[0, 1.0]]] * 8, [rot]), out, "--level", 2)
    if r:
        expect("a rigid binding gets no rig", r.stdout.split() == ["clusters=1", "rig=0"], r.stdout)

    # One cluster more on the deformer than on the rig: not posed, the rig's count first.
    r = kvtool("skinned", path, skin_file("rot2.json", halves, [rot, rot]), out, "--level", 2, "--mismatch", fails=True)
    if r:
        expect("mismatch message", "MeshSubdivision::updateVertexBuffers - expected 2 clusters, got 3" in r.stderr,
               r.stderr[-300:])


def check_far_positions():
    """Corners near the float range keep every subdivided position finite in each mode: the
    points are averages, never beyond the corners."""
    v = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (1e30, 0, 0), (3e38, 3e38, 0), (3e38, 2, 3e38)]
    far = mesh_file("far.bin", v, [(0, 1, 2, 3), (1, 4, 5, 2), (3, 2, 5, 6)])[0]
    # Corners at both ends of the range, where the PN surface bulges past it.
    v = [(3e38, 0, 0), (-3e38, 0, 0), (3e38, 3e38, 0), (0, 3e38, 3e38)]
    both = mesh_file("both_ends.bin", v, [(0, 1, 2), (0, 2, 3), (0, 3, 1)])[0]
    out = os.path.join(WORK, "far_shown.bin")
    for name, path in (("far corners", far), ("corners at both ends", both)):
        for mode in ("cc", "regular", "pn"):
            if kvtool("object", path, out, "--mode", mode, "--level", 3, "--pn-level", 3):
                shown = read(out)
                expect("%s 3 of %s: finite positions and normals" % (mode, name),
                       np.isfinite(shown[0]).all() and np.isfinite(shown[4]).all(),
                       "%d positions not finite" % (~np.isfinite(shown[0])).sum())


try:
    check_far_positions()
    check_displayed_mesh()
    check_origins()
    check_sub_mesh_ranges()
    check_skinning()
finally:
    shutil.rmtree(WORK, ignore_errors=True)

for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)

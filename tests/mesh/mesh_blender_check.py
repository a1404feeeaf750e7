"""kvtool mesh tangents --method 1 (our MikkTSpace) against Blender's MikkTSpace
(mesh.calc_tangents) on a bumpy UV sphere with a seam, on a model with mirrored texture
islands, on a sheet with triangles that have no texture area (every corner needs a unit
tangent there, as Blender gives), on a capped cylinder (a side seam, caps on islands of their own
and hard rims) and on a sheet with a flap on one edge (three triangles there), a zero-area
triangle and a triangle on a second vertex at the place of the first. Blender builds each mesh with smooth faces and the given per-corner normals; the
loop normals it ends up with are fed to kvtool, so both start from the same corners.
Exits 77 (skipped) when no blender is installed.

usage: mesh_blender_check.py KVTOOL
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

from meshblocks import mesh_arrays

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

BLENDER_SCRIPT = r'''
import bpy, json, sys
args = sys.argv[sys.argv.index("--") + 1:]
d = json.load(open(args[0]))
me = bpy.data.meshes.new("m")
me.from_pydata(d["v"], [], d["faces"])
me.update()
for p in me.polygons:
    p.use_smooth = True
uv = me.uv_layers.new(name="UV")
for i, loop in enumerate(me.loops):
    uv.data[i].uv = d["uv"][i]
me.use_auto_smooth = True
me.normals_split_custom_set(d["normals"])
me.calc_normals_split()
# Layer references go stale when the mesh's corner data is reallocated: look the layer up again.
layer = me.uv_layers["UV"]
uvs = [list(layer.data[i].uv) for i in range(len(me.loops))]
me.calc_tangents(uvmap="UV")
out = {"normals": [list(l.normal) for l in me.loops], "tangents": [list(l.tangent) for l in me.loops],
       "signs": [l.bitangent_sign for l in me.loops], "v": [list(v.co) for v in me.vertices],
       "uv": uvs}
json.dump(out, open(args[1], "w"))
'''


def bumpy_sphere(rows=24, cols=32):
    """Lat-long sphere with a bumpy radius; the seam column at u = 0 and u = 1 is duplicated."""
    v, uv = [], []
    for j in range(rows + 1):
        th = math.pi * j / rows
        for i in range(cols + 1):
            ph = 2 * math.pi * i / cols
            r = 1 + 0.08 * math.sin(5 * th) * math.cos(3 * ph)
            v.append([r * math.sin(th) * math.cos(ph), r * math.sin(th) * math.sin(ph), r * math.cos(th)])
            uv.append([i / cols, 1 - j / rows])
    faces = []
    for j in range(rows):
        for i in range(cols):
            a, b = j * (cols + 1) + i, j * (cols + 1) + i + 1
            c, d = a + cols + 1, b + cols + 1
            if j > 0:
                faces.append([a, c, b])
            if j < rows - 1:
                faces.append([b, c, d])
    return np.array(v), faces, np.array(uv)


def grid_triangles(n):
    """Two triangles per cell of an (n + 1) x (n + 1) vertex grid stored row by row."""
    faces = []
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            faces += [[a, a + 1, a + n + 2], [a, a + n + 2, a + n + 1]]
    return faces


def bent_sheet(n, bend):
    """The unit square as an n x n grid bent by bend * sin(2x) * y, its texture coordinates its
    own x and y (lists, so callers can add vertices)."""
    v, uv = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            x, y = i / n, j / n
            v.append([x, y, bend * math.sin(2 * x) * y])
            uv.append([x, y])
    return v, grid_triangles(n), uv


def mirrored_model(n=10):
    """A wavy sheet whose left half reuses the right half's texture mirrored (u = |x|)."""
    v, uv = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            x, y = 2 * i / n - 1, j / n
            v.append([x, y, 0.15 * math.sin(3 * x) * math.cos(4 * y) + 0.1 * x * x])
            uv.append([abs(x) * 0.8 + 0.1, y * 0.9 + 0.05 * x * x])
    faces = grid_triangles(n)
    return np.array(v), faces, np.array(uv)


def degenerate_sheet(n=6):
    """A bent sheet with texture-space degenerate triangles: one patch of triangles shares a single
    texture coordinate, a row has its texture coordinates on a line, and an island of its own is
    all one point, so some vertices are used only by triangles without texture area."""
    v, faces, uv = bent_sheet(n, 0.3)
    uv = np.array(uv)
    uv[[0, 1, 7, 8]] = [0.25, 0.25]  # the corner patch: one point
    uv[14:21, 1] = uv[14:21, 0]  # a row along the diagonal of the texture square
    # An island of three vertices all at one texture point.
    base = len(v)
    v += [[0.2, 0.2, 0.5], [0.4, 0.2, 0.5], [0.3, 0.4, 0.6]]
    uv = np.vstack([uv, [[0.9, 0.9]] * 3])
    faces.append([base, base + 1, base + 2])
    return np.array(v), faces, uv


def capped_cylinder(sides=12, rings=3):
    """Side rows with the seam column duplicated; each cap is a fan on a vertex ring of its own,
    so the rims are hard edges."""
    v, uv, faces = [], [], []
    w = sides + 1
    for j in range(rings + 1):
        for i in range(w):
            a = 2 * math.pi * i / sides
            v.append([math.cos(a), math.sin(a), j * 0.7 + 0.1 * math.sin(2 * a)])
            uv.append([i / sides * 0.6, j / rings * 0.5])
    for j in range(rings):
        for i in range(sides):
            a = j * w + i
            faces += [[a, a + 1, a + w + 1], [a, a + w + 1, a + w]]
    for ring, cy, flip in ((0, 0.25, True), (rings, 0.75, False)):
        base = len(v)
        for i in range(sides):
            a = 2 * math.pi * i / sides
            v.append([math.cos(a), math.sin(a), ring * 0.7 + 0.1 * math.sin(2 * a)])
            uv.append([0.8 + 0.15 * math.cos(a), cy + 0.15 * math.sin(a)])
        for i in range(1, sides - 1):
            t = [base, base + i, base + i + 1]
            faces.append(t[::-1] if flip else t)
    return np.array(v), faces, np.array(uv)


def odd_sheet(n=5):
    """A bent sheet with a flap on the inner edge 8 -> 15 (three triangles on it), a zero-area
    triangle along the bottom border and a triangle with a corner on vertex 0's position."""
    v, faces, uv = bent_sheet(n, 0.2)
    base = len(v)
    v += [[0.5, 0.4, 0.5], [0.1, 0.0, 0.0], [0.3, 0.0, 0.0], [0.0, 0.0, 0.0]]
    uv += [[0.55, 0.35], [0.1, -0.1], [0.3, -0.05], [0.02, 0.03]]
    faces += [[8, 8 + n + 2, base], [0, base + 1, base + 2], [n + 1, 1, base + 3]]
    return np.array(v), faces, np.array(uv)


def corner_data(v, faces, uv):
    """Per-corner texture coordinates and smooth normals (angle-free average of face normals)."""
    acc = np.zeros_like(v)
    for f in faces:
        acc[f] += np.cross(v[f[1]] - v[f[0]], v[f[2]] - v[f[0]])
    length = np.linalg.norm(acc, axis=1, keepdims=True)
    n = acc / np.where(length > 0, length, 1)  # vertices no face uses keep a zero normal
    corner_uv = [uv[c].tolist() for f in faces for c in f]
    corner_n = [n[c].tolist() for f in faces for c in f]
    return corner_uv, corner_n


def compare(folder, name, v, faces, uv):
    corner_uv, corner_n = corner_data(v, faces, uv)
    src, dst = os.path.join(folder, name + ".json"), os.path.join(folder, name + ".out.json")
    with open(src, "w") as f:
        json.dump({"v": v.tolist(), "faces": faces, "uv": corner_uv, "normals": corner_n}, f)
    script = os.path.join(folder, "calc.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--", src, dst],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout[-2000:], r.stderr[-2000:])
        return ["%s: blender failed" % name]
    with open(dst) as f:
        b = json.load(f)
    # The same corners for kvtool: positions, Blender's loop normals and texture coordinates.
    lines = ["v %.9g %.9g %.9g" % tuple(p) for p in b["v"]]
    lines += ["vt %.9g %.9g" % tuple(t) for t in b["uv"]]
    lines += ["vn %.9g %.9g %.9g" % tuple(n) for n in b["normals"]]
    for k, f in enumerate(faces):
        lines.append("f " + " ".join("%d/%d/%d" % (c + 1, 3 * k + i + 1, 3 * k + i + 1) for i, c in enumerate(f)))
    obj, out = os.path.join(folder, name + ".obj"), os.path.join(folder, name + ".mesh")
    with open(obj, "w") as f:
        f.write("\n".join(lines) + "\n")
    r = subprocess.run([KVTOOL, "mesh", "tangents", obj, out, "--method", "1"], capture_output=True, text=True)
    if r.returncode != 0:
        return ["%s: kvtool failed: %s" % (name, r.stderr)]
    with open(out, "rb") as f:
        m = mesh_arrays(f.read())
    errors, worst = [], 0.0
    for corner, vertex in enumerate(m["indices"]):
        t, bt, n = m[2][vertex].astype(np.float64), m[3][vertex].astype(np.float64), m[4][vertex].astype(np.float64)
        bt_ref = np.array(b["tangents"][corner])
        if not np.isfinite(t).all() or np.linalg.norm(t) < 0.5:
            errors.append("%s corner %d: tangent %s, Blender %s" % (name, corner, t.tolist(), bt_ref.tolist()))
            continue
        angle = math.degrees(math.acos(max(-1.0, min(1.0, np.dot(t, bt_ref) / np.linalg.norm(t) / np.linalg.norm(bt_ref)))))
        worst = max(worst, angle)
        sign = 1.0 if np.dot(bt, np.cross(n, t)) >= 0 else -1.0
        if angle > 0.25 or sign != b["signs"][corner]:
            errors.append("%s corner %d: angle %.4f deg, sign %g vs %g" % (name, corner, angle, sign, b["signs"][corner]))
    print("%s: %d corners, largest angle %.5f deg" % (name, len(m["indices"]), worst))
    return errors[:20]


failures = []
with tempfile.TemporaryDirectory() as folder:
    failures += compare(folder, "sphere", *bumpy_sphere())
    failures += compare(folder, "mirrored", *mirrored_model())
    failures += compare(folder, "degenerate", *degenerate_sheet())
    failures += compare(folder, "cylinder", *capped_cylinder())
    failures += compare(folder, "odd", *odd_sheet())
for f in failures:
    print("FAIL:", f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

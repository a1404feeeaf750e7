"""kvtool subdiv levels and subdiv full (Catmull-Clark) against Blender's subdivision modifier
(limit surface off, creases off) at levels 1 to 3: a closed quad cube, a quad torus, an open bumpy grid and a
patch of triangles, quads and a pentagon. Open fixtures are run with corner sharpening against
"Keep Corners" and with --no-sharpen against "All". Compared: the used-vertex and face counts,
every position (within 1e-5 of the mesh size) and the faces as quads of positions. Texture
coordinates are compared against "Keep Corners" UV smoothing on a plane with a seam across it, a
cylinder with a seam and n-gon caps on islands of their own, a patch of triangles on two islands
and the patch with the pentagon: every face corner's position and texture coordinate; Regular
mode on the same fixtures against Blender's "Simple" subdivision. One blender
run does every case. Exits 77 (skipped) when no blender is installed.

usage: subdiv_blender_check.py KVTOOL
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import cKDTree

from meshblocks import mesh_arrays
from subdivfixtures import bumpy_grid, faces_from_groups, grid, mixed_patch, obj_text, quad_cube, quad_torus

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

BLENDER_SCRIPT = r'''
import bpy, json, sys
args = sys.argv[sys.argv.index("--") + 1:]
cases = json.load(open(args[0]))
out = {}
for case in cases:
    me = bpy.data.meshes.new(case["name"])
    me.from_pydata(case["v"], [], case["faces"])
    me.update()
    if "uvs" in case:
        uv = me.uv_layers.new(name="UV")
        corners = [t for face_uvs in case["uvs"] for t in face_uvs]
        for k, t in enumerate(corners):
            uv.data[k].uv = t
    ob = bpy.data.objects.new(case["name"], me)
    bpy.context.scene.collection.objects.link(ob)
    mod = ob.modifiers.new("subdiv", "SUBSURF")
    mod.subdivision_type = case.get("type", "CATMULL_CLARK")
    mod.levels = mod.render_levels = case["level"]
    mod.use_limit_surface = False
    mod.use_creases = False
    mod.boundary_smooth = case["boundary"]
    mod.uv_smooth = "PRESERVE_CORNERS"
    dg = bpy.context.evaluated_depsgraph_get()
    ev = ob.evaluated_get(dg).to_mesh()
    out[case["key"]] = {"v": [list(x.co) for x in ev.vertices], "faces": [list(p.vertices) for p in ev.polygons]}
    if "uvs" in case:
        layer = ev.uv_layers[0]
        out[case["key"]]["corners"] = [list(ev.vertices[l.vertex_index].co) + list(layer.data[l.index].uv) for l in ev.loops]
    ob.evaluated_get(dg).to_mesh_clear()
json.dump(out, open(args[1], "w"))
'''

FIXTURES = {"cube": quad_cube(), "torus": quad_torus(), "bumpy": bumpy_grid(), "mixed": mixed_patch()}
OPEN = {"bumpy", "mixed", "seamed plane", "two islands", "mixed uv"}


def seamed_plane():
    """A bent grid whose left and right halves are texture islands of their own."""
    v, f = grid(4, 3, lambda x, y: 0.2 * math.sin(x) * math.cos(y))
    uvs = []
    for face in f:
        left = min(v[i][0] for i in face) < 2
        uvs.append([(v[i][0] / 8, v[i][1] / 3) if left else (0.55 + (v[i][0] - 2) / 8, v[i][1] / 3 + 0.05 * v[i][0])
                    for i in face])
    return v, f, uvs


def capped_cylinder(sides=8, rings=2):
    """Two rings of quads with a seam down the side and an octagon cap at each end, each cap an
    island of its own."""
    v, f, uvs = [], [], []
    for j in range(rings + 1):
        for i in range(sides):
            a = 2 * math.pi * i / sides
            v.append((math.cos(a), math.sin(a), j * 0.8 + 0.1 * math.cos(3 * a)))
    for j in range(rings):
        for i in range(sides):
            f.append([j * sides + i, j * sides + (i + 1) % sides, (j + 1) * sides + (i + 1) % sides, (j + 1) * sides + i])
            u0, u1, t0, t1 = 0.6 * i / sides, 0.6 * (i + 1) / sides, 0.5 * j / rings, 0.5 * (j + 1) / rings
            uvs.append([(u0, t0), (u1, t0), (u1, t1), (u0, t1)])
    for cap, cy in ((list(range(sides))[::-1], 0.25), ([rings * sides + i for i in range(sides)], 0.75)):
        f.append(cap)
        uvs.append([(0.75 + 0.2 * math.cos(2 * math.pi * (i % sides) / sides), cy + 0.2 * math.sin(2 * math.pi * (i % sides) / sides))
                    for i in cap])
    return v, f, uvs


def two_islands():
    """A bent grid of triangles; every other column of quads lies on a second island."""
    v, quads = grid(4, 3, lambda x, y: 0.3 * math.sin(x + y))
    f = [t for a, b, c, d in quads for t in ([a, b, c], [a, c, d])]
    return v, f, [[(v[i][0] / 4 + (0.3 if k % 4 < 2 else 0), v[i][1] / 3) for i in face] for k, face in enumerate(f)]


def mixed_uv():
    v, f = mixed_patch()
    return v, f, [[(v[i][0] / 3.2, v[i][1] / 3.2 + 0.05 * v[i][0]) for i in face] for face in f]


UV_FIXTURES = {"seamed plane": seamed_plane(), "cylinder": capped_cylinder(), "two islands": two_islands(),
               "mixed uv": mixed_uv()}


def canonical(face):
    """The face's cycle starting at its smallest vertex, keeping its direction."""
    k = face.index(min(face))
    return tuple(face[k:] + face[:k])


def compare(name, ours, theirs):
    problems = []
    used = sorted({i for q in ours["faces"] for i in q})
    bv = np.array(theirs["v"], np.float64)
    if len(used) != len(bv) or len(ours["faces"]) != len(theirs["faces"]):
        return ["%s: %d used vertices and %d faces, Blender %d and %d" %
                (name, len(used), len(ours["faces"]), len(bv), len(theirs["faces"]))]
    size = float(np.max(bv.max(axis=0) - bv.min(axis=0)))
    tree = cKDTree(bv)
    dist, match = tree.query(ours["positions"][used])
    if dist.max() > 1e-5 * size:
        problems.append("%s: a position is %.3g from Blender's (mesh size %.3g)" % (name, dist.max(), size))
    if len(set(match.tolist())) != len(used):
        problems.append("%s: two vertices match one of Blender's" % name)
    to_blender = dict(zip(used, match.tolist()))
    mine = sorted(canonical([to_blender[i] for i in q]) for q in ours["faces"])
    blender = sorted(canonical(list(f)) for f in theirs["faces"])
    if mine != blender:
        problems.append("%s: faces differ from Blender's" % name)
    return problems


def compare_corners(name, corners, theirs):
    """Every face corner as (position, texture coordinate), matched both ways."""
    ref = np.array(theirs["corners"], np.float64)
    if len(ref) != len(corners):
        return ["%s: %d face corners, Blender %d" % (name, len(corners), len(ref))]
    near, _ = cKDTree(ref).query(corners)
    back, match = cKDTree(corners).query(ref)
    if max(near.max(), back.max()) > 1e-5:
        k = int(np.argmax(back))
        return ["%s: Blender's corner %s, ours nearest %s" % (name, ref[k].round(5).tolist(), corners[match[k]].round(5).tolist())]
    return []


def main():
    work = tempfile.mkdtemp()
    cases, ours, problems = [], {}, []
    try:
        for name, (v, f) in FIXTURES.items():
            path = os.path.join(work, name + ".obj")
            open(path, "w").write(obj_text(v, f))
            for sharpen in ([True, False] if name in OPEN else [True]):
                for level in (1, 2, 3):
                    key = "%s level %d%s" % (name, level, "" if sharpen else " --no-sharpen")
                    for verb in ("levels", "full"):
                        out = os.path.join(work, "out.bin")
                        args = [KVTOOL, "subdiv", verb, path, out, "--level", str(level), "--no-uvs"]
                        r = subprocess.run(args + ([] if sharpen else ["--no-sharpen"]), capture_output=True, text=True)
                        if r.returncode != 0:
                            problems.append("%s: kvtool subdiv %s failed: %s" % (key, verb, r.stderr.strip()))
                            continue
                        arrays = mesh_arrays(open(out, "rb").read())
                        ours[verb + " " + key] = {"blender": key, "positions": arrays[0].astype(np.float64),
                                                  "faces": [list(q) for q in faces_from_groups(arrays)]}
                    cases.append({"key": key, "name": name, "v": v, "faces": f, "level": level,
                                  "boundary": "PRESERVE_CORNERS" if sharpen else "ALL"})
        uv_cases = {}
        for name, (v, f, uvs) in UV_FIXTURES.items():
            path = os.path.join(work, name.replace(" ", "_") + ".obj")
            open(path, "w").write(obj_text(v, f, uvs))
            for level, sharpen, mode in ((1, False, "cc"), (2, True, "cc"), (3, name not in OPEN, "cc"), (2, True, "regular")):
                key = "%s level %d%s --mode %s" % (name, level, "" if sharpen else " --no-sharpen", mode)
                out = os.path.join(work, "out.bin")
                r = subprocess.run([KVTOOL, "subdiv", "full", path, out, "--level", str(level), "--mode", mode] +
                                   ([] if sharpen else ["--no-sharpen"]), capture_output=True, text=True)
                if r.returncode != 0:
                    problems.append("%s: kvtool subdiv full failed: %s" % (key, r.stderr.strip()))
                    continue
                arrays = mesh_arrays(open(out, "rb").read())
                uv_cases[key] = np.array([np.concatenate([arrays[0][i], arrays[5][i]]) for q in faces_from_groups(arrays) for i in q],
                                         np.float64)
                cases.append({"key": key, "name": name, "v": v, "faces": f, "uvs": uvs, "level": level,
                              "boundary": "PRESERVE_CORNERS" if sharpen else "ALL",
                              "type": "CATMULL_CLARK" if mode == "cc" else "SIMPLE"})
        src, dst, script = (os.path.join(work, n) for n in ("cases.json", "blender.json", "subdiv.py"))
        json.dump(cases, open(src, "w"))
        open(script, "w").write(BLENDER_SCRIPT)
        r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--", src, dst],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout[-2000:], r.stderr[-2000:])
            return 1
        theirs = json.load(open(dst))
        for key in ours:
            problems += compare(key, ours[key], theirs[ours[key]["blender"]])
        for key, corners in uv_cases.items():
            problems += compare_corners(key, corners, theirs[key])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    print("%d cases against Blender, %d problems" % (len(ours) + len(uv_cases), len(problems)))
    return 1 if problems else 0


sys.exit(main())

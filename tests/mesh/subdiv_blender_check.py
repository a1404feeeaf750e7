"""kvtool subdiv levels and subdiv full (Catmull-Clark) against Blender's subdivision modifier
(limit surface off, creases off) at levels 1 to 3: a closed quad cube, a quad torus, an open bumpy grid and a
patch of triangles, quads and a pentagon. Open fixtures are run with corner sharpening against
"Keep Corners" and with --no-sharpen against "All". Compared: the used-vertex and face counts,
every position (within 1e-5 of the mesh size) and the faces as quads of positions. One blender
run does every case. Exits 77 (skipped) when no blender is installed.

usage: subdiv_blender_check.py KVTOOL
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import cKDTree

from meshblocks import mesh_arrays
from subdivfixtures import bumpy_grid, faces_from_groups, mixed_patch, obj_text, quad_cube, quad_torus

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
    ob = bpy.data.objects.new(case["name"], me)
    bpy.context.scene.collection.objects.link(ob)
    mod = ob.modifiers.new("subdiv", "SUBSURF")
    mod.subdivision_type = "CATMULL_CLARK"
    mod.levels = mod.render_levels = case["level"]
    mod.use_limit_surface = False
    mod.use_creases = False
    mod.boundary_smooth = case["boundary"]
    dg = bpy.context.evaluated_depsgraph_get()
    ev = ob.evaluated_get(dg).to_mesh()
    out[case["key"]] = {"v": [list(x.co) for x in ev.vertices], "faces": [list(p.vertices) for p in ev.polygons]}
    ob.evaluated_get(dg).to_mesh_clear()
json.dump(out, open(args[1], "w"))
'''

FIXTURES = {"cube": quad_cube(), "torus": quad_torus(), "bumpy": bumpy_grid(), "mixed": mixed_patch()}
OPEN = {"bumpy", "mixed"}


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
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    print("%d cases against Blender, %d problems" % (len(ours), len(problems)))
    return 1 if problems else 0


sys.exit(main())

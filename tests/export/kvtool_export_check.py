"""kvtool export against independent readers: the export map's nodes and local transforms
against numpy (inv(P) W from the scene's own world matrices), the mesh records' weld and
polygons against a numpy model of the OBJ fixture, the OBJ files read back by Blender 3.4
(wm.obj_import) and assimp, the dispatch's paths and messages, a saved scene of imported
animation loaded and exported where its timeline stands, and hostile targets.

usage: kvtool_export_check.py KVTOOL   (exits 77, skipped, without blender or assimp)
"""
import json
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from blenderassimp import ASSIMP, require_blender_and_assimp, run_blender  # noqa: E402
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
require_blender_and_assimp()
run = CheckRun("kvexport-")
check = run.check

CUBE = """v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn -1 0 0
vn 1 0 0
usemtl Red
f 1/1/1 4/2/1 3/3/1 2/4/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 2/2/3 6/3/3 5/4/3
f 4/1/4 8/2/4 7/3/4 3/4/4
usemtl Red
f 1/1/5 5/2/5 8/3/5 4/4/5
f 2/1/6 3/2/6 7/3/6 6/4/6
"""
run.write("cube.obj", CUBE)
# Polygons: a quad, a pentagon, a hexagon and a concave octagon (an arrow), as fans.
run.write("polys.obj", """v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 3 0 0
v 4 0 0
v 4.3 0.7 0
v 3.5 1.2 0
v 2.7 0.7 0
v 6 0 0
v 7 0 0
v 7.5 0.8 0
v 7 1.6 0
v 6 1.6 0
v 5.5 0.8 0
v 9 0 0
v 11 0 0
v 11 -1 0
v 13 1 0
v 11 3 0
v 11 2 0
v 9 2 0
v 9.5 1 0
f 1 2 3 4
f 5 6 7 8 9
f 10 11 12 13 14 15
f 16 17 18 19 20 21 22 23
""")


def kv(*args, ok=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


def fields(line):
    """'key=value' words of a line (the name= field runs to the end)."""
    out = {}
    head, _, name = line.partition(" name=")
    for word in head.split()[2:]:
        k, _, v = word.partition("=")
        out[k] = v
    if name:
        out["name"] = name
    return out


def ints(text):
    return [int(x) for x in text.split(",") if x != ""]


# ---- 1. The export map: choices and local transforms ---------------------------------------
MAP_SCENE = """add GRPO Root
set Root translation 1 2 3
set Root rotation 10 20 30
add GRPO G Root
set G translation 0 4 0
add LITO L0 G
add LITO L1 G
add LITO L2 Root
add CAMO Cam Root
set Cam translation 2 0 0
set Cam rotation 0 45 0
mesh M cube.obj Cam
set M scale 2 2 2
add MSHO Empty Root
add GRPO Hidden Root
set Hidden hidden 1
mesh Shy cube.obj Hidden
call deselectObject Scene/Root/Hidden/Shy
"""
map_script = run.write("map.kvs", MAP_SCENE)
worlds_script = run.write("worlds.kvs", MAP_SCENE + "".join("world %s\n" % n for n in
                                                              ["Scene", "Root", "G", "L0", "L1", "L2", "Cam", "M",
                                                               "Empty", "Hidden", "Shy"]))
r = kv("scene", "run", worlds_script)
world_lines = [l for l in r.stdout.splitlines() if len(l.split()) == 16]
names = ["Scene", "Root", "G", "L0", "L1", "L2", "Cam", "M", "Empty", "Hidden", "Shy"]
WORLD = {n: np.array([float(x) for x in l.split()]).reshape(4, 4).T for n, l in zip(names, world_lines)}
check(len(world_lines) == len(names), "world lines: %r" % world_lines)


def read_map(*options):
    args = ["export", "map", map_script]
    for o in options:
        args += ["--opt", o]
    r = kv(*args)
    nodes, local = [], {}
    for line in r.stdout.splitlines():
        if line.startswith("node "):
            nodes.append(fields(line))
        elif line.startswith("local "):
            words = line.split()
            local[int(words[1])] = np.array([float(x) for x in words[2:]]).reshape(4, 4).T
    return nodes, local, r.stdout.splitlines()[-1] if r.stdout else ""


CASES = [
    # (options, {name: exported})
    ((), {"Root": 1, "G": 1, "L0": 1, "L1": 1, "L2": 1, "Cam": 1, "M": 1, "Empty": 0, "Hidden": 1, "Shy": 1}),
    (("cameras=0",), {"Cam": 0, "M": 1, "Root": 1}),
    (("lights=0",), {"L0": 0, "L1": 0, "L2": 0, "G": 1}),
    (("includeHidden=0",), {"Hidden": 0, "Shy": 0, "M": 1}),
    (("selectedOnly=1",), {"Root": 1, "M": 1, "L2": 1}),  # nothing selected: as if off
    (("models=0", "lights=0", "cameras=0"), {"M": 0, "Shy": 0, "Root": 1, "G": 1, "Hidden": 1}),
]
for options, expected in CASES:
    nodes, local, last = read_map(*options)
    by_name = {n["name"]: (i, n) for i, n in enumerate(nodes)}
    for name, flag in expected.items():
        check(name in by_name and int(by_name[name][1]["exported"]) == flag,
              "map %s: %s exported=%s, expected %d" % (options, name, by_name.get(name, (0, {}))[1].get("exported"), flag))
    exported = [i for i, n in enumerate(nodes) if n["exported"] == "1"]
    check(last == "map nodes=%d exported=%d" % (len(nodes), len(exported)), "map %s: last line %r" % (options, last))
    for i, n in enumerate(nodes):
        # The nearest exported ancestor from the parent up; none: the identity.
        p = int(n["parent"])
        while p != 0 and nodes[p]["exported"] != "1":
            p = int(nodes[p]["parent"])
        parent = WORLD.get(nodes[p]["name"]) if nodes[p]["exported"] == "1" and i != 0 else None
        if i == 0:
            parent = WORLD["Scene"] if n["exported"] == "1" else None
        w = WORLD.get(n["name"])
        if w is None:
            continue
        want = np.linalg.inv(parent) @ w if parent is not None else w
        check(np.allclose(local[i], want, atol=1e-5), "map %s: local of %s\n%s\nexpected\n%s" % (options, n["name"], local[i], want))
        if n["exported"] == "1":
            check(int(n["index"]) == exported.index(i), "map %s: index of %s" % (options, n["name"]))

# A selected sub-mesh: its mesh and what lies below it, without ancestors; node 0 adopts it.
sel_script = run.write("sel.kvs", MAP_SCENE + "call selectObject Scene/Root/Cam/M/Red 0 0\n")
r = kv("export", "map", sel_script, "--opt", "selectedOnly=1")
nodes = [fields(l) for l in r.stdout.splitlines() if l.startswith("node ")]
exported = [n["name"] for n in nodes if n["exported"] == "1"]
check(exported == ["M"], "selected sub-mesh exports %r" % exported)
m = next(i for i, n in enumerate(nodes) if n["name"] == "M")
check(m in ints(nodes[0]["exportChildren"]), "the selected mesh hangs below node 0")
check(all(nodes[i]["selected"] == "1" for i in ints(nodes[m]["children"])) and nodes[m]["selected"] == "1",
      "the mesh and its sub-meshes are selected")

# The scene root alone (a scene file with nothing added): the root's local is its world.
empty_script = run.write("empty.kvs", "tree\n")
r = kv("export", "map", empty_script, "--opt", "cameras=0", "--opt", "lights=0", "--opt", "skies=0")
check(r.stdout.splitlines()[-1].startswith("map nodes="), "empty scene map: %r" % r.stdout[-200:])

# ---- 2. Mesh records: the weld against a numpy model of the fixture -------------------------
def fixture_model(text):
    """Vertices (distinct corner triples in first-use order) and fan triangles, as the fixture
    reader builds them."""
    v, corners, order, tris = [], {}, [], []
    for line in text.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == "v":
            v.append([float(x) for x in w[1:4]])
        elif w[0] == "f":
            face = []
            for c in w[1:]:
                if c not in corners:
                    corners[c] = len(order)
                    order.append(int(c.split("/")[0]) - 1)
                face.append(corners[c])
            for i in range(1, len(face) - 1):
                tris += [face[0], face[i], face[i + 1]]
    return np.array(v)[order], tris


positions, tris = fixture_model(CUBE)
first, welded = {}, []
key = [tuple(p) for p in positions]
for t in tris:
    if key[t] not in first:
        first[key[t]] = len(welded)
        welded.append(positions[t])
want_fused = [first[k] for k in key]
cube_script = run.write("cube.kvs", "mesh Cube cube.obj\n")
r = kv("export", "mesh", cube_script, "Cube")
lines = {l.split(" ", 1)[0]: l.split(" ", 1)[1] if " " in l else "" for l in r.stdout.splitlines()}
check(ints(lines.get("fused", "")) == want_fused, "fused map %r, numpy %r" % (lines.get("fused"), want_fused))
got = np.array([float(x) for x in lines.get("positions", "").split(",") if x]).reshape(-1, 3)
check(got.shape == (8, 3) and np.allclose(got, np.array(welded)), "welded positions %r" % got)
check("record result=1 vertexCount=8 original=24 subMeshes=2" in r.stdout, "cube record: %r" % r.stdout[-200:])
polys_script = run.write("polys.kvs", "mesh P polys.obj\n")
r = kv("export", "mesh", polys_script, "P")
check("sizes 4,5,6,8" in r.stdout, "polygon sizes: %r" % r.stdout[:200])
r = kv("export", "mesh", polys_script, "P", "--opt", "keepPolygons=0")
check(r.stdout.startswith("sizes \n"), "keepPolygons=0 leaves sizes empty: %r" % r.stdout[:60])

# ---- 3. OBJ read back by Blender and assimp -------------------------------------------------
ALBEDO = run.write("albedo.mat", "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n"
                   "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
                   "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 0.25 0.125\n@End\n\n"
                   "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                   "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
                   "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
scene_text = """mesh Cube cube.obj
set Cube translation 1 2 3
set Cube rotation 0 30 0
set Cube scale 2 2 2
add GRPO G
set G translation 5 0 0
mesh Cube2 cube.obj G
"""
two_script = run.write("two.kvs", scene_text)
r = kv("scene", "run", run.write("two_worlds.kvs", scene_text + "world Cube\nworld Cube2\n"))
mats = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in r.stdout.splitlines() if len(l.split()) == 16]
obj_path = os.path.join(run.tmp, "out", "two.obj")
os.makedirs(os.path.dirname(obj_path), exist_ok=True)
r = kv("export", "run", two_script, "--format", "obj", "-o", obj_path, "--material", "Red=" + ALBEDO)
check("alert severity=0 text=OBJ export succeeded to:\\n" + obj_path in r.stdout, "success alert: %r" % r.stdout)
check(r.stdout.splitlines()[-1] == "export format=obj ok=1 path=%s resources=%s" %
      (obj_path, os.path.join(run.tmp, "out", "Resources")), "result line %r" % r.stdout[-300:])
check(not os.path.exists(os.path.join(run.tmp, "out", "Resources")), "no resources folder without exAst")
text = open(obj_path).read()
faces = [l for l in text.splitlines() if l.startswith("f ")]
check(len(faces) == 12 and faces[6].split()[1] == "9/25/25", "second mesh counts on: %r" % faces[6:7])
check(sum(l.startswith("usemtl ") for l in text.splitlines()) == 4, "one usemtl per sub-mesh")
mtl = open(os.path.join(run.tmp, "out", "two.mtl")).read()
check(mtl.count("newmtl ") == 1, "one material block: %r" % mtl)

# numpy: world corners, normals (directions, normalised for comparing) and texture coordinates.
cube_pos, _ = fixture_model(CUBE)
want_points = np.vstack([(m @ np.c_[cube_pos, np.ones(len(cube_pos))].T).T[:, :3] for m in mats]) if len(mats) == 2 else None
normals = np.array([[0, 0, -1], [0, 0, 1], [0, -1, 0], [0, 1, 0], [-1, 0, 0], [1, 0, 0]], float)
want_normals = np.vstack([(m[:3, :3] @ normals.T).T for m in mats]) if len(mats) == 2 else np.zeros((0, 3))
want_normals /= np.linalg.norm(want_normals, axis=1)[:, None] if len(want_normals) else 1

BLENDER_SCRIPT = """
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
result = {}
for name in ("two", "tri", "nouv"):
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)
    bpy.ops.wm.obj_import(filepath=folder + "/out/" + name + ".obj", forward_axis="Y", up_axis="Z")
    verts = faces = loops = materials = 0
    points, normals, uvs, sizes = [], [], set(), set()
    for o in bpy.data.objects:
        me = o.data
        verts += len(me.vertices)
        faces += len(me.polygons)
        loops += len(me.loops)
        materials += len([m for m in me.materials if m])
        me.calc_normals_split()
        points += [list(o.matrix_world @ v.co) for v in me.vertices]
        normals += [list(l.normal) for l in me.loops]
        for p in me.polygons:
            sizes.add(p.loop_total)
        if me.uv_layers:
            uvs |= {(round(d.uv[0], 5), round(d.uv[1], 5)) for d in me.uv_layers[0].data}
    result[name] = {"verts": verts, "faces": faces, "loops": loops, "points": points, "normals": normals,
                    "uvs": sorted(uvs), "sizes": sorted(sizes), "materials": materials}
json.dump(result, open(folder + "/blender.json", "w"))
"""
tri_path = os.path.join(run.tmp, "out", "tri.obj")
kv("export", "run", two_script, "--format", "obj", "-o", tri_path, "--set", "exTri=1")
# UV maps and materials off: no texture coordinates at all (not a map of zeros), the normals
# still referenced; no material library, no material lines.
nouv_path = os.path.join(run.tmp, "out", "nouv.obj")
kv("export", "run", two_script, "--format", "obj", "-o", nouv_path, "--set", "exUvs=0", "--set", "exMat=0")
nouv_text = open(nouv_path).read() if os.path.exists(nouv_path) else ""
check(not any(l.startswith("vt ") for l in nouv_text.splitlines()) and "\nf 1//1 " in nouv_text,
      "UV maps off writes no vt lines: %r" % [l for l in nouv_text.splitlines() if l.startswith(("vt", "f"))][:2])
check(not any(l.startswith(("mtllib", "usemtl")) for l in nouv_text.splitlines()) and
      not os.path.exists(os.path.join(run.tmp, "out", "nouv.mtl")), "materials off writes no material library")
b = run_blender(BLENDER_SCRIPT, run.tmp)
two, tri = b["two"], b["tri"]
check(b["nouv"]["uvs"] == [] and b["nouv"]["faces"] == 12 and b["nouv"]["materials"] == 0,
      "Blender finds no UV map and no material: %r %r" % (b["nouv"]["uvs"][:4], b["nouv"]["materials"]))
check((two["verts"], two["faces"], two["loops"]) == (16, 12, 48), "blender counts %r" % ((two["verts"], two["faces"], two["loops"]),))
if want_points is not None:
    pts = np.array(two["points"])
    check(np.allclose(pts.min(0), want_points.min(0), atol=1e-4) and np.allclose(pts.max(0), want_points.max(0), atol=1e-4),
          "world bounds %s %s, numpy %s %s" % (pts.min(0), pts.max(0), want_points.min(0), want_points.max(0)))
    got_n = np.array(two["normals"])
    d = np.linalg.norm(got_n[:, None, :] - want_normals[None, :, :], axis=2)
    check(d.min(axis=1).max() < 1e-3 and d.min(axis=0).max() < 1e-3, "loop normals differ from numpy's")
check([tuple(u) for u in two["uvs"]] == [(0.0, 0.0), (0.0, 1.0), (1.0, 0.0), (1.0, 1.0)], "uvs %r" % two["uvs"])
check(two["sizes"] == [4] and tri["sizes"] == [3] and tri["faces"] == 24, "face sizes %r %r" % (two["sizes"], tri["sizes"]))

subprocess.run([ASSIMP, "export", obj_path, os.path.join(run.tmp, "two.assjson"), "-fassjson"], capture_output=True)
try:
    a = json.load(open(os.path.join(run.tmp, "two.assjson")))
    check(sum(len(m["faces"]) for m in a["meshes"]) == 12, "assimp faces")
    check(sum(len(m["vertices"]) // 3 for m in a["meshes"]) == 48, "assimp corners")
    red = next(m for m in a["materials"] if any(p["key"] == "?mat.name" and p["value"] == "Red" for p in m["properties"]))
    props = {p["key"]: p["value"] for p in red["properties"]}
    check(np.allclose(props.get("$clr.diffuse"), [0.5, 0.25, 0.125]), "assimp diffuse %r" % props.get("$clr.diffuse"))
    check(props.get("$mat.opacity") == 1, "assimp opacity %r" % props.get("$mat.opacity"))
except (OSError, ValueError, StopIteration) as error:
    check(False, "assimp read back: %s" % error)

# ---- 4. Dispatch -----------------------------------------------------------------------------
res_out = os.path.join(run.tmp, "res", "model.obj")
os.makedirs(os.path.dirname(res_out))
r = kv("export", "run", two_script, "--format", "obj", "-o", res_out, "--set", "exResPth=/nonexistent/x", "--set", "exAst=1")
check(r.stdout.splitlines()[-1].endswith("resources=" + os.path.join(run.tmp, "res", "Resources")), "resources path %r" % r.stdout)
check(os.path.isdir(os.path.join(run.tmp, "res", "Resources")), "resources folder made with exAst=1")
r = kv("export", "run", two_script, "--format", "bundle", "-o", os.path.join(run.tmp, "x.obj"), ok=False)
check(r.returncode == 1 and "cannot determine filetype of extension: .obj" in r.stderr, "bundle to .obj: %r" % r.stderr)
check("alert severity=1 text=Scene Bundle export failed to complete successfully. Results may be incomplete." in r.stdout,
      "bundle failure alert %r" % r.stdout)
os.makedirs(os.path.join(run.tmp, "bare"))
r = kv("export", "run", two_script, "--format", "obj", "-o", os.path.join(run.tmp, "bare"))
check(r.stdout.splitlines()[-1].split()[3] == "path=" + os.path.join(run.tmp, "bare", "qxexport.obj"), "bare path %r" % r.stdout)
r = kv("export", "run", two_script, "--format", "obj", "-o", os.path.join(run.tmp, "sel.obj"), "--selected", "Cube2")
check([l for l in open(os.path.join(run.tmp, "sel.obj")).read().splitlines() if l.startswith("g ")] == ["g Cube2"],
      "--selected exports the selection only")
# Displacement brings subdivision with it (flag 14): the model file still writes.
wm = os.path.join(run.tmp, "wm.obj")
r = kv("export", "write-model", two_script, "-o", wm, "--flags", "1111111110010011")
check(r.stdout.strip().endswith("write-model ok=1") and os.path.exists(wm), "write-model %r %r" % (r.stdout, r.stderr[-500:]))

# ---- 5. A saved scene of imported animation loads posed at its timeline's frame ------------
# The triangle's node moves along x from 0 to 6 over two seconds: at frame 30 of 30 it stands at 3.
MOVING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "fbx", "moving_tri.fbx")
moving_scene = os.path.join(run.tmp, "moving.qxscene")
kv("scene", "run", run.write("moving.kvs", "new\nimport %s\ntimeline fps 30\ntimeline frame 30\npose all 1\nsave %s\n"
                             % (os.path.abspath(MOVING), moving_scene)))
r = kv("scene", "run", run.write("moving_load.kvs", "load %s\nworld Scene/moving_tri/Box\n" % moving_scene))
world = [l for l in r.stdout.splitlines() if len(l.split()) == 16]
check(world and [float(x) for x in world[0].split()][12:15] == [3, 0, 0], "loaded scene's Box at %r" % world)
moving_obj = os.path.join(run.tmp, "moving.obj")
kv("export", "run", moving_scene, "--format", "obj", "-o", moving_obj)
points = [l for l in open(moving_obj).read().splitlines() if l.startswith("v ")] if os.path.exists(moving_obj) else []
check(sorted(tuple(float(x) for x in l.split()[1:]) for l in points) == [(3, 0, 0), (3, 1, 0), (4, 0, 0)],
      "exported triangle: %r" % points)

# ---- 6. Hostile targets ----------------------------------------------------------------------
regular = run.write("regular", "x")
folder_mtl = os.path.join(run.tmp, "h", "m.mtl")
os.makedirs(folder_mtl)
older = run.write("h/m.obj", "older bytes")
for target in ["/proc/x.obj", os.path.join(regular, "x.obj"), older]:
    folder = os.path.dirname(target)
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) and folder != "/proc" else None
    r = kv("export", "run", two_script, "--format", "obj", "-o", target, ok=False)
    check(r.returncode == 1 and "cannot write" in r.stderr, "%s: exit %d %r" % (target, r.returncode, r.stderr[-300:]))
    check(not os.path.exists("/proc/x.obj") and not os.path.exists("/proc/x.mtl"), "nothing in /proc")
    if before is not None:
        check(sorted(os.listdir(os.path.dirname(target))) == before, "%s: files left %r" % (target, os.listdir(os.path.dirname(target))))
check(open(older).read() == "older bytes", "older bytes kept")
hostile = os.path.join(run.tmp, "hostile")
os.makedirs(hostile)
r = kv("export", "run", run.write("name.kvs", 'mesh M cube.obj\nset M name "../a/b #c"\n'), "--format", "obj", "-o",
       os.path.join(hostile, "n.obj"))
check(sorted(os.listdir(hostile)) == ["n.mtl", "n.obj"], "files %r" % os.listdir(hostile))
check([l for l in open(os.path.join(hostile, "n.obj")).read().splitlines() if l.startswith("g ")] == ["g ../a/b #c"],
      "one g line for the hostile name")
deep = ["add GRPO g0"] + ["add GRPO g%d g%d" % (i, i - 1) for i in range(1, 20000)] + ["mesh M cube.obj g19999"]
r = kv("export", "run", run.write("deep.kvs", "\n".join(deep) + "\n"), "--format", "obj", "-o", os.path.join(run.tmp, "deep.obj"))
check(r.returncode == 0 and "g M" in open(os.path.join(run.tmp, "deep.obj")).read(), "20,000-deep chain exports")

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)

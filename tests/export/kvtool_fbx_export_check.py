"""kvtool export model and export fbx-stream against independent readers: this script's own
FBX binary reader (header, version, footer, global settings, lights, transforms, mesh layers),
assimp and Blender 3.4 (import_scene.fbx, wm.collada_import) reading the files back, the COLLADA
document through xml.etree, the extension dispatch, Pack Objects (name clashes, a moved bundle,
a hostile material name), the stream adapter and hostile targets.

usage: kvtool_fbx_export_check.py KVTOOL   (exits 77, skipped, without blender or assimp)
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "import"))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from blenderassimp import ASSIMP, positions_match, require_blender_and_assimp, run_blender  # noqa: E402
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
require_blender_and_assimp()
run = CheckRun("kvfbx-")
check = run.check
T = run.tmp


def kv(*args, ok=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


def last(r):
    lines = r.stdout.strip().splitlines()
    return lines[-1] if lines else ""


# ---- The check's own FBX binary reader -------------------------------------------------------
class Rec:
    def __init__(self, name, props, children):
        self.name, self.props, self.children = name, props, children

    def find(self, name):
        return next((c for c in self.children if c.name == name), None)

    def all(self, name):
        return [c for c in self.children if c.name == name]

    def p70(self):
        out = {}
        props = self.find("Properties70")
        for p in props.all("P") if props else []:
            out[p.props[0]] = p.props[4:] if len(p.props) > 5 else (p.props[4] if len(p.props) > 4 else None)
        return out


def read_fbx(path):
    data = open(path, "rb").read()
    assert data[:23] == b"Kaydara FBX Binary  \x00\x1a\x00", "header"
    version = struct.unpack_from("<I", data, 23)[0]

    def prop(pos):
        t = chr(data[pos]); pos += 1
        scalars = {"Y": "<h", "C": "<?", "I": "<i", "F": "<f", "D": "<d", "L": "<q"}
        if t in scalars:
            v = struct.unpack_from(scalars[t], data, pos)[0]
            return v, pos + struct.calcsize(scalars[t])
        if t in "SR":
            n = struct.unpack_from("<I", data, pos)[0]
            raw = data[pos + 4:pos + 4 + n]
            return (raw if t == "R" else raw.decode("utf-8", "replace")), pos + 4 + n
        count, enc, clen = struct.unpack_from("<III", data, pos)
        raw = data[pos + 12:pos + 12 + clen]
        if enc == 1:
            raw = zlib.decompress(raw)
        fmt = {"d": "d", "f": "f", "i": "i", "l": "q", "b": "?"}[t]
        assert len(raw) == count * struct.calcsize(fmt), "array size"
        return list(struct.unpack("<%d%s" % (count, fmt), raw)), pos + 12 + clen

    def rec(pos):
        end, nprops, plen, nlen = struct.unpack_from("<IIIB", data, pos)
        if end == 0:
            return None, pos + 13
        name = data[pos + 13:pos + 13 + nlen].decode()
        p = pos + 13 + nlen
        props = []
        for _ in range(nprops):
            v, p = prop(p)
            props.append(v)
        children = []
        while p < end:
            c, p = rec(p)
            if c is None:
                break
            children.append(c)
        assert p == end, "record %s ends at %d, not %d" % (name, p, end)
        return Rec(name, props, children), end

    top, pos = [], 27
    while True:
        r, pos = rec(pos)
        if r is None:
            break
        top.append(r)
    footer_ok = data[-16:] == bytes.fromhex("f85a8c6adef5d97eece90ce3758f290b") and \
        struct.unpack_from("<I", data, len(data) - 16 - 120 - 4)[0] == version
    return version, Rec("", [], top), footer_ok


def objects(root, kind):
    return root.find("Objects").all(kind)


def name_of(rec):
    return rec.props[1].split("\x00\x01")[0]


def close(a, b, tol=1e-4):
    return all(abs(x - y) <= tol for x, y in zip(a, b)) and len(a) == len(b)


# ---- Fixtures -------------------------------------------------------------------------------
src = open(os.path.join(HERE, "kvtool_export_check.py")).read()
run.write("cube.obj", src.split('CUBE = """')[1].split('"""')[0])
# Three sub-meshes, the first and the last with material A.
run.write("three.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0 0\nv 3 1 0\n"
          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl A\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
          "usemtl B\nf 2/1/1 5/2/1 6/3/1 3/4/1\nusemtl A\nf 5/1/1 7/2/1 8/3/1 6/4/1\n")
with open(os.path.join(T, "wood.png"), "wb") as f:
    import zlib as _z
    raw = b"".join(b"\x00" + bytes([200, 120, 40]) * 2 for _ in range(2))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", _z.crc32(t + d) & 0xffffffff)
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", _z.compress(raw)) + chunk(b"IEND", b""))
WOOD = os.path.join(T, "wood.png")
mat_a = run.write("a.mat", '@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\nAlbedo Map = @Tex fileFull "%s" srgb 1 filter 1 '
                  'mip 1 aniso 4 wrap 1 visible 1 @EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n' % WOOD)
mat_b = run.write("b.mat", "@Sub SRAlbedo = SRAlbedoMap\nColor = 0 0 1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
SCENE = """mesh Cube cube.obj
set Cube translation 1 2 3
add GRPO G
set G translation 0 5 0
set G rotation 0 0 -30
mesh Inner cube.obj G
set Inner translation 0 0 2
set Inner scale 2 2 2
mesh Three three.obj
set Three translation -4 0 0
add LITO Spot
set Spot type 1
set Spot spotAngle 40
set Spot spotSharpness 2
set Spot translation 0 3 0
set Spot rotation -60 30 0
add LITO Omni
set Omni type 2
set Omni brightness 2
mesh Mirror cube.obj G
set Mirror translation 2 0 0
set Mirror rotation 10 20 30
set Mirror scale -1 2 0.5
"""
scene = run.write("scene.kvs", SCENE)
MATS = ["--material", "A=" + mat_a, "--material", "B=" + mat_b]
WORLD_NAMES = ("Cube", "Inner", "Three", "Mirror", "Spot")
worlds = kv("scene", "run", run.write("worlds.kvs", SCENE + "".join("world %s\n" % n for n in WORLD_NAMES)))
matrices = [line.split() for line in worlds.stdout.splitlines() if len(line.split()) == 16]
WORLD = {n: [float(x) for x in m[12:15]] for n, m in zip(WORLD_NAMES, matrices)}
check(len(WORLD) == 5, "world matrices %r" % worlds.stdout[-300:])
# The mirrored cube's corners in Blender's metres (Y up turned into Z up, centimetres / 100).
MIRROR = np.array([float(x) for x in matrices[3]]).reshape(4, 4).T @ np.array(
    [[x, y, z, 1] for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)], float).T
MIRROR = np.stack([MIRROR[0], -MIRROR[2], MIRROR[1]], 1) / 100


# The spot shines down its -Z axis; in Blender's axes.
AIM = -np.array([float(x) for x in matrices[4]]).reshape(4, 4).T[:3, 2]
AIM = np.array([AIM[0], -AIM[2], AIM[1]]) / np.linalg.norm(AIM)


def poses_kept(blender, label):
    """The mirrored cube stands where the scene has it: a mirror exported as a turn is misplaced;
    and the spot shines where the scene's does (Blender's lights shine down their -Z axis)."""
    points = np.array(blender.get("Mirror", {}).get("points", []))
    check(positions_match(MIRROR, points, 1e-5), "%s: mirrored cube corners %r, expected %r" % (label, points, MIRROR))
    aim = np.array(blender.get("Spot", {}).get("aim", [0, 0, 0]))
    check(np.allclose(aim, AIM, atol=1e-4), "%s: the spot shines along %r, expected %r" % (label, aim, AIM))

# ---- 1-2. The FBX file ----------------------------------------------------------------------
fbx = os.path.join(T, "scene.fbx")
r = kv("export", "model", scene, fbx, "--units", "1,2", *MATS)
check(last(r) == "model=1 writer=fbx textureFolder=%s" % os.path.join(T, "scene_Textures"), "model line %r" % last(r))
version, root, footer = read_fbx(fbx)
check(version == 7400 and footer, "version %d footer %r" % (version, footer))
check(root.find("FBXHeaderExtension").find("FBXVersion").props == [7400], "header extension version")
gs = root.find("GlobalSettings").p70()
check(gs["UnitScaleFactor"] == 1.0 and gs["OriginalUnitScaleFactor"] == 100.0 and gs["UpAxis"] == 1,
      "units %r %r up %r" % (gs["UnitScaleFactor"], gs["OriginalUnitScaleFactor"], gs["UpAxis"]))
models = {name_of(m): m for m in objects(root, "Model")}
check(set(models) >= {"Cube", "G", "Inner", "Three", "Spot", "Omni"}, "models %r" % sorted(models))
conns = [(c.props[0], c.props[1], c.props[2], c.props[3] if len(c.props) > 3 else None) for c in root.find("Connections").all("C")]
by_id = {o.props[0]: o for kind in ("Model", "Geometry", "NodeAttribute", "Material", "Texture", "Video")
         for o in objects(root, kind)}


def attached(parent, kind):
    return [by_id[c] for t, c, p, _ in conns if p == parent.props[0] and c in by_id and by_id[c].name == kind]


lights = {name_of(m): attached(m, "NodeAttribute")[0].p70() for m in models.values() if m.props[2] == "Light"}
check(abs(lights["Omni"]["Intensity"] - 188.23529) < 1e-3 and "OuterAngle" not in lights["Omni"], "omni %r" % lights["Omni"])
check(lights["Omni"]["LightType"] == 0 and lights["Spot"]["LightType"] == 2, "light types")
check(abs(lights["Spot"]["OuterAngle"] - 40) < 1e-4 and abs(lights["Spot"]["InnerAngle"] - 20) < 1e-4, "spot cone %r" % lights["Spot"])
rot = lambda n: list(models[n].p70()["Lcl Rotation"])
check(close(rot("Omni"), [90, 0, 0]), "root light rotation %r" % rot("Omni"))
check(close(rot("G"), [0, 0, 330], 1e-3), "-30 Z turn %r" % rot("G"))
check(close(list(models["Inner"].p70()["Lcl Scaling"]), [2, 2, 2]), "scale %r" % models["Inner"].p70()["Lcl Scaling"])
inner_parent = [p for t, c, p, _ in conns if c == models["Inner"].props[0]]
check(inner_parent == [models["G"].props[0]], "Inner hangs below G")

geo = {name_of(m): attached(m, "Geometry")[0] for m in models.values() if m.props[2] == "Mesh"}
cube = geo["Cube"]
pvi = cube.find("PolygonVertexIndex").props[0]
check(len(cube.find("Vertices").props[0]) == 24 and sum(1 for i in pvi if i < 0) == 6 and len(pvi) == 24,
      "welded cube: 8 points, 6 quads (%d, %d)" % (len(cube.find("Vertices").props[0]) // 3, len(pvi)))
ln = cube.find("LayerElementNormal")
check(ln.find("MappingInformationType").props == ["ByPolygonVertex"] and len(ln.find("Normals").props[0]) == 72 and
      len(ln.find("NormalsIndex").props[0]) == 24, "cube normals by polygon vertex")
check(len(cube.find("LayerElementUV").find("UVIndex").props[0]) == 24, "cube UV index")
three = geo["Three"]
mats = three.find("LayerElementMaterial").find("Materials").props[0]
slots = [name_of(m) for m in attached(models["Three"], "Material")]
check(slots == ["A", "B"] and mats == [0, 1, 0], "three: slots %r, per polygon %r" % (slots, mats))
tex = [(by_id[c], prop) for t, c, p, prop in conns if t == "OP" and by_id.get(p) is not None and name_of(by_id[p]) == "A"]
check(len(tex) == 1 and tex[0][1] == "DiffuseColor", "A's diffuse texture %r" % [x[1] for x in tex])
check(not objects(root, "Video"), "no embedding without --embed")
plain_textures = [(t.find("FileName").props[0], t.find("RelativeFilename").props[0]) for t in objects(root, "Texture")]
check(plain_textures == [(WOOD, "wood.png")], "without copies the texture names its own file: %r" % plain_textures)

# Without welding: 24 control points mapped directly; triangulated: every triangle keeps its
# sub-mesh's material slot.
loose = os.path.join(T, "loose.fbx")
kv("export", "model", scene, loose, "--opt", "weldVertices=0", "--opt", "triangulate=1", *MATS)
lroot = read_fbx(loose)[1]
lmodels = {name_of(m): m for m in objects(lroot, "Model")}
lconns = [(c.props[1], c.props[2]) for c in lroot.find("Connections").all("C")]
lgeo = {o.props[0]: o for o in objects(lroot, "Geometry")}
lg = {n: next(lgeo[c] for c, p in lconns if p == m.props[0] and c in lgeo) for n, m in lmodels.items() if m.props[2] == "Mesh"}
lcube = lg["Cube"]
ln = lcube.find("LayerElementNormal")
check(len(lcube.find("Vertices").props[0]) == 72 and ln.find("MappingInformationType").props == ["ByControlPoint"] and
      ln.find("NormalsIndex") is None and lcube.find("LayerElementUV").find("UVIndex") is None, "unwelded cube")
check(sum(1 for i in lcube.find("PolygonVertexIndex").props[0] if i < 0) == 12, "triangulated cube: 12 triangles")
check(lg["Three"].find("LayerElementMaterial").find("Materials").props[0] == [0, 0, 1, 1, 0, 0], "triangles keep slots")

# UV maps off, welded and not: no texture-coordinate element at all, and assimp still reads every
# mesh (an index array into an empty UV array made it drop them; it joins the three cubes).
for weld in ("1", "0"):
    bare = os.path.join(T, "nouv%s.fbx" % weld)
    kv("export", "model", scene, bare, "--opt", "uvs=0", "--opt", "weldVertices=" + weld, *MATS)
    bare_geo = objects(read_fbx(bare)[1], "Geometry")
    check(len(bare_geo) == 4 and all(g.find("LayerElementUV") is None and len(g.find("Layer").all("LayerElement")) == 2
                                     for g in bare_geo), "uvs=0 weld=%s: UV elements left in %d meshes" % (weld, len(bare_geo)))
    ai = subprocess.run([ASSIMP, "info", bare], capture_output=True, text=True)
    check(ai.returncode == 0 and re.search(r"^Meshes:\s+3\b", ai.stdout, re.M) and re.search(r"^Faces:\s+18\b", ai.stdout, re.M),
          "assimp reads the meshes of uvs=0 weld=%s: %s" % (weld, ai.stdout[-900:]))

# assimp: counts.
ai = subprocess.run([ASSIMP, "info", fbx], capture_output=True, text=True)
check(ai.returncode == 0 and re.search(r"^Lights:\s+2", ai.stdout, re.M) and re.search(r"^Materials:\s+\d", ai.stdout, re.M),
      "assimp info: %s" % ai.stdout[-800:])

# Children of groups left out of the export (selected only): a turned child of a non-uniformly
# scaled group stands in a sheared frame that no translation, rotation and scale can hold. The
# mesh takes that frame into its points, so assimp finds every corner where the scene has it
# (in the file's units; COLLADA's root carries the centimetre as a scale of 0.01).
SHEARED = """add GRPO P
set P scale 1 3 -1
mesh Child cube.obj P
set Child rotation 0 0 45
add GRPO Q
set Q scale 2 0.5 1
set Q rotation 30 0 0
mesh Inner cube.obj Q
set Inner rotation 0 40 10
set Inner translation 3 0 0
mesh Neg cube.obj
set Neg scale -1 2 1
set Neg translation 0 -6 0
"""
# An animated scene posed at 2 s stands where the scene posed it: a cube turned past 180 degrees
# to a mirrored scale, a static child of an animated group, and a turned group whose x scale is
# keyed down to 0, which keeps the directions of its other two axes.
ANIMATED = """mesh Spin cube.obj
key Spin "Rotation Y" 0 0
key Spin "Rotation Y" 30 270
key Spin "Scale X" 0 1
key Spin "Scale X" 60 -2
key Spin "Translation X" 60 6
add GRPO Rise
key Rise "Translation Y" 0 0
key Rise "Translation Y" 60 3
mesh Still cube.obj Rise
add GRPO Tilt
set Tilt rotation 30 40 0
key Tilt "Scale X" 0 1
key Tilt "Scale X" 60 0
timeline frame 60
pose all 2 force
"""
corners = np.array([[x, y, z, 1] for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)], float)
for ext, unit, label, script, names in [(e, u, l, sc, n) for e, u in (("fbx", 1.0), ("dae", 0.01)) for l, sc, n in
                                        (("sheared", SHEARED, ("Child", "Inner", "Neg")), ("animated", ANIMATED, ("Spin", "Still", "Tilt")))]:
    worlds = kv("scene", "run", run.write(label + "_worlds.kvs", script + "".join("world %s\n" % n for n in names)))
    worlds = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in worlds.stdout.splitlines()
              if len(l.split()) == 16]
    out = os.path.join(T, label + "." + ext)
    kv("export", "model", run.write(label + ".kvs", script), out, "--selected", ",".join(names))
    subprocess.run([ASSIMP, "export", out, out + ".assjson", "-fassjson"], capture_output=True, timeout=300)
    try:
        doc = json.load(open(out + ".assjson"))
    except (OSError, ValueError):
        doc = {"rootnode": {}, "meshes": []}
    found, frames = {}, {}

    def walk(node, m):
        m = m @ np.array(node.get("transformation", np.eye(4).ravel())).reshape(4, 4)
        frames[node.get("name")] = m
        for i in node.get("meshes", []):
            v = np.array(doc["meshes"][i]["vertices"]).reshape(-1, 3)
            found.setdefault(node["name"], []).append((m @ np.c_[v, np.ones(len(v))].T).T[:, :3] / unit)
        for child in node.get("children", []):
            walk(child, m)

    walk(doc["rootnode"], np.eye(4))
    check(len(worlds) == len(names), "%s: world matrices %r" % (label, worlds))
    for name, w in zip(names, worlds):
        if name == "Tilt":
            f = frames.get(name, np.zeros((4, 4)))
            axes = [f[:3, c] / max(np.linalg.norm(f[:3, c]), 1e-30) for c in (1, 2)]
            want = [w[:3, c] / np.linalg.norm(w[:3, c]) for c in (1, 2)]
            check(all(np.allclose(a, b, atol=1e-5) for a, b in zip(axes, want)), "%s: Tilt axes %r, scene %r" % (ext, axes, want))
            continue
        got = np.vstack(found[name]) if name in found else np.zeros((0, 3))
        check(positions_match((w @ corners.T).T[:, :3], got, 1e-4),
              "%s: %s corners %r, scene %r" % (ext, name, got.round(3).tolist(), (w @ corners.T).T[:, :3].round(3).tolist()))

# A turned child of a non-uniformly scaled group exported with it, under a light and a turned,
# mirrored group: every Model says the parent's whole matrix places it (the scene's way), so the
# program's own import puts each corner back where the scene has it. The format's default
# scales in the child's turned frame, which put them up to 4.7 units off in our own import.
SCALED = """add GRPO P
set P scale -1 3 0.5
set P rotation 20 70 30
mesh Child cube.obj P
set Child rotation 10 30 45
set Child translation 1 2 0
add LITO L P
set L rotation 30 20 10
mesh Grand cube.obj L
set Grand rotation 0 50 0
set Grand translation 0 1 0
"""
worlds = kv("scene", "run", run.write("scaled_worlds.kvs", SCALED + "world Child\nworld Grand\n"))
worlds = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in worlds.stdout.splitlines() if len(l.split()) == 16]
scaled = os.path.join(T, "scaled.fbx")
kv("export", "model", run.write("scaled.kvs", SCALED), scaled)
inherit = {name_of(m): m.p70().get("InheritType") for m in objects(read_fbx(scaled)[1], "Model")}
check(set(inherit.values()) == {1}, "every Model inherits its parent's whole matrix: %r" % inherit)
kv("import", "load", scaled, "--ignore-units", "--obj", scaled + ".obj")
back, name = {}, None
for line in open(scaled + ".obj"):
    t = line.split()
    if t and t[0] == "o":
        name = t[1]
    elif t and t[0] == "v":
        back.setdefault(name, []).append([float(x) for x in t[1:4]])
# Blender (which composes whole matrices whatever the file says) finds them there too, in its
# metres with Z up: (x, y, z) is the scene's (x, -z, y) / 100.
Y_UP = np.array([[1, 0, 0], [0, 0, -1], [0, 1, 0]])
seen = run_blender("import bpy, json, sys\nfolder = sys.argv[sys.argv.index('--') + 1]\n"
                   "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                   "bpy.ops.import_scene.fbx(filepath=folder + '/scaled.fbx')\n"
                   "json.dump({o.name: [list(o.matrix_world @ v.co) for v in o.data.vertices] for o in bpy.data.objects "
                   "if o.type == 'MESH'}, open(folder + '/blender.json', 'w'))\n", T)
for name, w in zip(("Child", "Grand"), worlds):
    want = (w @ corners.T).T[:, :3]
    for reader, got in (("fbx read back", np.array(back.get(name, np.zeros((0, 3))))),
                        ("blender", 100 * np.array(seen.get(name, np.zeros((0, 3)))).reshape(-1, 3) @ Y_UP)):
        check(len(worlds) == 2 and positions_match(want, got, 1e-4),
              "%s: %s corners %r, scene %r" % (reader, name, got.round(3).tolist(), want.round(3).tolist()))

BLENDER_FBX = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
kind = open(folder + "/kind.txt").read().strip()
if kind == "fbx":
    bpy.ops.import_scene.fbx(filepath=folder + "/scene.fbx")
else:
    bpy.ops.wm.collada_import(filepath=folder + "/scene.dae")
out = {}
for o in bpy.data.objects:
    e = {"type": o.type, "world": list(o.matrix_world.translation)}
    if o.type == "MESH":
        m = o.data
        e["verts"] = len(m.vertices)
        e["polys"] = [len(p.vertices) for p in m.polygons]
        e["slots"] = [s.material.name if s.material else None for s in o.material_slots]
        e["poly_mats"] = [p.material_index for p in m.polygons]
        e["uvs"] = len(m.uv_layers)
        e["points"] = [list(o.matrix_world @ v.co) for v in m.vertices]
    if o.type == "LIGHT":
        e["light"] = o.data.type
        e["aim"] = list(-o.matrix_world.to_3x3().normalized().col[2])
    out[o.name] = e
# The texture files the importer found (pixels read from the file named).
out["_images"] = {"type": "IMAGES", "files": [[bpy.path.abspath(i.filepath), len(i.pixels) > 0]
                                              for i in bpy.data.images if i.source == "FILE"]}
json.dump(out, open(folder + "/blender.json", "w"))
'''
run.write("kind.txt", "fbx")
b = run_blender(BLENDER_FBX, T)
check(b.get("Cube", {}).get("polys") == [4] * 6 and b["Cube"].get("verts") == 8, "blender cube %r" % b.get("Cube"))
three_b = b.get("Three", {})
check([three_b.get("slots", [None] * 3)[i] for i in three_b.get("poly_mats", [])] == ["A", "B", "A"],
      "blender three slots %r %r" % (three_b.get("slots"), three_b.get("poly_mats")))
check(b.get("Cube", {}).get("uvs") == 1, "blender cube UVs")
check(sorted(e.get("light") for e in b.values() if e["type"] == "LIGHT") == ["POINT", "SPOT"], "blender lights")
# Centimetre scene: Blender's metres are the scene's values / 100.
for n in ("Cube", "Inner", "Three"):
    if n in WORLD and n in b:
        # Blender turns Y up into Z up: (x, y, z) becomes (x, -z, y).
        bx, by, bz = b[n]["world"]
        check(close([bx * 100, bz * 100, -by * 100], WORLD[n], 1e-4 * 4), "blender world %s %r vs %r" % (n, b[n]["world"], WORLD[n]))
poses_kept(b, "fbx")
# Without copies in its texture folder the file names each texture's own file, which Blender opens.
check([os.path.normpath(f) for f, _ in b.get("_images", {}).get("files", [])] == [WOOD] and
      all(loaded for _, loaded in b["_images"]["files"]), "blender finds the fbx textures %r" % b.get("_images"))

# ---- 2b. The scene's clock ------------------------------------------------------------------
# The frame rate and the playback range [a, b] (a / fps to (b + 1) / fps) go into the global
# settings: a fixed rate as its time mode, any other as the custom mode with its rate; Blender
# takes the rate as its scene's.
TICKS = 46186158000
BLENDER_FPS = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
out = {}
for name in ("pal", "custom"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.fbx(filepath=folder + "/" + name + ".fbx")
    out[name] = bpy.context.scene.render.fps / bpy.context.scene.render.fps_base
json.dump(out, open(folder + "/blender.json", "w"))
'''
check(gs["TimeMode"] == 6 and gs["TimeSpanStart"] == 0 and gs["TimeSpanStop"] == 10 * TICKS,
      "default clock: mode %r span %r..%r" % (gs["TimeMode"], gs["TimeSpanStart"], gs["TimeSpanStop"]))
clock_folder = os.path.join(T, "clock")
os.makedirs(clock_folder)
for name, fps, lo, hi, mode in (("pal", 25, 10, 59, 10), ("custom", 12, 6, 29, 14)):
    clock = run.write("clock_%s.kvs" % name, "mesh Cube cube.obj\ntimeline fps %d\ntimeline frames 300\n"
                      "timeline sldrdmin %d\ntimeline sldrmax %d\n" % (fps, lo, hi))
    out = os.path.join(clock_folder, name + ".fbx")
    kv("export", "model", clock, out)
    cs = read_fbx(out)[1].find("GlobalSettings").p70()
    check(cs["TimeMode"] == mode and cs["CustomFrameRate"] == fps and
          cs["TimeSpanStart"] == round(lo * TICKS / fps) and cs["TimeSpanStop"] == round((hi + 1) * TICKS / fps),
          "%d fps, frames %d-%d: mode %r rate %r span %r..%r" % (fps, lo, hi, cs["TimeMode"], cs.get("CustomFrameRate"),
                                                               cs["TimeSpanStart"], cs["TimeSpanStop"]))
bf = run_blender(BLENDER_FPS, clock_folder)
check(abs(bf.get("pal", 0) - 25) < 1e-6 and abs(bf.get("custom", 0) - 12) < 1e-6, "blender frame rates %r" % bf)

# ---- 3. Dispatch by extension ---------------------------------------------------------------
up = os.path.join(T, "up.FBX")
kv("export", "model", scene, up, "--embed", "1", *MATS)
vids = objects(read_fbx(up)[1], "Video")
check(len(vids) == 1 and vids[0].find("Content").props[0] == open(WOOD, "rb").read(), ".FBX embeds the texture's bytes")
mixed = os.path.join(T, "mixed.Fbx")
r = kv("export", "model", scene, mixed, "--embed", "1", *MATS)
check(last(r).startswith("model=1 writer=fbx") and not objects(read_fbx(mixed)[1], "Video"), ".Fbx does not embed")
for target in ("noext", "x.stl"):
    r = kv("export", "model", scene, os.path.join(T, target), ok=False)
    check(r.returncode == 1 and last(r).startswith("model=0 writer=none") and not os.path.exists(os.path.join(T, target)),
          "%s: %r" % (target, last(r)))
dae = os.path.join(T, "scene.dae")
r = kv("export", "model", scene, dae, "--embed", "1", *MATS)
check("File Format .dae does not support embedded textures!" in r.stdout + r.stderr, "dae warning")
check(os.path.isfile(os.path.join(T, "scene_Textures", "wood.png")), "dae copies textures into scene_Textures/")
r = kv("export", "model", scene, os.path.join(T, "scene.obj"))
check(last(r).startswith("model=1 writer=obj") and open(os.path.join(T, "scene.obj")).read().startswith("#"), "obj writer")

# ---- 4. COLLADA -----------------------------------------------------------------------------
kv("export", "model", scene, dae, "--units", "1,2", *MATS)
doc = ET.parse(dae).getroot()
ns = {"c": "http://www.collada.org/2005/11/COLLADASchema"}
ids = {e.get("id") for e in doc.iter() if e.get("id")}
refs = [v[1:] for e in doc.iter() for k, v in e.attrib.items() if k in ("url", "source", "target") and v.startswith("#")]
check(refs and all(x in ids for x in refs), "every #id resolves: %r" % [x for x in refs if x not in ids])
for pl in doc.iter("{%s}polylist" % ns["c"]):
    vc = [int(x) for x in pl.find("c:vcount", ns).text.split()]
    p = pl.find("c:p", ns).text.split()
    inputs = len({i.get("offset") for i in pl.findall("c:input", ns)})
    check(sum(vc) * inputs == len(p) and len(vc) == int(pl.get("count")), "vcount sums match p")
unit = doc.find("c:asset/c:unit", ns)
check(unit is not None and float(unit.get("meter")) == 0.01 and doc.find("c:asset/c:up_axis", ns).text == "Y_UP", "unit and up axis")
ai = subprocess.run([ASSIMP, "info", dae], capture_output=True, text=True)
check(ai.returncode == 0 and re.search(r"^Lights:\s+2", ai.stdout, re.M), "assimp reads the dae: %s" % ai.stdout[-600:])
# assimp names nodes by their ids: those are the scene's names, made unique and fit for an id.
names_dae = os.path.join(T, "names.dae")
kv("export", "model", run.write("names.kvs", 'mesh Kid cube.obj\nmesh Kid cube.obj\nmesh "W\u00fcrfel zwei" cube.obj\n'
                                'mesh 3D cube.obj\nmesh geometry0 cube.obj\n'), names_dae)
ai = subprocess.run([ASSIMP, "info", names_dae], capture_output=True, text=True)
tree = [re.sub(r"^[\s\u2502\u251c\u2514\u2574]+|\s+\(mesh.*$", "", l) for l in ai.stdout.split("Node hierarchy:")[-1].splitlines()]
check(tree[4:10] == ["Sky", "Kid", "Kid-1", "W\u00fcrfel_zwei", "_3D", "geometry0-1"],
      "assimp's node names from the dae: %r" % tree)
run.write("kind.txt", "dae")
bd = run_blender(BLENDER_FBX, T)
meshes_b = sorted(len(e.get("polys", [])) for e in bd.values() if e["type"] == "MESH")
check(meshes_b == sorted(len(e.get("polys", [])) for e in b.values() if e["type"] == "MESH"), "collada counts %r" % meshes_b)
check(sum(1 for e in bd.values() if e["type"] == "LIGHT") == 2, "collada lights")
poses_kept(bd, "collada")

# ---- 5. Pack Objects ------------------------------------------------------------------------
for folder, rgb in (("f1", (200, 100, 0)), ("f2", (0, 100, 200))):
    os.mkdir(os.path.join(T, folder))
    shutil.copy(WOOD, os.path.join(T, folder, "wood.png"))
    with open(os.path.join(T, folder, "wood.png"), "ab") as f:
        f.write(folder.encode())  # two different files of one name
pack_mats = []
for n, folder in (("pa", "f1"), ("pb", "f2")):
    pack_mats += ["--material", "%s=%s" % ("A" if n == "pa" else "B", run.write(n + ".mat",
                  '@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex fileFull "%s" srgb 1 filter 1 mip 1 aniso 4 wrap 1 '
                  'visible 1 @EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n' % os.path.join(T, folder, "wood.png")))]
three_kvs = run.write("three.kvs", "mesh Three three.obj\n")
bundle = os.path.join(T, "bundle", "p.qxscene")
r = kv("export", "pack", three_kvs, bundle, *pack_mats)
packed = [l.split(" ", 2)[2].split(" -> ") for l in r.stdout.splitlines() if l.startswith("packed texture ")]
tex_dir = os.path.join(T, "bundle", "Assets", "Textures")
check(sorted(os.path.basename(d) for _, d in packed) == ["wood.png", "wood_1.png"] and
      sorted(os.listdir(tex_dir)) == ["wood.png", "wood_1.png"], "two wood.png: %r" % packed)
for src_path, dst_path in packed:
    check(open(src_path, "rb").read() == open(dst_path, "rb").read(), "copy of %s" % src_path)
# COLLADA with its textures copied beside it: the two wood.png files get a copy each, and the
# two materials' images are those copies (the second was left out and named the first's).
twins_dae = os.path.join(T, "twins.dae")
kv("export", "model", three_kvs, twins_dae, "--embed", "1", *pack_mats)
images = [e.text for e in ET.parse(twins_dae).getroot().iter("{http://www.collada.org/2005/11/COLLADASchema}init_from")
          if e.text and e.text.endswith(".png")]
# Image names are taken from the document's own folder (the check runs elsewhere).
read = sorted(open(os.path.join(T, p), "rb").read() for p in images if os.path.isfile(os.path.join(T, p)))
check(read == sorted(open(os.path.join(T, f, "wood.png"), "rb").read() for f in ("f1", "f2")) and
      all(p.startswith("twins_Textures/") for p in images),
      "collada: the two materials' images %r hold the bytes of f1/wood.png and f2/wood.png" % images)
BLENDER_IMAGES = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.collada_import(filepath=folder + "/twins.dae")
out = {"images": [open(bpy.path.abspath(i.filepath), "rb").read().hex() if i.filepath else ""
                  for i in bpy.data.images]}
json.dump(out, open(folder + "/blender.json", "w"))
'''
try:
    bi = run_blender(BLENDER_IMAGES, T)
except SystemExit:
    bi = {}
check(sorted(bytes.fromhex(h) for h in bi.get("images", [])) ==
      sorted(open(os.path.join(T, f, "wood.png"), "rb").read() for f in ("f1", "f2")),
      "blender finds the two collada images with their own bytes: %r" % [len(h) for h in bi.get("images", [])])
# An FBX file names its textures absolutely and from its own folder.
mixed_textures = [(t.find("FileName").props[0], t.find("RelativeFilename").props[0])
                  for t in objects(read_fbx(mixed)[1], "Texture")]
check(mixed_textures and all(a == WOOD and os.path.normpath(os.path.join(T, r)) == WOOD for a, r in mixed_textures),
      "fbx texture names %r" % mixed_textures)
kept = [l[5:] for l in r.stdout.splitlines() if l.startswith("kept ")]
check({os.path.join(T, "f1", "wood.png"), os.path.join(T, "f2", "wood.png")} <= set(kept) and
      not any("Assets" in k for k in kept), "kept paths are the originals %r" % kept)
check(last(r) == "pack=1" and os.path.isfile(os.path.join(T, "bundle", "Assets", "Materials", "A.qxmat")), "pack line")
moved = os.path.join(T, "moved")
shutil.move(os.path.join(T, "bundle"), moved)
shutil.rmtree(os.path.join(T, "f1"))
shutil.rmtree(os.path.join(T, "f2"))
r = run.scene_script(KVTOOL, "moved", "load %s\ntree\nget Sky sky\n" % os.path.join(moved, "p.qxscene"))
check("Three" in r.stdout and "wood" not in r.stderr, "moved bundle loads with its textures: %s" % r.stderr[-600:])
sky_file = r.stdout.strip().splitlines()[-1]
check(sky_file == os.path.join(moved, "Assets", "Skies", "default.qxsky") and os.path.isfile(sky_file),
      "moved bundle keeps its sky: %r" % sky_file)
# Models and skies of one file name from two folders keep a copy each; a model used twice is
# copied once. The bundle, moved away from the originals, loads each object's own file.
for folder, sky in (("m1", "default"), ("m2", "preview")):
    os.makedirs(os.path.join(T, folder), exist_ok=True)
    shutil.copy(os.path.join("data", "sky", sky + ".qxsky"), os.path.join(T, folder, "studio.qxsky"))
run.write(os.path.join("m1", "chair.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
run.write(os.path.join("m2", "chair.obj"), "v 0 0 0\nv 5 0 0\nv 0 5 0\nv 5 5 0\nf 1 2 3\nf 2 4 3\n")
clash = "".join("import %s\nset chair name %s\n" % (os.path.join(T, f, "chair.obj"), n)
                for f, n in (("m1", "A"), ("m2", "B"), ("m1", "C")))
clash += "call loadSky Sky %s\nadd SKYO Sky2\ncall loadSky Sky2 %s\n" % tuple(
    os.path.join(T, f, "studio.qxsky") for f in ("m1", "m2"))
r = kv("export", "pack", run.write("clash.kvs", clash), os.path.join(T, "clash", "p.qxscene"))
check(len([l for l in r.stdout.splitlines() if l.startswith("packed mesh ")]) == 2, "one copy per model: %s" % r.stdout)
originals = {n: open(os.path.join(T, f, "chair.obj"), "rb").read() for f, n in (("m1", "A"), ("m2", "B"), ("m1", "C"))}
originals.update({n: open(os.path.join(T, f, "studio.qxsky"), "rb").read() for f, n in (("m1", "Sky"), ("m2", "Sky2"))})
shutil.move(os.path.join(T, "clash"), os.path.join(T, "clash-moved"))
r = run.scene_script(KVTOOL, "clashload", "load %s\nget A path\nget B path\nget C path\nget Sky sky\nget Sky2 sky\n" %
                     os.path.join(T, "clash-moved", "p.qxscene"))
got = r.stdout.strip().splitlines()[-5:]
for n, p in zip(("A", "B", "C", "Sky", "Sky2"), got):
    p = p if os.path.isabs(p) else os.path.join(T, "clash-moved", p)
    check(os.path.isfile(p) and open(p, "rb").read() == originals[n],
          "%s refers to a copy of its own file: %s" % (n, p))
# Packing again into that bundle a scene whose second model is the bundle's own chair.obj and
# whose first is another chair.obj: the bundle's model is not copied over before it is read.
moved_chair = os.path.join(T, "clash-moved", "Assets", "Meshes", "chair.obj")
again = "import %s\nset chair name New\nimport %s\nset chair name Old\n" % (os.path.join(T, "m2", "chair.obj"),
                                                                         moved_chair)
want = {"New": originals["B"], "Old": open(moved_chair, "rb").read()}
kv("export", "pack", run.write("again.kvs", again), os.path.join(T, "clash-moved", "p.qxscene"))
r = run.scene_script(KVTOOL, "againload", "load %s\nget New path\nget Old path\n" %
                     os.path.join(T, "clash-moved", "p.qxscene"))
for n, p in zip(("New", "Old"), r.stdout.strip().splitlines()[-2:]):
    p = os.path.join(T, "clash-moved", p)
    check(os.path.isfile(p) and open(p, "rb").read() == want[n], "%s keeps its own model: %s" % (n, p))
run.write("evil.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl ../x\nf 1 2 3\n")
evil = os.path.join(T, "evil", "p.qxscene")
r = kv("export", "pack", run.write("evil.kvs", "mesh E evil.obj\n"), evil)
mats_dir = os.path.join(T, "evil", "Assets", "Materials")
check(not os.path.exists(os.path.join(T, "evil", "Assets", "x.qxmat")) and
      any(n.endswith("x.qxmat") for n in os.listdir(mats_dir)), "../x stays inside Materials: %r" % os.listdir(mats_dir))
# Material names that differ only in bytes a file name cannot hold each get a file of their own,
# and so do names longer than a file name may be (252 bytes, 84 three-byte characters, and two
# that differ only past the first 240 bytes).
long_names = ["M" * 252, "\u6750" * 84, "L" * 240 + "x" * 12, "L" * 240 + "y" * 12]
slash_names = ["a/b", "a:b", "a_b"] + long_names
run.write("slash.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + "".join("usemtl %s\nf 1 2 3\n" % n for n in slash_names))
r = kv("export", "pack", run.write("slash.kvs", "mesh S slash.obj\n"), os.path.join(T, "slash", "p.qxscene"))
files = {l.split(" -> ")[0].split(" ", 2)[2]: l.split(" -> ")[1] for l in r.stdout.splitlines()
         if l.startswith("packed material ")}
mats_dir = os.path.join(T, "slash", "Assets", "Materials")
check(last(r) == "pack=1" and len({files.get(n) for n in slash_names}) == len(slash_names) and
      all(os.path.dirname(f) == mats_dir and os.path.isfile(f) for f in files.values()),
      "one material file per material: %s %r" % (last(r), files))
for n in long_names:
    f = files.get(n, "")
    check(os.path.basename(f).endswith(".qxmat") and len(os.path.basename(f).encode()) <= 255 and
          os.path.isfile(f) and "@Sub SRMerge" in open(f, encoding="utf-8", errors="replace").read(),
          "a long material name gives a material file: %r" % f)
# A copy that cannot be written (a file-size limit below the sky's size) makes the bundle fail:
# the scene file is there, the sky is not, and the outcome says so.
import resource  # noqa: E402
r = subprocess.run([KVTOOL, "export", "pack", three_kvs, os.path.join(T, "limited", "p.qxscene"), *pack_mats],
                   capture_output=True, text=True, timeout=600,
                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20)))
check(r.returncode == 1 and last(r) == "pack=0" and "unable to write Sky to" in r.stderr + r.stdout,
      "a sky that cannot be written fails the bundle: exit %d %r" % (r.returncode, r.stdout[-200:]))
# Packing again into a bundle's folder: a texture whose bytes are there already is not copied
# again, and a run that fails (the file-size limit again) leaves the older bundle as it was,
# byte for byte, with nothing left beside it.
def wood_material(folder):
    os.makedirs(os.path.join(T, folder), exist_ok=True)
    shutil.copy(WOOD, os.path.join(T, folder, "wood.png"))
    with open(os.path.join(T, folder, "wood.png"), "ab") as f:
        f.write(folder.encode())
    return ["--material", "A=" + run.write(folder + ".mat", '@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex fileFull '
                                           '"%s" srgb 1 filter 1 mip 1 aniso 4 wrap 1 visible 1 @EndTex\n@End\n\n'
                                           '@Sub SRMerge = SRMerge\n@End\n' % os.path.join(T, folder, "wood.png"))]


def tree_bytes(top):
    return {os.path.relpath(os.path.join(d, n), top): open(os.path.join(d, n), "rb").read()
            for d, _, names in os.walk(top) for n in names}


repack = os.path.join(T, "repack", "p.qxscene")
for _ in range(3):
    kv("export", "pack", three_kvs, repack, *wood_material("g1"))
check(sorted(os.listdir(os.path.join(T, "repack", "Assets", "Textures"))) == ["wood.png"],
      "the same texture packed again is not copied again: %r" % os.listdir(os.path.join(T, "repack", "Assets",
                                                                                       "Textures")))
older = tree_bytes(os.path.join(T, "repack"))
r = subprocess.run([KVTOOL, "export", "pack", three_kvs, repack, *wood_material("g2")],
                   capture_output=True, text=True, timeout=600,
                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20)))
now = tree_bytes(os.path.join(T, "repack"))
check(r.returncode == 1 and last(r) == "pack=0" and now == older,
      "a failed pack leaves the older bundle: exit %d, changed %r" %
      (r.returncode, sorted(k for k in set(now) | set(older) if now.get(k) != older.get(k))))
# Through the exporter's dispatch: the scene read back replaces the document the caller held.
r = kv("export", "run", three_kvs, "--format", "bundle", "-o", os.path.join(T, "run", "b.qxscene"), *pack_mats[:2])
check(last(r).startswith("export format=bundle ok=1") and os.path.isfile(os.path.join(T, "run", "b.qxscene")),
      "bundle through the dispatch: %r" % last(r))
# A target that is not a scene file is refused before anything is written: no Assets folder.
for target in ("p.obj", "p"):
    r = kv("export", "pack", three_kvs, os.path.join(T, "objpack", target), *pack_mats, ok=False)
    check(r.returncode == 1 and last(r) == "pack=0" and "is not a .qxscene file" in r.stderr and
          not os.path.exists(os.path.join(T, "objpack")), "%s target: pack=0, nothing written %r" % (target, r.stderr))
# A folder in the scene file's place: the bundle fails before its Assets folder is made.
os.makedirs(os.path.join(T, "dirpack", "p.qxscene"))
r = kv("export", "pack", three_kvs, os.path.join(T, "dirpack", "p.qxscene"), *pack_mats, ok=False)
check(r.returncode == 1 and last(r) == "pack=0" and "cannot write" in r.stderr and
      os.listdir(os.path.join(T, "dirpack")) == ["p.qxscene"], "folder target: %r" % os.listdir(os.path.join(T, "dirpack")))

# ---- 6. The stream adapter ------------------------------------------------------------------
hundred = run.write("hundred.bin", "x" * 100)
empty = run.write("empty.bin", "")
r = kv("export", "fbx-stream", empty, "state")
check(r.stdout.split() == ["state=empty"], "empty state %r" % r.stdout)
r = kv("export", "fbx-stream", hundred, "state", "seek", "10", "end", "pos")
check(r.stdout.split() == ["state=closed", "pos=90"], "seek end %r" % r.stdout)
crlf = run.write("crlf.bin", "ab\r\ncd")
r = kv("export", "fbx-stream", crlf, "read-string", "16", "0", "pos")
check(r.stdout.split() == ["string=61620a", "pos=4"], "CR dropped, LF kept %r" % r.stdout)
blank = run.write("blank.bin", "ab cd")
r = kv("export", "fbx-stream", blank, "read-string", "16", "1", "pos", "read-string", "16", "1", "read-string", "16", "1")
check(r.stdout.split() == ["string=6162", "pos=3", "string=6364", "string=null"], "stop at blank, null at end %r" % r.stdout)
r = kv("export", "fbx-stream", blank, "read-string", "1", "0")
check(r.stdout.split() == ["string=null"], "MAX 1 gives null")

# ---- 6b. Vertex data that is not a number ----------------------------------------------------
# A mesh read with "nan", "inf" and a float overflow in its positions, normal and UV: both files
# hold 0 in their place (a normal +Z) and say so, and assimp, which drops a mesh holding such a
# value and then refuses the file, reads them.
run.write("nan.obj", "v nan 0 0\nv 1 inf 0\nv 0 1 0\nv 1e39 1 0\nvn nan 0 1\nvt nan 0\nvt 1 1\n"
          "f 1/1/1 2/2/1 3/2/1\nf 2/2/1 4/2/1 3/2/1\n")
nan_scene = run.write("nan.kvs", "mesh N nan.obj\n")
for ext in ("fbx", "dae"):
    out = os.path.join(T, "nan." + ext)
    r = kv("export", "model", nan_scene, out)
    check("createMeshNode N - " in r.stderr and "non-finite values written as 0" in r.stderr, "%s: warning %r" % (ext, r.stderr[-300:]))
    if ext == "fbx":
        geo = objects(read_fbx(out)[1], "Geometry")
        elements = [(g, "Vertices") for g in geo] + [(g.find(layer), name) for g in geo
                                                      for layer, name in (("LayerElementNormal", "Normals"), ("LayerElementUV", "UV"))]
        values = [v for parent, name in elements if parent and parent.find(name) for v in parent.find(name).props[0]]
        check(geo and values and all(math.isfinite(v) for v in values), "fbx: every vertex value finite: %r" % values)
    else:
        arrays = " ".join(re.findall(r"<float_array[^>]*>([^<]*)<", open(out).read()))
        check(arrays and all(math.isfinite(float(v)) for v in arrays.split()), "dae: every float finite: %r" % arrays[:300])
    ai = subprocess.run([ASSIMP, "info", out], capture_output=True, text=True)
    check(ai.returncode == 0 and re.search(r"^Meshes:\s+[1-9]", ai.stdout, re.M), "assimp reads nan.%s: %s" % (ext, (ai.stdout + ai.stderr)[-400:]))

# ---- 6c. Polygons whose corners fuse ---------------------------------------------------------
# Welded, a triangle with two corners at one position (a sliver) has no area: it is left out of
# both files, the other triangles stay whole, and Blender imports the COLLADA file of a mesh made
# only of such a triangle (it crashed on the polygon of one point).
run.write("sliver.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 1 1 0\nvn 0 0 1\nvt 0 0\n"
          "f 1/1/1 2/1/1 3/1/1\nf 2/1/1 4/1/1 5/1/1\nf 2/1/1 4/1/1 3/1/1\n")
run.write("point.obj", "v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n")
for stem in ("sliver", "point"):
    kvs = run.write(stem + ".kvs", "mesh %s %s.obj\n" % (stem.title(), stem))
    for ext in ("fbx", "dae"):
        r = kv("export", "model", kvs, os.path.join(T, "%s.%s" % (stem, ext)))
        check("createMeshNode %s - 1 polygons without area left out" % stem.title() in r.stderr,
              "%s.%s: warning %r" % (stem, ext, r.stderr[-300:]))
sliver_pvi = objects(read_fbx(os.path.join(T, "sliver.fbx"))[1], "Geometry")[0].find("PolygonVertexIndex").props[0]
check(sliver_pvi == [0, 1, -3, 1, 3, -3], "sliver.fbx: two whole triangles %r" % sliver_pvi)
# A pentagon with two corners at one place is the quad of its four places.
run.write("pent.obj", "v 0 0 0\nv 1 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nf 1 2 3 4 5\nf 3 6 7 4\n")
r = kv("export", "model", run.write("pent.kvs", "mesh P pent.obj\n"), os.path.join(T, "pent.fbx"))
pent_pvi = objects(read_fbx(os.path.join(T, "pent.fbx"))[1], "Geometry")[0].find("PolygonVertexIndex").props[0]
check(pent_pvi == [0, 1, 2, -4, 1, 4, 5, -3] and "left out" not in r.stderr, "pent.fbx: a quad and a quad %r" % pent_pvi)
BLENDER_SLIVERS = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
out = {}
for stem in ("sliver", "point"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.wm.collada_import(filepath=folder + "/" + stem + ".dae")
    out[stem] = [len(o.data.polygons) for o in bpy.context.scene.objects if o.type == "MESH"]
json.dump(out, open(folder + "/blender.json", "w"))
'''
try:
    slivers = run_blender(BLENDER_SLIVERS, T)
except SystemExit:
    slivers = {}
check(slivers == {"sliver": [2], "point": [0]}, "blender imports the sliver and point COLLADA files: %r" % slivers)

# ---- 7. Hostile targets ---------------------------------------------------------------------
# Below a regular file, a folder in the target's place and the kernel's folder: exit 1, nothing
# left. A file-size limit makes the write itself fail: the older file keeps its bytes. COLLADA
# copies its textures beside the file: a write that fails takes the copies and their folder back.
import resource  # noqa: E402
hostile = os.path.join(T, "hostile")
os.mkdir(hostile)
older = os.path.join(hostile, "old.fbx")
open(older, "wb").write(b"older bytes")
os.mkdir(os.path.join(hostile, "dir.fbx"))
os.mkdir(os.path.join(hostile, "dir.dae"))
for target in (os.path.join(T, "cube.obj", "x.fbx"), os.path.join(hostile, "dir.fbx"), "/proc/x.fbx", "/proc/x.dae",
               os.path.join(T, "cube.obj", "x.dae"), os.path.join(hostile, "dir.dae")):
    r = kv("export", "model", scene, target, "--embed", "1", *MATS, ok=False)
    check(r.returncode == 1 and "cannot write" in r.stderr + r.stdout and last(r).startswith("model=0"),
          "%s: exit %d" % (target, r.returncode))
for target in (older, os.path.join(hostile, "old.dae")):
    if target.endswith(".dae"):
        open(target, "wb").write(b"older bytes")
    r = subprocess.run([KVTOOL, "export", "model", scene, target, "--embed", "1", *MATS], capture_output=True, text=True, timeout=600,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000)))
    check(r.returncode == 1 and "cannot write" in r.stderr + r.stdout, "size limit %s: exit %d" % (target, r.returncode))
    check(open(target, "rb").read() == b"older bytes", "older bytes of %s kept" % target)
check(sorted(os.listdir(hostile)) == ["dir.dae", "dir.fbx", "old.dae", "old.fbx"], "nothing left: %r" % os.listdir(hostile))
# A texture folder that was there keeps what it held, and only that.
os.mkdir(os.path.join(hostile, "old_Textures"))
open(os.path.join(hostile, "old_Textures", "wood.png"), "wb").write(b"mine")
r = subprocess.run([KVTOOL, "export", "model", scene, os.path.join(hostile, "old.dae"), "--embed", "1", *MATS],
                   capture_output=True, text=True, timeout=600,
                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000)))
check(r.returncode == 1 and os.listdir(os.path.join(hostile, "old_Textures")) == ["wood.png"] and
      open(os.path.join(hostile, "old_Textures", "wood.png"), "rb").read() == b"mine",
      "a failed write keeps the texture folder's own files: %r" % os.listdir(os.path.join(hostile, "old_Textures")))
# A copy that cannot be written (a folder in its place, as a full disk refuses it): the file is
# written and names the texture's own file, but the export does not count as done.
os.makedirs(os.path.join(hostile, "blocked_Textures", "wood.png"))
r = kv("export", "model", scene, os.path.join(hostile, "blocked.dae"), "--embed", "1", *MATS, ok=False)
blocked = open(os.path.join(hostile, "blocked.dae")).read() if os.path.exists(os.path.join(hostile, "blocked.dae")) else ""
check(r.returncode == 1 and last(r).startswith("model=0") and
      "model export incomplete: 1 texture copy not written to %s" % os.path.join(hostile, "blocked_Textures") in r.stderr and
      "<init_from>../wood.png</init_from>" in blocked,
      "failed texture copy: exit %d, %r, %s" % (r.returncode, last(r), r.stderr[-400:]))


# ---- A library texture ----------------------------------------------------------------------
# A library material dropped on the Materials window names its texture by the library folder's
# macro. Exported through the Export Settings window with Embed Assets off (FBX, COLLADA) and on
# (FBX embeds, COLLADA copies), each file names the real file, from its own folder too, or its
# one copy, and embeds its bytes.
lib = os.path.join(T, "lib")
os.makedirs(os.path.join(lib, "user"), exist_ok=True)
shutil.copy(WOOD, os.path.join(lib, "user", "wood.png"))
run.write("lib/user/Wood.qxmat", '@Sub SRAlbedo = SRAlbedoMap\nColor = 1 1 1\nAlbedo Map = @Tex file "wood.png" srgb 1 '
          '@EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n')
lib_out = os.path.join(T, "libout")
os.makedirs(lib_out)
folders = "library folders %s %s server none\npass\n" % (os.path.join(lib, "local"), os.path.join(lib, "user"))
lib_scene = os.path.join(T, "libwood.qxscene")
run.gui_script(KVTOOL, "libdrop", "main 900 700\nshow scene\nshow material\npass 2\n" + folders +
               "scene %s\npass\ndragdrop library:2 %%ORVOUSERLIBRARY%%/Wood.qxmat material.palette\npass\n"
               "palette select Wood\nselect M\nmatcmd \"Apply to Selected\"\npass\nscene save %s\n"
               % (run.write("libwood.txt", "mesh M cube.obj\n"), lib_scene))
saved = open(lib_scene, "rb").read() if os.path.exists(lib_scene) else b""
check(b'"%ORVOUSERLIBRARY%/wood.png"' in saved, "the scene names the library texture by the macro")


def export_step(fmt, name, embed):
    return ("show exporterwindow\npass\nclick exporter.%s\npass\n%sclick exporter.path\ncombo Ctrl+A\ntype %s\n"
            "key Return\npass\nclick text:Export\npass 3\n" % (fmt, 'click "text:Embed Assets"\n' if embed else "",
                                                               os.path.join(lib_out, name)))


run.gui_script(KVTOOL, "libexport", "main 900 700\n" + folders + "scene %s\nappwindow exporterwindow\n" % lib_scene +
               export_step("FBX", "own.fbx", False) + export_step("Collada", "own.dae", False) +
               export_step("FBX", "embed.fbx", True) + export_step("Collada", "copy.dae", True))
LIB_WOOD = os.path.join(lib, "user", "wood.png")
for name in ("own.fbx", "embed.fbx"):
    path = os.path.join(lib_out, name)
    lroot = read_fbx(path)[1] if os.path.exists(path) else None
    named = [(t.find("FileName").props[0], t.find("RelativeFilename").props[0])
             for t in objects(lroot, "Texture")] if lroot else []
    check(named == [(LIB_WOOD, "../lib/user/wood.png")], "%s names the library texture's file: %r" % (name, named))
    vids = objects(lroot, "Video") if lroot else []
    embedded = [v.find("Content").props[0] for v in vids if v.find("Content") is not None]
    check(embedded == ([open(WOOD, "rb").read()] if name == "embed.fbx" else []), "%s embeds %d" % (name, len(embedded)))
lib_dae = os.path.join(lib_out, "own.dae")
images = [e.text for e in ET.parse(lib_dae).getroot().iter("{http://www.collada.org/2005/11/COLLADASchema}init_from")
          if e.text and e.text.endswith(".png")] if os.path.exists(lib_dae) else []
check(images == ["../lib/user/wood.png"], "the COLLADA image names the library texture's file: %r" % images)
# With Embed Assets on, COLLADA copies the texture beside it, once, and names that copy.
copy_dae = os.path.join(lib_out, "copy.dae")
images = [e.text for e in ET.parse(copy_dae).getroot().iter("{http://www.collada.org/2005/11/COLLADASchema}init_from")
          if e.text and e.text.endswith(".png")] if os.path.exists(copy_dae) else []
copies = sorted(os.listdir(os.path.join(lib_out, "copy_Textures"))) if os.path.isdir(os.path.join(lib_out, "copy_Textures")) else []
check(images == ["copy_Textures/wood.png"] and copies == ["wood.png"],
      "the COLLADA copy of the library texture: %r, folder %r" % (images, copies))
BLENDER_LIB = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
out = {}
for name, load in (("own.fbx", bpy.ops.import_scene.fbx), ("own.dae", bpy.ops.wm.collada_import)):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    load(filepath=folder + "/" + name)
    out[name] = [open(bpy.path.abspath(i.filepath), "rb").read().hex() if i.filepath else "" for i in bpy.data.images]
json.dump(out, open(folder + "/blender.json", "w"))
'''
try:
    bl = run_blender(BLENDER_LIB, lib_out)
except SystemExit:
    bl = {}
check(all([bytes.fromhex(h) for h in bl.get(n, [])] == [open(WOOD, "rb").read()] for n in ("own.fbx", "own.dae")),
      "blender opens the library texture from the fbx and the dae: %r" % {n: len(v) for n, v in bl.items()})

# A material painted in a texture project has maps made in the program, without files: they are
# read back and written as PNG files into the texture folder, which the FBX (embedded too) and
# the COLLADA file name, so Blender shows the project's red albedo.
painted_out = os.path.join(T, "painted")
os.makedirs(painted_out)
with open(os.path.join(painted_out, "box.obj"), "w") as f:
    f.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Painted\nf 1/1 2/2 3/3 4/4\n")
painted = os.path.join(painted_out, "painted.kvs")
with open(painted, "w") as f:
    f.write("add PNTO P\nmesh M box.obj P\nproject P size 64 64\nlayers P layer FILL\nlayers P effect FILL FILL\n"
            "layers P color FILL 2 1 0 0 1\nproject P link Painted\n")
for name, embed in (("painted.fbx", "0"), ("painted_embed.fbx", "1"), ("painted.dae", "0")):
    kv("export", "model", painted, os.path.join(painted_out, name), "--embed", embed)
BLENDER_PAINTED = r'''
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
out = {}
for name in ("painted.fbx", "painted_embed.fbx", "painted.dae"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    (bpy.ops.import_scene.fbx if name.endswith(".fbx") else bpy.ops.wm.collada_import)(filepath=folder + "/" + name)
    rows = []
    for i in bpy.data.images:
        if i.name.startswith("Diffuse") or "Diffuse" in i.filepath:
            px = list(i.pixels[:4]) if i.size[0] else []
            rows.append({"packed": bool(i.packed_file), "size": list(i.size), "pixel": px})
    out[name] = rows
json.dump(out, open(folder + "/blender.json", "w"))
'''
try:
    bl = run_blender(BLENDER_PAINTED, painted_out)
except SystemExit:
    bl = {}
for name, packed in (("painted.fbx", False), ("painted_embed.fbx", True), ("painted.dae", False)):
    rows = bl.get(name, [])
    check(len(rows) == 1 and rows[0]["size"] == [64, 64] and rows[0]["packed"] == packed and
          np.allclose(rows[0]["pixel"][:3], [1, 0, 0], atol=0.02),
          "%s: the painted albedo as its diffuse image: %r" % (name, rows))

sys.exit(1 if run.failures else 0)

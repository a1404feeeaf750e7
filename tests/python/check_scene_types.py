#!/usr/bin/python3
"""Plugins building scene content through the orvo module: lights and fog, meshes built from
lists, mesh objects with sub-meshes, tangent spaces and subdivision, external references,
backdrops and skies (sky files, image skies and rendered previews).

Each case writes a script into a fresh folder, runs `kelvane -headless SCRIPT` and reads the
lines "R=<json>" it printed. Saved scenes are read back by a second script, by `kvtool scene
tree` and `kvtool scene run`; previews are judged with Pillow, normals with numpy.

Usage: check_scene_types.py KELVANE KVTOOL"""
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image
from headlessrun import run_cache_folder  # noqa: E402

problems = []


def check(ok, message):
    if not ok:
        problems.append(message)


# A cube of 8 shared corners, 6 quads of 2 triangles each.
CUBE_VERTICES = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1]
CUBE_QUADS = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)]
CUBE_TRIANGLES = [i for a, b, c, d in CUBE_QUADS for i in (a, b, c, a, c, d)]
CUBE_POLYGONS = [n for q in range(6) for n in (2 * q, 2)]


def area_weighted_normals(vertices, quads):
    # Each polygon's area vector added once to each of its corners.
    p = numpy.array(vertices, dtype=numpy.float64).reshape(-1, 3)
    n = numpy.zeros_like(p)
    for a, b, c, d in quads:
        area = numpy.cross(p[b] - p[a], p[c] - p[a]) + numpy.cross(p[c] - p[a], p[d] - p[a])
        for v in (a, b, c, d):
            n[v] += area
    return n / numpy.linalg.norm(n, axis=1)[:, None]


def write_hdr(path, width, height, rgb):
    # Flat (not run-length) RGBE scanlines of one colour.
    v = max(rgb)
    m, e = numpy.frexp(v)
    scale = m * 256.0 / v
    pixel = bytes([int(c * scale) for c in rgb] + [int(e) + 128])
    with open(path, "wb") as f:
        f.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (height, width))
        f.write(pixel * (width * height))
    return [c * scale / 256.0 * 2.0 ** int(e) / v * v for c in rgb]


def srgb(c):
    c = min(max(c, 0.0), 1.0)
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


class Run:
    def __init__(self, kelvane, kvtool, folder):
        self.kelvane, self.kvtool_bin, self.folder = kelvane, kvtool, folder
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
        env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
        self.env = env

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def run(self, name, body):
        script = self.write(name, "import orvo, json, os, math\nos.chdir(%r)\n" % self.folder +
                            "def out(v):\n    print('R=' + json.dumps(v), flush=True)\n" +
                            "def error(f):\n    try:\n        f()\n        return None\n"
                            "    except Exception as e:\n        return [type(e).__name__, str(e)]\n" + body +
                            "\nout('end')\n")
        p = subprocess.run([self.kelvane, "-headless", "-frames", "3", script], env=self.env, cwd=self.folder,
                           capture_output=True, text=True, timeout=240)
        results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
        ok = p.returncode == 0 and results and results[-1] == "end"
        check(ok, f"{name}: exit {p.returncode}, results {results[-3:]}, output {p.stdout[-1500:]} {p.stderr[-500:]}")
        return p, results[:-1] if ok else results

    def run_frames(self, name, body, frames=3000):
        """Runs BODY, which ends the run itself (orvo.quit) from its periodic updates, for at most
        FRAMES passes; the results it printed."""
        script = self.write(name, "import orvo, json, os, math\nos.chdir(%r)\n" % self.folder +
                            "def out(v):\n    print('R=' + json.dumps(v), flush=True)\n" + body)
        p = subprocess.run([self.kelvane, "-headless", "-frames", str(frames), script], env=self.env, cwd=self.folder,
                           capture_output=True, text=True, timeout=240)
        results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
        ok = p.returncode == 0 and results and results[-1] == "end"
        check(ok, f"{name}: exit {p.returncode}, results {results[-3:]}, output {p.stdout[-1500:]} {p.stderr[-500:]}")
        return p, results[:-1] if ok else results

    def kvtool(self, *args):
        return subprocess.run([self.kvtool_bin, *args], capture_output=True, text=True, timeout=120)


def case_lights_and_fog(r):
    saved = r.path("lights.qxscene")
    Image.new("RGB", (4, 4), (255, 128, 0)).save(r.path("gel.png"))
    _, res = r.run("lights.py", """orvo.newScene()
l = orvo.LightObject()
out([l.name, l.parent.name, l.lightType, l.brightness, l.color, l.castShadows, l.temperature, l.gelPath])
l.lightType = "Spot"; a = l.lightType
l.lightType = "spot"; b = l.lightType
l.color = [1, 0.5, 0]
out([a, b, l.color, error(lambda: setattr(l, "color", [1, 2, 3, 4])), l.color,
     error(lambda: setattr(l, "castShadows", 1)), error(lambda: setattr(l, "temperature", float("nan"))),
     error(lambda: delattr(l, "brightness"))])
l.temperature = 50000; l.useTemperature = True; l.brightness = 7; l.spotAngle = 30.5; l.lengthX = 2
l.lengthY = 3; l.width = 0.25; l.spotSharpness = 2; l.spotVignette = 0.5; l.castShadows = False
l.visibleShape = True; l.gelTile = 4; l.castLensFlare = True; l.lensFlareStrength = 0.75
l.gelPath = "gel.png"; gel = l.gelPath
l.gelPath = "missing.png"; gone = l.gelPath
l.gelPath = "gel.png"; l.gelPath = ""
out([gel.endswith("gel.png"), gone, l.gelPath, orvo.LightObject(1, x=2).name])
f = orvo.FogObject()
out([f.name, f.parent.name, f.type, f.distance, f.opacity, f.color])
f.type = "exponential"; low = f.type
f.type = "Distance Squared"; sq = f.type
f.opacity = 2.5; f.distance = 12; f.color = [0.25, 0.5, 1]; f.skyIllum = 0.5; f.lightIllum = 0.25; f.dispersion = 0.75
out([low, sq, error(lambda: setattr(f, "distance", "far")), error(lambda: setattr(f, "color", [1, 1]))])
orvo.saveScene(%r)
""" % saved)
    if len(res) < 5:
        return
    check(res.pop(2) == [True, "", "", "Light"], "gel path set, missing and emptied; constructor arguments")
    check(res[0] == ["Light", "Scene", "omni", 2.0, [1.0, 1.0, 1.0], True, 5000.0, ""], f"light defaults {res[0]}")
    check(res[1][:3] == ["omni", "spot", [1.0, 0.5, 0.0]], f"light type and colour {res[1][:3]}")
    check(res[1][3:] == [["TypeError", "The attribute value must be a list of 3 floats"], [1.0, 0.5, 0.0],
                         ["TypeError", "The attribute value must be a boolean"],
                         ["ValueError", "The attribute value must be a finite number"],
                         ["TypeError", "Cannot delete the attribute"]], f"light refusals {res[1][3:]}")
    check(res[2] == ["Fog", "Scene", "Exponential", 1000.0, res[2][4], [1.0, 1.0, 1.0]] and
          abs(res[2][4] - 0.1) < 1e-6, f"fog defaults {res[2]}")
    check(res[3] == ["Linear", "Distance Squared", ["TypeError", "The attribute value must be a float"],
                     ["TypeError", "The attribute value must be a list of 3 floats"]], f"fog names {res[3]}")
    p = r.kvtool("scene", "tree", saved)
    names = [l.split(" ", 5)[-1] for l in p.stdout.splitlines() if not l.startswith("objects=")]
    check(p.returncode == 0 and "Light" in names and "Fog" in names, f"saved tree {p.stdout[-600:]}")
    _, back = r.run("lights_back.py", """orvo.loadScene(%r)
l = orvo.findObject("Light"); f = orvo.findObject("Fog")
out([type(l).__name__, l.lightType, l.color, l.useTemperature, l.temperature, l.brightness, l.spotAngle, l.lengthX,
     l.lengthY, l.width, l.spotSharpness, l.spotVignette, l.castShadows, l.visibleShape, l.gelTile, l.castLensFlare,
     l.lensFlareStrength, l.gelPath])
out([type(f).__name__, f.type, f.opacity, f.distance, f.color, f.skyIllum, f.lightIllum, f.dispersion])
""" % saved)
    if len(back) < 2:
        return
    check(back[0] == ["LightObject", "spot", [1.0, 0.5, 0.0], True, 50000.0, 7.0, 30.5, 2.0, 3.0, 0.25, 2.0, 0.5,
                      False, True, 4.0, True, 0.75, ""], f"light round trip {back[0]}")
    check(back[1] == ["FogObject", "Distance Squared", 2.5, 12.0, [0.25, 0.5, 1.0], 0.5, 0.25, 0.75],
          f"fog round trip {back[1]}")


def case_mesh_from_lists(r):
    saved = r.path("cube.qxscene")
    _, res = r.run("mesh.py", """orvo.newScene()
m = orvo.Mesh(%r, %r, polygons=%r)
out([m.triangles, m.polygons, m.vertices, m.normals, m.uvs, m.secondaryUVs, m.colors is None, len(m.tangents)])
o = orvo.MeshObject(); o.name = "cube"; o.mesh = m
orvo.saveScene(%r)
one = orvo.Mesh([0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0])
quad = orvo.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], polygons=[0, 2])
both = orvo.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], polygons=[0, 2], wireframe=[0, 2])
for name, mesh in (("one", one), ("quad", quad), ("both", both)):
    holder = orvo.MeshObject(); holder.name = name; holder.mesh = mesh
out([one.uvs, one.normals, one.polygons, both.polygons])
rev = orvo.Mesh(%r, %r, polygons=%r)
out([rev.polygons, rev.normals == m.normals])
tan = orvo.Mesh([0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0], uvs=[0, 0, 1, 0, 0, 1], tangents=[0, 0, 1] * 3)
out(tan.tangents)
V = [0, 0, 0, 1, 0, 0, 0, 1, 0]
out([error(lambda: orvo.Mesh([0, 1, 2], [0.0] * 10)), error(lambda: orvo.Mesh([0, 1, 2], [0.0, 1.0])),
     error(lambda: orvo.Mesh([0, 1, 5], V)), error(lambda: orvo.Mesh([0, 1, 2], V, None)),
     error(lambda: orvo.Mesh([0, 1, 2], V, colors=[1, 2])), error(lambda: orvo.Mesh([0, 1], V)),
     error(lambda: orvo.Mesh([0, 1, 2], V, polygons=[0, 2])), error(lambda: orvo.Mesh([0, 1, 2], V, wireframe=[0, 3]))])
one.secondaryUVs = [0.5, 0.5, 1, 1, 0, 0]
out([one.secondaryUVs, error(lambda: setattr(one, "uvs", [0, 0])), one.uvs,
     error(lambda: setattr(one, "normals", [0.0] * 8 + [float("inf")])), one.normals])
# A quad whose corners lie near the ends of the float range.
far = orvo.Mesh([0, 1, 2, 0, 2, 3], [-3e38, -3e38, 0, 3e38, -3e38, 0, 3e38, 3e38, 0, -3e38, 3e38, 0], polygons=[0, 2],
                uvs=[0, 0, 1, 0, 1, 1, 0, 1])
out([far.normals, far.tangents, far.bitangents])
""" % (CUBE_TRIANGLES, CUBE_VERTICES, CUBE_POLYGONS, saved, CUBE_TRIANGLES, CUBE_VERTICES,
       [n for q in reversed(range(6)) for n in (2 * q, 2)]))
    if len(res) < 6:
        return
    check(res.pop(2) == [CUBE_POLYGONS, True], "polygons given in reverse are kept in order, with the same normals")
    tris, polys, verts, normals, uvs, uv2, no_colors, tangents = res[0]
    check(tris == CUBE_TRIANGLES and polys == CUBE_POLYGONS and verts == [float(v) for v in CUBE_VERTICES],
          f"cube lists {res[0][:3]}")
    expected = area_weighted_normals(CUBE_VERTICES, CUBE_QUADS)
    check(numpy.allclose(numpy.array(normals).reshape(-1, 3), expected, atol=1e-5), f"cube normals {normals}")
    check(uvs == [0.0] * 16 and uv2 is None and no_colors and tangents == 24, f"cube slots {res[0][4:]}")
    check(res[1] == [[0.0] * 6, [0.0, 0.0, 1.0] * 3, [], []], f"one-triangle mesh {res[1]}")
    check(not numpy.allclose(res[2], [0, 0, 1] * 3), f"tangents without bitangents kept {res[2]}")
    vcount = "The vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] ) and match the initial Vertex Count"
    check(res[3] == [
        ["ValueError", vcount],
        ["ValueError", "The Vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] )"],
        ["ValueError", "The Triangles point outside of the vertex Array"],
        ["ValueError", "The Uvs must be given as a list of float groups of 2 ( e.g. [x,y, x,y] ) and match the initial Vertex Count"],
        ["ValueError", "The Colors must be given as a list of float groups of 4 ( e.g. [x,y,z,w, x,y,z,w] ) and match the initial Vertex Count"],
        ["ValueError", "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] )"],
        ["ValueError", "The extended Polygon groups must be given as a list of 2 entries (the starting triangle index and count) ( e.g. [0,2, 1,2] )"],
        ["ValueError", "The wireframe must be given as a list of int groups of 2 ( e.g. [0,1, 1,2] ) and match the initial Triangle Count"],
    ], f"mesh failure table {res[3]}")
    check(res[4][0] == [0.5, 0.5, 1.0, 1.0, 0.0, 0.0] and res[4][1][0] == "ValueError" and res[4][2] == [0.0] * 6 and
          res[4][3] == ["ValueError", "The Mesh data holds non-finite values"] and res[4][4] == [0.0, 0.0, 1.0] * 3,
          f"slot assignments {res[4]}")
    far = res[5] if len(res) > 5 else None
    check(far == [[0.0, 0.0, 1.0] * 4, [1.0, 0.0, 0.0] * 4, [0.0, 1.0, 0.0] * 4],
          f"a quad near the float range: normals, tangents, bitangents {far}")
    # The wireframe counts, as the program holds them after a save and a load.
    script = r.write("wire.txt", f'load "{saved}"\nget cube mesh\n')
    p = r.kvtool("scene", "run", script)
    wires = [int(l.split("wireframe=")[1].split()[0]) for l in p.stdout.splitlines() if "wireframe=" in l]
    check(p.returncode == 0 and wires == [48], f"cube wireframe from the polygons {wires} {p.stdout[-500:]} {p.stderr[-500:]}")
    _, counts = r.run("wire_counts.py", """orvo.newScene()
quad = orvo.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], polygons=[0, 2])
both = orvo.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0], polygons=[0, 2], wireframe=[0, 2])
plain = orvo.Mesh([0, 1, 2, 0, 2, 3], [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0])
for name, mesh in (("quad", quad), ("both", both), ("plain", plain)):
    o = orvo.MeshObject(); o.name = name; o.mesh = mesh
orvo.saveScene("wires")
""")
    script = r.write("wire2.txt", f'load "{r.path("wires.qxscene")}"\nget quad mesh\nget both mesh\nget plain mesh\n')
    p = r.kvtool("scene", "run", script)
    wires = [int(l.split("wireframe=")[1].split()[0]) for l in p.stdout.splitlines() if "wireframe=" in l]
    check(wires == [8, 2, 12], f"quad outline, given wireframe, plain edges {wires} {p.stderr[-400:]}")


def case_mesh_objects(r):
    saved = r.path("subs.qxscene")
    _, res = r.run("meshobject.py", """orvo.newScene()
o = orvo.MeshObject()
out([o.name, o.mesh, o.castShadows, o.cullBackFaces, o.invisibleToCamera, o.subdivisionMode, o.subdivisionLevel,
     o.subdivisionEnabled, o.subdivisionWireframeMode, o.subdivisionGeometryReduction, o.subdivisionSharpenCorners,
     error(lambda: o.addSubmesh("a"))])
m = orvo.Mesh(%r, %r, polygons=%r)
o.mesh = m
out([error(lambda: setattr(o, "mesh", 3)), error(lambda: o.addSubmesh("x", None, 36)),
     error(lambda: o.addSubmesh("x", None, 6, 31)), error(lambda: o.addSubmesh("x", None, -1)),
     error(lambda: o.addSubmesh(name="x")), error(lambda: o.addSubmesh("x", 5))])
first = o.addSubmesh("first", None, 0, 18)
second = o.addSubmesh("second", None, 18)
out([first.startIndex, first.indexCount, second.startIndex, second.indexCount, type(second.material).__name__,
     [c.name for c in o.getChildren()]])
# Tangent conventions on a second object: Mikk welds its corner copies, which renumbers vertices.
t = orvo.MeshObject(); t.name = "tangents"
t.mesh = orvo.Mesh(m.triangles, m.vertices, polygons=m.polygons)
t.tangentSpace = "MIKK"; a = t.tangentSpace
t.tangentSpace = "3DS Max"; b = t.tangentSpace
t.tangentSpace = "3D Studio Max"; c = t.tangentSpace
t.tangentSpace = ""; t.tangentSpace = "pellivar"
o.subdivisionMode = "pn triangles"; o.subdivisionLevel = 3; pn = o.subdivisionLevel
o.subdivisionMode = "Regular"; regular = o.subdivisionLevel
o.subdivisionMode = "bogus"; o.subdivisionLevel = 0
o.subdivisionWireframeMode = "POLYGONS"; o.subdivisionGeometryReduction = "medium"
out([a, b, c, pn, regular, o.subdivisionMode, o.subdivisionLevel, o.subdivisionWireframeMode,
     o.subdivisionGeometryReduction])
# Subdivision on a second object: the saved one keeps the mesh it was given.
d = orvo.MeshObject(); d.name = "subdivided"
d.mesh = orvo.Mesh(m.triangles, m.vertices, polygons=m.polygons)
d.addSubmesh("all")
d.subdivisionMode = "Catmull-Clark"; d.subdivisionLevel = 2
d.subdivisionEnabled = True
d.tangentSpace = "Maya"
# The drawn tessellation shrinks the cube's bounds; given back, it is not subdivided again.
high = d.getBounds()[1][0]
d.mesh = d.mesh
# Sub-mesh ranges index the base mesh, not the drawn tessellation.
out([d.subdivisionEnabled, d.tangentSpace, len(d.mesh.triangles) > 36, high < 1.0, d.getBounds()[1][0] == high,
     error(lambda: d.addSubmesh("past", None, 40))])
d.subdivisionEnabled = False
out([len(d.mesh.triangles), d.tangentSpace])
# A mesh given while subdivided is the one kept when subdivision goes off, and the one saved.
e = orvo.MeshObject(); e.name = "given"
e.mesh = orvo.Mesh(m.triangles, m.vertices, polygons=m.polygons)
e.addSubmesh("all")
e.subdivisionEnabled = True
e.mesh = orvo.Mesh([0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0])
out([e.subdivisionEnabled, len(e.mesh.triangles) > 3, e.getChildren()[0].indexCount, e.getBounds()[1][:2]])
o.castShadows = False; o.invisibleToCamera = True
orvo.saveScene(%r)
""" % (CUBE_TRIANGLES, CUBE_VERTICES, CUBE_POLYGONS, saved))
    if len(res) < 6:
        return
    check(res[0] == ["Mesh", None, True, True, False, "Catmull-Clark", 1, False, "Isolines", "None", True,
                     ["ValueError", "No Mesh"]], f"mesh object defaults {res[0]}")
    check(res[1][:3] == [["TypeError", "The attribute value must be a Mesh"],
                         ["ValueError", "Start Index out of Bounds"], ["ValueError", "Index Count out of Bounds"]] and
          res[1][3] == ["ValueError", "Start Index out of Bounds"] and res[1][4][0] == "TypeError" and
          res[1][5] == ["TypeError", "The attribute value must be a Material"], f"addSubmesh refusals {res[1]}")
    check(res[2] == [0, 18, 18, 18, "Material", ["first", "second"]], f"sub-mesh ranges {res[2]}")
    check(res[3] == ["Mikk", "Mikk", "3DS Max", 3, 1, "Regular", 1, "Polygons", "Medium"], f"named settings {res[3]}")
    check(res[4] == [True, "Pellivar", True, True, True, ["ValueError", "Start Index out of Bounds"]],
          f"subdivided tangent write, mesh given back, sub-mesh past the base mesh {res[4]}")
    check(res[5] == [36, "Pellivar"], f"subdivision off {res[5]}")
    check(res[6:7] == [[True, True, 3, [1.0, 1.0]]], f"mesh given while subdivided {res[6:]}")
    # The polygon cube has 24 wireframe edges (48 entries): the second half's edges end there.
    script = r.write("subs.txt", f'load "{saved}"\nget second savedRange\n')
    p = r.kvtool("scene", "run", script)
    check("18 18 36 12" in p.stdout.splitlines(), f"second range in the wireframe {p.stdout} {p.stderr[-300:]}")
    # A 12-index mesh: start 6 covers 6 to 11 and wire entries 12 to 23.
    _, small = r.run("twelve.py", """orvo.newScene()
o = orvo.MeshObject(); o.name = "twelve"
o.mesh = orvo.Mesh([0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7], [0.0] * 24)
s = o.addSubmesh("tail", None, 6)
out([s.startIndex, s.indexCount, error(lambda: o.addSubmesh("x", None, 12)),
     error(lambda: o.addSubmesh("x", None, 6, 7))])
# The range's own attributes keep to the same bounds.
out([error(lambda: setattr(s, "startIndex", v)) for v in (-1, 12, 10 ** 6)] +
    [error(lambda: setattr(s, "indexCount", v)) for v in (-3, 7)] + [s.startIndex, s.indexCount])
orvo.saveScene("twelve")
# A start that would carry the range's end past the mesh shortens it; a smaller mesh keeps the
# ranges inside it.
h = o.addSubmesh("head", None, 0, 6)
out([error(lambda: setattr(h, "startIndex", 9)), h.startIndex, h.indexCount])
h.startIndex = 0; h.indexCount = 6
o.mesh = orvo.Mesh([0, 1, 2, 0, 2, 3], [0.0] * 12)
out([[c.startIndex, c.indexCount] for c in o.getChildren()])
""")
    check(small[:1] == [[6, 6, ["ValueError", "Start Index out of Bounds"], ["ValueError", "Index Count out of Bounds"]]],
          f"twelve indices {small}")
    start, count = ["ValueError", "Start Index out of Bounds"], ["ValueError", "Index Count out of Bounds"]
    check(small[1:2] == [[start, start, start, count, count, 6, 6]], f"range writes past the mesh {small[1:]}")
    check(small[2:] == [[None, 9, 3], [[6, 0], [0, 6]]], f"ranges past the end, a smaller mesh {small[2:]}")
    script = r.write("twelve.txt", f'load "{r.path("twelve.qxscene")}"\nget tail savedRange\n')
    p = r.kvtool("scene", "run", script)
    check("6 6 12 12" in p.stdout.splitlines(), f"tail range {p.stdout} {p.stderr[-300:]}")
    _, back = r.run("subs_back.py", """orvo.loadScene(%r)
o = orvo.findObject("Mesh")
m = o.mesh
out([type(o).__name__, m.vertices, m.triangles, m.polygons, [[c.name, c.startIndex, c.indexCount] for c in o.getChildren()],
     o.castShadows, o.invisibleToCamera])
g = orvo.findObject("given"); g.subdivisionEnabled = False
out(len(g.mesh.triangles))
""" % saved)
    if back:
        b = back[0]
        check(b[0] == "MeshObject" and b[1] == [float(v) for v in CUBE_VERTICES] and b[2] == CUBE_TRIANGLES,
              f"saved mesh lists {b[:3]}")
        check(b[4] == [["first", 0, 18], ["second", 18, 18]] and b[5:] == [False, True], f"saved sub-meshes {b[3:]}")
        check(back[1:] == [3], f"saved mesh given while subdivided {back[1:]}")


def case_external_and_backdrop(r):
    obj = r.write("two.obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 1 2 3\n"
                  "o c\nv 0 0 2\nv 1 0 2\nv 0 1 2\nf 1 2 3\n")
    one = r.write("one.obj", "o z\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    png = r.path("back.png")
    Image.new("RGBA", (4, 2), (200, 100, 50, 255)).save(png)
    # A missing file is not looked for elsewhere by its name, and a path cut short by a null
    # character names no file.
    _, res = r.run("external.py", """orvo.newScene()
e = orvo.ExternalObject()
out([e.name, e.path, len(e.getChildren())])
e.path = "missing.obj"; missing = e.path
e.path = %r
loaded = [e.path, sorted(c.name for c in e.getChildren())]
e.path = "missing.obj"
e.path = os.path.join(os.path.dirname(loaded[0]), "gone", "one.obj")
cut = error(lambda: setattr(e, "path", %r + "\\0.txt"))
out([missing, loaded, e.path, len(e.getChildren()), error(lambda: setattr(e, "path", 3)), cut])
b = orvo.BackdropObject()
out([b.name, b.parent.name, b.alpha, b.useAlpha, b.path])
b.alpha = 3; b.useAlpha = False
b.path = %r; valid = b.path
b.path = "missing.png"
out([b.alpha, b.useAlpha, valid, b.path, error(lambda: setattr(b, "alpha", "x")), error(lambda: setattr(b, "useAlpha", 0))])
""" % (obj, one, png))
    if len(res) < 4:
        return
    check(res[0] == ["Mesh", "", 0], f"external defaults {res[0]}")
    missing, loaded, after, children, refused = res[1][:5]
    check(missing == "" and loaded[0].endswith("two.obj") and loaded[1] == ["a", "b", "c"], f"external load {res[1]}")
    check(after == loaded[0] and children == 3 and refused == ["TypeError", "The attribute value must be a string"] and
          res[1][5] == ["ValueError", "embedded null character"], f"missing path kept the old one {res[1]}")
    check(res[2] == ["Backdrop", "Scene", 1.0, True, ""], f"backdrop defaults {res[2]}")
    check(res[3][:2] == [3.0, False] and res[3][2].endswith("back.png") and res[3][3] == res[3][2] and
          res[3][4] == ["TypeError", "The attribute value must be a float"] and
          res[3][5] == ["TypeError", "The attribute value must be a boolean"], f"backdrop values {res[3]}")


RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "fbx", "blender_rig_anim.fbx")


def case_shaped_skin_subdivided(r):
    """A skinned tube with a shape key at 0.5 (its x grows by a quarter) keeps the shape when it
    is subdivided: Catmull-Clark at rest is a quarter wider in x than in y, and posed by the clip
    it stays within a few hundredths of the unsubdivided mesh's reach (the smoothing shrinks it
    a little)."""
    _, res = r.run_frames("shaped.py", """m = [o for o in orvo.importModel(%r).getChildren() if hasattr(o, "subdivisionLevel")]
m = m[0] if m else [o for o in orvo.getAllObjects() if hasattr(o, "subdivisionLevel")][0]
t = orvo.getTimeline()
steps = [(False, 0.0), (True, 0.0), (False, 0.375), (True, 0.375)]
state = {"i": 0, "set": False}
def reach():
    v = m.mesh.vertices
    return [min(v[0::3]), max(v[0::3]), min(v[1::3]), max(v[1::3])]
def tick():
    try:
        if state["i"] == len(steps):
            out("end"); orvo.quit(); return
        on, time = steps[state["i"]]
        if not state["set"]:
            m.subdivisionMode = "Catmull-Clark"; m.subdivisionLevel = 2; m.subdivisionEnabled = on
            t.setTime(time); state["set"] = True
        else:
            out([on, time, reach()]); state["set"] = False; state["i"] += 1
    except Exception as e:
        out(repr(e)); orvo.quit()
orvo.callbacks.onPeriodicUpdate = tick
""" % RIG)
    if len(res) < 4:
        return
    rest = res[1][2]
    ratio = (rest[1] - rest[0]) / (rest[3] - rest[2])
    check(abs(ratio - 1.25) < 0.01, f"subdivided shaped tube at rest: x/y {ratio} {res[1]}")
    posed, subdivided = res[2][2], res[3][2]
    check(all(abs(a - b) < 0.04 for a, b in zip(posed, subdivided)), f"posed shaped tube {res[2]} {res[3]}")


def case_sky(r):
    colour = (0.5, 0.25, 0.125)
    stored = write_hdr(r.path("flat.hdr"), 64, 32, colour)
    _, res = r.run("sky.py", """orvo.newScene()
s = orvo.SkyBoxObject()
out([s.name, s.visible, s.mode, round(s.blur, 6), s.rotation])
s.mode = "Blurred Sky"; a = s.mode
s.mode = "gradient"; b = s.mode
s.backgroundBrightness = -2; bg = s.backgroundBrightness
s.blur = float("nan"); s.backgroundBrightness = float("nan"); nans = [s.blur, s.backgroundBrightness]
s.brightness = 0; br = s.brightness
out([a, b, bg, br, error(lambda: setattr(s, "brightness", float("nan"))), s.brightness,
     error(lambda: setattr(s, "backgroundColor", [1, 2])), error(lambda: s.loadSky(3)), nans,
     error(lambda: setattr(s, "blur", float("inf")))])
s.brightness = 1; s.backgroundBrightness = 1
light = orvo.LightObject(); light.lightType = "directional"; light.parent = s; light.brightness = 3
s.childLightBrightness = 2
doubled = light.brightness
s.clearLightChildren()
out([doubled, error(lambda: light.name)])
s.importImage("missing.hdr")
s.importImage("flat.hdr")
img = s.renderPreview(64, 32)
img.writeOut("preview.png")
out([img.getWidth(), img.getHeight()] if hasattr(img, "getWidth") else [64, 32])
s.saveSky("flat.qxsky")
t = orvo.SkyBoxObject()
t.renderPreview(64, 32).writeOut("inherited.png")
t.loadSky("flat.qxsky")
t.renderPreview(64, 32).writeOut("reloaded.png")
t.saveSky("again.qxsky")
out([error(lambda: s.saveSky("/proc/nope/x.qxsky")), os.path.exists("/proc/nope/x.qxsky")])
s.rotation = 90
out([s.rotation, s.backgroundColor, t.visible, s.visible])
u = orvo.SkyBoxObject()
u.brightness = 0.25
t.renderPreview(64, 32).writeOut("hiddenown.png")
""")
    if len(res) < 6:
        return
    check(res[0] == ["Sky", True, "ambient sky", 0.05, 0.0], f"sky defaults {res[0]}")
    check(res[1][:3] == ["blurred sky", "blurred sky", 0.0] and abs(res[1][3] - 1e-8) < 1e-12 and
          res[1][4] == ["ValueError", "The attribute value must be a finite number"] and res[1][5] == res[1][3] and
          res[1][6] == ["TypeError", "The attribute value must be a list of 3 floats"] and
          res[1][7][0] == "TypeError" and res[1][8] == [0.0, 0.0] and
          res[1][9] == ["ValueError", "The attribute value must be a finite number"], f"sky values {res[1]}")
    check(res[2] == [6.0, ["ReferenceError", "The Scene Object doesn't exist anymore"]], f"child light doubled, cleared {res[2]}")
    preview = numpy.asarray(Image.open(r.path("preview.png")).convert("RGB"), dtype=numpy.float64)
    check(preview.shape == (32, 64, 3), f"preview size {preview.shape}")
    expected = numpy.array([255 * srgb(c) for c in stored])
    mean = preview.reshape(-1, 3).mean(axis=0)
    check(numpy.all(numpy.abs(mean - expected) <= 2.0), f"preview mean {mean} expected {expected}")
    inherited = numpy.asarray(Image.open(r.path("inherited.png")).convert("RGB"), dtype=numpy.float64)
    check(inherited.shape == preview.shape and numpy.abs(inherited - preview).max() <= 1, "a new sky did not start with the active one")
    reloaded = numpy.asarray(Image.open(r.path("reloaded.png")).convert("RGB"), dtype=numpy.float64)
    check(reloaded.shape == preview.shape and numpy.abs(reloaded - preview).max() <= 1, "reloaded sky differs")
    # A sky another sky object shows (a new one starts with the active one's) previews with its
    # own brightness.
    hidden = numpy.asarray(Image.open(r.path("hiddenown.png")).convert("RGB"), dtype=numpy.float64)
    check(hidden.shape == preview.shape and numpy.abs(hidden - preview).max() <= 1,
          "a hidden sky's preview takes the shown sky's brightness")
    with open(r.path("flat.qxsky"), "rb") as f1, open(r.path("again.qxsky"), "rb") as f2:
        check(f1.read() == f2.read(), "sky file saved again differs")
    check(res[4][0] == ["OSError", "Unable to save the sky to /proc/nope/x.qxsky"] and res[4][1] is False,
          f"failed sky save {res[4]}")
    check(res[5][0] == 90.0 and res[5][2] is True and res[5][3] is False, f"rotation and exclusive skies {res[5]}")


def case_startup_sky(r):
    # The sky the program starts with is saved whole (the material previews once dropped its
    # images, so the file held no sky), reads back into another sky object and imports into the
    # library as a sky.
    p, res = r.run("startsky.py", """s = [o for o in orvo.getAllObjects() if isinstance(o, orvo.SkyBoxObject)][0]
s.saveSky("start.qxsky")
t = orvo.SkyBoxObject()
t.loadSky("start.qxsky")
lib = orvo.getLibrary()
orvo.getPreferences().libraryUserPath = os.path.join(os.getcwd(), "userlib")
lib.addAsset({"type": "Skies", "name": "Start", "author": "me", "tags": "", "path": os.path.abspath("start.qxsky")})
out([os.path.getsize("start.qxsky"), sorted(os.listdir("userlib/Skies/Start/contents"))
     if os.path.isdir("userlib/Skies/Start/contents") else None])
""")
    if len(res) < 1:
        return
    data = next((l[len("data: "):].strip() for l in p.stdout.splitlines() if l.startswith("data: ")), "")
    saved = r.kvtool("sky", "info", r.path("start.qxsky")).stdout
    default = r.kvtool("sky", "info", os.path.join(data, "sky", "default.qxsky")).stdout
    check("hasrefl 1" in saved and saved == default, f"start sky saved {res[0][0]} bytes: {saved[:300]}")
    check("invalid skybox" not in p.stdout + p.stderr and "unable to create skybox" not in p.stdout + p.stderr,
          f"start sky read back {(p.stdout + p.stderr)[-600:]}")
    check(res[0][1] is not None and "Start.qxsky" in res[0][1], f"start sky in the library {res[0][1]}")


def case_hostile(r):
    _, res = r.run("hostile.py", """orvo.newScene()
V = [0, 0, 0, 1, 0, 0, 0, 1, 0]
m = orvo.Mesh([0, 1, 2], V)
out([error(lambda: orvo.Mesh([0, 1, 2], [0, 0, float("nan"), 1, 0, 0, 0, 1, 0])),
     error(lambda: orvo.Mesh([0, 1, 2 ** 31], V)), error(lambda: orvo.Mesh([0, 1, -1], V)),
     error(lambda: orvo.Mesh([0, 1, 2], V, polygons=[0, 10 ** 8])),
     error(lambda: orvo.Mesh([0, 1, 2, 0, 1, 2], V, polygons=[0, 2, 1, 1])),
     error(lambda: orvo.Mesh([0, 1, "2"], V)), error(lambda: orvo.Mesh([0, 1, 2], V, wireframe=[0, 1, 2]))])
out([error(lambda: setattr(m, "triangles", [0, 1, 3])), m.triangles, error(lambda: setattr(m, "triangles", [0, 1])),
     error(lambda: setattr(m, "polygons", [0, 2])), m.polygons, error(lambda: delattr(m, "vertices")), m.vertices])
o = orvo.MeshObject(); o.mesh = m
m2 = o.mesh
m2.triangles = [2, 1, 0]
out([m.triangles, o.mesh.triangles])
""")
    if len(res) < 3:
        return
    check(res[0][0] == ["ValueError", "The Mesh data holds non-finite values"], f"NaN vertices {res[0][0]}")
    check(res[0][1] == res[0][2] == ["ValueError", "The Triangles point outside of the vertex Array"],
          f"huge and negative index {res[0][1:3]}")
    polys = ["ValueError", "The extended Polygon groups must be given as a list of 2 entries (the starting triangle index and count) ( e.g. [0,2, 1,2] )"]
    check(res[0][3] == polys and res[0][4] == polys, f"polygon claims {res[0][3:5]}")
    check(res[0][5][0] == "ValueError" and res[0][6][0] == "ValueError", f"bad items {res[0][5:]}")
    check(res[1][0] == ["ValueError", "The Triangles point outside of the vertex Array"] and res[1][1] == [0, 1, 2],
          f"triangles write past the end {res[1][:2]}")
    check(res[1][2][0] == "ValueError" and res[1][3] == polys and res[1][4] == [] and res[1][5][0] == "ValueError" and
          res[1][6] == [0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0], f"refused writes {res[1][2:]}")
    check(res[2] == [[2, 1, 0], [2, 1, 0]], f"shared mesh {res[2]}")


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    for case in (case_lights_and_fog, case_mesh_from_lists, case_mesh_objects, case_external_and_backdrop,
                 case_shaped_skin_subdivided, case_sky, case_startup_sky, case_hostile):
        with tempfile.TemporaryDirectory() as folder:
            before = len(problems)
            try:
                case(Run(kelvane, kvtool, folder))
            except Exception as e:  # a broken case is a failure of its own, the rest still run
                problems.append(f"{case.__name__}: {type(e).__name__}: {e}")
            print(f"{case.__name__}: {'ok' if len(problems) == before else 'FAILED'}", flush=True)
    for p in problems:
        print("PROBLEM:", p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()

"""kvtool import load on files written by Blender 3.4 (background): a cube, a UV sphere with
two materials and Suzanne as OBJ with MTL, binary and ASCII PLY and binary and ASCII STL.
Triangle counts are compared with `assimp info`, the world positions of --obj with Blender's
vertices after its axis conversion (1e-5), sub-mesh names with the materials Blender assigned;
the binary PLY is rewritten big-endian here and all three PLY encodings must give the same dump;
the PLY's texture coordinates (Blender writes s, t) and vertex count match Blender's own read of
it, and an STL has no texture coordinates. Concave n-gons (an L and a U) in Blender's OBJ and
PLY are covered by triangles of Blender's face area.

Exits 77 (skipped) when blender or assimp is not installed.
usage: import_blender_check.py KVTOOL
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blenderassimp import assimp_faces, positions_match, require_blender_and_assimp, run_blender  # noqa: E402

KVTOOL = sys.argv[1]
require_blender_and_assimp()

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


BLENDER_SCRIPT = r'''
import bpy, json, sys
out = sys.argv[sys.argv.index("--") + 1]
shapes = {
    "cube": lambda: bpy.ops.mesh.primitive_cube_add(size=2.0, location=(1.0, 2.0, 3.0)),
    "sphere": lambda: bpy.ops.mesh.primitive_uv_sphere_add(radius=1.5, location=(-0.5, 0.25, 1.0)),
    "suzanne": lambda: bpy.ops.mesh.primitive_monkey_add(location=(0.5, 0.25, -1.0), rotation=(0.3, 0.2, 0.1)),
}
report = {}
for name, make in shapes.items():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    make()
    ob = bpy.context.active_object
    materials = ["%s_paint" % name]
    ob.data.materials.append(bpy.data.materials.new(materials[0]))
    if name == "sphere":
        materials.append("band")
        ob.data.materials.append(bpy.data.materials.new("band"))
        for poly in ob.data.polygons:
            poly.material_index = 1 if abs(poly.center.z) < 0.5 else 0
    base = out + "/" + name
    bpy.ops.wm.obj_export(filepath=base + ".obj", export_materials=True)
    bpy.ops.export_mesh.ply(filepath=base + "_bin.ply", use_ascii=False)
    bpy.ops.export_mesh.ply(filepath=base + "_ascii.ply", use_ascii=True)
    bpy.ops.export_mesh.stl(filepath=base + "_bin.stl", ascii=False)
    bpy.ops.export_mesh.stl(filepath=base + "_ascii.stl", ascii=True)
    world = [list(ob.matrix_world @ v.co) for v in ob.data.vertices]
    report[name] = {"world": world, "materials": materials}
    # Blender's own read of its PLY: its vertices with their texture coordinates (s, t).
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_mesh.ply(filepath=base + "_bin.ply")
    me = bpy.context.selected_objects[0].data
    uv = [None] * len(me.vertices)
    for loop in me.loops:
        uv[loop.vertex_index] = list(me.uv_layers.active.data[loop.index].uv) if me.uv_layers else [0.0, 0.0]
    report[name]["ply"] = [list(v.co) + (uv[v.index] or [0.0, 0.0]) for v in me.vertices]
# Concave n-gons (an L and a U) as Blender writes them to OBJ and PLY, with their area.
import bmesh
bpy.ops.wm.read_factory_settings(use_empty=True)
me = bpy.data.meshes.new("letters")
bm = bmesh.new()
for outline in ([(2, 0), (2, 1), (1, 1), (1, 2), (0, 2), (0, 0)],
                [(4, 0), (7, 0), (7, 3), (6, 3), (6, 1), (5, 1), (5, 3), (4, 3)]):
    bm.faces.new([bm.verts.new((x, y, 0.0)) for x, y in outline])
bm.to_mesh(me)
ob = bpy.data.objects.new("letters", me)
bpy.context.scene.collection.objects.link(ob)
bpy.context.view_layer.objects.active = ob
ob.select_set(True)
bpy.ops.wm.obj_export(filepath=out + "/letters.obj", export_materials=False)
bpy.ops.export_mesh.ply(filepath=out + "/letters.ply", use_ascii=True)
report["letters_area"] = sum(p.area for p in me.polygons)
json.dump(report, open(out + "/blender.json", "w"))
'''


def kvtool_load(path, *extra):
    out = path + ".out.obj"
    r = subprocess.run([KVTOOL, "import", "load", path, "--obj", out, *extra], capture_output=True, text=True)
    return r, out


def obj_positions(path):
    with open(path) as f:
        return np.array([[float(x) for x in line.split()[1:4]] for line in f if line.startswith("v ")])


def rewrite_big_endian(src, dst):
    """The binary little-endian PLY as binary big-endian, read and written by numpy."""
    data = open(src, "rb").read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii")
    sizes = {"char": "i1", "uchar": "u1", "short": "i2", "ushort": "u2", "int": "i4", "uint": "u4", "float": "f4",
             "double": "f8"}
    elements = []
    for line in header.splitlines():
        w = line.split()
        if w and w[0] == "element":
            elements.append((w[1], int(w[2]), []))
        elif w and w[0] == "property":
            elements[-1][2].append(w[1:])
    body, at = bytearray(), end
    for name, count, props in elements:
        if all(p[0] != "list" for p in props):
            dtype = np.dtype([(p[1], "<" + sizes[p[0]]) for p in props])
            records = np.frombuffer(data, dtype, count, at)
            body += records.astype(dtype.newbyteorder(">")).tobytes()
            at += dtype.itemsize * count
            continue
        for _ in range(count):
            for p in props:
                if p[0] != "list":
                    t = np.dtype("<" + sizes[p[0]])
                    body += np.frombuffer(data, t, 1, at).astype(t.newbyteorder(">")).tobytes()
                    at += t.itemsize
                    continue
                ct, it = np.dtype("<" + sizes[p[1]]), np.dtype("<" + sizes[p[2]])
                n = int(np.frombuffer(data, ct, 1, at)[0])
                body += np.frombuffer(data, ct, 1, at).astype(ct.newbyteorder(">")).tobytes()
                at += ct.itemsize
                body += np.frombuffer(data, it, n, at).astype(it.newbyteorder(">")).tobytes()
                at += it.itemsize * n
    with open(dst, "wb") as f:
        f.write(header.replace("binary_little_endian", "binary_big_endian").encode("ascii") + bytes(body))


def triangle_area(path):
    """The summed area of the triangles of the --obj dump, each counted as positive."""
    positions, area = [], 0.0
    for line in open(path):
        w = line.split()
        if w and w[0] == "v":
            positions.append([float(x) for x in w[1:4]])
        elif w and w[0] == "f":
            a, b, c = (np.array(positions[int(x.split("/")[0]) - 1]) for x in w[1:4])
            area += np.linalg.norm(np.cross(b - a, c - a)) / 2
    return area


with tempfile.TemporaryDirectory() as folder:
    report = run_blender(BLENDER_SCRIPT, folder)
    # Concave polygons are covered once: their triangles' area is Blender's area of the faces.
    letters_area = report.pop("letters_area")
    for suffix in (".obj", ".ply"):
        r, out = kvtool_load(os.path.join(folder, "letters" + suffix))
        area = triangle_area(out) if r.returncode == 0 else None
        check(area is not None and abs(area - letters_area) < 1e-4,
              "letters%s: triangles cover %s, Blender's faces %s" % (suffix, area, letters_area))
    for name, info in report.items():
        world = np.array(info["world"])
        # Blender's OBJ export turns its Z-up space into Y-up: (x, y, z) -> (x, z, -y); its PLY
        # and STL exports keep the axes.
        obj_space = np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1)
        for suffix, expected in ((".obj", obj_space), ("_bin.ply", world), ("_ascii.ply", world), ("_bin.stl", world),
                                 ("_ascii.stl", world)):
            path = os.path.join(folder, name + suffix)
            r, out = kvtool_load(path, "--materials")
            check(r.returncode == 0, "%s loads: %s" % (path, r.stderr[-500:]))
            if r.returncode != 0:
                continue
            triangles = int(re.search(r"^imported .* triangles=(\d+)$", r.stdout, re.M).group(1))
            faces = assimp_faces(path)
            check(triangles == faces, "%s: %s triangles, assimp %s" % (name + suffix, triangles, faces))
            check(positions_match(obj_positions(out), expected, 1e-5), "%s: world positions match Blender's" % (name + suffix))
            if suffix.endswith(".ply"):
                # Blender's PLY holds Blender's texture coordinates as s, t: the same vertices with
                # the same coordinates as Blender reads back (positions 1e-5, coordinates 1e-6).
                # The program's own tangents keep the file's vertices (MikkTSpace splits those
                # where mirrored coordinates need two tangent frames).
                r, out = kvtool_load(path, "--tangents", "0")
                theirs = np.array(info["ply"])
                vt = np.array([[float(x) for x in line.split()[1:3]] for line in open(out) if line.startswith("vt ")])
                ours = obj_positions(out)
                vertices = int(re.search(r"^mesh \S+ v=(\d+) ", r.stdout, re.M).group(1))
                check(vertices == len(theirs), "%s: %d vertices, Blender reads %d" % (name + suffix, vertices, len(theirs)))
                check("uv=1" in r.stdout and len(vt) == len(ours), "%s: texture coordinates read" % (name + suffix))
                if len(vt) == len(ours):
                    both = lambda p, t: np.concatenate([p, 10.0 * t], axis=1)
                    check(positions_match(both(ours, vt), both(theirs[:, :3], theirs[:, 3:]), 1e-5),
                          "%s: texture coordinates match Blender's read" % (name + suffix))
            if suffix.endswith(".stl"):
                check(re.search(r"^mesh \S+ .* uv=0 ", r.stdout, re.M) is not None, "%s: no texture coordinates" % (name + suffix))
            if suffix == ".obj":
                subs = re.findall(r"^sub (\S+) .* material=(\S+)$", r.stdout, re.M)
                check(sorted(s for s, _ in subs) == sorted(info["materials"]), "%s: sub-meshes %s" % (name, subs))
                check(all(s == m for s, m in subs), "%s: sub-meshes carry their materials" % name)
        # One PLY in three encodings: the same dump, the file's name aside.
        dumps = {}
        big = os.path.join(folder, name + "_be.ply")
        rewrite_big_endian(os.path.join(folder, name + "_bin.ply"), big)
        for suffix in ("_ascii.ply", "_bin.ply", "_be.ply"):
            r = subprocess.run([KVTOOL, "import", "load", os.path.join(folder, name + suffix)], capture_output=True,
                               text=True)
            dumps[suffix] = r.stdout.replace(name + suffix[:-4], "NAME") if r.returncode == 0 else "failed: " + r.stderr
        check(len(set(dumps.values())) == 1, "%s: PLY encodings give one dump: %s" % (name, dumps))
        print(name, "done", flush=True)

if failures:
    sys.exit("%d failures" % len(failures))
print("all Blender files agree")

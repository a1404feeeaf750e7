"""kvtool anim imported deform against Blender: a cylinder skinned to two bones, with two shape
keys, made and posed by Blender in background mode. The bones' posed world matrices, the bind
matrices, the weights and the shape keys are converted here to an imported animation set's
field form; kvtool's deformation at frames 0-3 must match Blender's evaluated vertices, first
the skin alone (shape keys at 0), then the shape keys blended in the buffer shared with the skin.
Exits 77 (skipped) when no blender is installed.

usage: anim_skin_blender_check.py KVTOOL
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial.transform import Rotation

from importedsetblocks import deform_lines, set_blocks

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

FPS = 24.0
FRAMES = 4
TOLERANCE = 2e-4

BLENDER_SCRIPT = r'''
import bpy, json, math, sys
args = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene

# A cylinder of radius 0.5 from z = 0 to 4: 9 rings of 12 vertices.
rings, sides = 9, 12
verts = [(0.5 * math.cos(2 * math.pi * k / sides), 0.5 * math.sin(2 * math.pi * k / sides), 0.5 * r)
         for r in range(rings) for k in range(sides)]
faces = [(r * sides + k, r * sides + (k + 1) % sides, (r + 1) * sides + (k + 1) % sides, (r + 1) * sides + k)
         for r in range(rings - 1) for k in range(sides)]
mesh = bpy.data.meshes.new("Tube")
mesh.from_pydata(verts, [], faces)
mesh.update()
tube = bpy.data.objects.new("Tube", mesh)
scene.collection.objects.link(tube)

arm = bpy.data.armatures.new("Arm")
rig = bpy.data.objects.new("Rig", arm)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
b1 = arm.edit_bones.new("B1")
b1.head, b1.tail = (0, 0, 0), (0, 0, 2)
b2 = arm.edit_bones.new("B2")
b2.head, b2.tail = (0, 0, 2), (0, 0, 4)
b2.parent, b2.use_connect = b1, True
bpy.ops.object.mode_set(mode="OBJECT")

# Weights: bone 1 below z = 1.5, bone 2 above 2.5, a blend between; the sums are 0.8 or 1.
g1, g2 = tube.vertex_groups.new(name="B1"), tube.vertex_groups.new(name="B2")
for i, v in enumerate(verts):
    t = min(1.0, max(0.0, (v[2] - 1.5) / 1.0))
    scale = 0.8 if i % 3 == 0 else 1.0
    if t < 1.0:
        g1.add([i], (1.0 - t) * scale, "REPLACE")
    if t > 0.0:
        g2.add([i], t * scale, "REPLACE")
mod = tube.modifiers.new("Armature", "ARMATURE")
mod.object = rig

# Shape keys: a bulge of the middle rings, and a sideways shift of the upper half.
tube.shape_key_add(name="Basis")
bulge, shift = tube.shape_key_add(name="Bulge"), tube.shape_key_add(name="Shift")
for i, v in enumerate(verts):
    if abs(v[2] - 2.0) < 0.6:
        bulge.data[i].co = (v[0] * 1.6, v[1] * 1.6, v[2])
    if v[2] >= 1.5:
        shift.data[i].co = (v[0] + 0.3, v[1], v[2] + 0.1 * v[2])

poses = [((0, 0, 0), (0, 0, 0)), ((0.1, 0, 0), (12, 0, 5)), ((0.2, 0.1, 0), (25, -10, 10)), ((0.3, 0, 0.1), (35, 5, -20))]
keys = [(0.0, 0.3), (0.5, 0.0), (1.0, 0.8), (0.25, 1.0)]
out = {"rest": verts, "weights": [[g.weight for g in sorted(v.groups, key=lambda g: g.group)] for v in mesh.vertices],
       "groups": [[g.group for g in sorted(v.groups, key=lambda g: g.group)] for v in mesh.vertices],
       "normals": [tuple(v.normal) for v in mesh.vertices],
       "bind": [[list(r) for r in arm.bones[n].matrix_local] for n in ("B1", "B2")],
       "shapes": [[tuple(d.co) for d in k.data] for k in (bulge, shift)],
       "bones": [], "skin": [], "both": [], "values": keys}


def evaluated():
    bpy.context.view_layer.update()
    depsgraph = bpy.context.evaluated_depsgraph_get()
    ev = tube.evaluated_get(depsgraph)
    me = ev.to_mesh()
    co = [tuple(v.co) for v in me.vertices]
    ev.to_mesh_clear()
    return co


for f in range(4):
    scene.frame_set(f)
    for name, (loc, rot) in zip(("B1", "B2"), (poses[f], poses[3 - f])):
        pb = rig.pose.bones[name]
        pb.rotation_mode = "XYZ"
        pb.location = loc if name == "B1" else (0, 0, 0)
        pb.rotation_euler = [math.radians(a) for a in rot]
    bulge.value, shift.value = 0.0, 0.0
    out["skin"].append(evaluated())
    out["bones"].append([[list(r) for r in rig.matrix_world @ rig.pose.bones[n].matrix] for n in ("B1", "B2")])
    bulge.value, shift.value = keys[f]
    out["both"].append(evaluated())
json.dump(out, open(args[0], "w"))
'''


def trs_keys(world_by_frame):
    """Linear keys of the nine channels from one world matrix per frame (no shear, no scale)."""
    keys = {}
    for f, m in enumerate(world_by_frame):
        r = Rotation.from_matrix(m[:3, :3]).as_euler("xyz", degrees=True)
        for c, axis in enumerate("XYZ"):
            keys.setdefault(f"Translation {axis}", []).append((f, float(m[c, 3]), 0))
            keys.setdefault(f"Rotation {axis}", []).append((f, float(r[c]), 0))
    return keys


def build_set(b, with_shapes):
    rest = np.array(b["rest"])
    n = len(rest)
    bones = np.array(b["bones"])  # frame, bone, 4, 4 (rows)
    objects = [{"name": "Tube", "node": 0, "parent": 0, "frames": FRAMES, "fps": FPS, "keys": {}}]
    for i in range(2):
        objects.append({"name": f"B{i + 1}", "node": i + 1, "parent": i + 1, "frames": FRAMES, "fps": FPS,
                        "keys": trs_keys([bones[f, i] for f in range(FRAMES)])})
    # Bind matrices: the inverse of each bone's rest matrix (the tube and the rig sit at the origin).
    matrices = [np.eye(4)] + [np.linalg.inv(np.array(m)) for m in b["bind"]]
    counts, clusters, weights = [], [], []
    for groups, ws in zip(b["groups"], b["weights"]):
        counts.append(len(groups))
        clusters += groups
        weights += ws
    normals = np.array(b["normals"])
    tangents = np.cross(normals, [0.0, 0.0, 1.0])
    tangents /= np.maximum(np.linalg.norm(tangents, axis=1, keepdims=True), 1e-9)
    skin = {"kind": 1, "object": 0, "counts": counts, "clusters_of_links": clusters, "weights": weights,
            "clusters": [{"mode": 0, "link": 1, "base": 1, "count": clusters.count(0)},
                         {"mode": 0, "link": 2, "base": 2, "count": clusters.count(1)}],
            "verts": rest, "nrm": normals, "tan3": tangents, "bit": np.cross(normals, tangents)}
    deformers = [skin]
    if with_shapes:
        channels, shapes = [], []
        for k, key in enumerate(b["shapes"]):
            key = np.array(key)
            moved = [i for i in range(n) if np.abs(key[i] - rest[i]).max() > 0]
            shapes.append((moved, key[moved]))
            channels.append({"weights": [1.0], "indices": [k],
                             "keys": [(f, float(b["values"][f][k]), 0) for f in range(FRAMES)]})
        deformers.insert(0, {"kind": 3, "object": 0, "shared": True, "vcount": n, "anims": [channels],
                             "shapes": shapes})
    return {"scale": 1.0, "clips": [{"name": "Action", "fps": FPS, "objects": objects}], "deformers": deformers,
            "matrices": [list(m.T.reshape(16)) for m in matrices]}


def main():
    with tempfile.TemporaryDirectory() as tmp:
        script, result = os.path.join(tmp, "make.py"), os.path.join(tmp, "blender.json")
        open(script, "w").write(BLENDER_SCRIPT)
        r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--",
                            result], capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout[-3000:], r.stderr[-3000:])
            sys.exit("blender failed")
        b = json.load(open(result))
        times = ",".join(repr(f / FPS) for f in range(FRAMES))
        failures = []
        for name, with_shapes in (("skin", False), ("both", True)):
            path = os.path.join(tmp, name + ".blk")
            open(path, "wb").write(set_blocks(build_set(b, with_shapes)))
            p = subprocess.run([KVTOOL, "anim", "imported", path, "deform", "0", "0", times, os.path.join(tmp, name)],
                               capture_output=True, text=True)
            if p.returncode != 0:
                sys.exit(f"{name}: kvtool failed: {p.stderr}")
            for f in range(FRAMES):
                got = deform_lines(os.path.join(tmp, f"{name}_{f}.txt"))[:, :3]
                want = np.array(b[name][f])
                worst = np.abs(got - want).max()
                print(f"{name} frame {f}: largest difference {worst:.3g}")
                if not worst < TOLERANCE:
                    failures.append(f"{name} frame {f}: {worst}")
        # The pose must actually move the tube, or the comparison proves nothing.
        assert np.abs(np.array(b["both"][3]) - np.array(b["rest"])).max() > 0.3
        if failures:
            sys.exit("\n".join(failures))
    print("kvtool anim imported: deformation agrees with Blender")


if __name__ == "__main__":
    main()

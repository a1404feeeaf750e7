"""kvtool import of an animated FBX rig written by Blender 3.4 (background).

Blender: a tube of 9 rings skinned to a two-bone armature with two actions (frames 1-30 at
24 frames per second) and a shape key at 0.5. `import load --anim` lists 2 animations at 24
frames per second with duration x fps + 1 = 30 frames, and the --obj positions posed with
--at (frame - 1) / 24 match Blender's evaluated mesh at frames 1, 10 and 20 within 1e-3 of the
mesh's bounding size. `import fbx rig.fbx clips-from walk_cycle.fbx` (the rig exported again with one
action) maps every node of the model ("Mapped N out of N objects - N parent links)", N the
model's nodes, each of whose parents is found) and adds a third clip named walk_cycle.

A second rig, a cylinder skinned by an Armature modifier with mirrored texture coordinates, poses
as Blender does at frames 0, 12 and 24 with tangent methods that keep or split its vertices, and
--at without --anim is refused. With its upper bone scaled to zero at frame 12 it collapses the
vertices that bone holds as Blender does.

A third rig: a moved, turned and scaled tube under a moved, turned and scaled six-bone armature
with rolled bones, every vertex in all six groups (unnormalised, some weights 0, a few vertices
with only zero weights or in no group), one bone scaled and one moved; two shape keys, one limited
by a vertex group and one relative to the other with a value past 1; two actions. Both clips, each
chosen with --clip, pose as Blender does at frames 0, 12 and 19 within 1e-4 of the size.

Exits 77 (skipped) when blender is not installed.
usage: fbx_anim_check.py KVTOOL
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blenderassimp import BLENDER, positions_match, run_blender  # noqa: E402

KVTOOL = sys.argv[1]
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def tube_script(rings, seg, radius, height, frames=""):
    """The start of a Blender script: an empty 24 fps scene holding the quads of a tube of RINGS
    rings of SEG corners along z (mesh "Tube" in `me`, not yet linked)."""
    return r'''import bpy, json, math, sys, mathutils
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
%s
verts, faces = [], []
rings, seg = %d, %d
for r in range(rings):
    for k in range(seg):
        a = 2 * math.pi * k / seg
        verts.append((%r * math.cos(a), %r * math.sin(a), %r * r / (rings - 1)))
for r in range(rings - 1):
    for k in range(seg):
        a, b = r * seg + k, r * seg + (k + 1) %% seg
        faces.append((a, b, b + seg, a + seg))
me = bpy.data.meshes.new("Tube")
me.from_pydata(verts, [], faces)
''' % (frames, rings, seg, radius, radius, height)


BLENDER_SCRIPT = tube_script(9, 12, 0.5, 4.0) + r'''
tube = bpy.data.objects.new("Tube", me)
scene.collection.objects.link(tube)
tube.shape_key_add(name="Basis")
bulge = tube.shape_key_add(name="Bulge")
for v in bulge.data:
    v.co.x *= 1.5
bulge.value = 0.5
bpy.ops.object.armature_add(location=(0, 0, 0))
rig = bpy.context.active_object
rig.name = "Rig"
bpy.ops.object.mode_set(mode="EDIT")
root = rig.data.edit_bones[0]
root.name = "Root"
root.head, root.tail = (0, 0, 0), (0, 0, 2)
tip = rig.data.edit_bones.new("Tip")
tip.head, tip.tail, tip.parent, tip.use_connect = (0, 0, 2), (0, 0, 4), root, True
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.object.select_all(action="DESELECT")
tube.select_set(True)
rig.select_set(True)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
rig.animation_data_create()
actions = []
for name, angle in (("Bend", 0.8), ("Twist", -0.6)):
    act = bpy.data.actions.new(name)
    act.use_fake_user = True
    rig.animation_data.action = act
    for frame, a in ((1, 0.0), (15, angle), (30, angle * 0.3)):
        for bone, value in (("Tip", (a, 0.0, a * 0.5)), ("Root", (0.0, a * 0.4, 0.0))):
            pose = rig.pose.bones[bone]
            pose.rotation_mode = "XYZ"
            pose.rotation_euler = value
            pose.keyframe_insert("rotation_euler", frame=frame)
    actions.append(act)
report = {}
for act in actions:
    rig.animation_data.action = act
    poses = {}
    for frame in (1, 10, 20):
        scene.frame_set(frame)
        evaluated = tube.evaluated_get(bpy.context.evaluated_depsgraph_get())
        mesh = evaluated.to_mesh()
        poses[frame] = [list(evaluated.matrix_world @ v.co) for v in mesh.vertices]
        evaluated.to_mesh_clear()
    report[act.name] = poses
rig.animation_data.action = actions[0]
scene.frame_set(1)
bpy.ops.export_scene.fbx(filepath=out + "/rig.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True)
json.dump(report, open(out + "/blender.json", "w"))
# The same rig with one action, for clips-from.
rig.animation_data.action = actions[1]
bpy.data.actions.remove(actions[0])
bpy.ops.export_scene.fbx(filepath=out + "/walk_cycle.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True)
'''


# A cylinder skinned to a two-bone armature by an Armature modifier (the mesh a sibling of the
# armature, as Blender leaves it), smooth and with mirrored texture coordinates, so that the
# MikkTSpace tangent step splits the vertices on the mirror line; one action over frames 0-24.
CYLINDER_SCRIPT = r'''
import bpy, bmesh, json, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 0, 24
bpy.ops.mesh.primitive_cylinder_add(vertices=16, radius=0.3, depth=2.0, location=(0, 0, 1))
cyl = bpy.context.active_object
cyl.name = "Cylinder"
bpy.ops.object.shade_smooth()
bm = bmesh.new()
bm.from_mesh(cyl.data)
vertical = [e for e in bm.edges if abs(e.verts[0].co.z - e.verts[1].co.z) > 1.5]
bmesh.ops.subdivide_edges(bm, edges=vertical, cuts=7, use_grid_fill=False)
bm.to_mesh(cyl.data)
bm.free()
# Mirrored texture coordinates, as on symmetric models: the vertices on the mirror line need two
# tangent frames.
for uv in cyl.data.uv_layers.active.data:
    uv.uv.x = 0.5 + abs(uv.uv.x - 0.5)
bpy.ops.object.armature_add(location=(0, 0, 0))
rig = bpy.context.active_object
rig.name = "Rig"
bpy.ops.object.mode_set(mode="EDIT")
root = rig.data.edit_bones[0]
root.name = "Lower"
root.head, root.tail = (0, 0, 0), (0, 0, 1)
tip = rig.data.edit_bones.new("Upper")
tip.head, tip.tail, tip.parent, tip.use_connect = (0, 0, 1), (0, 0, 2), root, True
bpy.ops.object.mode_set(mode="OBJECT")
lower = cyl.vertex_groups.new(name="Lower")
upper = cyl.vertex_groups.new(name="Upper")
for v in cyl.data.vertices:
    z = (cyl.matrix_world @ v.co).z
    w = min(1.0, max(0.0, (z - 0.75) / 0.5))
    if w < 1.0: lower.add([v.index], 1.0 - w, "REPLACE")
    if w > 0.0: upper.add([v.index], w, "REPLACE")
mod = cyl.modifiers.new("Armature", "ARMATURE")
mod.object = rig
rig.animation_data_create()
act = bpy.data.actions.new("Bend")
rig.animation_data.action = act
for frame, a in ((0, 0.0), (12, 1.2), (24, 0.4)):
    pose = rig.pose.bones["Upper"]
    pose.rotation_mode = "XYZ"
    pose.rotation_euler = (a, 0.0, 0.0)
    pose.keyframe_insert("rotation_euler", frame=frame)
report = {}
for frame in (0, 12, 24):
    scene.frame_set(frame)
    dg = bpy.context.evaluated_depsgraph_get()
    ev = cyl.evaluated_get(dg)
    me = ev.to_mesh()
    report[str(frame)] = [list(ev.matrix_world @ v.co) for v in me.vertices]
    ev.to_mesh_clear()
scene.frame_set(0)
bpy.ops.export_scene.fbx(filepath=out + "/rig.fbx")
json.dump(report, open(out + "/blender.json", "w"))
'''


# The same rig with the top of the cylinder in no vertex group: Blender leaves those vertices
# where the mesh has them, and the file lists them in no cluster.
UNWEIGHTED_SCRIPT = CYLINDER_SCRIPT.replace("    w = min(1.0, max(0.0, (z - 0.75) / 0.5))\n",
                                            "    w = min(1.0, max(0.0, (z - 0.75) / 0.5))\n    if z > 1.9: continue\n")
assert UNWEIGHTED_SCRIPT != CYLINDER_SCRIPT

# The same rig with the upper bone scaled to zero at frame 12, as rigs hide a part: Blender
# collapses the vertices it holds onto the bone's head.
ZERO_SCALE_SCRIPT = CYLINDER_SCRIPT.replace("report = {}\n", """pose = rig.pose.bones["Upper"]
for frame, s in ((0, 1.0), (12, 0.0), (24, 1.0)):
    pose.scale = (s, s, s)
    pose.keyframe_insert("scale", frame=frame)
report = {}
""")
assert ZERO_SCALE_SCRIPT != CYLINDER_SCRIPT


# Six bones with more than four influences per vertex, zero weights, turned and scaled objects
# and bind poses; a shape key limited by a vertex group (Blender writes the group as the
# channel's per-vertex "FullWeights") and one relative to it with a value past 1; two actions.
SIX_BONE_SCRIPT = tube_script(13, 10, 0.4, 3.0, "scene.frame_start, scene.frame_end = 0, 24") + r'''
for p in me.polygons:
    p.use_smooth = True
tube = bpy.data.objects.new("Tube", me)
scene.collection.objects.link(tube)
# a rotated, scaled, moved mesh object
tube.location = (0.5, -0.3, 0.2)
tube.rotation_euler = (0.3, 0.2, 0.5)
tube.scale = (1.2, 0.9, 1.1)
arm = bpy.data.armatures.new("Arm")
rig = bpy.data.objects.new("Rig", arm)
scene.collection.objects.link(rig)
rig.location = (0.2, 0.1, -0.1)
rig.rotation_euler = (0.1, -0.2, 0.4)
rig.scale = (1.1, 1.1, 1.1)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
NB = 6
bones = []
# bone positions in rig space: chain along the tube axis, bent a little, with rolls
inv = rig.matrix_world.inverted() @ tube.matrix_world
for i in range(NB):
    b = arm.edit_bones.new("B%d" % i)
    h = inv @ mathutils.Vector((0.05 * i, 0.0, 3.0 * i / NB))
    t = inv @ mathutils.Vector((0.05 * (i + 1), 0.0, 3.0 * (i + 1) / NB))
    b.head, b.tail = h, t
    b.roll = 0.3 * i
    if bones:
        b.parent = bones[-1]
        b.use_connect = True
    bones.append(b)
bpy.ops.object.mode_set(mode="OBJECT")
groups = [tube.vertex_groups.new(name="B%d" % i) for i in range(NB)]
zeroed = []
for v in me.vertices:
    z = v.co.z
    k = v.index % seg
    if z > 2.9 and k in (0, 1, 2):
        # top: in groups but weight 0 everywhere (and one vertex in no group)
        if k < 2:
            for g in groups: g.add([v.index], 0.0, "REPLACE")
        zeroed.append(v.index)
        continue
    # every vertex in all 6 groups, unnormalised, some 0 weights
    for i, g in enumerate(groups):
        c = 3.0 * (i + 0.5) / NB
        w = math.exp(-((z - c) / 0.6) ** 2) * (1.0 + 0.1 * k)
        if (v.index + i) % 7 == 0: w = 0.0
        g.add([v.index], w, "REPLACE")
mod = tube.modifiers.new("Armature", "ARMATURE")
mod.object = rig
tube.parent = None
# shape keys: Basis, Fat (relative to Basis), Fatter relative to Fat, with a vertex group, slider beyond 1
tube.shape_key_add(name="Basis")
fat = tube.shape_key_add(name="Fat")
for i, v in enumerate(fat.data):
    v.co.x *= 1.3; v.co.y *= 1.3
fatter = tube.shape_key_add(name="Fatter", from_mix=False)
for i, v in enumerate(fatter.data):
    co = fat.data[i].co
    v.co = (co.x, co.y + 0.2 * (co.z / 3.0), co.z + 0.1)
fatter.relative_key = fat
mask = tube.vertex_groups.new(name="Mask")
for v in me.vertices:
    mask.add([v.index], min(1.0, v.co.z / 3.0), "REPLACE")
fat.vertex_group = "Mask"
fatter.slider_max = 2.0
rig.animation_data_create()
tube.data.shape_keys.animation_data_create()
acts = []
for name, amp in (("Wave", 0.5), ("Curl", -0.7)):
    act = bpy.data.actions.new(name)
    act.use_fake_user = True
    rig.animation_data.action = act
    for frame, s in ((0, 0.0), (8, 1.0), (16, -0.6), (24, 0.3)):
        for i in range(NB):
            pb = rig.pose.bones["B%d" % i]
            pb.rotation_mode = "XYZ"
            pb.rotation_euler = (amp * s * (1 + 0.2 * i), 0.3 * s, -0.2 * amp * s * i)
            pb.keyframe_insert("rotation_euler", frame=frame)
            if i == 2:
                pb.scale = (1 + 0.3 * s, 1 - 0.2 * s, 1 + 0.1 * s)
                pb.keyframe_insert("scale", frame=frame)
            if i == 0:
                pb.location = (0.1 * s, 0.0, 0.2 * s)
                pb.keyframe_insert("location", frame=frame)
    acts.append(act)
keys = tube.data.shape_keys
for frame, a, b in ((0, 0.0, 0.0), (12, 1.0, 1.5), (24, 0.3, 0.4)):
    keys.key_blocks["Fat"].value = a
    keys.key_blocks["Fat"].keyframe_insert("value", frame=frame)
    keys.key_blocks["Fatter"].value = b
    keys.key_blocks["Fatter"].keyframe_insert("value", frame=frame)
report = {}
for act in acts:
    rig.animation_data.action = act
    poses = {}
    for frame in (0, 12, 19):
        scene.frame_set(frame)
        dg = bpy.context.evaluated_depsgraph_get()
        ev = tube.evaluated_get(dg)
        m = ev.to_mesh()
        poses[str(frame)] = [list(ev.matrix_world @ v.co) for v in m.vertices]
        turn = ev.matrix_world.to_3x3().inverted().transposed()
        poses["n" + str(frame)] = [list((turn @ v.normal).normalized()) for v in m.vertices]
        ev.to_mesh_clear()
    report[act.name] = poses
report["faces"] = [list(p.vertices) for p in me.polygons]
rig.animation_data.action = acts[0]
scene.frame_set(0)
bpy.ops.export_scene.fbx(filepath=out + "/rig.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True, add_leaf_bones=False)
json.dump(report, open(out + "/blender.json", "w"))
'''

# The same tube with its shape keys and no Armature modifier, scaled alike on every axis: the
# blend shapes alone move it, and its normals are recomputed from the blended positions.
KEYED_SCRIPT = SIX_BONE_SCRIPT.replace('mod = tube.modifiers.new("Armature", "ARMATURE")\nmod.object = rig\n', "")
KEYED_SCRIPT = KEYED_SCRIPT.replace("tube.scale = (1.2, 0.9, 1.1)", "tube.scale = (1.1, 1.1, 1.1)")
assert KEYED_SCRIPT.count("ARMATURE") == 0 and "(1.1, 1.1, 1.1)" in KEYED_SCRIPT

def run(*args):
    return subprocess.run([KVTOOL, *args], capture_output=True, text=True)


def obj_normals(path):
    with open(path) as f:
        return np.array([[float(x) for x in line.split()[1:4]] for line in f if line.startswith("vn ")])


def obj_edges(path):
    """The vertex pairs of the OBJ's triangles."""
    edges = set()
    with open(path) as f:
        for line in f:
            if line.startswith("f "):
                c = [int(t.split("/")[0]) - 1 for t in line.split()[1:]]
                edges.update(frozenset((c[k], c[(k + 1) % 3])) for k in range(3))
    return edges


def connected_as_blender(path, ours, expected, faces):
    """Every edge of our triangles joins two corners of one of Blender's polygons, each of our
    vertices taken as the Blender vertex at its place: a deformer that wrote the vertices in
    another order than the mesh numbers them tears the triangles apart."""
    at = np.linalg.norm(ours[:, None, :] - expected[None, :, :], axis=2).argmin(axis=1)
    allowed = set()
    for face in faces:
        allowed.update(frozenset((a, b)) for a in face for b in face if a != b)
    return all(frozenset(at[v] for v in edge) in allowed for edge in obj_edges(path))


def obj_positions(path):
    with open(path) as f:
        return np.array([[float(x) for x in line.split()[1:4]] for line in f if line.startswith("v ")])


def blender_positions(frames, frame):
    """Blender's evaluated world positions at a frame, from its Z-up space in the program's Y-up
    axes: (x, y, z) -> (x, z, -y)."""
    world = np.array(frames[str(frame)])
    return np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1)


with tempfile.TemporaryDirectory() as folder:
    report = run_blender(BLENDER_SCRIPT, folder)
    rig = os.path.join(folder, "rig.fbx")

    # --anim: both actions, at the file's rate, duration x fps + 1 frames.
    r = run("import", "load", rig, "--use-file-units", "--anim")
    check(r.returncode == 0, "the rig loads: " + r.stderr[-500:])
    clips = re.findall(r"^anim (\d+) name=(\S+) frames=(\d+) fps=(\S+) objects=(\d+) deformers=(\d+)$", r.stdout, re.M)
    check(len(clips) == 2, "two animations: %s" % r.stdout)
    names = [c[1] for c in clips]
    check(any(n.endswith("Bend") for n in names) and any(n.endswith("Twist") for n in names), "clip names %s" % names)
    for clip in clips:
        check(clip[2] == "30" and float(clip[3]) == 24.0, "clip %s: 30 frames at 24 fps" % (clip,))
        check(int(clip[5]) == 2, "clip %s: a skin and a blend shape" % (clip,))
    first = names[0].split("|")[-1] if names else "Bend"

    # --at: the first clip's poses against Blender's evaluated mesh (skin and shape key).
    for frame in (1, 10, 20):
        out = os.path.join(folder, "pose%d.obj" % frame)
        r = run("import", "load", rig, "--use-file-units", "--anim", "--at", repr((frame - 1) / 24.0), "--obj", out)
        check(r.returncode == 0, "frame %d poses: %s" % (frame, r.stderr[-500:]))
        if r.returncode != 0:
            continue
        expected = blender_positions(report[first], frame)
        size = float(np.linalg.norm(expected.max(axis=0) - expected.min(axis=0)))
        check(positions_match(obj_positions(out), expected, 1e-3 * size),
              "frame %d of %s: positions off by more than 1e-3 of the size %g" % (frame, first, size))

    # clips-from: a second export of the rig with one action.
    r = subprocess.run([KVTOOL, "import", "fbx", rig, "clips-from", os.path.join(folder, "walk_cycle.fbx")],
                       capture_output=True, text=True, env=dict(os.environ, KV_LOG="info"))
    check(r.returncode == 0, "clips-from: " + r.stderr[-500:])
    objects = int(clips[0][4]) if clips else -1
    check("Mapped %d out of %d objects - %d parent links)" % (objects, objects, objects) in r.stderr,
          "clips-from maps all %d nodes: %s" % (objects, [l for l in r.stderr.splitlines() if "Mapped" in l]))
    check(re.search(r"^anim 2 name=walk_cycle frames=30 fps=24 ", r.stdout, re.M) is not None,
          "the new clip is named after the file: " + r.stdout)
    check(re.search(r"^clips=3 current=2$", r.stdout, re.M) is not None, "three clips, the new one current: " + r.stdout)

with tempfile.TemporaryDirectory() as folder:
    report = run_blender(CYLINDER_SCRIPT, folder)
    rig = os.path.join(folder, "rig.fbx")
    # With each tangent method (MikkTSpace, 1, splits vertices) the rig poses the mesh as Blender
    # does at frames 0, 12 and 24 (the action's last frame), within 1e-3 of the height.
    for method in ("0", "1"):
        for frame in (0, 12, 24):
            out = os.path.join(folder, "cylinder%s_%d.obj" % (method, frame))
            r = run("import", "load", rig, "--use-file-units", "--anim", "--tangents", method, "--at", repr(frame / 24.0),
                    "--obj", out)
            check(r.returncode == 0 and "deformers=1" in r.stdout and "not deformed" not in r.stderr,
                  "cylinder, tangents %s, frame %d: %s" % (method, frame, r.stderr[-500:]))
            if r.returncode != 0:
                continue
            expected = blender_positions(report, frame)
            ours = obj_positions(out)
            check(positions_match(ours, expected, 1e-3 * 2.0),
                  "cylinder, tangents %s, frame %d: positions off by more than 1e-3 of the height (ours %s, Blender %s)"
                  % (method, frame, np.ptp(ours, axis=0), np.ptp(expected, axis=0)))
    r = run("import", "load", rig, "--at", "0.5")
    check(r.returncode == 1 and "--at needs --anim" in r.stderr, "--at without --anim: %s" % r.stderr[-300:])

def rig_frames_match_blender(script, prefix, label, frames, detail):
    """The rig the Blender script makes, imported at each frame, against Blender's positions."""
    with tempfile.TemporaryDirectory() as folder:
        report = run_blender(script, folder)
        rig = os.path.join(folder, "rig.fbx")
        for frame in frames:
            out = os.path.join(folder, "%s%d.obj" % (prefix, frame))
            r = run("import", "load", rig, "--use-file-units", "--anim", "--at", repr(frame / 24.0), "--obj", out)
            check(r.returncode == 0, "%s, frame %d: %s" % (label, frame, r.stderr[-500:]))
            if r.returncode != 0:
                continue
            expected = blender_positions(report, frame)
            ours = obj_positions(out)
            check(positions_match(ours, expected, 1e-3 * 2.0),
                  "%s, frame %d: positions off by more than 1e-3 of the height (%s)"
                  % (label, frame, detail(ours, expected)))


# Vertices that no bone influences stay in place as in Blender, not on the object's origin.
rig_frames_match_blender(UNWEIGHTED_SCRIPT, "unweighted", "unweighted top", (0, 12),
                         lambda ours, expected: "highest y ours %g, Blender %g" % (ours[:, 1].max(), expected[:, 1].max()))
rig_frames_match_blender(ZERO_SCALE_SCRIPT, "zero", "bone scaled to zero", (0, 12, 24),
                         lambda ours, expected: "extent ours %s, Blender %s" % (np.ptp(ours, axis=0), np.ptp(expected, axis=0)))

# Both clips of the six-bone rig, each made current with --clip.
with tempfile.TemporaryDirectory() as folder:
    report = run_blender(SIX_BONE_SCRIPT, folder)
    rig = os.path.join(folder, "rig.fbx")
    r = run("import", "load", rig, "--use-file-units", "--anim")
    clips = re.findall(r"^anim (\d+) name=\S*?([A-Za-z]+) frames=25 fps=24 objects=\d+ deformers=2$", r.stdout, re.M)
    check(sorted(name for _, name in clips) == ["Curl", "Wave"], "six-bone rig: two clips with two deformers: " + r.stdout)
    for index, name in clips:
        for frame in (0, 12, 19):
            out = os.path.join(folder, "six%s_%d.obj" % (name, frame))
            r = run("import", "load", rig, "--use-file-units", "--anim", "--clip", index, "--at", repr(frame / 24.0),
                    "--obj", out)
            check(r.returncode == 0, "six-bone rig, %s frame %d: %s" % (name, frame, r.stderr[-500:]))
            if r.returncode != 0:
                continue
            expected = blender_positions(report[name], frame)
            size = float(np.linalg.norm(np.ptp(expected, axis=0)))
            ours = obj_positions(out)
            check(positions_match(ours, expected, 1e-4 * size),
                  "six-bone rig, %s frame %d: positions off by more than 1e-4 of the size %g" % (name, frame, size))
            check(connected_as_blender(out, ours, expected, report["faces"]),
                  "six-bone rig, %s frame %d: triangles join vertices that no Blender face joins" % (name, frame))
    r = run("import", "load", rig, "--use-file-units", "--anim", "--clip", "2", "--at", "0")
    check(r.returncode == 1 and "--clip takes a clip index below 2" in r.stderr, "--clip past the clips: " + r.stderr[-300:])

# The keyed tube: positions, triangles and normals (within 2 degrees) as Blender's at frames 0,
# 12 and 19 of the first clip.
with tempfile.TemporaryDirectory() as folder:
    report = run_blender(KEYED_SCRIPT, folder)
    rig = os.path.join(folder, "rig.fbx")
    for frame in (0, 12, 19):
        out = os.path.join(folder, "keyed%d.obj" % frame)
        r = run("import", "load", rig, "--use-file-units", "--anim", "--at", repr(frame / 24.0), "--obj", out)
        check(r.returncode == 0 and "deformers=1" in r.stdout, "keyed tube, frame %d: %s" % (frame, r.stderr[-500:]))
        if r.returncode != 0:
            continue
        current = re.search(r"^anim 0 name=\S*?([A-Za-z]+) ", r.stdout, re.M)
        name = current.group(1) if current else "Curl"
        expected = blender_positions(report[name], frame)
        ours = obj_positions(out)
        size = float(np.linalg.norm(np.ptp(expected, axis=0)))
        check(positions_match(ours, expected, 1e-4 * size), "keyed tube, frame %d: positions" % frame)
        check(connected_as_blender(out, ours, expected, report["faces"]), "keyed tube, frame %d: triangles" % frame)
        at = np.linalg.norm(ours[:, None, :] - expected[None, :, :], axis=2).argmin(axis=1)
        normals = obj_normals(out)
        theirs = blender_positions(report[name], "n%d" % frame)[at]
        cosine = np.sum(normals * theirs, axis=1) / np.linalg.norm(normals, axis=1)
        worst = float(np.degrees(np.arccos(np.clip(cosine.min(), -1, 1)))) if len(normals) == len(ours) else 180.0
        check(worst < 2.0, "keyed tube, frame %d: normals off by up to %.1f degrees" % (frame, worst))

if failures:
    sys.exit("%d failures" % len(failures))
print("ok")

"""The tangent method of a skinned mesh, changed in the program, reaches the posed mesh.

Blender 3.4 (background) writes an uneven tube with texture coordinates around it, skinned to a
two-bone armature with one action. A headless script imports it, poses it, and changes the mesh
object's tangent space; the skin turns its rest tangent frames with the bones at every pose, so:

- at the rest frame the posed tangents and bitangents are the ones the change made (they differ
  from the imported ones), not the imported ones written back by the next pose;
- a change made at a bent frame gives the same frames as one made at the rest frame: the frames
  are made from the rest pose, not from the pose shown;
- the positions at a bent frame are those before the change;
- the scene saved and opened again poses with the new frames.

Exits 77 (skipped) when blender is not installed.
usage: anim_tangent_method_check.py KELVANE
"""
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "import"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "python"))
from blenderassimp import BLENDER, run_blender  # noqa: E402
import headlessrun  # noqa: E402
from headlessrun import SCRIPT_HELPERS, check, problems, run_script  # noqa: E402

KELVANE = sys.argv[1]
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

RIG_SCRIPT = r'''import bpy, json, math, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
rings, seg = 9, 12
# Uneven corners and texture coordinates, so that the tangent conventions give other frames.
radius = lambda r, k: 0.5 + 0.08 * math.sin(7 * r + 3 * k)
verts = [(radius(r, k) * math.cos(2 * math.pi * k / seg), radius(r, k) * math.sin(2 * math.pi * k / seg),
          0.5 * r + 0.1 * math.cos(5 * k + r)) for r in range(rings) for k in range(seg)]
faces = [(r * seg + k, r * seg + (k + 1) % seg, (r + 1) * seg + (k + 1) % seg, (r + 1) * seg + k)
         for r in range(rings - 1) for k in range(seg)]
me = bpy.data.meshes.new("Tube")
me.from_pydata(verts, [], faces)
uv = me.uv_layers.new(name="UVMap")
for poly in me.polygons:
    ks = [me.loops[li].vertex_index % seg for li in poly.loop_indices]
    wraps = max(ks) == seg - 1 and min(ks) == 0
    for li in poly.loop_indices:
        r, k = divmod(me.loops[li].vertex_index, seg)
        if wraps and k == 0:
            k = seg
        uv.data[li].uv = (k / seg + 0.03 * math.sin(11 * r + 5 * k), r / (rings - 1) + 0.03 * math.cos(13 * k + 3 * r))
me.update()
tube = bpy.data.objects.new("Tube", me)
scene.collection.objects.link(tube)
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
act = bpy.data.actions.new("Bend")
rig.animation_data.action = act
for frame, a in ((1, 0.0), (15, 0.9), (30, 0.3)):
    pose = rig.pose.bones["Tip"]
    pose.rotation_mode = "XYZ"
    pose.rotation_euler = (a, 0.0, a * 0.5)
    pose.keyframe_insert("rotation_euler", frame=frame)
scene.frame_set(1)
bpy.ops.export_scene.fbx(filepath=out + "/rig.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False)
json.dump({}, open(out + "/blender.json", "w"))
'''

PRELUDE = "import orvo, json\n" + SCRIPT_HELPERS + """
def frames(tube):
    m = tube.mesh
    return {"t": list(m.tangents), "b": list(m.bitangents), "p": list(m.vertices)}
def at(tube, frame):
    orvo.getTimeline().currentFrame = frame
    return frames(tube)
"""

BENT = 9

# The change made at the rest frame, then the scene saved and opened again.
AT_REST = PRELUDE + """
orvo.importModel(%(fbx)r)
orvo.getTimeline().resample(24)
tube = orvo.findObject("Tube")
out(at(tube, 0))
out(at(tube, %(bent)d))
at(tube, 0)
tube.tangentSpace = "Maya"
out(frames(tube))
out(at(tube, %(bent)d))
out(at(tube, 0))
orvo.saveScene(%(scene)r)
orvo.loadScene(%(scene)r)
tube = orvo.findObject("Tube")
out(tube.tangentSpace)
out(at(tube, 0))
out(at(tube, %(bent)d))
"""

# The same change made while the mesh is bent.
AT_BENT = PRELUDE + """
orvo.importModel(%(fbx)r)
orvo.getTimeline().resample(24)
tube = orvo.findObject("Tube")
at(tube, %(bent)d)
tube.tangentSpace = "Maya"
out(frames(tube))
out(at(tube, 0))
"""


def arrays(result):
    return {k: np.array(v, dtype=np.float64).reshape(-1, 3) for k, v in result.items()}


def close(a, b, tolerance=1e-5):
    return a.shape == b.shape and float(np.abs(a - b).max()) <= tolerance


with tempfile.TemporaryDirectory(prefix="kv_anim_tangents_") as folder:
    run_blender(RIG_SCRIPT, folder)
    fbx = os.path.join(folder, "rig.fbx")
    values = {"fbx": fbx, "bent": BENT, "scene": os.path.join(folder, "rig.qxscene")}
    rest_folder = os.path.join(folder, "rest")
    bent_folder = os.path.join(folder, "bent")
    os.makedirs(rest_folder)
    os.makedirs(bent_folder)
    results, _ = run_script(KELVANE, rest_folder, "rest.py", AT_REST % values)
    check(len(results) == 8, "the rest-frame script printed %d results" % len(results))
    if len(results) == 8:
        imported, bent_before, changed, bent_after, rest_after, method, loaded_rest, loaded_bent = (
            results[:5] + [results[5]] + results[6:])
        imported, bent_before, changed, bent_after, rest_after, loaded_rest, loaded_bent = map(
            arrays, (imported, bent_before, changed, bent_after, rest_after, loaded_rest, loaded_bent))
        check(not close(changed["t"], imported["t"], 1e-2) or not close(changed["b"], imported["b"], 1e-2),
              "the Maya frames differ from the imported ones (the check means something)")
        for key in ("t", "b"):
            check(close(rest_after[key], changed[key]),
                  "posed at the rest frame after the change, %s is the new frames: max diff %.3g from them, %.3g "
                  "from the imported" % (key, float(np.abs(rest_after[key] - changed[key]).max()),
                                         float(np.abs(rest_after[key] - imported[key]).max())))
        check(close(bent_after["p"], bent_before["p"]), "the bent positions stay as they were")
        check(not close(bent_after["t"], rest_after["t"], 1e-2), "the bent frames turn with the bones")
        check(method == "Maya", "the opened scene keeps the tangent space: %r" % (method,))
        for key in ("t", "b"):
            check(close(loaded_rest[key], rest_after[key]), "the opened scene poses the rest frame with the new %s" % key)
            check(close(loaded_bent[key], bent_after[key]), "the opened scene poses the bent frame with the new %s" % key)
        check(close(loaded_bent["p"], bent_before["p"]), "the opened scene poses the bent positions")

        results, _ = run_script(KELVANE, bent_folder, "bent.py", AT_BENT % values)
        check(len(results) == 2, "the bent-frame script printed %d results" % len(results))
        if len(results) == 2:
            bent_changed, rest_from_bent = map(arrays, results)
            for key in ("t", "b"):
                check(close(bent_changed[key], bent_after[key]),
                      "a change at the bent frame shows the bent %s of a change at rest: max diff %.3g" %
                      (key, float(np.abs(bent_changed[key] - bent_after[key]).max())))
                check(close(rest_from_bent[key], rest_after[key]),
                      "a change at the bent frame gives the rest %s of a change at rest" % key)
            check(close(bent_changed["p"], bent_before["p"]), "a change at the bent frame keeps the bent positions")

for problem in problems:
    print("FAIL:", problem)
print("%d problems" % len(problems))
sys.exit(1 if problems else 0)

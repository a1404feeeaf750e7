"""Blender: a Cycles diffuse lighting bake (direct and indirect, colour off) of the first mesh of
one OBJ file under one sun, with the meshes of a second OBJ file in the scene as blockers and
bounce surfaces; every material white Lambert, the world black. Coordinates are taken as they
stand (z up). Writes the map's first channel as raw 32-bit floats, rows bottom first.

usage: blender -b --factory-startup --python cycles_light_bake.py -- TARGET.obj OTHERS.obj OUT.raw SIZE SAMPLES LX,LY,LZ
"""
import array
import os
import sys

import bpy
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cyclesbake import bake_into, cycles_scene, make_active  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:]
target_path, others_path, out = argv[0], argv[1], argv[2]
size, samples = int(argv[3]), int(argv[4])
towards_light = Vector([float(v) for v in argv[5].split(",")]).normalized()
scene = cycles_scene(samples)
scene.world = bpy.data.worlds.new("World")
scene.world.color = (0.0, 0.0, 0.0)
white = bpy.data.materials.new("white")
white.use_nodes = True
white.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (1, 1, 1, 1)
white.node_tree.nodes["Principled BSDF"].inputs["Specular"].default_value = 0.0
white.node_tree.nodes["Principled BSDF"].inputs["Roughness"].default_value = 1.0
sun = bpy.data.lights.new("Sun", type="SUN")
sun.angle = 0.0
sun.energy = 1.0
sun_object = bpy.data.objects.new("Sun", sun)
sun_object.rotation_euler = towards_light.to_track_quat("Z", "Y").to_euler()
scene.collection.objects.link(sun_object)
if others_path != "-":
    bpy.ops.import_scene.obj(filepath=others_path, axis_forward="Y", axis_up="Z")
    for obj in bpy.context.selected_objects:
        obj.data.materials.clear()
        obj.data.materials.append(white)
bpy.ops.object.select_all(action="DESELECT")
bpy.ops.import_scene.obj(filepath=target_path, axis_forward="Y", axis_up="Z")
target = bpy.context.selected_objects[0]
image = bpy.data.images.new("light", size, size, float_buffer=True)
bake_into(target, image, white.copy())
make_active(target)
scene.render.bake.margin = 2
bpy.ops.object.bake(type="DIFFUSE", pass_filter={"DIRECT", "INDIRECT"})
with open(out, "wb") as f:
    array.array("f", list(image.pixels)[0::4]).tofile(f)

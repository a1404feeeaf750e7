"""Blender: a Cycles ambient occlusion bake of the first mesh of one OBJ file, with the meshes of
a second OBJ file in the scene as occluders; writes the map's first channel as raw 32-bit
floats, rows bottom first.

usage: blender -b --factory-startup --python cycles_ao_bake.py -- TARGET.obj OCCLUDERS.obj OUT.raw SIZE SAMPLES DISTANCE
"""
import array
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cyclesbake import bake_into, cycles_scene, make_active  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:]
target_path, occluder_path, out = argv[0], argv[1], argv[2]
size, samples, distance = int(argv[3]), int(argv[4]), float(argv[5])
scene = cycles_scene(samples)
scene.world = bpy.data.worlds.new("World")
scene.world.light_settings.distance = distance
bpy.ops.import_scene.obj(filepath=occluder_path)
bpy.ops.object.select_all(action="DESELECT")
bpy.ops.import_scene.obj(filepath=target_path)
target = bpy.context.selected_objects[0]
image = bpy.data.images.new("ao", size, size, float_buffer=True)
bake_into(target, image)
make_active(target)
scene.render.bake.margin = 2
bpy.ops.object.bake(type="AO")
with open(out, "wb") as f:
    array.array("f", list(image.pixels)[0::4]).tofile(f)

"""Blender: a Cycles NORMAL bake, selected to active, of one OBJ's mesh (the source) onto
another's (the target, active), with a cage extrusion; writes the map's RGB as raw 32-bit
floats, rows bottom first. The OBJ files are read with Z up and Y forward, so that object space
is the files' own.

usage: blender -b --factory-startup --python cycles_normal_bake.py --
           SOURCE.obj TARGET.obj OUT.raw WIDTH HEIGHT SAMPLES EXTRUSION TANGENT|OBJECT
"""
import array
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cyclesbake import bake_into, cycles_scene, make_active  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:]
source_path, target_path, out = argv[0], argv[1], argv[2]
width, height, samples, extrusion, space = int(argv[3]), int(argv[4]), int(argv[5]), float(argv[6]), argv[7]
cycles_scene(samples)
bpy.ops.wm.obj_import(filepath=source_path, forward_axis="Y", up_axis="Z")
source = bpy.context.selected_objects[0]
bpy.ops.wm.obj_import(filepath=target_path, forward_axis="Y", up_axis="Z")
target = bpy.context.selected_objects[0]
image = bpy.data.images.new("normals", width, height, alpha=True, float_buffer=True)
image.generated_color = (0, 0, 0, 0)
bake_into(target, image)
make_active(target, source)
bpy.ops.object.bake(type="NORMAL", use_selected_to_active=True, cage_extrusion=extrusion, normal_space=space,
                    margin=0, use_clear=True)
pixels = list(image.pixels)
with open(out, "wb") as f:
    rgba = array.array("f", pixels)
    rgba.tofile(f)

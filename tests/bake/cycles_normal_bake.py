"""Blender: a Cycles NORMAL bake, selected to active, of one OBJ's mesh (the source) onto
another's (the target, active), with a cage extrusion; writes the map's RGB as raw 32-bit
floats, rows bottom first. The OBJ files are read with Z up and Y forward, so that object space
is the files' own.

usage: blender -b --factory-startup --python cycles_normal_bake.py --
           SOURCE.obj TARGET.obj OUT.raw WIDTH HEIGHT SAMPLES EXTRUSION TANGENT|OBJECT
"""
import array
import sys

import bpy

argv = sys.argv[sys.argv.index("--") + 1:]
source_path, target_path, out = argv[0], argv[1], argv[2]
width, height, samples, extrusion, space = int(argv[3]), int(argv[4]), int(argv[5]), float(argv[6]), argv[7]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = samples
scene.cycles.use_denoising = False  # Debian's build has no denoiser; a bake asking for one stays black
bpy.ops.wm.obj_import(filepath=source_path, forward_axis="Y", up_axis="Z")
source = bpy.context.selected_objects[0]
bpy.ops.wm.obj_import(filepath=target_path, forward_axis="Y", up_axis="Z")
target = bpy.context.selected_objects[0]
image = bpy.data.images.new("normals", width, height, alpha=True, float_buffer=True)
image.generated_color = (0, 0, 0, 0)
material = bpy.data.materials.new("bake")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
node.image = image
material.node_tree.nodes.active = node
target.data.materials.clear()
target.data.materials.append(material)
bpy.ops.object.select_all(action="DESELECT")
source.select_set(True)
target.select_set(True)
bpy.context.view_layer.objects.active = target
bpy.ops.object.bake(type="NORMAL", use_selected_to_active=True, cage_extrusion=extrusion, normal_space=space,
                    margin=0, use_clear=True)
pixels = list(image.pixels)
with open(out, "wb") as f:
    rgba = array.array("f", pixels)
    rgba.tofile(f)

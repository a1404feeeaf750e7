"""Blender: a Cycles ambient occlusion bake of the first mesh of one OBJ file, with the meshes of
a second OBJ file in the scene as occluders; writes the map's first channel as raw 32-bit
floats, rows bottom first.

usage: blender -b --factory-startup --python cycles_ao_bake.py -- TARGET.obj OCCLUDERS.obj OUT.raw SIZE SAMPLES DISTANCE
"""
import array
import sys

import bpy

argv = sys.argv[sys.argv.index("--") + 1:]
target_path, occluder_path, out = argv[0], argv[1], argv[2]
size, samples, distance = int(argv[3]), int(argv[4]), float(argv[5])
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = samples
scene.cycles.use_denoising = False  # Debian's build has no denoiser; a bake asking for one stays black
scene.world = bpy.data.worlds.new("World")
scene.world.light_settings.distance = distance
bpy.ops.import_scene.obj(filepath=occluder_path)
bpy.ops.object.select_all(action="DESELECT")
bpy.ops.import_scene.obj(filepath=target_path)
target = bpy.context.selected_objects[0]
image = bpy.data.images.new("ao", size, size, float_buffer=True)
material = bpy.data.materials.new("bake")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
node.image = image
material.node_tree.nodes.active = node
target.data.materials.clear()
target.data.materials.append(material)
bpy.ops.object.select_all(action="DESELECT")
target.select_set(True)
bpy.context.view_layer.objects.active = target
scene.render.bake.margin = 2
bpy.ops.object.bake(type="AO")
with open(out, "wb") as f:
    array.array("f", list(image.pixels)[0::4]).tofile(f)

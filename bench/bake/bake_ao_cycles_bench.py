#!/usr/bin/python3
"""The occlusion bake beside Blender's Cycles (CPU) in one run: a bumpy high-poly grid (GRID x
GRID quads, 2 GRID^2 triangles) baked onto a flat two-triangle quad at SIZE x SIZE with 256 rays
per texel (kvtool bake pair) and 256 samples (Cycles, selected to active, the quad invisible to
rays); a 2048-sample Cycles bake is the reference. Prints both wall-clock times (kvtool's whole
run with device start and shader compiles; Blender's whole run with the OBJ import) and each
one's mean absolute error against the reference over the map's interior.

usage: bake_ao_cycles_bench.py KVTOOL [SIZE] [GRID]
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import OpenImageIO as oiio

KVTOOL = sys.argv[1]
SIZE = int(sys.argv[2]) if len(sys.argv) > 2 else 256
GRID = int(sys.argv[3]) if len(sys.argv) > 3 else 300
BLENDER = shutil.which("blender")
if not BLENDER:
    sys.exit("blender is not installed")
folder = tempfile.mkdtemp(prefix="aobench")

CYCLES = '''
import array, sys, bpy
high_path, low_path, out, size, samples = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = int(samples)
scene.cycles.use_denoising = False
scene.world = bpy.data.worlds.new("World")
scene.world.light_settings.distance = 1000.0
bpy.ops.import_scene.obj(filepath=high_path)
high = bpy.context.selected_objects[0]
bpy.ops.object.select_all(action="DESELECT")
bpy.ops.import_scene.obj(filepath=low_path)
low = bpy.context.selected_objects[0]
for flag in ("visible_camera", "visible_diffuse", "visible_glossy", "visible_transmission", "visible_volume_scatter",
             "visible_shadow"):
    setattr(low, flag, False)
image = bpy.data.images.new("ao", int(size), int(size), float_buffer=True)
material = bpy.data.materials.new("bake")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
node.image = image
material.node_tree.nodes.active = node
low.data.materials.clear()
low.data.materials.append(material)
high.select_set(True)
low.select_set(True)
bpy.context.view_layer.objects.active = low
bake = scene.render.bake
bake.use_selected_to_active = True
bake.cage_extrusion = 0.3
bake.margin = 2
bpy.ops.object.bake(type="AO")
with open(out, "wb") as f:
    array.array("f", list(image.pixels)[0::4]).tofile(f)
'''


def write_grid(path):
    """Bumps over the unit square (z up; the OBJ's own axes)."""
    n = GRID
    with open(path, "w") as f:
        for j in range(n + 1):
            for i in range(n + 1):
                x, y = i / n - 0.5, j / n - 0.5
                z = 0.04 * math.sin(6 * math.pi * x) * math.cos(6 * math.pi * y) + 0.02 * math.sin(17 * x + 11 * y)
                f.write("v %.6f %.6f %.6f\n" % (x, y, z))
        for j in range(n):
            for i in range(n):
                a = j * (n + 1) + i + 1
                f.write("f %d %d %d\nf %d %d %d\n" % (a, a + 1, a + n + 2, a, a + n + 2, a + n + 1))


def write_quad(path):
    with open(path, "w") as f:
        f.write("v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n")
        f.write("f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")


def cycles(samples):
    script = os.path.join(folder, "cycles.py")
    with open(script, "w") as f:
        f.write(CYCLES)
    out = os.path.join(folder, "cycles%d.raw" % samples)
    start = time.time()
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", script, "--", high, low, out, str(SIZE),
                        str(samples)], capture_output=True, text=True)
    seconds = time.time() - start
    if r.returncode != 0 or not os.path.exists(out):
        sys.exit("blender failed: %s" % (r.stdout + r.stderr)[-2000:])
    return np.fromfile(out, dtype=np.float32).reshape(SIZE, SIZE)[::-1], seconds


high, low = os.path.join(folder, "high.obj"), os.path.join(folder, "low.obj")
write_grid(high)
write_quad(low)
start = time.time()
r = subprocess.run([KVTOOL, "bake", "pair", high, low, "-o", os.path.join(folder, "kv.png"), "--size",
                    "%dx%d" % (SIZE, SIZE), "--maps", "ao", "--set", "ofmt=1", "--set", "osamp=0", "--set",
                    "bakeoff=0.3", "--set", "aogrp=0"], capture_output=True, text=True, cwd=folder)
kv_seconds = time.time() - start
if r.returncode != 0:
    sys.exit("kvtool failed: %s" % r.stderr[-2000:])
image = oiio.ImageInput.open(os.path.join(folder, "kv_ao.png"))
ours = np.asarray(image.read_image(oiio.FLOAT))[..., 0]
image.close()
fast, cycles_seconds = cycles(256)
reference, _ = cycles(2048)
inner = (slice(4, SIZE - 4), slice(4, SIZE - 4))
print("source triangles %d, %d x %d, 256 rays / samples per texel" % (2 * GRID * GRID, SIZE, SIZE))
print("kvtool: %.2f s, mean error %.4f" % (kv_seconds, float(np.abs(ours - reference)[inner].mean())))
print("cycles: %.2f s, mean error %.4f" % (cycles_seconds, float(np.abs(fast - reference)[inner].mean())))
shutil.rmtree(folder, ignore_errors=True)

#!/usr/bin/python3
"""The normal and occlusion bakes beside Blender's Cycles (CPU) in one run: a bumpy high-poly
grid (GRID x GRID quads, 2 GRID^2 triangles) baked onto a flat quad of LOW x LOW quads (2 LOW^2
triangles) at SIZE x SIZE, the tangent-space normal map and the occlusion map with 256 rays per
texel (kvtool bake pair, both maps in one run) and 256 samples (Cycles, selected to active,
the quad invisible to rays, one bake per map). The reference is a 2048-sample Cycles bake of
both maps over a crop of CROP x CROP texels (the map's corner at UV (0, 0), baked onto the part
of the quad it covers). Prints both wall-clock times (kvtool's whole run with device start and
shader compiles; Blender's whole run with the OBJ import) and each one's mean error against the
reference over the crop's interior: the occlusion's mean absolute difference, the normals' mean
angle in degrees.

usage: bake_ao_cycles_bench.py KVTOOL [SIZE] [GRID] [LOW] [CROP]
(the full comparison: SIZE 4096, GRID 707, LOW 71, CROP 256)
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
LOW = int(sys.argv[4]) if len(sys.argv) > 4 else 71
CROP = min(int(sys.argv[5]) if len(sys.argv) > 5 else 256, SIZE)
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
material = bpy.data.materials.new("bake")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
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
bake.normal_space = "TANGENT"
for kind, channels in (("NORMAL", 3), ("AO", 1)):
    image = bpy.data.images.new(kind, int(size), int(size), float_buffer=True)
    node.image = image
    bpy.ops.object.bake(type=kind)
    pixels = list(image.pixels)
    with open(out + "." + kind, "wb") as f:
        array.array("f", [p for i, p in enumerate(pixels) if i % 4 < channels]).tofile(f)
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


def write_quad(path, quads, extent):
    """The flat quad over UV [0, extent]^2 (x = u - 0.5, y = v - 0.5) in quads x quads cells, its
    texture coordinates scaled to fill the image."""
    n = quads
    with open(path, "w") as f:
        for j in range(n + 1):
            for i in range(n + 1):
                u, v = extent * i / n, extent * j / n
                f.write("v %.7f %.7f 0\nvt %.7f %.7f\n" % (u - 0.5, v - 0.5, i / n, j / n))
        f.write("vn 0 0 1\n")
        for j in range(n):
            for i in range(n):
                a = j * (n + 1) + i + 1
                b, c, d = a + 1, a + n + 2, a + n + 1
                f.write("f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n" % (a, a, b, b, c, c, a, a, c, c, d, d))


def cycles(low_path, size, samples):
    script = os.path.join(folder, "cycles.py")
    with open(script, "w") as f:
        f.write(CYCLES)
    out = os.path.join(folder, "cycles%d" % samples)
    start = time.time()
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", script, "--", high, low_path, out, str(size),
                        str(samples)], capture_output=True, text=True)
    seconds = time.time() - start
    if r.returncode != 0 or not os.path.exists(out + ".AO"):
        sys.exit("blender failed: %s" % (r.stdout + r.stderr)[-2000:])
    # Rows top-down, as the map files keep them.
    normals = np.fromfile(out + ".NORMAL", dtype=np.float32).reshape(size, size, 3)[::-1]
    occlusion = np.fromfile(out + ".AO", dtype=np.float32).reshape(size, size)[::-1]
    return normals, occlusion, seconds


def read_map(path):
    image = oiio.ImageInput.open(path)
    pixels = np.asarray(image.read_image(oiio.FLOAT))
    image.close()
    return pixels


def crop(pixels):
    """The crop's texels (UV (0, 0) is the bottom-left corner of a top-down map)."""
    return pixels[SIZE - CROP:, :CROP]


def errors(normals, occlusion, reference):
    inner = (slice(4, CROP - 4), slice(4, CROP - 4))
    a = crop(normals)[..., :3][inner] * 2.0 - 1.0
    b = reference[0][inner] * 2.0 - 1.0
    cosine = (a * b).sum(-1) / np.maximum(np.linalg.norm(a, axis=-1) * np.linalg.norm(b, axis=-1), 1e-12)
    angle = float(np.degrees(np.arccos(np.clip(cosine, -1.0, 1.0))).mean())
    return angle, float(np.abs(crop(occlusion) - reference[1])[inner].mean())


high, low, low_crop = (os.path.join(folder, name) for name in ("high.obj", "low.obj", "lowcrop.obj"))
write_grid(high)
write_quad(low, LOW, 1.0)
write_quad(low_crop, 1, CROP / SIZE)
start = time.time()
r = subprocess.run([KVTOOL, "bake", "pair", high, low, "-o", os.path.join(folder, "kv.png"), "--size",
                    "%dx%d" % (SIZE, SIZE), "--maps", "nrmtan,ao", "--set", "ofmt=1", "--set", "osamp=0", "--set",
                    "bakeoff=0.3", "--set", "aogrp=0"], capture_output=True, text=True, cwd=folder)
kv_seconds = time.time() - start
if r.returncode != 0:
    sys.exit("kvtool failed: %s" % r.stderr[-2000:])
ours = (read_map(os.path.join(folder, "kv_normal.png")), read_map(os.path.join(folder, "kv_ao.png"))[..., 0])
theirs = cycles(low, SIZE, 256)
reference = cycles(low_crop, CROP, 2048)[:2]
print("source triangles %d onto %d, %d x %d, normals and occlusion, 256 rays / samples per texel; "
      "reference 2048 samples over %d x %d" % (2 * GRID * GRID, 2 * LOW * LOW, SIZE, SIZE, CROP, CROP))
print("kvtool: %.2f s, normal error %.3f deg, occlusion error %.4f" % ((kv_seconds,) + errors(*ours, reference)))
print("cycles: %.2f s, normal error %.3f deg, occlusion error %.4f" % ((theirs[2],) + errors(theirs[0], theirs[1],
                                                                                            reference)))
shutil.rmtree(folder, ignore_errors=True)

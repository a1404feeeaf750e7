#!/usr/bin/python3
"""The normal bake beside Blender's Cycles (CPU) on the same cores: the pair of bench_bake, a
1M-triangle UV sphere (radius 1, 500 rings of 1000 segments) baked onto a 10k-triangle one
(radius 0.99, 50 x 100) at each SIZE x SIZE, the tangent-space normal map with one ray per texel
(kvtool bake pair --maps nrmtan, no supersampling, no padding, the cage 0.05 out; Cycles selected
to active with 1 sample, no margin, the cage extruded 0.05, its threads fixed to the cores).
Runs alternate between the two, RUNS times per size, and the medians are printed: each one's
bake as it reports it (kvtool's "Bake time", which includes building the trace trees and the
programs; the time of Cycles' bake operator, which includes its scene and tree build) and the
whole process (start-up and OBJ reading included). Also printed, so that it is plain that both
baked the same map: the mean angle between the two maps' normals over the texels both cover.

usage: bake_normal_cycles_bench.py KVTOOL [SIZES] [RUNS] [CORES]
(defaults: SIZES 1024,4096, RUNS 3, CORES 2,3,4,5; each run is pinned to CORES with taskset)
"""
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import OpenImageIO as oiio

KVTOOL = os.path.abspath(sys.argv[1])
SIZES = [int(s) for s in (sys.argv[2] if len(sys.argv) > 2 else "1024,4096").split(",")]
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
CORES = sys.argv[4] if len(sys.argv) > 4 else "2,3,4,5"
THREADS = len(CORES.split(","))
OFFSET = 0.05
BLENDER = shutil.which("blender")
if not BLENDER:
    sys.exit("blender is not installed")
folder = tempfile.mkdtemp(prefix="normalbench")

CYCLES = '''
import array, sys, time, bpy
high_path, low_path, out, size, threads, offset = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 1
scene.cycles.use_denoising = False
scene.render.threads_mode = "FIXED"
scene.render.threads = int(threads)
bpy.ops.wm.obj_import(filepath=high_path)
high = bpy.context.selected_objects[0]
bpy.ops.object.select_all(action="DESELECT")
bpy.ops.wm.obj_import(filepath=low_path)
low = bpy.context.selected_objects[0]
bpy.ops.object.shade_smooth()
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
bake.cage_extrusion = float(offset)
bake.margin = 0
bake.normal_space = "TANGENT"
image = bpy.data.images.new("NORMAL", int(size), int(size), float_buffer=True)
node.image = image
start = time.time()
bpy.ops.object.bake(type="NORMAL")
print("bake seconds %.3f" % (time.time() - start))
with open(out, "wb") as f:
    array.array("f", [p for i, p in enumerate(image.pixels) if i % 4 < 3]).tofile(f)
'''


def write_sphere(path, radius, rings, segments):
    """A UV sphere as bench_bake makes it (v = 0 at y = -r), with texture coordinates."""
    with open(path, "w") as f:
        lines = []
        for i in range(rings + 1):
            theta = math.pi * i / rings
            for j in range(segments + 1):
                phi = 2 * math.pi * j / segments
                lines.append("v %.7f %.7f %.7f\nvt %.7f %.7f\n" % (
                    radius * math.sin(theta) * math.cos(phi), -radius * math.cos(theta),
                    -radius * math.sin(theta) * math.sin(phi), j / segments, i / rings))
        f.write("".join(lines))
        lines = []
        for i in range(rings):
            for j in range(segments):
                a = i * (segments + 1) + j + 1
                c = a + segments + 1
                lines.append("f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n" % (a, a, a + 1, a + 1, c + 1, c + 1, a, a,
                                                                              c + 1, c + 1, c, c))
        f.write("".join(lines))


def pinned(command, env=None):
    return subprocess.run(["taskset", "-c", CORES] + command, capture_output=True, text=True, cwd=folder, env=env)


def kvtool(size):
    out = os.path.join(folder, "kv%d.png" % size)
    env = dict(os.environ, LP_NUM_THREADS=str(THREADS), KV_LOG="info")
    start = time.time()
    r = pinned([KVTOOL, "bake", "pair", high, low, "-o", out, "--size", "%dx%d" % (size, size), "--maps", "nrmtan",
                "--threads", str(THREADS), "--set", "osamp=0", "--set", "oedgep=0", "--set", "bakeoff=%g" % OFFSET], env)
    whole = time.time() - start
    found = re.search(r"Bake time \(including file writes\): ([0-9.]+)s", r.stdout + r.stderr)
    if r.returncode != 0 or not found:
        sys.exit("kvtool failed: %s" % (r.stdout + r.stderr)[-2000:])
    written = [line.split()[1] for line in r.stdout.splitlines() if line.startswith("wrote ")]
    image = oiio.ImageInput.open(written[0])
    pixels = np.asarray(image.read_image(oiio.FLOAT))[..., :3]
    image.close()
    return float(found.group(1)), whole, pixels


def cycles(size):
    script = os.path.join(folder, "cycles.py")
    with open(script, "w") as f:
        f.write(CYCLES)
    out = os.path.join(folder, "cycles%d.raw" % size)
    start = time.time()
    r = pinned([BLENDER, "-b", "--factory-startup", "--python", script, "--", high, low, out, str(size), str(THREADS),
                str(OFFSET)])
    whole = time.time() - start
    found = re.search(r"bake seconds ([0-9.]+)", r.stdout)
    if r.returncode != 0 or not found or not os.path.exists(out):
        sys.exit("blender failed: %s" % (r.stdout + r.stderr)[-2000:])
    # Rows top-down, as the map files keep them.
    pixels = np.fromfile(out, dtype=np.float32).reshape(size, size, 3)[::-1]
    return float(found.group(1)), whole, pixels


def mean_angle(a, b):
    """Degrees between the two maps' normals over texels both wrote (neither is black)."""
    a = a * 2.0 - 1.0
    b = b * 2.0 - 1.0
    covered = (np.abs(a).sum(-1) < 2.9) & (np.abs(b).sum(-1) < 2.9) & (np.linalg.norm(a, axis=-1) > 0.5) & \
        (np.linalg.norm(b, axis=-1) > 0.5)
    cosine = (a * b).sum(-1) / np.maximum(np.linalg.norm(a, axis=-1) * np.linalg.norm(b, axis=-1), 1e-12)
    return float(np.degrees(np.arccos(np.clip(cosine[covered], -1.0, 1.0))).mean()), float(covered.mean())


high, low = os.path.join(folder, "high.obj"), os.path.join(folder, "low.obj")
write_sphere(high, 1.0, 500, 1000)
write_sphere(low, 0.99, 50, 100)
print("a %d-triangle sphere onto a %d-triangle one, tangent-space normals, one ray per texel, cores %s" %
      (2 * 500 * 1000, 2 * 50 * 100, CORES))
for size in SIZES:
    ours, theirs = [], []
    for run in range(RUNS):
        ours.append(kvtool(size))
        theirs.append(cycles(size))
    angle, covered = mean_angle(ours[-1][2], theirs[-1][2])
    kb, kw = statistics.median(r[0] for r in ours), statistics.median(r[1] for r in ours)
    cb, cw = statistics.median(r[0] for r in theirs), statistics.median(r[1] for r in theirs)
    print("%d x %d: kvtool bake %.2f s (whole run %.2f s), cycles bake %.2f s (whole run %.2f s): "
          "cycles / kvtool %.2fx bake, %.2fx whole; maps agree to %.2f deg over %.0f%% of the texels" %
          (size, size, kb, kw, cb, cw, cb / kb, cw / kw, angle, 100.0 * covered))
    sys.stdout.flush()
shutil.rmtree(folder, ignore_errors=True)

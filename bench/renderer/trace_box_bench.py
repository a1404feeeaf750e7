#!/usr/bin/python3
"""The path tracer beside Blender's Cycles (CPU) in one run, on the open box lit by a sun through
the top (tests/renderer/tracecycles.py builds both sides): kvtool render scene --trace renders
it at 256 x 256 with 16 samples per pixel and four bounces, Cycles at 16 samples and the same
bounces; a 1024-sample Cycles frame is the reference. Prints both times (kvtool's whole run,
device start and shader compiles included, and again without them as the time of 16 more
frames; Cycles' own render time) and each one's error against the reference after one fitted
scale (mean absolute difference over the mean, on the box's pixels).

usage: trace_box_bench.py KVTOOL [SIZE]
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tests", "renderer"))
import tracecycles as tc  # noqa: E402

KVTOOL = sys.argv[1]
SIZE = int(sys.argv[2]) if len(sys.argv) > 2 else 256
BLENDER = shutil.which("blender")
if not BLENDER:
    sys.exit("blender is not installed")
folder = tempfile.mkdtemp(prefix="tracebench")
# The scene, the renders and Cycles' frames go when the run ends, however it ends.
atexit.register(shutil.rmtree, folder, True)
box = tc.box_obj(os.path.join(folder, "box.obj"))
black = tc.write_pfm(os.path.join(folder, "black.pfm"), np.zeros((16, 32, 3), np.float32))
script = os.path.join(folder, "box.txt")
with open(script, "w") as f:
    f.write("\n".join(["new", "set Scene uscene 2", "mesh Box " + box, "call importImage Sky " + black,
                       "set Sky mode 1"] + tc.sun_lines(tc.BOX_SUN)) + "\n")
args = []
for name, color in tc.BOX_MATERIALS.items():
    path = os.path.join(folder, name + ".mat")
    with open(path, "w") as f:
        f.write(tc.LAMBERT % color)
    args += ["--material", "%s=%s" % (name, path)]
eye = tc.BOX_EYE


def kvtool(frames, out):
    start = time.time()
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "%dx%d" % (SIZE, SIZE), "--trace",
                        "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "outputAlpha=1",
                        "--set", "reflectionBounces=4", "--set", "raysPerPixelLog2=4",
                        "--set", "accumulationCount=%d" % frames, "--frames", str(frames),
                        "--look-at", "%g,%g,%g,%g,%g,0" % (eye[0], eye[1], eye[2], eye[0], eye[1]),
                        "--set", "projection=1", "--set", "orthoHeight=%g" % tc.BOX_ORTHO, *args],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("kvtool failed:\n" + r.stderr[-3000:])
    return time.time() - start


ours_out = os.path.join(folder, "ours.pfm")
ours_seconds = kvtool(1, ours_out)
# One frame of 16 samples against seventeen: the difference is what the samples cost alone.
ours_more = kvtool(17, os.path.join(folder, "ours17.pfm")) - ours_seconds
materials = {n: {"kind": "diffuse", "color": list(c)} for n, c in tc.BOX_MATERIALS.items()}
cycles16, cycles_seconds = tc.cycles(BLENDER, folder, "cycles16", box, materials, SIZE, 16, 4, eye, tc.BOX_ORTHO,
                                     sun=tc.BOX_SUN)
reference, reference_seconds = tc.cycles(BLENDER, folder, "cycles1024", box, materials, SIZE, 1024, 4, eye,
                                         tc.BOX_ORTHO, sun=tc.BOX_SUN)
ours = tc.read_pfm(ours_out)
c = ((np.arange(SIZE) + 0.5) / SIZE * 2.0 - 1.0) * tc.BOX_ORTHO / 2
x, y = np.meshgrid(c, 1.0 - c)
box_pixels = (np.abs(x) < 0.98) & (y > 0.02) & (y < 1.98)


def error(image):
    a, b = image[box_pixels], reference[box_pixels]
    scale = float((a * b).sum() / (b * b).sum())
    return float(np.mean(np.abs(a - scale * b)) / np.mean(a))


print("kvtool render scene --trace %dx%d 16 spp: %.2f s for the run, %.3f s per 16-sample frame; error %.4f"
      % (SIZE, SIZE, ours_seconds, ours_more / 16, error(ours)))
print("cycles CPU %dx%d 16 spp: %.2f s render; error %.4f (reference: 1024 spp in %.1f s)"
      % (SIZE, SIZE, cycles_seconds, error(cycles16), reference_seconds))
print("time ratio (per frame / cycles) %.2f" % ((ours_more / 16) / cycles_seconds))

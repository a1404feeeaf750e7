#!/usr/bin/python3
"""The light bake beside Blender's Cycles (CPU) in one run, on the light check's fixture (a white
Lambert quad under a sun at 45 degrees with a blocker): kvtool bake run bakes "Diffuse
Lighting" at SIZE x SIZE with SAMPLES accumulated frames and four bounces, Cycles a diffuse
bake (direct and indirect, colour off) at the same samples. Prints both wall-clock times
(kvtool's whole run, device start and shader compiles included, and again less a 4-frame run
as the time of the remaining frames) and the lit over shadow ratio of each.

usage: light_bake_bench.py KVTOOL [SIZE] [SAMPLES]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import OpenImageIO as oiio

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, os.pardir, os.pardir, "tests", "bake")
sys.path.insert(0, TESTS)
import lightscene  # noqa: E402

KVTOOL = sys.argv[1]
SIZE = int(sys.argv[2]) if len(sys.argv) > 2 else 64
SAMPLES = int(sys.argv[3]) if len(sys.argv) > 3 else 256
BLENDER = shutil.which("blender")
if not BLENDER:
    sys.exit("blender is not installed")
folder = tempfile.mkdtemp(prefix="lightbench")
high, low, blocker, white = lightscene.write_fixture(folder)
out = os.path.join(folder, "light.png")
script = os.path.join(folder, "light.txt")
with open(script, "w") as f:
    f.write("\n".join(lightscene.scene_lines(high, low, blocker, out, SIZE)) + "\n")


def kvtool(samples):
    start = time.monotonic()
    subprocess.run([KVTOOL, "bake", "run", script, "--maps", "diffl", "--set", "bakeoff=0.1", "--set",
                    "difflsmp=%d" % samples, "--set", "diffldeW=0", "--set", "difflexp=0.25", "--set", "ofmt=1",
                    "--material", "White=" + white], cwd=folder, check=True, capture_output=True)
    return time.monotonic() - start


def ratio(image):
    lit = image[int(0.04 * SIZE):int(0.96 * SIZE), int(0.02 * SIZE):int(0.14 * SIZE)].mean()
    shadow = image[int(0.56 * SIZE):int(0.74 * SIZE), int(0.24 * SIZE):int(0.36 * SIZE)].mean()
    return lit / shadow


base = kvtool(4)
ours = kvtool(SAMPLES)
image = oiio.ImageInput.open(os.path.join(folder, "light_diffuse.png"))
pixels = np.asarray(image.read_image(oiio.FLOAT))[..., 0]
image.close()
pixels = np.where(pixels <= 0.04045, pixels / 12.92, ((pixels + 0.055) / 1.055) ** 2.4)
raw = os.path.join(folder, "cycles.raw")
start = time.monotonic()
subprocess.run([BLENDER, "-b", "--factory-startup", "--python", os.path.join(TESTS, "cycles_light_bake.py"), "--", high,
                blocker, raw, str(SIZE), str(SAMPLES), ",".join("%r" % v for v in lightscene.TOWARDS_LIGHT)],
               check=True, capture_output=True)
cycles_time = time.monotonic() - start
cycles = np.fromfile(raw, dtype=np.float32).reshape(SIZE, SIZE)[::-1]
print("kvtool %dx%d, %d frames: %.2f s (%.2f s past a 4-frame run), lit/shadow %.2f" %
      (SIZE, SIZE, SAMPLES, ours, ours - base, ratio(pixels)))
print("cycles %dx%d, %d samples: %.2f s (blender start included), lit/shadow %.2f" %
      (SIZE, SIZE, SAMPLES, cycles_time, ratio(cycles)))
print("ratio of times: %.2f (%.2f past start-up)" % (ours / cycles_time, (ours - base) / cycles_time))
shutil.rmtree(folder, ignore_errors=True)

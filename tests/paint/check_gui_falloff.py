"""kvtool gui run's backface falloff panel: the graph binds the cosine of the culling angle (pi
taken as 3.14159), draws in the theme's accent colour inside the panel's main-frame tab, takes a
dragged slider's value before the owner hears of the edit, keeps typed numbers to the sliders'
ranges, and draws nothing while its tab is not shown."""
import atexit
import shutil
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="kv_falloff_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
problems = []


def run(lines):
    script = os.path.join(tmp, "run.kvs")
    with open(script, "w") as f:
        f.write("\n".join(["main 800 600"] + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, HOME=tmp, XDG_CACHE_HOME=run_cache_folder()))
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    out = []
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        if key == "falloff":
            out.append(("falloff", json.loads(value)))
        elif key in ("log", "quad"):
            out.append((key, value))
    return out


# The graph's cosine takes pi as 3.14159, as the paint passes do: 90 degrees gives 1.3e-6.
for angle in (90, 180, 0.01):
    cosine = math.cos(angle * 3.14159 / 180.0)
    shown = [v for k, v in run([f"falloff 0.7 {angle}", "print falloff"]) if k == "falloff"][0]
    if abs(shown["uMaxAngle"] - cosine) > 1e-6 or shown["drawn"] != 1 or shown["maxAngle"] != angle:
        problems.append(f"falloff 0.7 {angle}: {shown}")

out = run(["falloff 0.7 90", "snapshot main graph.png", "print quad falloff/graph"])
quad = json.loads([v for k, v in out if k == "quad"][0])
image = np.asarray(Image.open(os.path.join(tmp, "graph.png")).convert("RGB")).astype(int)
accent = np.array([0x93, 0xd9, 0x3d])
near = (np.abs(image - accent) <= 8).all(axis=2)
# GUI y runs up; PNG rows run down.
height = image.shape[0]
inside = np.zeros_like(near)
inside[height - int(quad[3]):height - int(quad[1]), int(quad[0]):int(quad[2])] = True
area = (quad[2] - quad[0]) * (quad[3] - quad[1])
if abs((quad[2] - quad[0]) - (quad[3] - quad[1])) > 0.5 or near[inside].sum() < 0.03 * area or near[~inside].sum() > 50:
    problems.append(f"accent pixels: {near[inside].sum()} inside the square graph {quad}, {near[~inside].sum()} outside")

# A value typed into a number box reaches the graph and tells the owner once.
out = run(["falloff 0.7 90", "print log", 'typeinto "Backface Culling" 45', "pass", "print log",
           "print falloff"])
logs = [v for k, v in out if k == "log"]
shown = [v for k, v in out if k == "falloff"][0]
typed = [e for e in logs[1].split(",") if e] if len(logs) > 1 else []
if typed != ["falloff.change:0.7:45"] or shown["maxAngle"] != 45:
    problems.append(f"typing 45 into the culling box: log {typed}, graph {shown}")

# Numbers typed past the sliders' ends keep to them (an angle of 400 culled as 40 does).
out = run(["falloff 0.7 90", 'typeinto "Backface Culling" 400', 'typeinto "Backface Falloff" -5', "pass",
           "print falloff"])
shown = [v for k, v in out if k == "falloff"][0]
if shown["maxAngle"] != 180 or shown["falloff"] != 0:
    problems.append(f"typing 400 and -5 into the boxes: graph {shown}")

out = run(["falloff 0.7 90", 'move "text:Backface Falloff"', "press", 'move "text:Backface Falloff" -200 0', "release",
           "print log", "print falloff"])
log = [v for k, v in out if k == "log"][0].split(",")
shown = [v for k, v in out if k == "falloff"][0]
last = log[-1].split(":")
if not log or abs(float(last[1]) - shown["falloff"]) > 1e-6 or shown["falloff"] >= 0.5:
    problems.append(f"the owner heard of the drag before the graph took it: {log} {shown}")

out = run(["falloff 0.7 90", "click text:main", "draw 3", "print falloff"])
shown = [v for k, v in out if k == "falloff"][0]
if shown["drawn"] != 1:
    problems.append(f"the graph drew while its tab was not shown: {shown}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok")

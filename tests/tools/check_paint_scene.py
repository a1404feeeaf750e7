#!/usr/bin/env python3
"""kvtool paint filter and floodfill over a scene's meshes on the software Vulkan driver: two
quads side by side in UV space, one facing the seed's face and one turned away. The filter's
similarity (the seed's colour 255, a colour half away 127 +- 1, unselected 0, the turned-away
quad 0 beyond the culling angle); the whole fill with --solid --no-aa against numpy's base
blended with the colour on the filled texels. Texel row 0 is v = 0, the images' bottom row."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile
from collections import deque

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_paint_scene_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
N = 32


def path(name):
    return os.path.join(tmp, name)


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)
    return path(name)


# Quad A in the plane z = 0 facing +z holds u 0..0.5; quad B behind it facing -z holds u 0.5..1.
OBJ = write("quads.obj", """v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 -1
v 1 0 -1
v 1 1 -1
v 0 1 -1
vt 0 0
vt 0.5 0
vt 0.5 1
vt 0 1
vt 0.5 0
vt 1 0
vt 1 1
vt 0.5 1
vn 0 0 1
vn 0 0 -1
f 1/1/1 2/2/1 3/3/1
f 1/1/1 3/3/1 4/4/1
f 6/6/2 5/5/2 8/8/2
f 6/6/2 8/8/2 7/7/2
""")
SCENE = write("scene.txt", "new\nmesh Quads %s\n" % OBJ)

rng = np.random.default_rng(3)
base = np.zeros((N, N, 4), np.uint8)
base[..., :3] = rng.integers(0, 60, (N, N, 3))
base[..., 3] = 255
region = np.zeros((N, N), bool)
region[4:20, 2:12] = True
region[10:26, 20:30] = True  # the same colour on the turned-away quad
base[region, :3] = (200, 120, 40)
base[6, 5, :3] = (200, 120, 40 + 128)  # blue half away (128 / 255)


def save_rgba(name, array):
    Image.fromarray(np.flipud(array), "RGBA").save(path(name))
    return path(name)


def save_grey(name, array):
    Image.fromarray(np.flipud(array.astype(np.uint8)), "L").save(path(name))
    return path(name)


def load(name, mode):
    return np.flipud(np.array(Image.open(path(name)).convert(mode))).astype(int)


IMAGE = save_rgba("base.png", base)
SEED = ((5 + 0.5) / N, (8 + 0.5) / N)  # texel (x 5, y 8) inside the region on quad A


def run(*args):
    done = subprocess.run([KVTOOL, "paint"] + [str(a) for a in args], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise SystemExit(f"failed: {args}\n{done.stdout}\n{done.stderr}")
    return done


seed = f"{SEED[0]},{SEED[1]}"
run("filter", SCENE, "--image", IMAGE, "--seed", seed, "-o", path("sim.png"))
sim = load("sim.png", "L")
if not np.all(sim[region & ~((np.arange(N)[:, None] == 6) & (np.arange(N)[None, :] == 5))] == 255):
    problems.append("filter: texels of the seed's colour are not all 255")
if abs(sim[6, 5] - 127) > 1:
    problems.append(f"filter: a colour half away gives {sim[6, 5]}, not 127 +- 1")
if np.any(sim[~region] >= 255):
    problems.append("filter: a texel of another colour is 255")

select = np.full((N, N), 255, np.uint8)
select[:, 8:] = 0
run("filter", SCENE, "--image", IMAGE, "--seed", seed, "--select", save_grey("select.png", select), "-o",
    path("sim_select.png"))
selected = load("sim_select.png", "L")
if np.any(selected[:, 8:] != 0) or not np.all(selected[4:20, 2:8] == np.where(region[4:20, 2:8], sim[4:20, 2:8], selected[4:20, 2:8])):
    problems.append("filter: unselected texels are not 0, or selected ones changed")

run("filter", SCENE, "--image", IMAGE, "--seed", seed, "--cull-angle", "90", "-o", path("sim_cull.png"))
culled = load("sim_cull.png", "L")
if np.any(culled[:, 16:] != 0):
    problems.append("filter: the face turned away beyond the culling angle is not 0")
if not np.all(culled[region & (np.arange(N)[None, :] < 16)] == sim[region & (np.arange(N)[None, :] < 16)]):
    problems.append("filter: culling took texels of the seed's own face")


def component(inside, x0, y0):
    seen = np.zeros_like(inside)
    if not inside[y0, x0]:
        return seen
    seen[y0, x0] = True
    todo = deque([(x0, y0)])
    while todo:
        x, y = todo.popleft()
        for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
            if 0 <= nx < N and 0 <= ny < N and inside[ny, nx] and not seen[ny, nx]:
                seen[ny, nx] = True
                todo.append((nx, ny))
    return seen


color = (0.2, 0.9, 0.4)
for tolerance in (0.05, 0.6):
    run("floodfill", SCENE, "--image", IMAGE, "--seed", seed, "--tolerance", tolerance, "--solid", "--no-aa",
        "--color", ",".join(map(str, color)), "-o", path("fill.png"))
    got = load("fill.png", "RGBA")
    threshold = int((1.0 - np.float32(tolerance)) * 254.0) + 1
    filled = component(sim > threshold, 5, 8)
    want = base.astype(int).copy()
    want[filled, :3] = np.round(np.array(color) * 255).astype(int)
    worst = int(np.max(np.abs(got[..., :3] - want[..., :3])))
    if worst > 1:
        problems.append(f"floodfill {tolerance}: differs from numpy's fill by up to {worst}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)

#!/usr/bin/env python3
"""kvtool paint fill and propagate against numpy: the 4-connected component of similarity above
the threshold holding the seed (crossing seam entries unless --island), keeping the similarity,
on blob, checker and maze images; and the seam walk in order."""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile
from collections import deque

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_paint_fill_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)


def path(name):
    return os.path.join(tmp, name)


# Texel row 0 is v = 0, the image's bottom row: arrays here are in texel order and are flipped
# to and from the files' top-down rows.
def save(name, array):
    Image.fromarray(np.flipud(array).astype(np.uint8), "L").save(path(name))
    return path(name)


def load(name):
    return np.flipud(np.array(Image.open(path(name)).convert("L")))


def run(*args, ok=True):
    done = subprocess.run([KVTOOL, "paint"] + [str(a) for a in args], capture_output=True, text=True, timeout=60)
    if ok and done.returncode != 0:
        raise SystemExit(f"failed: {args}\n{done.stderr}")
    return done


def threshold(t):
    return int((1.0 - np.float32(t)) * 254.0) + 1


def write_seams(name, grid, pairs):
    h, w = grid.shape[:2]
    data = struct.pack("<II", w, h) + grid.astype("<i4").tobytes() + struct.pack("<I", len(pairs))
    data += np.array(pairs, dtype="<u4").tobytes()
    with open(path(name), "wb") as f:
        f.write(data)
    return path(name)


def reference_fill(sim, u, v, t, grid=None):
    h, w = sim.shape
    x0, y0 = min(max(int(np.float32(w) * np.float32(u)), 0), w - 1), min(max(int(np.float32(h) * np.float32(v)), 0), h - 1)
    th = threshold(t)
    inside = sim > th
    if not inside[y0, x0]:
        return None
    seen = np.zeros_like(inside)
    seen[y0, x0] = True
    todo = deque([(x0, y0)])
    while todo:
        x, y = todo.popleft()
        nexts = [(x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)]
        if grid is not None:
            nexts.append(tuple(grid[y, x]))
        for nx, ny in nexts:
            if 0 <= nx < w and 0 <= ny < h and inside[ny, nx] and not seen[ny, nx]:
                seen[ny, nx] = True
                todo.append((nx, ny))
    return np.where(seen, sim, 0).astype(np.uint8)


def check_fill(what, sim, u, v, t, seams=None, grid=None, island=False, mask_in=None):
    args = ["fill", save(what + ".png", sim), "--seed", f"{u},{v}", "--tolerance", t, "-o", path(what + "_out.png")]
    if seams:
        args += ["--seams", seams]
    if island:
        args.append("--island")
    if mask_in is not None:
        args += ["--mask-in", save(what + "_prev.png", mask_in)]
    out = run(*args).stdout.strip()
    want = reference_fill(sim, u, v, t, None if island else grid)
    got = load(what + "_out.png")
    if want is None:
        keep = mask_in if mask_in is not None else np.zeros_like(sim)
        expect_line = f"threshold={threshold(t)} filled=0 texels=0"
        if not np.array_equal(got, keep):
            problems.append(f"{what}: an unfilled seed changed the mask")
    else:
        expect_line = f"threshold={threshold(t)} filled=1 texels={int((want > 0).sum())}"
        if not np.array_equal(got, want):
            problems.append(f"{what}: {int((got != want).sum())} texels differ from numpy's fill")
    if out != expect_line:
        problems.append(f"{what}: printed {out!r}, want {expect_line!r}")
    return got


rng = np.random.default_rng(7)
# Blob: smooth noise, so the region's border is ragged with holes and bays.
noise = rng.random((12, 12))
blob = np.array(Image.fromarray((noise * 255).astype(np.uint8)).resize((96, 80), Image.BICUBIC))
blob = np.clip(blob.astype(int) + 20, 1, 255).astype(np.uint8)
# Checker of 8-texel cells: cells meet only at corners, so a fill stays in one cell.
yy, xx = np.mgrid[0:64, 0:64]
checker = np.where(((xx // 8) + (yy // 8)) % 2 == 0, 250, 40).astype(np.uint8)
# Maze: random walls on a grid of corridors, with graded similarity in the corridors.
maze = np.full((63, 63), 255, np.uint8)
maze[::2, ::2] = 0
walls = rng.random((63, 63)) < 0.35
maze[walls & ((xx[:63, :63] + yy[:63, :63]) % 2 == 1)] = 0
maze[maze == 255] = rng.integers(200, 256, int((maze == 255).sum()), dtype=np.uint8)
maze[31, 31] = 255

for name, sim, seed in (("blob", blob, (0.5, 0.5)), ("checker", checker, (0.1, 0.1)), ("maze", maze, (0.5, 0.5))):
    for t in (0.05, 0.3, 0.5, 1.0):
        check_fill(f"{name}_{t}", sim, *seed, t)

# Tolerance 0 fills nothing and keeps the previous mask; a seed outside the region does the same.
previous = (rng.random((64, 64)) * 255).astype(np.uint8)
check_fill("tolerance0", checker, 0.1, 0.1, 0.0, mask_in=previous)
check_fill("outside", checker, 0.2, 0.1, 0.5, mask_in=previous)
# u = 1 and v = 1 clamp to the last column and row: the cell at the far corner is filled.
corner = check_fill("clamp", checker, 1.0, 1.0, 0.5)
if corner[63, 63] != 250 or corner[0, 0] != 0:
    problems.append("clamp: the seed u = v = 1 is not the last texel")

# A seam grid joining the left and right edges: a region on the left edge continues in a strip
# on the right edge that a wall separates from it inside the image.
w, h = 48, 32
seam_sim = np.zeros((h, w), np.uint8)
seam_sim[4:28, 0:10] = 230
seam_sim[8:20, 40:48] = 220
seam_sim[8:20, 30:40] = 0
grid = np.stack(np.meshgrid(np.arange(w), np.arange(h)), axis=-1).astype(np.int32)
grid[:, 0] = np.stack([np.full(h, w - 1), np.arange(h)], axis=-1)
grid[:, w - 1] = np.stack([np.zeros(h), np.arange(h)], axis=-1)
grid[0, 5] = (w + 7, 3)  # a partner outside the image is skipped
seams = write_seams("edges.seams", grid, [])
crossed = check_fill("seam", seam_sim, 0.1, 0.5, 0.5, seams=seams, grid=grid)
if not crossed[10, 45]:
    problems.append("seam: the fill did not cross the seam")
stayed = check_fill("island", seam_sim, 0.1, 0.5, 0.5, seams=seams, grid=grid, island=True)
if stayed[10, 45]:
    problems.append("island: the fill left the UV island")
# A seam grid of another size is not used.
small = write_seams("small.seams", grid[:16, :16].copy(), [])
check_fill("other_size", seam_sim, 0.1, 0.5, 0.5, seams=small)

# propagate: the in-order walk; chains carry a value along, out-of-range pairs are skipped.
prop = (rng.random((16, 16)) * 200).astype(np.uint8)
prop[0, 0] = 0
pairs = [(int(a), int(b)) for a, b in rng.integers(0, 256, (300, 2))] + [(0, 5), (3, 4), (4, 9), (9, 300), (400, 2)]
want = prop.flatten().copy()
for a, b in pairs:
    if a < want.size and b < want.size and want[a] != 0 and want[b] < want[a]:
        want[b] = want[a]
seam_file = write_seams("prop.seams", np.zeros((16, 16, 2), np.int32), pairs)
run("propagate", save("prop.png", prop), seam_file, "-o", path("prop_out.png"))
if not np.array_equal(load("prop_out.png").flatten(), want):
    problems.append("propagate: differs from the in-order walk")

# Errors: a truncated seam file, a missing image, a bad tolerance and numbers that are not
# finite (which pass a range check) fail with a message.
with open(path("short.seams"), "wb") as f:
    f.write(struct.pack("<II", 1000, 1000) + b"\0" * 16)
for args in (["fill", path("blob_0.05.png"), "--seed", "0.5,0.5", "--tolerance", "0.5", "--seams",
              path("short.seams"), "-o", path("x.png")],
             ["fill", path("missing.png"), "--seed", "0.5,0.5", "--tolerance", "0.5", "-o", path("x.png")],
             ["fill", path("blob_0.05.png"), "--seed", "0.5,0.5", "--tolerance", "2", "-o", path("x.png")],
             ["fill", path("blob_0.05.png"), "--seed", "0.5,0.5", "--tolerance", "nan", "-o", path("x.png")],
             ["fill", path("blob_0.05.png"), "--seed", "nan,0.5", "--tolerance", "0.5", "-o", path("x.png")],
             ["fill", path("blob_0.05.png"), "--seed", "0.5,inf", "--tolerance", "0.5", "-o", path("x.png")],
             ["propagate", path("prop.png"), path("short.seams"), "-o", path("x.png")]):
    done = run(*args, ok=False)
    if done.returncode != 1 or not done.stderr.startswith("kvtool: paint"):
        problems.append(f"{args[0]} with bad input: exit {done.returncode}, {done.stderr!r}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)

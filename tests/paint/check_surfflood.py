#!/usr/bin/env python3
"""kvtool surf seams and surf flood against the check's own geometry: the seam links of a cube of
six UV islands against a seam walk done here (the same sample count and quarter-texel offset),
both ways, none on a plane or at size 0; a colour region running over two faces filled on both
sides of their seam against the check's own surface-connected region; tolerance 1 against the
pixel triangles rasterised here; the start's wrap; an isolated triangle; and hostile sizes, seeds
and formats."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_surfflood_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def check(condition, message):
    if not condition:
        problems.append(message)


def kv(*args, fail=False):
    run = subprocess.run([KVTOOL, "surf", *args], capture_output=True, text=True, timeout=120)
    if fail:
        if run.returncode != 1 or not run.stderr.strip():
            problems.append(f"surf {' '.join(args)}: expected exit 1 with a message, got {run.returncode}")
        return {}
    if run.returncode != 0:
        raise SystemExit(f"kvtool surf {' '.join(args)} failed ({run.returncode}): {run.stderr}")
    line = run.stdout.strip().splitlines()[-1]
    return {k: v for k, v in (part.split("=", 1) for part in line.split() if "=" in part)}


# The cube: faces +x, -x, +y, -y, +z, -z, each a quad of its own four vertices, on islands in a
# 3 x 2 layout with margins. Local corner k of a face sits at LOCAL[k] of its island.
FACES = [[(0.5, -0.5, 0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (0.5, 0.5, 0.5)],
         [(-0.5, -0.5, -0.5), (-0.5, -0.5, 0.5), (-0.5, 0.5, 0.5), (-0.5, 0.5, -0.5)],
         [(-0.5, 0.5, 0.5), (0.5, 0.5, 0.5), (0.5, 0.5, -0.5), (-0.5, 0.5, -0.5)],
         [(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, -0.5, 0.5)],
         [(-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)],
         [(0.5, -0.5, -0.5), (-0.5, -0.5, -0.5), (-0.5, 0.5, -0.5), (0.5, 0.5, -0.5)]]
LOCAL = [(0, 0), (1, 0), (1, 1), (0, 1)]
MARGIN = 0.03


def island_uv(face, s, t):
    cx, cy = face % 3, face // 3
    return (cx / 3 + MARGIN + s * (1 / 3 - 2 * MARGIN), cy / 2 + MARGIN + t * (1 / 2 - 2 * MARGIN))


def cube_obj(isolated=False):
    text = "".join("v %r %r %r\n" % v for f in FACES for v in f)
    text += "".join("vt %r %r\n" % island_uv(f, *LOCAL[k]) for f in range(6) for k in range(4))
    for f in range(6):
        b = 4 * f + 1
        text += "f %d/%d %d/%d %d/%d %d/%d\n" % (b, b, b + 1, b + 1, b + 2, b + 2, b + 3, b + 3)
    if isolated:  # far from the cube in space, in the free strip between the island rows
        text += "v 5 5 5\nv 6 5 5\nv 5 6 5\nvt 0.05 0.49\nvt 0.3 0.49\nvt 0.05 0.5\nf 25/25 26/26 27/27\n"
    return text


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)
    return path(name)


cube = write("cube.obj", cube_obj())
# Mesh vertices in first-use order (the reader's), triangles as fans: (b, b+1, b+2), (b, b+2, b+3).
positions = np.array([v for f in FACES for v in f], dtype=np.float32)
uvs = np.array([island_uv(f, *LOCAL[k]) for f in range(6) for k in range(4)], dtype=np.float32)
triangles = [t for f in range(6) for t in ((4 * f, 4 * f + 1, 4 * f + 2), (4 * f, 4 * f + 2, 4 * f + 3))]


# ---- Seams: the check's own walk --------------------------------------------------------------

def uv_to_texel(u, v, w, h):
    def wrap(c):
        c = np.float32(c)
        if c < 0:
            c = np.float32(c + np.float32(np.floor(-c)) + np.float32(1))
        return np.float32(np.fmod(c, np.float32(1)))
    u, v = wrap(u), wrap(v)
    x, y = int(w * float(u) + 0.25), int(h * float(v) + 0.25)
    if x >= w:
        x -= w
    if y >= h:
        y -= h
    return x, y


def seam_walk(w, h):
    table = {}
    key = lambda p: tuple(float(c) for c in p)
    for ti, (a0, a1, a2) in enumerate(triangles):
        for a, b in ((a0, a1), (a1, a2), (a2, a0)):
            for tj, (c0, c1, c2) in enumerate(triangles):
                for c, d in ((c0, c1), (c1, c2), (c2, c0)):
                    # the other side runs from b's position to a's over other vertices
                    if key(positions[c]) == key(positions[b]) and key(positions[d]) == key(positions[a]) \
                            and c != b and d != a:
                        A0, A1, B0, B1 = uvs[c], uvs[d], uvs[b], uvs[a]
                        length = max(abs(float(A1[0] - A0[0])) * w, abs(float(A1[1] - A0[1])) * h,
                                     abs(float(B1[0] - B0[0])) * w, abs(float(B1[1] - B0[1])) * h)
                        n = int(2 * length + 4)
                        for i in range(n):
                            t = np.float32(i) / np.float32(n - 1)
                            pa = uv_to_texel(A0[0] + t * (A1[0] - A0[0]), A0[1] + t * (A1[1] - A0[1]), w, h)
                            pb = uv_to_texel(B0[0] + t * (B1[0] - B0[0]), B0[1] + t * (B1[1] - B0[1]), w, h)
                            table[pa] = pb
                            table[pb] = pa
    return {(x + y * w, px + py * w) for (x, y), (px, py) in table.items() if (x, y) != (px, py)}


def read_links(seams_path):
    data = np.fromfile(seams_path, dtype="<u4")
    w, h = int(data[0]), int(data[1])
    count = int(data[2 + 2 * w * h])
    pairs = data[3 + 2 * w * h:].reshape(-1, 2)
    check(len(pairs) == count, f"seams file: {len(pairs)} pairs for a count of {count}")
    return w, h, data[2:2 + 2 * w * h].reshape(h, w, 2), {(int(a), int(b)) for a, b in pairs}


out = kv("seams", cube, "--size", "64x64", "-o", path("cube.seams"))
w, h, table, links = read_links(path("cube.seams"))
check((w, h) == (64, 64), f"seams file size {w}x{h}")
check(int(out["links"]) == len(links), f"seams links={out['links']} but the file holds {len(links)}")
mine = seam_walk(64, 64)
differ = len(links ^ mine)
check(len(mine) > 400 and differ <= 0.02 * len(mine),
      f"seam links differ from the walk in {differ} of {len(mine)} pairs")
# Both ways: a partner links back to the texel or one beside it (texels at island corners lie
# on two seams and keep the later one's partner).
back = sum(1 for a, b in links
           if abs(int(table[b // 64, b % 64, 0]) - a % 64) <= 1 and abs(int(table[b // 64, b % 64, 1]) - a // 64) <= 1)
check(back >= 0.95 * len(links), f"only {back} of {len(links)} seam links lead back")
check(len({a for a, _ in links}) == len(links), "a texel starts two seam pairs")
plane = write("plane.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "f 1/1 2/2 3/3 4/4\n")
check(kv("seams", plane, "--size", "64x64")["links"] == "0", "a plane has seam links")
check(kv("seams", cube, "--size", "0x0")["links"] == "0", "size 0x0 has seam links")
# Two quads meeting over a seam, their faces listed in two orders: read in the second, the
# seam's one end is first met on the right island and the other on the left (each island then
# holds one end's first copy), and the seam is linked all the same.
quad_vertices = "v 1 1 0\nv 2 1 0\nv 2 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\n" \
    "vt 0.6 0.9\nvt 0.9 0.9\nvt 0.9 0.1\nvt 0.1 0.1\nvt 0.4 0.1\nvt 0.4 0.9\nvt 0.1 0.9\nvt 0.6 0.1\n"
left, right = "f 4/4 5/5 1/6\nf 4/4 1/6 6/7\n", "f 1/1 2/2 3/3\nf 5/8 3/3 1/1\n"
kv("seams", write("left_first.obj", quad_vertices + left + right), "--size", "64x64", "-o", path("lf.seams"))
kv("seams", write("mixed_first.obj", quad_vertices + right[:14] + left + right[14:]), "--size", "64x64",
   "-o", path("mf.seams"))
_, _, _, left_links = read_links(path("lf.seams"))
_, _, _, mixed_links = read_links(path("mf.seams"))
check(len(left_links) > 50 and mixed_links == left_links,
      f"the two quads' seam: {len(left_links)} links with the left face first, {len(mixed_links)} in the other order")
# The flood-fill tool's reader takes the file.
sim = np.zeros((64, 64), np.uint8)
sim[::-1][32, 5:8] = 255  # row 0 of the map is v = 0, the bottom of the picture
Image.fromarray(sim).save(path("sim.png"))
run = subprocess.run([KVTOOL, "paint", "propagate", path("sim.png"), path("cube.seams"), "-o", path("prop.png")],
                     capture_output=True, text=True, timeout=60)
check(run.returncode == 0, f"paint propagate refused the seams file: {run.stderr}")
for bad in (["--size", "64"], ["--size", "-1x4"], ["--size", "99999x4"], ["--size", "axb"]):
    kv("seams", cube, *bad, fail=True)
kv("seams", path("missing.obj"), "--size", "8x8", fail=True)


# ---- Flood -----------------------------------------------------------------------------------

S = 128


def face_point(face, s, t):
    p = [np.array(c, dtype=np.float64) for c in FACES[face]]
    return (1 - s) * (1 - t) * p[0] + s * (1 - t) * p[1] + s * t * p[2] + (1 - s) * t * p[3]


def texel_surface(size):
    """Per texel (texel x covers u from x / (size - 1)): the face and the 3D point at its centre,
    texels between the islands taking the nearest island's border (a painted texture's padding),
    and whether it lies in the pixel triangles of its face (the flooder's footprints)."""
    face_of = np.full((size, size), -1)
    point = np.zeros((size, size, 3))
    covered = np.zeros((size, size), bool)
    nearest = np.full((size, size), np.inf)
    for f in range(6):
        u0, v0 = island_uv(f, 0, 0)
        u1, v1 = island_uv(f, 1, 1)
        for y in range(size):
            for x in range(size):
                u, v = (x + 0.5) / (size - 1), (y + 0.5) / (size - 1)
                cu, cv = min(max(u, u0), u1), min(max(v, v0), v1)
                distance = abs(u - cu) + abs(v - cv)
                if distance < nearest[y, x]:
                    nearest[y, x] = distance
                    face_of[y, x] = f
                    point[y, x] = face_point(f, (cu - u0) / (u1 - u0), (cv - v0) / (v1 - v0))
        # the pixel triangles: corners trunc((size - 1) uv), edges inclusive
        for tri in triangles[2 * f:2 * f + 2]:
            corners = [(int((size - 1) * float(uvs[k][0])), int((size - 1) * float(uvs[k][1]))) for k in tri]
            for y in range(size):
                for x in range(size):
                    def side(a, b):
                        return (a[0] - x) * (b[1] - y) - (a[1] - y) * (b[0] - x)
                    e = [side(corners[0], corners[1]), side(corners[1], corners[2]), side(corners[2], corners[0])]
                    if not (min(e) < 0 < max(e)):
                        covered[y, x] = True
    return face_of, point, covered


face_of, point, covered = texel_surface(S)
# Red: near the edge between +x and +z (x = z = 0.5), |y| < 0.25, on both faces; a red decoy in
# the middle of +y. Blue elsewhere.
near_edge = (face_of >= 0) & (np.abs(point[..., 1]) < 0.25) & ((face_of == 0) & (point[..., 2] > 0.15) |
                                                                (face_of == 4) & (point[..., 0] > 0.15))
decoy = (face_of == 2) & (np.abs(point[..., 0]) < 0.2) & (np.abs(point[..., 2]) < 0.2)
rgba = np.zeros((S, S, 4), np.uint8)
rgba[...] = (0, 0, 255, 255)
rgba[near_edge | decoy] = (255, 0, 0, 255)
Image.fromarray(rgba[::-1]).save(path("region.png"))  # the picture's top row is v = 1


def load_mask(name):
    return np.array(Image.open(path(name)))[::-1] == 255


def iou(a, b):
    union = (a | b).sum()
    return (a & b).sum() / union if union else 1.0


# Start on +x (triangle 1: local corners 0, 2, 3) at local (0.2, 0.5), inside the region.
start = island_uv(0, 0.2, 0.5)
out = kv("flood", cube, path("region.png"), "1", "%r,%r" % start, "--tolerance", "0", "-o", path("m0.png"))
m0 = load_mask("m0.png")
expected = near_edge & covered
check(m0.shape == (S, S), f"flood mask is {m0.shape}")
check(iou(m0, expected) >= 0.97, f"tolerance 0: IoU {iou(m0, expected):.3f} with the surface-connected region")
check((m0 & (face_of == 4)).sum() > 0.9 * (expected & (face_of == 4)).sum(), "the fill did not cross the seam")
check(not (m0 & decoy).any(), "the fill reached the unconnected decoy")
check(int(out["filled"]) == m0.sum() and int(out["processed"]) >= 2, f"flood printed {out}")
kv("flood", cube, path("region.png"), "1", "%r,%r" % start, "--tolerance", "1", "-o", path("m1.png"))
m1 = load_mask("m1.png")
check(iou(m1, covered) >= 0.97, f"tolerance 1: IoU {iou(m1, covered):.3f} with the covered texels")
# The start wraps by its fractional part.
kv("flood", cube, path("region.png"), "1", "%r,%r" % (start[0] + 1, start[1] - 2), "--tolerance", "0",
   "-o", path("mw.png"))
check((load_mask("mw.png") == m0).all(), "a start one tile over fills differently")
# An isolated triangle fills only itself.
isolated = write("isolated.obj", cube_obj(True))
out = kv("flood", isolated, path("region.png"), "12", "0.1,0.4905", "--tolerance", "1", "-o", path("mi.png"))
mi = load_mask("mi.png")
check(mi.sum() > 0 and not (mi & covered).any() and out["processed"] == "1",
      f"the isolated triangle's fill: {mi.sum()} texels, {(mi & covered).sum()} on the cube, {out}")
# Slivers (a T-junction's collinear triangle, a triangle with a repeated corner) have no area, but
# the surface runs on through them: a flood of a strip of two quads, whose halves meet only across
# the sliver, fills both halves of the tile.
sliver = write("sliver.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 1 0.5 0\n"
               "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\nvt 0.5 0.5\n"
               "f 1/1 2/2 7/7\nf 1/1 7/7 3/3\nf 1/1 3/3 4/4\nf 2/2 3/3 7/7\nf 2/2 5/5 6/6\nf 2/2 6/6 3/3\n"
               "f 1/1 1/1 4/4\n")
Image.fromarray(np.full((64, 64, 4), (200, 100, 50, 255), np.uint8)).save(path("plain.png"))
for tri, seed in (("0", "0.1,0.1"), ("4", "0.9,0.1")):
    out = kv("flood", sliver, path("plain.png"), tri, seed, "--tolerance", "0.1", "-o", path("ms.png"))
    ms = load_mask("ms.png")
    check(ms.all(), f"the flood from triangle {tri} stops at the sliver: {ms.sum()} of {ms.size} texels, "
          f"left half {ms[:, :32].sum()}, right half {ms[:, 32:].sum()}")
# Normals at tolerance 0: an unit normal does not match itself.
normals = np.zeros((S, S, 4), np.uint8)
normals[...] = (127, 127, 254, 255)
Image.fromarray(normals).save(path("normals.png"))
out = kv("flood", cube, path("normals.png"), "1", "%r,%r" % start, "--tolerance", "0", "--normal", "-o", path("mn.png"))
check(out["filled"] == "0", f"normals at tolerance 0 filled {out['filled']}")

# Hostile: thin and one-channel images, seeds at the corners and far outside.
images = {"thin_row.png": np.full((1, 64, 3), 200, np.uint8), "thin_column.png": np.full((64, 1, 3), 200, np.uint8),
          "grey.png": np.full((64, 64), 90, np.uint8)}
for name, pixels in images.items():
    Image.fromarray(pixels).save(path(name))
    for seed in ("0,0", "1,1", "-0.5,2"):
        for tri in ("0", "11"):
            out = kv("flood", cube, path(name), tri, seed, "--tolerance", "0.5", "-o", path("mh.png"))
            mask = np.array(Image.open(path("mh.png")))
            check(mask.shape == pixels.shape[:2], f"{name} seed {seed}: mask {mask.shape}")
            check(int(out["filled"]) == (mask == 255).sum(), f"{name} seed {seed}: printed {out}")
kv("flood", cube, path("grey.png"), "12", "0,0", "--tolerance", "0", "-o", path("mh.png"), fail=True)
kv("flood", cube, path("grey.png"), "0", "0,0", "--tolerance", "2", "-o", path("mh.png"), fail=True)
kv("flood", cube, path("grey.png"), "0", "0", "--tolerance", "0", "-o", path("mh.png"), fail=True)
kv("flood", cube, path("missing.png"), "0", "0,0", "--tolerance", "0", "-o", path("mh.png"), fail=True)
kv("flood", cube, path("grey.png"), "0", "0,0", "--tolerance", "0", fail=True)
write("broken.png", "not a picture")
kv("flood", cube, path("broken.png"), "0", "0,0", "--tolerance", "0", "-o", path("mh.png"), fail=True)

if problems:
    print("\n".join(problems))
    print(f"0 passed, {len(problems)} failed")
    sys.exit(1)
print("1 passed, 0 failed")

"""kvtool trace bvh, dirtable and backend, judged by numpy.

bvh: a 2,048-triangle sphere in two "usemtl" groups at qualities 0, 1 and 2 flattens into one
pre-order binary tree whose boxes hold their subtrees, every triangle reaches a leaf under its
group's geometry id (exactly once without spatial splits), the vertex records carry the exact
positions and truncated half-float texture coordinates; one triangle gives one root with an
empty second child; NaN and infinite coordinates give finite boxes; no triangle is an error.
dirtable: the check's own best-candidate table. backend: the choice and the log line.

usage: check_trace_tools.py KVTOOL
"""
import math
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_trace_tools_")
check = run.check

NODE = np.dtype([("x", "<f4", 4), ("y", "<f4", 4), ("z", "<f4", 4), ("code", "<u4", 2), ("index", "<u4", 2)])
VERTEX = np.dtype([("p", "<f4", 3), ("uv", "<u4")])
INTERIOR = 0xFFFFFFFF


def kvtool(*args):
    return subprocess.run([KVTOOL, "trace", *args], capture_output=True, text=True)


def half_truncated(value):
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    exponent = min(max(((bits >> 23) & 0xFF) - 112, 0), 31)
    return ((bits >> 31) << 15) | (exponent << 10) | ((bits >> 13) & 0x3FF)


def sphere_obj(n=32):
    """A UV sphere of n x n quads (2 n^2 triangles), the first half of the rows in group "a",
    the rest in "b"; a few texture coordinates carry the values the half conversion pins."""
    lines, positions, uvs = [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            th, ph = i / n * 2 * math.pi, j / n * math.pi
            positions.append((math.sin(ph) * math.cos(th), math.cos(ph), math.sin(ph) * math.sin(th)))
            uvs.append((i / n, j / n))
    uvs[1] = (1.0, 65520.0)
    uvs[2] = (1e-8, -2.5)
    lines += ["v %.9g %.9g %.9g" % p for p in positions]
    lines += ["vt %.9g %.9g" % t for t in uvs]
    faces, groups = [], []
    lines.append("usemtl a")
    for j in range(n):
        if j == n // 2:
            lines.append("usemtl b")
        for i in range(n):
            a, b = j * (n + 1) + i + 1, j * (n + 1) + i + 2
            c, d = b + n + 1, a + n + 1
            for tri in ((a, b, c), (a, c, d)):
                lines.append("f " + " ".join("%d/%d" % (k, k) for k in tri))
                faces.append(tri)
                groups.append(0 if j < n // 2 else 1)
    return "\n".join(lines) + "\n", np.array(positions, np.float32), uvs, faces, groups


def walk(nodes):
    """Visits the tree from node 0; answers the pre-order of interior nodes, the leaves as
    (geometry, primitive, box) and the problems found."""
    order, leaves, problems = [], [], []

    def box(node, c):
        return np.array([node["x"][2 * c], node["y"][2 * c], node["z"][2 * c]]), \
            np.array([node["x"][2 * c + 1], node["y"][2 * c + 1], node["z"][2 * c + 1]])

    stack = [(0, None)]
    while stack:
        index, parent_box = stack.pop()
        order.append(index)
        node = nodes[index]
        for c in (1, 0):  # pushed so that child 0 is visited first
            lo, hi = box(node, c)
            if parent_box is not None and (np.any(lo < parent_box[0] - 1e-6) or np.any(hi > parent_box[1] + 1e-6)):
                problems.append("node %d child %d box leaves its parent's box" % (index, c))
            if not (np.all(np.isfinite(lo)) and np.all(np.isfinite(hi))):
                problems.append("node %d child %d box is not finite" % (index, c))
            if node["code"][c] == INTERIOR:
                stack.append((int(node["index"][c]), (lo, hi)))
            else:
                leaves.append((int(node["code"][c]), int(node["index"][c]), lo, hi))
    return order, leaves, problems


text, positions, uvs, faces, groups = sphere_obj()
obj = run.write("sphere.obj", text)
triangle_boxes = [(positions[[k - 1 for k in f]].min(0), positions[[k - 1 for k in f]].max(0)) for f in faces]
for quality in (0, 1, 2):
    nodes_path = os.path.join(run.tmp, "nodes%d.bin" % quality)
    vertices_path = os.path.join(run.tmp, "vertices%d.bin" % quality)
    r = kvtool("bvh", obj, "--quality", str(quality), "--nodes", nodes_path, "--vertices", vertices_path)
    check(r.returncode == 0, "bvh quality %d exits 0: %s" % (quality, r.stderr))
    if r.returncode != 0:
        continue
    nodes = np.fromfile(nodes_path, NODE)
    fields = dict(kv.split("=") for kv in r.stdout.strip().splitlines()[-1].split()[1:])
    check(r.stdout.strip().splitlines()[-1].startswith("bvh triangles=2048 "), "bvh line: " + r.stdout)
    check(int(fields["nodes"]) == len(nodes) == int(fields["interior"]), "node count %s" % fields)
    check(int(fields["leaves"]) == int(fields["interior"]) + 1, "binary tree counts %s" % fields)
    order, leaves, problems = walk(nodes)
    check(order == list(range(len(nodes))), "quality %d: nodes are in pre-order" % quality)
    check(not problems, "quality %d: %s" % (quality, problems[:3]))
    seen = np.zeros(len(faces), int)
    for geometry, primitive, lo, hi in leaves:
        if primitive >= len(faces):
            check(False, "quality %d: leaf primitive %d out of range" % (quality, primitive))
            continue
        seen[primitive] += 1
        check(geometry == groups[primitive], "quality %d: triangle %d geometry %d" % (quality, primitive, geometry))
        tlo, thi = triangle_boxes[primitive]
        # Spatial splits clip a triangle's box; without them the leaf box is the triangle's.
        check(np.all(lo >= tlo - 1e-6) and np.all(hi <= thi + 1e-6) and np.all(lo <= hi),
              "quality %d: leaf box of triangle %d" % (quality, primitive))
        if quality < 2:
            check(np.allclose(lo, tlo) and np.allclose(hi, thi), "quality %d: leaf box of %d" % (quality, primitive))
    if quality < 2:
        check(np.all(seen == 1), "quality %d: every triangle in exactly one leaf" % quality)
    else:
        check(np.all(seen >= 1), "quality 2: every triangle in a leaf")

    vertices = np.fromfile(vertices_path, VERTEX)
    corners, used = [], set()  # mesh vertices: distinct corners in first-use order
    for f in faces:
        for k in f:
            if k not in used:
                used.add(k)
                corners.append(k - 1)
    check(len(vertices) == len(corners), "vertex count %d" % len(vertices))
    if len(vertices) == len(corners):
        check(np.array_equal(vertices["p"], positions[corners]), "vertex positions are exact")
        want = [half_truncated(np.float32(uvs[c][0])) | (half_truncated(np.float32(uvs[c][1])) << 16) for c in corners]
        check(list(vertices["uv"]) == want, "texture coordinates are truncated halves")
check(half_truncated(1.0) == 0x3C00 and half_truncated(65520.0) == 0x7BFF, "the check's own half conversion")
check(half_truncated(np.float32(1e-8)) & 0x3FF == (struct.unpack("<I", struct.pack("<f", 1e-8))[0] >> 13) & 0x3FF,
      "1e-8 keeps its mantissa bits")

# One triangle; NaN and infinite coordinates; no triangle.
# A mesh large enough that its triangles are boxed and its tree flattened in parallel pieces:
# still one pre-order tree with every triangle once under its group.
big_text, big_positions, _, big_faces, big_groups = sphere_obj(200)
big_nodes_path = os.path.join(run.tmp, "big.bin")
r = kvtool("bvh", run.write("big.obj", big_text), "--quality", "1", "--nodes", big_nodes_path)
check(r.returncode == 0, "big bvh exits 0: %s" % r.stderr)
if r.returncode == 0:
    big_nodes = np.fromfile(big_nodes_path, NODE)
    order, leaves, problems = walk(big_nodes)
    check(len(big_nodes) == len(big_faces) - 1 and order == list(range(len(big_nodes))), "big tree is in pre-order")
    check(not problems, "big tree: %s" % problems[:3])
    seen = np.zeros(len(big_faces), int)
    corners = big_positions[np.array(big_faces) - 1]
    for geometry, primitive, lo, hi in leaves:
        seen[primitive] += 1
        if geometry != big_groups[primitive] or not (np.allclose(lo, corners[primitive].min(0)) and
                                                     np.allclose(hi, corners[primitive].max(0))):
            problems.append("leaf of triangle %d" % primitive)
    check(np.all(seen == 1) and not problems, "big tree: every triangle once with its group and box %s" % problems[:3])

one = run.write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
r = kvtool("bvh", one, "--nodes", os.path.join(run.tmp, "one.bin"))
check(r.returncode == 0 and r.stdout.strip().endswith("nodes=1"), "one triangle: " + r.stdout + r.stderr)
if r.returncode == 0:
    root = np.fromfile(os.path.join(run.tmp, "one.bin"), NODE)[0]
    check(list(root["code"]) == [0, 0] and list(root["index"]) == [0, 0], "one triangle: ids")
    check([root["x"][2], root["x"][3]] == [np.inf, -np.inf], "one triangle: second child empty")
    check(list(root["x"][:2]) == [0, 1] and list(root["y"][:2]) == [0, 1], "one triangle: first child box")
# The last triangle's x runs from 7 to infinity: its bound 0 must not leave the box inverted.
bad = run.write("bad.obj", "v nan 0 0\nv 1 inf 0\nv 0 1 -inf\nv 2 2 2\nv 3 2 2\nv 2 3 2\nv 7 0 0\nv 8 1 0\n"
                "v inf 0.5 1\nf 1 2 3\nf 4 5 6\nf 1 5 6\nf 7 8 9\n")
for quality in (0, 1, 2):
    path = os.path.join(run.tmp, "bad%d.bin" % quality)
    r = kvtool("bvh", bad, "--quality", str(quality), "--nodes", path)
    check(r.returncode == 0, "NaN/inf quality %d exits 0: %s" % (quality, r.stderr))
    if r.returncode == 0:
        nodes = np.fromfile(path, NODE)
        _, leaves, problems = walk(nodes)
        problems += ["leaf %d box inverted" % p for _, p, lo, hi in leaves if np.any(lo > hi)]
        check(not problems and sorted(set(p for _, p, _, _ in leaves)) == [0, 1, 2, 3],
              "NaN/inf quality %d: finite boxes over every triangle %s" % (quality, problems[:2]))
none = run.write("none.obj", "v 0 0 0\nv 1 0 0\n")
r = kvtool("bvh", none)
check(r.returncode == 1 and r.stderr.strip() != "" and r.stdout == "", "no triangle: exit 1 with a message")

# The direction table against the check's own best-candidate sampling (first 64 entries).
path = os.path.join(run.tmp, "dirs.bin")
r = kvtool("dirtable", "-o", path)
check(r.returncode == 0 and r.stdout.strip().splitlines()[-1] == "directions=4096", "dirtable line " + r.stdout)
table = np.fromfile(path, "<f4").reshape(-1, 4)
check(table.shape == (4096, 4) and list(table[0]) == [0, 1, 0, 0], "entry 0 is (0, 1, 0, 0)")
check(np.allclose(np.linalg.norm(table[:, :3], axis=1), 1, atol=1e-5) and np.all(table[:, 1] >= 0.05 - 1e-7)
      and np.all(table[:, 3] == 0), "all unit, y >= 0.05, w = 0")
r2 = kvtool("dirtable", "-o", path + "2")
check(open(path, "rb").read() == open(path + "2", "rb").read(), "dirtable runs identical")
mine = [(0.0, 1.0, 0.0)]
state = {"az": 0, "el": 123456}


def draw(stream):
    state[stream] = (state[stream] * 214013 + 2531011) % 2 ** 32
    return (state[stream] >> 16) / 65536.0


for i in range(1, 64):
    best, chosen = math.inf, None
    for _ in range(10):
        ct = 0.05 + 0.95 * draw("el")
        st = math.sqrt(1 - ct * ct)
        phi = 2 * math.pi * draw("az")
        cand = (math.cos(phi) * st, ct, math.sin(phi) * st)
        largest = max(sum(a * b for a, b in zip(cand, d)) for d in mine)
        if largest < best:
            best, chosen = largest, cand
    mine.append(chosen)
check(np.allclose(table[:64, :3], np.array(mine), atol=1e-5), "first 64 directions equal the check's table")

# Backend choice: the device reports no ray tracing, so DXR falls back to the compute backend.
for args, choice in ((["--switch", "DXR"], 1), (["--switch", "dxr", "--preference", "1"], 2),
                     (["--switch", "dxr", "--preference", "0"], 2), (["--switch", "Generic"], 0), ([], 2)):
    r = kvtool("backend", *args)
    last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
    check(r.returncode == 0 and last == "choice=%d name=Generic Compute type=0" % choice, "backend %s: %s" % (args, last))
    check("created Generic Compute trace backend" in r.stderr, "backend %s logs its creation" % args)
r = kvtool("backend", "--preference", "7")
check(r.returncode == 1, "backend refuses preference 7")
# The software driver offers neither inline ray-tracing extension: a DXR request gets the
# compute backend.
r = kvtool("dxr", "select", "--validate")
check(r.returncode == 0 and r.stdout.strip().splitlines()[-1:] == ["extensions=0 backend=Generic Compute"],
      "dxr select: %s %s" % (r.stdout, r.stderr[-500:]))

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)

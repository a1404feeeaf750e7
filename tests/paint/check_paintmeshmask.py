#!/usr/bin/env python3
"""kvtool paint mesh-mask on the software Vulkan device against the check's own CPU test: a
triangle is kept when its UV bounding box, grown by the padding on every side, overlaps the open
rectangle of a covered sector (v up). Random maps and paddings on a 10k-triangle grid, full and
empty maps keeping and queueing nothing, the dispatch size of 1 500 triangles and the index
width at 65 535 vertices; broken inputs fail with a message."""
import atexit
import shutil
import os
import random
import struct
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_meshmask_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def expect(cond, what):
    if not cond:
        problems.append(what)


def grid(n, m, name, jitter=None):
    """An n x m grid of quads (two triangles each) over the UV square; returns the UVs and faces."""
    uvs, faces, lines = [], [], []
    for j in range(m + 1):
        for i in range(n + 1):
            u, v = i / n, j / m
            if jitter and 0 < i < n and 0 < j < m:
                u += jitter.uniform(-0.3, 0.3) / n
                v += jitter.uniform(-0.3, 0.3) / m
            uvs.append((u, v))
            lines.append(f"v {u} {v} 0\nvt {u} {v}")
    for j in range(m):
        for i in range(n):
            a, b, c, d = j * (n + 1) + i, j * (n + 1) + i + 1, (j + 1) * (n + 1) + i + 1, (j + 1) * (n + 1) + i
            for tri in ((a, b, c), (a, c, d)):
                faces.append(tri)
                lines.append("f " + " ".join(f"{k + 1}/{k + 1}" for k in tri))
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return uvs, faces


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def reference(uvs, faces, sectors, padding):
    """The test on the values the mesh holds (32-bit floats), the sums exact (in doubles)."""
    kept = []
    padding = f32(padding)
    for t, tri in enumerate(faces):
        us = [f32(uvs[k][0]) for k in tri]
        vs = [f32(uvs[k][1]) for k in tri]
        lo_u, hi_u, lo_v, hi_v = min(us) - padding, max(us) + padding, min(vs) - padding, max(vs) + padding
        for s in range(256):
            if not sectors[s]:
                continue
            r, c = divmod(s, 16)
            if hi_u > c / 16 and lo_u < (c + 1) / 16 and hi_v > r / 16 and lo_v < (r + 1) / 16:
                kept.append(t)
                break
    return kept


def run(mesh, sector_map, padding=None, check=True):
    args = [KVTOOL, "paint", "mesh-mask", path(mesh), sector_map] + (["--padding", repr(padding)] if padding is not None else [])
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if check and done.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed: {done.stderr[-600:]}")
    return done


def parse(done):
    lines = done.stdout.strip().splitlines()
    kept = lines[-2][len("kept="):]
    fields = dict(w.split("=") for w in lines[-1].split()[1:])
    queued = int(lines[-3][len("queued="):])
    return ([] if kept == "-" else [int(k) for k in kept.split(",")]), fields, queued


rng = random.Random(155)
uvs, faces = grid(100, 50, "grid.obj", jitter=rng)
for n in range(20):
    density = rng.choice([0.01, 0.05, 0.2, 0.6])
    sectors = [1 if rng.random() < density else 0 for _ in range(256)]
    if not any(sectors) or all(sectors):
        sectors[rng.randrange(256)] ^= 1
    with open(path("m.map"), "wb") as f:
        f.write(bytes(sectors))
    padding = rng.choice([0.0, 0.001, 0.01, 0.03, 1 / 64])
    kept, fields, queued = parse(run("grid.obj", path("m.map"), padding))
    want = reference(uvs, faces, sectors, padding)
    expect(kept == want, f"map {n} padding {padding}: {len(kept)} kept, {len(want)} expected")
    expect(fields["triangles"] == str(len(want)) and fields["indices16"] == "1" and queued == 1,
           f"map {n}: {fields} queued={queued}")
    expect(fields["groups"] == "64,1,1", f"10k triangles dispatch {fields['groups']}")
for kind in ("full", "empty"):
    kept, fields, queued = parse(run("grid.obj", kind))
    expect(kept == [] and queued == 0 and fields["triangles"] == "0", f"{kind}: {kept[:5]} {fields} queued={queued}")

# 1 500 triangles: two rows of 1024, one group row.
uvs, faces = grid(30, 25, "small.obj")
one = bytes(1 if s == 0 else 0 for s in range(256))
with open(path("one.map"), "wb") as f:
    f.write(one)
kept, fields, _ = parse(run("small.obj", path("one.map")))
expect(fields["groups"] == "64,1,1" and kept == reference(uvs, faces, one, 0.0), f"1500 triangles: {fields}")
# 65 535 vertices: 32-bit indices.
uvs, faces = grid(254, 256, "wide.obj")
expect(len(uvs) == 65535, "the wide grid has 65535 vertices")
kept, fields, _ = parse(run("wide.obj", path("one.map")))
expect(fields["indices16"] == "0" and kept == reference(uvs, faces, one, 0.0), f"65535 vertices: {fields}")

with open(path("short.map"), "wb") as f:
    f.write(bytes(10))
with open(path("nouv.obj"), "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
for mesh, sector_map, padding in (("grid.obj", path("short.map"), None), ("missing.obj", "full", None),
                                  ("nouv.obj", path("one.map"), None), ("grid.obj", "full", -1.0)):
    done = run(mesh, sector_map, padding, check=False)
    expect(done.returncode == 1 and "kvtool:" in done.stderr, f"{mesh} {sector_map} {padding}: {done.returncode}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint mesh-mask checks passed")

#!/usr/bin/env python3
"""kvtool surf against geometry computed here: neighbours of a seam-split cube (mutual, slivers
never), walks over a fold, a border and round a cylinder, stickers on a grid (the orthogonal
projection) and a cylinder (no stretch), samples on two quads, the generator's rolls redone with
Python integers, splines, dab spacing and frames, and hostile meshes and specs."""
import atexit
import shutil
import json
import math
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_surf_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def kv(*args, fail=False):
    run = subprocess.run([KVTOOL, "surf", *args], capture_output=True, text=True, timeout=120)
    if fail:
        if run.returncode != 1 or not run.stderr.strip():
            problems.append(f"surf {' '.join(args)}: expected exit 1 with a message, got {run.returncode}")
        return []
    if run.returncode != 0:
        raise SystemExit(f"kvtool surf {' '.join(args)} failed: {run.stderr}")
    return run.stdout.strip().splitlines()


def fields(line):
    out = {}
    for part in line.split():
        if "=" in part:
            key, value = part.split("=", 1)
            out[key] = value
    return out


def floats(text):
    return [float(x) for x in text.split(",")]


def check(condition, message):
    if not condition:
        problems.append(message)


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)
    return path(name)


# A unit cube with each face's four vertices of its own (texture seams everywhere) and, beside
# it, a sliver sharing the +z face's first edge.
CUBE_FACES = [[(0.5, -0.5, 0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (0.5, 0.5, 0.5)],
              [(-0.5, -0.5, -0.5), (-0.5, -0.5, 0.5), (-0.5, 0.5, 0.5), (-0.5, 0.5, -0.5)],
              [(-0.5, 0.5, 0.5), (0.5, 0.5, 0.5), (0.5, 0.5, -0.5), (-0.5, 0.5, -0.5)],
              [(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, -0.5, 0.5)],
              [(-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)],
              [(0.5, -0.5, -0.5), (-0.5, -0.5, -0.5), (-0.5, 0.5, -0.5), (0.5, 0.5, -0.5)]]


def cube_obj(sliver=False):
    text = "".join("v %g %g %g\n" % v for face in CUBE_FACES for v in face)
    text += "".join("vt %g %g\n" % (0.01 * f + u, v) for f in range(6) for u, v in [(0, 0), (1, 0), (1, 1), (0, 1)])
    for f in range(6):
        b = 4 * f + 1
        text += "f %d/%d %d/%d %d/%d\n" % (b, b, b + 1, b + 1, b + 2, b + 2)
        text += "f %d/%d %d/%d %d/%d\n" % (b, b, b + 2, b + 2, b + 3, b + 3)
    if sliver:  # on the +z face's edge (0.5,-0.5,0.5)-(-0.5,-0.5,0.5), third corner 5e-5 away
        text += "v 0.5 -0.5 0.5\nv -0.5 -0.5 0.5\nv 0.50005 -0.5 0.5\nf 25 26 27\n"
    return text


cube = write("cube.obj", cube_obj())
lines = kv("neighbours", cube, ",".join(str(t) for t in range(12)))
table = {}
for line in lines:
    f = fields(line)
    table[int(f["tri"])] = (floats(f["n"]), floats(f["e"]))
check(len(table) == 12, "neighbours: not every triangle answered")
for t, (n, e) in table.items():
    check(all(x >= 0 for x in n), f"neighbours: triangle {t} lacks one: {n}")
    for k in range(3):
        other = int(n[k])
        if other in table:
            back_n, back_e = table[other]
            check(back_n[int(e[k])] == t and back_e[int(e[k])] == k, f"neighbours: {t} edge {k} is not mutual")
slivered = write("cube_sliver.obj", cube_obj(True))
for line in kv("neighbours", slivered, ",".join(str(t) for t in range(13))):
    f = fields(line)
    check("12" not in f["n"].split(","), f"neighbours: a sliver became a neighbour: {line}")

# Walks.
lines = kv("trace", cube, "8", "0.05,-0.05,0.5", "1,0,0", "1.2")
end = fields(lines[-2])
p = floats(end["p"])
check(all(abs(a - b) < 3e-2 for a, b in zip(p, (0.5, -0.05, -0.25))), f"trace: fold walk ends at {p}")
check(abs(float(end["travelled"]) - 1.2) < 1e-4, "trace: travelled is not 1.2")
normals = {tuple(round(x) for x in floats(fields(l)["n"])) for l in lines[1:-1]}
check(normals == {(0, 0, 1), (1, 0, 0)}, f"trace: crossed faces {normals}")
for direction, distance in [("0,0,1", "1"), ("1,0,0", "0"), ("1,0,0", "-2")]:
    check(fields(kv("trace", cube, "8", "0.05,-0.05,0.5", direction, distance)[-1])["records"] == "1",
          f"trace: {direction} for {distance} should hold only the start")
plane = write("plane.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n")
last = fields(kv("trace", plane, "0", "0,-0.5,0", "1,0.2,0", "5")[-2])
check(abs(floats(last["p"])[0] - 1.0) < 1e-5, f"trace: the border walk ends at {last['p']}")
# A strip of two quads whose halves meet only across a T-junction's sliver: the walk goes on
# through the sliver to its full length, ending in the right quad.
tee = write("tee.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 1 0.5 0\n"
            "f 1 2 7\nf 1 7 3\nf 1 3 4\nf 2 3 7\nf 2 5 6\nf 2 6 3\n")
for triangle, start, direction in (("0", "0.5,0.1,0", "1,0,0"), ("1", "0.5,0.6,0", "1,0.01,0"),
                                   ("4", "1.5,0.3,0", "-1,0,0")):
    walk = kv("trace", tee, triangle, start, direction, "1.2")
    end = fields(walk[-2])
    check(abs(float(end["travelled"]) - 1.2) < 1e-4 and abs(floats(end["p"])[0] - floats(start)[0]) > 1.1,
          f"trace from {start} along {direction} stops at the sliver: {walk[-2]}")
n = 96
cyl_text = "usemtl Cyl\n"
for i in range(n + 1):
    a = 2 * math.pi * (i % n) / n
    cyl_text += "v %.9g -1 %.9g\nv %.9g 1 %.9g\n" % (math.sin(a), math.cos(a), math.sin(a), math.cos(a))
for i in range(n):
    a, b, c, d = 2 * i + 1, 2 * i + 2, 2 * i + 3, 2 * i + 4
    cyl_text += "f %d %d %d\nf %d %d %d\n" % (a, c, d, a, d, b)
cyl = write("cyl.obj", cyl_text)
check(fields(kv("trace", cyl, "0", "0.03,-0.5,1", "1,0,0", "100")[-1])["records"] == "101",
      "trace: the long cylinder walk is not 101 records")

# Stickers: a 10 x 10 grid plane and the cylinder, each in a scene script of its own. The grid
# also comes a hundred times smaller (cells of 2 mm in a model kept in metres): its sticker is the
# same projection, laid in the grid's plane.
for scale in (1.0, 0.01):
    grid = "usemtl Grid\n"
    for j in range(11):
        for i in range(11):
            grid += "v %.9g %.9g 0\n" % ((-1 + 0.2 * i) * scale, (-1 + 0.2 * j) * scale)
    for j in range(10):
        for i in range(10):
            a = j * 11 + i + 1
            grid += "f %d %d %d\nf %d %d %d\n" % (a, a + 1, a + 12, a, a + 12, a + 11)
    write("grid.obj", grid)
    grid_scene = write("grid.kvs", "mesh Plane grid.obj\n")
    half = 0.3 * scale
    lines = kv("sticker", grid_scene, "Grid", "110", "%.9g,%.9g,0" % (0.05 * scale, 0.03 * scale), "1,0,0", "%.9g" % half)
    start = floats(fields(lines[0])["start"])
    worst = 0.0
    for line in lines[1:-1]:
        f = fields(line)
        st, pos = floats(f["st"]), floats(f["p"])
        for k in range(3):
            expect = (0.5 + 0.5 * (pos[3 * k] - start[0]) / half, 0.5 + 0.5 * (pos[3 * k + 1] - start[1]) / half)
            worst = max(worst, abs(st[2 * k] - expect[0]), abs(st[2 * k + 1] - expect[1]))
    check(len(lines) > 10 and worst < 2e-2, f"sticker: grid of scale {scale} off the projection by {worst}")
cyl_scene = write("cyl.kvs", "mesh Tube cyl.obj\n")
lines = kv("sticker", cyl_scene, "Cyl", "0", "0.02,0.1,0.9995", "1,0,0", "0.5")
ratios = []
for line in lines[1:-1]:
    f = fields(line)
    st, pos = floats(f["st"]), floats(f["p"])
    for k in range(3):
        j = (k + 1) % 3
        world = math.dist(pos[3 * k:3 * k + 3], pos[3 * j:3 * j + 3])
        flat = math.dist(st[2 * k:2 * k + 2], st[2 * j:2 * j + 2])
        ratios.append(flat / (world * 0.5 / 0.5))
check(ratios and max(abs(r - 1) for r in ratios) < 0.03, f"sticker: cylinder stretch {max(ratios)} {min(ratios)}")
write("tri.obj", "usemtl Lone\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
lone = write("tri.kvs", "mesh Lone tri.obj\n")
lines = kv("sticker", lone, "Lone", "0", "2,2,0", "1,0,0", "0.2")
check(lines[-1] == "triangles=1", f"sticker: a lone triangle gave {lines[-1]}")
moved = floats(fields(lines[0])["start"])
check(abs(moved[0] + moved[1] - 1) < 2e-3 and moved[0] + moved[1] < 1, f"sticker: start not moved inside: {moved}")

# Samples on two quads: the second material starts at index 6 and its u runs -1..0.
write("quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt -1 0\nvt 0 0\nvt 0 1\nvt -1 1\n"
      "usemtl A\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\nusemtl B\nf 5/5 6/6 7/7\nf 5/5 7/7 8/8\n")
quads = write("quads.kvs", "mesh Quads quads.obj\n")
s = fields(kv("sample", quads, "--at", "B", "1", "1,0,0", "--refmode", "0")[-1])
check(s["tri"] == "3" and floats(s["pos"]) == [2, 0, 0] and floats(s["uv"]) == [-1, 0], f"sample --at: {s}")
check(floats(s["ref"]) == floats(s["face"]), "sample: refmode 0 does not give the face normal")
s = fields(kv("sample", quads, "--ray", "2.75,0.5,5", "0,0,-1")[-1])
check(abs(floats(s["uv"])[0] - 0.75) < 1e-5 and floats(s["hitray"]) == [0, 0, -5], f"sample --ray: {s}")
check(kv("sample", quads, "--ray", "9,0.5,5", "0,0,-1")[-1] == "sample=none", "sample: a miss is not none")

# Rolls: the generator redone with Python integers.
def draws(seed, count):
    state, out = seed, []
    for _ in range(count):
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        out.append((state >> 16) / 65536.0)
    return out, state


for seed in (0, 1, 123456789):
    r = fields(kv("roll", str(seed), "--seq")[-1])
    values, state = draws(seed, 10)
    check(abs(float(r["rotation"]) - values[0] * 6.283) < 1e-5 * max(1, values[0] * 6.283), f"roll {seed}: rotation {r['rotation']}")
    check(all(abs(a - (2 * b - 1)) < 1e-5 for a, b in zip(floats(r["jitter"]), values[1:])), f"roll {seed}: jitter")
    check(int(r["state"]) == state and r["frame"] == "1", f"roll {seed}: state or frame")
r = fields(kv("roll", "5", "--frames", "4", "--previous", "2")[-1])
check(int(r["frame"]) % 4 != 2, "roll: a random frame repeats the previous one")

# Splines.
for line in kv("spline", "0,0,0", "1,0,0", "2,0,0", "3,0,0", "0,0.3,0.7"):
    f = fields(line)
    check(abs(floats(f["p"])[0] - (1 + float(f["t"]))) < 1e-5 and f["usable"] == "1", f"spline linear: {line}")
f = fields(kv("spline", "0,0,0", "1,0,0", "1,0,0", "3,0,0", "0.5")[0])
check(f["usable"] == "0" and floats(f["p"])[0] == 1, f"spline coincident: {f}")


# Dabs.
def dabs(spec):
    return kv("dabs", write("spec.json", json.dumps(spec)))


line_points = [{"pos": [x, 0, 0, 1], "uv": [x / 4, 0, 0, 0],
                "frame": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1]} for x in range(4)]
base = {"brush": {"size": 100, "spacing": 0.2}, "seed": 3, "points": line_points, "sizeUnit": 0.001}
out = dabs({**base, "place": [[1, 0.0], [1, 0.5], [1, 1.0]]})
check([fields(l)["placed"] for l in out[:-1]] == ["1", "1", "1"], "dabs: plain dabs not placed")
check(abs(floats(fields(out[1])["pos"])[0] - 1.5) < 1e-5, f"dabs: t 0.5 is not half way: {out[1]}")
check(abs(float(fields(out[-1])["next"]) - 3 * 0.2 * 0.1) < 1e-6, f"dabs: spacing {out[-1]}")
out = dabs({**base, "brush": {"size": 100, "squish": 0}, "place": [[1, 0.5]]})
check(fields(out[0])["placed"] == "0" and float(fields(out[-1])["next"]) > 0 and fields(out[-1])["seed"] != "3",
      f"dabs: squish 0 {out}")
out = dabs({**base, "brush": {"size": 100, "spacing": 0.001}, "place": [[1, 0.5]]})
check(abs(float(fields(out[-1])["next"]) - 0.01 * 0.1) < 1e-7, f"dabs: spacing 0.001 {out[-1]}")
out = dabs({**base, "brush": {"size": 100, "frames": 5, "sequential": True}, "place": [[1, 0.1 * i] for i in range(8)]})
frames = [int(fields(l)["frame"]) for l in out[:-1]]
check(frames == list(range(frames[0], frames[0] + 8)), f"dabs: sequential frames {frames}")
out = dabs({**base, "brush": {"size": 100, "frames": 3}, "place": [[1, 0.01 * i] for i in range(60)]})
frames = [int(fields(l)["frame"]) for l in out[:-1]]
check(all(math.fmod(a, 3) != math.fmod(b, 3) for a, b in zip(frames, frames[1:])), f"dabs: random frames repeat")
same = [{**p, "pos": [1, 1, 1, 1], "frame": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1]} for p in line_points]
out = dabs({**base, "brush": {"size": 100, "dir": True}, "points": same, "place": [[1, 0.5], [2, 0.5]]})
check(all("nan" not in l for l in out), f"dabs: coincident points gave NaN: {out}")

# Hostile input: zero-area triangles, NaN positions, an index past the list, bad arguments.
bad = write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n")
for line in kv("trace", bad, "0", "0.5,0,0", "1,0,0", "3") + kv("neighbours", bad, "0,1"):
    check("nan" not in line.lower(), f"hostile: {line}")
nan = write("nan.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n")
run = subprocess.run([KVTOOL, "surf", "trace", nan, "1", "0.2,0.2,0", "1,0,0", "3"], capture_output=True, text=True)
check(run.returncode in (0, 1) and "nan" not in run.stdout.lower().replace("nan.obj", ""), f"hostile NaN: {run.stdout}")
kv("neighbours", cube, "12", fail=True)
kv("trace", cube, "99", "0,0,0", "1,0,0", "1", fail=True)
kv("trace", path("missing.obj"), "0", "0,0,0", "1,0,0", "1", fail=True)
kv("trace", cube, "0", "0,0", "1,0,0", "1", fail=True)
kv("sticker", lone, "Lone", "5", "0,0,0", "1,0,0", "0.2", fail=True)
kv("sticker", lone, "Nope", "0", "0,0,0", "1,0,0", "0.2", fail=True)
kv("sample", quads, "--at", "B", "7", "1,0,0", fail=True)
kv("roll", "-1", fail=True)
kv("dabs", write("broken.json", "{not json"), fail=True)
kv("dabs", write("short.json", json.dumps({**base, "place": [[9, 0.5]]})), fail=True)
kv("frobnicate", fail=True)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("surf checks passed")

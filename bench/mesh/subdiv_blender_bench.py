"""bench_subdivision beside Blender's subdivision modifier (Catmull-Clark, level 3, limit
surface off) on the same 10k-quad torus, in one run: the torus is written as OBJ, the
benchmark reads it, and blender -b builds the same mesh and times the modifier's evaluation
(normals included) over several runs. Prints both medians and the ratio.

usage: subdiv_blender_bench.py BENCH_SUBDIVISION [RUNS]
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

BENCH = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7

BLENDER_SCRIPT = r'''
import bpy, json, sys, time
args = sys.argv[sys.argv.index("--") + 1:]
d = json.load(open(args[0]))
me = bpy.data.meshes.new("torus")
me.from_pydata(d["v"], [], d["faces"])
me.update()
ob = bpy.data.objects.new("torus", me)
bpy.context.scene.collection.objects.link(ob)
mod = ob.modifiers.new("subdiv", "SUBSURF")
mod.subdivision_type = "CATMULL_CLARK"
mod.levels = mod.render_levels = 3
mod.use_limit_surface = False
mod.use_creases = False
times = []
for run in range(int(args[2])):
    me.update()
    t0 = time.perf_counter()
    dg = bpy.context.evaluated_depsgraph_get()
    ev = ob.evaluated_get(dg)
    m = ev.to_mesh()
    m.calc_normals_split()
    count = len(m.polygons)
    t1 = time.perf_counter()
    ev.to_mesh_clear()
    times.append((t1 - t0) * 1000.0)
json.dump({"times": times, "faces": count}, open(args[1], "w"))
'''


def torus(rings=100, sides=100):
    v, f = [], []
    for i in range(rings):
        a = 2 * math.pi * i / rings
        for j in range(sides):
            b = 2 * math.pi * j / sides
            r = 1.0 + 0.35 * math.cos(b)
            v.append((r * math.cos(a), r * math.sin(a), 0.35 * math.sin(b)))
    for i in range(rings):
        for j in range(sides):
            i2, j2 = (i + 1) % rings, (j + 1) % sides
            f.append([i * sides + j, i2 * sides + j, i2 * sides + j2, i * sides + j2])
    return v, f


def obj(v, f, rings=100, sides=100):
    lines = ["v %.9g %.9g %.9g" % p for p in v]
    lines += ["vt %.9g %.9g" % (i / rings, j / sides) for i in range(rings + 1) for j in range(sides + 1)]
    for i in range(rings):
        for j in range(sides):
            t00, t10 = i * (sides + 1) + j + 1, (i + 1) * (sides + 1) + j + 1
            a, b, c, d = f[i * sides + j]
            lines.append("f %d/%d %d/%d %d/%d %d/%d" % (a + 1, t00, b + 1, t10, c + 1, t10 + 1, d + 1, t00 + 1))
    return "\n".join(lines) + "\n"


def main():
    blender = shutil.which("blender")
    work = tempfile.mkdtemp()
    try:
        v, f = torus()
        path = os.path.join(work, "torus.obj")
        open(path, "w").write(obj(v, f))
        env = dict(os.environ, KV_SUBDIV_BENCH_OBJ=path)
        r = subprocess.run([BENCH, "--benchmark_filter=BM_CatmullClarkLevel3$", "--benchmark_repetitions=%d" % RUNS,
                            "--benchmark_format=json"], capture_output=True, text=True, env=env)
        if r.returncode != 0:
            print(r.stderr)
            return 1
        ours = [b["real_time"] for b in json.loads(r.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
        ours.sort()
        print("kelvane level 3: median %.1f ms over %d runs" % (ours[len(ours) // 2], len(ours)))
        if not blender:
            print("blender is not installed: no comparison")
            return 0
        src, dst, script = (os.path.join(work, n) for n in ("mesh.json", "times.json", "bench.py"))
        json.dump({"v": v, "faces": f}, open(src, "w"))
        open(script, "w").write(BLENDER_SCRIPT)
        r = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--", src, dst,
                            str(RUNS + 1)], capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stdout[-2000:], r.stderr[-2000:])
            return 1
        result = json.load(open(dst))
        theirs = sorted(result["times"][1:])  # the first run also builds the modifier's topology
        print("blender level 3: median %.1f ms over %d runs (%d faces)" % (theirs[len(theirs) // 2], len(theirs), result["faces"]))
        print("ratio blender / kelvane: %.2f" % (theirs[len(theirs) // 2] / ours[len(ours) // 2]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


sys.exit(main())

"""kvtool trace scene: the calls the traceable scene makes on the compute backend as a scene
changes. An empty scene holds only the empty mesh; a moved object rebuilds only the scene
structure; hiding every object brings the empty mesh back; 256 geometries take 8-bit object
indices and 257 take 16-bit ones with new programs; a mesh whose sub-meshes are all hidden is left
out; a failed node-buffer upload answers ok=0
with the backend's message, and the next update succeeds.

usage: check_trace_scene.py KVTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_trace_scene_")
check = run.check

many = [("v %d 0 0\nv %d 1 0\nv %d 0 1" % (2 * g, 2 * g + 1, 2 * g)) for g in range(256)]
many += ["usemtl m%d\nf %d %d %d" % (g, 3 * g + 1, 3 * g + 2, 3 * g + 3) for g in range(256)]
run.write("many.obj", "\n".join(many) + "\n")
run.write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl q\nf 1 2 3\n")
empty = run.write("empty.txt", "new\n")
scene = run.write("many.txt", "new\nmesh M many.obj\n")
add = run.write("add.txt", "mesh Q one.obj\nset Q translation 0 5 0\n")
move = run.write("move.txt", "set Q translation 0 6 0\n")
hide = run.write("hide.txt", "call setHidden M 1 0\ncall setHidden Q 1 0\n")
single = run.write("single.txt", "new\nmesh Q one.obj\n")


def trace_scene(*args):
    r = subprocess.run([KVTOOL, "trace", "scene", *args], capture_output=True, text=True)
    steps, calls = [], []
    for line in r.stdout.splitlines():
        if line.startswith("call "):
            calls.append(line.split()[1])
        elif line.startswith("update "):
            fields = dict(kv.split("=") for kv in line.split()[2:])
            steps.append((calls, fields))
            calls = []
    return r, steps


r, steps = trace_scene(empty)
check(r.returncode == 0 and len(steps) == 1, "empty scene: one update " + r.stderr[-300:])
if steps:
    calls, fields = steps[0]
    check(fields["ok"] == "1" and fields["instances"] == "1" and fields["emptyMesh"] == "1" and fields["visible"] == "1",
          "empty scene holds only the empty mesh: %s" % fields)
    check(calls.count("addMesh") == 1 and "buildScene" in calls, "empty scene: %s" % calls)

r, steps = trace_scene(scene, "--then", add, "--then", move, "--then", hide)
check(r.returncode == 0 and len(steps) == 4, "four updates: " + r.stderr[-300:])
if len(steps) == 4:
    (c0, f0), (c1, f1), (c2, f2), (c3, f3) = steps
    check(f0["geometries"] == "256" and f0["objectIndexBits"] == "8" and f0["emptyMesh"] == "0", "256: %s" % f0)
    check("compileCameraPrograms" in c0, "the first update compiles the programs")
    check(f1["geometries"] == "257" and f1["objectIndexBits"] == "16", "257: %s" % f1)
    check("compileCameraPrograms" in c1 and c1.count("addMesh") == 1, "257 geometries recompile: %s" % c1)
    check(c2.count("buildScene") == 1 and not any(c in c2 for c in ("addMesh", "updateMesh", "removeMesh",
                                                                      "compileCameraPrograms")),
          "a moved object gives one buildScene and no mesh call: %s" % c2)
    check(f3["emptyMesh"] == "1" and f3["visible"] == "1" and f3["instances"] == "3" and f3["ok"] == "1",
          "hiding every object brings the empty mesh back: %s" % f3)

r, steps = trace_scene(single, "--fail-upload", "--then", move)
check(r.returncode == 0 and len(steps) == 2, "fail-upload: two updates " + r.stderr[-300:])
check("GenericTraceBackend: failed to create BVH node buffer" in r.stderr, "fail-upload logs the node buffer failure")
if len(steps) == 2:
    check(steps[0][1]["ok"] == "0" and steps[1][1]["ok"] == "1", "fail-upload: ok=0 then ok=1")
    check("buildScene" in steps[1][0], "the next update builds the scene again")

# Hiding a mesh's only sub-mesh leaves the mesh out (it has no triangle to trace) and the update
# succeeds; with every sub-mesh hidden the empty mesh stands in; shown again, the mesh is back.
# The update failed instead, and a ray-traced render of a scene with a hidden sub-mesh gave up
# as out of memory.
pair = run.write("pair.txt", "new\nmesh Q one.obj\nmesh R one.obj\nset R translation 0 5 0\n")
r, steps = trace_scene(pair, "--then", run.write("hideq.txt", "set Scene/Q/q hidden 1\n"),
                       "--then", run.write("hider.txt", "set Scene/R/q hidden 1\n"),
                       "--then", run.write("showq.txt", "set Scene/Q/q hidden 0\n"))
got = [(f["ok"], f["instances"], f["visible"], f["emptyMesh"]) for _, f in steps]
check(r.returncode == 0 and got == [("1", "2", "2", "0"), ("1", "1", "1", "0"), ("1", "1", "1", "1"),
                                    ("1", "1", "1", "0")], "hidden sub-meshes: %s %s" % (got, r.stderr[-300:]))

r, _ = trace_scene(run.write("bad.txt", "new\nfrobnicate\n"))
check(r.returncode == 1 and r.stderr.strip() != "", "a bad script fails with a message")

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)

#!/usr/bin/python3
"""kvtool gui run's Baker Offset and Baker Skew tools over a baker target group in a scene
viewport: activation starts the tool's map only with the group alone selected, a press over the
target's quad puts the shared 3D brush on the picked point with the radius of the brush's cone,
and hovering while the map editor is closed puts it back to no brush. The cage's quad lies
nearer to the camera than the target's and is never hit."""
import json
import math
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_gui_baker_")


def write(name, text):
    with open(os.path.join(tmp, name), "w") as f:
        f.write(text)
    return os.path.join(tmp, name)


def quad(name, z):
    return write(name, "v -1 -1 %g\nv 1 -1 %g\nv 1 1 %g\nv -1 1 %g\nvt 0 0\nvt 1.25 0\nvt 1.25 1\nvt 0 1\n"
                       "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n" % (z, z, z, z))


LOW = '"Scene/Baker/Bake Group/Low"'
SCENE = write("scene.txt", "\n".join([
    "add BAKO Baker", "call addGroup Scene/Baker", "mesh Target %s %s" % (quad("low.obj", 0.0), LOW),
    "call useCustomCage " + LOW, 'mesh CageMesh %s "Scene/Baker/Bake Group/Low/Cage"' % quad("cage.obj", 0.5),
    "mesh Other %s" % quad("other.obj", -5.0)]) + "\n")
# The viewport is 320 x 240; "move viewport1 DX DY" is an offset from its centre (160, 120).
HEAD = ["main 800 600", "scene " + SCENE, "viewports vps size 320 240", "show vps", "draw 1"]


def run(lines):
    script = write("run.kvs", "\n".join(HEAD + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, HOME=tmp))
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    values = []
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in ("bakepaint", "brush", "pick", "ray"):
            values.append((key, json.loads(text)))
    return values


# Activation: the offset map for BAKO, the skew map for BAKS; nothing with two objects selected.
out = run(["select Low", "tool BAKO Low", "print bakepaint", "tool BAKS Low", "print bakepaint",
           "select Low,Other", "tool BAKO Low", "print bakepaint"])
calls = [v for k, v in out if k == "bakepaint"]
if calls != [["begin:offset"], ["finish", "begin:skew"], ["finish"]]:
    problems.append(f"activation calls {calls}")

# A press at the quad: the brush sits on the target's point (not the cage's, which is nearer).
out = run(["select Low", "tool BAKO Low", "print pick viewport1 170 130", "print ray viewport1 170 130",
           "move viewport1 10 10", "press", "print brush", "release", "pass", "move viewport1 11 11", "draw 1", "print brush"])
pick, ray, on, off = [v for _, v in out]
if not pick["object"] or "Target" not in pick["object"]:
    problems.append(f"the check's pixel is not on the target: {pick}")
else:
    hit = on["center"]
    if any(abs(hit[k] - pick["position"][k]) > 1e-3 for k in range(3)) or abs(hit[2]) > 1e-4:
        problems.append(f"brush centre {hit}, picked {pick['position']}")
    distance = math.dist(hit, ray["origin"])
    size = 0.015625  # the map editor's brush size
    expected = distance * math.sin(math.radians(min(90.0, 90.0 * size ** 0.7) / 2))
    if abs(on["radius"] - expected) > 1e-3 * max(1.0, expected):
        problems.append(f"brush radius {on['radius']}, expected {expected} at distance {distance}")
# Hovering while the map editor is closed (no "bakepainter" window in this run) is no brush.
if any(abs(c + 1e20) > 1e14 for c in off["center"]) or off["radius"] != 1:
    problems.append(f"hovering with the map editor closed leaves the brush at {off}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok")

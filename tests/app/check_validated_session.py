#!/usr/bin/python3
"""A headless session of the program under the Vulkan validation layer (KELVANE_VULKAN_VALIDATION=1,
synchronization validation included) with no message from it: a plugin script imports a model,
adds a light and a texture project with generator, adjustment and filter layers, renders the
camera in four passes (raster and traced), bakes a normal map and exports glTF; the -commands
then make the project current and save its Albedo composite, select, turn and undo the model
while frames go by. Every file the session writes is there, the run leaves with 0, and standard
error holds no "Vulkan validation:" line.

Usage: check_validated_session.py KELVANE"""
import os
import subprocess
import sys
import tempfile

from xwindows import report
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402
from objmodels import cube_obj  # noqa: E402

CUBE = cube_obj()
PLANE = ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
         "usemtl Plane\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
PASSES = ("Full Quality", "Normals", "Ambient Occlusion", "Lighting (Indirect)")

SCRIPT = """import orvo, os, json
HERE = %r
def out(v):
    print('R=' + json.dumps(v), flush=True)
orvo.importModel(os.path.join(HERE, 'cube.obj'))
light = orvo.LightObject()
light.name = 'Key'
t = orvo.TextureProjectObject()
t.name = 'P'
t.projectWidth = 64
t.projectHeight = 64
t.addDefaultProjectMaps()
for kind in ('Fill', 'Perlin', 'Checkered', 'Levels', 'Blur'):
    t.addLayer(kind)
for i, p in enumerate(%r):
    orvo.renderCamera(os.path.join(HERE, 'pass%%d.png' %% i), 32, 24, 1, viewportPass=p)
b = orvo.BakerObject()
g = b.addGroup('G')
for k in g.getChildren():
    if k.name in ('High', 'Low'):
        orvo.importModel(os.path.join(HERE, 'plane.obj')).parent = k
os.makedirs(os.path.join(HERE, 'maps'), exist_ok=True)
b.outputPath = os.path.join(HERE, 'maps', 'plane.png')
b.outputWidth = 64
b.outputHeight = 64
for m in b.getAllMaps():
    m.enabled = m.suffix == 'normal'
out([b.bake(), orvo.exportSceneGLTF(os.path.join(HERE, 'scene'))])
"""

COMMANDS = """pass 2
select P
pass 3
savemap composite:albedo albedo.png
select cube
set cube rotation 0 30 0
pass 3
undo
pass 3
quit
"""


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory(prefix="kv_validated_") as folder:
        for name, text in (("cube.obj", CUBE), ("plane.obj", PLANE), ("session.py", SCRIPT % (folder, PASSES)),
                           ("session.txt", COMMANDS)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
        env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(),
                   KELVANE_VULKAN_VALIDATION="1")
        p = subprocess.run([kelvane, "-headless", "-commands", "session.txt", "session.py"], env=env, cwd=folder,
                           capture_output=True, text=True, timeout=240)
        messages = [l for l in p.stderr.splitlines() if l.startswith("Vulkan validation:")]
        if p.returncode != 0:
            problems.append(f"exit code {p.returncode}: {p.stdout[-1500:]} {p.stderr[-1500:]}")
        if "R=[null, null]" not in p.stdout.splitlines():
            problems.append(f"the bake or the export failed: {p.stdout[-1500:]}")
        wanted = [f"pass{i}.png" for i in range(len(PASSES))] + ["albedo.png", "scene.glb", "maps/plane_normal.png"]
        missing = [n for n in wanted if not os.path.isfile(os.path.join(folder, n))]
        if missing:
            problems.append(f"not written: {missing}")
        if messages:
            distinct = sorted({m[:300] for m in messages})
            problems.append(f"{len(messages)} validation messages, {len(distinct)} distinct:\n  " + "\n  ".join(distinct[:20]))
    return report(problems, "validated session")


if __name__ == "__main__":
    sys.exit(main())

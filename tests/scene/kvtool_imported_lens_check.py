#!/usr/bin/python3
"""An imported camera's animated lens against Blender 3.4 (background).

Blender: a camera of 24 mm vertical sensor whose lens is keyed at 35, 80 and 20 mm (frames 1,
12 and 24 at 24 frames per second) while it moves, exported to FBX. kvtool scene run imports it
into a scene at the default 30 frames per second (and again at 24) and poses the scene at the
times of Blender's frames 1, 6, 12, 18 and 24: the camera's focal length is Blender's lens there,
and its position Blender's location. The clip's frames are its own: a scene frame rate other than
the file's must not play the lens faster than the camera moves.

Exits 77 (skipped) when blender is not installed.
usage: kvtool_imported_lens_check.py KVTOOL
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

FRAMES = (1, 6, 12, 18, 24)
BLENDER_SCRIPT = r'''
import bpy, json, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 24
lens = bpy.data.cameras.new("Cam")
lens.sensor_fit = "VERTICAL"
lens.sensor_height = 24.0
cam = bpy.data.objects.new("Cam", lens)
scene.collection.objects.link(cam)
for f, focal in ((1, 35.0), (12, 80.0), (24, 20.0)):
    lens.lens = focal
    lens.keyframe_insert("lens", frame=f)
    cam.location = (0.1 * f, -5 + 0.05 * f, 1 + 0.02 * f)
    cam.keyframe_insert("location", frame=f)
me = bpy.data.meshes.new("B")
me.from_pydata([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [], [(0, 1, 2)])
scene.collection.objects.link(bpy.data.objects.new("B", me))
report = {}
for f in %r:
    scene.frame_set(f)
    report[f] = [lens.lens, list(cam.matrix_world.translation)]
bpy.ops.export_scene.fbx(filepath=out + "/cam.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False)
json.dump(report, open(out + "/blender.json", "w"))
''' % (FRAMES,)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "cam.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    made = subprocess.run([BLENDER, "-b", "--factory-startup", "-noaudio", "--python", script, "--", folder],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0 or not os.path.exists(os.path.join(folder, "cam.fbx")):
        raise SystemExit("blender failed:\n" + made.stdout[-2000:] + made.stderr[-2000:])
    blender = json.load(open(os.path.join(folder, "blender.json")))
    for fps in (30, 24):
        lines = ["timeline fps %d" % fps, "import %s" % os.path.join(folder, "cam.fbx"), "find name Cam"]
        for frame in FRAMES:
            lines += ["pose all %.9g force" % ((frame - 1) / 24.0), "get Cam focalLength", "world Cam"]
        path = os.path.join(folder, "lens%d.txt" % fps)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        r = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "scene run at %d fps: %s" % (fps, r.stderr[-800:]))
        out = [l for l in r.stdout.splitlines() if not l.startswith(("external", "#", "find"))]
        # Per frame: the focal length, then the 16 numbers of the world matrix.
        values = [l.split() for l in out if len(l.split()) in (1, 16)]
        if len(values) != 2 * len(FRAMES):
            check(False, "at %d fps: %d lines of values: %s" % (fps, len(values), r.stdout[-1500:]))
            continue
        for k, frame in enumerate(FRAMES):
            focal, position = blender[str(frame)]
            ours = float(values[2 * k][0])
            check(abs(ours - focal) < 1e-3, "at %d fps, Blender frame %d: focal length %g, Blender %g" %
                  (fps, frame, ours, focal))
            # Centimetres in the program's Y-up axes: (x, y, z) -> (x, z, -y).
            world = [float(v) for v in values[2 * k + 1]]
            expected = (100 * position[0], 100 * position[2], -100 * position[1])
            check(all(abs(world[12 + i] - expected[i]) < 1e-2 for i in range(3)),
                  "at %d fps, Blender frame %d: position %s, Blender %s" % (fps, frame, world[12:15], expected))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("ok")

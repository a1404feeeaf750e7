#!/usr/bin/python3
"""An imported part animated to a zero scale and back, as Blender 3.4 (background) writes it.

Blender: a cube "Blink" scaled 1 -> 0 -> 1 (1 to frame 7, 0 from frame 11 to 15, 1 again from
frame 19 at 24 frames per second) beside a cube "Steady" that only moves, exported to FBX.

kvtool scene run imports it by reference and poses the scene forwards and backwards: Blink is
hidden exactly while its scale is zero (0.5 s) and shown before and after, both ways, without the
user's hidden flag (0x8) ever being set; a scene saved at the zero stores it unhidden. A part the
user hid stays hidden when its scale returns, and one the user shows while it is at zero shows
once its scale returns. Keys of "Visible" still hide it. kelvane -headless plays the timeline and
renders: the pixels where Blink stands differ from the empty background only at the zero, and a
scene saved at that frame loads with Blink hidden and shows it once the timeline moves on. The
web-viewer package with animations exported at the zero holds Blink as one exported at frame 0 does,
with the same keys (its scale going to zero and back).
Exits 77 (skipped) when blender is not installed.

usage: zero_scale_blender_check.py KVTOOL KELVANE
"""
import json
import os
import struct
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL, KELVANE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BLENDER = shutil.which("blender")
if not BLENDER:
    print("blender is not installed: skipped")
    sys.exit(77)

BLENDER_SCRIPT = r'''
import bpy, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 25
def cube(name, size, x):
    bpy.ops.mesh.primitive_cube_add(size=size, location=(x, 0, 0))
    bpy.context.active_object.name = name
    return bpy.context.active_object
blink, steady = cube("Blink", 2, 0), cube("Steady", 1, 3)
red = bpy.data.materials.new("Red")
red.diffuse_color = (1, 0, 0, 1)
blink.data.materials.append(red)
steady.keyframe_insert("location", frame=1)
steady.location.z = 1
steady.keyframe_insert("location", frame=25)
for f, s in ((1, 1.0), (7, 1.0), (11, 0.0), (15, 0.0), (19, 1.0), (25, 1.0)):
    blink.scale = (s, s, s)
    blink.keyframe_insert("scale", frame=f)
for fc in blink.animation_data.action.fcurves:
    for k in fc.keyframe_points:
        k.interpolation = "LINEAR"
bpy.ops.export_scene.fbx(filepath=out + "/blink.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False)
'''

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def scene_run(folder, name, lines):
    """The values a kvtool scene run prints, without the import's and find's lines."""
    path = os.path.join(folder, name + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(["import blink.fbx", "find name Blink"] + lines) + "\n")
    r = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True, timeout=300)
    check(r.returncode == 0, "%s: exit %d %s" % (name, r.returncode, r.stderr[-800:]))
    return [l for l in r.stdout.splitlines() if not l.startswith(("external", "find", "7 Blink", "read="))]


def hidden_along(times):
    lines = []
    for t in times:
        lines += ["pose all %g force" % t, "get Blink hidden", "get Blink flags"]
    return lines


def check_scene_run(folder):
    # Forwards through the zero and back again: hidden exactly at 0.5 s, the user's flag never set.
    times = (0, 0.25, 0.5, 0.75, 1.0, 0.5, 0.25, 0)
    out = scene_run(folder, "both-ways", hidden_along(times) + ["pose all 0.5 force", "save atzero.qxscene"])
    got = [(out[2 * i], int(out[2 * i + 1], 16) & 0x8) for i in range(len(times))]
    check(got == [("1" if t == 0.5 else "0", 0) for t in times], "hidden and user flag along %s: %s" % (times, got))
    with open(os.path.join(folder, "tree.txt"), "w") as f:
        f.write("load atzero.qxscene\nget Blink flags\n")
    r = subprocess.run([KVTOOL, "scene", "run", os.path.join(folder, "tree.txt")], capture_output=True, text=True)
    flags = r.stdout.split()[-1] if r.returncode == 0 and r.stdout.split() else "?"
    check(flags != "?" and int(flags, 16) & 0x8 == 0, "a scene saved at the zero stores Blink as hidden: %s" % flags)

    # The user hides it before the zero: it stays hidden after. Shown by the user at the zero,
    # it stays hidden until its scale returns.
    out = scene_run(folder, "user", ["pose all 0.25 force", "set Blink hidden 1"] + hidden_along((0.5, 0.75)) +
                    ["set Blink hidden 0", "get Blink hidden"] + hidden_along((0.5,)) +
                    ["set Blink hidden 0", "get Blink hidden"] + hidden_along((0.75,)))
    check(out[0:4] == ["1", "0xD", "1", "0xD"], "hidden by the user across the zero: %s" % out[0:4])
    check(out[4] == "0", "shown by the user away from the zero: %s" % out[4:5])
    check(out[5:8] == ["1", "0x5", "1"], "shown by the user at the zero: %s" % out[5:8])
    check(out[8:10] == ["0", "0x5"], "the scale returns after the user's show: %s" % out[8:10])

    # Keys of "Visible" still act: hidden from frame 20 (0.67 s at 30 frames per second).
    out = scene_run(folder, "keys", ["key Blink Visible 0 1", "key Blink Visible 20 0"] +
                    hidden_along((0.25, 0.5, 0.75, 1.0, 0.25)))
    check(out[0::2] == ["0", "1", "1", "1", "0"], "hidden with keys of Visible: %s" % out)


PLAY = r'''
import orvo, os
os.chdir(%(folder)r)
orvo.getPreferences().importFbxWithMaterials = True
orvo.importModel(os.path.abspath("blink.fbx"))
t = orvo.getTimeline()
orvo.frameObject(orvo.findObject("Blink"))
times = [0.0, 0.25, 0.5, 0.75, 1.0, 0.25, 0.5, 0.75]
state = {"step": 0, "wait": 0, "loaded": False}
def shown():
    return orvo.findObject("Blink").visible
def tick():
    state["wait"] += 1
    if state["wait"] < 4:
        return
    state["wait"] = 0
    i = state["step"]
    if i < len(times):
        if i > 0:
            orvo.renderCamera(os.path.abspath("f%%d.png" %% (i - 1)), 64, 48, 1)
            print("R=" + str([times[i - 1], shown()]), flush=True)
        t.setTime(times[i])
    elif i == len(times):
        orvo.renderCamera(os.path.abspath("f%%d.png" %% (i - 1)), 64, 48, 1)
        print("R=" + str([times[i - 1], shown()]), flush=True)
        t.setTime(0.5)
    else:
        orvo.saveScene(os.path.abspath("played.qxscene"))
        orvo.callbacks.onPeriodicUpdate = None
        orvo.shutdownPlugin()
    state["step"] += 1
orvo.callbacks.onPeriodicUpdate = tick
'''

# The scene saved at the zero, loaded by a new run: hidden there, shown once the timeline moves on.
LOAD = r'''
import orvo, os
orvo.loadScene(os.path.join(%(folder)r, "played.qxscene"))
t = orvo.getTimeline()
state = {"wait": 0}
def tick():
    state["wait"] += 1
    if state["wait"] == 4:
        print("L=" + str([t.currentFrame, orvo.findObject("Blink").visible]), flush=True)
        t.setTime(0.75)
    elif state["wait"] == 8:
        print("L=" + str([t.currentFrame, orvo.findObject("Blink").visible]), flush=True)
        orvo.callbacks.onPeriodicUpdate = None
        orvo.shutdownPlugin()
orvo.callbacks.onPeriodicUpdate = tick
'''


def headless(folder, name, text, tag):
    """The results tagged TAG that kelvane -headless prints running TEXT as the script NAME."""
    with open(os.path.join(folder, name), "w") as f:
        f.write(text % {"folder": folder})
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
    env.update(HOME=folder, XDG_DATA_HOME=os.path.join(folder, "user"))
    r = subprocess.run([KELVANE, "-headless", "-frames", "3000", os.path.join(folder, name)], cwd=folder, env=env,
                       capture_output=True, text=True, timeout=280)
    check(r.returncode == 0, "kelvane -headless %s: exit %d %s" % (name, r.returncode, r.stderr[-800:]))
    return [json.loads(l[2:].replace("True", "true").replace("False", "false"))
            for l in r.stdout.splitlines() if l.startswith(tag)]


def check_played(folder):
    played = headless(folder, "play.py", PLAY, "R=")
    loaded = headless(folder, "load.py", LOAD, "L=")
    if len(played) != 8 or len(loaded) != 2:
        check(False, "kelvane -headless printed %s and %s" % (played, loaded))
        return
    check([v for _, v in played] == [t != 0.5 for t, _ in played], "shown along the timeline: %s" % played)
    images = [np.asarray(Image.open(os.path.join(folder, "f%d.png" % i)).convert("RGB"), np.float64)
              for i in range(len(played))]
    # Blink fills the middle of the view; Steady stands to its side.
    middle = [im[18:30, 26:38].mean(axis=(0, 1)) for im in images]
    zero = [m for (t, _), m in zip(played, middle) if t == 0.5]
    full = [m for (t, _), m in zip(played, middle) if t != 0.5]
    check(all(np.abs(z - zero[0]).max() < 1.0 for z in zero), "the view at the zero: %s" % zero)
    check(all(np.abs(m - full[0]).max() < 1.0 for m in full), "the view at full scale: %s" % full)
    check(np.abs(zero[0] - full[0]).max() > 4.0, "Blink not seen at full scale: %s against %s" % (full[0], zero[0]))
    check(loaded[0] == [15, False], "the scene saved at the zero, loaded: %s" % loaded)
    check(loaded[1] == [22, True], "shown after the load once the scale returns: %s" % loaded)


def package_entries(data):
    """{name: bytes} of a web-viewer package."""
    entries, at = {}, 0
    while at < len(data):
        end = data.index(b"\0", at)
        name = data[at:end].decode()
        at = data.index(b"\0", end + 1) + 1
        stored = struct.unpack_from("<III", data, at)[1]
        entries[name] = data[at + 12:at + 12 + stored]
        at += 12 + stored
    return entries


def check_exports(folder):
    """Exported at frame 0 and at the zero (frame 15): the same elements, Blink among the meshes
    and an exported object with the same keys."""
    seen = {}
    for label, lines in (("start", ["import blink.fbx"]), ("zero", ["import blink.fbx", "pose all 0.5 force"])):
        script = os.path.join(folder, "export-%s.kvs" % label)
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        r = subprocess.run([KVTOOL, "export", "anim-index", script], capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "export anim-index at the %s: exit %d %s" % (label, r.returncode, r.stderr[-800:]))
        index = sorted(l for l in r.stdout.splitlines() if l.startswith(("element ", "elements=")))
        out = os.path.join(folder, "export-%s.qview" % label)
        r = subprocess.run([KVTOOL, "export", "run", script, "--format", "viewer", "-o", out, "--set", "exAni=1",
                            "--thumbnail-frames", "2"], capture_output=True, text=True, timeout=300)
        check(r.returncode == 0 and os.path.exists(out), "viewer export at the %s: exit %d %s" % (label, r.returncode, r.stderr[-800:]))
        if not os.path.exists(out):
            return
        with open(out, "rb") as f:
            entries = package_entries(f.read())
        doc = json.loads(entries["scene.json"])
        meshes = sorted(m["name"] for m in doc.get("meshes", []))
        blink = [o for o in doc["AnimData"]["animations"][0]["animatedObjects"]
                 if o["partName"] == "Blink" and o["sceneObjectType"] == "MeshSO"]
        keys = entries.get(blink[0]["file"]) if len(blink) == 1 else None
        seen[label] = (index, meshes, keys)
    start, zero = seen["start"], seen["zero"]
    check(zero[0] == start[0], "the animation's elements exported at the zero: %s against %s" % (zero[0], start[0]))
    check(zero[1] == start[1] and "Blink" in zero[1], "the meshes exported at the zero: %s against %s" % (zero[1], start[1]))
    check(zero[2] is not None and zero[2] == start[2], "Blink's keys exported at the zero differ or are missing")


with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "make.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    made = subprocess.run([BLENDER, "-b", "--factory-startup", "-noaudio", "--python", script, "--", folder],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0 or not os.path.exists(os.path.join(folder, "blink.fbx")):
        raise SystemExit("blender failed:\n" + made.stdout[-2000:] + made.stderr[-2000:])
    check_scene_run(folder)
    check_exports(folder)
    check_played(folder)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("ok")

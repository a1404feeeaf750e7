#!/usr/bin/python3
"""Plugins reaching the scene through the orvo module: loading, saving and new scenes, model
import, finding, selecting, framing and grouping, the transform, turntable, shadow-catcher and
sub-mesh members, and the program information functions.

Each case writes a script into a fresh folder, runs `kelvane -headless SCRIPT`, and reads the
lines "R=<json>" it printed. Saved scenes are read back with `kvtool scene tree`.

Usage: check_scene_access.py KELVANE KVTOOL"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import numpy
from headlessrun import run_cache_folder  # noqa: E402

problems = []

# Two objects: a unit cube at the origin and a quad pair offset from it.
OBJ = """o cube
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
f 1 2 3 4
f 5 6 7 8
f 1 2 6 5
o offset
v 5 5 5
v 7 5.5 5
v 7 6 5
v 5 6 8.25
f 9 10 11
f 9 11 12
"""


def check(ok, message):
    if not ok:
        problems.append(message)


def obj_vertices(group):
    rows, current = [], None
    for line in OBJ.splitlines():
        if line.startswith("o "):
            current = line[2:]
        elif line.startswith("v ") and (group is None or current == group):
            rows.append([float(x) for x in line.split()[1:]])
    return numpy.array(rows, dtype=numpy.float32)


def png(path, width=4, height=4):
    raw = b"".join(b"\0" + b"\x80\x40\x20\xff" * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Run:
    def __init__(self, kelvane, kvtool, folder):
        self.kelvane, self.kvtool, self.folder = kelvane, kvtool, folder
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
        env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
        self.env = env
        self.obj = self.write("two.obj", OBJ)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    # The script starts in the check's folder (the program itself starts in its own folder).
    def run(self, name, body, frames=5):
        script = self.write(name, "import orvo, json, os, time\nos.chdir(%r)\n" % self.folder +
                            "def out(v):\n    print('R=' + json.dumps(v), flush=True)\n" +
                            "def error(f):\n    try:\n        f()\n        return None\n"
                            "    except Exception as e:\n        return [type(e).__name__, str(e)]\n" + body)
        p = subprocess.run([self.kelvane, "-headless", "-frames", str(frames), script], env=self.env,
                           cwd=self.folder, capture_output=True, text=True, timeout=180)
        results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
        return p, results

    def tree(self, path):
        p = subprocess.run([self.kvtool, "scene", "tree", path], capture_output=True, text=True, timeout=60)
        rows = [l.split(" ", 5) for l in p.stdout.splitlines() if not l.startswith("objects=")]
        return p, rows


def case_edit_and_save(r):
    p, res = r.run("edit.py", """orvo.newScene()
g = orvo.importModel(%r)
out([[o.name, type(o).__name__] for o in orvo.getAllObjects()])
out([o.name for o in [orvo.findObject("*/two/cube"), orvo.findObject("offset"), orvo.findObject("two/cube")] if o])
cube = orvo.findObject("*/two/cube")
cube.name = "box"
a = orvo.TransformObject(); a.name = "A"
b = orvo.TransformObject(); b.name = "B"
b.parent = a
a.parent = b                      # refused: B is A's child
sub = cube.getChildren()[0]
sub.parent = a                    # refused: a sub-mesh keeps its parent
group = orvo.groupObjects([a, b, sub])  # the sub-mesh stays in its mesh
out([group.name, group.parent.name, a.parent.name, b.parent.name, sub.parent.name])
orvo.saveScene("saved")
out([os.path.exists("saved.qxscene"), orvo.getScenePath()])
""" % r.obj)
    check(p.returncode == 0 and len(res) == 4, f"edit: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 4:
        return
    names = res[0]
    check(names[0] == ["Scene", "SceneObject"], f"root first {names[:1]}")
    check(["two", "ExternalObject"] in names or ["two", "TransformObject"] in names, f"imported group {names}")
    check(["cube", "MeshObject"] in names and ["offset", "MeshObject"] in names and
          names.count(["Default", "SubMeshObject"]) == 2, f"objects by class {names}")
    check(res[1] == ["cube", "offset"], f"findObject paths {res[1]}")
    # A sub-mesh grouped away from its mesh left the mesh empty (the model vanished, and the
    # saved scene reopened with a sub-mesh outside any mesh).
    check(res[2] == ["Group", "Scene", "Group", "A", "box"], f"group of a parent, its child and a sub-mesh {res[2]}")
    check("cannot parent an object to one of its children" in p.stdout, "no refusal for a child parent")
    check("object does not permit reparenting" in p.stdout, "no refusal for a fixed parent")
    saved = os.path.join(r.folder, "saved.qxscene")
    check(res[3] == [True, saved], f"save path {res[3]}")
    _, rows = r.tree(saved)
    by_name = {row[5]: row for row in rows if len(row) == 6}
    check("box" in by_name and "cube" not in by_name, f"rename not saved {sorted(by_name)}")
    check([row[0] for row in rows if len(row) == 6 and row[5] in ("Group", "A", "B")] == ["1", "2", "3"],
          f"saved hierarchy {rows}")


def case_import_undo_steps(r):
    # Each importModel is an undo step of its own, after one for what the script changed before
    # it; one undo takes back the last import only. The -commands run after the script.
    script = r.write("imports.py", """import orvo
orvo.LightObject().name = "PyLight"
orvo.importModel(%r)
orvo.importModel(%r)
print('R="imported"', flush=True)
""" % (r.obj, r.obj))
    commands = r.write("undo.txt", "pass\npass\ncommit\nhistory\nundo\ntree\nquit\n")
    p = subprocess.run([r.kelvane, "-headless", "-commands", commands, script], env=r.env, cwd=r.folder,
                       capture_output=True, text=True, timeout=180)
    steps = [l.split(" ", 2)[2] for l in p.stdout.splitlines() if l.startswith("step ")]
    check(p.returncode == 0 and steps == ["Initial State", "Python Action", "Import Model: two", "Import Model: two 1"],
          f"import steps: exit {p.returncode} {steps} {p.stdout[-600:]}")
    names = [l.split(" ", 5)[5] for l in p.stdout.splitlines() if l.count(" ") >= 5 and l[:1].isdigit()]
    check("PyLight" in names and "two" in names and "two 1" not in names, f"one undo after two imports {names}")


def case_errors(r):
    p, res = r.run("errors.py", """orvo.callbacks.onSceneLoaded = lambda: out("loaded")
o = orvo.TransformObject()
out([error(lambda: orvo.loadScene("nope")), os.getcwd()])
orvo.newScene()
out([error(lambda: orvo.saveScene("")), error(lambda: orvo.importModel("")), error(lambda: o.name),
     error(lambda: delattr(orvo.TransformObject(), "name")), error(lambda: orvo.importModel("broken.obj"))])
out([x.name for x in orvo.getSelectedObjects()])
""")
    check(p.returncode == 0 and len(res) >= 3, f"errors: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 3:
        return
    load = [r_ for r_ in res if isinstance(r_, list) and len(r_) == 2 and isinstance(r_[1], str)]
    first = load[0] if load else [None, ""]
    cwd = first[1]
    check(first[0] == ["FileNotFoundError", f"File {cwd}/nope.qxscene not found"], f"loadScene error {first}")
    rest = next((x for x in res if isinstance(x, list) and len(x) == 5), None)
    check(rest is not None, f"no error row {res}")
    if rest:
        check(rest[0] == ["RuntimeError", "no file path specified, and current scene does not have a file path"],
              f"saveScene('') {rest[0]}")
        check(rest[1] == ["FileNotFoundError", "no model files specified for import"], f"importModel('') {rest[1]}")
        check(rest[2] == ["ReferenceError", "The Scene Object doesn't exist anymore"], f"dead wrapper {rest[2]}")
        check(rest[3] == ["TypeError", "Cannot delete the attribute"], f"delete name {rest[3]}")
        check(rest[4] == ["FileNotFoundError", f"Modelfile {cwd}/broken.obj not found"], f"missing model {rest[4]}")
    check(res.count("loaded") == 1, f"onSceneLoaded runs {res.count('loaded')}")
    # Each raised error is also in the log with its text.
    for text in ("no model files specified for import", "no file path specified"):
        check(text in p.stdout, f"not logged: {text}")


def case_transforms(r):
    png(os.path.join(r.folder, "fade.png"))
    p, res = r.run("transforms.py", """orvo.newScene()
orvo.importModel(%r)
t = orvo.TransformObject()
t.position = [1, 2, 3]
out([t.position, [type(x).__name__ for x in t.position], orvo.TransformObject().rotation,
     error(lambda: setattr(t, "scale", [1, 2])), t.scale])
m = orvo.findObject("offset")
before = m.getBounds()
m.centerPivot()
out([m.pivot, m.position, before, m.getBounds()])
c = orvo.ShadowCatcherObject()
seen = []
for v in ["alpha", "x", "", "b", "Green"]:
    c.textureChannel = v
    seen.append(c.textureChannel)
c.invertRoughness = True
inv = c.invertRoughness
c.invertRoughness = 0
c.fadeTexturePath = "fade.png"
kept = c.fadeTexturePath
c.fadeTexturePath = "missing.png"
out([seen, inv, c.invertRoughness, kept, c.fadeTexturePath, error(lambda: setattr(c, "skyShadow", 1)), c.name])
tt = orvo.PyTurntableObject()
tt.spinRate = 90
out([tt.name, tt.spinRate, error(lambda: setattr(tt, "enabled", 0)), type(tt.parent).__name__])
s = orvo.findObject("*/two/cube").getChildren()[0]
before = [s.startIndex, s.indexCount]
s.startIndex = 10
start = s.startIndex
s.indexCount = 6
out([type(s).__name__, before, start, s.indexCount, error(lambda: setattr(s, "material", None)),
     s.material is not None])
far = [3e38, 3e38, 3e38, 3.2e38, 3e38, 3e38, 3e38, 3.2e38, 3e38]
a, b = orvo.MeshObject(), orvo.MeshObject()
a.mesh, b.mesh = orvo.Mesh([0, 1, 2], far), orvo.Mesh([0, 1, 2], far)
b.scale = [10, 10, 10]                # its bounds, and the place about their centre, are past the float range
a.centerPivot()
b.centerPivot()
out([a.pivot, a.position, b.pivot, b.position])
""" % r.obj)
    check(p.returncode == 0 and len(res) == 6, f"transforms: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 6:
        return
    check(res[0][:3] == [[1.0, 2.0, 3.0], ["float"] * 3, [0.0, 0.0, 0.0]], f"position and rotation {res[0]}")
    check(res[0][3] == ["TypeError", "The attribute value must be a list of 3 floats"] and res[0][4] == [1.0] * 3,
          f"refused vector {res[0][3:]}")
    pivot, position, before, after = res[1]
    v = obj_vertices("offset")
    centre = (v.min(axis=0) + v.max(axis=0)) / 2
    check(numpy.allclose(pivot, centre, atol=1e-5), f"pivot {pivot} centre {centre}")
    check(numpy.allclose(before, after, atol=1e-5) and numpy.allclose(before, [v.min(axis=0), v.max(axis=0)],
                                                                     atol=1e-5), f"bounds moved {before} {after}")
    check(numpy.allclose(position, centre, atol=1e-5), f"position absorbs the pivot {position}")
    # Corners near the float range: the centre is found, or the pivot stays (both went to NaN).
    centre = [3.1e38, 3.1e38, 3e38]
    check(numpy.allclose(res[5][0], centre, rtol=1e-6) and numpy.allclose(res[5][1], centre, rtol=1e-6) and
          res[5][2:] == [[0.0] * 3, [0.0] * 3] and "the centre of its bounds is out of reach" in p.stdout,
          f"pivots of far and huge meshes {res[5]}")
    seen, inv, cleared, kept, still, bool_error, name = res[2]
    check(seen == ["A", "R", "R", "B", "G"], f"channels {seen}")
    check(inv == 1.0 and cleared == 0.0 and isinstance(inv, float), f"invertRoughness {inv} {cleared}")
    check(kept.endswith("fade.png") and still == kept, f"texture path {kept!r} {still!r}")
    check(bool_error == ["TypeError", "The attribute value must be a boolean"] and name == "Shadow Catcher",
          f"catcher bool {bool_error} {name}")
    check(res[3] == ["Turntable", 90.0, ["TypeError", "The attribute value must be a boolean"], "SceneObject"],
          f"turntable {res[3]}")
    check(res[4] == ["SubMeshObject", [0, 18], 10, 6, ["TypeError", "The attribute value must be a Material"], True],
          f"sub-mesh {res[4]}")


def case_not_finite(r):
    # A transform part or spin rate given NaN or an infinity is refused and keeps its value, so the
    # saved scene reads back with the object where it was.
    p, res = r.run("notfinite.py", """orvo.newScene()
t = orvo.TransformObject()
t.name = "T"
t.position, t.rotation, t.scale, t.pivot = [1, 2, 3], [10, 20, 30], [2, 2, 2], [0.5, 0, 0]
tt = orvo.PyTurntableObject()
tt.spinRate = 45
bad = [float("nan"), float("inf"), -float("inf")]
out([[error(lambda: setattr(t, k, [0, v, 0])) for k in ("position", "rotation", "scale", "pivot") for v in bad],
     [error(lambda: setattr(tt, "spinRate", v)) for v in bad]])
out([t.position, t.rotation, t.scale, t.pivot, tt.spinRate])
orvo.saveScene("notfinite")
""")
    p2, back = r.run("notfinite_back.py", """orvo.loadScene("notfinite")
t = orvo.findObject("T")
out([t.position, t.rotation, t.scale, t.pivot])
""")
    check(p.returncode == 0 and len(res) == 2, f"not finite: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 2:
        return
    finite = ["ValueError", "The attribute value must be a finite number"]
    check(res[0] == [[finite] * 12, [finite] * 3], f"refusals {res[0]}")
    kept = [[1.0, 2.0, 3.0], [10.0, 20.0, 30.0], [2.0, 2.0, 2.0], [0.5, 0.0, 0.0]]
    check(numpy.allclose(res[1][:4], kept, atol=1e-5) and res[1][4] == 45.0, f"values kept {res[1]}")
    check(p2.returncode == 0 and len(back) == 1 and numpy.allclose(back[0], kept, atol=1e-4),
          f"read back {back} {p2.stdout[-400:]}")


def case_selection_and_bounds(r):
    p, res = r.run("select.py", """orvo.newScene()
out(orvo.getSceneBounds())
orvo.importModel(%r)
a, b = orvo.findObject("cube"), orvo.findObject("offset")
out([error(lambda: orvo.setSelectedObjects([a, 5])), [o.name for o in orvo.getSelectedObjects()]])
out([orvo.setSelectedObjects([]), [o.name for o in orvo.getSelectedObjects()]])
out([orvo.setSelectedObjects([b, a]), [o.name for o in orvo.getSelectedObjects()], orvo.getSelectedObject().name])
out(orvo.getSceneBounds())
cam = orvo.findObject("Main Camera")
cam.position = [0, 0, 400]        # far off: the import framed the meshes already
before = cam.position
out([orvo.frameScene(), before, cam.position])
b.visible = False                 # only hidden parts: the second pass frames them
cam.position = [0, 0, 400]
orvo.frameObject(b)
hidden = cam.position
cam.locked = True
after = cam.position
orvo.frameObject(a)
out([cam.position == after, hidden])
cam.locked = False
cam.position = [0, 0, 400]
huge = orvo.MeshObject()       # finite corners whose diagonal is past the float range
huge.mesh = orvo.Mesh([0, 1, 2], [0.0, 0.0, 0.0, 3e38, 0.0, 0.0, 0.0, 3e38, 0.0])
orvo.frameObject(huge)
out(cam.position)
group = orvo.groupObjects([a])
orvo.setSelectedObjects([b, group, a])
group.destroy()
out([[o.name for o in orvo.getSelectedObjects()], orvo.getSelectedObject().name])
""" % r.obj)
    check(p.returncode == 0 and len(res) == 9, f"select: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 9:
        return
    # Objects a script deletes leave the selection (it handed them out, and raised on them).
    check(res[8] == [["offset"], "offset"], f"selection after destroy {res[8]}")
    inf = float("inf")
    check(res[0] == [[inf] * 3, [-inf] * 3], f"empty scene bounds {res[0]}")
    check(res[1] == [["TypeError", "setSelectedObjects must recieve an array of objects that inherit "
                                   "`orvo.SceneObject`."], ["cube"]], f"bad item {res[1]}")
    check(res[2] == [False, ["cube"]], f"empty list {res[2]}")
    check(res[3] == [True, ["offset", "cube"], "offset"], f"order {res[3]}")
    v = obj_vertices(None)
    check(numpy.allclose(res[4], [v.min(axis=0), v.max(axis=0)], atol=1e-5), f"scene bounds {res[4]}")
    framed, before, after = res[5]
    # Moved along its view direction (here -Z) towards the box, which stays in front of it.
    check(framed is None and after[2] < before[2] and after[2] > v.max(axis=0)[2],
          f"frameScene did not move the camera {res[5]}")
    check(res[6][1][2] < 400 and numpy.allclose(res[6][1][:2], [6.0, 5.5], atol=1e-4),
          f"frameObject of a hidden object {res[6]}")
    check(res[6][0] is True and "nothing framed: no active unlocked camera" in p.stdout, f"locked camera {res[6]}")
    # Bounds too large to frame leave the camera where it was (it went to NaN, and reopened at the origin).
    check(res[7] == [0.0, 0.0, 400.0] and "nothing framed: the bounds are too large to frame" in p.stdout,
          f"framing bounds past the float range {res[7]}")


def case_program_information(r):
    png(os.path.join(r.folder, "only.png"))
    p, res = r.run("info.py", """t1, t2 = orvo.getTimeline(), orvo.getTimeline()
out([orvo.getKelvaneVersion(), orvo.getGraphicsAdapterName(), orvo.getTraceBackendType(), orvo.getPluginPath(),
     t1 is not t2, type(t1).__name__, type(orvo.getLibrary()).__name__, type(orvo.getPreferences()).__name__])
c = orvo.ShadowCatcherObject()
c.fadeTexturePath = "only.png"
out(c.fadeTexturePath)
orvo.Material("Brick")
orvo.freeUnusedResources()
print("--- deleted ---", flush=True)
c.destroy()
orvo.freeUnusedResources()
orvo.saveScene("materials")
orvo.newScene()
orvo.loadScene("materials")
out(sorted(m.name for m in orvo.getAllMaterials()))
""")
    check(p.returncode == 0 and len(res) == 3, f"info: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 3:
        return
    summary = subprocess.run(["vulkaninfo", "--summary"], capture_output=True, text=True).stdout
    names = [l.split("=", 1)[1].strip() for l in summary.splitlines() if "deviceName" in l]
    info = res[0]
    check(info[0] == 4064 and info[2] == "Generic", f"version and backend {info}")
    check(not names or info[1] in names, f"adapter {info[1]} not in {names}")
    check(info[3] == os.path.join(r.folder, "info.py"), f"plugin path {info[3]}")
    check(info[4:] == [True, "Timeline", "Library", "Preferences"], f"singletons {info[4:]}")
    texture = res[1]
    head, _, tail = p.stdout.partition("--- deleted ---")
    check(f"evicting resource: {texture}" not in head, "a texture in use was evicted")
    check(texture.endswith("only.png") and f"evicting resource: {texture}" in tail, f"not evicted: {texture}")
    # Materials no object uses are the scene's all the same (the Materials window keeps each):
    # without that window they were evicted, and the saved scene had lost them, "Default" too.
    check(res[2] == ["Brick", "Default"] and "evicting resource: Brick" not in p.stdout,
          f"unused materials after freeUnusedResources and a save {res[2]}")


def case_hostile(r):
    p, res = r.run("save.py", "orvo.importModel(%r)\norvo.saveScene('good')\n" % r.obj)
    good = open(os.path.join(r.folder, "good.qxscene"), "rb").read()
    with open(os.path.join(r.folder, "cut.qxscene"), "wb") as f:
        f.write(good[:len(good) // 2])
    with open(os.path.join(r.folder, "junk.qxscene"), "wb") as f:
        f.write(bytes((i * 151 + 7) % 256 for i in range(4096)))
    p, res = r.run("hostile.py", """orvo.newScene()
clean = [o.name for o in orvo.getAllObjects()]
for name in ["cut", "junk.qxscene"]:
    orvo.importModel(%r)
    o = orvo.findObject("cube")
    before = [x.name for x in orvo.getAllObjects()]
    e = error(lambda: orvo.loadScene(name))
    base = name if name.endswith(".qxscene") else name + ".qxscene"
    out([e[0], e[1].startswith("File " + os.path.join(os.getcwd(), base) + " could not be loaded: "),
         [x.name for x in orvo.getAllObjects()] == before != clean, (error(lambda: o.name) or [None])[0], e[1]])
start = time.monotonic()
found = orvo.findObject("/".join(["*"] * 100000))
out([found is None, time.monotonic() - start < 2.0, orvo.findObject("/".join(["*"] * 300)) is None])
""" % r.obj)
    check(p.returncode == 0 and len(res) == 3, f"hostile: exit {p.returncode} {res} {p.stdout[-800:]}")
    # The file is refused and the open scene stays: untouched for a file that is no scene at all
    # (its objects still reachable), read back as after an undo for one cut short (new objects).
    # The error gives the reason the load logged: the file is there, it is not "not found".
    for row, held, reason in zip(res[:2], ["ReferenceError", None], ["damaged scene stream: ", "cannot find scene file header"]):
        check(row[0] == "FileNotFoundError" and all(row[1:3]) and row[3] == held and reason in row[4],
              f"hostile load {row}")
    if len(res) == 3:
        check(res[2] == [True, True, True], f"long path {res[2]}")


def case_file_failures(r):
    os.mkdir(os.path.join(r.folder, "folder.obj"))
    with open(os.path.join(r.folder, "junk.fbx"), "wb") as f:
        f.write(bytes((i * 73 + 1) % 256 for i in range(3000)))
    r.write("faceless.obj", "v 1 2\nf 9 9 9\nxyz\n")
    r.write("nan.obj", "v 0 0 0\nv 1 0 0\nv 0 nan 0\nf 1 2 3\n")
    p, res = r.run("files.py", """orvo.importModel(%r)
orvo.saveScene("first.qxscene")
orvo.loadScene("first", True)     # nothing missing: a plain load
out([orvo.getScenePath(), orvo.getSceneUnitScale()])
count = len(orvo.getAllObjects())
out([error(lambda: orvo.importModel(m)) for m in ["folder.obj", "junk.fbx", "faceless.obj", "nan.obj"]] +
    [len(orvo.getAllObjects()) == count])
os.mkdir("shots")
out([error(lambda: orvo.saveScene("no/such/folder/x")), error(lambda: orvo.saveScene("")),
     error(lambda: orvo.saveScene("shots/")), os.listdir("shots")])
""" % r.obj)
    check(p.returncode == 0 and len(res) == 3, f"files: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 3:
        return
    first = os.path.join(r.folder, "first.qxscene")
    # The default scene is in centimetres: the float32 nearest 0.01, widened.
    check(res[0] == [first, float(numpy.float32(0.01))], f"path and unit {res[0]}")
    # A file that is there but cannot be imported is not reported as missing: the text carries
    # the reason the import logged.
    reasons = {"faceless.obj": "nothing could be imported from {}",
               "nan.obj": "OBJ file {} holds positions that are not finite numbers"}
    for name, got in zip(["folder.obj", "junk.fbx", "faceless.obj", "nan.obj"], res[1]):
        path = os.path.join(r.folder, name)
        lead = f"Modelfile {path} could not be imported: "
        ok = got[0] == "FileNotFoundError" and got[1].startswith(lead) and len(got[1]) > len(lead)
        if name in reasons:
            ok = ok and got[1] == lead + reasons[name].format(path)
        check(ok, f"{name}: {got}")
    check(res[1][4] is True, "a failed import added objects")
    # A folder is no scene file: no hidden "shots/.qxscene".
    check(res[2] == [["RuntimeError", "unable to save scene"], None, ["RuntimeError", "unable to save scene"], []],
          f"save failures {res[2]}")
    check("the path names a folder, not a file" in p.stdout, "the folder save's reason is not in the log")
    check("unable to save scene" in p.stdout, "save failure not logged")
    # The plugin's save and load leave the user's recent files alone.
    recent = os.path.join(r.folder, "user", "Pellivar Kelvane 4", "recent.txt")
    listed = open(recent).read() if os.path.exists(recent) else ""
    check("first.qxscene" not in listed, f"plugin files in recent.txt: {listed!r}")


def case_duplicate_of_animated_model(r):
    # A duplicate of a skinned model takes the pose of the time the timeline stands at, as the
    # model it copies shows, before the timeline moves again.
    rig = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "fbx", "blender_rig_anim.fbx")
    p, res = r.run("duplicate.py", """orvo.newScene()
orvo.importModel(%r)
model = [o for o in orvo.getAllObjects() if type(o).__name__ == "ExternalObject"][0]
orvo.getTimeline().setTime(0.5)
ticks = [0]
def tick():
    ticks[0] += 1
    if ticks[0] == 3:
        copy = model.duplicate("Twin")
        out([[o.parent.name, o.getBounds()] for o in orvo.getAllObjects() if o.name == "Tube"])
        orvo.callbacks.onPeriodicUpdate = None
        orvo.shutdownPlugin()
orvo.callbacks.onPeriodicUpdate = tick
""" % rig, frames=3000)
    check(p.returncode == 0 and len(res) == 1, f"duplicate of a model: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) == 1 and len(res[0]) == 2:
        (model, posed), (copy, twin) = res[0]
        check(model != copy and twin == posed, f"the duplicate's mesh {twin} where the model's is posed at {posed}")


def main():
    kelvane, kvtool = (os.path.abspath(a) for a in sys.argv[1:3])
    for case in [case_edit_and_save, case_errors, case_transforms, case_selection_and_bounds,
                 case_program_information, case_hostile, case_file_failures, case_not_finite,
                 case_import_undo_steps, case_duplicate_of_animated_model]:
        with tempfile.TemporaryDirectory() as folder:
            case(Run(kelvane, kvtool, os.path.realpath(folder)))
    for problem in problems:
        print("FAIL:", problem)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

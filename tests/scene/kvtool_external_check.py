#!/usr/bin/env python3
"""kvtool scene run with external model objects (models kept by reference).

obj (default): an OBJ of two objects written here is imported by reference and edited (one
child moved, a sub-mesh's material changed, the other child hidden); rewriting the file and
reloadIfChanged brings the new geometry with the edits carried over, the moved child's
transform replaced or (replaceTransforms 0) kept, and an object gone from the file gone.
Auto-reload off, touching an unchanged file, children of one name, the undo step "Reload NAME",
save/load of the "ExternSO" block (read back by the check's own block reader), the legacy
"unitfckd" rule of older files patched here, and reloads of a deleted and of a garbage file.

fbx: an FBX with an action written by Blender 3.4 (background) imported by reference has its
clip in the set; scaling by 2 doubles the set's scale; custom ranges survive save and load.
Exits 77 (skipped) when blender is not installed.

usage: kvtool_external_check.py KVTOOL [obj|fbx]   (run from the source folder)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from storedblocks import block, find_block, read_blocks  # noqa: E402

KVTOOL = sys.argv[1]
MODE = sys.argv[2] if len(sys.argv) > 2 else "obj"
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvexternal")


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = subprocess.run([KVTOOL, "scene", "run", path, "--validate"], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stdout[-2000:] + result.stderr[-3000:])
    return result.stdout.splitlines(), result.stderr


def tmp(name):
    return os.path.join(TMP, name)


def write_obj(name, objects):
    """objects: (object name, material, x offset) each one triangle; returns the path."""
    lines, base = [], 0
    for obj, material, x in objects:
        lines += ["o " + obj, "v %g 0 0" % x, "v %g 0 0" % (x + 1), "v %g 1 0" % x, "usemtl " + material,
                  "f %d %d %d" % (base + 1, base + 2, base + 3)]
        base += 3
    with open(tmp(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return tmp(name)


def bump_mtime(path, seconds=5):
    """A later modification time than the last load saw, whatever the file system's resolution."""
    st = os.stat(path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + seconds * 1_000_000_000))


def tree(lines):
    """The tree command's rows below the external model: (depth, code, flags, hidden, name)."""
    out = []
    for line in lines:
        parts = line.split(" ", 5)
        if len(parts) == 6 and parts[0].isdigit():
            out.append((int(parts[0]), parts[1], int(parts[3], 16), int(parts[4]), parts[5]))
    return out


EXT = "Scene/model"
EDITS = ["set %s/Box translation 5 6 7" % EXT,
         "set %s/Box/matA material Painted" % EXT,
         "call setHidden %s/Plane 1 1" % EXT]


def field(lines, prefix):
    """The value after PREFIX= in the last line that has it."""
    for line in reversed(lines):
        for word in line.split():
            if word.startswith(prefix + "="):
                return word[len(prefix) + 1:]
    return None


def check_reload_carries_edits(replace):
    """Import, edit and save; the file is rewritten (Box moved to 10 with a second triangle,
    Gone removed) and the scene reloaded from its file."""
    path = write_obj("model.obj", [("Box", "matA", 0), ("Plane", "matB", 3), ("Gone", "matC", 6)])
    first, _ = run(["import model.obj", "tree"] + EDITS + ([] if replace else ["set %s replaceTransforms 0" % EXT]) +
                   ["get %s outOfDate" % EXT, "call reloadIfChanged %s" % EXT, "save edited.qxscene"])
    check(first[0] == "external model ok=1 children=3", first[0])
    names = [(d, c, n) for d, c, _, _, n in tree(first) if c not in ("DOCO", "RNDO", "CAMO", "SKYO")]
    check(names == [(1, "EXTO", "model"), (2, "MSHO", "Box"), (3, "SMHO", "matA"), (2, "MSHO", "Plane"),
                    (3, "SMHO", "matB"), (2, "MSHO", "Gone"), (3, "SMHO", "matC")], names)
    check(first[-2:] == ["0", "reloaded=0"], "a file just loaded is neither out of date nor reloaded: %s" % first[-2:])

    with open(path, "w") as f:
        f.write("o Box\nv 10 0 0\nv 11 0 0\nv 10 1 0\nv 11 1 0\nusemtl matA\nf 1 2 3\nf 2 4 3\n"
                "o Plane\nv 3 0 0\nv 4 0 0\nv 3 1 0\nusemtl matB\nf 5 6 7\n")
    bump_mtime(path)
    lines, _ = run(["load edited.qxscene", "get %s outOfDate" % EXT, "call reloadIfChanged %s" % EXT, "tree",
                    "get %s/Box translation" % EXT, "get %s/Box/matA material" % EXT, "get %s/Box mesh" % EXT,
                    "get %s/Plane hidden" % EXT, "get %s/Plane/matB material" % EXT, "get %s outOfDate" % EXT])
    check(lines[1:3] == ["1", "reloaded=1"], "a newer file is out of date and reloads: %s" % lines[1:3])
    below = [(c, h, n) for d, c, _, h, n in tree(lines) if d >= 2]
    check(below == [("MSHO", 0, "Box"), ("SMHO", 0, "matA"), ("MSHO", 1, "Plane"), ("SMHO", 1, "matB")],
          "Gone is gone, Plane still hidden: %s" % below)
    translation, material, mesh, hidden, other, late = lines[-6:]
    check(translation == ("0 0 0" if replace else "5 6 7"), "Box translation (replace=%d): %s" % (replace, translation))
    check(material == "Painted", "the sub-mesh's material is carried over: " + material)
    check(field([mesh], "indices") == "6", "the new geometry (two triangles): " + mesh)
    check(hidden == "1", "the hidden flag is carried over")
    check(other != "Painted", "an unedited sub-mesh keeps the file's material: " + other)
    check(late == "0", "after the reload the file is no longer out of date")


def check_auto_reload_and_touch():
    path = write_obj("auto.obj", [("A", "m", 0), ("B", "m", 2)])
    lines, _ = run(["import auto.obj", "get Scene/auto modificationTime", "set Scene/auto autoReload 0",
                    "save off.qxscene", "set Scene/auto autoReload 1", "save on.qxscene"])
    check(int(lines[1]) == os.stat(path).st_mtime_ns,
          "modificationTime is the file's time in nanoseconds: %s %d" % (lines[1], os.stat(path).st_mtime_ns))
    bump_mtime(path)  # touched: newer, contents unchanged
    off, _ = run(["load off.qxscene", "get Scene/auto outOfDate", "call reloadIfChanged Scene/auto"])
    check(off[1:] == ["0", "reloaded=0"], "auto-reload off: %s" % off[1:])
    on, _ = run(["load on.qxscene", "get Scene/auto outOfDate", "call reloadIfChanged Scene/auto",
                 "get Scene/auto modificationTime"])
    check(on[1:3] == ["1", "reloaded=1"], "a touched file reloads with auto-reload on: %s" % on[1:3])
    check(int(on[3]) == os.stat(path).st_mtime_ns, "the reload records the new time")


def check_undo():
    """The reload is one undo step named "Reload NAME"; undo brings the earlier children back."""
    write_obj("steps.obj", [("A", "m", 0), ("B", "m", 2)])
    lines, _ = run(["import steps.obj", "push Import", "tree", "call reload Scene/steps", "push", "entries main",
                    "tree", "undo", "tree"])
    check(lines[2 + 10] == "reloaded=1 children=2" if len(lines) > 12 else False, "the reload ran: %s" % lines)
    entries = [line.split("\t")[1] for line in lines if line.count("\t") == 3]
    check(entries == ["Initial State", "Import", "Reload steps"], "the undo steps: %s" % entries)
    trees, current = [], []
    for line in lines:
        if line.split(" ", 1)[0].isdigit() and len(line.split(" ")) >= 6:
            current.append(line)
        elif current:
            trees.append(current)
            current = []
    if current:
        trees.append(current)
    check(len(trees) == 3 and trees[1] != trees[0], "the reload made new children: %s" % trees)
    check(len(trees) == 3 and trees[2] == trees[0], "undo restores the earlier children: %s" % trees)


def check_block_and_legacy_units():
    path = write_obj("stored.obj", [("A", "m", 0)])
    lines, _ = run(["import stored.obj", "set Scene/stored autoReload 0", "set Scene/stored fullScene 1",
                    "set Scene/stored importLights 0", "get Scene/stored modificationTime", "save stored.qxscene",
                    "load stored.qxscene", "get Scene/stored path", "get Scene/stored autoReload",
                    "get Scene/stored fullScene", "get Scene/stored importLights", "get Scene/stored importMeshes",
                    "get Scene/stored modificationTime", "get Scene/stored unitsChecked"])
    # The model lies beside the scene: its path is stored relative to the scene's folder.
    check(lines[-7:] == ["stored.obj", "0", "1", "0", "1", lines[1], "1"],
          "save and load keep the fields: %s" % lines[-7:])
    data = open(tmp("stored.qxscene"), "rb").read()
    ext = find_block(data, "ExternSO")
    check(ext is not None and ext.order == ["path", "reload", "repxfrms", "rlmesh", "rtreload", "rllight", "rlcam",
                                            "rlmat", "fullscen", "modt", "hasAnims", "unitfckd"],
          "ExternSO fields: %s" % (ext.order if ext else None))
    named = ext.named
    check(struct.unpack("<I", named["path"][:4])[0] == len("stored.obj") and named["path"][4:] == b"stored.obj",
          "path as a counted string: %r" % named["path"])
    check(struct.unpack("<q", named["modt"])[0] == int(lines[1]) and named["hasAnims"] == b"\0",
          "modt and hasAnims")

    # Older files: no "unitfckd"; versions 2500 to 3032 used the legacy units.
    def patched(version, name):
        out = b""
        for b in read_blocks(data):
            raw = data[b.start:b.end]
            if b.name == "SHeader":
                raw = block("SHeader", [(n, struct.pack("<i", version) if n == "appVers" else v) for n, v in b.fields])
            elif b.name == "ExternSO":
                raw = block("ExternSO", [(n, v) for n, v in b.fields if n != "unitfckd"])
            out += raw
        open(tmp(name), "wb").write(out)
        return name

    for version, expected in [(3000, "0"), (3032, "0"), (3040, "1"), (2400, "1")]:
        got, _ = run(["load " + patched(version, "v%d.qxscene" % version), "get Scene/stored unitsChecked"])
        check(got[-1] == expected, "version %d without unitfckd: unitsChecked=%s" % (version, got[-1]))


def check_moved_scene():
    """A model below the scene's folder is stored relative to it, one on another tree absolute;
    the scene moved with its models finds them again."""
    os.makedirs(tmp("proj/models"))
    write_obj("proj/models/near.obj", [("A", "m", 0)])
    far_folder = tempfile.mkdtemp(prefix="kvexternalfar")
    far = os.path.join(far_folder, "far.obj")
    shutil.copy(write_obj("far.obj", [("B", "m", 0)]), far)
    run(["import proj/models/near.obj", "import " + far, "save proj/moved.qxscene"])
    stored = [b.named["path"][4:].decode() for b in read_blocks(open(tmp("proj/moved.qxscene"), "rb").read())
              if b.name == "ExternSO"]
    check(stored == ["models/near.obj", far], "stored model paths: %s" % stored)
    # The editor's save stores it alike.
    gui = tmp("editorsave.kvs")
    with open(gui, "w") as f:
        f.write("main 800 600\nshow scene\npass\nscenecmd import %s\npass\nscene save %s\n"
                % (tmp("proj/models/near.obj"), tmp("proj/editor.qxscene")))
    r = subprocess.run([KVTOOL, "gui", "run", gui], capture_output=True, text=True)
    stored = [b.named["path"][4:].decode() for b in read_blocks(open(tmp("proj/editor.qxscene"), "rb").read())
              if b.name == "ExternSO"] if r.returncode == 0 else r.stderr[-500:]
    check(stored == ["models/near.obj"], "the editor's stored model path: %s" % stored)
    shutil.move(tmp("proj"), tmp("elsewhere"))
    lines, err = run(["load elsewhere/moved.qxscene", "call reload Scene/near", "call reload Scene/far"])
    check(lines[1:] == ["reloaded=1 children=1", "reloaded=1 children=1"] and "cannot find" not in err,
          "the moved scene's models: %s %s" % (lines, err[-500:]))
    shutil.rmtree(far_folder, ignore_errors=True)


def check_failed_reloads():
    path = write_obj("lost.obj", [("A", "m", 0), ("B", "m", 2)])
    run(["import lost.obj", "set Scene/lost/A translation 1 2 3", "save lost.qxscene"])
    os.remove(path)
    lines, err = run(["load lost.qxscene", "call reload Scene/lost", "tree", "get Scene/lost/A translation"])
    check("Skipping reload - cannot open external model file '%s'" % path in err, "deleted file: " + err[-500:])
    check(lines[1] == "reloaded=0 children=2" and lines[-1] == "1 2 3", "a deleted file changes nothing: %s" % lines)
    with open(path, "wb") as f:
        f.write(bytes(range(256)) * 16)
    bump_mtime(path)
    lines, err = run(["load lost.qxscene", "call reloadIfChanged Scene/lost", "call reload Scene/lost",
                      "get Scene/lost/A translation", "find name B"])
    check("Skipping reload - cannot load external model file '%s'" % path in err, "garbage file: " + err[-800:])
    check(lines[1:3] == ["reloaded=0", "reloaded=0 children=2"] and lines[3] == "1 2 3" and lines[4] != "none",
          "a garbage file keeps the old children: %s" % lines)
    lines, _ = run(["import lost.obj"])
    check(lines == ["external lost ok=0 children=0"], "importing garbage: %s" % lines)


def check_alembic_binding():
    """An animated Alembic archive read back from a scene binds its vertex caches to the archive
    again; with the archive gone the scene still loads, with the warning."""
    source = os.path.join("tests", "data", "import", "alembic", "good", "polyMesh1.abc")
    path = tmp("poly.abc")
    shutil.copy(source, path)
    lines, _ = run(["import poly.abc", "save poly.qxscene"])
    check(lines == ["external poly ok=1 children=1"], "the archive imports: %s" % lines)
    warning = "ExternalSceneObject::read - Warning: Animated set references alembic resource - file %s was not loaed"
    lines, err = run(["load poly.qxscene", "call writeAnimSet Scene/poly poly.blk"])
    check(lines[0] == "read=1" and warning % path not in err, "bound again: " + err[-500:])
    check(field(animset_info(tmp("poly.blk")), "clips") == "1", "the archive's clip is read back")
    os.remove(path)
    lines, err = run(["load poly.qxscene", "tree"])
    check(lines[0] == "read=1" and warning % path in err, "archive gone: " + err[-500:])
    check(any(line.endswith(" poly") and " EXTO " in line for line in lines), "the model is still there")


def main_obj():
    check_reload_carries_edits(True)
    check_reload_carries_edits(False)
    check_auto_reload_and_touch()
    check_undo()
    check_block_and_legacy_units()
    check_moved_scene()
    check_failed_reloads()
    check_alembic_binding()


BLENDER_SCRIPT = r'''
import bpy, json, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
bpy.ops.mesh.primitive_cube_add(size=1.0, location=(0, 0, 0))
cube = bpy.context.active_object
cube.name = "Crate"
cube.animation_data_create()
cube.animation_data.action = bpy.data.actions.new("Slide")
for frame, x in ((1, 0.0), (24, 3.0)):
    cube.location = (x, 0.0, 0.0)
    cube.keyframe_insert("location", frame=frame)
bpy.ops.export_scene.fbx(filepath=out + "/crate.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True)
# The same crate with a second action.
slide = cube.animation_data.action
cube.animation_data.action = bpy.data.actions.new("Lift")
for frame, z in ((1, 0.0), (12, 2.0)):
    cube.location = (0.0, 0.0, z)
    cube.keyframe_insert("location", frame=frame)
cube.animation_data.action = slide
bpy.ops.export_scene.fbx(filepath=out + "/crate2.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True)
json.dump({"action": "Slide"}, open(out + "/blender.json", "w"))
'''


def anmscale(path):
    b = find_block(open(path, "rb").read(), "AnimSet")
    return struct.unpack("<f", b.named["anmscale"])[0]


def animset_info(path):
    r = subprocess.run([KVTOOL, "anim", "animset", path, "info"], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("kvtool anim animset failed:\n" + r.stderr[-2000:])
    return r.stdout.splitlines()


def main_fbx():
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
    from blenderassimp import BLENDER, run_blender  # noqa: E402
    if not BLENDER:
        print("blender is not installed: skipped")
        sys.exit(77)
    run_blender(BLENDER_SCRIPT, TMP)
    m = "Scene/crate"
    lines, _ = run(["import crate.fbx", "call writeAnimSet %s one.blk" % m, "scale 2",
                    "call writeAnimSet %s two.blk" % m, "set %s customRange 0 Walk 2 10" % m,
                    "set %s customRange 1 Run 5 20" % m, "call writeAnimSet %s ranges.blk" % m,
                    "save crate.qxscene", "load crate.qxscene", "call writeAnimSet %s loaded.blk" % m])
    check(lines[0].startswith("external crate ok=1 "), lines[0])
    info = animset_info(tmp("one.blk"))
    check("clips=1" in info[-1], "the action is a clip of the set: %s" % info)
    one, two = anmscale(tmp("one.blk")), anmscale(tmp("two.blk"))
    check(one > 0 and abs(two - 2 * one) <= 1e-6 * one, "scaling by 2 doubles the set's scale: %g %g" % (one, two))
    ranges, loaded = animset_info(tmp("ranges.blk")), animset_info(tmp("loaded.blk"))
    check([l.split()[:4] for l in ranges[:2]] == [["custom", "Walk", "2", "10"], ["custom", "Run", "5", "20"]],
          "the custom ranges: %s" % ranges)
    check(loaded == ranges, "save and load keep the clips and custom ranges: %s %s" % (ranges, loaded))
    check(abs(anmscale(tmp("loaded.blk")) - two) <= 1e-6 * two, "and the scale")

    # A reload that brings other animations is undone with the earlier ones (the undo cache
    # holds the latest set only).
    lines, err = run(["import crate.fbx", "push Import", "set %s path crate2.fbx" % m, "push",
                      "call writeAnimSet %s after.blk" % m, "undo", "call writeAnimSet %s undone.blk" % m,
                      "redo", "call writeAnimSet %s redone.blk" % m])
    clips = [field(animset_info(tmp(name + ".blk")), "clips") for name in ("after", "undone", "redone")]
    check(clips == ["2", "1", "2"], "clips after the reload, undone and redone: %s" % clips)
    check("cannot skip" not in err, "undo reads its own set: " + err[-500:])


if MODE == "obj":
    main_obj()
elif MODE == "fbx":
    main_fbx()
else:
    sys.exit("unknown mode " + MODE)
if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

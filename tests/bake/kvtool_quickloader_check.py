#!/usr/bin/python3
"""The baker's quick loader through kvtool: name sorting (bake categorize), the bake groups an
OBJ of several objects builds (scene run's tree), a reload after the file was rewritten, a
missing file, and a scene read back after its file moved beside it.

usage: kvtool_quickloader_check.py KVTOOL
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvquickloader")
check = RUN.check

# 1. Sorting names: category and stem.
CASES = [("Body_High", "high", "Body"), ("body_lo", "low", "body"), ("body_cage", "cage", "body"),
         ("body_cage_hi", "cage", "body"), ("rock lo", "low", "rock"), ("body_low_cage", "none", ""),
         ("Tree_High_LOD0", "high", "Tree"), ("Rock_offset", "cage", "Rock"), ("Rock", "none", ""),
         ("Rock_mid", "none", ""), ("_low", "none", ""), ("a_high_b_high", "high", "a_high_b")]
r = subprocess.run([KVTOOL, "bake", "categorize"] + [c[0] for c in CASES], capture_output=True, text=True, timeout=60)
check(r.returncode == 0, "bake categorize: %s" % r.stderr)
check(r.stdout.splitlines() == ["%s\t%s\t%s" % c for c in CASES], "categorize: %r" % r.stdout)


def write_obj(path, names):
    """One triangle object per name; the n-th object has n + 1 triangles."""
    lines, base = [], 1
    for i, name in enumerate(names):
        lines.append("o " + name)
        for t in range(i + 1):
            lines += ["v %d %d 0" % (i, t), "v %d %d 0" % (i + 1, t), "v %d %d 0" % (i, t + 1)]
            lines.append("f %d %d %d" % (base, base + 1, base + 2))
            base += 3
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def scene_run(name, body):
    """Runs a scene script; returns (stdout lines, stderr)."""
    r = RUN.scene_script(KVTOOL, name, body)
    return r.stdout.splitlines(), r.stderr


def baker_tree(lines):
    """The tree lines below the baker as (depth, code, hidden, name), depth from the baker."""
    rows, inside = [], None
    for line in lines:
        parts = line.split(" ", 5)
        if len(parts) < 6 or not parts[0].isdigit():
            continue
        depth = int(parts[0])
        if parts[1] == "BAKO":
            inside = depth
            continue
        if inside is None or depth <= inside:
            inside = None if inside is not None and depth <= inside else inside
            continue
        rows.append((depth - inside, parts[1], parts[4] == "1", parts[5]))
    return rows


# 2. Groups from one OBJ.
MODEL = os.path.join(RUN.tmp, "sub", "model.obj")
os.makedirs(os.path.dirname(MODEL))
write_obj(MODEL, ["wheel_high", "wheel_low", "wheel_cage", "body_hi", "body_lo", "Rock_mid", "a_high", "A_low"])
SCENE = os.path.join(RUN.tmp, "baker.qxscene")
out, err = scene_run("load", "new\nadd BAKO Baker\ncall addQuickLoaderFile Baker %s\ncall reloadQuickLoader Baker -1\n"
                     "set Scene/Baker/wheel/Low/wheel_low/Default material Steel\n"
                     "set Scene/Baker/wheel/Low/wheel_low hidden 1\ntree\nsave %s\n" % (MODEL, SCENE))
EXPECT = [
    (1, "GRPO", False, "A"), (2, "BKSO", True, "High"), (3, "MSHO", True, "a_high"), (4, "SMHO", True, "Default"),
    (2, "BKDO", False, "Low"), (3, "MSHO", False, "A_low"), (4, "SMHO", False, "Default"),
    (1, "GRPO", False, "body"), (2, "BKSO", True, "High"), (3, "MSHO", True, "body_hi"), (4, "SMHO", True, "Default"),
    (2, "BKDO", False, "Low"), (3, "MSHO", False, "body_lo"), (4, "SMHO", False, "Default"),
    (1, "GRPO", False, "wheel"), (2, "BKSO", True, "High"), (3, "MSHO", True, "wheel_high"),
    (4, "SMHO", True, "Default"), (2, "BKDO", False, "Low"), (3, "BKCO", True, "Cage"), (4, "MSHO", True, "wheel_cage"),
    (5, "SMHO", True, "Default"), (3, "MSHO", True, "wheel_low"), (4, "SMHO", True, "Default"),
]
check(baker_tree(out) == EXPECT, "groups of one OBJ:\n%s" % "\n".join(map(str, baker_tree(out))))
check('baker autoload: object "Rock_mid" could not be categorized as a high or low poly mesh, and will be omitted'
      in err, "Rock_mid's warning: %s" % err[-1000:])

# 3. Reload after the file was rewritten: wheel_low is new (three triangles now), the
# hand-set material and hidden flag survive by name, body's stem vanished.
write_obj(MODEL, ["Rock_mid", "wheel_high", "wheel_low"])
out, err = scene_run("reload", "load %s\ncall reloadQuickLoader Baker -1\ntree\n"
                     "get Scene/Baker/wheel/Low/wheel_low/Default material\nget Scene/Baker/wheel/Low/wheel_low hidden\n"
                     "get Scene/Baker/wheel/Low/wheel_low mesh\n" % SCENE)
rows = baker_tree(out)
check([row[3] for row in rows] == ["wheel", "High", "wheel_high", "Default", "Low", "wheel_low", "Default"],
      "groups after the reload: %r" % rows)
check(out[-3:-1] == ["Steel", "1"] and " indices=9 " in out[-1],
      "material, hidden flag and triangles of wheel_low: %r" % out[-3:])
check("baker reload: group body is empty and was removed" in err, "vanished group's warning: %s" % err[-1000:])

# An entry whose file cannot be opened leaves the groups as they were.
GONE = os.path.join(RUN.tmp, "gone.obj")
out, err = scene_run("missing", "load %s\ntree\ncall addQuickLoaderFile Baker %s\ncall reloadQuickLoader Baker 1\n"
                     "tree\n" % (SCENE, GONE))
trees = "\n".join(out).split("objects=")
check(len(trees) == 3 and baker_tree(trees[0].splitlines()) == baker_tree(trees[1].splitlines()) == EXPECT,
      "groups after a failed reload: %r" % trees)
check("aborting baker mesh reload - some mesh files could not be opened" in err, "abort message: %s" % err[-1000:])
os.remove(MODEL)

# 4. Read back with the file moved beside the scene: the entry follows it; with the file gone,
# the entry is dropped with the warning.
write_obj(os.path.join(RUN.tmp, "model.obj"), ["wheel_high", "wheel_low"])
out, err = scene_run("moved", "load %s\nget Scene/Baker extm\nget Scene/Baker/wheel/Low extmesh\n" % SCENE)
moved = os.path.join(RUN.tmp, "model.obj")
check(out[-2:] == [moved, moved], "relocated entry and destination: %r" % out[-2:])
os.remove(moved)
out, err = scene_run("gone", "load %s\nget Scene/Baker extmc\n" % SCENE)
check(out[-1:] == ["0"], "entries after the file went: %r" % out[-1:])
check("Some of the quick Loader files in the Baker could not be found, removing them from the quick loader "
      "selection." in err, "missing-file warning: %s" % err[-1000:])

# 5. Two files whose objects share a group: reloading either one replaces only its own meshes,
# in the same session and in a scene read back.
FIRST, SECOND = os.path.join(RUN.tmp, "door_a.obj"), os.path.join(RUN.tmp, "door_b.obj")
write_obj(FIRST, ["door_high", "door_low"])
write_obj(SECOND, ["door_low_b"])
SHARED = os.path.join(RUN.tmp, "shared.qxscene")
out, err = scene_run("shared", "new\nadd BAKO Baker\ncall addQuickLoaderFile Baker %s\n"
                     "call addQuickLoaderFile Baker %s\n"
                     "call reloadQuickLoader Baker -1\nsave %s\ncall reloadQuickLoader Baker 0\ntree\n"
                     "call reloadQuickLoader Baker 1\ntree\n" % (FIRST, SECOND, SHARED))
trees = "\n".join(out).split("objects=")
shared = [sorted(r[3] for r in baker_tree(t.splitlines()) if r[1] == "MSHO") for t in trees[:2]]
check(shared == [["door_high", "door_low", "door_low_b"]] * 2, "a shared group after reloading each file: %r" % shared)
# Removing the first file's entry leaves the second file's mesh, whose file the Low then names.
out, err = scene_run("shared_read", "load %s\ncall reloadQuickLoader Baker 0\ncall reloadQuickLoader Baker 1\ntree\n"
                     "call removeQuickLoaderFile Baker 0\ntree\nget Scene/Baker/door/Low extmesh\n" % SHARED)
trees = "\n".join(out).split("objects=")
shared = [sorted(r[3] for r in baker_tree(t.splitlines()) if r[1] == "MSHO") for t in trees[:2]]
check(shared == [["door_high", "door_low", "door_low_b"], ["door_low_b"]],
      "the shared group read back, reloaded and one file removed: %r" % shared)
check(out[-1:] == [SECOND], "the Low names the file left: %r" % out[-1:])

# 6. Reloading every file while one of them is broken (a half-written export) or no longer a
# model replaces the meshes of the files that loaded and keeps those the broken file brought,
# with an error naming it.
GOOD, BROKEN = os.path.join(RUN.tmp, "wheel.obj"), os.path.join(RUN.tmp, "door.obj")
write_obj(GOOD, ["wheel_high", "wheel_low"])
write_obj(BROKEN, ["door_high", "door_low"])
TWO = os.path.join(RUN.tmp, "two.qxscene")
out, err = scene_run("two", "new\nadd BAKO Baker\ncall addQuickLoaderFile Baker %s\ncall addQuickLoaderFile Baker %s\n"
                     "call reloadQuickLoader Baker -1\nsave %s\n" % (GOOD, BROKEN, TWO))
write_obj(GOOD, ["wheel_high", "wheel_low", "wheel_low2"])
for name, content in (("garbage", bytes(range(256)) * 2), ("cut", b"o door_high\nv 0 0 0\nv 1 0")):
    with open(BROKEN, "wb") as f:
        f.write(content)
    out, err = scene_run("broken_" + name, "load %s\ncall reloadQuickLoader Baker -1\ntree\n" % TWO)
    meshes = sorted((r[3], r[2]) for r in baker_tree(out) if r[1] == "MSHO")
    check(meshes == [("door_high", True), ("door_low", False), ("wheel_high", True), ("wheel_low", False),
                     ("wheel_low2", False)], "%s file: the meshes after reloading both: %r" % (name, meshes))
    check("baker reload: %s could not be loaded; the meshes it brought are kept" % BROKEN in err,
          "%s file: the error names it: %s" % (name, err[-1000:]))
    check("group door is empty" not in err, "%s file: no group dropped: %s" % (name, err[-1000:]))

if RUN.failures:
    print("%d failures; scratch folder %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
shutil.rmtree(RUN.tmp, ignore_errors=True)
print("quick loader check passed")

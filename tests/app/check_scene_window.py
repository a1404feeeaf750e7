#!/usr/bin/python3
"""The scene window and the history window through kvtool gui run, on the editor over the run's
scene: edits in the tree with their undo names, saved and read back by kvtool scene run; the
built-in objects Delete leaves alone; the row and panel menus; drops on rows; the history list
after undo, redo and a cut-off branch; the object panel editing the object an undo brings back.

Usage: check_scene_window.py KVTOOL"""
import json
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
RUN = CheckRun("kvscenewindow")
ENV = dict(os.environ, HOME=RUN.tmp, XDG_CONFIG_HOME=os.path.join(RUN.tmp, "config"),
           XDG_DATA_HOME=os.path.join(RUN.tmp, "data"), XDG_CACHE_HOME=run_cache_folder())


def path(name):
    return os.path.join(RUN.tmp, name)


def scene_run(name, body):
    """Runs a scene script; returns its output lines without the load report."""
    r = RUN.scene_script(KVTOOL, name, body, env=ENV)
    return [line for line in r.stdout.splitlines() if not line.startswith("read=")]


def gui_run(name, scene, body, head=None):
    """Runs a harness script on the scene with the scene window shown (or after its own head
    lines); returns {key: [values]}."""
    text = (head or "main 1000 900\nscene %s\nshow scene\npass 2\n" % scene) + body
    r = subprocess.run([KVTOOL, "gui", "run", RUN.write(name + ".kvs", text), "--out", RUN.tmp], capture_output=True,
                       text=True, timeout=300, env=ENV)
    RUN.check(r.returncode == 0 and r.stdout.rstrip().endswith("script ok"),
              "%s: exit %d: %s" % (name, r.returncode, r.stderr.strip().splitlines()[-1:]))
    out = {}
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        try:
            value = json.loads(value)
        except ValueError:
            pass
        out.setdefault(key, []).append(value)
    return out


def trees(out):
    return [o["tree"] for o in out.get("outline", [])]


def matrix(lines):
    return [float(v) for line in lines for v in line.split()]


def close(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


# A scene with a group holding a group, and a light beside them, placed and turned. Rows:
# 0 Scene, 1 Render, 2 Main Camera, 3 Sky, 4 Group, 5 Inner, 6 Lamp.
BASE = path("base.qxscene")
scene_run("base", "new\nadd GRPO Group\nadd GRPO Inner Group\nadd LITO Lamp\nset Group translation 1 0 0\n"
          "set Lamp translation 0 2 3\nset Lamp rotation 30 0 0\nsave %s\n" % BASE)
LAMP_WORLD = matrix(scene_run("base_world", "load %s\nworld Lamp\n" % BASE))

# 1. Through the tree: "Sky" renamed "Sky B", the group hidden and locked, the light dragged into
# the group, each one committed step; the saved scene has the name, the flags down the group and
# the light under it where it was.
EDITED = path("edited.qxscene")
p = gui_run("tree_edits", BASE, """moverow scene.outline 3
click
pass 5
moverow scene.outline 3
click
wait 0.3
combo Ctrl+A
type "Sky B"
key Return
pass
print pending
commit
moverow scene.outline 4 visibility
click
pass
print pending
commit
moverow scene.outline 4 lock
click
pass
print pending
commit
moverow scene.outline 6
press
moverow scene.outline 5
moverow scene.outline 4
moverow scene.outline 4
release
pass
print pending
commit
print outline scene.outline
scene save %s
""" % EDITED)
RUN.check(p.get("pending") == ["Rename", "Hide Group", "Lock Group", "Reparent Lamp"],
          "undo names: %r" % p.get("pending"))
RUN.check(p.get("pushed") == [1, 1, 1, 1] and p.get("saved") == [1], "four steps, saved: %r" % p)
lines = scene_run("edited", "load %s\ntree\nworld Lamp\n" % EDITED)
rows = {line.split(None, 5)[5]: line.split() for line in lines if len(line.split()) >= 6}
RUN.check("Sky B" in rows and "Sky" not in rows, "the renamed sky: %r" % sorted(rows))
if "Group" in rows and "Inner" in rows and "Lamp" in rows:
    group, inner, lamp = (int(rows[n][3], 16) for n in ("Group", "Inner", "Lamp"))
    RUN.check(group & 0x8 and group & 0x10, "the group hidden (bit 3) and locked (bit 4): %#x" % group)
    RUN.check(inner & 0x10 and not inner & 0x8, "the lock goes down the group, the hide stays on it: %#x" % inner)
    RUN.check(rows["Lamp"][0] == "2", "the light under the group: %r" % lines)
world = matrix([line for line in lines if len(line.split()) == 16])
RUN.check(close(world, LAMP_WORLD, 1e-5), "the light's world matrix kept: %r != %r" % (world, LAMP_WORLD))

# Backspace and Del typed into the rename box edit its text: the light being renamed stays, and
# the rename is the only step.
p = gui_run("rename_keys", BASE, """moverow scene.outline 6
click
pass 5
moverow scene.outline 6
click
wait 0.3
combo Ctrl+A
type "XLamp 2x"
key Backspace
key Home
key Del
key Return
pass
print pending
commit
print outline scene.outline
""")
RUN.check(p.get("pending") == ["Rename"] and trees(p) == ["Scene(Render,Main Camera,Sky,Group(Inner),Lamp 2!s)"],
          "Backspace and Del in the rename box: %r %r" % (p.get("pending"), trees(p)))

# The tree changing while a rename box is open (a plugin deleting an object above the row, then
# the renamed object itself): the name goes to the object the rename began on, and to no other
# row when that object is gone. Rows after the first deletion: 3 Group, 4 Inner, 5 Lamp.
RENAME_OPEN = """moverow scene.outline %d
click
pass 5
moverow scene.outline %d
click
wait 0.3
scenecmd delete %s
pass
combo Ctrl+A
type %s
key Return
pass
print pending
commit
print outline scene.outline
"""
p = gui_run("rename_moved", BASE, RENAME_OPEN % (4, 4, "Sky", "Rig") + RENAME_OPEN % (4, 4, "Inner", "Gone"))
RUN.check(p.get("pending") == ["Rename", None] and trees(p)[:1] == ["Scene(Render,Main Camera,Rig!s(Inner),Lamp)"] and
          trees(p)[1:] == ["Scene(Render,Main Camera,Rig,Lamp)"],
          "renames with the tree changed under the box: %r %r" % (p.get("pending"), trees(p)))

# A plugin deleting the row a dragged row is held over: the release drops onto the tree as it is
# then (here onto the dragged light itself, so nothing moves) instead of onto the deleted group.
p = gui_run("drag_target_deleted", BASE, """moverow scene.outline 6
click
pass 3
moverow scene.outline 6
press
moverow scene.outline 5
moverow scene.outline 4
moverow scene.outline 4
scenecmd delete Group
release
pass
print pending
print outline scene.outline
""")
RUN.check(p.get("pending") == [None] and trees(p) == ["Scene(Render,Main Camera,Sky,Lamp!s)"],
          "a drop onto a row deleted during the drag: %r %r" % (p.get("pending"), trees(p)))

# An undo while the box is open reads the scene back: the name still reaches the light, now as a
# step of its own. A plugin opening another scene while the box is open: that scene's objects bear
# the same uids (its Gamma is the base's Lamp), and none of them takes the name.
p = gui_run("rename_undo", BASE, "scenecmd add LITO Extra\npass\ncommit\n" + (RENAME_OPEN % (6, 6, "Sky", "Bulb")).replace(
    "scenecmd delete Sky\npass\n", "").replace("key Return", "undo\npass"))
RUN.check(p.get("pending") == ["Rename"] and trees(p) == ["Scene(Render,Main Camera,Sky,Group(Inner),Bulb!s)"],
          "a rename across an undo: %r %r" % (p.get("pending"), trees(p)))
# A box opened on the light and left as it was while the rename that named it is undone sets no
# name back: the undo holds, and the redo is still there.
p = gui_run("rename_untyped_undo", BASE, (RENAME_OPEN % (6, 6, "Sky", "X")).replace("scenecmd delete Sky\npass\n", "") +
            "pass 5\nmoverow scene.outline 6\nclick\nwait 0.3\nundo\npass 2\nprint pending\ncommit\n"
            "print outline scene.outline\nredo\nprint outline scene.outline\n")
RUN.check(p.get("pending") == ["Rename", None] and p.get("current") == [0, 1] and
          trees(p)[1:] == ["Scene(Render,Main Camera,Sky,Group(Inner),Lamp!s)", "Scene(Render,Main Camera,Sky,Group(Inner),X!s)"],
          "an untouched rename box across an undo: %r %r %r" % (p.get("pending"), p.get("current"), trees(p)))
OTHER = path("other.qxscene")
scene_run("other", "new\nadd GRPO Alpha\nadd GRPO Beta Alpha\nadd LITO Gamma\nsave %s\n" % OTHER)
OPEN_OTHER = RUN.write("open_other.py", "import orvo\norvo.loadScene(%r)\n" % OTHER)
p = gui_run("rename_other_scene", BASE, (RENAME_OPEN % (6, 6, "Sky", "Renamed")).replace(
    "scenecmd delete Sky", "plugin %s\npass 2" % OPEN_OTHER))
RUN.check(p.get("pending") == [None] and trees(p) == ["Scene(Render,Main Camera,Sky,Alpha(Beta),Gamma)"],
          "a rename across another scene's opening: %r %r" % (p.get("pending"), trees(p)))

# A plugin's periodic callback: the rename it makes once is a step named "Python Action" at once
# (no release of the user's ends it); its later ticks change nothing and leave the user's next
# edit its own name.
TICK = RUN.write("tick.py", "import orvo\ndone = []\n\n\ndef tick():\n    if not done:\n        done.append(1)\n"
                 "        orvo.findObject('Lamp').name = 'Tick'\n\n\norvo.callbacks.onPeriodicUpdate = tick\n")
p = gui_run("periodic_names", BASE, "plugin %s\nwait 1\npass 3\nprint pending\nwait 1\npass 3\n"
            "moverow scene.outline 4 visibility\nclick\npass\nprint pending\ncommit\nprint outline scene.outline\n"
            "show history\npass 2\nprint history\n" % TICK)
steps = [[row["label"] for row in h["rows"]] for h in p.get("history", [])]
RUN.check(steps == [["Initial State", "Python Action", "Hide Group"]] and
          p.get("pending") == [None, "Hide Group"] and trees(p) == ["Scene(Render,Main Camera,Sky,Group!h(Inner),Tick)"],
          "steps beside a plugin's periodic callback: %r %r %r" % (steps, p.get("pending"), trees(p)))

# 2. Delete leaves the built-in objects and sub-meshes alone and clears the selection; a group
# holding the main camera goes, the camera moving to the group's parent; Ctrl+Backspace deletes
# nothing. Rows: 0 Scene, 1 Render, 2 Sky, 3 M, 4 a, 5 b, 6 Top, 7 Rig, 8 Main Camera.
OBJ = RUN.write("two.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\n")
RIG = path("rig.qxscene")
scene_run("rig", "new\nmesh M %s\nadd GRPO Rig\nadd GRPO Top\ncall addChild Top Rig 1\n"
          "call addChild Rig \"Main Camera\" 1\nsave %s\n" % (OBJ, RIG))
START = "Scene(Render,Sky,M(a!fk,b!fk),Top(Rig(Main Camera)))"
body = ""
for row in (0, 1, 2, 8, 4):
    body += "moverow scene.outline %d\nclick\nkey Del\npass\nprint selection\nprint outline scene.outline\n" % row
body += ("moverow scene.outline 7\nclick\nkeydown Ctrl\nkey Backspace\nkeyup Ctrl\npass\nprint outline scene.outline\n"
         "key Del\npass\nprint outline scene.outline\nprint selection\n")
p = gui_run("delete", RIG, body)
got = trees(p)
RUN.check(got[:5] == [START] * 5 and p.get("selection", [])[:5] == [[]] * 5,
          "built-ins and sub-meshes stay, the selection is cleared: %r %r" % (got[:5], p.get("selection")))
RUN.check(got[5:6] == ["Scene(Render,Sky,M(a!fk,b!fk),Top(Rig!s(Main Camera)))"], "Ctrl+Backspace: %r" % got[5:6])
RUN.check(got[6:7] == ["Scene(Render,Sky,M(a!fk,b!fk),Top(Main Camera))"] and p.get("selection", [])[5:] == [[]],
          "the camera moves to the deleted group's parent: %r" % got[6:7])

# 3. Menus: the row menu of the main camera (Delete disabled; a right click on it, with two other
# objects selected, selects it alone),
# of a sub-mesh (Delete and Duplicate disabled), the empty clipboard's disabled "Paste Object",
# the panel menu's rows in order; Add Light > Omni adds "Light 1" of type 2, selected.
LIT = path("menu_light.qxscene")
p = gui_run("menus", RIG, """select M,Rig
moverow scene.outline 8
click right
pass
print menurows
print menus
print selection
key Escape
pass
moverow scene.outline 4
click right
pass
print menus
key Escape
pass
move scene.treebox 0 -80
click right
pass
print menurows
print menus
move "menu:Add Light"
pass 20
click menu:Omni
pass
print selection
print pending
commit
scene save %s
""" % LIT)
ROW_MENU = ["Delete", "Duplicate", "Group", "Copy", "Copy Object Settings", "Paste Object", "Paste Object Settings",
            "Export Object(s)", "Save Object(s) to Library"]
PANEL_MENU = ["Paste Object", "Import Model", "-", "Add Camera", "Add Turntable", "-", ">Add Light", "Add Sky",
              "Add Fog", "-", "Add Backdrop", "Add Shadow Catcher", "-", "Add Bake Project", "Add Texture Project"]
menurows, menus = p.get("menurows", []), p.get("menus", [])
RUN.check(menurows[:1] == [ROW_MENU], "the row menu: %r" % menurows[:1])
RUN.check(p.get("selection", [])[:1] == [["Main Camera"]],
          "a right click selects the row alone: %r" % p.get("selection"))
disabled = [set(m[0]["disabled"]) if m else set() for m in menus]
if len(disabled) == 3:
    RUN.check("Delete" in disabled[0] and "Duplicate" not in disabled[0] and "Paste Object" in disabled[0],
              "the camera's row menu: %r" % disabled[0])
    RUN.check({"Delete", "Duplicate"} <= disabled[1], "the sub-mesh's row menu: %r" % disabled[1])
    RUN.check(disabled[2] == {"Paste Object"},
              "the panel menu with an empty clipboard: %r" % disabled[2])
else:
    RUN.check(False, "three menus: %r" % menus)
RUN.check(menurows[1:2] == [PANEL_MENU], "the panel menu: %r" % menurows[1:2])
RUN.check(p.get("selection", [])[1:] == [["Light 1"]] and p.get("pending") == ["Add Light"],
          "Omni adds Light 1, selected: %r %r" % (p.get("selection"), p.get("pending")))
RUN.check(scene_run("menu_light", "load %s\nget \"Light 1\" type\n" % LIT) == ["2"], "Light 1 is an omni light")

# The row menu reads the clipboard when it opens, not each frame it is drawn (a mesh's settings
# on the clipboard were decoded every frame and the open menu crawled): a light's settings put
# there by another program while the menu is open leave "Paste Object Settings" as it opened.
# Row 6 is BASE's light, Lamp.
LIGHT_PROPS = (struct.pack("<8sII8sII", b"Meta", 1, 4, b"type", 0, 4) + struct.pack("<I", 0x4C49544F)).hex()
p = gui_run("menu_clipboard", BASE, "moverow scene.outline 6\nclick right\npass\nprint menus\n"
            "clipboard SceneObject-Props %s\ndraw 2\nprint menus\nkey Escape\npass\nmoverow scene.outline 6\n"
            "click right\npass\nprint menus\n" % LIGHT_PROPS)
disabled = [["Paste Object Settings" in m[0]["disabled"]] if m else None for m in p.get("menus", [])]
RUN.check(disabled == [[True], [True], [False]],
          "Paste Object Settings as the menu opened, then with the light's settings: %r" % disabled)

# 4. Drops: a material on a light row is refused, on a group taken; three library skies become
# three sky objects, the last the current sky and selected. Rows: 0 Scene, 1 Render,
# 2 Main Camera, 3 Sky, 4 M, 5 a, 6 b, 7 Group, 8 Lamp.
DROPS = path("drops.qxscene")
scene_run("drops", "new\nmesh M %s\nadd GRPO Group\nadd LITO Lamp\nsave %s\n" % (OBJ, DROPS))
SKY = os.path.join(os.getcwd(), "data", "sky", "default.qxsky")
skies = []
for name in ("red", "green", "blue"):
    with open(SKY, "rb") as f, open(path(name + ".qxsky"), "wb") as g:
        g.write(f.read())
    skies.append(path(name + ".qxsky"))
DROPPED = path("dropped.qxscene")
p = gui_run("drops", DROPS, "dragdrop material a row:8\ndragdrop material a row:7\nprint pending\ncommit\n"
            "dragdrop libraries %s scene.outline\nprint selection\nprint pending\ncommit\nscene save %s\n"
            % (",".join(skies), DROPPED))
RUN.check(p.get("drop") == [False, True, True],
          "light refused, group and skies taken: %r" % p.get("drop"))
RUN.check(p.get("pending") == ["Apply Material", "Add Sky"] and p.get("selection") == [["Sky 3"]],
          "the drops' steps: %r %r" % (p.get("pending"), p.get("selection")))
lines = scene_run("dropped", "load %s\ntree\nscene\n" % DROPPED)
names = [line.split(None, 5)[5] for line in lines if len(line.split()) >= 6 and line.split()[1] == "SKYO"]
uids = {line.split(None, 5)[5]: line.split()[2] for line in lines if len(line.split()) >= 6}
current = [w.split("=")[1] for line in lines for w in line.split() if w.startswith("currentSky=")]
RUN.check(names == ["Sky", "Sky 1", "Sky 2", "Sky 3"], "three sky objects added: %r" % names)
RUN.check(current == [uids.get("Sky 3")], "the last one is the current sky: %r" % current)

# 5. The history window: two edits and an undo list "Initial State" and both names, the third
# dimmed and the second selected; clicking the third redoes; an undo and a new edit offer
# "Restore Undo State", which brings the cut-off rows back; the selection keeps its order
# through undo. The history frame is moved off the scene window's.
p = gui_run("history", DROPS, """show history
dragframe history 850 200
select Lamp,Group
moverow scene.outline 7 visibility
click
pass
commit
moverow scene.outline 8 visibility
click
pass
commit
undo
pass
print history
print selection
moverow history.rows 2
click
pass
print history
undo
moverow scene.outline 7 lock
click
pass
commit
print history
click history.restore
pass
print history
click history.camera
pass
print history
click history.scene
pass
print history
click scene.scenenewlight
pass
print selection
print pending
""")


def listed(history):
    return [r["label"] + ("*" if r["selected"] else "") + ("~" if r["dimmed"] else "") for r in history["rows"]]


h = p.get("history", [])
RUN.check([x["page"] for x in h[4:]] == ["camera", "scene"], "the page buttons: %r" % h[4:])
RUN.check(p.get("selection", [])[1:] == [["Light 1"]] and p.get("pending") == ["Add Light"],
          "the new-light button: %r %r" % (p.get("selection"), p.get("pending")))
if len(h) >= 4:
    RUN.check(listed(h[0]) == ["Initial State", "Hide Group*", "Hide Lamp~"] and not h[0]["restore"],
              "after one undo: %r" % h[0])
    RUN.check(listed(h[1]) == ["Initial State", "Hide Group", "Hide Lamp*"], "the third row clicked: %r" % h[1])
    RUN.check(listed(h[2]) == ["Initial State", "Hide Group", "Lock Group*"] and h[2]["restore"],
              "a new edit after undo: %r" % h[2])
    RUN.check(listed(h[3]) == ["Initial State", "Hide Group*", "Hide Lamp~"], "the cut-off rows back: %r" % h[3])
else:
    RUN.check(False, "four history prints: %r" % h)
RUN.check(p.get("selection", [])[:1] == [["Lamp", "Group"]], "the selection through undo: %r" % p.get("selection"))
RUN.check(p.get("current") == [1, 1], "undo steps: %r" % p.get("current"))
# A row chosen while an action waits to become its step (a material dropped, its interaction not
# ended): the action becomes a step of its own and the chosen row is the one read back, where the
# step it added took the window one row short of the click.
p = gui_run("history-pending", DROPS, """show history
dragframe history 850 200
moverow scene.outline 7 visibility
click
pass
commit
dragdrop material b row:5
moverow history.rows 0
click
pass
print history
""")
h = p.get("history", [])
RUN.check(len(h) == 1 and listed(h[0]) == ["Initial State*", "Hide Group~", "Apply Material~"],
          "a row chosen with an action pending: %r" % h)

# The window's add buttons each add their object as one named step and select it; the texture
# project button works as the menus' rows do (it stayed dimmed after texture projects came).
ADD_BUTTONS = [("scenenewfog", "Add Fog", "Fog 1"), ("scenenewbaker", "Add Baker", "Bake Project 1"),
               ("scenenewpaintproject", "Add Texture Project", "Texture Project 1")]
p = gui_run("add_buttons", BASE, "".join("click scene.%s\npass\nprint pending\nprint selection\ncommit\n" % b
                                         for b, _, _ in ADD_BUTTONS))
RUN.check(p.get("pending") == [n for _, n, _ in ADD_BUTTONS] and p.get("selection") == [[o] for _, _, o in ADD_BUTTONS]
          and p.get("pushed") == [1] * len(ADD_BUTTONS),
          "the add buttons: %r %r %r" % (p.get("pending"), p.get("selection"), p.get("pushed")))

# 6. The sky-light editor on a sky made from a cube whose faces are dark but for their central
# (4, 2, 1) texels. The editor is 320 x 240, so a point DX, DY from its centre is
# (u, v) = (0.5 + DX / 320, 0.5 - DY / 240). Lights 1, 2 and 3 are placed, 2 is removed with a
# right click and a click adds "Sky Light 2" again; a drag past the left edge pins u at the seam,
# past the top edge v at 0; the saved lights read back where the inverse of the editor's mapping
# of (u, v) points, with the sampled colour and brightness.


def cube_dds(size):
    """A float RGBA cube: on each face the central texels (4, 2, 1), the others black."""
    face = b""
    for y in range(size):
        for x in range(size):
            lit = size // 4 <= x < size - size // 4 and size // 4 <= y < size - size // 4
            face += struct.pack("<4f", *((4.0, 2.0, 1.0, 1.0) if lit else (0.0, 0.0, 0.0, 1.0)))
    head = b"DDS " + struct.pack("<7I", 124, 0x1007, size, size, 0, 0, 1) + b"\0" * 44
    head += struct.pack("<2I4s5I", 32, 0x4, b"DX10", 0, 0, 0, 0, 0) + struct.pack("<5I", 0x1008, 0xFE00, 0, 0, 0)
    head += struct.pack("<5I", 2, 3, 0x4, 1, 0)  # RGBA32F, 2D, a cube, one element
    return head + face * 6


def direction(u, v):
    """The direction the editor's (u, v) stands for: longitude from u, latitude from v."""
    lon, lat = 2.0 * math.pi * u - math.pi, math.pi * (v - 0.5)
    return [math.cos(lat) * math.cos(lon), math.sin(lat), math.cos(lat) * math.sin(lon)]


with open(path("cube.dds"), "wb") as f:
    f.write(cube_dds(4))
BRIGHT = path("bright.qxsky")
r = subprocess.run([KVTOOL, "sky", "import", path("cube.dds"), BRIGHT], capture_output=True, text=True, timeout=300,
                   env=ENV)
RUN.check(r.returncode == 0, "sky import: %s" % r.stderr[-500:])
LIGHTS = path("lights.qxscene")
p = gui_run("skylights", None, """add skylights sl Sky 320
dragdrop files %s sl
pass 2
print quad sl
move sl 0 0
click
pass
move sl -80 0
click
pass
move sl 40 30
click
pass
move sl -80 0
click right
pass
move sl 80 0
click
pass
print skylights sl
move sl 40 30
press
pass
move sl 0 30
pass
move sl -165 30
pass
print skylights sl
move sl -165 125
pass
release
pass
print skylights sl
move sl 0 0
click right
pass
print skylights sl
scene save %s
""" % (BRIGHT, LIGHTS), head="main 338 600\n")
RUN.check(p.get("quad") == [[9, 330, 329, 570]], "the editor is 320 x 240: %r" % p.get("quad"))
lights = [{light["name"]: light for light in step} for step in p.get("skylights", [])]
BRIGHTNESS = 4 ** 0.25
if len(lights) == 4:
    RUN.check(list(lights[0]) == ["Sky Light 1", "Sky Light 3", "Sky Light 2"], "the free number: %r" % list(lights[0]))
    second = lights[0].get("Sky Light 2", {})
    RUN.check(close([second.get("u", -1), second.get("v", -1)], [0.75, 0.5], 1e-6), "Sky Light 2 at the click")
    RUN.check(close(second.get("color", []), [1, 0.5, 0.25], 1e-4) and
              abs(second.get("brightness", 0) - BRIGHTNESS) < 1e-4, "the sampled colour and brightness: %r" % second)
    dragged = lights[1].get("Sky Light 3", {})
    RUN.check(min(abs(dragged.get("u", -1)), abs(dragged.get("u", -1) - 1)) < 1e-6 and
              abs(dragged.get("v", -1) - 0.375) < 1e-6, "past the left edge u is at the seam: %r" % dragged)
    RUN.check(abs(lights[2].get("Sky Light 3", {}).get("v", -1)) < 1e-6, "past the top edge v is 0: %r" % lights[2])
    RUN.check(list(lights[3]) == ["Sky Light 3", "Sky Light 2"], "a right click removes: %r" % list(lights[3]))
else:
    RUN.check(False, "four sky-light prints: %r" % p.get("skylights"))
lines = scene_run("lights", "load %s\nlocal \"Sky Light 2\"\nget \"Sky Light 2\" color\n"
                  "get \"Sky Light 2\" brightness\nlocal \"Sky Light 3\"\n" % LIGHTS)
if len(lines) == 4:
    second, third = matrix(lines[:1]), matrix(lines[3:])
    RUN.check(close(second[8:11], direction(0.75, 0.5), 1e-4), "Sky Light 2 points at (0.75, 0.5): %r" % second)
    RUN.check(close(third[8:11], direction(0.25, 0.0), 1e-4), "Sky Light 3 points at v = 0: %r" % third)
    RUN.check(close(matrix(lines[1:2]), [1, 0.5, 0.25], 1e-4) and abs(float(lines[2]) - BRIGHTNESS) < 1e-4,
              "the saved light's colour and brightness: %r" % lines[1:3])
else:
    RUN.check(False, "the saved lights: %r" % lines)

# 7. The properties follow undo: with the camera's panel open, "Orbit Style" turned off and the
# change undone, the panel edits the camera the scene then holds, so turning it off again is
# what the saved scene has.
CAM = path("cam.qxscene")
scene_run("cam", "new\nadd CAMO Cam\nsave %s\n" % CAM)
FOLLOWED = path("followed.qxscene")
gui_run("panel_after_undo", CAM, 'select Cam\npass 2\nclick "text:Orbit Style"\npass\ncommit\nundo\npass 2\n'
        'click "text:Orbit Style"\npass\ncommit\nscene save %s\n' % FOLLOWED)
orbit = {}
for name in (CAM, FOLLOWED):
    panel = gui_run("orbit_style", name, "print panel cp\n", head="main 800 900\nscene %s\nadd objpanel cp Cam\npass\n" % name)
    for control in (panel.get("panel") or [{"controls": []}])[0]["controls"]:
        if control["name"] == "cp/Control/Orbit Style":
            orbit[name] = control.get("value")
RUN.check(orbit == {CAM: True, FOLLOWED: False}, "Orbit Style before and after the edit past the undo: %r" % orbit)

# 8. The tree's rows as drawn: each label's ink lies inside its own row, the rows are at least
# the GUI font's line (16 units) plus room apart, and a click in the middle of the drawn "Render"
# label selects "Render" (rows under 14-unit text once made clicks land on the neighbour).
from PIL import Image  # noqa: E402

p = gui_run("rows_drawn", BASE, "print quad scene.outline\nsnapshot scene rows.png\n")
quad = p.get("quad", [[0, 0, 0, 0]])[0]
shot = Image.open(path("rows.png")).convert("RGB")
height = shot.height
# Past the tree marks and icons of the top two levels, short of the columns.
left, right = int(quad[0]) + 50, int(quad[2]) - 60
bands, start = [], None
for y in range(height - int(quad[3]), height - int(quad[1])):
    ink = [x for x in range(left, right) if max(shot.getpixel((x, y))) > 120]
    if ink and start is None:
        start = (y, ink)
    elif not ink and start is not None:
        bands.append((start[0], y, sum(start[1]) / len(start[1])))
        start = None
RUN.check(len(bands) >= 4, "the first four rows' labels drawn apart: %r" % bands)
if len(bands) >= 4:
    centres = [(a + b) / 2 for a, b, _ in bands[:4]]
    gaps = [b - a for a, b in zip(centres, centres[1:])]
    RUN.check(all(g >= 18 for g in gaps), "rows at least the font's line plus room apart: %r" % gaps)
    # The move is relative to the outline's centre, in its frame's space (y up).
    top, bottom, x = bands[1]
    dx, dy = x - (quad[0] + quad[2]) / 2, height - 1 - (top + bottom) / 2 - (quad[1] + quad[3]) / 2
    click = "move scene.outline %g %g\nclick\npass 2\nprint outline scene.outline\n" % (dx, dy)
    p = gui_run("rows_click", BASE, click)
    rows = p.get("outline", [{}])[0].get("rows", [])
    RUN.check([r["label"] for r in rows if r.get("selected")] == ["Render"], "a click on the Render label: %r" % rows)

# 9. A new scene's render object takes its watermark from the "defaultWatermark" preference.
p = gui_run("watermark_pref", None, "pref defaultWatermark 1\nscene new\nprint setting logo\n"
            "pref defaultWatermark 0\nscene new\nprint setting logo\n", head="main 800 600\nshow scene\n")
RUN.check(p.get("logo") == [1, 0], "the new scenes' watermark follows the preference: %r" % p.get("logo"))

# 10. Pastes through the row menu name their steps as the rows do: the main camera copied and
# pasted before the light (a plain camera, "Main Camera 1"), the light's settings pasted onto the
# other light; two undos take both back, a redo brings the camera again. Rows: 0 Scene, 1 Render,
# 2 Main Camera, 3 Sky, 4 Group, 5 Inner, 6 Lamp, then 7 Key (8 once the camera is pasted).
PASTE = path("paste.qxscene")
scene_run("paste", "load %s\nset Lamp brightness 5\nadd LITO Key\nsave %s\n" % (BASE, PASTE))
p = gui_run("paste_steps", PASTE, """moverow scene.outline 2
click right
pass
click menu:Copy
pass
moverow scene.outline 6
click right
pass
click "menu:Paste Object"
pass
print pending
commit
moverow scene.outline 7
click right
pass
click "menu:Copy Object Settings"
pass
moverow scene.outline 8
click right
pass
click "menu:Paste Object Settings"
pass
print pending
commit
undo
undo
print outline scene.outline
redo
print outline scene.outline
""")
RUN.check(p.get("pending") == ["Paste Object", "Paste Object Settings"] and p.get("pushed") == [1, 1],
          "the pastes' steps: %r %r" % (p.get("pending"), p.get("pushed")))
UNDONE = "Scene(Render,Main Camera,Sky,Group(Inner),Lamp,Key)"
REDONE = "Scene(Render,Main Camera,Sky,Group(Inner),Main Camera 1,Lamp,Key)"
RUN.check([t.replace("!s", "") for t in trees(p)] == [UNDONE, REDONE], "undone and redone: %r" % trees(p))

# 11. An undo while the timeline plays stops it and takes back what was changed meanwhile, which
# waited for the end of playback to become a step: a light added before playback stays, one added
# during it goes, and a redo brings it back (it used to be dropped, and the step before undone).
PLAYED = [path("played_undo.qxscene"), path("played_redo.qxscene")]
p = gui_run("undo_while_playing", BASE, """scenecmd add LITO Before
pass
commit
click timeline.play
pass 2
scenecmd add LITO During
key A
pass 2
print timeline
undo
print timeline
scene save %s
redo
scene save %s
""" % tuple(PLAYED), head="main 1000 900\nscene %s\ntimeline window\nshow timeline\nshow history\n"
                         "dragframe history 850 200\npass 2\n" % BASE)
RUN.check([t.get("playing") for t in p.get("timeline", [])] == [True, False] and p.get("current") == [1, 2],
          "the undo stops playback and steps back one step: %r %r" % (p.get("timeline"), p.get("current")))
lights = [[line.split(None, 5)[5] for line in scene_run("played", "load %s\ntree\n" % name)
           if len(line.split()) >= 6 and line.split()[1] == "LITO"] for name in PLAYED]
RUN.check(lights == [["Lamp", "Before"], ["Lamp", "Before", "During"]], "undone and redone: %r" % lights)

if RUN.failures:
    print("%d failure(s); scripts in %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("scene window ok")

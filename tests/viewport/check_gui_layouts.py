#!/usr/bin/env python3
"""kvtool gui run's viewport layouts: splits through the layout menu (sizes, names, the copy's
view state), too small to split, removing, maximising and restoring, undocking, separator
drags against the neighbours' minimum sizes, groups across crossing separators, snapping, and
the saved view state through print state and loadstate, the strip's labels and enabled states,
the camera list's lights, the settings panel's linked axis views, and the context menu's add
entries through the run's editor."""
import json
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from boxscene import BOXES, H, W, BoxScene, project, run_script, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvlayouts")
TMP = RUN.tmp
check, write = RUN.check, RUN.write


def gui(name, body, fail=False):
    """Runs a script and returns its printed values by key (the completed run when fail is set)."""
    script = write(name + ".kvs", "main 900 600\n%s\n" % body)
    if fail:
        return subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=300)
    return run_script(KVTOOL, name, script, TMP, timeout=300)


def menu(viewport, row):
    return "click %s.layout\nmove \"menu:%s\"\nclick\npass\n" % (viewport, row)


def leaf(node):
    return (node["x"], node["y"], node["w"], node["h"], node["viewport"])


# Splits: 300 units give 148 + 4 + 148, the copy "viewport2" has the viewport's view state; an
# odd size gives the extra unit to the left (upper) part; 103 units do not split.
out = gui("split", "viewports vp size 300 201\nshow vp\npass 2\nviewopt viewport1 viewMode 8\n"
          "viewopt viewport1 resolution 0\n" + menu("viewport1", "Split Vertical") +
          "print vplayout vp\nprint state viewport1\nprint state viewport2\n"
          "viewports small size 103 200\nshow small\npass 2\n" + menu("viewport3", "Split Vertical") +
          "print vplayout small\n")
lay, small = values(out, "vplayout")
root = lay["root"]
check(root["viewport"] is None and leaf(root["first"]) == (0, 0, 148, 201, "viewport1") and
      leaf(root["second"]) == (152, 0, 148, 201, "viewport2"), "vertical split: %s" % root)
check(lay["separators"] == [[148, 0, 4, 201]], "separator: %s" % lay["separators"])
s1, s2 = values(out, "state")
check(s1 == s2 and s2["viewMode"] == 8 and s2["resolution"] == 0, "the copy's state: %s / %s" % (s1, s2))
check(small["root"]["viewport"] == "viewport3" and small["root"]["first"] is None, "103 units split: %s" % small)

out = gui("oddsplit", "viewports vp size 400 301\nshow vp\npass 2\n" + menu("viewport1", "Split Horizontal") +
          "print vplayout vp\n")
root = values(out, "vplayout")[0]["root"]
check(leaf(root["first"]) == (0, 152, 400, 149, "viewport1") and leaf(root["second"]) == (0, 0, 400, 148, "viewport2"),
      "horizontal split of 301: %s" % root)

# Remove: the only viewport stays; removing one of three gives the survivors the space.
out = gui("remove", "viewports vp size 800 500\nshow vp\npass 2\n" + menu("viewport1", "Remove Viewport") +
          "key Escape\npass\nprint vplayout vp\n" + menu("viewport1", "Split Vertical") + menu("viewport2", "Split Vertical") +
          "print vplayout vp\n" + menu("viewport1", "Remove Viewport") + "print vplayout vp\n")
only, three, two = values(out, "vplayout")
check(only["root"]["viewport"] == "viewport1", "the root's only viewport was removed: %s" % only)
r3 = three["root"]
check(leaf(r3["first"]) == (0, 0, 398, 500, "viewport1") and r3["second"]["first"]["w"] == 197 and
      r3["second"]["second"]["w"] == 197, "three viewports: %s" % r3)
r2 = two["root"]
check(leaf(r2["first"]) == (0, 0, 398, 500, "viewport2") and leaf(r2["second"]) == (402, 0, 398, 500, "viewport3"),
      "after removing one of three: %s" % r2)
check(two["separators"] == [[398, 0, 4, 500]], "separators after the removal: %s" % two["separators"])

# Maximise: disabled with one viewport; hides the tree and offers no split; restoring brings
# the tree back unchanged. Undocking one of two leaves one and opens "viewportcontainer0".
out = gui("maximize", "viewports vp size 800 500\nshow vp\npass 2\nprint strip viewport1\nclick viewport1.maximize\npass\n"
          "print vplayout vp\n" + menu("viewport1", "Split Vertical") + "print vplayout vp\nprint strip viewport1\n"
          "click viewport1.maximize\npass\nprint vplayout vp\n" + menu("viewport1", "Split Horizontal") +
          "key Escape\npass\nprint vplayout vp\nclick viewport1.maximize\npass\nprint vplayout vp\n"
          "click viewport2.undock\npass 2\nprint vplayout vp\nprint vplayout viewportcontainer0\nprint frames\n")
one, split, maxed, still, restored, docked, floating = values(out, "vplayout")
check(one["maximized"] is None, "maximised a lone viewport: %s" % one)
alone, beside = values(out, "strip")
check(alone["disabled"] == ["maximize"] and beside["disabled"] == [], "maximise button: %s / %s" % (alone, beside))
check(maxed["maximized"] == "viewport1" and maxed["root"] == split["root"], "maximised: %s" % maxed)
check(still == maxed, "split while maximised: %s" % still)
check(restored["maximized"] is None and restored["root"] == split["root"], "restored: %s" % restored)
check(docked["root"]["viewport"] == "viewport1" and docked["separators"] == [], "after undocking: %s" % docked)
check(floating["root"]["viewport"] == "viewport3", "floating container: %s" % floating)
frames = values(out, "frames")[0]
check(any("viewportcontainer0" in f["windows"] for f in frames), "no floating frame: %s" % frames)

# The layout menu's entries are commands: none is marked after it ran. Remove is offered only
# beside another viewport, and a maximised viewport offers no entry at all.
opened = "click viewport1.layout\npass\nprint menus\nkey Escape\npass\n"
out = gui("layoutmenu", "viewports vp size 800 500\nshow vp\npass 2\n" + opened + menu("viewport1", "Split Vertical") +
          opened + "click viewport1.maximize\npass\n" + opened + "click viewport1.maximize\npass\n" + opened)
opens = values(out, "menus")
check([m[0]["checked"] for m in opens] == [[]] * 4, "layout menu marks: %s" % opens)
check([m[0]["disabled"] for m in opens] == [["Remove Viewport"], [], ["Split Vertical", "Split Horizontal", "Remove Viewport"],
                                            []], "layout menu offers: %s" % opens)

# The main menu's "Maximize Viewport" is dimmed where it cannot act: here without any viewport.
env = dict(os.environ, HOME=TMP, XDG_DATA_HOME=os.path.join(TMP, "xdg"), XDG_CACHE_HOME=run_cache_folder())
ran = subprocess.run([KVTOOL, "menu", "run", "View > Maximize Viewport"], capture_output=True, text=True, timeout=300,
                     env=env).stdout.splitlines()
check("ran enabled=0 path=View > Maximize Viewport" in ran, "Maximize Viewport without a viewport: %s" % ran)

# Separators (points relative to the 600 x 400 container's centre): a drag stops at the neighbour's minimum
# (50); right and middle drags do not move it; a group across a crossing separator moves
# together; a release 7 units from the neighbouring row's line snaps onto it, 11 units do not.
base = "viewports vp size 600 400\nshow vp\npass 2\n" + menu("viewport1", "Split Vertical")
out = gui("drag", base + "move vp -1 -3\npress right\nmove vp -53 -3\nrelease right\npass\nprint vplayout vp\n"
          "move vp -1 -3\npress middle\nmove vp -53 -3\nrelease middle\npass\nprint vplayout vp\n"
          "move vp -1 -3\npress\nmove vp -103 -3\nmove vp -293 -3\nrelease\npass\nprint vplayout vp\n")
right, middle, stopped = values(out, "vplayout")
check(right["separators"] == [[298, 0, 4, 400]] and middle == right, "other buttons moved it: %s %s" % (right, middle))
check(stopped["separators"] == [[50, 0, 4, 400]] and stopped["root"]["first"]["w"] == 50 and
      stopped["root"]["second"]["w"] == 546, "clamped drag: %s" % stopped)

grouped = base + menu("viewport1", "Split Horizontal") + menu("viewport2", "Split Horizontal")
out = gui("group", grouped + "print vplayout vp\nmove vp -153 -1\npress\nmove vp -153 29\nrelease\npass\nprint vplayout vp\n")
before, after = values(out, "vplayout")
ys = sorted(s[1] for s in after["separators"] if s[3] == 4)
check(sorted(s[1] for s in before["separators"] if s[3] == 4) == [198, 198] and ys == [228, 228],
      "group drag: %s -> %s" % (before["separators"], after["separators"]))

def snap(gap):
    # The right row's separator is first moved up by 20 alone; the left one, split after it,
    # is dragged to gap units below that line.
    body = (base + menu("viewport2", "Split Horizontal") + "move vp 147 -1\npress\nmove vp 147 19\nrelease\npass\n" +
            menu("viewport1", "Split Horizontal") +
            "move vp -153 -1\npress\nmove vp -153 %d\nprint vplayout vp\nrelease\npass\nprint vplayout vp\n" % (19 - gap))
    return values(gui("snap%d" % gap, body), "vplayout")

held, released = snap(7)
ys = sorted(s[1] for s in released["separators"] if s[3] == 4)
check(ys == [218, 218], "a release 7 units away did not snap: %s" % released["separators"])
held, released = snap(11)
ys = sorted(s[1] for s in released["separators"] if s[3] == 4)
check(ys == [207, 218], "a release 11 units away snapped: %s" % released["separators"])

# Saved state: print state round-trips through loadstate; channel 24 is written 48879 and read
# back 24; out-of-range resolution and view mode and a NaN field of view load the defaults.
out = gui("state", "viewports vp size 300 200\nshow vp\npass 2\nviewopt viewport1 viewMode 8\n"
          "viewopt viewport1 wireframe 1\nviewopt viewport1 selectionBehavior 2\nprint state viewport1\n")
saved = values(out, "state")[0]
check(saved["channel"] == 48879 and saved["viewMode"] == 8, "saved state: %s" % saved)
path = write("state.json", json.dumps(saved))
bad = dict(saved, resolution=7, viewMode=40, fieldOfView=None, viewName="Perspective", cameraId=0)
badpath = write("bad.json", json.dumps(bad))
out = gui("load", "viewports vp size 300 200\nshow vp\npass 2\nloadstate viewport1 %s\nprint state viewport1\n"
          "loadstate viewport1 %s\nprint state viewport1\n" % (path, badpath))
back, fixed = values(out, "state")
check(back == saved, "round trip: %s != %s" % (back, saved))
check(fixed["resolution"] == 1 and fixed["viewMode"] == 0 and fixed["fieldOfView"] == 45 and
      fixed["selectionBehavior"] == 2 and fixed["wireframe"] is True, "damaged record: %s" % fixed)
r = gui("loadbad", "viewports vp size 300 200\nloadstate viewport1 %s\n" % write("x.json", "[1, 2"), fail=True)
check(r.returncode == 1 and "not a JSON object" in r.stderr, "broken file: %s" % r.stderr)

# View modes: entries 0-4 and "Render Passes" with its four submenus in order, one check mark;
# choosing "Normals" shows view mode 8 and moves the mark there.
out = gui("viewmodes", "viewports vp size 600 400\nshow vp\npass 2\nprint strip viewport1\nclick viewport1.viewmode\n"
          "move \"menu:Render Passes\"\npass 3\nprint menus\nprint menurows\nmove menu:Geometry\npass 3\nmove menu:Normals\n"
          "click\npass 2\nprint state viewport1\nprint strip viewport1\nclick viewport1.viewmode\nmove \"menu:Render Passes\"\npass 3\n"
          "move menu:Geometry\npass 3\nprint menus\n")
first, again = values(out, "menus")
check([m["title"] for m in first] == ["", "Render Passes"] and first[0]["checked"] == ["Full Quality"],
      "view-mode menu: %s" % first)
check(values(out, "menurows")[0] == [">Geometry", ">IDs", ">Lighting", ">Material Values"],
      "Render Passes rows: %s" % values(out, "menurows"))
check(values(out, "state")[0]["viewMode"] == 8, "Normals chose %s" % values(out, "state")[0]["viewMode"])
check([st["viewMode"] for st in values(out, "strip")] == ["Full Quality", "Normals"], "labels: %s" % values(out, "strip"))
checks = [c for m in again for c in m["checked"]]
check(checks == ["Normals"] and again[2]["title"] == "Geometry", "after Normals: %s" % again)

# Cameras: "Top" after "Front" keeps x and y and zeroes z, orthographic, an axis view;
# "Perspective" is not an axis view; "New Camera" twice gives "Camera 1" and "Camera 2", each a
# step named "New Camera"; the list's "Canvas" entry is enabled (it makes a texture canvas).
def choose(row, sub=None):
    return "click viewport1.cameralist\n" + ("move menu:%s\npass 3\n" % sub if sub else "") + \
        "move \"menu:%s\"\nclick\npass 2\nprint camera viewport1\n" % row

out = gui("cameras", "viewports vp size 600 400\nshow vp\npass 2\nscenecmd set \"Main Camera\" translation 1 2 3\n"
          "click viewport1.cameralist\nprint menus\nkey Escape\npass\n" + choose("Front") + choose("Top") +
          choose("Perspective") + "commit\nprint undo\n" + choose("New Camera", "Cameras") + "commit\n" +
          choose("New Camera", "Cameras") + "commit\nprint selection\nprint undo\n")
front, top, persp, cam1, cam2 = values(out, "camera")
check(values(out, "menus")[0][0]["disabled"] == [], "camera list: %s" % values(out, "menus"))
check(front["ortho"] and front["axisView"] and front["name"] == "Front", "Front: %s" % front)
fx, fy = front["world"][12], front["world"][13]
check(top["ortho"] and top["axisView"] and abs(top["world"][12] - fx) < 1e-4 and abs(top["world"][13] - fy) < 1e-4 and
      abs(top["world"][14]) < 1e-4, "Top after Front: %s / %s" % (front["world"], top["world"]))
check(not persp["ortho"] and not persp["axisView"], "Perspective: %s" % persp)
check(cam1["name"] == "Camera 1" and cam2["name"] == "Camera 2" and not cam2["temporary"], "new cameras: %s %s" %
      (cam1["name"], cam2["name"]))
check(values(out, "selection")[-1] == ["Camera 2"], "selection: %s" % values(out, "selection"))
check(values(out, "undo")[-1] == ["New Camera", "New Camera"], "new-camera steps: %s" % values(out, "undo"))

# A light chosen in "Lights" is looked through by a temporary camera; once the light is deleted,
# opening the list drops that camera and the main camera is viewed again.
out = gui("lights", "viewports vp size 600 400\nshow vp\npass 2\nscenecmd add LITO Lamp\n"
          "scenecmd set Lamp translation 1 2 3\n" + choose("Lamp", "Lights") + "scenecmd delete Lamp\npass\n"
          "print camera viewport1\nclick viewport1.cameralist\npass\nkey Escape\npass\nprint camera viewport1\n")
through, deleted, opened = values(out, "camera")
check(through["lookThrough"] == "Lamp" and through["temporary"] and through["world"][12:15] == [1, 2, 3],
      "looking through the light: %s" % through)
check(deleted["temporary"] and deleted["name"] == "Lamp", "the temporary camera went before the list opened: %s" % deleted)
check(not opened["temporary"] and opened["name"] == "Main Camera" and opened["lookThrough"] is None,
      "after the list opened: %s" % opened)

# Settings: the options button opens "vpsettings" 8 units inside the viewport's right edge and a
# second click closes it; Resolution Low halves the render size. The panel is as wide as its
# widest row: the wireframe strength slider keeps its 96 units between the Wireframe check box
# and the number box (squeezed to a sliver, the point 130 units right of the box's middle lay on
# the colour swatch).
out = gui("settings", "viewports vp size 600 400\nshow vp\npass 2\ndraw 2\nprint view viewport1\n"
          "click viewport1.options\npass 2\nprint frames\nprint controls vpsettings\nmove text:Wireframe 130 0\n"
          "print hover\nclick text:Resolution\nmove menu:Low\nclick\npass\n"
          "draw 2\nprint view viewport1\nprint state viewport1\nclick viewport1.options\npass 2\nprint frames\n")
standard, low = values(out, "view")
opened, closed = values(out, "frames")
vp = [f for f in opened if f["name"] == "vp"][0]
panel = [f for f in opened if f["name"] == "vpsettings"]
check(len(panel) == 1 and panel[0]["caption"] == "Viewport Settings", "no settings panel: %s" % opened)
if panel:
    # Both frames have 3-unit borders: the panel's client right edge against the viewport's.
    check(panel[0]["w"] >= 300 + 6 and panel[0]["x"] + panel[0]["w"] - 3 == vp["x"] + 3 + 3 + 600 - 8,
          "panel placement: %s / %s" % (panel[0], vp))
check(values(out, "hover") == ["SLDR"], "the wireframe strength slider's width: %s" % values(out, "hover"))
check(not any(f["name"] == "vpsettings" for f in closed), "a second click left the panel open: %s" % closed)
check(values(out, "state")[0]["resolution"] == 0, "Resolution Low: %s" % values(out, "state"))
upscaling = [c for c in values(out, "controls")[0] if c["text"] == "Upscaling Mode"]
check(len(upscaling) == 1 and upscaling[0]["enabled"] is False, "Upscaling Mode without an upscaler: %s" % upscaling)

# Independent Center off in both of two axis views links their centres: a pan of the Front view
# moves the Top view along the shared x axis and keeps its height and depth; with it on in
# either view the Top view stays.
def pan(before=""):
    return (before + "keydown Alt\nmove viewport1 0 0\npress middle\nmove viewport1 30 20\nrelease middle\n"
            "keyup Alt\npass\ndraw 1\nprint camera viewport1\nprint camera viewport2\n")

out = gui("linked", "viewports vp size 600 400\nshow vp\npass 2\n" + menu("viewport1", "Split Vertical") +
          "axisview viewport1 Front\naxisview viewport2 Top\ndraw 1\nprint camera viewport2\n" +
          pan("viewopt viewport1 independentCenter 0\n") + pan("viewopt viewport2 independentCenter 0\n"))
top, front1, top1, front2, top2 = values(out, "camera")
check(front1["world"][12] != 0 and top1["world"] == top["world"], "one view's centre unlinked: %s" % top1["world"])
check(abs(top2["world"][12] - front2["world"][12]) < 1e-4 and top2["world"][13:15] == top["world"][13:15] and
      front2["world"][12] != front1["world"][12], "linked centres: %s / %s" % (front2["world"], top2["world"]))
check([2 * v for v in low["render"]] == standard["render"], "render sizes: %s / %s" % (standard["render"], low["render"]))

# Context menu: a right click on empty space with nothing selected offers the add entries and
# runs the editor's command by its label; Alt + right click and a right click begun with Shift
# open no menu.
out = gui("context", "viewports vp size 600 400\nshow vp\npass 2\nclick right viewport1\npass\nprint menus\n"
          "move \"menu:Add Light\"\npass 3\nprint menus\nmove menu:Spot\nclick\npass\nprint log\n"
          "keydown Alt\nclick right viewport1\npass\nkeyup Alt\nprint menus\n"
          "keydown Shift\nmove viewport1\npress right\nkeyup Shift\npass\nrelease right\npass\nprint menus\n")
menus = values(out, "menus")
check(len(menus[0]) == 1 and [m["title"] for m in menus[1]] == ["", "Add Light"], "add menu: %s" % menus[:2])
check(menus[0] and menus[0][0]["disabled"] == [], "every add entry live: %s" % menus[:1])
check(values(out, "log")[0] == "viewport.context:Spot", "context command: %s" % values(out, "log"))
check(menus[2] == [] and menus[3] == [], "menus with modifiers: %s" % menus[2:])

# With two boxes selected a right click on one of them keeps both and offers the object
# commands; on empty space it clears the selection and offers the add entries.
boxes = BoxScene(KVTOOL, RUN)
cam = values(boxes.gui("boxcam", "print camera viewport1\n"), "camera")[0]

# Undocking the only viewport makes the floating copy the active view; once its window is
# closed, Alt+W in the main window moves the camera of the view left there.
out = boxes.gui("closedcopy", "focus vp\nclick viewport1.undock\npass 2\nclose viewportcontainer0\npass 3\nfocus vp\n"
                "keydown Alt\nkeydown W\npass 60\nkeyup W\nkeyup Alt\npass\nprint camera viewport1\nprint undo\n")
moved = values(out, "camera")[0]["world"][12:15]
check(moved != cam["world"][12:15] and values(out, "undo")[-1] == ["Move Main Camera"],
      "Alt+W after the floating copy was closed: %s %s" % (moved, values(out, "undo")))
ax, ay = project(cam, (BOXES["A"][0], 0.5, BOXES["A"][2]))
out = boxes.gui("boxmenu", "select A,B\ndraw 1\nmove viewport1 %d %d\nclick right\npass\nprint selection\n"
                "move \"menu:Select Material\"\nkey Escape\npass 2\nmove viewport1 %d %d\nclick right\npass\n"
                "print selection\nmove \"menu:Add Camera\"\n" % (ax - W / 2, ay - H / 2, 5 - W / 2, H / 2 - 5))
kept, cleared = values(out, "selection")
check(sorted(kept) == ["A", "B"], "right click on a selected box: %s" % kept)
check(cleared == [], "right click on empty space: %s" % cleared)

# With the editor's Materials window open, "Select Material" on a box is live and picks the
# box's material in the palette over the one selected there.
out = boxes.gui("selmat", "window scene\nwindow material\nmatcmd New\npass 2\nselect A\ndraw 1\nmove viewport1 %d %d\n"
                "click right\npass\nprint menus\nmove \"menu:Select Material\"\nclick\npass 2\nprint palette\n"
                % (ax - W / 2, ay - H / 2))
picked = values(out, "palette")[0]
check(values(out, "menus")[0][0]["disabled"] == [] and picked["selected"] == "Grey",
      "Select Material with the Materials window: %s %s" % (values(out, "menus"), picked))

# Through the run's editor (its scene window made first) the add entries run the editor's
# commands, each one undo step: a spot light placed from the viewed camera, a backdrop under that
# camera, "Add Camera" adding "Camera 1" as a copy of the view and looking through it, a backdrop
# under the camera looked through, and under a standard view (the viewport's own camera) a
# backdrop in the scene.
def add(row, sub=None):
    return ("select none\nmove viewport1 %d %d\nclick right\npass\n" % (5 - W / 2, 5 - H / 2) +
            ("move \"menu:%s\"\npass 3\n" % sub if sub else "") + "move \"menu:%s\"\nclick\npass\nprint pending\ncommit\n" % row)

# The selection's entries run the editor's commands on both boxes, one step each.
on = "select A,B\ndraw 1\nmove viewport1 %d %d\nclick right\npass\n" % (ax - W / 2, ay - H / 2)
out = boxes.gui("selcmds", "window scene\n" + "".join(on + "move menu:%s\nclick\npass\nprint selection\nprint pending\n"
                                                      "commit\n" % row for row in ("Duplicate", "Group", "Delete")))
check(values(out, "selection") == [["A 1", "B 1"], ["Group"], []] and
      values(out, "pending") == ["Duplicate Objects", "Add Group", "Delete Objects"] and values(out, "pushed") == ["1"] * 3,
      "selection commands: %s %s" % (values(out, "selection"), values(out, "pending")))

SAVED = os.path.join(TMP, "added.qxscene")
LIGHTS = ("Spot", "Directional", "Omni")
out = boxes.gui("adds", "window scene\n" + "".join(add(kind, "Add Light") for kind in LIGHTS) +
                "".join("print light \"Light %d\"\n" % (i + 1) for i in range(3)) + add("Add Backdrop") +
                add("Add Camera") + "print selection\nprint camera viewport1\n" + add("Add Backdrop") +
                "click viewport1.cameralist\nmove menu:Top\nclick\npass 2\n" + add("Add Backdrop") +
                add("Add Texture Project") + "scene save %s\n" % SAVED)
check(values(out, "pending") == ["Add Light"] * 3 + ["Add Backdrop", "Add Camera", "Add Backdrop", "Add Backdrop",
                                                     "Add Texture Project"] and
      values(out, "pushed") == ["1"] * 8, "undo steps: %s %s" % (values(out, "pending"), values(out, "pushed")))
m = np.array(cam["world"], float).reshape(4, 4)
lo = np.array([[x - 0.5, 0, z - 0.5] for x, _, z in BOXES.values()]).min(0)
hi = np.array([[x + 0.5, 1, z + 0.5] for x, _, z in BOXES.values()]).max(0)
dist = np.linalg.norm(m[3, :3] - (lo + hi) / 2)
d = 0.01 * (1.5 * dist + (hi - lo).max())  # a new scene's unit is the centimetre
# Each kind: its brightness, its move forward along the camera's z axis, and its orientation (the
# camera's, the omni light's none).
for kind, light, brightness, along, axes in zip(LIGHTS, values(out, "light"), (0.2 * d * d, 2, 0.2 * d * d),
                                                (-0.05, -0.5, -0.5), (m[:3], m[:3], np.eye(4)[:3])):
    lw = np.array(light["world"], float).reshape(4, 4)
    check(light["spotAngle"] == cam["fov"] and abs(light["brightness"] - brightness) < 1e-6 and
          np.abs(lw[:3, :3] - axes[:, :3]).max() < 1e-5 and
          np.abs(lw[3, :3] - (m[3, :3] + along * dist * m[2, :3])).max() < 1e-4,
          "%s light from the camera: %s (want brightness %g)" % (kind, light, brightness))
viewed = values(out, "camera")[0]
check(values(out, "selection")[0] == ["Camera 1"] and viewed["lookThrough"] == "Camera 1" and
      np.abs(np.array(viewed["world"]) - np.array(cam["world"])).max() < 1e-5 and viewed["fov"] == cam["fov"],
      "Add Camera: %s %s" % (values(out, "selection"), viewed))
tree = subprocess.run([KVTOOL, "scene", "run", write("added.txt", "load %s\ntree\n" % SAVED)], capture_output=True,
                      text=True, timeout=300).stdout.splitlines()
rows = [line.split(None, 5) for line in tree if line[:1].isdigit()]
parents, stack = {}, []
for depth, code, _, _, _, name in rows:
    del stack[int(depth):]
    parents[name] = stack[-1] if stack else None
    stack.append(name)
check(parents.get("Camera 1") == "Scene" and parents.get("Backdrop 1") == "Main Camera" and
      parents.get("Backdrop 2") == "Camera 1" and parents.get("Backdrop 3") == "Scene" and
      parents.get("Texture Project 1") == "Scene",
      "saved parents: %s" % {k: v for k, v in parents.items() if k.startswith(("Backdrop", "Camera", "Texture"))})

if RUN.failures:
    raise SystemExit("%d failure(s); scripts in %s" % (len(RUN.failures), TMP))
print("ok")

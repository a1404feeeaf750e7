"""kvtool gui run: the Layers window on the headless desktop: the texture project selector's
entries in scene order, a press released off an entry selects nothing while one that comes back
selects it and switches the window to its layer list, the add button, and row selection with
Shift and Ctrl through the frame's real input, a visibility paint over a scrolled list, and the
blend list and opacity box read back from the tree.

Usage: check_layers_window.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks, run_script  # noqa: E402

c = Checks(sys.argv[1])

SELECTOR = """main 1280 800
scene new
scenecmd add PNTO P1
scenecmd add GRPO G
scenecmd add PNTO P2 G
show newlayersview
pass
print selector
print layerswindow
move layers.selector:P2
press
move layers.selector:P2 400 0
release
pass
print layerswindow
move layers.selector:P2
press
move layers.selector:P2 400 0
move layers.selector:P2
release
pass
print layerswindow
"""
p = c.script(SELECTOR, "selector")
sel = p.get("selector", [{}])[0]
c.check([e["name"] for e in sel.get("entries", [])] == ["P1", "P2"], "entries P1, P2 in scene order: %s" % sel)
c.check(sel.get("add") is True, "the add button is offered")
states = [w["state"] for w in p.get("layerswindow", [])]
c.check(states == ["selector", "selector", "main"],
        "a release off the entry selects nothing; coming back selects P2 and shows the list: %s" % states)

# A project that has composited shows its material preview, rendered at 512 x 512.
PREVIEW = """main 1280 800
scene new
scenecmd add PNTO P1
scenecmd layers P1 layer A
scenecmd layers P1 effect A FILL
show newlayersview
pass
pass
print selector
"""
p = c.script(PREVIEW, "preview")
entries = p.get("selector", [{}])[-1].get("entries", [])
c.check(len(entries) == 1 and entries[0]["preview"] == [512, 512] and entries[0]["revision"] >= 1,
        "a composited project's entry has its preview: %s" % entries)

ADD = """main 1280 800
scene new
show newlayersview
pass
print selector
click layers.selector.add
pass
pass
print selector
print layerswindow
"""
p = c.script(ADD, "add")
sels = p.get("selector", [])
c.check(sels and sels[0].get("entries") == [] and sels[0].get("add") is True, "an empty scene shows only the add button")
after = p.get("layerswindow", [{}])[-1]
c.check(after.get("state") == "main", "the added project becomes current: %s" % after.get("state"))
named = c.script(ADD + "scenecmd project \"Texture Project 1\" current\n", "addname")
c.check(bool(named.get("layerswindow")), "the new object is named \"Texture Project 1\"")

# The project being edited deleted in the scene window, then the deletion undone, redone and
# undone again: the undo makes it current again with its layer (it came back unselected, so the
# window showed the selector), the redo lists the other project alone.
DELETE = """main 1600 900
scene new
scenecmd add PNTO P2
scenecmd add PNTO P1
scenecmd layers P1 layer A
scenecmd layers P1 effect A PINT
show scene
show newlayersview
pass 2
commit
print layerswindow
click scene.delete
pass 2
commit
print selector
undo
pass 2
print layerswindow
redo
pass 2
print selector
undo
pass 2
print layerswindow
"""
p = c.script(DELETE, "delete_undo")
sels = [[e["name"] for e in s.get("entries", [])] for s in p.get("selector", [])]
ws = [(w["state"], [r["name"] for r in w["rows"]]) for w in p.get("layerswindow", [])]
c.check(sels == [["P2"], ["P2"]], "the selector after the deletion and after its redo: %s" % sels)
c.check(ws == [("main", ["A"])] * 3, "P1 is edited, and each undo of the deletion makes P1 current again with its layer: %s" % ws)

# A project picked in the selector with no scene window open (its object never selected), a
# layer added, then undone and redone: the project stays current (the undo dropped the window to
# the selector).
PICKED = """main 1280 800
scene new
scenecmd add PNTO P1
scenecmd add PNTO P2
scenecmd layers P1 layer A
scenecmd layers P1 effect A PINT
show newlayersview
pass 2
commit
move layers.selector:P1
press
release
pass 2
scenecmd layers P1 layer B
pass 2
commit
undo
pass 2
print layerswindow
redo
pass 2
print layerswindow
"""
p = c.script(PICKED, "picked_undo")
ws = [(w["state"], [r["name"] for r in w["rows"]]) for w in p.get("layerswindow", [])]
c.check(ws == [("main", ["A"]), ("main", ["B", "A"])], "the picked project stays current across undo and redo: %s" % ws)

# A project picked in the selector with no scene window open while another project's object is
# selected: the pick becomes the selection, so a scene window opened later keeps P1 (it showed
# P2's panel and made P2 current); a light added there takes the selection and lets go of P1.
REPICK = """main 1600 900
scene new
scenecmd add PNTO P1
scenecmd add PNTO P2
scenecmd layers P1 layer A
scenecmd layers P1 effect A PINT
print selection
show newlayersview
pass 2
move layers.selector:P1
press
release
pass 2
show scene
pass 2
print selection
print layerswindow
click scene.scenenewlight
pass 2
print selection
print layerswindow
"""
p = c.script(REPICK, "repick")
sels = p.get("selection", [])
ws = [(w["state"], [r["name"] for r in w["rows"]]) for w in p.get("layerswindow", [])]
c.check(sels == [["P2"], ["P1"], ["Light 1"]], "the pick replaces P2 in the selection, the light replaces P1: %s" % sels)
c.check(ws == [("main", ["A"]), ("selector", [])], "the scene window keeps P1 current until the light is added: %s" % ws)

ROWS = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current"]
for i in range(1, 7):
    ROWS += ["scenecmd layers P layer L%d" % i, "scenecmd layers P effect L%d PINT" % i]
ROWS += ["show newlayersview", "pass", "print layerswindow",
         "click layers.row:L2", "pass", "print layerswindow",
         "keydown Shift", "click layers.row:L6", "keyup Shift", "pass", "print layerswindow",
         "keydown Ctrl", "click layers.row:L4", "keyup Ctrl", "pass", "print layerswindow",
         "click layers.row:L3", "wait 0.5", "keydown Ctrl", "click layers.row:L3", "keyup Ctrl", "pass", "print layerswindow"]
p = c.script("\n".join(ROWS) + "\n", "rows")
ws = p.get("layerswindow", [])


def top_rows(out):
    """The names of the top-level layers of each tree dump in the run, one list per dump."""
    dumps, current = [], []
    for line in out.get("layer depth", []):
        if line.startswith("0 ") and current:
            dumps.append(current)
            current = []
        if line.startswith("1 "):
            current.append(re.search(r'name="([^"]*)"', line).group(1))
    dumps.append(current)
    return dumps


def selected(w):
    return sorted(r["name"] for r in w["rows"] if r["selected"])


if len(ws) == 5:
    c.check([r["name"] for r in ws[0]["rows"]] == ["L6", "L5", "L4", "L3", "L2", "L1"],
            "rows top first, the root's first child at the bottom: %s" % [r["name"] for r in ws[0]["rows"]])
    c.check(selected(ws[1]) == ["L2"], "a click selects the row: %s" % selected(ws[1]))
    c.check(selected(ws[2]) == ["L2", "L3", "L4", "L5", "L6"], "Shift+click adds the range: %s" % selected(ws[2]))
    c.check(selected(ws[3]) == ["L2", "L3", "L5", "L6"], "Ctrl+click removes a selected row: %s" % selected(ws[3]))
    c.check(selected(ws[4]) == [], "Ctrl+click on the only selected row leaves none: %s" % selected(ws[4]))
    c.check(ws[0]["rebuilds"] == ws[1]["rebuilds"] == ws[4]["rebuilds"], "passes without a tree change rebuild no row")
else:
    c.check(False, "rows: %d prints" % len(ws))

# Renaming through a double click on the name (read back from the saved scene), and a
# visibility paint-drag from L5 across two more rows, the last one passed beside the column.
RENAME = ROWS[:17] + ["pass", "dblclick layers.row:L2/name", "pass", "type Renamed", "key Return", "pass",
                      "print pending", "commit",
                      "move layers.row:L5/visibility", "press", "pass", "move layers.row:L4/visibility", "pass",
                      "move layers.row:L3/visibility 300 0", "pass", "release", "pass", "print pending",
                      "move layers.row:L6/visibility", "pass", "print layerswindow"]
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "renamed.kvscene")
    p = c.script("\n".join(RENAME + ["scene save " + saved]) + "\n", "rename")
    c.check(p.get("pending") == ["Rename Layer", "Hide Layer"], "undo names of rename and hide: %s" % p.get("pending"))
    w = p.get("layerswindow", [{}])[-1]
    vis = {r["name"]: r["visible"] for r in w.get("rows", [])}
    c.check(vis == {"L6": True, "L5": False, "L4": False, "L3": False, "Renamed": True, "L1": True},
            "the paint-drag hides the three rows it passed and no other: %s" % vis)
    script = os.path.join(folder, "read.kvs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("load %s\nlayers P dump\n" % saved)
    read = subprocess.run([sys.argv[1], "scene", "run", script], capture_output=True, text=True)
    names = re.findall(r'list=child name="([^"]*)"', read.stdout)
    c.check(read.returncode == 0 and names == ["L1", "Renamed", "L3", "L4", "L5", "L6"],
            "the saved scene holds the new name: %s %s" % (names, read.stderr[-300:]))

# A name of only spaces, ended by Return or by a click on another row, and an empty name ended by
# the click, are refused as Return refuses an empty one: the layer keeps its name, the box shows it
# again and no undo step is named (the click and the spaces renamed the layer to what cannot be seen).
BLANK = ROWS[:17] + ["pass"]
for typed, end in (('type "   "', "key Return"), ('type "   "', "click layers.row:L3"),
                   ("key Backspace", "click layers.row:L3")):
    BLANK += ["dblclick layers.row:L2/name", "pass", typed, end, "pass", "print pending", "commit", "pass",
              'print text "layers.row:L2/name"']
p = c.script("\n".join(BLANK + ["print layerswindow"]) + "\n", "blank_names")
shown = [(t.get("text"), t.get("editing")) for t in p.get("text", [])]
names = [r["name"] for r in (p.get("layerswindow") or [{}])[-1].get("rows", [])]
c.check(p.get("pending") == [None] * 3 and shown == [("L2", False)] * 3 and names == ["L6", "L5", "L4", "L3", "L2", "L1"],
        "blank names are refused: %s %s %s" % (p.get("pending"), shown, names))

# A visibility paint in a list scrolled down: the pointer jumps three rows up within one pass,
# then leaves over the window's buttons. Every row it passed on screen is hidden, none in between
# is skipped, and no row scrolled out of view above the list is touched.
LONG = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current"]
for i in range(1, 41):
    LONG += ["scenecmd layers P layer L%d" % i, "scenecmd layers P effect L%d PINT" % i]
LONG += ["show newlayersview", "pass", "print layerswindow", "move layers.row:L40", "wheel -120", "pass",
         "print layerswindow", "move layers.row:L20/visibility", "press", "pass", "move layers.row:L20/visibility 0 87",
         "pass", "move layers.row:L20/visibility 0 200", "pass", "release", "pass", "print layerswindow"]
ws = c.script("\n".join(LONG) + "\n", "scrolled_paint").get("layerswindow", [])
if len(ws) == 3:
    top = ws[0]["rows"][0]["quad"][3]  # the list's top edge: the first row's top before scrolling
    bottoms = {r["name"]: r["quad"][1] for r in ws[1]["rows"]}
    want = sorted(n for n, b in bottoms.items() if bottoms["L20"] <= b < top)
    got = sorted(r["name"] for r in ws[2]["rows"] if not r["visible"])
    c.check(len(want) >= 4 and got == want, "the paint hides the rows on screen it passed: %s, not %s" % (want, got))
else:
    c.check(False, "scrolled paint: %d prints" % len(ws))

# A click on a row, one on the new-fill button and one on the row again (moved down by the new
# layer) within the double-click time are three single clicks: the last selects the layer and
# opens no rename box.
QUICK = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
         "scenecmd layers P layer A", "scenecmd layers P effect A FILL", "scenecmd layers P layer B",
         "scenecmd layers P effect B FILL", "show newlayersview", "pass", "click layers.row:A", "pass",
         "click layers.layernewfill", "pass", "click layers.row:A", "pass", "print layerswindow",
         'print text "layers.row:A/name"']
p = c.script("\n".join(QUICK) + "\n", "quick_clicks")
w = (p.get("layerswindow") or [{}])[-1]
c.check(selected(w) == ["A"] and len(w.get("rows", [])) == 3, "the third click selects A: %s" % selected(w))
c.check((p.get("text") or [{}])[-1].get("editing") is False, "no rename box opens: %s" % p.get("text"))

# A new fill layer goes right after the selected layer in the list that holds it: after a group's
# member M1 clicked once the group's mask thumbnail was (the group left in mask mode), among the
# members; after a mask AM, into the mask stack.
NEXT_TO = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
           "scenecmd layers P layer G", "scenecmd layers P layer M1 G", "scenecmd layers P effect M1 FILL",
           "scenecmd layers P layer M2 G", "scenecmd layers P effect M2 FILL", "scenecmd layers P set G groupExpanded 1",
           "scenecmd layers P maskbase G 1", "scenecmd layers P mask GM G", "scenecmd layers P effect GM FILL",
           "scenecmd layers P layer A", "scenecmd layers P effect A FILL", "scenecmd layers P maskbase A 1",
           "scenecmd layers P mask AM A", "scenecmd layers P effect AM FILL", "scenecmd layers P set A maskMode 1",
           "scenecmd layers P set A masksExpanded 1", "show newlayersview", "pass",
           "click layers.row:G/mask", "pass", "click layers.row:M1", "pass", "click layers.layernewfill", "pass",
           "click layers.row:AM", "pass", "click layers.layernewfill", "pass", "scenecmd layers P dump"]
p = c.script("\n".join(NEXT_TO) + "\n", "new_next_to")
placed = [(re.search(r'name="([^"]*)"', l).group(1), re.search(r'parent="([^"]*)"', l).group(1),
           re.search(r"list=(\w+)", l).group(1)) for l in p.get("layer depth", [])[1:]]
c.check(placed == [("G", "Root", "child"), ("GM", "G", "mask"), ("M1", "G", "child"), ("Fill Layer", "G", "child"),
                   ("M2", "G", "child"), ("A", "Root", "child"), ("AM", "A", "mask"), ("Fill Layer 2", "A", "mask")],
        "each new fill layer lies right after the selected layer in its list: %s" % placed)

# An undo while a rename box is open (the hide of L3 taken back) reads the stack back as new
# layers: the typed name still reaches L2, found again in its project, and is the next step.
UNDO_RENAME = ROWS[:17] + ["pass", "commit", "click layers.row:L3/visibility", "pass", "commit",
                           "dblclick layers.row:L2/name", "pass", "type Renamed", "undo", "pass", "key Return", "pass",
                           "commit", "scenecmd layers P dump"]
p = c.script("\n".join(UNDO_RENAME) + "\n", "undo_rename")
dump = [(re.search(r'name="([^"]*)"', l).group(1), re.search(r"flags=(\d)", l).group(1))
        for l in p.get("layer depth", [])]
c.check(p.get("pushed") == [0, 1, 1] and dump[1:] == [("L1", "1"), ("Renamed", "1"), ("L3", "1")] + [
        ("L%d" % i, "1") for i in range(4, 7)], "a rename across an undo: %s %s" % (p.get("pushed"), dump))

# With the scene window open the undo rebuilds the rows: the name being typed carries on in the
# new row of L2 (typed in two parts, across the undo) and Return ends it there. A box opened
# without typing on a name the undo takes back (X back to L2) carries nothing: Return leaves L2.
WITH_SCENE = ROWS[:17] + ["pass", "show scene", "pass", "dragframe scene 1600 400", "pass", "commit"]
CARRIED = WITH_SCENE + ["click layers.row:L3/visibility", "pass", "commit", "dblclick layers.row:L2/name", "pass",
                        "type Re", "undo", "pass", "print focus", "type named", "key Return", "pass", "commit",
                        "scenecmd layers P dump"]
UNTYPED = WITH_SCENE + ["dblclick layers.row:L2/name", "pass", "type X", "key Return", "pass", "commit",
                        "dblclick layers.row:X/name", "pass", "undo", "pass", "print focus", "key Return", "pass",
                        "commit", "scenecmd layers P dump"]
runs = [c.script("\n".join(s) + "\n", n) for s, n in ((CARRIED, "undo_rename_rebuilt"), (UNTYPED, "undo_untyped"))]
got = [(p.get("focus"), p.get("pushed"), [re.search(r'name="([^"]*)"', l).group(1) for l in p.get("layer depth", [])[1:]])
       for p in runs]
c.check(got == [(["layers.row:L2/name"], [0, 1, 1], ["L1", "Renamed", "L3", "L4", "L5", "L6"]),
                (["layers.row:L2/name"], [0, 1, 0], ["L1", "L2", "L3", "L4", "L5", "L6"])],
        "renames across an undo that rebuilds the rows: %s" % got)

# A plugin opening another scene while the box is open: that scene's project has the same owner
# uid and layers of the same uids (its M2 is this one's L2), and none of them takes the name.
with tempfile.TemporaryDirectory() as folder:
    scenes = {}
    for name, prefix in (("a", "L"), ("b", "M")):
        scenes[name] = os.path.join(folder, name + ".qxscene")
        script = os.path.join(folder, name + ".txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write("new\nadd PNTO P\n" + "".join("layers P layer %s%d\nlayers P effect %s%d PINT\n" % (prefix, i, prefix, i)
                                                for i in (1, 2)) + "save %s\n" % scenes[name])
        subprocess.run([sys.argv[1], "scene", "run", script], capture_output=True, text=True, check=True)
    plugin = os.path.join(folder, "open_b.py")
    with open(plugin, "w", encoding="utf-8") as f:
        f.write("import orvo\norvo.loadScene(%r)\n" % scenes["b"])
    OTHER_SCENE = ["main 1280 800", "scene " + scenes["a"], "show scene", "show newlayersview", "pass",
                   "dragframe scene 1600 400", "pass", "select P", "pass 2", "dblclick layers.row:L2/name", "pass",
                   "type Renamed", "plugin " + plugin, "pass 3", "select P", "pass 3", "key Return", "pass", "commit",
                   "scenecmd layers P dump"]
    p = c.script("\n".join(OTHER_SCENE) + "\n", "rename_other_scene")
    names = [re.search(r'name="([^"]*)"', l).group(1) for l in p.get("layer depth", [])[1:]]
    c.check(p.get("pushed") == [0] and names == ["M1", "M2"], "a layer rename across another scene's opening: %s %s"
            % (p.get("pushed"), names))

# Layer drops onto the list: two members of an open group move to the top of the root (the band
# above the list) and then to its bottom (below every row), keeping their order; the trash
# button deletes what is dropped on it; a sky asset is refused by the list.
DROPS = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
         "scenecmd layers P layer G", "scenecmd layers P layer A G", "scenecmd layers P effect A PINT",
         "scenecmd layers P layer B G A", "scenecmd layers P effect B PINT", "scenecmd layers P layer C",
         "scenecmd layers P effect C PINT", "show newlayersview", "pass", "click layers.row:G/preview", "pass",
         "print layerswindow", "dragdrop layers A,B layers.list@top", "print pending", "pass",
         "scenecmd layers P dump", "commit", "dragdrop layers A,B layers.list@below", "pass", "scenecmd layers P dump",
         "dragdrop library:3 /tmp/sky.qxsky layers.list@below",
         "dragdrop layers B,C layers.delete", "pass", "scenecmd layers P dump"]
code, out, err = run_script(sys.argv[1], "\n".join(DROPS) + "\n", "drops")
c.check(code == 0, "drops: exit %d %s" % (code, err.strip().splitlines()[-1:]))
rows = [r["name"] for r in out.get("layerswindow", [{}])[0].get("rows", [])]
c.check(rows == ["C", "G", "B", "A"], "the open group lists its members under it: %s" % rows)
c.check(out.get("drop") in (["true", "true", "false", "true"], [True, True, False, True]),
        "drops taken and refused: %s" % out.get("drop"))
c.check(out.get("pending") == ["Move Layers"], "the move names its step: %s" % out.get("pending"))
dumps = top_rows(out)
c.check(dumps[:2] == [["G", "C", "A", "B"], ["A", "B", "G", "C"]],
        "to the top, then to the bottom, order kept: %s" % dumps[:2])
c.check(len(dumps) > 2 and dumps[2] == ["A", "G"], "the trash button deletes the dropped layers: %s" % dumps[2:])

# A material dragged from the Library window becomes a fill layer: its path begins with the
# user library's folder macro, as the window's drag carries it.
with tempfile.TemporaryDirectory() as folder:
    shelf = os.path.join(folder, "user", "Materials", "Shelf")
    os.makedirs(os.path.join(shelf, "contents"))
    with open(os.path.join(shelf, "info.json"), "w") as f:
        f.write('{"_info": {"name": "Shelf", "type": "material", "contents": {"main": "contents"}}}')
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "data", "mat",
                           "Copper.qxmat"), "rb") as source, open(os.path.join(shelf, "contents", "Shelf.qxmat"), "wb") as f:
        f.write(source.read())
    LIBDROP = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current", "show newlayersview",
               "library folders %s %s server none" % (os.path.join(folder, "local"), os.path.join(folder, "user")),
               "pass", "dragdrop library:2 %ORVOUSERLIBRARY%/Materials/Shelf/contents/Shelf.qxmat layers.list@below",
               "pass", "scenecmd layers P dump"]
    code, out, err = run_script(sys.argv[1], "\n".join(LIBDROP) + "\n", "libdrop")
    names = [re.search(r'name="([^"]*)"', l).group(1) for l in out.get("layer depth", [])[1:]]
    c.check(code == 0 and names == ["Shelf"], "a library material dropped on the list is a fill layer: %s %s"
            % (names, err.strip().splitlines()[-1:]))

# The row-3 buttons build a tree: paint, fill, "Adjustments > Levels", a group wrapping the
# two selected layers and "Fill Mask (Black)" on the top-most of them, each one step under its
# name; the rows then run bottom-up with the group's members below it, the first lowest, the
# mask stack above its layer, and one chin under the group's first member.
BUTTONS = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current", "show newlayersview",
           "pass", "click layers.layernewpaint", "pass", "print pending", "commit",
           "click layers.layernewfill", "pass", "print pending", "commit",
           "choose layers.layernewadjustment Levels", "pass", "print pending", "commit",
           'click "layers.row:Paint Layer"', "keydown Ctrl", 'click "layers.row:Fill Layer"', "keyup Ctrl", "pass",
           "click layers.materialgroupnew", "pass", "print pending", "commit",
           'choose layers.layeraddmask "Fill Mask (Black)"', "pass", "print pending", "commit",
           "scenecmd layers P dump", "print layerswindow"]
code, out, err = run_script(sys.argv[1], "\n".join(BUTTONS) + "\n", "buttons")
c.check(code == 0, "buttons: exit %d %s" % (code, err.strip().splitlines()[-1:]))
c.check(out.get("pending") == ["Add Paint Layer", "Add Fill Layer", "Add Levels Layer", "Add Group", "Add Mask (Fill)"],
        "each button names its step: %s" % out.get("pending"))
tree = [(l.split()[0], re.search(r"list=(\w+)", l).group(1),
         re.search(r'name="([^"]*)"', l).group(1)) for l in out.get("layer depth", [])]
c.check(tree == [("0", "root", "Root"), ("1", "child", "Group"), ("2", "child", "Paint Layer"),
                 ("2", "child", "Fill Layer"), ("3", "mask", "Fill Layer 2"), ("1", "child", "Levels Layer")],
        "the tree the buttons built: %s" % tree)
w = out.get("layerswindow", [{}])[-1]
rows = [(r["name"], r["chins"]) for r in w.get("rows", [])]
c.check(rows == [("Levels Layer", 0), ("Group", 0), ("Fill Layer 2", 0), ("Fill Layer", 0), ("Paint Layer", 1)],
        "rows bottom-up with the group's chin under its first member: %s" % rows)
widths = {r["name"]: r["quad"][2] - r["quad"][0] for r in w.get("rows", [])}
c.check(widths.get("Group", 0) - widths.get("Paint Layer", 0) == 5, "a member is 5 units narrower: %s" % widths)

# The window's context menu and its keys through the frame: the paste entry with an empty
# clipboard, Ctrl+G grouping the selection, Ctrl+Shift+D doing nothing and Ctrl+D duplicating.
KEYS = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
        "scenecmd layers P layer A", "scenecmd layers P effect A PINT", "scenecmd layers P layer B",
        "scenecmd layers P effect B PINT", "show newlayersview", "pass", "click right layers.list", "pass",
        "print menurows", "print menus", "key Escape", "pass", "click layers.row:A", "keydown Ctrl", "click layers.row:B",
        "keyup Ctrl", "pass", "combo Ctrl+G", "pass", "print pending", "commit", "scenecmd layers P dump",
        "combo Ctrl+Shift+D", "pass", "scenecmd layers P dump", "combo Ctrl+D", "pass", "scenecmd layers P dump"]
code, out, err = run_script(sys.argv[1], "\n".join(KEYS) + "\n", "keys")
c.check(code == 0, "keys: exit %d %s" % (code, err.strip().splitlines()[-1:]))
c.check(out.get("menurows", [[]])[0] == ["Paste Layer", "Add Paint Layer", "Add Fill Layer", ">Add Layer", "Add Group"],
        "the window's menu: %s" % out.get("menurows"))
menus = (out.get("menus") or [[{}]])[0]
c.check(bool(menus) and menus[0].get("disabled") == ["Paste Layer"], "an empty clipboard greys Paste Layer out: %s" % menus)
dumps, current = [], []
for line in out.get("layer depth", []):
    if line.startswith("0 ") and current:
        dumps.append(current)
        current = []
    current.append(re.search(r'name="([^"]*)"', line).group(1))
dumps.append(current)
c.check(out.get("pending") == ["Add Group"] and dumps[0] == ["Root", "Group", "A", "B"],
        "Ctrl+G groups the selection: %s %s" % (out.get("pending"), dumps[:1]))
c.check(len(dumps) == 3 and dumps[1] == dumps[0], "Ctrl+Shift+D does nothing: %s" % dumps[1:2])
c.check(len(dumps) == 3 and sorted(dumps[2]) == sorted(dumps[0] + ["A 2", "B 2"]), "Ctrl+D duplicates: %s" % dumps[2:])

# Delete pressed twice after a click on a row's name: the first removes the clicked layer and
# the window takes the keys from the row that went with it, so the second removes the layer
# selected after it (the keys went nowhere once the focused name was gone).
DELETE_KEYS = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current"]
for name in ("A", "B", "C"):
    DELETE_KEYS += ["scenecmd layers P layer " + name, "scenecmd layers P effect %s PINT" % name]
DELETE_KEYS += ["show newlayersview", "pass", "click layers.row:C", "pass", "key Del", "pass", "print focus",
                "print layerswindow", "key Del", "pass", "print layerswindow"]
p = c.script("\n".join(DELETE_KEYS) + "\n", "delete_keys")
rows = [[(r["name"], r["selected"]) for r in w["rows"]] for w in p.get("layerswindow", [])]
c.check(p.get("focus") == ["newlayersview"], "the window takes the keys after Delete: %s" % p.get("focus"))
c.check(rows == [[("B", True), ("A", False)], [("A", True)]], "each Delete removes the selected layer: %s" % rows)

# The tool row and the opacity link toggle are icon buttons: every image they name ships as a
# premultiplied 32-bit skin (without one a button showed a letter, "P" for the paint layer, and
# the toggle the words "Link" and "One"), and so do the rows' adjustment thumbnail and the mask
# thumbnail of a disabled mask (an adjustment layer showed an empty thumbnail, a disabled mask
# its ordinary one).
from PIL import Image  # noqa: E402
for icon in ("layernewpaint", "layernewfill", "layernewadjustment", "layernewprocessor", "layernewprocedural",
             "layeraddmask", "materialduplicate", "materialgroupnew", "delete", "layeropacitylinkabsolute",
             "layeropacitylinkoff", "layeradjustment", "layermaskdisabled"):
    path = os.path.join("data", "gui", "control", icon + ".tga")
    if not os.path.exists(path):
        c.check(False, "the Layers window's image %s ships" % path)
        continue
    image = Image.open(path)
    c.check(image.mode == "RGBA" and any(a for _, _, _, a in image.getdata())
            and all(r <= a and g <= a and b <= a for r, g, b, a in image.getdata()),
            "%s is a premultiplied picture: %s" % (path, image.mode))

# Shift+click on a mask thumbnail disables the mask, and the thumbnail shows the disabled image
# (its red strike) also where the mask has no rendered thumbnail: it kept its old look.
DISABLED = ["main 700 500", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
            "scenecmd layers P layer E", "scenecmd layers P effect E PINT", "show newlayersview", "pass",
            "click layers.row:E", "pass", 'choose layers.layeraddmask "Fill Mask (White)"', "pass 3",
            "click layers.row:E", "pass", "keydown Shift", "click layers.row:E/mask", "keyup Shift", "pass 3",
            "snapshot newlayersview disabled.png", "print quad layers.row:E/mask", "print layerswindow"]
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "disabled.kvs")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(DISABLED) + "\n")
    run = subprocess.run([sys.argv[1], "gui", "run", path, "--out", folder], capture_output=True, text=True)
    c.check(run.returncode == 0, "disabled mask: %s" % run.stderr[-300:])
    quad = re.search(r"^quad=\[([^\]]*)\]", run.stdout, re.M)
    shot = os.path.join(folder, "disabled.png")
    if quad and os.path.exists(shot):
        l, b, r, t = (float(v) for v in quad.group(1).split(","))
        image = Image.open(shot).convert("RGB")
        height = image.height
        red = [p for p in image.crop((int(l) + 2, height - int(t) + 2, int(r) - 2, height - int(b) - 2)).getdata()
               if p[0] > 150 and p[1] < 110 and p[2] < 110]
        c.check('"maskDisabled": true' in run.stdout and len(red) > 20,
                "the disabled mask's thumbnail shows the disabled image: %d red pixels" % len(red))
    else:
        c.check(False, "disabled mask: no quad or snapshot")

# A layer added from outside shows on the next pass with one more row made.
ADDED = ROWS[:17] + ["pass", "print layerswindow", "scenecmd layers P layer X", "pass", "print layerswindow"]
p = c.script("\n".join(ADDED) + "\n", "added")
ws = p.get("layerswindow", [])
c.check(len(ws) == 2 and ws[1]["rebuilds"] == ws[0]["rebuilds"] + 1 and ws[1]["rows"][0]["name"] == "X",
        "the added layer shows on top with one more row: %s" % [(w["rebuilds"], len(w["rows"])) for w in ws])

# Blending and opacity through the real list box and number box, read back from the tree dump
# (taken after "40" then "nan"; "150" comes after it).
EDIT = ROWS[:17] + ["pass", "click layers.row:L2", "pass", "choose layers.blend Multiply", "pass",
                    "typeinto layers.opacity.box 40", "pass", "typeinto layers.opacity.box nan", "pass",
                    "scenecmd layers P dump", "typeinto layers.opacity.box 150", "pass", "print layerswindow"]
code, out, err = run_script(sys.argv[1], "\n".join(EDIT) + "\n", "edit")
c.check(code == 0, "edit: exit %d %s" % (code, err.strip().splitlines()[-1:]))
l2 = [line for line in out.get("layer depth", []) if 'name="L2"' in line]
fields = dict(item.split("=", 1) for item in l2[0].split() if "=" in item) if l2 else {}
blend = fields.get("blend", "").split(",")
opacity = [float(v) for v in fields.get("opacity", "").split(",") if v]
c.check(len(blend) == 24 and blend[2] == "5" and blend.count("5") == 1, "Multiply stores 5 in Albedo only: %s" % blend)
c.check(len(opacity) == 24 and opacity[0] == 1 and all(abs(v - 0.4) < 1e-6 for v in opacity[1:]),
        "linked 40 sets channels 1-23 to 0.4 and keeps Mask; nan changes nothing: %s" % opacity)
w = out.get("layerswindow", [{}])[-1]
c.check(w.get("opacity") == 100 and w.get("blend", {}).get("selected") == "Multiply",
        "150 is clamped to 100 and Multiply is shown: %s %s" % (w.get("opacity"), w.get("blend")))

# The opacity typed through the frame's keys (the window refreshes the box every frame) and then
# dragged on the slider: each is one undo step, and undo goes back through 40 to 100.
TYPED = ["main 1280 800", "scene new", "window scene", "show scene", "scenecmd add PNTO P", "select P", "pass",
         "scenecmd layers P layer A", "scenecmd layers P effect A FILL", "show newlayersview", "pass", "commit",
         "click layers.row:A", "pass", "click layers.opacity.box", "pass", "combo Ctrl+A", "type 40", "key Return",
         "pass", "commit", "print layerswindow", "move layers.opacity", "press", "move layers.opacity -30 0", "pass",
         "move layers.opacity -60 0", "pass", "release", "pass", "commit", "print layerswindow",
         "undo", "pass", "print layerswindow", "undo", "pass", "print layerswindow", "print undo"]
p = c.script("\n".join(TYPED) + "\n", "typed")
shown = [w.get("opacity") for w in p.get("layerswindow", [])]
c.check(shown == [40, 0, 40, 100], "typed 40, dragged to 0, undone to 40 and 100: %s" % shown)
c.check((p.get("undo") or [[]])[-1][-2:] == ["Adjust Layer Opacity"] * 2, "two opacity steps: %s" % p.get("undo"))

# A layer editing its mask stack shows the Mask channel's blend mode: a mode chosen there is set
# in that channel, and the list keeps showing it (Albedo keeps its own).
MASKED = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
          "scenecmd layers P layer A", "scenecmd layers P effect A FILL", "scenecmd layers P layer Am",
          "scenecmd layers P remove Am", "scenecmd layers P mask Am A", "scenecmd layers P effect Am FILL",
          "scenecmd layers P maskbase A 1", "scenecmd layers P set A maskMode 1", "show newlayersview", "pass",
          "click layers.row:A", "pass", "choose layers.blend Multiply", "pass", "print layerswindow",
          "scenecmd layers P dump"]
p = c.script("\n".join(MASKED) + "\n", "masked")
shown = (p.get("layerswindow") or [{}])[-1].get("blend", {}).get("selected")
a = [line for line in p.get("layer depth", []) if 'name="A"' in line]
blend = dict(item.split("=", 1) for item in a[0].split() if "=" in item).get("blend", "").split(",") if a else []
c.check(shown == "Multiply" and blend[:3] == ["5", "1", "0"], "Multiply goes to the Mask channel shown: %s %s" % (shown, blend))

# A layer 70 groups deep, brought into view with the wheel and clicked through the frame: its
# row keeps a usable width and its name takes the click (rows past about 57 groups had no width,
# and a click there reached nothing).
DEEP = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current"]
for i in range(1, 71):
    DEEP += ["scenecmd layers P layer G%d%s" % (i, " G%d" % (i - 1) if i > 1 else ""),
             "scenecmd layers P set G%d groupExpanded 1" % i]
DEEP += ["scenecmd layers P layer Deep G70", "scenecmd layers P effect Deep PINT", "scenecmd layers P layer Top",
         "scenecmd layers P effect Top PINT", "show newlayersview", "pass", "click layers.row:Top", "pass",
         "move layers.row:Top", "wheel -3000", "pass", "pass", "wheel 72", "pass", "pass",
         "click layers.row:Deep/name", "pass", "print layerswindow"]
p = c.script("\n".join(DEEP) + "\n", "deep")
rows = {r["name"]: r for r in (p.get("layerswindow") or [{}])[-1].get("rows", [])}
deep = rows.get("Deep", {})
c.check(deep.get("selected") and not rows.get("Top", {}).get("selected"), "the deep row takes the click: %s" % deep)
c.check(deep.get("quad", [0, 0, 0, 0])[2] - deep.get("quad", [0, 0, 0, 0])[0] >= 160, "the deep row's width: %s" % deep)

# Steps the rows take name themselves: a row dropped on itself one column to the right goes into
# the group above it as a move; the mask and content thumbnails switch the editing target, the
# folder opens a group and a double click expands a layer, each under its own name where they
# were recorded as "Unnamed Action".
NAMED = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd layers P layer A", "scenecmd layers P effect A PINT",
         "scenecmd layers P maskbase A 1", "scenecmd layers P layer G", "scenecmd layers P layer C G",
         "scenecmd layers P effect C PINT", "scenecmd layers P layer H", "scenecmd layers P layer D H",
         "scenecmd layers P effect D PINT", "scenecmd layers P set H groupExpanded 1", "scenecmd layers P layer B",
         "scenecmd layers P effect B PINT", "scenecmd project P current", "show newlayersview", "pass", "commit",
         "dragdrop layers B layers.row:B@middle+28", "print pending", "commit", "scenecmd layers P dump"]
for action in ("click layers.row:A/mask", "click layers.row:A/preview", "dblclick layers.row:A/preview",
               "click layers.row:G/preview"):
    NAMED += ["wait 0.5", action, "pass", "print pending", "commit"]
p = c.script("\n".join(NAMED) + "\n", "named")
moved = [l for l in p.get("layer depth", []) if 'name="B"' in l]
c.check(moved and 'parent="H"' in moved[0], "the sideways drop puts B into H: %s" % moved)
c.check(p.get("pending") == ["Move Layer", "Edit Layer Mask", "Edit Layer Content", "Expand Layer", "Open Group"],
        "the row's steps are named: %s" % p.get("pending"))

# An undo while rows are dragged reads the layers back anew, and another texture project made
# current shows its own: the dragged layers are no longer in the list's tree. Dropped on a row or
# on the trash button they change nothing, where the row took the old layer in beside its new
# copy (two layers B, one renumbered) and the trash deleted whatever was selected.
STALE = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd add PNTO Q"]
for project, names in (("P", ("A", "B")), ("Q", ("QA", "QB"))):
    for name in names:
        STALE += ["scenecmd layers %s layer %s" % (project, name), "scenecmd layers %s effect %s PINT" % (project, name)]
DRAG_B = ["move layers.row:B/name", "press", "move layers.row:B/name 0 -10", "move layers.row:B/name 0 -20"]
ADD_STEP = ["click layers.layernewpaint", "pass", "commit", "click layers.row:A/name", "pass"]
STALE += ["scenecmd project P current", "show newlayersview", "pass", "commit"] + ADD_STEP + DRAG_B + [
          "undo", "pass", "pass", "move layers.row:A/name 0 -10", "move layers.row:A/name 0 -11", "release", "pass",
          "scenecmd layers P dump"] + ADD_STEP + DRAG_B + ["undo", "pass", "pass", "move layers.delete",
          "move layers.delete 1 0", "release", "pass", "scenecmd layers P dump"] + DRAG_B + [
          "scenecmd project Q current", "pass", "pass", "move layers.row:QA/name 0 -10",
          "move layers.row:QA/name 0 -11", "release", "pass", "scenecmd layers P dump", "scenecmd layers Q dump"]
p = c.script("\n".join(STALE) + "\n", "stale drag")
dumps = top_rows(p)
c.check(dumps == [["A", "B"], ["A", "B"], ["A", "B"], ["QA", "QB"]],
        "drops of layers no longer in the list change nothing: %s" % dumps)

sys.exit(c.finish())

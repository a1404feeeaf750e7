"""kvtool gui run: the Layer Settings window, the row menu, row drops and the resize dialog
through the editor's named windows and the frame's real input: the Active Maps offer of a blur
layer and none for fill and paint layers, the undo label; the row menu's rows for a right click;
layer drops by zone and a refused drop into a group's own member; the resize dialog's locked
aspect, its 8192 limit, Enter resizing (read back from the saved scene) and Escape changing
nothing.

Usage: check_layer_settings.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
BASE = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd project P current"]


def layers(*pairs):
    lines = []
    for name, tag in pairs:
        lines.append("scenecmd layers P layer %s" % name)
        if tag:
            lines.append("scenecmd layers P effect %s %s" % (name, tag))
    return lines


SETTINGS = BASE + layers(("B", "BLUR"), ("F", "FILL"), ("Q", "PINT")) + [
    "show layereffect", "show newlayersview", "pass", "print layerswindow",
    "click layers.row:B", "pass", "print layersettings",
    "click layers.row:F", "pass", "print layersettings",
    "click layers.row:Q", "pass", "print layersettings"]
p = c.script("\n".join(SETTINGS) + "\n", "settings")
shown = p.get("layersettings", [])
project_channels = set((p.get("layerswindow") or [{}])[0].get("channels", []))
c.check(len(shown) == 3, "three Layer Settings prints: %s" % shown)
if len(shown) == 3:
    blur, fill, paint = shown
    c.check(blur["effect"] == "BLUR" and blur["layer"] == "B", "the blur layer is shown: %s" % blur)
    maps = blur.get("activeMaps") or []
    c.check(maps and set(maps) - {"Mask"} <= project_channels and "Mask" not in maps,
            "Active Maps offers only the project's channels: %s of %s" % (maps, sorted(project_channels)))
    c.check(blur["undo"] == "Modify Layer (B)", "undo label: %s" % blur["undo"])
    c.check(fill["activeMaps"] is None and paint["activeMaps"] is None, "no selector for fill or paint: %s %s" % (fill, paint))

# A layer shown in Layer Settings that leaves the project lets go of the window, as Delete in the
# Layers window does: removed by a tree command, or a group removed by a plugin while its child is
# shown. The removed layers stayed selected and their settings stayed on show.
with tempfile.TemporaryDirectory() as folder:
    plugin = os.path.join(folder, "remove_group.py")
    with open(plugin, "w", encoding="utf-8") as f:
        f.write("import orvo\norvo.findObject('P').findLayerByName('G').remove()\n")
    TREE = BASE + layers(("B", "BLUR"), ("F", "FILL"), ("G", None)) + [
        "scenecmd layers P layer C G", "scenecmd layers P effect C FILL", "show layereffect", "show newlayersview",
        "pass", "click layers.row:G/preview", "pass"]
    # (A tree command after the windows show leaves a plugin without the scene: two scripts.)
    removed = c.script("\n".join(TREE + ["click layers.row:F", "pass", "scenecmd layers P remove F", "pass",
                                         "print layersettings", "print layerswindow"]) + "\n", "removed while shown")
    plugged = c.script("\n".join(TREE + ["click layers.row:C", "pass", "print layersettings", "plugin " + plugin,
                                         "pass 2", "print layersettings", "print layerswindow"]) + "\n",
                       "group removed by a plugin")
    shown = [(s.get("effect"), s.get("layer")) for p in (removed, plugged) for s in p.get("layersettings", [])]
    rows = [[(r["name"], r["selected"]) for r in w.get("rows", [])]
            for p in (removed, plugged) for w in p.get("layerswindow", [])]
    c.check(shown == [(None, None), ("FILL", "C"), (None, None)] and
            rows == [[("G", False), ("C", False), ("B", False)], [("F", False), ("B", False)]],
            "removed layers leave Layer Settings and the selection: %s %s" % (shown, rows))

# Unticking Albedo in the selector (its first cell) rebuilds and stores the layer's mask, which
# the saved scene keeps.
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "maps.qxscene")
    UNTICK = BASE + layers(("B", "BLUR")) + [
        "show layereffect", "show newlayersview", "pass", "click layers.row:B", "pass", "hide newlayersview", "pass",
        "print quad layersettings.activeMaps", "print layersettings"]
    first = c.script("\n".join(UNTICK) + "\n", "untick")
    quad = (first.get("quad") or [[0, 0, 0, 0]])[0]
    w, h = quad[2] - quad[0], quad[3] - quad[1]
    cell = (w - 24.0) / 4.0
    dx, dy = 6.0 + cell / 2.0 - w / 2.0, h / 2.0 - 18.0
    p = c.script("\n".join(UNTICK + ["move layersettings.activeMaps %g %g" % (dx, dy), "press", "release", "pass",
                                     "print layersettings", "scene save " + saved, "scene " + saved,
                                     "scenecmd layers P dump"]) + "\n", "untick2")
    masks = re.findall(r'name="B" uid=\d+ channelMask=0x([0-9a-f]+)', "\n".join(str(v) for v in p.get("layer depth", [])))
    c.check(len(masks) == 1 and not (int(masks[0], 16) >> 2) & 1 and (int(masks[0], 16) >> 1) & 1,
            "the saved layer's active mask lacks Albedo and keeps Normal: %s" % masks)

MENU = BASE + layers(("A", "FILL"), ("B", "FILL")) + [
    "show newlayersview", "pass", "click layers.row:A", "pass",
    "click right layers.row:B", "pass", "print menurows", "print layerswindow"]
p = c.script("\n".join(MENU) + "\n", "menu")
rows = (p.get("menurows") or [[]])[0]
want = ["Delete", "Duplicate", "Group Selected", "Ungroup", "-", "Copy Layer", "Copy Layer Settings", "Paste Layer",
        "Paste Layer Settings", "Paste Mask Stack", "-", "Rasterize", "Rasterize With Children", "Merge Selected",
        "Rasterize Mask", "-", "Save As Smart Material...", "Export Smart Material...", "Save As Smart Mask...",
        "Export Smart Mask...", "-"]
c.check(rows[:len(want)] == want, "menu rows: %s" % rows)
c.check(">Add Mask" in rows and ">Add Layer" in rows and ">Convert Layer" in rows and rows[-1] == ">Color",
        "submenus Add Mask, Add Layer, Convert Layer and Color last: %s" % rows)
win = (p.get("layerswindow") or [{}])[0]
c.check([r["name"] for r in win.get("rows", []) if r["selected"]] == ["B"],
        "a right click on an unselected row selects it alone: %s" % win.get("rows"))


def tree(dump_lines):
    """(name, parent, list) of every dumped layer but the root, in dump order."""
    out = []
    for line in dump_lines:
        fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', "depth=" + str(line)))
        if fields.get("list") != "root":
            out.append((fields["name"].strip('"'), fields["parent"].strip('"'), fields["list"]))
    return out


# Ungroup from the menu of a group whose mask thumbnail was clicked (its mask stack the editing
# target) takes the group away with its mask, leaving its members where it was; the undo brings
# the group back with both.
UNGROUP = BASE + layers(("A", "FILL"), ("G", None)) + [
    "scenecmd layers P layer M1 G", "scenecmd layers P effect M1 FILL", "scenecmd layers P layer M2 G",
    "scenecmd layers P effect M2 FILL", "scenecmd layers P set G groupExpanded 1", "scenecmd layers P maskbase G 1",
    "scenecmd layers P mask GM G", "scenecmd layers P effect GM FILL", "show newlayersview", "pass", "commit",
    "click layers.row:G/mask", "pass", "commit", "scenecmd layers P dump", "click right layers.row:G/name", "pass",
    'move "menu:Ungroup"', "click", "pass", "commit", "scenecmd layers P dump", "print undo", "undo", "pass",
    "scenecmd layers P dump"]
p = c.script("\n".join(UNGROUP) + "\n", "ungroup")
dumps = [[]]
for line in p.get("layer depth", []):
    if str(line).startswith("0 "):
        dumps.append([])
    dumps[-1].append(line)
dumps = [tree(d) for d in dumps[1:]]
c.check(len(dumps) == 3, "three dumps: %s" % dumps)
if len(dumps) == 3:
    before, ungrouped, undone = dumps
    c.check(ungrouped == [("A", "Root", "child"), ("M1", "Root", "child"), ("M2", "Root", "child")],
            "Ungroup of a group in mask mode leaves only its members, in order, where it was: %s" % ungrouped)
    c.check(undone == before and ("GM", "G", "mask") in undone, "the undo gives the group back whole: %s vs %s"
            % (undone, before))
c.check((p.get("undo") or [[]])[-1][-1:] == ["Ungroup"], "the step is named Ungroup: %s" % p.get("undo"))

DROPS = BASE + layers(("A", "FILL"), ("B", "FILL"), ("C", "FILL"), ("G", None)) + [
    "scenecmd layers P layer M1 G", "scenecmd layers P effect M1 FILL", "scenecmd layers P set G groupExpanded 1",
    "show newlayersview", "pass",
    "dragdrop layers C layers.row:A@top", "scenecmd layers P dump",
    "dragdrop layers G layers.row:M1@top", "scenecmd layers P dump",
    "dragdrop layers A,B layers.row:G@bottom", "scenecmd layers P dump"]
code = 0
p = c.script("\n".join(DROPS) + "\n", "drops")
drops = p.get("drop", [])
c.check(drops == [True, False, True], "drops accepted, the group onto its member refused: %s" % drops)

# Asset drops: a PNG on the mask thumbnail adds a fill mask, a PNG cut short and a text file are
# refused; a layer drag resting 1.1 s over a collapsed layer with masks expands it.
PNG = bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
             0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00,
             0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xcd, 0x72,
             0xb6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82])
with tempfile.TemporaryDirectory() as folder:
    good, cut, text = (os.path.join(folder, n) for n in ("grey.png", "cut.png", "notes.txt"))
    with open(good, "wb") as f:
        f.write(PNG)
    with open(cut, "wb") as f:
        f.write(PNG[:40])
    with open(text, "w") as f:
        f.write("not an image\n")
    ASSETS = BASE + layers(("F", "FILL"), ("X", "FILL"), ("Xm", None), ("D", "FILL")) + [
        "scenecmd layers P maskbase F 1", "scenecmd layers P remove Xm", "scenecmd layers P mask Xm X",
        "scenecmd layers P effect Xm FILL", "scenecmd layers P maskbase X 1", "scenecmd layers P set X maskMode 1",
        "show newlayersview", "pass",
        "dragdrop files %s layers.row:F@middle" % good, "dragdrop files %s layers.row:F@mask" % cut,
        "dragdrop files %s layers.row:F@mask" % text, "dragdrop files %s layers.row:F@mask" % good,
        "scenecmd layers P dump",
        "dragdrop layers D hold 1.1 layers.row:X@middle", "pass", "print layerswindow"]
    p = c.script("\n".join(ASSETS) + "\n", "assets")
    c.check(p.get("drop", []) == [False, False, False, True, True],
            "only the good PNG on the mask thumbnail is taken, then the layer drop: %s" % p.get("drop"))
    masks = [v for v in p.get("layer depth", []) if "list=mask" in v and 'parent="F"' in v]
    c.check(len(masks) == 1 and 'name="grey"' in masks[0], "F has one mask made from the image: %s" % masks)
    rows = ((p.get("layerswindow") or [{}])[-1]).get("rows", [])
    c.check(any(r["name"] == "X" and r["expanded"] for r in rows) and any(r["name"] == "Xm" for r in rows),
            "the resting drag expanded X: %s" % [(r["name"], r["expanded"]) for r in rows])

# A drag through the frame's real input, drawn while it hovers and rests: A pressed, moved over
# the lower half of the group member M and released lands below M inside the group.
REAL = BASE + layers(("A", "FILL"), ("B", "FILL"), ("G", None)) + [
    "scenecmd layers P layer M G", "scenecmd layers P effect M FILL", "scenecmd layers P set G groupExpanded 1",
    "show newlayersview", "pass", "move layers.row:A", "press", "move layers.row:A 0 5", "move layers.row:A 0 15",
    "move layers.row:B 0 10", "draw 3", "move layers.row:M 0 -12", "draw 3", "wait 1.2", "draw 2", "release", "pass",
    "draw", "scenecmd layers P dump"]
p = c.script("\n".join(REAL) + "\n", "realdrag")
placed = [v for v in p.get("layer depth", []) if 'name="A"' in v]
c.check(len(placed) == 1 and 'parent="G"' in placed[0], "the dragged row lands in the group: %s" % placed)

with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "resized.qxscene")
    RESIZE = BASE + ["scenecmd project P size 2048 1024", "resizedialog P", "pass", "print resize",
                     "click resize.width", "type 10000", "key Tab", "pass", "print resize",
                     "click resize.height", "combo Ctrl+A", "type 512", "key Return", "pass", "pass", "print resize",
                     "scene save " + saved,
                     "resizedialog P", "pass", "click resize.width", "type 64", "key Escape", "pass", "print resize",
                     "scene save " + saved.replace("resized", "escaped")]
    p = c.script("\n".join(RESIZE) + "\n", "resize")
    states = p.get("resize", [])
    c.check(len(states) == 4, "four resize prints: %s" % states)
    if len(states) == 4:
        c.check(states[0]["width"] == 2048 and states[0]["height"] == 1024 and states[0]["lock"] is True,
                "starts at the project's size, locked: %s" % states[0])
        c.check(states[1]["width"] == 8192 and states[1]["height"] == 4096, "width 10000 becomes 8192: %s" % states[1])
        c.check(states[2]["shown"] is False, "Enter resizes and closes: %s" % states[2])
        c.check(states[3]["shown"] is False, "Escape closes: %s" % states[3])
    kvtool = sys.argv[1]
    for path in (saved, saved.replace("resized", "escaped")):
        out = subprocess.run([kvtool, "layers", "project", path], capture_output=True, text=True)
        c.check(out.returncode == 0 and "size=1024x512" in out.stdout,
                "the saved project is 1024 x 512 (%s): %s" % (os.path.basename(path), out.stdout[:300]))

# The project's object deleted while the dialog is open: Resize closes it and touches nothing
# (it reached the freed project and the program crashed).
GONE = BASE + ["scenecmd add PNTO Q", "resizedialog P", "pass", "scenecmd delete P", "pass", "click resize.ok", "pass",
               "print resize"]
p = c.script("\n".join(GONE) + "\n", "resize after delete")
c.check([s["shown"] for s in p.get("resize", [])] == [False], "Resize closes the orphaned dialog: %s" % p.get("resize"))

# Resize... clicked again while the dialog is open: the new dialog is the one shown and it
# resizes (the closed one's frame came back, whose buttons did nothing, and the new one was in
# no frame).
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "reopened.qxscene")
    REOPEN = BASE + ["scenecmd project P size 1024 1024", "resizedialog P", "pass", "resizedialog P", "pass",
                     "click resize.width", "combo Ctrl+A", "type 256", "key Return", "pass", "pass", "print resize",
                     "scene save " + saved]
    p = c.script("\n".join(REOPEN) + "\n", "resize reopened")
    c.check([s["shown"] for s in p.get("resize", [])] == [False], "the reopened dialog resizes and closes: %s" % p.get("resize"))
    out = subprocess.run([sys.argv[1], "layers", "project", saved], capture_output=True, text=True)
    c.check("size=256x256" in out.stdout, "the reopened dialog resized the project: %s" % out.stdout[:300])

# Merge Selected of two constant fills gives one paint layer whose composite is the one before.
with tempfile.TemporaryDirectory() as folder:
    before, after = os.path.join(folder, "before.qxscene"), os.path.join(folder, "after.qxscene")
    MERGE = BASE + layers(("A", "FILL"), ("B", "FILL")) + [
        "scenecmd layers P color A 2 1 0 0 1", "scenecmd layers P color B 2 0 0 1 1",
        "scenecmd layers P set B opacity 2 0.5", "show newlayersview", "pass", "scene save " + before,
        "click layers.row:A", "keydown Shift", "click layers.row:B", "keyup Shift", "pass",
        "click right layers.row:B", "pass", 'move "menu:Merge Selected"', "click", "pass",
        "scenecmd layers P dump", "scene save " + after]
    code, out, err = 0, None, ""
    import subprocess as sp
    script = os.path.join(folder, "merge.kvs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(MERGE) + "\n")
    run = sp.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True)
    tree = [line for line in run.stdout.splitlines() if line.startswith("layer depth=1")]
    c.check(run.returncode == 0 and len(tree) == 1 and 'name="Merge Result"' in tree[0] and "group=0" in tree[0],
            "one layer \"Merge Result\" is left: %s %s" % (tree, run.stderr[-300:]))
    images = {}
    for name, path in (("before", before), ("after", after)):
        out_dir = os.path.join(folder, name)
        os.makedirs(out_dir)
        made = sp.run([sys.argv[1], "layers", "composite", path, "-o", out_dir, "--size", "64x64"], capture_output=True, text=True)
        c.check(made.returncode == 0, "layers composite %s: %s" % (name, made.stderr[-200:]))
        images[name] = out_dir
    try:
        import numpy as np
        from PIL import Image
        albedo = [np.asarray(Image.open(os.path.join(images[n], "channel_2.png"))).astype(int) for n in ("before", "after")]
        c.check(np.abs(albedo[0] - albedo[1]).max() <= 1,
                "the merged composite equals the one before within 1/255: %d" % np.abs(albedo[0] - albedo[1]).max())
    except (ImportError, OSError) as problem:
        c.check(False, "composites not read: %s" % problem)

# Copy Layers of three layers in one project and Paste Layers in another give the same stack.
COPY = ["main 1280 800", "scene new", "scenecmd add PNTO P", "scenecmd add PNTO Q", "scenecmd project P current"] + \
    layers(("A", "FILL"), ("B", "PINT"), ("C", "FILL")) + [
    "scenecmd layers P set B colorTag 4", "scenecmd layers P set C blend 2 Multiply", "scenecmd layers P set A opacity 2 0.25",
    "show newlayersview", "pass", "print layerswindow", "click layers.row:A", "keydown Shift", "click layers.row:C",
    "keyup Shift", "pass", "click right layers.row:B", "pass", 'move "menu:Copy Layers"', "click", "pass",
    "scenecmd project Q current", "scenecmd layers Q layer Z", "scenecmd layers Q effect Z FILL", "pass", "pass",
    "click right layers.row:Z", "pass", 'move "menu:Paste Layers"', "click", "pass",
    "scenecmd layers P dump", "scenecmd layers Q dump", "print layerswindow"]
with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "copy.kvs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(COPY) + "\n")
    run = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True)
    dumps = [[], []]
    which = -1
    for line in run.stdout.splitlines():
        if line.startswith("layer depth=0"):
            which += 1
        elif line.startswith("layer depth=1") and 0 <= which < 2:
            fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
            dumps[which].append((fields["name"], fields["group"], fields["blend"], fields["opacity"]))
    c.check(run.returncode == 0 and len(dumps[0]) == 3 and dumps[1][1:] == dumps[0],
            "the pasted stack matches (names, blend, opacity): %s vs %s %s" % (dumps[0], dumps[1], run.stderr[-300:]))
    shown = [json.loads(line.split("=", 1)[1]) for line in run.stdout.splitlines() if line.startswith("layerswindow=")]
    tags = [[(r["name"], r["tag"]) for r in w["rows"]] for w in shown]
    c.check(len(tags) == 2 and tags[1][:3] == tags[0], "the pasted layers keep their types: %s" % tags)

sys.exit(c.finish())

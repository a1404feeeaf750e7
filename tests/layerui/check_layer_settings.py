"""kvtool gui run: the Layer Settings window, the row menu, row drops and the resize dialog
through the editor's named windows and the frame's real input: the Active Maps offer of a blur
layer and none for fill and paint layers, the undo label; the row menu's rows for a right click;
layer drops by zone and a refused drop into a group's own member; the resize dialog's locked
aspect, its 8192 limit, Enter resizing (read back from the saved scene) and Escape changing
nothing.

Usage: check_layer_settings.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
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

sys.exit(c.finish())

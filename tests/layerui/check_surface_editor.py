"""kvtool gui run: the material surface editor on the headless desktop: drawers and projection
methods by owner kind, the drawer memory, channel rows by kind and mode, the grey value, reset and
texture drops, and the surface clipboard (whole surface, one channel, a payload cut short).

Usage: check_surface_editor.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
MAT = "data/mat/Copper.qxmat"


def rows(editor):
    return {r["channel"]: r for r in editor["rows"]}


# Owner kinds and the drawer memory (a click on the "Projection" title bar of the fill editor).
KINDS = """main 1200 2400
add surfaceeditor m allowed 1
row
add surfaceeditor b brush 1 material %s
add surfaceeditor f brush 0
print surfaceeditor m
print surfaceeditor b
print surfaceeditor f
print quad text:Projection
""" % MAT
quad = c.script(KINDS, "places")["quad"][0]
p = c.script(KINDS + """move %d %d
press
release
pass
add surfaceeditor g
print surfaceeditor g
""" % (quad[0] + 30, quad[3] - 5), "kinds")
m, b, f, g = p["surfaceeditor"]
c.check(m["drawers"] == ["Projection", "Material Properties"], "mask-only: no Active Maps, no Reference: %s" % m["drawers"])
c.check([r["channel"] for r in m["rows"]] == [0], "mask-only shows the Mask row alone: %s" % m["rows"])
c.check(b["projection"] == ["UV", "Tri-Planar", "Fit To Brush"], "brush projection: %s" % b["projection"])
c.check(f["projection"] == ["UV", "Tri-Planar", "Planar"], "fill projection: %s" % f["projection"])
c.check("Active Maps" in f["drawers"] and "Material Reference" in f["drawers"], "full editor drawers: %s" % f["drawers"])
c.check(b["reference"] == "Copper (File Ref)" and f["reference"] == "(None)", "reference names: %s, %s" % (b["reference"], f["reference"]))
c.check("Projection" not in g["open"] and "Projection" in g["drawers"], "a closed Projection stays closed for the next editor: %s" % g["open"])

# Rows: handedness by mode, the grey value, reset, and a texture dropped on a material slot.
with tempfile.TemporaryDirectory() as folder:
    png = os.path.join(folder, "orange.png")
    Image.new("RGB", (8, 8), (200, 100, 50)).save(png)
    p = c.script("""main 1200 2400
add surfaceeditor e material %s
pass 2
print surfaceeditor e
click e/1/mode
pass 2
click e/5/mode
pass 2
click e/5/gray
pass
click e/3/mode
pass 2
click e/3/color
pass
typeinto colorpicker.hex FF8000
click colorpicker.ok
pass
typeinto e/3/contrast.box 3
print surfaceeditor e
click e/3/reset
pass
print surfaceeditor e
drop e/6/texture %s
pass 2
print surfaceeditor e
""" % (MAT, png), "rows")
    before, after, reset, dropped = (rows(e) for e in p["surfaceeditor"])
    c.check(before[1]["mode"] == 1 and before[1]["source"] == 2 and not before[1]["handed"],
            "a Normal row taking the material has no handedness button: %s" % before[1])
    c.check(after[1]["mode"] == 0 and after[1]["handed"], "in mode 0 it has one: %s" % after[1])
    rough = after[5]
    c.check(rough["mode"] == 0 and rough["color"][0] == 0.5 and rough["color"][1:] == before[5]["color"][1:],
            "the grey slider changes red alone: %s then %s" % (before[5]["color"], rough["color"]))
    c.check(after[3]["contrast"] == 3 and after[3]["color"] != before[3]["color"],
            "a custom Specular colour and contrast 3: %s" % after[3])
    c.check(reset[3]["contrast"] == 1 and reset[3]["color"] != after[3]["color"],
            "reset drops the custom colour and sets contrast 1: %s" % reset[3])
    d = dropped[6]
    c.check(before[6]["mode"] == 1 and d["mode"] == 0 and d["source"] == 1 and d["contrast"] == 1,
            "a texture dropped on the material slot gives mode 0, its texture, contrast 1: %s" % d)

# Without a reference material the mode box leaves a channel in mode 0; Reset on the Normal row
# (a vector channel) sets contrast 1 and keeps its colour.
p = c.script("""main 1200 2400
add surfaceeditor n
pass 2
print surfaceeditor n
click n/2/mode
pass 2
typeinto n/1/contrast.box 3
print surfaceeditor n
click n/1/reset
pass
print surfaceeditor n
""", "no material")
plain, contrasted, reset = (rows(e) for e in p["surfaceeditor"])
c.check(contrasted[2]["mode"] == 0, "no material: the mode box keeps mode 0: %s" % contrasted[2])
c.check(contrasted[1]["contrast"] == 3 and reset[1]["contrast"] == 1 and reset[1]["color"] == plain[1]["color"],
        "reset on Normal: contrast 1, colour kept: %s -> %s" % (contrasted[1], reset[1]))

# The preview's menu reads the clipboard as it opens, not each frame it is drawn (a large
# payload was decoded every frame and the open menu crawled): a surface put there by another
# program while the menu is open leaves Paste Surface Data as the menu opened.
p = c.script("""main 1200 3100
add surfaceeditor a
pass 2
moves 600 200
click right
pass
clipboard MaterialSurface 00
draw 2
print menus
""", "menuclip")
shown = (p.get("menus") or [[{}]])[0][0].get("disabled")
c.check(shown == ["Paste Surface Data"], "Paste Surface Data as the preview's menu opened: %r" % shown)

# The surface clipboard: whole surface, one channel, a payload cut short.
p = c.script("""main 1200 2400
add surfaceeditor a material %s
click a/1/mode
pass 2
typeinto a/2/contrast.box 4
typeinto a/5/contrast.box 2
add surfaceeditor t
surfcmd t "Paste Surface Data"
surfcmd a "Copy Surface Data"
surfcmd t "Paste Surface Data"
print pending
commit
pass 2
print surfaceeditor a
print surfaceeditor t
add surfaceeditor one
surfcmd one "Paste Albedo Data" 2
print pending
pass 2
print surfaceeditor one
clipboard MaterialSurface 010203
surfcmd one "Paste Surface Data"
surfcmd one "Paste Metalness Data" 6
print surfaceeditor one
""" % MAT, "clipboard")
cmds = p["surfcmd"]
c.check(cmds[0] == "Paste Surface Data ok=0", "nothing to paste: %s" % cmds[0])
c.check(cmds[2] == "Paste Surface Data ok=1", "the copied surface pastes: %s" % cmds[2])
c.check(p["pending"][0] == "Paste Surface Data", "the paste names the step: %s" % p["pending"])
a, t, one, hostile = p["surfaceeditor"]
c.check(a["rows"] == t["rows"] and a["reference"] == t["reference"], "pasted rows and reference equal the source's")
c.check(p["pending"][1] == "Paste Albedo Data", "the channel paste names its step: %s" % p["pending"])
fresh = rows(c.script("main 800 800\nadd surfaceeditor z\nprint surfaceeditor z\n", "fresh")["surfaceeditor"][0])
changed = [ch for ch, r in rows(one).items() if r != fresh[ch]]
c.check(changed == [2] and rows(one)[2]["contrast"] == 4, "Paste Albedo Data changes Albedo alone: %s" % changed)
c.check(cmds[-2:] == ["Paste Surface Data ok=0", "Paste Metalness Data ok=0"], "a 3-byte payload is refused: %s" % cmds)
c.check(hostile == one, "a refused payload changes nothing")

# Reference actions: Relink after mode and colour edits brings every channel back to the
# material, custom colours cleared; Paste Material Reference Settings from a surface without a
# reference leaves the target without one and its channels on their own content; Remove shows
# "(None)".
p = c.script("""main 1200 2400
add surfaceeditor r material %s
pass 2
print surfaceeditor r
click r/2/mode
pass 2
click r/3/mode
pass 2
click r/3/color
pass
typeinto colorpicker.hex FF8000
click colorpicker.ok
pass
print surfaceeditor r
click r/relink
pass 2
print surfaceeditor r
add surfaceeditor none
surfcmd none "Copy Surface Data"
add surfaceeditor s material %s
pass 2
surfcmd s "Paste Material Reference Settings"
print pending
commit
pass 2
print surfaceeditor s
add surfaceeditor x material %s
pass 2
click x/remove
pass 2
print surfaceeditor x
print pending
""" % (MAT, MAT, MAT), "reference actions")
first, edited, relinked, cleared, removed = p["surfaceeditor"]
c.check(rows(edited)[2]["mode"] == 0 and rows(edited)[3]["color"] != rows(first)[3]["color"],
        "the edits took: %s %s" % (rows(edited)[2], rows(edited)[3]))
c.check(relinked["rows"] == first["rows"] and relinked["reference"] == "Copper (File Ref)",
        "relink brings every channel back to the material: %s" % [r for r in relinked["rows"] if r not in first["rows"]])
c.check(p["surfcmd"][-1] == "Paste Material Reference Settings ok=1" and p["pending"][0] == "Paste Material Reference",
        "the reference paste and its step: %s %s" % (p["surfcmd"], p["pending"]))
c.check(cleared["reference"] == "(None)" and all(r["source"] != 2 for r in cleared["rows"]),
        "a pasted empty reference leaves no material and no channel on it: %s" % cleared)
c.check(removed["reference"] == "(None)" and all(r["source"] != 2 for r in removed["rows"]) and
        p["pending"][-1] == "Remove Reference Material", "remove: %s %s" % (removed["reference"], p["pending"]))

# The eyedropper: its button and the P key start the colour sampler over the surface (mode 0)
# and stop it; P with a modifier does nothing.
p = c.script("""main 1200 2400
sampler mode 1
add surfaceeditor e allowed 0x24
focus main
click main
click e/sample
pass
print surfaceeditor e
print sampler
key P
pass
print surfaceeditor e
print sampler
combo Ctrl+P
pass
print sampler
key P
pass
print surfaceeditor e
print sampler
""", "eyedropper")
sampling = [e["sampling"] for e in p["surfaceeditor"]]
running = [(s["running"], s["mode"]) for s in p["sampler"][1:]]
c.check(sampling == [True, False, True], "the eyedropper follows the sampler: %s" % sampling)
c.check(running == [(True, 0), (False, 0), (False, 0), (True, 0)],
        "button, P, Ctrl+P, P: %s" % running)

# Import sets a material file as a file reference under the button's step; Edit copies it into
# the Materials window's palette, which then holds the reference.
with tempfile.TemporaryDirectory() as folder:
    wood = os.path.join(folder, "Wood.qxmat")
    with open(MAT, encoding="utf-8") as source, open(wood, "w", encoding="utf-8") as target:
        target.write(source.read())
    p = c.script("""main 1200 2400
show material
add surfaceeditor e
dialog %s
click e/import
pass
print surfaceeditor e
print pending
commit
click e/edit
pass
print surfaceeditor e
print palette
print logged
""" % wood, "reference")
    refs = [e["reference"] for e in p["surfaceeditor"]]
    c.check(refs == ["Wood (File Ref)", "Wood"], "import, then edit: %s" % refs)
    c.check(p["pending"][0] == "Import Reference Material", "the import's step: %s" % p["pending"])
    palette = p["palette"][0]
    c.check("Wood" in palette["ungrouped"] and palette["selected"] == "Wood", "the palette holds the copy: %s" % palette)
    c.check(any(line.startswith("Duplicating non-cached material %s into palette." % wood) for line in p["logged"][-1]),
            "the copy is logged: %s" % [line for line in p["logged"][-1] if "Duplicat" in line])

# A fill layer's settings panel edits its surface through the editor, with the preview image
# above it (rendered by the Layer Settings window's shared previewer): it renders once, again
# after the fill's Albedo turns red (and then shows red), and the reference material gets its
# thumbnail.
with tempfile.TemporaryDirectory() as folder:
    scene = os.path.join(folder, "fill.kvs")
    with open(scene, "w") as f:
        f.write("add PNTO P\nproject P size 32 32\nlayers P layer F\nlayers P effect F FILL\n")
    script = os.path.join(folder, "fillpanel.kvs")
    with open(script, "w") as f:
        f.write("""main 1200 2000
scene %s
scenecmd project P current
show layereffect
add fxpanel d F
print panel d
draw 2
print surfaceeditor d//msed
snapshot main before.png
scenecmd layers P color F 2 1 0 0 1
draw 2
print surfaceeditor d//msed
snapshot main after.png
dragdrop library:2 %s d//msed
draw 2
print surfaceeditor d//msed
""" % (scene, MAT))
    done = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=600)
    c.check(done.returncode == 0, "fill: exit %d: %s" % (done.returncode, done.stderr[-400:]))
    p = {}
    for line in done.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and key in ("panel", "surfaceeditor"):
            p.setdefault(key, []).append(json.loads(value))
    kinds = [ctl["kind"] for ctl in p["panel"][0]["controls"]]
    c.check("msed" in kinds, "the fill panel holds the surface editor: %s" % kinds)
    first, red, referenced = p["surfaceeditor"]
    c.check(first["previews"] == 1 and not first["previewDue"], "the preview renders once: %s" % first["previews"])
    c.check(red["previews"] == 2 and not red["previewDue"], "and again after an edit: %s" % red["previews"])
    c.check(referenced["reference"] == "Copper (File Ref)" and referenced["thumbnail"],
            "the reference material and its thumbnail: %s %s" % (referenced["reference"], referenced["thumbnail"]))
    shots = [np.asarray(Image.open(os.path.join(folder, n)).convert("RGB")).astype(float)[40:190, 40:300]
             for n in ("before.png", "after.png")]
    white, reddish = (s.reshape(-1, 3).mean(0) for s in shots)
    c.check(white.min() > 150 and reddish[0] > 150 and reddish[1] < 0.6 * reddish[0] and reddish[2] < 0.6 * reddish[0],
            "the preview shows the fill's Albedo: %s then %s" % (white, reddish))

# A plugin gives the fill's Roughness a texture and inverts it while its panel shows it: the
# row's texture slot takes the texture, so the slot's next edit starts from it, and the invert
# button shows the flag. Then the surface is
# copied with its preview shown.
with tempfile.TemporaryDirectory() as folder:
    scene = os.path.join(folder, "fill.kvs")
    with open(scene, "w") as f:
        f.write("add PNTO P\nproject P size 32 32\nlayers P layer F\nlayers P effect F FILL\n")
    Image.new("RGB", (8, 8), (90, 90, 90)).save(os.path.join(folder, "grey.png"))
    with open(os.path.join(folder, "settex.py"), "w") as f:
        f.write("import orvo, sys\nt = [o for o in orvo.getAllObjects() if type(o).__name__ == 'TextureProjectObject'][0]\n"
                "r = t.findLayerByName('F').maps.roughness['channel']\nif len(sys.argv) > 1: r.invert = True\n"
                "else: r.texture = orvo.Texture(%r)\n" % os.path.join(folder, "grey.png"))
    script = os.path.join(folder, "settex.kvs")
    with open(script, "w") as f:
        f.write("main 1200 2000\nscene %s\nscenecmd project P current\nshow layereffect\nadd fxpanel d F\ndraw 2\n"
                "plugin settex.py\ndraw 2\nprint surfaceeditor d//msed\nplugin settex.py invert\ndraw 2\n"
                "print surfaceeditor d//msed\n"
                "surfcmd d//msed \"Copy Surface Data\"\nprint clipboard\n" % scene)
    done = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=600)
    c.check(done.returncode == 0, "plugin texture: exit %d: %s" % (done.returncode, done.stderr[-400:]))
    shown = [json.loads(l.partition("=")[2]) for l in done.stdout.splitlines() if l.startswith("surfaceeditor=")]
    rough = rows(shown[0])[5] if shown else {}
    c.check(rough.get("source") == 1 and rough.get("slot"), "the Roughness slot holds the plugin's texture: %s" % rough)
    inverted = rows(shown[1])[5] if len(shown) > 1 else {}
    c.check(inverted.get("invert") and inverted.get("icons"), "its invert button shows the plugin's invert: %s" % inverted)
    # A copy puts the preview beside the two payloads, as a bitmap other programs take.
    held = [json.loads(l.partition("=")[2]) for l in done.stdout.splitlines() if l.startswith("clipboard=")]
    c.check(held and held[0]["types"] == ["bitmap", "MaterialSurface", "Projector"],
            "the copy's clipboard: %s" % held)

# The Layer Settings window's editor over a fill layer: a typed contrast is one named step; its
# undo reaches the rows, and the next edit starts from the undone surface (Roughness stays 1).
p = c.script("""main 1280 1600
scene new
scenecmd add PNTO P
scenecmd project P current
scenecmd layers P layer F
scenecmd layers P effect F FILL
show layereffect
show newlayersview
pass
click layers.row:F
pass 2
typeinto layersettings/surface/5/contrast.box 3
pass
print pending
commit
undo
pass 2
print surfaceeditor layersettings/surface
typeinto layersettings/surface/6/contrast.box 2
pass
commit
print surfaceeditor layersettings/surface
""", "undo")
undone, edited = (rows(e) for e in p["surfaceeditor"])
c.check(p["pending"] == ["Modify Layer (F)"], "the contrast's step: %s" % p["pending"])
c.check(undone[5]["contrast"] == 1 and edited[5]["contrast"] == 1 and edited[6]["contrast"] == 2,
        "undo, then an edit of Metalness: %s %s" % (undone[5], [edited[5], edited[6]]))

sys.exit(c.finish())

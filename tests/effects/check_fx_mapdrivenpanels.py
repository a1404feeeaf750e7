#!/usr/bin/env python3
"""kvtool gui run: the dirt and colour selection panels on the headless desktop: the grunge blend
list read from a file, a channel mask without the effect's channels, a texture dropped on the
grunge box, and the colour selection's Add New, pick and delete.

Usage: check_fx_mapdrivenpanels.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import shutil
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_mapdrivenpanels_")
ids = os.path.join(folder, "ids.png")
Image.fromarray(np.full((16, 16, 3), (255, 0, 0), np.uint8)).save(ids)
grunge = os.path.join(folder, "grunge.png")
Image.fromarray((np.random.default_rng(1).random((32, 32)) * 255).astype(np.uint8)).save(grunge)


def scene(lines):
    path = os.path.join(folder, "scene%d.kvs" % len(os.listdir(folder)))
    with open(path, "w") as f:
        f.write("\n".join(["add PNTO P", "project P size 64 64", f"project P input 15 {ids}"] + lines) + "\n")
    return f"main 1200 900\nscene {path}\nscenecmd project P current\n"


def controls(panel, key):
    return [ctl for ctl in panel["controls"] if ctl.get("tooltip") == key]


# ---- dirt: the blend list as read, a mode outside the list, no channels, the grunge box
DIRT = ["layers P layer D", "layers P effect D DIRT"]
# A mode outside the list (7) read after 10 keeps the list at Color Dodge.
for modes, want in [([6], "Overlay"), ([7], "Multiply"), ([10], "Color Dodge"), ([10, 7], "Color Dodge")]:
    mode = modes[-1]
    p = c.script(scene(DIRT + [f"layers P field D grgmode {m}" for m in modes]) +
                 "add fxpanel d D\nprint panel d\nprint logged\n", f"grgmode{mode}")
    lists = controls(p["panel"][0], "painteffect_dirt_grungemap_blendmode") if p.get("panel") else []
    names = ["Standard", "Add", "Multiply", "Overlay", "Color Dodge", "Color Burn"]
    c.check(len(lists) == 1 and lists[0]["value"] == names.index(want),
            f"grgmode {modes}: the blend list shows {lists and lists[0]['value']}, want {want}")
    c.check(not any("mGrungeModeSelection" in line for line in p["logged"][0]), f"grgmode {mode}: no mismatch warning")
p = c.script(scene(DIRT) + "add fxpanel d D channels 0x2\nprint panel d\n", "nochannels")
if p.get("panel"):
    live = [ctl["name"] for ctl in p["panel"][0]["controls"] if ctl["enabled"]]
    c.check(not live and len(p["panel"][0]["controls"]) > 10, f"a mask without the dirt's channels disables every control: {live[:5]}")
p = c.script(scene(DIRT + ["layers P field D grgenble 0"]) + "add fxpanel d D\nprint panel d\nprint fx D\n", "before")
boxes = [ctl for ctl in p["panel"][0]["controls"] if ctl["kind"] in ("texturebox", "txbx")] if p.get("panel") else []
c.check(len(boxes) == 1 and boxes[0]["tooltip"] == "painteffect_dirt_grungemap_texture", f"one grunge box: {boxes}")
if boxes:
    before = p["fx"][0]
    after = c.script(scene(DIRT + ["layers P field D grgenble 0"]) +
                     f"add fxpanel d D\nfxdrop \"{boxes[0]['name']}\" {grunge}\nprint fx D\n", "drop")["fx"][0]
    c.check(before["fields"]["grgenble"] == 0 and after["fields"]["grgenble"] == 1, "the drop turns grunge on")
    c.check(before["hash"]["5"] != after["hash"]["5"], "the drop changes the hash")
# A file that cannot be read, dropped on a map box holding a map, is refused: the effect keeps
# that map, and the saved scene still names the first file.
empty = os.path.join(folder, "empty.png")
open(empty, "wb").close()
for tag, box in [("DIRT", "Grunge/Grunge Map"), ("SCRT", "Scratch/Scratch Map"), ("SCRT", "Grunge/Grunge Map")]:
    saved = [os.path.join(folder, "%s_%s_%d.qxscene" % (tag, box[:2], n)) for n in range(2)]
    drops = f"fxdrop \"e/{box}\" {grunge}\n"
    c.script(scene(["layers P layer E", f"layers P effect E {tag}"]) + f"add fxpanel e E\n{drops}scene save {saved[0]}\n"
             f"fxdrop \"e/{box}\" {empty}\nscene save {saved[1]}\n", "unreadable_" + tag)
    named = [os.path.exists(path) and b"grunge.png" in open(path, "rb").read() for path in saved]
    c.check(named == [True, True], f"{tag} {box}: the map kept over a dropped file that cannot be read: {named}")
tips = ["painteffect_dirt_intensity", "painteffect_dirt_invert", "painteffect_dirt_contrast", "painteffect_dirt_sharpness",
        "painteffect_dirt_grungemap_triplanar", "painteffect_dirt_grunge_intensity", "painteffect_dirt_grunge_invert",
        "painteffect_dirt_grunge_scale", "painteffect_dirt_grunge_rotation", "painteffect_dirt_direction_intensity",
        "painteffect_dirt_direction_invert", "painteffect_dirt_crevice_contrast", "painteffect_dirt_occlusion_intensity",
        "painteffect_dirt_reset_defaults"]
have = {ctl.get("tooltip") for ctl in p["panel"][0]["controls"]} if p.get("panel") else set()
c.check(all(t in have for t in tips), f"dirt panel rows: missing {[t for t in tips if t not in have]}")
# A sharpness typed or set by name past the slider's -1 to 1 is held there, as a save reads it
# back: 5 was kept and drawn, and the reopened project had 1.
text = scene(DIRT + ["layers P param D sharpness -7"]) + "add fxpanel d D channels 0x4\nprint fx D\n"
for typed in (5, -5, 0.25):
    text += f'typeinto "d/Dirt Settings/Sharpness.box" {typed}\nprint fx D\n'
got = [fx["fields"]["sharp"] for fx in c.script(text, "sharpness").get("fx", [])]
c.check(got == [-1, 1, -1, 0.25], f"dirt sharpness -7 by name, then typed 5, -5 and 0.25: {got}")

# ---- colour selection: 16 entries, the 17th refused without arming; picks; delete above
CLS = ["layers P layer C", "layers P effect C gCLS"]
text = scene(CLS) + "add fxpanel p C\n" + 'click "text:Add New"\n' * 16 + "print fxcolors C\nprint logged\n"
text += 'click "text:Add New"\nprint fxcolors C\nprint logged\n'
p = c.script(text, "seventeen")
sixteen, seventeen = p["fxcolors"]
c.check(len(sixteen["colors"]) == 16 and sixteen["requests"] == 16 and sixteen["selected"] == 15, "16 entries, each armed")
c.check(len(seventeen["colors"]) == 16 and seventeen["requests"] == 16, "the 17th Add New adds nothing and arms nothing")
c.check("EffectColorMask::addColor exceeds max 16 entries" in p["logged"][1], f"the 17th logs: {p['logged'][1][-3:]}")
text = scene(CLS) + "add fxpanel p C\n"
for rgb in ["0.1 0 0", "0.2 0 0", "0.3 0 0"]:
    text += f'click "text:Add New"\nfxpick C {rgb} 1\n'
text += "fxpick C 0.9 0.9 0.9 0\nprint fxcolors C\nfxcolor C pick 1\nfxcolor C delete 0\nprint fxcolors C\n"
text += "fxpick C 0 0.5 0 1\nprint fxcolors C\n"
p = c.script(text, "picks")
first, deleted, picked = p["fxcolors"]
c.check([round(e[0], 3) for e in first["colors"]] == [0.1, 0.2, 0.3], f"picks fill the new entries; alpha 0 changes nothing: {first}")
c.check(deleted["selected"] == 0 and [round(e[0], 3) for e in deleted["colors"]] == [0.2, 0.3],
        f"deleting above the selection keeps the selected entry: {deleted}")
c.check([round(x, 3) for x in picked["colors"][0][:3]] == [0, 0.5, 0] and round(picked["colors"][1][0], 3) == 0.3,
        f"the next pick fills the kept entry: {picked}")
# A pick on a source whose map is not in use is refused with the message.
p = c.script(scene(CLS + ["layers P param C source 1", "layers P field C colors 1 0 0 0"]) +
             "add fxpanel p C\nfxcolor C pick 0\nprint fxcolors C\nprint logged\n", "disabled")
c.check(any('Input map "Group ID" not enabled - skipping selection' in line for line in p["logged"][0]),
        "a pick on Group ID without its map is refused")
c.check(p["fxcolors"][0]["requests"] == 0, "the refused pick arms nothing")

# ---- direction: the axis list, Custom's drawer and its rotation reaching the custom rotation
nrm = os.path.join(folder, "normals.png")
Image.fromarray(np.full((16, 16, 3), (128, 255, 128), np.uint8)).save(nrm)
DIR = [f"project P input 3 {nrm}", "layers P layer G", "layers P effect G gDIR"]
text = scene(DIR) + "add fxpanel g G channels 0x20\nprint panel g\nprint fx G\n"
text += 'choose "g/Direction Settings/Direction Axis.box" Custom\npass\nprint fx G\n'
text += "add fxpanel h G channels 0x20\nprint panel h\n"
text += 'typeinto "h/Custom Direction/Rotation.Z" 30\npass\nprint fx G\nprint undo\n'
p = c.script(text, "direction")
first, custom = p["panel"]
names = {ctl["name"]: ctl for ctl in first["controls"]}
tips = ["painteffect_direction_direction_axis", "painteffect_direction_intensity", "painteffect_direction_invert",
        "painteffect_direction_contrast", "painteffect_direction_contrast_center", "painteffect_direction_sharpen",
        "painteffect_direction_reset_defaults"]
have = {ctl.get("tooltip") for ctl in first["controls"]}
c.check(all(t in have for t in tips), f"direction rows: missing {[t for t in tips if t not in have]}")
c.check(not any("Custom Direction" in d["title"] for d in first["drawers"]), "Up-Down shows no Custom Direction drawer")
c.check(any(d["title"] == "Custom Direction" for d in custom["drawers"]), "Custom shows the Custom Direction drawer")
boxes = [ctl["tooltip"] for ctl in custom["controls"]
         if ctl["name"] in ("h/Custom Direction/Rotation.%s" % axis for axis in "XYZ")]
c.check(boxes == ["vptooldirection_rotation_x", "vptooldirection_rotation_y", "vptooldirection_rotation_z"],
        f"the rotation boxes: {boxes}")
before, chosen, rotated = p["fx"]
c.check(before["hash"]["5"] != chosen["hash"]["5"] != rotated["hash"]["5"], "the axis and the rotation change the hash")
c.check(chosen["fields"].get("dtype") == 3 and rotated["fields"].get("dir") == [0, 0, 30],
        f"Custom is stored and the Z box reaches the custom rotation: {chosen['fields']}, {rotated['fields']}")
c.check(p["undo"] == [["Change Direction"]], f"the typed angle's undo step: {p['undo']}")

shutil.rmtree(folder, ignore_errors=True)
sys.exit(c.finish())

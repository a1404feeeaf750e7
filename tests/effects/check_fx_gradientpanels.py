#!/usr/bin/env python3
"""kvtool gui run: the settings panels of the gradient map, the gradient projector, the
hue/saturation and the invert effects on the headless desktop, as the layers window builds
them: a channel gradient editor per shown channel (normalize, reset and delete acting on that
channel only), the projector's settings and mode buttons, the hue/saturation drawers per
channel kind with their reset buttons, and the invert effect's single text.

Usage: check_fx_gradientpanels.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_gradpanels_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
scene = os.path.join(folder, "scene.kvs")
with open(scene, "w") as f:
    f.write("\n".join([
        "add PNTO P", "project P size 64 64", "layers P layer F", "layers P effect F FILL",
        "layers P layer M", "layers P effect M GRMP", "layers P layer H", "layers P effect H HSVF",
        "layers P param H hue:2 0.5", "layers P param H hue:3 0.25", "layers P param H contrast:2 3",
        "layers P param H value:5 2", "layers P layer I", "layers P effect I INVT",
        "layers P layer G", "layers P effect G GRPJ"]) + "\n")
HEAD = f"main 1200 900\nscene {scene}\nscenecmd project P current\n"
ALB = "d/Gradient Map Settings - Albedo"
RGH = "d/Gradient Map Settings - Roughness"
THREE = "0:0:0:0,0.3:0.5:0.5:0.5,0.9:1:1:1"


def stops(gradient):
    return [(round(s["pos"], 4), round(s["weight"], 4), s["color"][0]) for s in gradient["stops"]]


# ---- the gradient map's editors
p = c.script(HEAD + f"""add fxpanel d M channels 0x24
print panel d
fxgradient M 2 color {THREE}
fxgradient M 2 alpha 0:1:1:1,0.2:0.5:0.5:0.5,0.7:1:1:1
fxgradient M 5 color {THREE}
click "{ALB}/Normalize Handles"
print gradient "{ALB}/color"
print gradient "{ALB}/alpha"
print gradient "{RGH}/color"
click "{ALB}/Reset Default Handles"
print gradient "{ALB}/color"
print gradient "{ALB}/alpha"
print panel d
""", "map")
panel = p["panel"][0]
c.check([d["title"] for d in panel["drawers"]] == ["Gradient Map Settings - Albedo", "Gradient Map Settings - Roughness"],
        f"one drawer per shown channel in channel order: {[d['title'] for d in panel['drawers']]}")
names = [ctl["name"] for ctl in panel["controls"]]
c.check(f"{ALB}/color" in names and f"{ALB}/alpha" in names and f"{RGH}/color" in names, f"the sliders: {names[:3]}")
tips = {ctl["tooltip"] for ctl in panel["controls"]}
for key in ("painteffect_gradientmap_delete_color_handle", "painteffect_gradientmap_delete_alpha_handle",
            "painteffect_gradientmap_normalize_handles", "painteffect_gradientmap_reset_default_gradient",
            "gradientslider_color_position", "gradientslider_edit_alpha_handle"):
    c.check(key in tips, f"tooltip {key}")
color, alpha, rough, reset_color, reset_alpha = p["gradient"]
c.check([s[:2] for s in stops(color)] == [(0, 0.5), (0.5, 0.5), (1, 0.5)], f"normalized colour stops {stops(color)}")
c.check([s[:2] for s in stops(alpha)] == [(0, 0.5), (0.5, 0.5), (1, 0.5)], f"normalized alpha stops {stops(alpha)}")
c.check([s[0] for s in stops(rough)] == [0, 0.3, 0.9], f"Roughness untouched by Albedo's normalize: {stops(rough)}")
c.check([(s[0], s[2]) for s in stops(reset_color)] == [(0, 0), (1, 1)], f"reset colour {stops(reset_color)}")
c.check([(s[0], s[2]) for s in stops(reset_alpha)] == [(0, 1), (1, 1)], f"reset alpha all white {stops(reset_alpha)}")
c.check(reset_color["selected"] == reset_color["stops"][0]["uid"] and
        reset_alpha["selected"] == reset_alpha["stops"][0]["uid"], "reset selects the first stops")
after = {ctl["name"]: ctl for ctl in p["panel"][1]["controls"]}
c.check(after[f"{ALB}/Color.box"]["value"] == 0 and after[f"{ALB}/colorpicker#2"]["value"] == [1, 1, 1],
        "the position box and the alpha picker edit the reset's first stops")

# Delete: the selected colour stop (the first) of Albedo only.
p = c.script(HEAD + f"""add fxpanel d M channels 0x24
fxgradient M 2 color {THREE}
fxgradient M 5 color {THREE}
click "{ALB}/Position.box"
print gradient "{ALB}/color"
print gradient "{RGH}/color"
print gradient "{ALB}/alpha"
""", "delete")
albedo, rough, alpha = p["gradient"]
c.check([s[0] for s in stops(albedo)] == [0.3, 0.9], f"Albedo's selected colour stop deleted: {stops(albedo)}")
c.check([s[0] for s in stops(rough)] == [0, 0.3, 0.9], f"Roughness keeps its stops: {stops(rough)}")
c.check(len(alpha["stops"]) == 2, "the alpha gradient keeps its stops")

# A position typed past the next stops moves the selected stop there; the box, the swatch and
# the next typed position stay with that stop, not with the one that took its place.
p = c.script(HEAD + f"""add fxpanel d M channels 0x4
fxgradient M 2 color {THREE}
click "{ALB}/Color.box"
combo Ctrl+A
type 0.95
key Return
print panel d
click "{ALB}/Color.box"
combo Ctrl+A
type 0.1
key Return
print gradient "{ALB}/color"
""", "typed past")
shown = {ctl["name"]: ctl["value"] for ctl in p["panel"][0]["controls"]} if p.get("panel") else {}
c.check(shown.get(f"{ALB}/Color.box") == 0.95 and shown.get(f"{ALB}/colorpicker") == [0, 0, 0],
        f"the row follows the moved stop: box {shown.get(f'{ALB}/Color.box')}, swatch {shown.get(f'{ALB}/colorpicker')}")
moved = p["gradient"][0] if p.get("gradient") else {"stops": []}
c.check([(s[0], s[2]) for s in stops(moved)] == [(0.1, 0), (0.3, 0.5), (0.9, 1)] and
        moved.get("selected") == moved["stops"][0]["uid"], f"the second position moves the same stop: {stops(moved)}")

# ---- the gradient projector's settings and mode buttons
p = c.script(HEAD + """add fxpanel g G channels 0x20
print panel g
""", "projector")
panel = p["panel"][0]
titles = [d["title"] for d in panel["drawers"]]
c.check(titles[-2:] == ["Gradient Settings", "Gradient Settings - Roughness"] and "Projection" in titles,
        f"projector drawers {titles}")
modes = [ctl["tooltip"] for ctl in panel["controls"] if (ctl["tooltip"] or "").startswith("gradientprojector_")]
c.check(modes == ["gradientprojector_linear", "gradientprojector_reflected", "gradientprojector_radial",
                  "gradientprojector_diamond", "gradientprojector_knurled"], f"mode button order {modes}")
kinds = {}
for ctl in panel["controls"]:
    kinds.setdefault(ctl["tooltip"], []).append(ctl["kind"])
c.check(kinds.get("painteffect_gradientprojector_intensity") == ["slider", "textbox"] and
        kinds.get("painteffect_gradientprojector_scale") == ["slider", "textbox"] and
        kinds.get("painteffect_gradientprojector_invert") == ["button"], f"intensity, scale and invert rows {kinds}")
order = [ctl["name"] for ctl in panel["controls"] if (ctl["tooltip"] or "").startswith("gradientprojector_")]
p = c.script(HEAD + f"""add fxpanel g G channels 0x20
click "{order[1]}"
print fx G
click "{order[2]}"
print fx G
""", "modes")
c.check([fx["fields"]["mode"] for fx in p["fx"]] == [2, 1], f"the reflected and radial buttons set modes 2 and 1: "
        f"{[fx['fields'].get('mode') for fx in p['fx']]}")

# ---- hue / saturation
p = c.script(HEAD + """add fxpanel h H channels 0x36
print panel h
click "h/Hue / Saturation Settings - Albedo/Reset Defaults"
print fx H
click "text:Reset All"
print fx H
""", "hsv")
panel = p["panel"][0]
rows = {}
for ctl in panel["controls"]:
    drawer = ctl["name"][len("h/"):ctl["name"].rindex("/")]
    if ctl["kind"] == "slider":
        rows.setdefault(drawer, []).append(ctl["label"])
c.check(rows == {"Hue / Saturation Settings - Normal": ["Contrast"],
                 "Hue / Saturation Settings - Albedo": ["Hue", "Saturation", "Value", "Contrast"],
                 "Hue / Saturation Settings - Gloss": ["Value", "Contrast"],
                 "Hue / Saturation Settings - Roughness": ["Value", "Contrast"]}, f"HSV rows {rows}")
reset, everything = p["fx"]
f = reset["fields"]
c.check(f["huecycle"][2] == 0 and f["contrast"][2] == 1 and f["huecycle"][3] == 0.25 and f["value"][5] == 2,
        f"Albedo's Reset Defaults resets Albedo only: hue {f['huecycle'][:4]} value {f['value'][5]}")
g = everything["fields"]
c.check(g["huecycle"] == [0] * 24 and g["value"] == [1] * 24 and g["contrast"] == [1] * 24, "Reset All resets every channel")

# Values typed past a slider's ends, or set by name, are held to the panel's ranges (hue wraps),
# as a saved project reads them back: saturation 20 was kept and drawn, and reopened as 4.
ALBH = "h/Hue / Saturation Settings - Albedo"
text = HEAD + "scenecmd layers P param H saturation:3 -2\nadd fxpanel h H channels 0x4\n"
for row, typed in (("Hue", 1.25), ("Saturation", 20), ("Value", -3), ("Contrast", 50)):
    text += f'typeinto "{ALBH}/{row}.box" {typed}\n'
f = c.script(text + "print fx H\n", "hsv typed")["fx"][0]["fields"]
c.check([f["huecycle"][2], f["saturate"][2], f["value"][2], f["contrast"][2], f["saturate"][3]] == [0.25, 4, 0, 10, 0],
        f"typed hue 1.25, saturation 20, value -3, contrast 50 and saturation -2 by name: {f['huecycle'][2]}, "
        f"{f['saturate'][2]}, {f['value'][2]}, {f['contrast'][2]}, {f['saturate'][3]}")

# A picker opened on the swatch, the first stop edited, another stop selected on the slider, then
# Escape or Cancel: the picker let go of the first stop when the selection moved, so nothing is
# written into the second (it used to get the first stop's start colour); the first keeps its edit.
for closing in ("key Escape", "click colorpicker.cancel"):
    p = c.script(HEAD + f"""add fxpanel d M channels 0x4
fxgradient M 2 color 0:0.2:0.2:0.2,0.5:0.5:0.5:0.5,1:0.8:0.8:0.8
click "{ALB}/colorpicker"
click colorpicker.hex
combo Ctrl+A
type ff0000
key Return
move "{ALB}/color" 0 -10
click
print picker
{closing}
print gradient "{ALB}/color"
""", "picker then another stop")
    picker = p.get("picker", [{}])[0]
    after = p["gradient"][0] if p.get("gradient") else {"stops": [], "selected": None}
    colours = [s["color"][:3] for s in after["stops"]]
    c.check(picker.get("shown") == [] and len(colours) == 3 and after["selected"] == after["stops"][1]["uid"] and
            colours[0] == [1, 0, 0] and colours[1] == [0.5, 0.5, 0.5],
            f"{closing}: picker {picker}, stops {colours}")

# ---- invert
p = c.script(HEAD + "add fxpanel i I\nprint panel i\n", "invert")
panel = p["panel"][0]
c.check(panel["drawers"] == [] and [(ctl["kind"], ctl["text"]) for ctl in panel["controls"]] ==
        [("text", "Invert Settings")], f"the invert panel: {panel}")

sys.exit(c.finish())

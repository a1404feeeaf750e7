"""kvtool gui run: the effect editors through the editor's named windows and the frame's input:
the save preset window's check boxes, ticks, its Save button and Enter; the fill editor's size;
the gradient editor's defaults, projector rows and X key; the gradient channel sections; and the
paint surface window per tool.

Usage: check_effect_editors.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import json
import os
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
BASE = ["main 1280 800", "scene new"]
TOOL_MASK = ('{"Material": {"Material Projection": true, "Material Properties": true}, '
             '"Brush": {"Brush Tip": true, "Brush Projection": true}, "Active Maps": true}')


def saves(log):
    """The masks the save handler logged (the log splits at commas, which the JSON holds too)."""
    text = ",".join(log)
    return [json.JSONDecoder().raw_decode(part)[0] for part in text.split("savepreset.save:")[1:]]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---- Save preset window: five boxes in document order, an unticked leaf, Save, Enter and
# Shift+Enter, a mask that is no object.
SAVE = BASE + ["savepresetmask " + quoted(TOOL_MASK), "pass", "print savepreset",
               'click "savepreset/Brush Tip"', "pass", "print savepreset", "click savepreset/Save", "pass", "print log",
               'click "savepreset/Active Maps"', "pass", "combo Shift+Return", "pass", "print log",
               "key Return", "pass", "print log",
               "savepresetmask " + quoted('{"Brush": {"Brush Tip": false}, "Active Maps": 3}'), "pass", "print savepreset",
               "savepresetmask " + quoted('[true, false]'), "pass", "print savepreset", "print controls savepreset"]
p = c.script("\n".join(SAVE) + "\n", "savepreset")
states, logs = p.get("savepreset", []), p.get("log", [])
c.check(len(states) == 4 and len(logs) == 3, "four savepreset prints and three logs: %s %s" % (states, logs))
if len(states) == 4 and len(logs) == 3:
    first, unticked, falseleaf, array = states
    labels = [b["label"] for b in first["boxes"]]
    c.check(labels == ["Material Projection", "Material Properties", "Brush Tip", "Brush Projection", "Active Maps"],
            "five boxes in document order: %s" % labels)
    c.check(all(b["checked"] for b in first["boxes"]) and first["shown"], "all ticked and shown: %s" % first)
    mask = unticked["mask"]
    c.check(mask["Brush"]["Brush Tip"] is False and mask["Brush"]["Brush Projection"] is True and
            mask["Active Maps"] is True and all(mask["Material"].values()),
            "unticking Brush Tip writes only that leaf: %s" % mask)
    c.check(saves(logs[0]) == [mask], "Save logs the edited mask: %s" % logs[0])
    c.check(saves(logs[1]) == [], "Shift+Enter does not save: %s" % logs[1])
    entered = saves(logs[2])
    c.check(len(entered) == 1 and entered[0]["Active Maps"] is False,
            "Enter saves once (after Active Maps was unticked): %s" % logs[2])
    c.check([(b["label"], b["checked"]) for b in falseleaf["boxes"]] == [("Brush Tip", False), ("Active Maps", True)],
            "a false leaf shows unticked, a non-boolean leaf ticked: %s" % falseleaf)
    c.check(array["boxes"] == [], "a mask that is no object gives no boxes: %s" % array)
    shown = [(w["type"], w["text"]) for w in (p.get("controls") or [[]])[-1]]
    c.check(shown == [("TEXT", "Saved Settings"), ("BUTN", "Save")], "only \"Saved Settings\" and Save: %s" % shown)

# ---- Gradient editor: defaults, the projector rows, X with the gradient tool.
TMP = tempfile.mkdtemp(prefix="kv_effect_editors_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
OBJ = os.path.join(TMP, "quad.obj")
with open(OBJ, "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = os.path.join(TMP, "scene.txt")
with open(SCENE, "w") as f:
    f.write("new\nmesh Quad %s\n" % OBJ)
# The paint tools' target over the scene, then a project of its own whose paint layer A (and fill
# layer F) the editors show; the tools come from the paint target.
PAINT = ["main 1280 800", "paint %s 32" % SCENE, "scenecmd add PNTO P", "scenecmd project P current",
         "scenecmd layers P layer F", "scenecmd layers P effect F FILL",
         "scenecmd layers P layer A", "scenecmd layers P effect A PINT",
         "show layereffect", "show newlayersview", "pass", "click layers.row:A", "pass"]
GRAD = PAINT + ["window toolsettings pref 320 700", "show toolsettings", "dragframe toolsettings 1100 420",
                "print gradienteditor",
                "tool GRDT", "pass", "print gradienteditor",
                'click "gradienteditor/Gradient Settings/radial"', "pass", "print gradienteditor",
                'click "gradienteditor/Gradient Settings/linear"', "pass",
                "print layergradient A albedo", "focus toolsettings", "key X", "pass", "print gradienteditor", "print layergradient A albedo",
                "focus toolsettings", "key X", "pass", "print gradienteditor", "print layergradient A albedo", "print undo",
                "tool FLFL", "pass", "focus toolsettings", "key X", "pass", "print layergradient A albedo",
                "tool GRDT", "pass", "click layers.row:F", "pass", "focus toolsettings", "key X", "pass",
                "print layergradient A albedo"]
p = c.script("\n".join(GRAD) + "\n", "gradient")
eds, grads = p.get("gradienteditor", []), p.get("layergradient", [])
c.check(len(eds) == 5 and len(grads) == 5, "five gradienteditor and layergradient prints: %s %s" % (len(eds), len(grads)))
if len(eds) == 5 and len(grads) == 5:
    fresh, placed, radial, inverted, back = eds
    c.check(fresh["size"] == [300, 600], "without a host the window asks 300 x 600: %s" % fresh["size"])
    c.check((fresh["mode"], fresh["intensity"], fresh["scale"], fresh["culling"], fresh["falloff"], fresh["normalCulling"])
            == (0, 1, 1, 180, 0, False), "defaults: %s" % fresh)
    order = ["gradientlinear", "gradientreflected", "gradientradial", "gradientdiamond", "gradientknurled"]
    c.check(placed["icons"] == order and placed["toolbarIcons"] == order, "both rows in the Part's order: %s" % placed)
    c.check(placed["selected"] == ["gradientlinear", "gradientlinear"], "linear selected in both rows: %s" % placed)
    c.check(placed["size"][0] == 308, "in the 320-wide tool settings with margins 6 it asks 308: %s" % placed["size"])
    c.check(radial["mode"] == 1 and radial["selected"] == ["gradientradial", "gradientradial"],
            "the settings row's radial button selects radial in both rows: %s" % radial)
    c.check(inverted["invert"] is True and inverted["icons"] == [i + "inv" for i in order] and
            inverted["toolbarIcons"] == [i + "inv" for i in order], "X inverts the icons of both rows: %s" % inverted)
    c.check(back["invert"] is False and back["icons"] == order, "X again restores the icons: %s" % back)
    before, reversed_, restored, other_tool, fill_layer = grads
    c.check([s[2:5] for s in before["color"]] == [[0, 0, 0], [1, 1, 1]], "black at 0, white at 1: %s" % before)
    c.check([s[:1] + s[2:5] for s in reversed_["color"]] == [[0, 1, 1, 1], [1, 0, 0, 0]],
            "X: white at 0, black at 1: %s" % reversed_)
    c.check(reversed_["alpha"] == before["alpha"], "alpha unchanged: %s" % reversed_)
    c.check(restored == before, "X twice gives the stops back exactly: %s vs %s" % (restored, before))
    c.check(other_tool == before and fill_layer == before, "X with the fill tool or on a fill layer changes nothing: %s %s"
            % (other_tool, fill_layer))
    c.check(p.get("undo", [[]])[0][:1] == ["Invert Gradient"], "X records \"Invert Gradient\": %s" % p.get("undo"))

# ---- The gradient editor's Symmetry and Stencil panels push into the paint layer's gradient
# slot (1) alone, clamped: a radial count of 40 stores 16, a tiling of 0 stores 0.001; V with the
# gradient tool active steps radial symmetry off, once per press.
SYM = PAINT + ["window toolsettings pref 320 700", "show toolsettings", "dragframe toolsettings 1100 420",
               "tool GRDT", "pass", 'click "gradienteditor/Symmetry/Symmetry"', "pass",
               'choose "gradienteditor/Symmetry/Mode" Radial', "pass", 'typeinto "gradienteditor/Symmetry/Count.box" 40',
               "pass", 'typeinto "gradienteditor/Transform/Tiling.U" 0', "pass", 'print text "gradienteditor/Symmetry/Count.box"',
               'print text "gradienteditor/Transform/Tiling.U"', "print slotbrush A 0", "print slotbrush A 1",
               "print slotbrush A 2", "focus toolsettings", "key V", "pass", "print slotbrush A 1",
               "commit", "print undo", "print layergradient A albedo", 'click "gradienteditor/Gradient Settings/Intensity.box#2"', "pass",
               "print gradienteditor", "print layergradient A albedo", "print undo"]
p = c.script("\n".join(SYM) + "\n", "gradient symmetry")
slots = p.get("slotbrush", [])
c.check(len(slots) == 4, "four slotbrush prints: %s" % len(slots))
if len(slots) == 4:
    fields = ("symmetry.enabled", "symmetry.mode", "symmetry.count", "stencil.scaleU", "stencil.scaleV")
    other, grad, fill, stepped = ([s[f] for f in fields] for s in slots)
    c.check(grad[:3] == [1, 1, 16] and abs(grad[3] - 0.001) < 1e-6 and abs(grad[4] - 0.001) < 1e-6,
            "slot 1 holds radial symmetry, count 16 and tiling 0.001: %s" % grad)
    c.check(other == fill == [0, 0, 2, 1, 1], "slots 0 and 2 unchanged: %s %s" % (other, fill))
    c.check(stepped[:3] == [0, 1, 16], "one V press turns radial symmetry off: %s" % stepped)
shown = [float(t["text"]) for t in p.get("text", [])]
c.check(shown == [16, 0.001], "the panels show the count and tiling the slot holds: %s" % shown)
# The invert button (the unlabelled button after the Intensity box) toggles the flag alone: the
# stops and the projector icons stay as they are until the icons are next refreshed.
eds, grads = p.get("gradienteditor", []), p.get("layergradient", [])
if len(eds) == 1 and len(grads) == 2:
    c.check(eds[0]["invert"] is True and eds[0]["icons"][0] == "gradientlinear" and grads[0] == grads[1],
            "the invert button toggles the flag only: %s %s" % (eds[0], grads))
    c.check((p.get("undo") or [[]])[-1] == ["Invert Gradient"], "it records \"Invert Gradient\": %s" % p.get("undo"))
else:
    c.check(False, "one gradienteditor and two layergradient prints: %s %s" % (eds, grads))

# ---- Fill editor: empty and 300 x 600 before any tool runs; two settings builds of the flood
# fill leave it holding the second "Fill Settings" drawer, the one the tool settings show.
FILL = ["main 1280 800", "print filleditor", "paint %s 32" % SCENE, "scenecmd add PNTO P", "scenecmd project P current",
        "scenecmd layers P layer A", "scenecmd layers P effect A PINT", "show newlayersview", "pass",
        "click layers.row:A", "pass", "window toolsettings pref 320 700", "show toolsettings",
        "tool FLFL", "pass", "tool GRDT", "pass", "tool FLFL", "pass", "print filleditor"]
p = c.script("\n".join(FILL) + "\n", "filleditor")
fills = p.get("filleditor", [])
c.check(len(fills) == 2, "two filleditor prints: %s" % fills)
if len(fills) == 2:
    fresh, rebuilt = fills
    c.check(fresh == {"size": [300, 600], "stretch": [False, True], "children": 0, "items": 0, "drawer": None,
                      "placed": False, "builds": 0}, "right after start-up an empty 300 x 600 window: %s" % fresh)
    c.check(rebuilt["builds"] == 2 and rebuilt["drawer"] == "Fill Settings" and rebuilt["placed"] and
            rebuilt["size"] == [300, 600] and rebuilt["items"] == 0,
            "after two builds it holds the drawer the tool settings show: %s" % rebuilt)

# ---- Paint surface window: a mask layer shows the Mask channel alone; an edit through the
# surface editor reaches the current slot only and does not rebuild the window; the Layer
# Settings rebuilt for another tool hide an open Save Preset window.
MASK = PAINT + ["tool LPNT", "pass", "print paintsurface", "print slotbrush A 0", "print slotbrush A 1",
                "print slotbrush A 2", "typeinto paintsurface/surface/2/contrast.box 3", "pass", "pass",
                "print paintsurface", "print surfaceeditor paintsurface/surface", "print slotbrush A 0",
                "print slotbrush A 1", "print slotbrush A 2", "print undo",
                "scenecmd layers P mask M A", "scenecmd layers P effect M PINT", "scenecmd layers P set A maskMode 1",
                "scenecmd layers P set A masksExpanded 1", "pass", "click layers.row:M", "pass",
                "savepresetmask " + quoted(TOOL_MASK), "print savepreset", "tool GRDT", "pass", "print savepreset",
                "print paintsurface", "print gradienteditor",
                "tool LPNT", "pass", "print surfaceeditor paintsurface/surface"]
p = c.script("\n".join(MASK) + "\n", "mask and edit")
views, slots, editors = p.get("paintsurface", []), p.get("slotbrush", []), p.get("surfaceeditor", [])
c.check(len(views) == 3 and len(slots) == 6 and len(editors) == 2,
        "three paintsurface, six slotbrush and two surfaceeditor prints: %s %s %s" % (len(views), len(slots), len(editors)))
if len(views) == 3 and len(slots) == 6 and len(editors) == 2:
    before, edited, mask = views
    albedo = [r for r in editors[0]["rows"] if r["channel"] == 2]
    c.check(albedo and albedo[0]["contrast"] == 3, "the typed Albedo contrast is in the editor: %s" % albedo)
    c.check(slots[3]["material"] != slots[0]["material"] and slots[4] == slots[1] and slots[5] == slots[2],
            "the edit reached slot 0 only: %s -> %s" % ([s["material"] for s in slots[:3]],
                                                      [s["material"] for s in slots[3:]]))
    c.check(edited["rebuilds"] == before["rebuilds"], "its own write-back does not rebuild the window: %s %s"
            % (before, edited))
    c.check(p.get("undo", [[]])[0][:1] == ["Modify Paint Material"], "the edit is \"Modify Paint Material\": %s"
            % p.get("undo"))
    c.check(mask["content"] == ["gradient"] and mask["selector"] is None and mask["sections"] == ["Mask"],
            "a mask layer's gradient tool shows the Mask section alone, no selector: %s" % mask)
    c.check([r["channel"] for r in editors[1]["rows"]] == [0], "a mask layer's brush edits the Mask row alone: %s"
            % editors[1]["rows"])
    presets = [v["shown"] for v in p.get("savepreset", [])]
    c.check(presets == [True, False], "a rebuild of the Layer Settings hides an open Save Preset window: %s" % presets)

# ---- The "Active Maps" selectors: Albedo switched off in the gradient tool's selector goes into
# the gradient slot (1) alone and takes its section away; in the eraser's, into the current slot.
# The selector's first cell (Albedo) lies 106 left of its centre and 13 above.
PICK_ALBEDO = ["move paintsurface/selector -106 13", "press", "release", "pass", "pass"]
SEL = PAINT + ["tool GRDT", "pass", "print paintsurface"] + PICK_ALBEDO + [
    "print paintsurface", "print slotbrush A 0", "print slotbrush A 1", "tool LPER", "pass"] + PICK_ALBEDO + [
    "print slotbrush A 0", "print slotbrush A 1"]
p = c.script("\n".join(SEL) + "\n", "selectors")
views, masks = p.get("paintsurface", []), [int(s["mask"], 16) for s in p.get("slotbrush", [])]
c.check(len(views) == 2 and len(masks) == 4, "two paintsurface and four slotbrush prints: %s %s" % (views, masks))
if len(views) == 2 and len(masks) == 4:
    c.check(views[1]["sections"] == [n for n in views[0]["sections"] if n != "Albedo"] and
            views[1]["rebuilds"] > views[0]["rebuilds"], "the Albedo section goes with its map: %s" % views)
    albedo = 1 << 2
    c.check(masks[0] == 0xffffff and not masks[1] & albedo and masks[1] & 0xfffffb,
            "the gradient selector writes slot 1 alone: %s" % [hex(m) for m in masks[:2]])
    c.check(not masks[2] & albedo and masks[2] & 2 and masks[3] == masks[1],
            "the eraser's selector writes the current slot (0), Normal kept: %s" % [hex(m) for m in masks[2:]])

# ---- Reset Tool Settings from the row menu while the flood-fill or the gradient tool is current:
# the tool's settings take the reset stencil of its slot (2 or 1), so a later edit in its Stencil
# panel keeps the reset (Wrap back on) and changes only what was edited (Fade).
for tool, slot, wrap, fade in (("FLFL", 2, "text:Wrap", "text:0.0"),
                               ("GRDT", 1, '"gradienteditor/Stencil/Wrap"', '"gradienteditor/Stencil/Fade.box"')):
    RESET = ["main 1280 800", "paint %s 32" % SCENE, "scenecmd add PNTO P", "scenecmd project P current",
             "scenecmd layers P layer A", "scenecmd layers P effect A PINT", "show newlayersview", "pass",
             "click layers.row:A", "pass", "window toolsettings pref 320 700", "show toolsettings",
             "dragframe toolsettings 1100 420", "tool " + tool, "pass", "click " + wrap, "pass", "commit",
             "print slotbrush A %d" % slot, "wait 0.5", "click right layers.row:A/name", "pass",
             'move "menu:Reset Tool Settings"', "click", "pass", "commit", "print slotbrush A %d" % slot,
             "click " + fade, "combo Ctrl+A", "type 0.3", "key Return", "pass", "commit", "print slotbrush A %d" % slot]
    p = c.script("\n".join(RESET) + "\n", "reset " + tool)
    fills = [(s.get("stencil.repeat"), round(s.get("stencil.fade", -1), 3)) for s in p.get("slotbrush", [])]
    c.check(fills == [(0, 0), (1, 0), (1, 0.3)],
            "%s: slot %d's wrap and fade: unticked, reset, then faded: %s" % (tool, slot, fills))

# ---- The gradient rendered: on a 256 x 256 plane the gradient tool dragged in a scene view from
# u = 0.1 to u = 0.9 at v = 0.5 with the black to white Albedo ramp; savemap's PNG holds the
# ramp's stored (sRGB-encoded) values, linear between the ends (colour ramps blend in sRGB);
# the midpoint moved to 0.25 through the Albedo section's position box puts the half-way point
# at u = 0.3.
PLANE = os.path.join(TMP, "plane.obj")
with open(PLANE, "w") as f:
    f.write("v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
PLANE_SCENE = os.path.join(TMP, "plane.txt")
with open(PLANE_SCENE, "w") as f:
    f.write("new\nmesh Plane %s\n" % PLANE)
# The viewport is 640 x 480; "move viewport1 DX DY" is an offset from its centre (320, 240).
DRAG = ["focus vps", "move viewport1 -233 0", "press"] + ["move viewport1 %d 0" % x for x in (-120, 0, 120, 233)]
u = (np.arange(256) + 0.5) / 256
for midpoint, half in ((None, 0.5), (0.25, 0.3)):
    png = os.path.join(TMP, "ramp_%s.png" % midpoint)
    edit = [] if midpoint is None else [
        "move paintsurface/Albedo/colors 0 2", "press", "release", "pass",
        "typeinto paintsurface/Albedo/colorposition %g" % midpoint, "pass", "print gradient paintsurface/Albedo/colors"]
    RAMP = (["main 1000 800", "paint %s 256" % PLANE_SCENE, "viewports vps size 640 480", "show vps", "show layereffect",
             "draw 2", "print pick viewport1 87 240", "print pick viewport1 553 240", "tool GRDT", "pass"] + edit + DRAG +
            ["release", "pass", "pass", "savemap albedo %s" % png, "print undo"])
    p = c.script("\n".join(RAMP) + "\n", "ramp %s" % midpoint)
    picks = [q["uv"][:2] for q in p.get("pick", [])]
    c.check(len(picks) == 2 and os.path.exists(png), "two picks and a saved map: %s" % picks)
    if len(picks) != 2 or not os.path.exists(png):
        continue
    (u0, v0), (u1, v1) = picks
    c.check(abs(u0 - 0.1) < 0.005 and abs(u1 - 0.9) < 0.005 and v0 == v1 == 0.5, "the drag's ends: %s" % picks)
    if midpoint is not None:
        weights = [s["weight"] for s in p.get("gradient", [{}])[-1].get("stops", [])]
        c.check(weights[1:] == [midpoint], "the position box set the midpoint: %s" % weights)
    steps = (p.get("undo") or [[]])[-1]
    c.check(steps == (["Paint Gradient"] if midpoint is None else ["Modify Paint Material", "Paint Gradient"]),
            "the midpoint edit is \"Modify Paint Material\", the drag \"Paint Gradient\": %s" % steps)
    row = np.asarray(Image.open(png).convert("RGB")).astype(float)[128, :, 0] / 255
    inside = (u > u0 + 0.004) & (u < u1 - 0.004)
    at = float(np.interp(0.5, row[inside], u[inside]))
    c.check(abs(at - (u0 + (half - 0.1) / 0.8 * (u1 - u0))) <= 0.01, "midpoint %s: the 50 %% point at u = %.4f, not %s"
            % (midpoint, at, half))
    if midpoint is None:
        line = np.polyval(np.polyfit(u[inside], row[inside], 1), u[inside])
        r2 = 1 - np.sum((row[inside] - line) ** 2) / np.sum((row[inside] - row[inside].mean()) ** 2)
        worst = float(np.max(np.abs(row[inside] - line)))
        c.check(r2 > 0.999 and worst <= 2 / 255, "the ramp is linear: R^2 %.6f, worst %.2f/255" % (r2, worst * 255))
        c.check(row[:20].max() == 0 and row[-20:].min() == 1, "black before the start, white after the end: %s %s"
                % (row[:20].max(), row[-20:].min()))

# ---- Numbers typed into the Albedo section's position box past the ends are held to them: a
# midpoint typed as 5 stays at its stop (fraction 1), a stop typed at -2 at the ramp's start, and
# the box shows what is kept, where the stop left the slider and the midpoint ran past its stop.
TYPED = ["main 1000 800", "paint %s 256" % PLANE_SCENE, "show layereffect", "pass", "tool GRDT", "pass",
         "move paintsurface/Albedo/colors 0 2", "press", "release", "pass",
         "typeinto paintsurface/Albedo/colorposition 5", "pass", "print text paintsurface/Albedo/colorposition",
         "move paintsurface/Albedo/colors 136 -12", "press", "release", "pass",
         "typeinto paintsurface/Albedo/colorposition -2", "pass", "print text paintsurface/Albedo/colorposition",
         "print gradient paintsurface/Albedo/colors"]
p = c.script("\n".join(TYPED) + "\n", "typed positions")
stops = (p.get("gradient") or [{}])[-1].get("stops", [])
c.check([(s["pos"], s["weight"]) for s in stops] == [(0, 0), (0, 1)], "typed positions held to 0..1: %s" % stops)
c.check([t["text"] for t in p.get("text", [])] == ["1.0", "0.0"], "the box shows the kept values: %s" % p.get("text"))

# ---- Paint surface window per tool, one slot written, drops.
PRESET = os.path.join(TMP, "red.qxtool")
with open(PRESET, "w") as f:
    json.dump({"Active Maps": {"Albedo": True, "Roughness": False}}, f)
TEXT = os.path.join(TMP, "notes.txt")
with open(TEXT, "w") as f:
    f.write("not a preset\n")
BIG = os.path.join(TMP, "big.qxtool")
with open(BIG, "wb") as f:
    f.write(b"{" + b" " * (17 << 20) + b"}")
SURF = PAINT + ["tool LPNT", "pass", "print paintsurface", "print layersettings",
                "tool LPER", "pass", "print paintsurface", "print layersettings",
                "tool GRDT", "pass", "print paintsurface", "print layersettings", "pass", "pass", "print paintsurface",
                "tool LPNT", "pass", "pass", "print paintsurface", "print slotbrush A 0", "print slotbrush A 1",
                "print slotbrush A 2", "print logged", "dragdrop files %s paintsurface/preview" % TEXT, "pass",
                "dragdrop files %s paintsurface/preview" % BIG, "pass", "pass", "print paintsurface", "print logged",
                "dragdrop files %s paintsurface/preview" % PRESET, "pass", "pass", "print paintsurface",
                "print slotbrush A 0", "print slotbrush A 1", "print slotbrush A 2"]
p = c.script("\n".join(SURF) + "\n", "paintsurface")
views, settings, slots = p.get("paintsurface", []), p.get("layersettings", []), p.get("slotbrush", [])
c.check(len(views) == 7 and len(settings) == 3 and len(slots) == 6, "seven paintsurface, three layersettings and six "
        "slotbrush prints: %s %s %s" % (len(views), len(settings), len(slots)))
if len(views) == 7 and len(settings) == 3 and len(slots) == 6:
    brush, eraser, grad, idle, brush2, refused, dropped = views
    c.check(brush["content"] == ["surface", "preview"] and settings[0]["stretchy"] is True,
            "the paint brush shows the surface editor, its preview in the stretchy panel: %s %s" % (brush, settings[0]))
    c.check(eraser["content"] == ["selector"] and eraser["sections"] == [] and settings[1]["stretchy"] is False,
            "the eraser shows only Active Maps and the stretchy panel goes: %s %s" % (eraser, settings[1]))
    c.check(grad["content"] == ["selector", "gradient"] and "Normal" not in (grad["selector"] or []) and
            grad["selector"] and set(grad["selector"]) == set(eraser["selector"]) - {"Normal"} and
            grad["sections"] == grad["selector"] and settings[2]["stretchy"] is False,
            "the gradient tool offers every project channel but Normal, one section each: %s %s" % (grad, settings[2]))
    c.check(idle["rebuilds"] == grad["rebuilds"], "nothing changed: no rebuild: %s %s" % (grad, idle))
    c.check(refused["rebuilds"] == brush2["rebuilds"],
            "the refused drops changed nothing: %s %s" % (brush2, refused))
    c.check(dropped["rebuilds"] > brush2["rebuilds"], "the preset drop changed the slot, which rebuilt the window: %s %s"
            % (brush2, dropped))
    c.check(slots[3]["mask"] != slots[0]["mask"] and slots[4] == slots[1] and slots[5] == slots[2],
            "the preset reached slot 0 only: masks %s -> %s" % ([s["mask"] for s in slots[:3]], [s["mask"] for s in slots[3:]]))
logged = " ".join(str(x) for x in (p.get("logged") or [[], []])[-1])
c.check("notes.txt cannot be read as a JSON object" in logged, "the text file is refused: %s" % logged[-400:])
c.check("preset %s is too large" % BIG in logged, "the oversized preset is refused by name: %s" % logged[-400:])

sys.exit(c.finish())

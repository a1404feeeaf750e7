#!/usr/bin/env python3
"""Object panels through kvtool gui run: the drawers and rows each kind's panel lists, edits
through the boxes moving objects as the change handling says, and the values after a save read
back by kvtool scene run."""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvobjpanels")


def scene_run(name, body):
    """Runs a scene script; returns its standard output lines."""
    return RUN.scene_script(KVTOOL, name, body).stdout.splitlines()


def gui_run(name, body):
    """Runs a harness script; returns the panel prints, values and the whole output."""
    pairs = RUN.gui_script(KVTOOL, name, "main 800 900\n" + body, out=RUN.tmp, parse=("panel",))
    return by_key(pairs, ("panel", "value", "saved", "logged", "pending", "current", "object", "texture", "beeps"))


def controls(panel):
    return {c["name"]: c for c in panel["controls"]}


def enter(box, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (box, text)


def world(path, obj):
    """The world matrix rows of OBJ in the saved scene."""
    lines = scene_run("world_" + obj.replace("/", "_"), "load %s\nworld %s\n" % (path, obj))
    return [float(v) for line in lines if not line.startswith("read=") for v in line.split()]


# The Transform drawer of a group with a child: the rows, keys and values; 2 typed into
# Position X moves the group and its child; a pivot edit keeps the group in place; Camera
# Target makes the main camera follow the group.
GROUP = os.path.join(RUN.tmp, "group.qxscene")
scene_run("group", "new\nadd GRPO G\nadd GRPO C G\nset C translation 0 1 0\nset G translation 1 0 0\n"
          "save %s\n" % GROUP)
MOVED = os.path.join(RUN.tmp, "moved.qxscene")
p = gui_run("transform", "scene %s\nadd objpanel op Scene/G\nprint panel op\nopen op/Transform 1\npass\n" % GROUP +
            enter("op/Transform/Position.X", "2") + enter("op/Transform/Pivot.Y", "1") +
            "click \"op/Transform/Camera Target\"\npass\nprint panel op\nscene save %s\n" % MOVED)
if len(p["panel"]) == 2:
    first, last = p["panel"]
    RUN.check([d["title"] for d in first["drawers"]] == ["Transform"] and not first["drawers"][0]["open"],
              "one Transform drawer, closed at start: %r" % first["drawers"])
    c = controls(first)
    expect = {"op/Transform/Camera Target": ("checkbox", False, "scene_transform_camtarget"),
              "op/Transform/Position.X": ("textbox", 1, "objecttransform_position_x"),
              "op/Transform/Position.X.spin": ("spinner", 1, "objecttransform_position_x"),
              "op/Transform/Scale.Z": ("textbox", 1, "objecttransform_scale_z"),
              "op/Transform/Rotation.Y.spin": ("spinner", 0, "objecttransform_rotation_y"),
              "op/Transform/Pivot.Z": ("textbox", 0, "objectpivot_position_z")}
    for name, (kind, value, key) in expect.items():
        got = c.get(name, {})
        RUN.check((got.get("kind"), got.get("value"), got.get("tooltip")) == (kind, value, key),
                  "%s: %r" % (name, got))
    RUN.check(len(c) == 1 + 4 * 10, "rows of the drawer: %d" % len(c))
    RUN.check(controls(last)["op/Transform/Camera Target"]["value"] is True, "Camera Target checked")
    RUN.check(controls(last)["op/Transform/Pivot.Y"]["value"] == 1, "the pivot shows 1")
else:
    RUN.check(False, "two panel prints: %d" % len(p["panel"]))
RUN.check(p["saved"] == ["1"], "scene save: %r" % p["saved"])
if os.path.exists(MOVED):
    g, child = world(MOVED, "Scene/G"), world(MOVED, "Scene/G/C")
    RUN.check(len(g) == 16 and abs(g[12] - 2) < 1e-5 and abs(g[13]) < 1e-5, "the group at x = 2: %r" % g[12:15])
    RUN.check(len(child) == 16 and abs(child[12] - 2) < 1e-5 and abs(child[13] - 1) < 1e-5,
              "its child moved with it: %r" % child[12:15])
    lines = scene_run("target", "load %s\nxform Scene/G\nget \"Scene/Main Camera\" lookAtID\nfind path Scene/G\n" % MOVED)
    lines = [line for line in lines if not line.startswith("read=")]
    RUN.check(len(lines) == 3 and lines[0].split()[1:4] == ["2", "1", "0"] and lines[0].split()[-3:] == ["0", "1", "0"],
              "the pivot edit moved the translation to keep the group in place: %r" % lines[:1])
    RUN.check(len(lines) == 3 and lines[1] == lines[2].split()[0], "the main camera follows the group: %r" % lines)

# Values that are not finite are refused by the transform boxes and the old value kept: "nan",
# "inf" and a number past the float range leave the group at (1, 0, 0) with scale 1.
KEPT = os.path.join(RUN.tmp, "kept.qxscene")
p = gui_run("nonfinite", "scene %s\nadd objpanel op Scene/G\nopen op/Transform 1\npass\n" % GROUP +
            enter("op/Transform/Position.Y", "nan") + enter("op/Transform/Scale.X", "1e39") +
            enter("op/Transform/Rotation.Z", "-inf") + enter("op/Transform/Pivot.X", "nan") +
            "pass\nprint panel op\nscene save %s\n" % KEPT)
if len(p["panel"]) == 1:
    c = controls(p["panel"][0])
    shown = [c.get("op/Transform/" + name, {}).get("value") for name in ("Position.Y", "Scale.X", "Rotation.Z", "Pivot.X")]
    RUN.check(shown == [0, 1, 0, 0], "the boxes show the old values: %r" % shown)
else:
    RUN.check(False, "one panel print: %d" % len(p["panel"]))
if os.path.exists(KEPT):
    g = world(KEPT, "Scene/G")
    RUN.check(len(g) == 16 and all(math.isfinite(v) for v in g) and abs(g[12] - 1) < 1e-6 and abs(g[0] - 1) < 1e-6,
              "the group stays at x = 1 with scale 1: %r" % g)
else:
    RUN.check(False, "the scene with refused values is saved")

# The document's "Scale & Units": Meters from centimetres moves a light at x = 100 to 1; a scale
# of 0 (or below) shows "1.0" and changes nothing; 2 doubles positions. The backdrop has its own drawer and
# no Transform drawer; the turntable's Sync Loop Speed on a 12-second timeline gives 30.
UNITS = os.path.join(RUN.tmp, "units.qxscene")
scene_run("units", "new\nadd LITO L\nset L translation 100 0 0\nadd BDRO B\nset B mode 2\nadd TTBL T\n"
          "timeline len 12\nsave %s\n" % UNITS)
RESCALED = os.path.join(RUN.tmp, "rescaled.qxscene")
p = gui_run("units", "scene %s\nadd objpanel dp Scene\nprint panel dp\n" % UNITS +
            "choose \"dp/Scale & Units/Scene\" \"Meters (m)\"\npass\n" +
            enter("\"dp/Scale & Units/Scale.box\"", "0") + "print panel dp\n" +
            enter("\"dp/Scale & Units/Scale.box\"", "-2") + "print panel dp\nprint object L\n" +
            enter("\"dp/Scale & Units/Scale.box\"", "2") +
            "add objpanel bp B\nprint panel bp\nadd objpanel tp T\nclick \"tp/Turntable/Sync Loop Speed\"\npass\n"
            "print panel tp\nscene save %s\n" % RESCALED)
if len(p["panel"]) == 5:
    doc, zero, negative, back, turn = p["panel"]
    RUN.check([d["title"] for d in doc["drawers"]] == ["Scale & Units"], "document drawers: %r" % doc["drawers"])
    c = controls(doc)
    RUN.check(c.get("dp/Scale & Units/Scene", {}).get("value") == 1 and
              c.get("dp/Scale & Units/Imported", {}).get("tooltip") == "scene_document_importUnits" and
              c.get("dp/Scale & Units/Use File Units", {}).get("value") is True,
              "units rows: %r" % sorted(c))
    box = controls(zero).get("dp/Scale & Units/Scale.box", {})
    RUN.check(box.get("text") == "1.0" and box.get("value") == 1, "a scale of 0 shows 1.0: %r" % box)
    # A negative scale is refused as 0 is: it turned every position through the origin and every
    # length (fog distance, light sizes) negative.
    box = controls(negative).get("dp/Scale & Units/Scale.box", {})
    lamp = json.loads(p["object"][0])["world"] if p["object"] else []
    RUN.check(box.get("text") == "1.0" and lamp[12:13] == [1], "a scale of -2 shows 1.0 and leaves the light at "
              "x = 1: %r %r" % (box, lamp[12:13]))
    RUN.check([d["title"] for d in back["drawers"]] == ["Backdrop"], "backdrop drawers: %r" % back["drawers"])
    b = controls(back)
    RUN.check(b.get("bp/Backdrop/Mode", {}).get("value") == 2 and b.get("bp/Backdrop/Opacity", {}).get("knob") == 1,
              "backdrop rows: %r" % [(k, v.get("value")) for k, v in b.items()])
    RUN.check([d["title"] for d in turn["drawers"]] == ["Transform", "Turntable"], "turntable drawers: %r" % turn["drawers"])
    RUN.check(controls(turn).get("tp/Turntable/Spin Rate", {}).get("value") == 30, "synced to 30 degrees a second")
else:
    RUN.check(False, "five panel prints: %d" % len(p["panel"]))
if os.path.exists(RESCALED):
    lines = [line for line in scene_run("rescaled", "load %s\nxform L\nget T spinRate\n" % RESCALED)
             if not line.startswith("read=")]
    RUN.check(lines[:1] and abs(float(lines[0].split()[1]) - 2) < 1e-5,
              "metres then scale 2: the light at x = 2: %r" % lines[:1])
    RUN.check(lines[1:2] == ["30"], "the spin rate read back: %r" % lines[1:2])

# Fog: the distance knob on its fifth-root curve, the nested Illumination drawer; "Exponential"
# chosen and 500 typed read back after saving.
FOG = os.path.join(RUN.tmp, "fog.qxscene")
scene_run("fog", "new\nadd FOGO F\nset F type 0\nset F dist 500\nsave %s\n" % FOG)
FOGGED = os.path.join(RUN.tmp, "fogged.qxscene")
p = gui_run("fog", "scene %s\nadd objpanel fp F\nprint panel fp\nchoose fp/Fog/Falloff Exponential\npass\n" % FOG +
            enter("fp/Fog/Distance.box", "250") + "print panel fp\nscene save %s\n" % FOGGED)
if len(p["panel"]) == 2:
    before, after = p["panel"]
    RUN.check([(d["title"], d["minor"], d["indent"]) for d in before["drawers"]] ==
              [("Fog", False, 0), ("Illumination", True, 1)], "fog drawers: %r" % before["drawers"])
    c = controls(before)
    knob = c.get("fp/Fog/Distance", {}).get("knob")
    RUN.check(knob is not None and abs(knob - (500 / 100000) ** 0.2) < 1e-3, "distance knob: %r" % knob)
    RUN.check(c.get("fp/Fog/Falloff", {}).get("value") == 0 and c.get("fp/Fog/Color", {}).get("value") == [1, 1, 1] and
              c.get("fp/Illumination/Lights.box", {}).get("tooltip") == "scene_fog_illum_light",
              "fog rows: %r" % sorted(c))
    RUN.check(controls(after).get("fp/Fog/Distance", {}).get("value") == 250, "the slider follows the box")
else:
    RUN.check(False, "two fog panel prints: %d" % len(p["panel"]))
if os.path.exists(FOGGED):
    lines = [line for line in scene_run("fogged", "load %s\nget F type\nget F dist\n" % FOGGED) if not line.startswith("read=")]
    RUN.check(lines == ["2", "250"], "fog read back: %r" % lines)

# Light: a spot light of brightness 250 at 3000 K on a 2 x 3 rectangle shows its values, the
# brightness knob on the log scale; 25 typed stores 1e14, "Halogen" 3000 K, Omni at 100 made
# Directional keeps 2; Rectangle hides Diameter; Two Sided shows only for Omni; the gel rows
# are disabled without a gel; typed spot angles of 300 and -40 keep to 180 and 0; the values
# read back after saving.
LIGHT = os.path.join(RUN.tmp, "light.qxscene")
scene_run("light", "new\nadd LITO L\nset L type 1\nset L brightness 250\nset L temperature 3000\n"
          "set L useTemperature 1\nset L shape 1\nset L lengthX 2\nset L lengthY 3\nadd LITO O\n"
          "set O brightness 100\nsave %s\n" % LIGHT)
LIT = os.path.join(RUN.tmp, "lit.qxscene")
p = gui_run("light", "scene %s\nadd objpanel lp L\nprint panel lp\n" % LIGHT + enter("lp/Light/Brightness.box", "25") +
            enter("\"lp/Spot/Spot Angle.box\"", "300") +
            "click lp/Light/Kelvin.presets\nclick menu:Halogen\npass\nprint panel lp\nchoose lp/Light/Type Omni\npass\n"
            "print panel lp\nadd objpanel op O\nchoose op/Light/Type Directional\npass\nprint panel op\n" +
            enter("\"op/Spot/Spot Angle.box\"", "-40") +
            "scene save %s\n" % LIT)
if len(p["panel"]) == 4:
    first, typed, omni, directional = p["panel"]
    RUN.check([d["title"] for d in first["drawers"]] == ["Transform", "Light", "Area / Shape", "Spot", "Gel"],
              "light drawers: %r" % first["drawers"])
    c = controls(first)
    knob = c.get("lp/Light/Brightness", {}).get("knob")
    RUN.check(knob is not None and abs(knob - (math.log10(250) + 6) / 15) < 1e-4, "brightness knob: %r" % knob)
    RUN.check(c.get("lp/Light/Type", {}).get("value") == 1 and c.get("lp/Light/Temperature", {}).get("value") is True and
              c.get("lp/Light/Kelvin", {}).get("value") == 3000 and c.get("lp/Area / Shape/Shape", {}).get("value") == 1,
              "light values: %r" % [(k, v["value"]) for k, v in c.items() if "/Light/" in k or "/Shape" in k])
    RUN.check(c.get("lp/Area / Shape/Diameter", {}).get("visible") is False and
              c.get("lp/Area / Shape/Width (X)", {}).get("visible") is True and
              c.get("lp/Area / Shape/Two Sided", {}).get("visible") is False,
              "a spot rectangle: no diameter, no Two Sided")
    RUN.check(c.get("lp/Gel/Gel Tiling", {}).get("enabled") is False and
              c.get("lp/Gel/Spot Vignette.box", {}).get("enabled") is False, "gel rows disabled without a gel")
    RUN.check(controls(typed).get("lp/Light/Kelvin", {}).get("value") == 3000 and
              controls(typed).get("lp/Light/Brightness", {}).get("value") == 20,
              "25 typed stores 1e14, which the log scale shows as 20 (the cap)")
    RUN.check(controls(omni).get("lp/Area / Shape/Two Sided", {}).get("visible") is True, "Two Sided for an Omni rectangle")
    RUN.check(controls(directional).get("op/Light/Type", {}).get("value") == 0, "Directional chosen")
else:
    RUN.check(False, "four light panel prints: %d" % len(p["panel"]))
if os.path.exists(LIT):
    lines = [line for line in scene_run("lit", "load %s\nget L brightness\nget L temperature\nget L type\n"
                                                "get O brightness\nget O type\nget L spotAngle\nget O spotAngle\n"
                                                % LIT) if not line.startswith("read=")]
    # Typed spot angles keep to 0 .. 180 degrees, where the raster and traced cones agree.
    RUN.check(len(lines) == 7 and abs(float(lines[0]) / 1e14 - 1) < 1e-5 and lines[1:3] == ["3000", "2"] and
              lines[3:] == ["2", "0", "180", "0"], "light values read back: %r" % lines)

# A light of brightness 0 or below (a scene's own value, which the log scale cannot show) shows
# the scale's lowest value, 0, where the box read "-inf" or "nan"; the stored brightness stays.
DARK = os.path.join(RUN.tmp, "dark.qxscene")
scene_run("dark", "new\nadd LITO Z\nset Z brightness 0\nadd LITO N\nset N brightness -3\nsave %s\n" % DARK)
DARKER = os.path.join(RUN.tmp, "darker.qxscene")
p = gui_run("dark", "scene %s\nadd objpanel zp Z\nadd objpanel np N\npass\nprint panel zp\nprint panel np\n"
            "scene save %s\n" % (DARK, DARKER))
shown = [(controls(panel).get(name + "/Light/Brightness", {}).get("value"),
          controls(panel).get(name + "/Light/Brightness.box", {}).get("text"))
         for panel, name in zip(p["panel"], ("zp", "np"))]
RUN.check(len(shown) == 2 and all(value == 0 and text is not None and float(text) == 0 for value, text in shown),
          "brightness 0 and -3 show 0 on the log scale: %r" % shown)
if os.path.exists(DARKER):
    lines = [line for line in scene_run("darker", "load %s\nget Z brightness\nget N brightness\n" % DARKER)
             if not line.startswith("read=")]
    RUN.check(lines == ["0", "-3"], "the shown scale leaves the stored brightness: %r" % lines)
else:
    RUN.check(False, "the dark lights' scene was saved")

# The temperature presets are commands: after one ran, the menu opens again with no row marked.
opened = "click lp/Light/Kelvin.presets\npass\nprint menus\n"
pairs = RUN.gui_script(KVTOOL, "presets", "main 800 900\nscene %s\nadd objpanel lp L\n" % LIGHT + opened +
                       "click menu:Halogen\npass\n" + opened)
opens = [v for k, v in pairs if k == "menus"]
RUN.check([[m["checked"] for m in o] for o in opens] == [[[]], [[]]], "preset menu marks: %r" % opens)

# Sky: brightness 2 doubles a sky light's; only Blurred Sky enables the blur rows; "Image..."
# given a text file is refused with its message; "Export..." writes a sky file that sky info
# reads, and into a missing folder logs the message; Save... and Library... are disabled.
SKY = os.path.join(RUN.tmp, "sky.qxscene")
scene_run("sky", "new\nadd LITO Sun Sky\nset Sun type 0\nset Sun brightness 3\nsave %s\n" % SKY)
TEXT = RUN.write("notasky.txt", "text\n")
EXPORTED = os.path.join(RUN.tmp, "exported.qxsky")
SKIED = os.path.join(RUN.tmp, "skied.qxscene")
p = gui_run("sky", "scene %s\nadd objpanel sp Sky\nprint panel sp\n" % SKY + enter("\"sp/Sky Light/Brightness.box\"", "2") +
            "choose sp/Backdrop/Mode \"Blurred Sky\"\npass\nprint panel sp\nprint logged\n"
            "dialog %s\nclick \"sp/Sky Light/Image...\"\npass\nprint logged\n" % TEXT +
            "dialog %s\nclick \"sp/Sky Light/Export...\"\npass\n" % EXPORTED +
            "dialog %s\nclick \"sp/Sky Light/Export...\"\npass\nprint logged\n" % os.path.join(RUN.tmp, "gone", "x.qxsky") +
            "scene save %s\n" % SKIED)
if len(p["panel"]) == 2:
    first, blurred = p["panel"]
    RUN.check([d["title"] for d in first["drawers"]] == ["Sky Light", "Backdrop"], "sky drawers: %r" % first["drawers"])
    c = controls(first)
    RUN.check(c.get("sp/Sky Light/editor", {}).get("kind") == "skylights" and
              c.get("sp/Sky Light/editor", {}).get("tooltip") == "scene_sky_lighteditor", "the sky-light editor row")
    RUN.check(c.get("sp/Sky Light/Save...", {}).get("enabled") is False and
              c.get("sp/Sky Light/Library...", {}).get("enabled") is False, "Save... and Library... disabled")
    RUN.check(c.get("sp/Backdrop/Backdrop Blur", {}).get("enabled") is False and
              controls(blurred).get("sp/Backdrop/Backdrop Blur.box", {}).get("enabled") is True,
              "blur rows only for Blurred Sky")
else:
    RUN.check(False, "two sky panel prints: %d" % len(p["panel"]))
logged = "\n".join(p.get("logged", []))
RUN.check("invalid file type; load a .qxsky file or a panoramic image" in logged, "the refused image's message")
RUN.check("cannot write to sky file '%s'" % os.path.join(RUN.tmp, "gone", "x.qxsky") in logged, "the failed export's message")
info = subprocess.run([KVTOOL, "sky", "info", EXPORTED], capture_output=True, text=True, timeout=120)
RUN.check(info.returncode == 0, "sky info reads the exported sky: %s" % info.stderr[-500:])
if os.path.exists(SKIED):
    lines = [line for line in scene_run("skied", "load %s\nget Sun brightness\nget Sky mode\n" % SKIED)
             if not line.startswith("read=")]
    RUN.check(lines[:1] and abs(float(lines[0]) - 6) < 1e-5, "the sky light's brightness doubled: %r" % lines)

# A sky file taken by "Image..." frees what nothing holds but the cache, not the scene's own
# material that no object uses: the scene saved afterwards still holds "Default".
KEPT = os.path.join(RUN.tmp, "kept.qxscene")
gui_run("skyfile", "scene %s\nadd objpanel sp Sky\ndialog %s\nclick \"sp/Sky Light/Image...\"\npass\n"
        "scene save %s\n" % (SKY, os.path.abspath(os.path.join("data", "sky", "blank.qxsky")), KEPT))
if os.path.exists(KEPT):
    with open(KEPT, "rb") as kept:
        RUN.check(b"\x07\x00\x00\x00Default" in kept.read(), "the scene's unused material outlives a sky file's load")

# A sky opened from the library, and a library sky dropped on the sky-light editor, are History
# steps named as the panel's sky-file load; with the only sky object hidden nothing takes a
# library sky, no step is recorded and the log says why.
for folder in ("local", os.path.join("user", "Skies", "Dawn", "contents")):
    os.makedirs(os.path.join(RUN.tmp, "lib", folder))
RUN.write(os.path.join("lib", "user", "Skies", "Dawn", "info.json"), json.dumps(
    {"_info": {"name": "Dawn", "version": 100, "contents": {"main": "contents"}, "preview": {"small": "", "large": ""},
               "tags": [], "extension": "", "type": "sky", "filter": 0, "dependencies": []}}))
with open(os.path.join("data", "sky", "blank.qxsky"), "rb") as src:
    with open(os.path.join(RUN.tmp, "lib", "user", "Skies", "Dawn", "contents", "Dawn.qxsky"), "wb") as dst:
        dst.write(src.read())
HIDDEN = os.path.join(RUN.tmp, "hiddensky.qxscene")
scene_run("hiddensky", "new\nset Sky hidden 1\nsave %s\n" % HIDDEN)
p = gui_run("libsky", "library folders %s %s server none\n" % (os.path.join(RUN.tmp, "lib", "local"),
                                                              os.path.join(RUN.tmp, "lib", "user")) +
            "scene %s\npass\nlibrary load Skies/Dawn user\npass\nprint pending\ncommit\n" % SKY +
            "add objpanel sp Sky\npass\ndragdrop library:3 %s \"sp/Sky Light/editor\"\npass\nprint pending\ncommit\n"
            % os.path.abspath(os.path.join("data", "sky", "preview.qxsky")) +
            "scene %s\npass\nlibrary load Skies/Dawn user\npass\nprint pending\nprint logged\n" % HIDDEN)
RUN.check(p["pending"] == ["Modify Sky Light Settings"] * 2 + ["null"], "library sky steps: %r" % p["pending"])
RUN.check("sky Dawn was not applied: the scene has no visible sky object" in "".join(p["logged"][-1:]),
          "a library sky with no visible sky object is reported")

# The scene window's panel of a selected light: the undo names of the brightness pair and of
# the settings drawer, the colour picker's hex ff8000 in linear colour; then an undo rebuilds the
# panel over the restored light, showing the old colour, and an edit there is stored.
PICKED = os.path.join(RUN.tmp, "picked.qxscene")
p = gui_run("undo", "scene %s\nwindow scene pref 300 880 notfixed\nshow scene\npass 2\nselect L\npass\n" % LIGHT +
            enter("props/Light/Brightness.box", "25") + "print pending\ncommit\nclick props/Light/Color\npass\n" +
            enter("colorpicker.hex", "ff8000") + "click colorpicker.ok\npass\nprint value props/Light/Color\n"
            "print pending\ncommit\nundo\nprint panel props\n" + enter("props/Light/Kelvin.box", "4000") +
            "print pending\ncommit\nprint panel props\nscene save %s\n" % PICKED)
# A box's edit names its step too, though the box reports no change of its own.
RUN.check(p["pending"] == ["Light Brightness", "Modify Light Settings", "Modify Light Settings"],
          "undo names: %r" % p["pending"])
picked = [float(v) for v in p["value"][0].strip("[]").split(",")] if p["value"] else []
RUN.check(len(picked) == 3 and all(abs(a - b) < 1e-4 for a, b in zip(picked, (1, 0.2158605, 0))),
          "ff8000 in linear colour: %r" % picked)
RUN.check(p["current"] == ["1"], "one undo: %r" % p["current"])
if len(p["panel"]) == 2:
    undone, edited = (controls(panel) for panel in p["panel"])
    RUN.check(undone.get("props/Light/Color", {}).get("value") == [1, 1, 1] and
              undone.get("props/Light/Brightness", {}).get("value") == 20,
              "the rebuilt panel shows the colour before the pick: %r" % undone.get("props/Light/Color"))
    RUN.check(edited.get("props/Light/Kelvin", {}).get("value") == 4000, "the edit on the rebuilt panel")
else:
    RUN.check(False, "two panel prints after undo: %d" % len(p["panel"]))
if os.path.exists(PICKED):
    lines = [line for line in scene_run("picked", "load %s\nget L color\nget L temperature\n" % PICKED)
             if not line.startswith("read=")]
    RUN.check(lines == ["1 1 1", "4000"], "the undone colour and the later edit read back: %r" % lines)

# Opening a scene file while the panel shows the old scene's document: the panel follows the
# opened scene (its selection, here none) instead of keeping the old document's drawer, whose
# lists then showed nothing and whose scale showed 0.
OPENED = os.path.join(RUN.tmp, "opened.qxscene")
scene_run("opened", "new\nadd GRPO Kept\nsave %s\n" % OPENED)
pairs = RUN.gui_script(KVTOOL, "open", "main 800 900\nwindow scene pref 300 880 notfixed\nshow scene\npass 2\n"
                       "scene new\npass\nprint controls scene\nscene %s\npass 2\nprint controls scene\n"
                       "select Scene\npass\nprint panel props\n" % OPENED, out=RUN.tmp)
shown = [[c["text"] for c in value if c["visible"]] for key, value in pairs if key == "controls"]
chosen = [value for key, value in pairs if key == "panel"]
if len(shown) == 2 and len(chosen) == 1:
    RUN.check("Scale & Units" in shown[0], "the new scene's document panel: %r" % shown[0])
    RUN.check("Scale & Units" not in shown[1] and "No Selection" in shown[1],
              "after the open, the panel of no selection: %r" % shown[1])
    units = controls(chosen[0])
    RUN.check(units.get("props/Scale & Units/Scene", {}).get("value") == 1 and
              units.get("props/Scale & Units/Scale.box", {}).get("text") == "1.0",
              "the opened document's units and scale: %r" % chosen[0])
else:
    RUN.check(False, "two control lists and a panel around the open: %d, %d" % (len(shown), len(chosen)))

# The backdrop's image box: a texture dropped, then Paste Texture and the options window's
# changes each name their own step, as the box's other edits do.
BACK = os.path.join(RUN.tmp, "back.qxscene")
scene_run("back", "new\nadd BDRO B\nsave %s\n" % BACK)
PICTURE = os.path.join(RUN.tmp, "picture.png")
rows = b"\x00" + b"\xff\x00\x00\xff" * 2 + b"\x00" + b"\x00\xff\x00\xff" * 2


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


with open(PICTURE, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))
IMAGE = "bp/Backdrop/Image"
p = gui_run("backdrop_image", "scene %s\nwindow history\npass 2\nadd objpanel bp B\nopen bp/Backdrop 1\npass\n" % BACK +
            "drop %s %s\npass\nprint pending\ncommit\n" % (IMAGE, PICTURE) +
            "move %s -70 0\nclick right\npass\nmove \"menu:Copy Texture\"\nclick\npass\ncommit\n" % IMAGE +
            "move %s -70 0\nclick right\npass\nmove \"menu:Paste Texture\"\nclick\npass\nprint pending\n"
            "commit\n" % IMAGE + "move %s -28 -9\nclick\npass\ncommit\n" % IMAGE +
            "click \"text:Use Mipmaps\"\npass\nprint pending\ncommit\n"
            "click \"text:sRGB Color Space\"\npass\nprint pending\n")
RUN.check(p.get("pending") == ["Change Texture", "Change Texture", "Modify Backdrop Settings",
                               "Modify Backdrop Settings"],
          "the backdrop image's steps: %r" % p.get("pending"))

# The options window changes the file's one texture in place: an undo and a redo of Use Mipmaps
# and of Wrapping bring the same texture back to the step's settings. Use Mipmaps after the file
# went reads nothing: the texture stays, no step is named and the refusal is heard.
SPARE = os.path.join(RUN.tmp, "spare.png")
shutil.copyfile(PICTURE, SPARE)
REMOVE = RUN.write("remove_spare.py", "import os\nos.remove(%r)\n" % SPARE)
OPTIONS = "move %s -28 -9\nclick\npass\ncommit\n" % IMAGE
p = gui_run("backdrop_options_undo", "scene %s\nwindow history\npass 2\nadd objpanel bp B\nopen bp/Backdrop 1\n"
            "pass\ndrop %s %s\npass\ncommit\n" % (BACK, IMAGE, PICTURE) + OPTIONS +
            "click \"text:Use Mipmaps\"\npass\ncommit\nchoose text:Wrapping Mirror\npass\ncommit\n"
            "print texture %s\nundo\nprint texture %s\nundo\nprint texture %s\nredo\nredo\nprint texture %s\n"
            % ((IMAGE,) * 4) + "drop %s %s\npass\ncommit\n" % (IMAGE, SPARE) + OPTIONS +
            "print texture %s\nplugin %s\nclick \"text:Use Mipmaps\"\npass\nprint pending\nprint beeps\nprint texture %s\n"
            % (IMAGE, REMOVE, IMAGE))
textures = [json.loads(t) for t in p.get("texture", [])]
shown = [(t["object"], t["desc"]["mips"] > 1, t["desc"]["wrap"]) for t in textures]
RUN.check(len(shown) == 6 and len({o for o, _, _ in shown[:4]}) == 1 and
          [s[1:] for s in shown[:4]] == [(True, 2), (True, 0), (False, 0), (True, 2)],
          "undo and redo of the options: %r" % shown)
RUN.check(p.get("pending") == ["null"] and p.get("beeps") == ["1"] and len(textures) == 6 and
          textures[4] == textures[5],
          "Use Mipmaps with the file gone: %r %r %r" % (p.get("pending"), p.get("beeps"), textures[4:]))

print("%d failures" % len(RUN.failures))
sys.exit(1 if RUN.failures else 0)

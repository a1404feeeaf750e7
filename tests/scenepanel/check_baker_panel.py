#!/usr/bin/env python3
"""The baker's panel through kvtool gui run: its drawers and map rows, the padding box following
the Padding list, the Bake button with a missing output folder and its History step, the Configure Maps window and
the Map Settings window, whose suffix names the next baked file (kvtool bake run), and the
preview-materials button."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakerpanel")
ENV = dict(os.environ, XDG_DATA_HOME=os.path.join(RUN.tmp, "xdg"))  # presets of the check's own


def scene_run(name, body):
    return RUN.scene_script(KVTOOL, name, body, env=ENV).stdout.splitlines()


def gui_run(name, body):
    """Runs a harness script; returns the prints by key (panel and controls parsed) and the time taken."""
    start = time.monotonic()
    pairs = RUN.gui_script(KVTOOL, name, "main 900 1000\n" + body, out=RUN.tmp, env=ENV,
                           parse=("panel", "controls", "logged", "cursor", "frames"))
    took = time.monotonic() - start
    kept = ("panel", "controls", "logged", "saved", "cursor", "frames")
    return by_key([(k, v) for k, v in pairs if k in kept]), took


def by_name(panel):
    return {c["name"]: c for c in panel["controls"]}


def checkboxes(controls):
    return [c["text"] for c in controls if c["type"] == "CHBX"]


TRIANGLE = RUN.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n")
OUT = os.path.join(RUN.tmp, "out")
os.makedirs(OUT)
SCENE = os.path.join(RUN.tmp, "baker.qxscene")
scene_run("make", "new\nadd BAKO Baker\ncall loadDefaultPreset Baker\ncall addGroup Baker\n"
          "mesh HighTri %s \"Scene/Baker/Bake Group/High\"\nmesh LowTri %s \"Scene/Baker/Bake Group/Low\"\n"
          "set Baker opath %s\nset Baker owidth 64\nset Baker oheight 64\nset Baker osamp 0\nsave %s\n"
          % (TRIANGLE, TRIANGLE, os.path.join(RUN.tmp, "missing", "bake.png"), SCENE))

# A new baker's panel; Custom padding; Bake with a missing output folder answers the box with
# Yes, the save dialog is cancelled and nothing is written.
SAVED = os.path.join(RUN.tmp, "edited.qxscene")
p, took = gui_run("panel", "scene %s\nadd objpanel bp Baker\npass\nprint panel bp\n" % SCENE +
                  "choose bp/Output/Padding Custom\npass\nprint panel bp\nchoose bp/Output/Padding Extreme\npass\n"
                  "print panel bp\nprint logged\nanswer yes\nclick text:Bake\nprint logged\nprint cursor\n"
                  # Configure Maps: every map by category; ticking Height adds its row.
                  "click bp/Maps/Configure\npass\nprint frames\nprint controls bakerconfig\nclick text:Height\npass\n"
                  "print controls bp\n"
                  # Map Settings of Normals: the suffix edited to nm, saved, then Reset.
                  "hide bakerconfig\nadd objpanel bp Baker\npass\nclick bp/Maps/Normals.box\npass\nprint controls bakermapsettings\n"
                  "click text:normal\ncombo Ctrl+A\ntype nm\nkey Return\npass\nscene save %s\n"
                  "click text:Reset\npass\nprint controls bakermapsettings\n" % SAVED)
panels = p.get("panel", [])
if len(panels) == 3:
    first, custom, extreme = panels
    RUN.check([(d["title"], d["open"]) for d in first["drawers"]] ==
              [("Geometry", True), ("Quick Loader", True), ("Output", True), ("Texture Sets", True), ("Maps", True)],
              "drawers: %r" % first["drawers"])
    maps = [(c["label"], c["value"]) for c in first["controls"] if c["name"].startswith("bp/Maps/")
            and c["kind"] == "checkbox"]
    RUN.check(maps == [("Normals", True), ("Normals (Object)", False), ("Curvature", False),
                       ("Ambient Occlusion", False), ("Material ID", False)], "map rows: %r" % maps)
    c = by_name(first)
    expect = {"bp//Bake": ("button", "baker_bake"), "bp/Geometry/Tangent Space": ("listbox", "baker_tangentspace"),
              "bp/Quick Loader/Auto-Reload": ("checkbox", "baker_autoreloadexternals"),
              "bp/Output/Multi-Layer PSD": ("checkbox", "baker_output_singlePSD"),
              "bp/Texture Sets/Master.box": ("textbox", "baker_output_width"),
              "bp/Texture Sets/Texture Project Link": ("listbox", None),
              "bp/Maps/Normals": ("checkbox", "baker_surface_normalmap")}
    for name, (kind, key) in expect.items():
        RUN.check((c.get(name, {}).get("kind"), c.get(name, {}).get("tooltip")) == (kind, key), "%s: %r" % (name, c.get(name)))
    RUN.check(c.get("bp/Texture Sets/Master.box", {}).get("value") == 64, "the master set's width")
    box = "bp/Output/Padding Size: .box"
    RUN.check([by_name(x).get(box, {}).get("enabled") for x in panels] == [False, True, False],
              "padding box enabled only for Custom: %r" % [by_name(x).get(box) for x in panels])
else:
    RUN.check(False, "three panel prints: %d" % len(panels))

logged = p.get("logged", [[], []])
RUN.check(len(logged) == 2 and "Baker: Baker output path doesn't exist. Choose new output path? (answered 1)"
          in logged[1], "the output check asked: %r" % logged[-1:])
RUN.check(not os.path.exists(os.path.join(RUN.tmp, "missing")), "no output folder made")
RUN.check(took < 60, "the run took %.1f s" % took)
RUN.check(p.get("cursor", [{}])[0].get("depth") == 0, "the wait cursor is popped: %r" % p.get("cursor"))

shown = [f["windows"] for f in p.get("frames", [[]])[0] if not f["hidden"]]
RUN.check(["bakerconfig"] in shown, "Configure shows the Configure Maps window: %r" % shown)

controls = p.get("controls", [])
if len(controls) == 4:
    config, panel, settings, reset = controls
    RUN.check([c["text"] for c in config if c["type"] == "DRAW"] == ["Surface", "Lighting", "IDs & Masks", "Material"],
              "Configure Maps categories: %r" % [c["text"] for c in config if c["type"] == "DRAW"])
    RUN.check(len(checkboxes(config)) == 31, "Configure Maps lists 31 maps: %d" % len(checkboxes(config)))
    listed = [t for t in checkboxes(panel) if t in ("Normals", "Normals (Object)", "Height", "Curvature")]
    RUN.check(listed == ["Normals", "Normals (Object)", "Height", "Curvature"],
              "Height joins the Maps drawer in its category position: %r" % listed)
    texts = [(c["type"], c["text"]) for c in settings]
    RUN.check(texts[:3] == [("TEXT", "Suffix:"), ("TBOX", "normal"), ("BUTN", "Reset")] and
              [t for k, t in texts if k == "CHBX"] == ["Flip X", "Flip Y", "Flip Z", "Dither"],
              "Map Settings of Normals: %r" % texts)
    RUN.check([(c["type"], c["text"]) for c in reset][1:2] == [("TBOX", "normal")], "Reset restores the suffix: %r" %
              [(c["type"], c["text"]) for c in reset][:3])
else:
    RUN.check(False, "four controls prints: %d" % len(controls))

# The edited suffix names the next baked file.
if os.path.exists(SAVED):
    r = subprocess.run([KVTOOL, "bake", "run", SAVED, "--set", "opath=" + os.path.join(OUT, "bake.png"),
                        "--maps", "nrmtan"], capture_output=True, text=True, timeout=300, env=ENV)
    RUN.check(r.returncode == 0, "bake run: %s" % r.stderr[-1000:])
    wrote = [line.split()[1] for line in r.stdout.splitlines() if line.startswith("wrote ")]
    RUN.check(wrote == [os.path.join(OUT, "bake_nm.png")], "files: %r" % wrote)
else:
    RUN.check(False, "the edited scene was not saved")

# Deleting the baker (and the panel moving on) empties both map windows, which stay open.
d, _ = gui_run("deleted", "scene %s\nadd objpanel bp Baker\npass\nclick bp/Maps/Normals.box\npass\n" % SCENE +
               "scenecmd delete Baker\nadd objpanel bp Scene\npass\nprint controls bakerconfig\n"
               "print controls bakermapsettings\nprint frames\n")
RUN.check(d.get("controls") == [[], []], "map windows after the delete: %r" % d.get("controls"))
open_windows = [f["windows"] for f in d.get("frames", [[]])[0] if not f["hidden"]]
RUN.check(["bakermapsettings"] in open_windows, "Map Settings stays open: %r" % open_windows)

# Ctrl+H, the high-poly visibility button's shortcut: with one of three sources hidden all are
# shown, then all hidden.
GROUPS = os.path.join(RUN.tmp, "groups.qxscene")
scene_run("groups", "new\nadd BAKO Baker\ncall addGroup Baker A\ncall addGroup Baker B\ncall addGroup Baker C\n"
          "set Scene/Baker/A/High hidden 0\nset Scene/Baker/B/High hidden 0\nsave %s\n" % GROUPS)
TOGGLED = [os.path.join(RUN.tmp, "toggled%d.qxscene" % i) for i in (1, 2)]
gui_run("visibility", "scene %s\nadd objpanel bp Baker\npass\nfocus bp\n" % GROUPS +
        "".join("combo Ctrl+H\npass\nscene save %s\n" % path for path in TOGGLED))
for path, hidden in zip(TOGGLED, ("0", "1")):
    lines = scene_run("read", "load %s\n" % path + "".join("get Scene/Baker/%s/High hidden\n" % g for g in "ABC"))
    RUN.check(lines[-3:] == [hidden] * 3, "sources hidden after the toggle: %r" % lines[-3:])

# The preview-materials button: with the baked normal map on disk the low-poly material takes
# it as its normal map, and the high-poly mesh keeps its look through its own "_high" copy.
PREVIEW, PREVIEWED = os.path.join(RUN.tmp, "preview.qxscene"), os.path.join(RUN.tmp, "previewed.qxscene")
scene_run("preview", "load %s\nset Baker opath %s\nsave %s\n" % (SCENE, os.path.join(OUT, "prev.png"), PREVIEW))
r = subprocess.run([KVTOOL, "bake", "run", PREVIEW, "--maps", "nrmtan"], capture_output=True, text=True, timeout=300,
                   env=ENV)
RUN.check(r.returncode == 0 and os.path.exists(os.path.join(OUT, "prev_normal.png")), "preview bake: %s" % r.stderr[-500:])
pv, _ = gui_run("preview", "scene %s\nadd objpanel bp Baker\npass\nprint panel bp\n" % PREVIEW +
                "click \"bp//Bake.box#4\"\npass\nscene save %s\n" % PREVIEWED)
button = by_name(pv.get("panel", [{"controls": []}])[0]).get("bp//Bake.box#4", {})
RUN.check(button.get("tooltip") == "baker_applypreviewmaterials", "the preview button: %r" % button)
stored = open(PREVIEWED, "rb").read() if os.path.exists(PREVIEWED) else b""
# The map is named relative to the scene's folder when it lies below it.
normal_map = os.path.join(OUT, "prev_normal.png")
named = [normal_map, os.path.relpath(normal_map, os.path.dirname(PREVIEWED))]
RUN.check(any(('Normal Map = @Tex file "%s"' % n).encode() in stored for n in named) and
          b"Default_high" in stored, "the previewed scene holds the normal map and the high-poly copy")

# The Bake button with a folder that exists: the maps are written and the bake (which gave the
# high-poly mesh its own material copy) is one History step named Bake.
bk = RUN.gui_script(KVTOOL, "bake", "main 900 1000\nscene %s\nadd objpanel bp Baker\nshow history\npass\n" % PREVIEW +
                    "click text:Bake\npass\nprint pending\ncommit\nprint history\n", out=RUN.tmp, env=ENV)
bk = dict(bk)
RUN.check(bk.get("pending") == "Bake" and [r["label"] for r in bk.get("history", {}).get("rows", [])] ==
          ["Initial State", "Bake"], "the Bake button's step: %r" % bk)

# The top row's buttons name their History steps: the High toggle twice (shown, then hidden
# again), the Low toggle and the new group.
tr = RUN.gui_script(KVTOOL, "toprow", "main 900 1000\nscene %s\nadd objpanel bp Baker\nshow history\npass\n" % SCENE +
                    "".join("click \"bp//Bake.box%s\"\npass\nprint pending\ncommit\n" % n for n in ("#2", "#2", "#3", "")), out=RUN.tmp, env=ENV)
RUN.check([v for k, v in tr if k == "pending"] == ["Show High Poly Meshes", "Hide High Poly Meshes", "Hide Low Poly Meshes",
                                                   "Add Bake Group"], "the top row's steps: %r" % tr)

# The Texture Project Link list: a chosen project takes the baked maps at once, the baker's
# tangent orientation and the low-poly material, and leaves every other set it was linked to
# (here another baker's); a map ticked in Configure Maps (Albedo (Metal), into the albedo slot)
# and another Tangent Orientation reach it without a bake; "(New Project)" makes a project of the
# set's size named after the output file and links it.
LINK, LINKED, CHANGED, MADE = (os.path.join(RUN.tmp, n + ".qxscene") for n in ("link", "linked", "changed", "made"))
scene_run("link", "load %s\nadd PNTO Paint\nadd BAKO Other\nset Baker tancurl 1\nsave %s\n" % (PREVIEW, LINK))
r = subprocess.run([KVTOOL, "bake", "run", LINK, "--maps", "nrmtan,albedm"], capture_output=True, text=True, timeout=300,
                   env=ENV)
RUN.check(r.returncode == 0, "the link scene's bake: %s" % r.stderr[-500:])
LIST = '"bp/Texture Sets/Texture Project Link"'
gui_run("link", "scene %s\nadd objpanel bp Other\npass\nchoose %s Paint\npass\n" % (LINK, LIST) +
        "add objpanel bp Baker\npass\nchoose %s Paint\npass\nscene save %s\n" % (LIST, LINKED) +
        "click bp/Maps/Configure\npass\nclick \"text:Albedo (Metal)\"\npass\nhide bakerconfig\n"
        "choose \"bp/Geometry/Tangent Orientation\" Right-Handed\npass\nscene save %s\n" % CHANGED +
        "choose %s \"(New Project)\"\npass\nscene save %s\n" % (LIST, MADE))


def project_inputs(scene, name):
    r = subprocess.run([KVTOOL, "layers", "project", scene, "--object", name, "--inputs"], capture_output=True,
                       text=True, timeout=120, env=ENV)
    return [line for line in r.stdout.splitlines() if 'name=""' not in line]


lines = scene_run("linked", "load %s\nget Paint uid\nget Baker mstpid\nget Other mstpid\n" % LINKED)
RUN.check(len(lines) >= 3 and lines[-2] == lines[-3] and lines[-1] == "0",
          "the link moved from Other to Baker: %r" % lines[-3:])
linked = project_inputs(LINKED, "Paint")
RUN.check('input slot=2 name="%s" loaded=1' % normal_map in " ".join(linked), "the linked project: %r" % linked)
RUN.check(linked[:1] != [] and linked[0].endswith('materials="Default"'), "the project's materials: %r" % linked[:1])
changed = project_inputs(CHANGED, "Paint")
RUN.check('input slot=6 name="%s" loaded=1' % os.path.join(OUT, "prev_albedometal.png") in " ".join(changed),
          "Albedo (Metal) ticked in Configure Maps: %r" % changed)
lines = scene_run("handed", "load %s\nget Paint tangentHandedness\nload %s\nget Paint tangentHandedness\n" %
                  (LINKED, CHANGED))
RUN.check(lines[-3:] == ["tangentHandedness=1", "read=1", "tangentHandedness=0"],
          "the project's tangent orientation, linked and then changed: %r" % lines[-3:])
made = project_inputs(MADE, "prev ")
RUN.check(made[:1] != [] and made[0].startswith('project name="prev " size=64x64') and
          'input slot=2 name="%s" loaded=1' % normal_map in " ".join(made), "the new project: %r" % made)
lines = scene_run("made", "load %s\nget \"prev \" uid\nget Baker mstpid\n" % MADE)
RUN.check(len(lines) >= 2 and lines[-1] == lines[-2], "the new project is linked: %r" % lines[-2:])

# The Quick Loader drawer: a row per file; its remove button drops the file and its groups.
MODEL = RUN.write("wheel.obj", "o wheel_high\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                  "o wheel_low\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 4 5 6\n")
LOADED, REMOVED = os.path.join(RUN.tmp, "loaded.qxscene"), os.path.join(RUN.tmp, "removed.qxscene")
scene_run("loaded", "new\nadd BAKO Baker\ncall addQuickLoaderFile Baker %s\ncall reloadQuickLoader Baker -1\n"
          "save %s\n" % (MODEL, LOADED))
q, _ = gui_run("quickloader", "scene %s\nadd objpanel bp Baker\npass\nprint panel bp\n" % LOADED +
               "click \"bp/Quick Loader/....box#2\"\npass\nscene save %s\n" % REMOVED)
rows = [(c["kind"], c["text"], c["tooltip"]) for c in q.get("panel", [{"controls": []}])[0]["controls"]
        if c["name"].startswith("bp/Quick Loader/")]
RUN.check(rows[2:] == [("textbox", MODEL, None), ("button", None, None), ("button", None, "baker_reloadexternals"),
                       ("button", None, "baker_removeexternals")], "the file's row: %r" % rows)
lines = scene_run("removed", "load %s\nget Baker extmc\ntree\n" % REMOVED)
RUN.check("0" in lines and not any(" GRPO " in line for line in lines), "after the remove button: %r" % lines)

# The resolution spinner doubles and halves both sizes between 64 and 8192.
SPIN = '"bp/Texture Sets/Master.x.spin"'
for (w, h), presses, expect in (((4096, 2048), [4, 4], [(8192, 4096), (8192, 4096)]),
                                ((128, 64), [-4], [(128, 64)]), ((256, 128), [-4], [(128, 64)])):
    sized = os.path.join(RUN.tmp, "sized.qxscene")
    scene_run("sized", "new\nadd BAKO Baker\nset Baker owidth %d\nset Baker oheight %d\nsave %s\n" % (w, h, sized))
    body = "scene %s\nadd objpanel bp Baker\npass\n" % sized
    for dy in presses:
        body += "move %s 0 %d\npress\nrelease\npass\nprint panel bp\n" % (SPIN, dy)
    got = [(by_name(x)["bp/Texture Sets/Master.box"]["value"], by_name(x)["bp/Texture Sets/Master.x"]["value"])
           for x in gui_run("spin", body)[0].get("panel", [])]
    RUN.check(got == expect, "spinner from %dx%d: %r" % (w, h, got))

# The Texture Sets drawer's boxes edit the set they show after a script has rebuilt the set list
# under the drawer (a third material on the Low mesh): the width typed for Body is stored, where
# it went into the list's old storage.
SETS_OBJ = RUN.write("sets.obj", "v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 1 -1 0\nv 1 1 0\n"
                     "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\nvn 0 0 1\nusemtl Body\n"
                     "f 1/1/1 2/2/1 3/3/1 4/4/1\nusemtl Trim\nf 2/2/1 5/5/1 6/6/1 3/3/1\n")
EXTRA_OBJ = RUN.write("extra.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nusemtl Extra\n"
                      "f 1/1/1 2/2/1 3/3/1\n")
SETS, TYPED = os.path.join(RUN.tmp, "sets.qxscene"), os.path.join(RUN.tmp, "typed.qxscene")
scene_run("sets", "new\nadd BAKO Baker\ncall addGroup Baker\nmesh L %s \"Scene/Baker/Bake Group/Low\"\n" % SETS_OBJ +
          "set Baker texseten 1\ncall syncTextureSets Baker\nsave %s\n" % SETS)
gui_run("typed", "scene %s\nadd objpanel bp Baker\npass\n" % SETS +
        "scenecmd mesh L2 %s \"Scene/Baker/Bake Group/Low\"\nscenecmd call syncTextureSets Baker\npass\n" % EXTRA_OBJ +
        "typeinto \"bp/Texture Sets/Body.box\" 128\nclick \"bp/Texture Sets/checkbox#2\"\npass\nscene save %s\n" % TYPED)
lines = scene_run("typed", "load %s\n" % TYPED + "".join("get Baker %s\n" % t for t in ("tsn0", "tsw0", "tse1", "tsn2")))
RUN.check(lines[-4:] == ["Body", "128", "0", "Extra"], "the drawer edits the rebuilt sets: %r" % lines[-4:])

# A texture set left out of bakes (its box unticked) hands its last baked maps to a project it is
# linked to, as an enabled one does.
OFF, OFF_LINKED = os.path.join(RUN.tmp, "off.qxscene"), os.path.join(RUN.tmp, "offlinked.qxscene")
scene_run("off", "load %s\nset Baker opath %s\nset Baker ennrmtan 1\nset Baker exnrmtan 1\nsave %s\n"
          % (SETS, os.path.join(OUT, "off.png"), OFF))
r = subprocess.run([KVTOOL, "bake", "run", OFF, "--maps", "nrmtan", "--set", "tsw0=16", "--set", "tsh0=16", "--set",
                    "tsw1=16", "--set", "tsh1=16"], capture_output=True, text=True, timeout=300, env=ENV)
RUN.check(r.returncode == 0 and os.path.exists(os.path.join(OUT, "off_Trim_normal.png")), "the sets' bake: %s" % r.stderr[-300:])
scene_run("offset", "load %s\nset Baker tse1 0\nadd PNTO Paint\nsave %s\n" % (OFF, OFF))
gui_run("offlink", "scene %s\nadd objpanel bp Baker\npass\n" % OFF +
        "choose \"bp/Texture Sets/Texture Project Link#2\" Paint\npass\nscene save %s\n" % OFF_LINKED)
linked = project_inputs(OFF_LINKED, "Paint")
RUN.check('input slot=2 name="%s" loaded=1' % os.path.join(OUT, "off_Trim_normal.png") in " ".join(linked) and
          linked[:1] != [] and linked[0].endswith('materials="Trim"'), "a disabled set's project: %r" % linked)

# The Presets list lists a preset saved into the preset folder while the panel is up, the next
# time it opens (it was made once, with the folder as it was then).
MINE = os.path.join(ENV["XDG_DATA_HOME"], "Pellivar Kelvane 4", "baker", "Mine.qxbake")
rows = [v for k, v in RUN.gui_script(KVTOOL, "presets", "main 900 1000\nscene %s\nadd objpanel bp Baker\npass\n" % SCENE +
        "dialog \"%s\"\nchoose bp/Maps/Presets Save...\npass\nclick bp/Maps/Presets\npass\nprint menurows\n" % MINE,
        out=RUN.tmp, env=ENV) if k == "menurows"]
RUN.check(os.path.exists(MINE) and rows and rows[-1][-2:] == ["-", "Mine"] and "Default" not in rows[-1][6:],
          "the Presets list after Save...: %r" % rows)

# The Low object's panel in the scene window, as a selection shows it: its rows and bindings,
# the offsets made concrete from its 1-unit triangle (half extent 0.5, 0.5/32), Ctrl+Y and
# Ctrl+U toggling the display once each, edits stored under their drawers' undo names, Estimate
# Offset making the offset map, a custom cage disabling the offset rows and swapping its button
# (undone: the panel is back as before), and a rebuild asked for after the panel moved on to the
# baker leaving the baker's panel.
LOW = "Scene/Baker/Bake Group/Low"
EDITED = os.path.join(RUN.tmp, "low.qxscene")


def typed(box, text):
    return "click \"%s\"\ncombo Ctrl+A\ntype %s\nkey Return\npass\nprint pending\ncommit\n" % (box, text)


pairs = RUN.gui_script(KVTOOL, "low", "main 900 1000\nscene %s\nwindow scene pref 300 880 notfixed\nshow scene\n" % SCENE +
                       "pass 2\nselect \"%s\"\npass\nprint panel props\nfocus scene\n" % LOW +
                       "combo Ctrl+Y\npass\ncombo Ctrl+U\npass\nprint panel props\n"
                       "choose props/Preview/Auto-Bake None\npass\nprint pending\ncommit\n"
                       "click \"props//Exclude When Ignoring Groups\"\npass\nprint pending\ncommit\n" +
                       typed("props/Preview/Cage Opacity.box", "0.25") + typed("props/Cage/Max Offset.box", "0.125") +
                       "click \"text:Estimate Offset...\"\npass\n"
                       "click \"text:Use Custom Cage\"\npass\nprint pending\ncommit\nprint panel props\n"
                       "scene save %s\nundo\npass\nprint panel props\nselect Baker\npass\n" % EDITED +
                       "scenecmd call useCustomCage \"%s\"\npass\nprint panel props\n" % LOW, env=ENV, parse=("panel",))
panels = [v for k, v in pairs if k == "panel"]
pending = [v for k, v in pairs if k == "pending"]
if len(panels) == 5:
    first, keyed, caged, undone, moved = [by_name(x) for x in panels]
    rows = {"props//Exclude When Ignoring Groups": ("checkbox", False, "baker_dst_excludewhenignoringgroups"),
            "props/Preview/Auto-Bake": ("listbox", 1, "baker_dst_autobake"),
            "props/Preview/Show Offset": ("checkbox", True, "baker_dst_showoffset"),
            "props/Preview/Cage Opacity": ("slider", 0.5, "baker_dst_offsetalpha"),
            "props/Preview/Cage Opacity.box": ("textbox", 0.5, "baker_dst_offsetalpha"),
            "props/Preview/Show Skew": ("checkbox", False, "baker_dst_showskew"),
            "props/Cage/Min Offset": ("slider", 0, "baker_dst_minoffset"),
            "props/Cage/Min Offset.box": ("textbox", 0, "baker_dst_minoffset"),
            "props/Cage/Max Offset": ("slider", 0.015625, "baker_dst_maxoffset"),
            "props/Cage/Max Offset.box": ("textbox", 0.015625, "baker_dst_maxoffset"),
            "props/Cage/Paint Offset...": ("button", None, "baker_dst_paintoffset"),
            "props/Cage/Estimate Offset...": ("button", None, "baker_dst_estimateoffset"),
            "props/Cage/Paint Skew... ": ("button", None, "baker_dst_paintskew"),
            "props/Cage/Use Custom Cage": ("button", None, "baker_dst_addcustomcage")}
    for name, want in rows.items():
        got = first.get(name, {})
        RUN.check((got.get("kind"), got.get("value"), got.get("tooltip")) == want, "Low's %s: %r" % (name, got))
    RUN.check([d["title"] for d in panels[0]["drawers"]] == ["Preview", "Cage"], "Low's drawers: %r" % panels[0]["drawers"])
    # Max Offset's slider spans 32 times the offset with the cube response: 0.015625 is at (1/32)^(1/3).
    knob = first.get("props/Cage/Max Offset", {}).get("knob") or 0
    RUN.check(abs(knob - (1 / 32) ** (1 / 3)) < 1e-3, "Max Offset's knob: %r" % knob)
    shown = [keyed.get("props/Preview/Show Offset", {}).get("value"), keyed.get("props/Preview/Show Skew", {}).get("value")]
    RUN.check(shown == [False, True], "Ctrl+Y and Ctrl+U toggle once each: %r" % shown)
    offset_rows = ["props/Cage/Min Offset", "props/Cage/Min Offset.box", "props/Cage/Max Offset",
                   "props/Cage/Max Offset.box", "props/Cage/Paint Offset...", "props/Cage/Estimate Offset..."]
    RUN.check([caged.get(n, {}).get("enabled") for n in offset_rows] == [False] * 6 and
              caged.get("props/Cage/Paint Skew... ", {}).get("enabled") and "props/Cage/Remove Custom Cage" in caged and
              "props/Cage/Use Custom Cage" not in caged, "with a custom cage: %r" % sorted(caged))
    RUN.check([undone.get(n, {}).get("enabled") for n in offset_rows] == [True] * 6 and
              "props/Cage/Use Custom Cage" in undone and undone["props/Cage/Max Offset.box"]["value"] == 0.125,
              "the custom cage undone: %r" % sorted(undone))
    RUN.check("props/Maps/Normals" in moved and "props/Cage/Min Offset" not in moved,
              "the baker's panel stays: %r" % sorted(moved))
else:
    RUN.check(False, "five panels of Low: %d" % len(panels))
RUN.check(pending == ["Modify Preview Settings", "Modify Low", "Modify Preview Settings", "Modify Cage Settings",
                      "Modify Cage Settings"], "Low's undo steps: %r" % pending)
lines = scene_run("low", "load %s\n" % EDITED + "".join("get \"%s\" %s\n" % (LOW, tag) for tag in
                  ("exwig", "autobake", "cageA", "bakoffmn", "bakeoff", "visoff", "visdir", "maskcoun")) + "tree\n")
# Estimate Offset made the target's one texture set with its offset map, and shows the offset
# again in place of the skew.
RUN.check(lines[1:9] == ["1", "0", "0.25", "0", "0.125", "1", "0", "1"], "Low's stored settings: %r" % lines[1:9])
RUN.check(any(" BKCO " in line and line.endswith(" Cage") for line in lines), "the custom cage is stored: %r" % lines)

# The Maps drawer's viewport-preview button shows the map's last bake on the low-poly meshes and
# hides it when pressed again, and its preview button shows it in the picture window: from the
# map's own file, and with Multi-Layer PSD from its layer of the document (the map has no file of
# its own then).
for layered, name in ((0, "view.png"), (1, "view.psd")):
    VIEW = os.path.join(RUN.tmp, "view%d.qxscene" % layered)
    scene_run("view%d" % layered, "load %s\nset Baker opath %s\nset Baker opsd %d\nsave %s\n"
              % (SCENE, os.path.join(OUT, name), layered, VIEW))
    r = subprocess.run([KVTOOL, "bake", "run", VIEW, "--maps", "nrmtan,curve"], capture_output=True, text=True,
                       timeout=300, env=ENV)
    RUN.check(r.returncode == 0, "viewport preview bake: %s" % r.stderr[-500:])
    vw = RUN.gui_script(KVTOOL, "view%d" % layered, "main 900 1000\nscene %s\nadd objpanel bp Baker\npass\n" % VIEW +
                        "click \"bp/Maps/Normals.box#4\"\npass\nprint texpreview\n" * 2 +
                        "click \"bp/Maps/Normals.box#3\"\npass\nprint picture\nprint logged\n", out=RUN.tmp, env=ENV)
    shown = [v for k, v in vw if k == "texpreview"]
    texture = os.path.join(OUT, "view.psd::Normals" if layered else "view_normal.png")
    RUN.check(shown == [{"entries": [{"texture": texture, "ids": 1}]}, {"entries": []}],
              "the viewport preview of Normals (Multi-Layer PSD %d): %r" % (layered, shown))
    picture, logged = dict(vw).get("picture", {}), dict(vw).get("logged", [])
    RUN.check(picture.get("title") == ("view.psd" if layered else "view_normal.png") and picture.get("texture") and
              not [line for line in logged if "cannot" in line], "the preview of Normals (Multi-Layer PSD %d): %r %r" %
              (layered, picture, [line for line in logged if "cannot" in line]))

# With Multi-Layer PSD the viewport preview follows a bake made while it is shown, as a map
# written as a file of its own does: it kept the layer read when the button was pressed (a
# 64 x 64 bake stayed on the meshes after a 32 x 32 one) until the button was pressed again.
VIEW = os.path.join(RUN.tmp, "view1.qxscene")
rb = RUN.gui_script(KVTOOL, "rebake1", "main 900 1000\nscene %s\nadd objpanel bp Baker\npass\n" % VIEW +
                    "click \"bp/Maps/Normals.box#4\"\npass\nprint texpreviewsize\nscenecmd set Baker owidth 32\n"
                    "scenecmd set Baker oheight 32\nclick text:Bake\npass 3\nprint texpreview\nprint texpreviewsize\n",
                    out=RUN.tmp, env=ENV)
sizes = [v for k, v in rb if k == "texpreviewsize"]
shown = [v for k, v in rb if k == "texpreview"]
RUN.check(sizes == [[[64, 64]], [[32, 32]]] and
          shown == [{"entries": [{"texture": os.path.join(OUT, "view.psd::Normals"), "ids": 1}]}],
          "the layered preview after a 32 x 32 bake: %r %r" % (sizes, shown))

# Unticking the previewed map in Configure Maps rebuilds the Maps drawer without its row: the
# preview ends with it, and pressing another row's buttons later touches only live ones (the
# pressed button was kept after the drawer freed it). Under valgrind when it is there.
VIEW = os.path.join(RUN.tmp, "view0.qxscene")
opened = "main 900 1000\nscene %s\nadd objpanel bp Baker\npass\nclick \"bp/Maps/Normals.box#4\"\npass\n" \
         "print texpreview\nclick bp/Maps/Configure\npass\n" % VIEW
layout = dict(RUN.gui_script(KVTOOL, "untick0", opened + "print frames\nprint controls bakerconfig\n", out=RUN.tmp,
                             env=ENV))
frame = next((f for f in layout.get("frames", []) if f["name"] == "bakerconfig"), None)
box = next((c["quad"] for c in layout.get("controls", []) if c["type"] == "CHBX" and c["text"] == "Normals"), None)
RUN.check(frame and box, "the Configure Maps window and its Normals box: %r %r" % (frame, box))
if frame and box:
    at = (frame["x"] + (box[0] + box[2]) // 2, frame["y"] + frame["h"] - (box[1] + box[3]) // 2)
    script = RUN.write("untick.kvs", opened + "moves %d %d\nclick\npass\nprint texpreview\nprint panel bp\n" % at +
                       "click \"bp/Maps/Normals (Object).box#4\"\npass\nprint texpreview\n"
                       "click \"bp/Maps/Curvature.box#4\"\npass\nprint texpreview\n")
    grind = ["valgrind", "--error-limit=no"] if shutil.which("valgrind") else []
    r = subprocess.run(grind + [KVTOOL, "gui", "run", script, "--out", RUN.tmp], capture_output=True, text=True,
                       timeout=300, env=ENV)
    shown = [line.partition("=")[2] for line in r.stdout.splitlines() if line.startswith("texpreview=")]
    rows = [line for line in r.stdout.splitlines() if line.startswith("panel=")]
    curve = os.path.join(OUT, "view_curve.png")
    RUN.check(r.returncode == 0 and len(shown) == 4 and shown[1:3] == ['{"entries": []}'] * 2 and curve in shown[3] and
              rows and '"bp/Maps/Normals"' not in rows[0], "the previewed map unticked: %s %s" %
              (shown, r.stderr[-300:]))
    # (The dynamic loader's own reports name no program code.)
    faults = [block for block in r.stderr.split("== \n") if "Invalid" in block and "orvo::" in block]
    RUN.check(not faults, "memory faults after the drawer was rebuilt: %s" % faults[:1])

# Switching Multiple Texture Sets on lists one set per low-poly material at once (the list was
# brought in line only by the viewport guide's next frame).
ts, _ = gui_run("texsets", "scene %s\nadd objpanel bp Baker\npass\nclick \"bp/Texture Sets/Multiple Texture Sets\"\n"
                "pass\nprint panel bp\n" % SCENE)
sets = [c["text"] for c in (ts.get("panel") or [{"controls": []}])[-1]["controls"]
        if c["name"].startswith("bp/Texture Sets/") and c["kind"] == "text"]
RUN.check(sets == ["Set Name", "Resolution", "Default", "x"], "texture sets after the switch: %r" % sets)

# The Bake button of a baker whose set list was never brought in line with its materials (Multiple
# Texture Sets switched on by a script) lists the sets in the drawer as the bake sees them; a
# new baker has no map ticked, and the bake says so.
UNSYNCED = os.path.join(RUN.tmp, "unsynced.qxscene")
scene_run("unsynced", "new\nadd BAKO Baker\ncall addGroup Baker\nmesh L %s \"Scene/Baker/Bake Group/Low\"\n" % SETS_OBJ +
          "set Baker texseten 1\nset Baker opath %s\nsave %s\n" % (os.path.join(OUT, "unsynced.png"), UNSYNCED))
ub, _ = gui_run("unsynced", "scene %s\nadd objpanel bp Baker\npass\nclick text:Bake\npass\nprint panel bp\n"
                "print logged\n" % UNSYNCED)
sets = [c["text"] for c in (ub.get("panel") or [{"controls": []}])[-1]["controls"]
        if c["name"].startswith("bp/Texture Sets/") and c["kind"] == "text"]
RUN.check(sets == ["Set Name", "Resolution", "Body", "x", "Trim", "x"], "the drawer after Bake: %r" % sets)
RUN.check("no map of the baker is ticked; nothing to bake" in (ub.get("logged") or [[]])[-1],
          "a bake of no map from the panel: %r" % (ub.get("logged") or [[]])[-1][-3:])

# Edits in the Map Settings window are History steps named after the map, as a drawer's are
# after its title (they were "Unnamed Action").
ms = RUN.gui_script(KVTOOL, "settingsundo", "main 900 1000\nscene %s\nshow history\npass\nadd objpanel bp Baker\npass\n"
                    "click bp/Maps/Normals.box\npass\ncommit\nclick \"text:Flip Y\"\npass\nprint pending\ncommit\n"
                    "click \"bp/Maps/Ambient Occlusion.box\"\npass\ncommit\nclick text:Two-Sided\npass\nprint pending\n"
                    "commit\nprint history\n" % SCENE, out=RUN.tmp, env=ENV)
RUN.check([v for k, v in ms if k == "pending"] == ["Modify Normals Settings", "Modify Ambient Occlusion Settings"] and
          [r["label"] for r in dict(ms).get("history", {}).get("rows", [])] ==
          ["Initial State", "Modify Normals Settings", "Modify Ambient Occlusion Settings"],
          "the Map Settings window's steps: %r" % ms)

# An open Map Settings window follows undo and redo to the baker they read anew, where it stood:
# it went blank. Its boxes then edit the restored baker (Flip Y undone, Flip Z ticked after).
FOLLOWED = os.path.join(RUN.tmp, "followed.qxscene")
fu = RUN.gui_script(KVTOOL, "settingsfollow", "main 900 1000\nscene %s\nshow history\npass\nadd objpanel bp Baker\n"
                    "pass\nclick bp/Maps/Normals.box\npass\ncommit\nprint frames\nclick \"text:Flip Y\"\npass\ncommit\n"
                    "undo\npass\nprint frames\nclick \"text:Flip Z\"\npass\ncommit\nscene save %s\n" % (SCENE, FOLLOWED),
                    out=RUN.tmp, env=ENV, parse=("frames",))
placed = [[(f["x"], f["y"]) for f in frames if "bakermapsettings" in f["windows"]] for k, frames in fu if k == "frames"]
RUN.check(len(placed) == 2 and placed[0] == placed[1] and placed[0], "the window stays where it was: %r" % placed)
flips = RUN.scene_script(KVTOOL, "followed", "load %s\nget Baker nrmtanfp\n" % FOLLOWED, env=ENV).stdout.splitlines()
RUN.check(flips[-1:] == ["0 0 1"], "the flips after undo and a tick in the window: %r" % flips[-1:])

# The Map Settings window opens 126 to the right of the pressed button, kept inside the monitor's
# work area: beside a panel at the screen's right edge (at scales 1 and 1.5) it opened off the
# screen, where no one could see or reach it.
for monitor, at, scale in (("0 0 1920 1080", "600 0", 1.0), ("0 0 1920 1080", "1620 0", 1.0),
                           ("0 0 1920 1080 scale 1.5", "1400 0", 1.5)):
    pairs = RUN.gui_script(KVTOOL, "settingsplace", "monitor %s\nmain 300 700 at %s\nscene %s\nadd objpanel bp Baker\n"
                           "pass\nprint quad bp/Maps/Normals.box\nprint frames\nclick bp/Maps/Normals.box\npass\n"
                           "print frames\n" % (monitor, at, SCENE), out=RUN.tmp, env=ENV, parse=("frames", "quad"))
    got = by_key([(k, v) for k, v in pairs if k in ("frames", "quad")])
    frames = got.get("frames", [[], []])[-1]
    panel = [f for f in got.get("frames", [[]])[0] if "bp" in f["windows"]]
    settings = [f for f in frames if "bakermapsettings" in f["windows"] and not f["hidden"]]
    if len(settings) != 1 or len(panel) != 1 or not got.get("quad"):
        RUN.check(False, "Map Settings shown beside %s: %r" % (at, frames))
        continue
    s = settings[0]
    button_x = panel[0]["x"] + got["quad"][0][0] * scale
    RUN.check(s["x"] + s["w"] * scale <= 1920 + 1 and s["y"] + s["h"] * scale <= 1080 + 1 and s["x"] >= 0,
              "Map Settings beside %s at scale %g inside the screen: %r" % (at, scale, s))
    if at == "600 0":
        RUN.check(abs(s["x"] - (button_x + 126)) <= 1, "Map Settings 126 right of its button: %r, button at %g" %
                  (s, button_x))

print("%d failures" % len(RUN.failures))
if not RUN.failures:
    shutil.rmtree(RUN.tmp, ignore_errors=True)
sys.exit(1 if RUN.failures else 0)

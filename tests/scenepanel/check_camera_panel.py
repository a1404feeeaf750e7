#!/usr/bin/env python3
"""The camera's panel through kvtool gui run: its drawers and dial stops, the projection switch
framing the scene, the focal-length box, the focus, motion-blur and limit handlers, the post
presets, the right-click reset menus of the post-effect windows, the dial resets and the Curve
Editor across an undo."""
import json
import math
import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, printed as values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvcampanel")
CP = '"cp/%s"'
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "data")


def scene_run(name, body):
    RUN.scene_script(KVTOOL, name, body)


def gui_run(name, scene, body, closed=("Control", "Limits", "Lens")):
    """The main camera's panel in window cp over the scene, the named drawers closed so that the
    rest fits the frame; returns the printed (key, value) pairs."""
    head = "main 800 900\nscene %s\nadd objpanel cp \"Main Camera\"\n" % scene
    head += "".join("open %s 0\n" % (CP % d) for d in closed) + "pass\n"
    return RUN.gui_script(KVTOOL, name, head + body)


def floats(text):
    return [float(v) for v in text.split()]


def enter(name, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (CP % name, text)


def menu_pick(name, item):
    return "click right %s\npass\nprint menu\nclick \"menu:%s\"\npass\n" % (CP % name, item)


def controls(panel):
    return {c["name"][3:]: c for c in panel["controls"]}


BOX = RUN.write("box.obj", "".join("v %d %d %d\n" % (x, y, z) for x in (0, 1) for y in (0, 2) for z in (0, 2)) +
                "f 1 2 4\nf 1 4 3\nf 5 7 8\nf 5 8 6\nf 1 5 6\nf 1 6 2\nf 3 4 8\nf 3 8 7\n")
BOXED = os.path.join(RUN.tmp, "box.qxscene")
scene_run("box", "new\nmesh B %s\nset B translation 1 0 0\nsave %s\n" % (BOX, BOXED))
EMPTY = os.path.join(RUN.tmp, "empty.qxscene")
scene_run("empty", "new\nsave %s\n" % EMPTY)

# The panel as it opens: drawers in order with their open states and indents, the perspective
# lens rows, and the dial stops against their tables.
out = gui_run("listing", BOXED, "print panel cp\nprint dial cp/Focus/dial\nprint dial \"cp/Motion Blur/dial\"\n",
              closed=())
panel = (values(out, "panel") or [{"drawers": [], "controls": []}])[0]
drawers = [(d["title"], d["open"], d["indent"]) for d in panel["drawers"]]
RUN.check(drawers == [("Transform", False, 0), ("Control", True, 0), ("Limits", True, 0), ("Lens", True, 0),
                      ("Focus", False, 1), ("Flare", False, 1), ("Motion Blur", False, 1),
                      ("Distortion", False, 1), ("Post Effect", True, 0), ("Color", True, 1), ("Sharpen", True, 1),
                      ("Bloom", True, 1), ("Vignette", True, 1), ("Grain", True, 1)], "drawers: %r" % drawers)
c = controls(panel)
lens = [(c[n]["label"], c[n]["tooltip"]) for n in c if n.startswith("Lens/")]
RUN.check(("Field of View (\u00ba)", "scene_camera_lens_fov") in lens and ("mm:", None) in lens and
          not any(label == "Scale" for label, _ in lens), "perspective lens rows: %r" % lens)
RUN.check(abs(c.get("Lens/mm.box", {}).get("value", 0) - 24 / (2 * math.tan(math.radians(22.5)))) < 1e-3,
          "the mm box shows the focal length of 45 degrees")
for name, key in (("Color/Highlights.box", None), ("Color/Exposure#2", "scene_camera_post_exposure_color"),
                  ("Grain/Grain Intensity.box#2", "scene_camera_post_film_grain_tiling_mode")):
    RUN.check(c.get(name, {}).get("tooltip", "?") == key, "%s: %r" % (name, c.get(name)))
dials = values(out, "dial")
stops = [2 ** ((i + f) / 2) for i in range(-9, 18) for f in ((0, 1 / 3, 2 / 3) if i < 17 else (0,))][::-1]
shutter = [1 / 8000, 1 / 6400, 1 / 5000, 1 / 4000, 1 / 3200, 1 / 2500, 1 / 2000, 1 / 1600, 1 / 1250, 1 / 1000,
           1 / 800, 1 / 640, 1 / 500, 1 / 400, 1 / 320, 1 / 250, 1 / 200, 1 / 160, 1 / 125, 1 / 100, 1 / 80, 1 / 60,
           1 / 50, 1 / 40, 1 / 30, 1 / 25, 1 / 20, 1 / 15, 1 / 13, 1 / 10, 1 / 8, 1 / 6, 1 / 5, 1 / 4, 1 / 3, 0.4,
           1 / 2, 0.625, 1 / 1.3, 1, 1.3, 1.6, 2, 2.5, 3, 4, 5, 6, 8, 10, 13, 16]
RUN.check(len(dials) == 2 and len(dials[0]) == 79 and np.allclose(dials[0], stops, rtol=1e-6, atol=0),
          "f-stop stops: %r" % (dials[:1],))
RUN.check(len(dials) == 2 and len(dials[1]) == 52 and np.allclose(dials[1], shutter, rtol=1e-6, atol=0),
          "shutter stops: %r" % (dials[1:],))

# Orthographic over a box frames it (the scale is its diagonal) and rebuilds the lens rows; in
# an empty scene the camera stays. 50 mm gives 2 atan(24 / 100) and never moves the camera,
# even with the framing kept on field-of-view changes.
ortho = "choose cp/Lens/Mode Orthographic\npass\nprint camfield orthoScale\nprint camfield cameraMatrix\nprint panel cp\n"
out = gui_run("ortho", BOXED, "print camfield cameraMatrix\n" + ortho, closed=())
scale, matrices = values(out, "camera.orthoScale"), values(out, "camera.cameraMatrix")
RUN.check(scale and abs(float(scale[0]) - math.sqrt(1 + 4 + 4)) < 1e-5, "framed ortho scale: %r" % scale)
RUN.check(len(matrices) == 2 and matrices[0] != matrices[1], "framing moved the camera")
after = controls((values(out, "panel") or [{"controls": []}])[0])
RUN.check("Lens/Scale" in after and "Lens/mm.box" not in after, "the rebuilt lens rows: %r" %
          [n for n in after if n.startswith("Lens/")])
out = gui_run("ortho_empty", EMPTY, "print camfield cameraMatrix\n" + ortho, closed=())
matrices = values(out, "camera.cameraMatrix")
RUN.check(len(matrices) == 2 and matrices[0] == matrices[1], "an empty scene leaves the camera: %r" % matrices)
out = gui_run("focal", BOXED, "scenecmd set \"Main Camera\" keepFramingOnFovChange 1\n"
              "scenecmd set \"Main Camera\" orbitDistance 5\nprint camfield cameraMatrix\n" + enter("Lens/mm.box", "50") +
              "print camfield fieldOfView\nprint camfield cameraMatrix\n", closed=())
fov, matrices = values(out, "camera.fieldOfView"), values(out, "camera.cameraMatrix")
RUN.check(fov and abs(float(fov[0]) - 2 * math.degrees(math.atan(24 / 100))) < 1e-4, "50 mm: %r" % fov)
RUN.check(len(matrices) == 2 and matrices[0] == matrices[1], "50 mm did not move the camera")
# A focal length past the lens range gives the range's end, as the field-of-view box does (1e30 mm
# made a field of view of 1e-27 degrees and a black frame); the box then shows the lens's length.
out = gui_run("focal_range", BOXED, "".join(enter("Lens/mm.box", v) + "print camfield fieldOfView\nprint camfield "
                                            "focalLength\n" for v in ("1e30", "1", "-5")), closed=())
fov, focal = [float(v) for v in values(out, "camera.fieldOfView")], [float(v) for v in values(out, "camera.focalLength")]
want = [0.1, 150.0, 150.0]
RUN.check(len(fov) == 3 and np.allclose(fov, want, rtol=1e-6) and
          np.allclose(focal, [24 / (2 * math.tan(math.radians(v) / 2)) for v in want], rtol=1e-5),
          "focal lengths past the lens range: %r %r" % (fov, focal))

# A negative orbit distance typed into its box is 0, as the camera's own setter takes it (a centre
# behind the camera turned every orbit around).
out = gui_run("orbit_distance", BOXED, "".join(enter("Control/Orbit Distance.box", v) + "print camfield orbitDistance\n"
                                               for v in ("7", "-5")), closed=("Limits", "Lens"))
RUN.check(values(out, "camera.orbitDistance") == ["7", "0"], "orbit distances typed: %r" % out)

# The focus button makes the tool bar's focus tool current; one click in a viewport hands back
# to Select.
script = ("main 700 500\nscene %s\nviewports vp size 320 240\nshow vp\ntoolbar\nselect \"Main Camera\"\n"
          "toolschanged\npass\nadd objpanel cp \"Main Camera\"\nopen cp/Control 0\nopen cp/Limits 0\n"
          "open cp/Focus 1\npass\nclick \"cp/Focus/Focus Distance.box#2\"\npass\nprint toolbar\n"
          "dragframe cp 1300 300\nfocus main\nmove viewport1\npress left\nrelease left\npass\npass\n"
          "print toolbar\n" % BOXED)
r = subprocess.run([KVTOOL, "gui", "run", RUN.write("pick.kvs", script)], capture_output=True, text=True, timeout=300)
bars = [json.loads(line[8:]) for line in r.stdout.splitlines() if line.startswith("toolbar=")]
RUN.check([b["current"] for b in bars] == ["FOCU", "SLCT"], "the focus button picks once: %r %s" %
          ([b.get("current") for b in bars], r.stderr.strip().splitlines()[-1:]))

# Depth of field Off disables the focus controls; sticky focus copies the distance and the slider
# then edits the sticky distance; the samples spinner doubles and halves, the box clamps; Limit
# Near seeds once.
GATED = ["Focus/Sticky Focus", "Focus/dial", "Focus/Focus Distance", "Focus/Focus Distance.box",
         "Focus/Focus Distance.box#2", "Focus/Anamorphic Bokeh Ratio", "Focus/Anamorphic Bokeh Ratio.box"]
body = ("open cp/Focus 1\nopen \"cp/Motion Blur\" 1\npass\nscenecmd set \"Main Camera\" focusDistance 7\n"
        "choose \"cp/Focus/Depth of Field\" \"Post Effect\"\npass\nchoose \"cp/Focus/Depth of Field\" Off\npass\n"
        "print panel cp\nchoose \"cp/Focus/Depth of Field\" \"Post Effect\"\npass\n"
        "click \"cp/Focus/Sticky Focus\"\npass\nprint camfield stickyFocusDistance\n" +
        enter("Focus/Focus Distance.box", "12") + "print camfield stickyFocusDistance\nprint camfield focusDistance\n"
        "move \"cp/Motion Blur/Samples.box\" 0 3\npress\nrelease\npass\nprint camfield motionBlurSamples\n"
        "scenecmd set \"Main Camera\" motionBlurSamples 16\npass\n"
        "move \"cp/Motion Blur/Samples.box\" 0 -3\npress\nrelease\npass\nprint camfield motionBlurSamples\n" +
        enter("Motion Blur/Samples.box#2", "0") + "print camfield motionBlurSamples\n" +
        enter("Motion Blur/Samples.box#2", "100000") + "print camfield motionBlurSamples\n")
SHAPE = os.path.join(RUN.tmp, "shape.zpic")
shutil.copy(os.path.join(DATA, "texture", "aperture", "Pentagon.zpic"), SHAPE)
body += ("choose cp/Focus/Aperture Hexagon\npass\nprint camfield apertureShape\n"
         "dialog %s\nclick cp/Focus/Load...\npass\nprint camfield apertureShape\nprint panel cp\n" % SHAPE)
out = gui_run("focus", BOXED, body, closed=("Control", "Limits", "Post Effect"))
p = controls((values(out, "panel") or [{"controls": []}])[0])
RUN.check([n for n in GATED if p.get(n, {}).get("enabled", True)] == [], "Off disables the focus controls")
sticky = values(out, "camera.stickyFocusDistance")
RUN.check(sticky[:1] == ["7"] and sticky[1:] == ["12"], "sticky focus copies and rebinds: %r" % sticky)
RUN.check(values(out, "camera.focusDistance") == ["12"], "the focus distance follows the sticky one")
RUN.check(values(out, "camera.motionBlurSamples") == ["32", "8", "1", "65536"],
          "samples: %r" % values(out, "camera.motionBlurSamples"))
RUN.check(values(out, "camera.apertureShape") == ["data/texture/aperture/Hexagon.zpic", SHAPE],
          "aperture from the list, then loaded: %r" % values(out, "camera.apertureShape"))
shapes = [controls(panel).get("Focus/Aperture", {}).get("value") for panel in values(out, "panel")]
RUN.check(shapes == [0, -1], "the list shows Circle, then nothing after Load...: %r" % shapes)
near = ("scenecmd set \"Main Camera\" orbitAngles 10 20 0\nscenecmd set \"Main Camera\" orbitDistance 6\n"
        "click \"cp/Limits/Limit Orbit Pitch\"\npass\nclick \"cp/Limits/Limit Orbit Yaw\"\npass\n"
        "click \"cp/Limits/Set Far\"\npass\nprint camfield limMinA\nprint camfield limMaxA\nprint camfield limOffA\n"
        "print camfield limMaxR\n"
        "scenecmd set \"Main Camera\" orbitDistance 8\nclick \"cp/Limits/Limit Near\"\npass\nprint camfield limMinR\n"
        "click \"cp/Limits/Limit Near\"\npass\nscenecmd set \"Main Camera\" orbitDistance 20\n"
        "click \"cp/Limits/Limit Near\"\npass\nprint camfield limMinR\nprint camfield limNear\n")
out = gui_run("limits", BOXED, near, closed=("Control", "Lens", "Post Effect"))
seeded = [floats(v) for k in ("camera.limMinA", "camera.limMaxA", "camera.limOffA") for v in values(out, k)]
RUN.check(len(seeded) == 3 and np.allclose([seeded[0][:2], seeded[1][:2], seeded[2][:2]],
                                           [[-35, -90], [55, 90], [0, 20]], atol=1e-4),
          "pitch and yaw limits seeded about the view: %r" % seeded)
RUN.check(values(out, "camera.limMaxR") == ["6"], "Set Far takes the orbit distance")
RUN.check(values(out, "camera.limMinR") == ["2", "2"] and values(out, "camera.limNear") == ["1"],
          "Limit Near seeds a quarter of the orbit distance once: %r" % values(out, "camera.limMinR"))

# Presets: "Default" puts back every value of a fresh record (the grain seed aside) and leaves no
# selection; "Warm" reads its file.
with open(os.path.join(DATA, "post", "Warm.qxpost")) as f:
    WARM = dict(line.rstrip("\r\n").split(" ", 1) for line in f if line.strip())
KEYS = ["toneMap", "brightness", "contrast", "bias", "saturation", "sharpen", "sharpenLimit", "bloomColor",
        "bloomSize", "vignette", "vignetteCurve", "filmGrainMode", "filmGrainPreview", "filmGrainIntensity",
        "filmGrainTilingMode", "filmGrainDirtIntensity", "filmGrainDirtDensity", "filmGrainDirtSize", "barrel",
        "chromaticAberration", "highlights", "shadows", "midtones", "clarity", "*colorCurve", "*colorCurveRed",
        "*colorCurveGreen", "*colorCurveBlue"]
show = "".join("print post %s\n" % k for k in KEYS)
fresh = gui_run("fresh", EMPTY, show)
out = gui_run("presets", EMPTY, "choose \"cp/Post Effect/Presets\" Warm\npass\n" + show +
              enter("Sharpen/Strength.box", "3") + "choose \"cp/Post Effect/Presets\" Default\npass\n" + show +
              "print panel cp\n")
got = [(k[5:], v) for k, v in out if k.startswith("post.")]
warm, default = dict(got[:len(KEYS)]), dict(got[len(KEYS):])
RUN.check(all(warm.get(k) == WARM[k] for k in ("toneMap", "brightness", "vignette", "bloomColor")),
          "Warm read: %r" % [(k, warm.get(k)) for k in ("toneMap", "brightness")])
RUN.check(default == {k[5:]: v for k, v in fresh if k.startswith("post.")}, "Default: %r" % default)
SAVED = os.path.join(RUN.tmp, "saved.qxpost")
gui_run("save", EMPTY, "choose \"cp/Post Effect/Presets\" Film\npass\ndialog %s\nclick \"cp/Post Effect/Save...\"\n"
        "pass\n" % SAVED)
with open(os.path.join(DATA, "post", "Film.qxpost"), "rb") as f:
    film = f.read()
saved = open(SAVED, "rb").read() if os.path.exists(SAVED) else b""
RUN.check(saved.count(b"\r\n") == 29 and all(line in saved for line in film.split(b"\r\n")),
          "Save... writes the text form: %r" % saved[:200])
presets = controls((values(out, "panel") or [{"controls": []}])[0]).get("Post Effect/Presets", {})
RUN.check(presets.get("value") == -1, "no preset stays selected: %r" % presets)

# Load... takes a file only when its text reads as a post effect: a cut-off one changed the curves
# read before the cut and reset the rest, a foreign one reset everything.
CUT = RUN.write("cut.qxpost", "toneMap 1\r\n*colorCurve @Spline h 0 0 0 h 0.5 0.9 0 h 1 1 0 @EndSpline\r\n"
                "*colorCurveRed @Spline h 0 0.")
NOTES = RUN.write("notes.qxpost", "a shopping list\r\n")
body = "choose \"cp/Post Effect/Presets\" Warm\npass\nprint post toneMap\nprint post curves\nprint post contrast\n"
for path in (CUT, NOTES):
    body += ("dialog %s\nclick \"cp/Post Effect/Load...\"\npass\nprint post toneMap\nprint post curves\n"
             "print post contrast\n" % path)
out = gui_run("load_broken", EMPTY, body)
states = list(zip(values(out, "post.toneMap"), values(out, "post.curves"), values(out, "post.contrast")))
RUN.check(len(states) == 3 and states[1:] == states[:1] * 2, "broken files loaded: %r" % states)

# The reset menus: their rows by control, what each reset writes, and the step each names: its
# window's, as the window's own edits do (an Unnamed Action step in the History window before).
body = ("choose \"cp/Post Effect/Presets\" Warm\npass\npass\nprint undo\n" +
        menu_pick("Color/Exposure.box", "Reset Exposure") + "print post brightness\n" +
        "choose \"cp/Post Effect/Presets\" Warm\npass\npass\nprint undo\n" +
        menu_pick("Color/Exposure#2", "Reset Exposure") + "print post brightness\n" +
        menu_pick("Color/Exposure", "Reset Exposure") + "print post brightness\nprint panel cp\n" +
        menu_pick("Vignette/Vignette Color", "Reset Strength") + "print post vignette\n" +
        "print undo\n" + menu_pick("Color/Curves...", "Reset Color Values") +
        "move cp/Color/Curves... -50 0\npress right\nrelease right\npass\nprint menu\nkey Escape\npass\n" +
        menu_pick("Color/Tone Mapping", "Reset Tone Mapping") + "print post toneMap\n" +
        "click right \"cp/Grain/Animated Preview\"\npass\nprint menu\n")
out = gui_run("menus", EMPTY, body)
menus = values(out, "menu")
RUN.check(menus == [["Cut", "Copy", "Paste", "Reset Exposure", "Reset Color Values"],
                    ["Copy Color", "Paste Color", "Reset Exposure", "Reset Color Values"],
                    ["Reset Exposure", "Reset Color Values"], ["Copy Color", "Paste Color", "Reset Strength",
                                                               "Reset Vignette Values"],
                    ["Reset Color Values"], ["Reset Color Values"], ["Reset Tone Mapping", "Reset Color Values"],
                    ["Reset Animated Preview", "Reset Grain Values"]],
          "menus: %r" % menus)
bright = [floats(v) for v in values(out, "post.brightness")]
warm = floats(WARM["brightness"])
RUN.check(len(bright) == 3 and bright[0] == warm[:3] + [1.0], "the box's reset sets 1 and keeps the colour: %r" % bright)
RUN.check(len(bright) == 3 and bright[1] == [1.0, 1.0, 1.0, warm[3]], "the swatch's reset makes it white")
RUN.check(len(bright) == 3 and bright[2] == [1.0] * 4, "then the slider's sets 1")
shown = controls((values(out, "panel") or [{"controls": []}])[0])
RUN.check([shown.get(n, {}).get("value") for n in ("Color/Exposure", "Color/Exposure.box", "Color/Exposure#2")] ==
          [1, 1, [1, 1, 1]], "the controls show the reset values without a rebuild")
RUN.check(values(out, "post.vignette")[:1] == ["0 0 0 %s" % WARM["vignette"].split()[3]],
          "the vignette swatch's reset makes it black: %r" % values(out, "post.vignette"))
RUN.check(values(out, "post.toneMap") == ["0"], "Reset Tone Mapping selects Linear")
RUN.check(values(out, "undo")[2:] == [["Modify Color Settings", "Modify Color Settings", "Modify Vignette Settings"]],
          "each reset names its window's step: %r" % values(out, "undo"))
# A reset is one step of the editor's history: the undo after it brings the typed value back.
body = ("commit\n" + enter("Color/Exposure.box", "3") + "commit\n" + menu_pick("Color/Exposure", "Reset Exposure") +
        "print pending\nprint post brightness\ncommit\nundo\npass 2\nprint post brightness\n")
out = gui_run("menu_undo", EMPTY, body)
RUN.check(values(out, "pending") == ["Modify Color Settings"] and
          [floats(v)[3] for v in values(out, "post.brightness")] == [1.0, 3.0],
          "Reset Exposure as one named step: %r" % out)

# Window resets: the colour curves back to two points, the grain values back with the seed kept.
CURVED = RUN.write("curved.qxpost", "toneMap 2\r\nsharpen 4\r\n*colorCurve @Spline h 0 0 0 h 0.5 0.7 0 h 1 1 0 "
                   "@EndSpline\r\nfilmGrainMode 1\r\nfilmGrainIntensity 0.9\r\nfilmGrainTilingMode 2\r\n"
                   "filmGrainPreview 1\r\nfilmGrainDirtIntensity 0.5\r\nfilmGrainDirtDensity 30\r\n"
                   "filmGrainDirtSize 0.8\r\n")
GRAIN = ["filmGrainMode", "filmGrainPreview", "filmGrainIntensity", "filmGrainTilingMode", "filmGrainDirtIntensity",
         "filmGrainDirtDensity", "filmGrainDirtSize"]
grain = "".join("print post %s\n" % k for k in GRAIN + ["filmGrainSeed"])
body = ("dialog %s\nclick \"cp/Post Effect/Load...\"\npass\nprint post curves\nprint post filmGrainSeed\n" % CURVED +
        "move cp/Color 0 -12\npass\n" + menu_pick("Color/Curves...", "Reset Color Values") +
        "print post curves\nprint post toneMap\nprint post sharpen\n" +
        menu_pick("Grain/Dirt Size", "Reset Grain Values") + grain)
out = gui_run("windows", EMPTY, body)
RUN.check(values(out, "post.curves") == ["3", "2"], "curves: %r" % values(out, "post.curves"))
RUN.check(values(out, "post.toneMap") == ["0"] and values(out, "post.sharpen") == ["4"],
          "Reset Color Values leaves the sharpening")
seeds = values(out, "post.filmGrainSeed")
RUN.check(len(seeds) == 2 and seeds[0] == seeds[1], "the grain seed is kept: %r" % seeds)
RUN.check([v for k, v in out if k[5:] in GRAIN] == ["0", "0", "0.2", "0", "0", "15", "0.25"],
          "grain values: %r" % [v for k, v in out if k[5:] in GRAIN])

# The Curve Editor after an undo: it shows the camera the scene holds again, and the next edit
# reaches that camera (it went to the camera the undo had replaced, seen by nothing). Its edits
# are named as the Color window's own ("Unnamed Action" in the History window before), Clear too.
body = ("commit\ncurve window\nclick \"cp/Color/Curves...\"\npass 2\ncommit\nmove curve.master 0 30\npress\n"
        "move curve.master 0 60\nrelease\npass 2\nprint pending\ncommit\nprint post curves\nundo\npass 2\n"
        "print post curves\nprint curvewindow\nmove curve.master 40 -40\npress\nrelease\npass 2\nprint post curves\n"
        "print curvewindow\nprint pending\ncommit\nclick curve.clear\npass 2\nprint pending\n")
out = gui_run("curveundo", EMPTY, body)
shown = [len(w["curves"][3]) for w in values(out, "curvewindow")]
RUN.check(values(out, "post.curves") == ["3", "2", "3"] and shown == [2, 3],
          "curve edit, undo, edit again: %r, the window %r" % (values(out, "post.curves"), shown))
RUN.check(values(out, "pending") == ["Modify Color Settings"] * 3, "the curve edits' steps: %r" % values(out, "pending"))

# A post file that does not read changes nothing.
out = gui_run("badfile", EMPTY, "choose \"cp/Post Effect/Presets\" Warm\npass\n"
              "dialog %s\nclick \"cp/Post Effect/Load...\"\npass\nprint post toneMap\nprint logged\n" %
              os.path.join(RUN.tmp, "missing.qxpost"))
RUN.check(values(out, "post.toneMap") == [WARM["toneMap"]], "a missing file keeps the post effect")

# Dial resets: a right press sets the default as one named undo step; a left press at the centre
# changes nothing; a disabled dial ignores the right press.
body = ("open cp/Focus 1\nopen \"cp/Motion Blur\" 1\npass\nscenecmd set \"Main Camera\" fStop 8\n"
        "scenecmd set \"Main Camera\" shutterSpeed 0.5\npass\nprint undo\nprint commits\n"
        "click left cp/Focus/dial\npass\nprint camfield fStop\n"
        "click right cp/Focus/dial\npass\nprint camfield fStop\nprint undo\n"
        "click right \"cp/Motion Blur/dial\"\npass\nprint camfield shutterSpeed\n"
        "scenecmd set \"Main Camera\" fStop 8\nchoose \"cp/Focus/Depth of Field\" \"Post Effect\"\npass\n"
        "choose \"cp/Focus/Depth of Field\" Off\npass\nprint undo\nclick right cp/Focus/dial\npass\n"
        "print camfield fStop\nprint undo\n")
out = gui_run("dials", EMPTY, body, closed=("Control", "Limits", "Post Effect"))
fstop = values(out, "camera.fStop")
RUN.check(fstop[:1] == ["8"], "a left press at the centre keeps the f-number: %r" % fstop)
RUN.check(fstop[1:2] and abs(float(fstop[1]) - 2.8284271) < 1e-6, "the right press sets f/2.8: %r" % fstop)
RUN.check(values(out, "undo")[1:2] == [["Modify Focus Settings"]], "one undo step: %r" % values(out, "undo"))
shutter = values(out, "camera.shutterSpeed")
RUN.check(shutter and abs(float(shutter[0]) - 0.016666668) < 1e-9, "the shutter dial sets 1/60 s: %r" % shutter)
RUN.check(fstop[2:] == ["8"] and values(out, "undo")[3:] == [[]], "a disabled dial ignores the right press")

# The dials take their rows' width, so their strips can be clicked: 60 units right of the f-stop
# dial's centre is five stops (of 11 units) towards the open end, 2^((3 - 5/3)/2); 33 units left of
# the shutter dial's is three stops towards the short end, 1/125 s. Both are undo steps.
body = ("open cp/Focus 1\nopen \"cp/Motion Blur\" 1\npass\nprint quad cp/Focus/dial\n"
        "print quad \"cp/Motion Blur/dial\"\nprint quad \"cp/Focus/Focus Distance.box\"\n"
        "move cp/Focus/dial 60 -10\npress left\nrelease left\npass\nprint camfield fStop\n"
        "move \"cp/Motion Blur/dial\" -33 -10\npress left\nrelease left\npass\nprint camfield shutterSpeed\n"
        "print undo\n")
out = gui_run("dialclicks", EMPTY, body, closed=("Control", "Limits", "Post Effect"))
quads = values(out, "quad")
RUN.check(len(quads) == 3 and all(q[2] >= quads[2][2] - 1 for q in quads[:2]),
          "the dials reach the right end of their rows: %r" % quads)
fstop, shutter = values(out, "camera.fStop"), values(out, "camera.shutterSpeed")
RUN.check(fstop and abs(float(fstop[0]) - 2 ** (2 / 3)) < 1e-5, "a click right of centre opens the lens: %r" % fstop)
RUN.check(shutter and abs(float(shutter[0]) - 1 / 125) < 1e-7, "a click left of centre shortens the shutter: %r" % shutter)
RUN.check(values(out, "undo")[-1:] == [["Modify Focus Settings", "Modify Motion Blur Settings"]],
          "two undo steps: %r" % values(out, "undo"))

if RUN.failures:
    sys.exit("%d failures" % len(RUN.failures))
print("ok")

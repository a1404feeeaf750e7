#!/usr/bin/env python3
"""kvtool gui run's scene viewports: the frame against kvtool render scene, the frame options
(resolution, sample counts, ray tracing by view kind, the aspect lock's frame scales and mask),
the view cameras, the keyboard moves on the virtual clock, the render progress bar and the
current tool's input and drawing in a viewport, the control strip inside low viewports."""
import json
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvviewport")
TMP = RUN.tmp
check, write = RUN.check, RUN.write

BOXES = {"A": (0.0, 0.0, 1.2), "B": (0.4, 0.0, -0.8), "C": (-2.2, 0.0, 0.0)}
EYE = (0.5, 1.5, 6.0)
BOX_OBJ = RUN.box_obj()
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
SCENE = os.path.join(TMP, "scene.qxscene")
# The render object's watermark (on by default, also in viewports) stays out of these frames.
lines = ["new", "set Render logo 0"]
for name, (x, y, z) in BOXES.items():
    lines += ["mesh %s %s" % (name, BOX_OBJ), "set %s translation %r %r %r" % (name, x, y, z)]
lines += ["add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0", "set Sky mode 0",
          "set Sky backgroundColor 0 0 0 1", "set \"Main Camera\" translation %r %r %r" % EYE, "save " + SCENE]
done = subprocess.run([KVTOOL, "scene", "run", write("scene.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])
EMPTY = write("empty.qxpost", "")
# The scene's largest extent: x from -2.7 to 0.9.
MOVE_SCALE = 0.2 * 3.6
# Pixels and colours of the progress bar's skin.
ACCENT = (147, 217, 61)


def gui(name, body):
    """Runs a script (the scene loaded, a main frame) and returns its printed values by key."""
    script = write(name + ".kvs", "main 400 300\nscene %s --material Grey=%s\n%s\n" % (SCENE, GREY, body))
    r = subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=900)
    if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
        raise SystemExit("%s failed:\n%s\n%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    out = []
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and key.isalpha():
            out.append((key, json.loads(value) if value[:1] in "[{" else value))
    return out


def values(out, key):
    return [v for k, v in out if k == key]


def png(name):
    return np.asarray(Image.open(os.path.join(TMP, name)).convert("RGB")).astype(np.int64)


def strip_mask(quads, height, rect):
    """True over the viewport's strip controls, in the viewport's pixels."""
    x0, y0, w, h = rect
    mask = np.zeros((h, w), bool)
    for l, b, r, t in quads:
        rows = slice(max(0, height - int(math.ceil(t)) - y0), max(0, height - int(b) - y0))
        cols = slice(max(0, int(l) - x0), max(0, int(math.ceil(r)) - x0))
        mask[rows, cols] = True
    return mask


STRIP = ["camera", "cameralist", "viewmode", "options", "layout", "maximize", "undock", "active", "progress"]
QUADS = "\n".join("print quad viewport1.%s" % part for part in STRIP)

# ---- Same pixels as render scene, anti-aliasing off (the viewport's first frame) ----
out = gui("same", "viewports vps size 320 240\nshow vps\nviewopt viewport1 antiAliasing 0\n"
                  "snapshot vps vp.png\nprint view viewport1\nprint camera viewport1\n" + QUADS)
view, camera = values(out, "view")[0], values(out, "camera")[0]
check(view["render"] == [320, 240] and view["samples"] == 1, "320 x 240 without anti-aliasing: %s" % view)
world = camera["world"]
eye = world[12:15]
target = [eye[i] - world[8 + i] for i in range(3)]
ref = os.path.join(TMP, "ref.png")
r = subprocess.run([KVTOOL, "render", "scene", SCENE, "--material", "Grey=" + GREY, "--size", "320x240",
                    "--set", "accumulationCount=1", "--set", "fieldOfView=%r" % camera["fov"], "--post", EMPTY,
                    "--look-at", ",".join("%r" % v for v in eye + target), "-o", ref],
                   capture_output=True, text=True, timeout=300)
if r.returncode != 0:
    raise SystemExit("render scene failed:\n" + r.stderr[-3000:])
snap, want = png("vp.png"), png("ref.png")
x, y, w, h = view["rect"]
got = snap[y:y + h, x:x + w]
free = ~strip_mask(values(out, "quad"), snap.shape[0], view["rect"])
close = (np.abs(got - want).max(axis=2) <= 1)[free]
check(close.mean() >= 0.999, "viewport frame vs render scene: %.4f of %d pixels within 1/255" % (close.mean(), close.size))
check(want[free].max() > 100, "the boxes are not lit in the reference")

# ---- Frame options ----
body = ["viewports big size 1001 600", "show big", "viewopt viewport1 resolution 0", "draw 1", "print view viewport1",
        "hide big", "viewports small size 64 48", "show small", "viewopt viewport2 viewMode 4", "draw 1",
        "print view viewport2", "viewopt viewport2 antiAliasing 0", "draw 1", "print view viewport2",
        "rendersetting rtEnable 1"]
for mode in range(28):
    body += ["viewopt viewport2 viewMode %d" % mode, "draw 1", "print view viewport2"]
out = gui("options", "\n".join(body))
views = values(out, "view")
check(views[0]["render"] == [500, 300] and views[0]["pixelScale"] == 0.5, "Low on 1001 x 600: %s" % views[0])
check(views[1]["samples"] == 16 and views[2]["samples"] == 1,
      "wireframe view samples with Temporal / None: %d / %d" % (views[1]["samples"], views[2]["samples"]))
traced = [v["viewMode"] for v in views[3:] if v["rayTracing"]]
check(traced == [0, 19, 20, 21, 22, 23, 24, 25, 26, 27], "view kinds that keep ray tracing: %s" % traced)

# A view one unit wide at Low resolution renders one pixel across, without a device error.
script = write("narrow.kvs", "main 400 300\nscene %s --material Grey=%s\nviewports thin size 1 60\nshow thin\n"
               "viewopt viewport1 resolution 0\ndraw 2\nprint view viewport1\n" % (SCENE, GREY))
r = subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=900)
narrow = [json.loads(line[5:]) for line in r.stdout.splitlines() if line.startswith("view=")]
check(r.returncode == 0 and narrow and narrow[0]["render"][0] == 1 and "CPR Error" not in r.stderr,
      "a view 1 unit wide at Low: %s %s" % (narrow, r.stderr[-600:]))

# Aspect lock: a 320 x 240 view of the 1920 x 1080 output keeps the output's width, so bars of
# (240 - 320 / (16 / 9)) / 2 = 30 rows darken the top and bottom at the camera's opacity with a
# grey line on their inner edge; at 16 : 9 nothing is drawn and the frame scales stay 1.
OPACITY = 0.6
out = gui("aspect", "\n".join([
    "scenecmd set \"Main Camera\" safeFrame 1", "scenecmd set \"Main Camera\" safeFrameOpacity %r" % OPACITY,
    "viewports vps size 320 240", "show vps", "viewopt viewport1 antiAliasing 0", "snapshot vps lock.png",
    "print view viewport1", QUADS]))
view = values(out, "view")[0]
check(abs(view["frameScale"][0] - 1) < 1e-6 and abs(view["frameScale"][1] - 0.75) < 1e-5,
      "frame scales of 4:3 under a 16:9 lock: %s" % view["frameScale"])
fov = 2 * math.degrees(math.atan(math.tan(math.radians(22.5)) * (16 / 9) / (4 / 3)))
r = subprocess.run([KVTOOL, "render", "scene", SCENE, "--material", "Grey=" + GREY, "--size", "320x240",
                    "--set", "accumulationCount=1", "--set", "fieldOfView=%r" % fov, "--post", EMPTY,
                    "--look-at", ",".join("%r" % v for v in eye + target), "-o", ref],
                   capture_output=True, text=True, timeout=300)
snap, want = png("lock.png"), png("ref.png")
x, y, w, h = view["rect"]
got = snap[y:y + h, x:x + w]
free = ~strip_mask(values(out, "quad"), snap.shape[0], view["rect"])


def srgb(c):
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(c, 1 / 2.4) - 0.055)


def linear(c):
    return np.where(c <= 0.04045, c / 12.92, np.power((c + 0.055) / 1.055, 2.4))


dark = np.round(srgb(linear(want / 255.0) * (1 - OPACITY)) * 255)
band = np.zeros((h, w), bool)
band[:29] = band[-29:] = True
inner = np.zeros((h, w), bool)
inner[31:-31] = True
in_band = (np.abs(got - dark).max(axis=2) <= 2)[band & free]
in_frame = (np.abs(got - want).max(axis=2) <= 1)[inner & free]
check(in_band.mean() >= 0.99, "the mask's bands darken to %.1f: %.4f of pixels" % (OPACITY, in_band.mean()))
check(in_frame.mean() >= 0.999, "inside the mask the frame is untouched: %.4f" % in_frame.mean())
for row in (29, h - 31):
    line = got[row:row + 2][:, free[row]]
    check(line.max() > 0 and np.ptp(line[..., :3], axis=-1).max() <= 2,
          "a grey line on the band's inner edge near row %d" % row)
for lock in (1, 0):
    out = gui("aspect_equal", "\n".join([
        "scenecmd set \"Main Camera\" safeFrame %d" % lock, "viewports vps size 320 180", "show vps",
        "viewopt viewport1 antiAliasing 0", "snapshot vps eq_%d.png" % lock, "print view viewport1"]))
    check(values(out, "view")[0]["frameScale"] == [1, 1], "frame scales at equal aspect")
check(np.array_equal(png("eq_1.png"), png("eq_0.png")), "a lock at equal aspect draws no mask")

# ---- Cameras, keys, progress ----
out = gui("cameras", "\n".join([
    "viewports vps size 160 120", "show vps", "focus vps", "draw 1", "print camera viewport1", "print undo",
    # Alt one pass before W; W held 59 passes (0.983 s) of which 0.25 s - 1 pass go to the delay.
    "keydown Alt", "keydown W", "pass 11", "print camera viewport1", "pass 47", "keyup W",
    "print camera viewport1", "keydown Q", "pass 29", "keyup Q", "keyup Alt", "print camera viewport1",
    "print undo",
    "rendersetting rtEnable 1", "rendersetting acmCount 100", "draw 48", "snapshot vps progress.png",
    "print quad viewport1.progress", "viewopt viewport1 viewMode 4", "snapshot vps hidden.png",
    "viewopt viewport1 viewMode 0", "rendersetting rtEnable 0",
    "lookthrough viewport1 Sun", "draw 1", "print camera viewport1", "scenecmd set Sun locked 1",
    "print camera viewport1", "scenecmd add CAMO Cam2", "viewcamera viewport1 Cam2", "draw 1",
    "print camera viewport1", "scenecmd delete Cam2", "draw 1", "print camera viewport1"]))
cams = values(out, "camera")
first = cams[0]
check(first["name"] == "Main Camera" and not first["temporary"] and not first["axisView"],
      "a new viewport views the main camera: %s" % first)
start = np.array(first["world"][12:15])
short, held, up = (np.array(c["world"][12:15]) for c in cams[1:4])
check(np.allclose(short, start), "Alt+W for 0.2 s moves nothing: %s" % short)
want_move = 0.75 * MOVE_SCALE
check(abs((start - held)[2] - want_move) <= MOVE_SCALE / 60 + 1e-4 and np.allclose((start - held)[:2], 0, atol=1e-5),
      "Alt+W held 1 s moves %r along -Z, want %r" % ((start - held)[2], want_move))
check(abs((up - held)[1] - 0.5 * MOVE_SCALE) <= MOVE_SCALE / 60 + 1e-4 and abs((up - held)[2]) < 1e-5,
      "Alt+Q moves along +Y: %s" % (up - held))
undo = values(out, "undo")
check(undo[0] == [] and undo[1] and set(undo[1]) == {"Move Main Camera"}, "undo steps: %s" % undo)
# Progress: 49 accumulated samples of 100 fill half the 100-pixel control.
quad = values(out, "quad")[0]
for name, shown in (("progress.png", True), ("hidden.png", False)):
    image = png(name)
    l, b, r, t = quad
    row = image[image.shape[0] - 1 - int((b + t) / 2), int(l):int(r)]
    green = np.where((np.abs(row - ACCENT).max(axis=1) <= 2))[0]
    if shown:
        check(len(green) > 0 and green.max() == 49, "the bar after 49 samples ends at column %s" %
              (green.max() if len(green) else None))
    else:
        check(len(green) == 0, "the bar is hidden in view kind 4")
through, locked, cam2, fallback = cams[4:8]
check(through["name"] == "Sun" and through["temporary"] and through["lookThrough"] == "Sun"
      and not through["axisView"] and not through["locked"], "looking through the light: %s" % through)
check(locked["locked"], "a locked light locks the view")
check(cam2["name"] == "Cam2" and fallback["name"] == "Main Camera", "deleting the viewed camera: %s" % fallback["name"])

# A viewport narrower than its progress overlay and margin keeps the bar inside itself: the
# right view of a split is narrowed to 67 units, the left one shows another view kind (no bar).
out = gui("narrowbar", "\n".join([
    "viewports vps size 400 200", "show vps", "pass 2", "click viewport1.layout", "move \"menu:Split Vertical\"", "click",
    "pass", "move vps -1 -3", "press", "move vps 50 -3", "move vps 130 -3", "release", "pass",
    "viewopt viewport1 viewMode 4", "rendersetting rtEnable 1", "rendersetting acmCount 100", "draw 60",
    "snapshot vps narrowbar.png", "print view viewport2", "print quad viewport2.progress"]))
x, y, w, h = values(out, "view")[0]["rect"]
l, b, r, t = values(out, "quad")[0]
image = png("narrowbar.png")
row = image[image.shape[0] - 1 - int((b + t) / 2)]
green = np.where(np.abs(row - ACCENT).max(axis=1) <= 2)[0]
check(l < x and len(green) > 0 and green.min() >= x, "the narrow view's bar from column %s, the view from %d" %
      (green.min() if len(green) else None, x))

# ---- The current tool in a viewport ----
out = gui("tool", "\n".join([
    "viewports vps size 160 120", "show vps", "draw 1", "tool TEST", "testaccept 1", "print log",
    # Below the strip's lists, which cover the centre of a viewport this small.
    "move viewport1 0 -30", "draw 1", "print log", "press", "move viewport1 10 -25", "move viewport1 20 -25",
    "release", "move viewport1 -10 -30", "print log", "print tool", "print cursor", "move 390 290", "pass",
    "print cursor",
    "select A,C", "print selection", "select none", "print selection"]))
logs = values(out, "log")
entered = logs[1].split(",")
check("tool.hoverEnter" in entered and "tool.drawSceneUI" in entered and "tool.animate" in entered,
      "entering and drawing: %s" % logs[1])
calls = [c for c in logs[2].split(",") if c in ("tool.mouseDown", "tool.mouseDrag", "tool.mouseUp", "tool.mouseMove")]
check(calls[:4] == ["tool.mouseDown", "tool.mouseDrag", "tool.mouseDrag", "tool.mouseUp"] and calls[4:] == ["tool.mouseMove"],
      "press, drags and release go to the tool: %s" % calls)
# The viewport pushes the tool's cursor while the pointer is inside and pops it on leaving.
depths = [c["depth"] for c in values(out, "cursor")]
check(depths == [1, 0], "cursor stack depth inside and after leaving the viewport: %s" % depths)
sel = values(out, "selection")
check(sel == [["A", "C"], []], "selection: %s" % sel)

# ---- The control strip stays inside low viewports ----
# About 100 units high, the buttons that stack down the right edge below the wrapped lists run
# out of room: they go on along the row instead. No control leaves the viewport or covers another.
BUTTONS = ["camera", "cameralist", "viewmode", "options", "layout", "maximize", "undock"]
for width, height in ((140, 100), (160, 100), (200, 100), (400, 100), (140, 300)):
    out = gui("strip%dx%d" % (width, height), "viewports vps size %d %d\nshow vps\npass\nprint quad viewport1\n%s"
              % (width, height, "\n".join("print quad viewport1.%s" % part for part in BUTTONS)))
    quads = values(out, "quad")
    view, parts = quads[0], dict(zip(BUTTONS, quads[1:]))
    outside = [n for n, (l, b, r, t) in parts.items() if l < view[0] or b < view[1] or r > view[2] or t > view[3] + 1]
    check(not outside, "%d x %d: outside the viewport %s: %s" % (width, height, view, {n: parts[n] for n in outside}))
    overlaps = [(a, b) for i, a in enumerate(BUTTONS) for b in BUTTONS[i + 1:]
                if min(parts[a][2], parts[b][2]) > max(parts[a][0], parts[b][0]) and
                min(parts[a][3], parts[b][3]) > max(parts[a][1], parts[b][1])]
    check(not overlaps, "%d x %d: overlapping %s" % (width, height, overlaps))

if RUN.failures:
    raise SystemExit("%d failure(s); frames in %s" % (len(RUN.failures), TMP))
print("ok")

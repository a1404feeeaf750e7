"""kvtool gui run: the colour sampler on the headless desktop. Screen samples from a scripted
screen over two monitors (the second above the first, at scale 2), a point outside every
monitor, starting twice and stopping when idle; the input frame under the cursor with the hand
cursor, one pick per press and release, Escape with and without Ctrl, a menu hiding the loupe;
and the loupe's ring: one label over the full turn with its text at the top, sector colours at
the mid radius (colour channels as stored, data channels as the grey of their value), short
names and two-letter codes.

Usage: check_sampler_run.py KVTOOL"""
import atexit
import shutil
import math
import os
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
F = np.float32


def srgb_to_linear(x):
    x = F(x)
    return float(x * F(0.07739938)) if x <= F(0.04045) else ((float(x) + 0.055) / 1.055) ** 2.4


def linear_to_srgb(x):
    return x * 12.92 if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055


def close(a, b, tol=1e-6):
    return len(a) == len(b) and all(abs(x - y) <= tol for x, y in zip(a, b))


folder = tempfile.mkdtemp()
atexit.register(shutil.rmtree, folder, ignore_errors=True)
rng = np.random.default_rng(82)
screen = rng.integers(0, 256, size=(800, 800, 3)).astype(np.uint8)  # rows from the top
Image.fromarray(screen).save(f"{folder}/screen.png")


def screen_linear(x, y):
    return [srgb_to_linear(F(v) / F(255)) for v in screen[y, x]] + [1.0]


# ---- screen samples, two monitors, refusals ----
p = c.script(f"""monitor 0 400 800 400
monitor 100 0 600 400 scale 2
main 300 150 at 50 450
screen {folder}/screen.png
sampler start mode 2 channel -1
moves 150 100
print sampler
moves 699 399
print sampler
print logged
sampler start
print logged
moves 900 900
print sampler
sampler stop
print logged
sampler stop
print logged
print sampler
""", "screen")
s = p.get("sampler", [])
c.check(p.get("sampler", [None])[0] is True, "start: %r" % s[:1])
states = [v for v in s if isinstance(v, dict)]
if len(states) == 4:
    first, corner, outside, stopped = states
    want = screen_linear(150, 100)
    c.check([x["channel"] for x in first["slots"]] == [2] and close(first["slots"][0]["color"], want),
            "monitor 2 at (150, 100) reads its pixel (50, 100) into channel 2: %r, wanted %r" % (first["slots"], want))
    c.check(first["source"] == {"kind": 2, "channels": 4} and first["screenshots"] == 2 and first["mode"] == 2,
            "screen source, two shots: %r" % first)
    c.check(first["frame"] == {"shown": True, "x": 100, "y": 50} and first["cursor"] == 3,
            "the input frame at the cursor minus 25 x 2, the hand cursor: %r" % first)
    c.check(first["loupe"]["visible"] and not first["loupe"]["drawable"], "mode 2 draws no loupe: %r" % first["loupe"])
    c.check(close(corner["slots"][0]["color"], screen_linear(699, 399)), "the last pixel of monitor 2: %r" % corner)
    c.check(close(outside["slots"][0]["color"], [0, 0, 0, 1]) and outside["frame"]["x"] == 875,
            "outside every monitor: black, the frame unscaled at the cursor: %r" % outside)
    c.check(not stopped["running"] and stopped["loupe"] is None and stopped["frame"] is None and
            stopped["screenshots"] == 0 and stopped["cursor"] == 0, "stopped: %r" % stopped)
else:
    c.check(False, "sampler prints: %r" % s)
c.check(s.count(False) == 2, "the second start and the second stop answer false: %r" % s)
logged = [line for entry in p.get("logged", []) for line in entry]
c.check("ColorSampler::spawnActive - already active (check waitingForInput first)" in logged,
        "the second start's warning: %r" % logged[-6:])
c.check("ColorSampler::stopColorSampler - !active" in logged, "stopping when idle: %r" % logged[-6:])
c.check(not any("getScreenshot" in line for line in logged), "captures from the scripted screen: %r" % logged)

# ---- a monitor added during a run is sampled after the next capture (a pick): the monitor
# list was read once at the start, so its pixels stayed black ----
p = c.script(f"""monitor 0 0 400 800
main 300 150 at 10 10
screen {folder}/screen.png
sampler start mode 2
moves 600 300
print sampler
monitor 400 0 400 800
press
release
moves 601 300
print sampler
""", "monitor added")
states = [v for v in p.get("sampler", []) if isinstance(v, dict)]
if len(states) == 2:
    before, after = states
    c.check(close(before["slots"][0]["color"], [0, 0, 0, 1]) and before["screenshots"] == 1,
            "before the monitor is added: black, one shot: %r" % before)
    c.check(after["screenshots"] == 2 and close(after["slots"][0]["color"], screen_linear(601, 300)),
            "the added monitor's pixel (201, 300) after a pick: %r, wanted %r" % (after, screen_linear(601, 300)))
else:
    c.check(False, "monitor added prints: %r" % states)

# ---- a channel outside 0..23 is taken as Albedo ----
p = c.script(f"""main 300 150
screen {folder}/screen.png
sampler start mode 2 channel 40 target -7
moves 20 30
print sampler
sampler channel 99
print logged
""", "channels")
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
c.check(s and [x["channel"] for x in s[0]["slots"]] == [2], "channel 40 samples into 2: %r" % s)
logged = [line for entry in p.get("logged", []) for line in entry]
c.check(sum("out of range" in line for line in logged) == 3, "three warnings: %r" % logged[-4:])

# ---- the input frame ----
p = c.script(f"""monitor 0 0 800 600 scale 2
main 300 200 at 10 10
screen {folder}/screen.png
sampler start mode 2
moves 300 300
press
release
print log
keydown Ctrl
keydown Escape
keyup Escape
keyup Ctrl
print log
print sampler
keydown Escape
keyup Escape
print log
print sampler
""", "frame")
c.check(p.get("log") == [["sampler.changed", "sampler.picked"], [], ["sampler.cancelled"]],
        "press and release pick once, Escape with Ctrl does not cancel, alone it does: %r" % p.get("log"))
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
c.check(len(s) == 2 and s[0]["running"] and not s[1]["running"], "running until Escape: %r" % s)

# Alt held hides the loupe and parks the frame (the viewport's own Alt navigation takes the
# mouse); its release brings both back.
p = c.script(f"""monitor 0 0 800 600
main 300 200 at 10 10
screen {folder}/screen.png
sampler start mode 2
moves 300 300
focus main
pass
keydown Alt
print sampler
keyup Alt
print sampler
""", "alt")
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
c.check(len(s) == 2 and s[0]["loupe"]["suppressed"] and not s[0]["loupe"]["visible"] and not s[0]["frame"]["shown"]
        and not s[1]["loupe"]["suppressed"] and s[1]["loupe"]["visible"] and s[1]["frame"]["shown"],
        "Alt down suppresses the loupe, its release ends it: %r" % s)

p = c.script("""main 800 600 title
menu File New Open=Ctrl+O
pass
move menubar:File
press
release
pass
sampler start mode 2
moves 400 400
print sampler
""", "menu")
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
c.check(s and not s[0]["loupe"]["visible"] and s[0]["cursor"] == 0 and not s[0]["frame"]["shown"],
        "an open menu hides the loupe, parks the frame and keeps the arrow: %r" % s)

def frames_show_the_screen(script, snapshots, size, what):
    """Runs the gui script, whose "print sampler" lines and input-frame snapshots pair with
    SNAPSHOTS (file name, the screen then), and checks that each frame's picture equals the
    screen at its place."""
    result = subprocess.run([KVTOOL, "gui", "run", f"{folder}/{script}", "--out", folder], capture_output=True, text=True)
    c.check(result.returncode == 0, "%s: %s" % (script, result.stderr[-300:]))
    states = [json.loads(line.partition("=")[2]) for line in result.stdout.splitlines() if line.startswith("sampler={")]
    for state, (name, shown_screen) in zip(states, snapshots):
        x, y = state["frame"]["x"], state["frame"]["y"]
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            c.check(False, "%s: no snapshot of the input frame: %s" % (what, name))
            continue
        shown = np.asarray(Image.open(path).convert("RGB")).astype(int)
        beneath = shown_screen[y:y + size, x:x + size].astype(int)
        c.check(shown.shape == beneath.shape and np.abs(shown - beneath).max() == 0,
                "%s: the input frame at (%d, %d) shows the screen beneath it (%s): worst %s" %
                (what, x, y, name, np.abs(shown - beneath).max() if shown.shape == beneath.shape else shown.shape))


# The input frame shows the captured screen beneath it, so it hides nothing under the cursor
# (drawing nothing, it showed a black square there, which a capture after a press then read as
# the colour under the cursor): its picture equals the screen at its place, under the cursor and
# parked, at scale 1 and 2.
import json  # noqa: E402
import subprocess  # noqa: E402
for scale in (1, 2):
    with open(f"{folder}/frame.kvs", "w") as f:
        f.write(f"""monitor 0 0 800 800 scale {scale}
main 300 200 at 10 10
screen {folder}/screen.png
sampler start mode 2
moves 400 300
pass 2
print sampler
snapshot colorsampleroverlay under.png
press
release
moves 407 303
pass 2
print sampler
snapshot colorsampleroverlay moved.png
""")
    frames_show_the_screen("frame.kvs", (("under.png", screen), ("moved.png", screen)), 50 * scale, "scale %d" % scale)

# ---- sampling the surface (mode 0), a pick captures the screen again: the input frame then
# shows the screen beneath it as it is now, not as it was when the run started ----
Image.fromarray(255 - screen).save(f"{folder}/changed.png")
with open(f"{folder}/surface.kvs", "w") as f:
    f.write(f"""monitor 0 0 800 800
main 600 400 at 0 0
viewports vp size 300 300
show vp
pass
screen {folder}/screen.png
sampler start mode 0
moves 200 150
pass 2
print sampler
snapshot colorsampleroverlay before.png
screen {folder}/changed.png
press
release
moves 201 150
pass 2
print sampler
snapshot colorsampleroverlay after.png
""")
frames_show_the_screen("surface.kvs", (("before.png", screen), ("after.png", 255 - screen)), 50, "mode 0")

# ---- over a scene viewport: mode 1 samples the screen there only, mode 0 the surface ----
p = c.script(f"""main 600 400 at 0 0
viewports vp size 300 300
show vp
pass
screen {folder}/screen.png
sampler start mode 1
moves 200 150
print sampler
moves 590 390
print sampler
sampler mode 0
moves 200 160
print sampler
""", "viewport")
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
if len(s) == 3:
    over, off, surface = s
    c.check(close(over["slots"][0]["color"], screen_linear(200, 150)) and over["loupe"]["drawable"] and
            over["cursor"] == 2 and over["frame"]["shown"], "mode 1 over the viewport: %r" % over)
    c.check(not off["loupe"]["visible"] and off["cursor"] == 0 and off["frame"] == {"shown": False, "x": 1065, "y": 865},
            "mode 1 off the viewport: no loupe, the arrow, the frame parked 500 px away: %r" % off)
    c.check(surface["slots"] == [] and surface["source"] == {"kind": 3, "channels": 0xffffff & ~2},
            "mode 0 with nothing under the cursor samples nothing, never Normal: %r" % surface)
else:
    c.check(False, "viewport prints: %r" % s)

# ---- the wheel over the texture canvas while sampling zooms it about the cursor, as its own
# wheel does without a run (the second move brings the input frame under the cursor) ----
with open(f"{folder}/quad.obj", "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
with open(f"{folder}/quad.txt", "w") as f:
    f.write(f"new\nmesh Quad {folder}/quad.obj\n")
CANVAS = f"main 500 400\npaint {folder}/quad.txt 64\ncanvas cv size 300 300\nshow cv\ndraw\n"
zooms = []
for start in ("sampler start mode 0\n", ""):
    p = c.script(CANVAS + start + "moves 230 190\npass\nmoves 231 190\nprint hover\nwheel 2\npass\n"
                 "print canvas canvas1\n", "canvas wheel")
    zooms.append((p.get("hover"), [(v["zoom"], v["pan"]) for v in p.get("canvas", []) if isinstance(v, dict)]))
sampled, plain = zooms
c.check(sampled[0] == ["colorsampleroverlay"] and len(sampled[1]) == 1 and abs(sampled[1][0][0] - 1.01 ** 2) < 1e-5
        and sampled[1] == plain[1], "the wheel zooms the canvas by 1.01^2 about the cursor while sampling: %r" % zooms)

# ---- a picker takes the pick: its field's colour becomes the screen pixel ----
p = c.script(f"""monitor 0 0 1600 900
main 600 400 at 0 0
add colorpicker cp
screen {folder}/screen.png
sampler stop
click cp
print sampler
sampler mode 2
moves 790 780
press
release
print pickerstate
print log
""", "picker")
s = [v for v in p.get("sampler", []) if isinstance(v, dict)]
c.check(s and s[0]["running"] and s[0]["mode"] == 1, "the picker starts a run in its default mode: %r" % s)
state = p.get("pickerstate", [{}])[0]
fields = state.get("fields", {}) if isinstance(state, dict) else {}
c.check([fields.get(k) for k in "RGB"] == [int(v) for v in screen[780, 790]],
        "the picker shows the picked pixel %r: %r" % (screen[780, 790].tolist(), fields))
c.check(p.get("log") == [["cp.click", "cp.change"]], "one change of the field: %r" % p.get("log"))

# ---- the light-colour shortcut: P with one light selected opens the scene window's light colour ----
LIGHT = """main 600 400
window scene
panel scene
add drawer d Light
add colorpicker Color
end
show scene
scenecmd add LITO Sun
scenecmd add LITO Moon
sampler stop
focus main
pass
"""
p = c.script(LIGHT + "select Sun,Moon\nkey P\nprint pickerstate\nselect Sun\nkey P\nprint pickerstate\n", "light")
states = p.get("pickerstate", [])
c.check(len(states) == 2 and states[0].get("active") is None and states[1].get("active") == "Color",
        "P opens the light's colour only with exactly one light selected: %r" %
        [st.get("active") if isinstance(st, dict) else st for st in states])

# ---- the loupe ----
ONE = (2, (0.8, 0.2, 0.1))
FIVE = [(2, (0.8, 0.2, 0.1)), (3, (0.1, 0.6, 0.2)), (5, (0.5, 0.5, 0.5)), (6, (0.9, 0.3, 0.1)), (9, (0.2, 0.3, 0.9))]
NAMES = {0: "Mask", 1: "Normal", 2: "Albedo", 3: "Specular", 4: "Gloss", 5: "Roughness", 6: "Metalness",
         7: "Ambient Occlusion", 8: "Cavity", 9: "Transparency"}
NINE = [(i, (0.1 * i, 0.9 - 0.1 * i, 0.5)) for i in range(9)]
STORED = {2, 3, 11, 13, 14, 17, 18, 20}


def spec(entries):
    return ",".join("%d:%g:%g:%g" % (ch, *rgb) for ch, rgb in entries)


import subprocess  # noqa: E402
script = os.path.join(folder, "loupe.kvs")
with open(script, "w") as f:
    f.write("loupe one.png %s\nloupe five.png %s\nloupe nine.png %s\nloupe blank.png 12:1:1:1\n" % (
        spec([ONE]), spec(FIVE), spec(NINE)))
result = subprocess.run([KVTOOL, "gui", "run", script, "--out", folder], capture_output=True, text=True)
c.check(result.returncode == 0, "loupe script: %s" % result.stderr[-300:])


def load(name):
    return np.asarray(Image.open(f"{folder}/{name}").convert("RGBA")).astype(np.float64)


def at(image, fraction, radius):
    # GUI y up: fraction f is the angle -2 pi f from +x; PNG rows from the top.
    angle = -2 * math.pi * fraction
    x = 90 + radius * math.cos(angle)
    y = 90 + radius * math.sin(angle)
    return image[int(round(179 - y + 0.5)) - 1 + 0, int(x)]


def expected(channel, rgb):
    colour = list(rgb) if channel in STORED else [srgb_to_linear(v) for v in rgb]
    return [255 * linear_to_srgb(v) for v in colour]


if result.returncode == 0:
    one = load("one.png")
    mid = 79.0  # (352 + 280) / 2 / 4
    # One label: the full turn without gap, sampled all around away from the text at the top.
    bad = []
    for i in range(40):
        f = 0.25 + i * 0.0125 - 0.25
        if abs(((f - 0.75 + 0.5) % 1.0) - 0.5) < 0.1:
            continue
        px = at(one, f, mid)
        if max(abs(px[k] - expected(*ONE)[k]) for k in range(3)) > 3 or px[3] < 250:
            bad.append((round(f, 4), px.tolist()))
    c.check(not bad, "one label covers the whole ring: %r" % bad[:4])
    # Its text is centred on fraction 0.75 (the top): the light text pixels around the top of
    # the ring are symmetric about the vertical through the centre.
    band = one[0:40, :, :3]
    text = (band.min(axis=2) > 200) & (band.max(axis=2) > 200)
    cols = np.nonzero(text.any(axis=0))[0]
    c.check(len(cols) > 10 and abs((cols.min() + cols.max()) / 2 - 89.5) <= 2.5,
            "the label is centred at the top: columns %r..%r" % (cols.min() if len(cols) else None,
                                                                cols.max() if len(cols) else None))
    for name, entries in (("five.png", FIVE), ("nine.png", NINE)):
        image = load(name)
        order = sorted(entries, key=lambda e: NAMES[e[0]])
        count = len(order)
        s_ = 1.0 / count
        for k, (ch, rgb) in enumerate(order):
            f0 = (k / count + 0.75 - s_ / 2) % 1.0
            for t in (0.12, 0.85):  # away from the text in the middle and from the gap at the end
                px = at(image, f0 + t * s_, mid)
                want = expected(ch, rgb)
                c.check(max(abs(px[i] - want[i]) for i in range(3)) <= 3,
                        "%s: sector %d (channel %d) at %g: %r, wanted %r" % (name, k, ch, t, px.tolist(), want))
        # Between two sectors: the 8-unit gap (about 2 pixels here) shows the background ring.
        f1 = (1 / count + 0.75 - s_ / 2) % 1.0
        grey = 255 * linear_to_srgb(0.148 ** 2.2)
        nearest = min(sum(abs(at(image, f1 - d / (2 * math.pi * mid), mid)[i] - grey) for i in range(3))
                      for d in np.linspace(0.0, 4.0, 9))
        c.check(nearest <= 30, "%s: no gap before sector 1 (%g from the background)" % (name, nearest))
    # With a picker on a data channel (Roughness): its sample channel alone, in grey mode (the
    # mean of the channel's values as greys); its sample slot empty draws nothing.
    script = os.path.join(folder, "grey.kvs")
    with open(script, "w") as f:
        f.write("main 600 400\nadd colorpicker cp channel 5\nsampler stop\nclick cp\n"
                "loupe grey.png 5:0.2:0.4:0.9,2:1:0:0\nloupe empty.png 2:1:0:0\n")
    result = subprocess.run([KVTOOL, "gui", "run", script, "--out", folder], capture_output=True, text=True)
    c.check(result.returncode == 0, "grey loupe script: %s" % result.stderr[-300:])
    if result.returncode == 0:
        grey_image = load("grey.png")
        mean = sum(srgb_to_linear(v) for v in (0.2, 0.4, 0.9)) / 3
        want = 255 * linear_to_srgb(mean)
        px = at(grey_image, 0.25, mid)
        c.check(all(abs(px[i] - want) <= 3 for i in range(3)), "grey mode: %r, wanted %g" % (px.tolist(), want))
        c.check(load("empty.png")[..., 3].max() == 0, "an empty sample slot of the picker draws no loupe")
    blank = load("blank.png")
    c.check(blank[..., 3].max() > 0, "a data channel of white is drawn")


sys.exit(c.finish())

#!/usr/bin/python3
"""Plugins rendering, baking, choosing the viewport camera and driving the timeline through the
orvo module, against kvtool's own render and bake of the same saved scene.

- renderCamera: a 64 x 48 PNG whose mean matches `kvtool render final`; the overrides last one
  call (the scene saved before and after reads the same bytes); an unknown pass name warns
  (NameError category) and renders Full Quality; a relative path with an extension lands in the
  still output folder; a missing folder, a size beyond the device and no camera raise;
- renderImages / renderVideos with their overrides; setCamera's refusals;
- bakeAll writes the maps `kvtool bake run` writes, byte for byte; None without bakers;
- orvo.Timeline: rounding, the range rules, resample and its refusals, NaN, construction.

Each case writes a script into a fresh folder, runs `kelvane -headless SCRIPT` and reads the
lines "R=<json>" it printed.

Usage: check_render_timeline.py KELVANE KVTOOL"""
import glob
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import read_blocks  # noqa: E402
import headlessrun
from headlessrun import SCRIPT_HELPERS, check, problems, run_script

headlessrun.echo = True


PRELUDE = "import orvo, json, os, math, time, warnings\n" + SCRIPT_HELPERS + """\
"""


def environment(folder):
    return headlessrun.environment(folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))


def run(kelvane, folder, name, body, timeout=240):
    results, p = run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\n" % folder + body, timeout=timeout,
                            env=environment(folder))
    return results, p.stdout


def kvtool(tool, folder, *args):
    p = subprocess.run([tool, *args], env=environment(folder), cwd=folder, capture_output=True, text=True, timeout=300)
    check(p.returncode == 0, f"kvtool {' '.join(args)}: exit {p.returncode} {p.stdout[-800:]} {p.stderr[-800:]}")
    return p


def write_pfm(path, image):
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (image.shape[1], image.shape[0]))
        f.write(np.ascontiguousarray(image, "<f4").tobytes())


PLANE = ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
         "usemtl Plane\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")


def make_scene(tool, folder):
    """A plane under a sky that varies across the view, saved as scene.qxscene."""
    sky = np.zeros((64, 128, 3), np.float32)
    sky[..., 0] = 0.3
    sky[..., 1] = np.linspace(0.0, 1.0, 128)[None, :]
    sky[..., 2] = 0.6
    write_pfm(os.path.join(folder, "sky.pfm"), sky)
    with open(os.path.join(folder, "plane.obj"), "w") as f:
        f.write(PLANE)
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("new\nset Scene uscene 2\nmesh P plane.obj\ncall importImage Sky sky.pfm\nset Sky mode 1\n"
                "save scene.qxscene\n")
    kvtool(tool, folder, "scene", "run", os.path.join(folder, "make.txt"))
    return os.path.join(folder, "scene.qxscene")


def mean_of(path):
    return np.asarray(Image.open(path).convert("RGB"), np.float64).mean()


def case_render(kelvane, tool, folder):
    # The render object's output folder is the desktop, when there is one.
    desktop = os.path.join(folder, "Desktop")
    os.makedirs(desktop, exist_ok=True)
    scene = make_scene(tool, folder)
    kvtool(tool, folder, "render", "final", scene, "-o", os.path.join(folder, "kv.png"), "--size", "64x48",
           "--samples", "4")
    res, log = run(kelvane, folder, "render.py", """orvo.loadScene('scene.qxscene')
# The first render settles the render object's lists; the saves around the second compare the rest.
orvo.renderCamera(width=8, height=8, sampling=1)
orvo.saveScene('before.qxscene')
img = orvo.renderCamera('py.png', 64, 48, 4, camera='Main Camera')
orvo.saveScene('after.qxscene')
img.writeOut(os.path.abspath('returned.png'))
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter('always')
    orvo.renderCamera(os.path.abspath('wrongcase.png'), 64, 48, 1, viewportPass='normals')
out([[w.category.__name__, str(w.message)] for w in caught])
orvo.renderCamera(os.path.abspath('normals.png'), 64, 48, 1, viewportPass='Normals')
orvo.renderCamera(os.path.abspath('full.png'), 64, 48, 1)
# Into memory: nothing is written; a relative name with an extension lands in the output folder.
listing = sorted(os.listdir('.'))
mem = orvo.renderCamera(width=16, height=8, sampling=1)
out([mem is not None, sorted(os.listdir('.')) == listing])
orvo.renderCamera('relative.png', 16, 8, 1)
start = time.time()
out([error(lambda: orvo.renderCamera(width=70000)), time.time() - start < 10, error(lambda: orvo.renderCamera('big.png', 20, 70000, 1)),
     error(lambda: orvo.renderCamera(os.path.abspath('missing/x.png'), 16, 8, 1)),
     error(lambda: orvo.renderCamera(width='wide'))])
orvo.saveScene('after2.qxscene')
# A second camera looking at the plane from aside: after setCamera, a render without a camera name
# goes through it.
main = orvo.renderCamera(os.path.abspath('main.png'), 32, 24, 1)
c = orvo.CameraObject()
c.name = 'Side'
c.position = [3.0, 0.5, 1.0]
named = orvo.renderCamera(os.path.abspath('named.png'), 32, 24, 1, camera='Side')
out([orvo.setCamera(c), error(lambda: orvo.setCamera(orvo.getAllObjects()[0])), error(lambda: orvo.setCamera())])
active = orvo.renderCamera(os.path.abspath('active.png'), 32, 24, 1)
c.destroy()
out([error(lambda: orvo.setCamera(c))])
# A name no object bears and the name of an object that is not a camera still render.
out([orvo.renderCamera(width=8, height=8, sampling=1, camera=n) is not None for n in ('Nobody', 'P', 'Render')])
# A motion-blurred still leaves the scene at its frame: a turntable at 90 degrees a second stays
# at 90 degrees on frame 30, not at the shutter's last instant (126 degrees).
tt = orvo.PyTurntableObject()
tt.spinRate = 90
cam = orvo.findObject('Main Camera')
lens = cam.lens
lens.motionBlurEnable, lens.motionBlurShutterSpeed, lens.motionBlurSamples = True, 0.5, 4
cam.lens = lens
t = orvo.getTimeline()
t.currentFrame = 30
before = [t.getTime(), round(tt.rotation[1], 3)]
orvo.renderCamera(width=8, height=8, sampling=4)
out([before, [t.getTime(), round(tt.rotation[1], 3)]])
""")
    check(len(res) == 7, f"render: {res}")
    if len(res) != 7:
        return
    check(res[6] == [[1.0, 90.0], [1.0, 90.0]], f"the pose after a motion-blurred still: {res[6]}")
    # A relative name with an extension lands in the still output folder.
    py, kv = os.path.join(desktop, "py.png"), os.path.join(folder, "kv.png")
    if os.path.exists(py) and os.path.exists(kv):
        check(Image.open(py).size == (64, 48), f"renderCamera size {Image.open(py).size}")
        print(f"means: renderCamera {mean_of(py):.2f}, kvtool render final {mean_of(kv):.2f}")
        check(abs(mean_of(py) - mean_of(kv)) <= 3, f"renderCamera mean {mean_of(py)} against kvtool {mean_of(kv)}")
        check(Image.open(os.path.join(folder, "returned.png")).size == (64, 48), "the returned image's size")
    else:
        check(False, f"renderCamera wrote nothing: {sorted(os.listdir(folder))}")
    with open(os.path.join(folder, "before.qxscene"), "rb") as a, open(os.path.join(folder, "after.qxscene"), "rb") as b:
        check(a.read() == b.read(), "the still options changed across renderCamera")
    with open(os.path.join(folder, "before.qxscene"), "rb") as a, open(os.path.join(folder, "after2.qxscene"), "rb") as b:
        check(a.read() == b.read(), "the still options changed across failed renders")
    text = "Viewport [normals] renderpass not found, using [Full Quality] instead."
    check(res[0] == [["NameError", text]], f"wrong-case pass warning: {res[0]}")
    check(text in log, "the pass warning is not in the log")
    wrong, full, normals = (mean_of(os.path.join(folder, n + ".png")) for n in ("wrongcase", "full", "normals"))
    check(abs(wrong - full) <= 1 and abs(normals - full) > 3, f"passes: wrong case {wrong}, full {full}, normals {normals}")
    check(res[1] == [True, True], f"render into memory: {res[1]}")
    check(os.path.exists(os.path.join(desktop, "relative.png")), f"relative path: {sorted(os.listdir(desktop))}")
    check(not os.path.exists(os.path.join(folder, "py.png")), "a relative path was placed in the working folder")
    failed = ["RuntimeError", "Failed to render image."]
    check(res[2][:4] == [failed, True, failed, failed] and res[2][4][0] == "TypeError", f"refused renders: {res[2]}")
    check(not os.path.exists(os.path.join(folder, "big.png")) and not os.path.exists(os.path.join(folder, "missing")),
          "a refused render wrote something")
    check("cannot render 70000x" in log, "the refused size is not in the log")
    check(res[3][0] is None and res[3][1][0] == "TypeError" and res[3][2][0] == "TypeError", f"setCamera: {res[3]}")
    check(res[4] == [["ReferenceError", "The Scene Object doesn't exist anymore"]], f"setCamera gone: {res[4]}")
    main, named, active = (mean_of(os.path.join(folder, n + ".png")) for n in ("main", "named", "active"))
    print(f"means: main {main:.1f} named {named:.1f} active {active:.1f}")
    check(abs(named - active) <= 1 and abs(named - main) > 2, f"setCamera: main {main}, named {named}, active {active}")
    check(res[5] == [True, True, True], f"camera names: {res[5]}")


def case_render_all(kelvane, tool, folder):
    # The render object's output folder is the desktop, when there is one.
    desktop = os.path.join(folder, "Desktop")
    os.makedirs(desktop, exist_ok=True)
    scene = make_scene(tool, folder)
    res, log = run(kelvane, folder, "renderall.py", """orvo.loadScene(%r)
orvo.renderCamera(width=8, height=8, sampling=1)
orvo.getTimeline().totalFrames = 3
orvo.saveScene('before.qxscene')
out([orvo.renderImages(24, 16, 1), orvo.renderVideos(20, 12, 1, 90, False)])
orvo.saveScene('after.qxscene')
out([error(lambda: orvo.renderImages(width=70000)), error(lambda: orvo.renderVideos(1, 2, 3, 4, 5, 6)),
     error(lambda: orvo.renderImages(8, 8, 2**31 - 1)), error(lambda: orvo.renderVideos(8, 8, 65537)),
     error(lambda: orvo.renderCamera(width=4, height=4, sampling=10**9))])
out([orvo.renderVideos(21, 12, 1)])
""" % scene)
    check(len(res) == 3, f"renderImages/renderVideos: {res}")
    if len(res) != 3:
        return
    check(res[0] == [None, None], f"render all: {res[0]}")
    images = sorted(glob.glob(os.path.join(desktop, "*.png")))
    check(len(images) == 1 and Image.open(images[0]).size == (24, 16), f"renderImages wrote {images}")
    videos = sorted(glob.glob(os.path.join(desktop, "*.mp4")))
    check(len(videos) == 1 and os.path.getsize(videos[0]) > 0, f"renderVideos wrote {os.listdir(desktop)}")
    with open(os.path.join(folder, "before.qxscene"), "rb") as a, open(os.path.join(folder, "after.qxscene"), "rb") as b:
        check(a.read() == b.read(), "the output options changed across renderImages/renderVideos")
    check(res[1][0] is None and res[1][1][0] == "TypeError", f"render all refusals: {res[1]}")
    # Samples past the output panel's largest count would render for days: refused at once.
    check(res[1][2:] == [["ValueError", f"sampling {n} is above the largest sample count, 65536"]
                         for n in (2**31 - 1, 65537, 10**9)], f"render all sample refusals: {res[1]}")
    check("cannot render 70000x" in log, "renderImages' refused size is not in the log")
    # A video the exporter refuses returns None, as a written one does; the log tells why, once.
    check(res[2] == [None] and log.count("Video resolution must be even.") == 1 and
          len(glob.glob(os.path.join(desktop, "*.mp4"))) == 1, f"odd video: {res[2]} {log[-600:]}")


# Arguments whose conversion runs plugin code (an __index__) that replaces the scene: the render
# functions render the new scene's render object into its output folder instead of the freed
# one (a crash).
REPLACED = """
D = os.path.join(os.getcwd(), "renders")
os.makedirs(D)
class Replacing:
    def __index__(self):
        orvo.newScene()
        orvo.findObject("Render").images.outputPath = D
        return 16
out([error(lambda: orvo.renderImages(width=Replacing(), height=12, sampling=1)),
     type(orvo.renderCamera(width=Replacing(), height=12, sampling=1)).__name__])
"""


def case_replaced(kelvane, folder):
    res, _ = run(kelvane, folder, "replaced.py", REPLACED)
    check(res == [[None, "Image"]], f"renders whose arguments replace the scene: {res}")
    images = sorted(glob.glob(os.path.join(folder, "renders", "*.png")))
    check([Image.open(path).size for path in images] == [(16, 12)], f"the renders wrote {images}")


def case_bake(kelvane, tool, folder):
    with open(os.path.join(folder, "low.obj"), "w") as f:
        f.write(PLANE)
    with open(os.path.join(folder, "high.obj"), "w") as f:
        f.write(PLANE.replace("v 1 1 0", "v 1 1 0.3").replace("usemtl Plane", "usemtl High"))
    os.makedirs(os.path.join(folder, "maps"))
    target = os.path.join(folder, "maps", "plane.png")
    kvtool(tool, folder, "bake", "pair", "high.obj", "low.obj", "-o", target, "--size", "32x32", "--maps",
           "nrmtan,nrmobj", "--save", "baker.qxscene")
    kvtool(tool, folder, "bake", "run", "baker.qxscene")
    expected = {}
    for name in sorted(os.listdir(os.path.join(folder, "maps"))):
        with open(os.path.join(folder, "maps", name), "rb") as f:
            expected[name] = f.read()
        os.remove(os.path.join(folder, "maps", name))
    check(len(expected) >= 2, f"kvtool bake wrote {sorted(expected)}")
    res, _ = run(kelvane, folder, "bake.py", """orvo.loadScene('baker.qxscene')
out([orvo.bakeAll()])
orvo.newScene()
out([orvo.bakeAll(), error(lambda: orvo.bakeAll(1))])
""")
    check(len(res) == 2 and res[0] == [None] and res[1][0] is None and res[1][1][0] == "TypeError", f"bakeAll: {res}")
    got = {}
    for name in sorted(os.listdir(os.path.join(folder, "maps"))):
        with open(os.path.join(folder, "maps", name), "rb") as f:
            got[name] = f.read()
    check(sorted(got) == sorted(expected), f"bakeAll wrote {sorted(got)}, kvtool {sorted(expected)}")
    for name in expected:
        check(got.get(name) == expected[name], f"bakeAll's {name} differs from kvtool's")


def case_timeline(kelvane, folder):
    # Each row: what a plugin does, then what it must read.
    res, log = run(kelvane, folder, "timeline.py", """orvo.newScene()
t = orvo.getTimeline()
rows = []
rows.append([t.getFrameRate(), t.totalFrames, t.selectionStart, t.selectionEnd, t.currentFrame, t.getTime()])
t.resample(4)
t.setTime(0.375); a = t.currentFrame
t.setTime(0.4); b = t.currentFrame
rows.append([t.getFrameRate(), t.totalFrames, a, b, t.getTime()])
t.resample(30)
t.setTime(0.5); rows.append([t.currentFrame, t.getTime(), t.totalFrames])
rows.append([error(lambda: t.setTime(-0.1)), error(lambda: t.setTime('x')), error(lambda: t.setTime(float('nan'))),
             error(lambda: t.setTime(10.5)), t.setTime(0), t.setTime(10.0), t.currentFrame])
t.totalFrames = 100
t.currentFrame = 100; c1 = t.currentFrame
t.currentFrame = 101; c2 = t.currentFrame
t.currentFrame = -1; c3 = t.currentFrame
rows.append([t.selectionStart, t.selectionEnd, c1, c2, c3])
t.totalFrames = 200; rows.append([t.selectionStart, t.selectionEnd])
t.selectionStart = 10; t.selectionEnd = 50
t.totalFrames = 300; rows.append([t.selectionStart, t.selectionEnd])
t.totalFrames = 200
t.selectionEnd = 180; t.selectionStart = 150
t.totalFrames = 120; rows.append([t.selectionStart, t.selectionEnd, t.totalFrames])
t.selectionStart = 119; t.selectionEnd = 0; t.selectionStart = -3; t.selectionEnd = 120; t.totalFrames = 0
rows.append([t.selectionStart, t.selectionEnd, t.totalFrames])
t.selectionStart = 20; t.selectionEnd = 60
t.currentFrame = 60; t.play(); p1 = t.currentFrame; t.pause()
rows.append([p1, error(lambda: t.resample(0)), error(lambda: t.resample(-5)), error(lambda: t.resample(2000000)),
             error(lambda: t.resample(float('nan'))), error(lambda: t.resample('x')), t.resample(30), t.totalFrames])
t.playbackSpeed = 2; s1 = t.playbackSpeed
rows.append([s1, error(lambda: setattr(t, 'playbackSpeed', 'fast')), error(lambda: setattr(t, 'playbackSpeed', float('inf'))),
             error(lambda: setattr(t, 'totalFrames', 2.5)), error(lambda: delattr(t, 'currentFrame')),
             error(lambda: orvo.Timeline()), type(t).__name__])
# A rate that would give more frames than totalFrames counts is refused, and nothing changes.
t.totalFrames = 10000000
rows.append([error(lambda: t.resample(1000000)), t.totalFrames, t.getFrameRate(), t.selectionEnd,
             t.resample(300), t.resample(30), t.totalFrames])
# The object reaches whichever scene is current.
orvo.newScene()
rows.append([t.totalFrames, t.getFrameRate()])
out(rows)
""")
    check(len(res) == 1, f"timeline: {res}")
    if len(res) != 1:
        return
    rows = res[0]
    expected = [
        [30.0, 300, 0, 299, 0, 0.0],
        [4.0, 40, 1, 2, 0.5],
        [15, 0.5, 300],
        [["ValueError", "supplied time must be > 0"], ["ValueError", "invalid parameter"],
         ["ValueError", "invalid parameter"], ["ValueError", "time must be set less than the sequence length"],
         None, None, 300],
        [0, 99, 100, 100, 100],
        [0, 199],
        [10, 50],
        [0, 119, 120],
        [0, 119, 120],
        [20, ["ValueError", "supplied frame rate must be > 0"], ["ValueError", "supplied frame rate must be > 0"],
         ["ValueError", "supplied frame rate must be > 0"], ["ValueError", "invalid parameter"],
         ["ValueError", "invalid parameter"], None, 120],
        [2.0, ["TypeError", "The attribute value must be a float"],
         ["ValueError", "The attribute value must be a finite number"],
         ["TypeError", "The attribute value must be an int"], ["TypeError", "Cannot delete the attribute"],
         ["TypeError", "Timeline cannot be instantiated."], "Timeline"],
        [["ValueError", "supplied frame rate would give the sequence more than 2147483647 frames"], 10000000, 30.0,
         60, None, None, 10000000],
        [300, 30.0],
    ]
    labels = ["defaults", "4 fps rounding", "30 fps", "setTime refusals", "currentFrame bounds", "grow whole range",
              "grow partial range", "shrink past the range", "ignored values", "play and resample",
              "attribute errors", "too many frames", "next scene"]
    for label, got, want in zip(labels, rows, expected):
        check(got == want, f"timeline {label}: {got}, expected {want}")
    check("Timeline::setSelectedEndFrameIndex index 119 exceeds min 0 max 120" in log,
          "the selection warning is not in the log")


def case_resample_keys(kelvane, tool, folder):
    """resample to a lower rate puts keys that land on one frame into one key there (the later
    key's value), so an animation keyed on every frame keeps its timing and its end."""
    with open(os.path.join(folder, "keys.txt"), "w") as f:
        f.write("add GRPO A\n" + "".join('key A "Translation X" %d %d\n' % (i, i) for i in range(30)) +
                "save keyed.qxscene\n")
    kvtool(tool, folder, "scene", "run", "keys.txt")
    run(kelvane, folder, "resample.py", """orvo.loadScene('keyed.qxscene')
orvo.getTimeline().resample(15)
orvo.saveScene('resampled.qxscene')
out([orvo.getTimeline().totalFrames])
""")
    with open(os.path.join(folder, "read.txt"), "w") as f:
        f.write('load resampled.qxscene\nkeys A "Translation X"\n')
    lines = kvtool(tool, folder, "scene", "run", "read.txt").stdout.splitlines()
    keys = [line for line in lines if line.startswith("keys=")]
    want = "keys=" + ",".join("%d:%d" % (k, 2 * k + 1) for k in range(15))
    check(keys == [want], f"keys resampled from 30 to 15 fps: {keys}, expected {want}")


def case_keyframe_modes(kelvane, tool, folder):
    """setKeyframe with an interpolation name gives it to the keys it set, on the object or
    material it is called on; another object's key at the same frame keeps its own."""
    with open(os.path.join(folder, "Brick.qxmat"), "w") as f:
        f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    with open(os.path.join(folder, "keys.txt"), "w") as f:
        f.write('add GRPO A\nadd GRPO B\nkey B "Translation X" 10 5\nkey B "Translation X" 20 6\nsave keyed.qxscene\n')
    kvtool(tool, folder, "scene", "run", "keys.txt")
    run(kelvane, folder, "modes.py", """orvo.loadScene('keyed.qxscene')
t = orvo.getTimeline()
t.currentFrame = 10
orvo.findObject('A').setKeyframe('linear')
m = orvo.importMaterial('Brick.qxmat')
t.currentFrame = 20
m.setKeyframe('step')
orvo.saveScene('modes.qxscene')
""")
    data = open(os.path.join(folder, "modes.qxscene"), "rb").read()
    keys, at = [], 0
    while True:
        at = data.find(b"kfval\0\0\0", at)
        if at < 0:
            break
        b = read_blocks(data, at)[0]
        keys.append((struct.unpack("<I", b.named["frame"])[0], struct.unpack("<i", b.named["lerptype"])[0]))
        at = b.end
    # The material's keys (all at 20) come first, then A's (at 10), then B's two.
    check(len(keys) > 4 and keys[-2:] == [(10, 1), (20, 1)], f"B's keys keep their spline mode: {keys[-2:]}")
    check(len(keys) > 4 and set(keys[:-2]) == {(20, 2), (10, 0)} and (20, 2) in keys and (10, 0) in keys,
          f"the keyed material's and object's keys take the named modes: {keys[:-2]}")


def case_keyframe_many(kelvane, tool, folder):
    """A plugin keying a thousand objects one by one, each with an interpolation name, takes a
    moment: every call selects the keys of every object at the frame in the Keyframes window,
    which searched the scene for the owner of every curve shown and the list of curves for every
    keyed property, and took twenty seconds (minutes for a few thousand objects). The calls run on
    the script's thread, so its processor time is the figure: a busy machine does not inflate it."""
    with open(os.path.join(folder, "many.txt"), "w") as f:
        f.write("".join("add GRPO O%d\n" % i for i in range(1000)) + "save many.qxscene\n")
    kvtool(tool, folder, "scene", "run", "many.txt")
    res, _ = run(kelvane, folder, "many.py", """orvo.loadScene('many.qxscene')
t = orvo.getTimeline()
t.currentFrame = 5
objects = [o for o in orvo.getAllObjects() if o.name.startswith('O')]
began = time.thread_time()
for o in objects:
    o.setKeyframe('linear')
out([len(objects), time.thread_time() - began])
""")
    check(len(res) == 1 and res[0][0] == 1000 and res[0][1] < 8, f"a thousand objects keyed: {res}")


def case_playback(kelvane, folder):
    """The main loop's animation step, seen by a plugin every quarter second of a run it ends
    itself. Playback started by the plugin moves the frame and the time on from pass to pass,
    and a light keyed linearly follows the time (3 units a second). Then, standing on a keyed
    frame, a value edited on the selected material replaces that key's value, as one edited
    on a selected object does: going to another frame and back shows the edit."""
    with open(os.path.join(folder, "Brick.qxmat"), "w") as f:
        f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    script = os.path.join(folder, "playback.py")
    with open(script, "w") as f:
        f.write(PRELUDE + "os.chdir(%r)\n" % folder + """seen = []
def look():
    seen.append([t.currentFrame, t.getTime(), L.position[0]])
    if len(seen) == 3:
        t.pause()
        t.currentFrame = 10
        albedo.setField("Color", [0.5, 0.5, 0.5])
        E.position = [0.5, 0, 0]
    elif len(seen) == 4:
        t.currentFrame = 0
    elif len(seen) == 5:
        t.currentFrame = 10
        out([seen[:3], orvo.getSelectedMaterial().name, albedo.getField("Color")[0], E.position[0]])
        orvo.quit()
def tick():
    try:
        look()
    except Exception as e:
        out(repr(e))
        orvo.quit()
# Registered first: a setup that fails ends the run at the first look.
orvo.callbacks.onPeriodicUpdate = tick
L = orvo.LightObject()
t = orvo.getTimeline()
for frame, x in ((0, 0.0), (300, 30.0)):
    t.currentFrame = frame
    L.position = [x, 0, 0]
    L.setKeyframe("linear")
m = orvo.importMaterial("Brick.qxmat")
albedo = m.getSubroutine("albedo")
E = orvo.LightObject()
for frame, v in ((0, 0.0), (10, 1.0)):
    t.currentFrame = frame
    albedo.setField("Color", [v, v, v])
    E.position = [v, 0, 0]
    m.setKeyframe()
    E.setKeyframe()
orvo.setSelectedObjects([E])
t.currentFrame = 0
t.play()
""")
    # The plugin ends the run; the pass count only bounds a run that went wrong.
    p = subprocess.run([kelvane, "-headless", "-frames", "20000", script], env=environment(folder), cwd=folder,
                       capture_output=True, text=True, timeout=240)
    res = [json.loads(line[2:]) for line in p.stdout.splitlines() if line.startswith("R=")]
    ok = p.returncode == 0 and len(res) == 1 and isinstance(res[0], list) and len(res[0]) == 4
    check(ok, f"playback: exit {p.returncode}, results {res} {p.stdout[-800:]}")
    if not ok:
        return
    seen, selected, colour, x = res[0]
    last_frame, last_time, last_x = seen[-1]
    check(last_time > 0.2 and last_frame > 0, f"playback moves the time on: {seen}")
    check(abs(last_x - 3 * last_time) < 1e-3, f"the keyed light follows the played time: {seen}")
    check(selected == "Brick" and colour == 0.5 and x == 0.5,
          f"edits at a keyed frame replace the key: material {selected} {colour}, object {x}")


def main():
    kelvane, tool = sys.argv[1], sys.argv[2]
    cases = [("timeline", lambda f: case_timeline(kelvane, f)), ("playback", lambda f: case_playback(kelvane, f)),
             ("render", lambda f: case_render(kelvane, tool, f)),
             ("render_all", lambda f: case_render_all(kelvane, tool, f)),
             ("replaced", lambda f: case_replaced(kelvane, f)),
             ("bake", lambda f: case_bake(kelvane, tool, f)),
             ("resample_keys", lambda f: case_resample_keys(kelvane, tool, f)),
             ("keyframe_modes", lambda f: case_keyframe_modes(kelvane, tool, f)),
             ("keyframe_many", lambda f: case_keyframe_many(kelvane, tool, f))]
    only = sys.argv[3:]
    for name, case in cases:
        if only and name not in only:
            continue
        with tempfile.TemporaryDirectory(prefix="kvpyrender") as folder:
            start = time.time()
            case(folder)
            print(f"{name}: {time.time() - start:.1f} s", flush=True)
    for p in problems:
        print("FAIL:", p)
    print("ok" if not problems else f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

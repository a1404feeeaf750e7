"""kvtool gui run: the canvas surfaces on the headless desktop and the software Vulkan driver.
The letterbox against the snapshot's columns, zoom and pan clamping, the wheel and Alt-drag zoom
through the frame's input, Alt+left reaching the clients and Alt+Shift panning, the canvas
coordinates of events and the two conversions against each other, the UV wireframe in the
snapshot, and the painter surface: channels, titles, framing the selection and the outline's
clock.

Usage: check_canvas_surfaces.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
tmp = tempfile.mkdtemp(prefix="kv_canvas_")
atexit.register(shutil.rmtree, tmp, True)


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def run(lines, name):
    """Runs the script with snapshots into tmp; returns {key: [values]}."""
    script = write(name + ".kvs", "\n".join(lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        c.check(False, "%s: exit %d: %s" % (name, done.returncode, done.stderr.strip()[-500:]))
        return {}
    import json
    prints = {}
    for line in done.stdout.splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        try:
            prints.setdefault(key, []).append(json.loads(value))
        except ValueError:
            prints.setdefault(key, []).append(value)
    return prints


def near(a, b, tol):
    return abs(a - b) <= tol


def rgb(name):
    return np.asarray(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)


# A 2:1 texture: left half red, right half blue; the right quarter of the blue half transparent.
two = np.zeros((32, 64, 4), np.uint8)
two[:, :32] = (255, 0, 0, 255)
two[:, 32:] = (0, 0, 255, 255)
two[:, 56:] = (0, 0, 255, 0)
TWO = os.path.join(tmp, "two.png")
Image.fromarray(two, "RGBA").save(TWO)

# 1. Letterbox: 400 x 100 surface, quad (100, 0, 300, 100); the checker lies under the canvas
# quad (seen through the transparent texels and filling the square of an empty canvas).
p = run(["main 440 160", "add canvassurface c 400 100 texture %s" % TWO, "print quad c", "print canvassurface c",
         "snapshot main letterbox.png", "canvasop c texture none", "print canvassurface c", "snapshot main empty.png"],
        "letterbox")
if p:
    ql, qb, qr, qt = p["quad"][0]
    first, empty = p["canvassurface"]
    c.check(first["quad"] == [100, 0, 300, 100] and first["aspect"] == 2, "2:1 letterbox: %s" % first["quad"])
    c.check(empty["quad"] == [150, 0, 250, 100] and empty["aspect"] == 1 and empty["texture"] is None,
            "an empty canvas is the largest centred square: %s" % empty["quad"])
    img = rgb("letterbox.png")
    H = img.shape[0]
    row = img[H - 1 - int(qb + 50)]
    red = [x for x in range(img.shape[1]) if tuple(row[x]) == (255, 0, 0)]
    blue = [x for x in range(img.shape[1]) if tuple(row[x]) == (0, 0, 255)]
    c.check(red and near(red[0], ql + 100, 1) and near(red[-1], ql + 199, 1), "red columns: %s" % (red[:1] + red[-1:]))
    c.check(blue and near(blue[0], ql + 200, 1) and near(blue[-1], ql + 274, 1), "blue columns: %s" % (blue[:1] + blue[-1:]))
    holes = row[int(ql + 277):int(ql + 298)]
    c.check(len({tuple(v) for v in holes}) == 2 and all(v[0] == v[1] == v[2] for v in holes),
            "the checker shows through the transparent texels: %s" % {tuple(v) for v in holes})
    outside = row[int(ql + 5):int(ql + 95)]
    c.check(len({tuple(v) for v in outside}) == 1, "nothing is drawn beside the canvas quad")
    img = rgb("empty.png")
    square = img[H - 1 - int(qb + 90):H - 1 - int(qb + 10), int(ql + 160):int(ql + 240)]
    c.check(len({tuple(v) for v in square.reshape(-1, 3)}) == 2, "the checker fills the empty canvas")

# 2. Zoom and pan clamping, the wheel and the Alt-drag zoom in a 200 x 200 surface (square canvas).
p = run(["main 300 300", "add canvassurface s 200 200", "print quad s",
         "canvasop s zoom 0.05", "print canvassurface s", "canvasop s zoom 500", "print canvassurface s",
         "canvasop s zoom 1", "print canvassurface s", "canvasop s pan 10 -10", "print canvassurface s",
         "canvasop s pan 0 0", "move s", "wheel 12", "print canvassurface s",
         "canvasop s zoom 1", "canvasop s pan 0 0", "move s -90 90", "print controlmap s 10 190", "wheel 12",
         "print controlmap s 10 190", "print canvassurface s",
         "canvasop s zoom 1", "canvasop s pan 0 0", "move s", "keydown Alt", "pass", "press right", "move s 0 100",
         "release right", "print canvassurface s", "canvasop s zoom 1", "move s", "press right", "move s 0 -100",
         "release right", "keyup Alt", "print canvassurface s"], "zoom")
if p:
    z = p["canvassurface"]
    c.check(near(z[0]["zoom"], 0.1, 1e-6) and near(z[1]["zoom"], 133.333, 1e-3), "zoom clamps: %s %s" % (z[0]["zoom"], z[1]["zoom"]))
    lim = 1 - 12 / 200
    c.check(all(near(a, b, 1e-6) for a, b in zip(z[2]["limits"], [-lim, lim, -lim, lim])), "limits: %s" % z[2]["limits"])
    c.check(near(z[3]["pan"][0], lim, 1e-6) and near(z[3]["pan"][1], -lim, 1e-6), "pan (10, -10): %s" % z[3]["pan"])
    c.check(near(z[4]["zoom"], 1.01 ** 12, 1e-5) and z[4]["pan"] == [0, 0], "a notch over the centre: %s" % z[4])
    before, after = p["controlmap"]
    c.check(near(before[0], after[0], 1e-4) and near(before[1], after[1], 1e-4),
            "a notch over a corner keeps the corner's canvas point: %s %s" % (before, after))
    c.check(near(z[5]["zoom"], 1.01 ** 12, 1e-5), "corner notch zoom: %s" % z[5]["zoom"])
    c.check(near(z[6]["zoom"], 1.005 ** 100, 1e-4), "Alt-drag up 100: %s (want %s)" % (z[6]["zoom"], 1.005 ** 100))
    c.check(near(z[7]["zoom"], 0.995 ** 100, 1e-4), "Alt-drag down 100: %s (want %s)" % (z[7]["zoom"], 0.995 ** 100))

# 3. Input: Alt+left reaches the clients; Alt+Shift+left pans (following the pointer); a middle
# drag begun with Alt keeps panning after Alt is released; the params of events.
p = run(["main 300 300", "add canvassurface s 200 200", "move s", "print log", "keydown Alt", "pass", "press", "move s 10 0",
         "release", "keyup Alt", "print log", "print canvassurface s",
         "move s", "keydown Alt", "keydown Shift", "pass", "print cursor", "press", "move s 50 0", "release", "keyup Shift", "keyup Alt", "pass",
         "print log", "print canvassurface s", "print cursor",
         "canvasop s pan 0 0", "move s", "keydown Alt", "pass", "press middle", "keyup Alt", "pass", "move s 0 -40",
         "release middle", "print log", "print canvassurface s",
         "canvasop s pan 0 0", "move s 100 100", "print canvassurface s", "canvasop s zoom 0.5", "move s -60 0",
         "print canvassurface s"], "input")
if p:
    logs = p["log"]
    c.check("s.down" in logs[1] and "s.up" in logs[1] and "s.drag" in logs[1], "Alt+left reaches the clients: %s" % logs[1])
    z = p["canvassurface"]
    c.check(z[0]["pan"] == [0, 0], "Alt+left does not navigate: %s" % z[0]["pan"])
    c.check("s.down" not in logs[2] and "s.drag" not in logs[2] and "s.up" not in logs[2], "Alt+Shift presses stay away from the clients: %s" % logs[2])
    c.check(near(z[1]["pan"][0], -0.25, 1e-5) and near(z[1]["pan"][1], 0, 1e-6), "Alt+Shift+left pans with the pointer: %s" % z[1]["pan"])
    c.check("s.drag" not in logs[3] and near(z[2]["pan"][1], 0.2, 1e-5), "the middle drag keeps panning without Alt: %s %s" % (logs[3], z[2]["pan"]))
    cursors = [k["kind"] for k in p["cursor"]]
    c.check(cursors == [12, 0], "the hand cursor shows while Alt and Shift are held: %s" % cursors)
    c.check(near(z[3]["params"]["x"], 1, 1e-6) and near(z[3]["params"]["y"], 1, 1e-6), "params at the top-right corner: %s" % z[3]["params"])
    c.check(z[4]["params"]["x"] < 0, "left of the canvas u < 0: %s" % z[4]["params"])

# controlToCanvas of canvasToControl over 50 random points at a zoomed, panned view.
rng = np.random.default_rng(162)
points = rng.uniform(-0.5, 1.5, size=(50, 2))
lines = ["main 460 200", "add canvassurface c 400 100 texture %s" % TWO, "canvasop c zoom 2.7", "canvasop c pan 0.3 -0.2"]
lines += ["print canvasmap c %.6f %.6f" % (u, v) for u, v in points]
p = run(lines, "maps")
if p:
    back = run(["main 460 200", "add canvassurface c 400 100 texture %s" % TWO, "canvasop c zoom 2.7", "canvasop c pan 0.3 -0.2"] +
               ["print controlmap c %.9g %.9g" % (x, y) for x, y in p["canvasmap"]], "maps back")
    if back:
        err = np.abs(np.array(back["controlmap"]) - points).max()
        c.check(err <= 1e-5, "controlmap of canvasmap: largest error %g" % err)

# 4. UV overlay over a 256 x 256 project on a quad with UVs 0..1.
OBJ = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % OBJ)
p = run(["main 300 300", "paint %s 256" % SCENE, "add paintersurface p 200 200", "print quad p", "draw",
         "print canvassurface p", "canvasop p overlay 1", "snapshot main overlay.png", "print canvassurface p"], "overlay")
if p:
    ql, qb, qr, qt = p["quad"][0]
    off, on = p["canvassurface"]
    c.check(off["uvDraws"] == 0, "overlay off: no UV draws: %s" % off["uvDraws"])
    c.check(on["uvDraws"] >= 1, "overlay on: the quad's wire is drawn: %s" % on["uvDraws"])
    img = rgb("overlay.png")
    H = img.shape[0]

    def orange(x, y):
        r, g, b = img[H - 1 - y, x]
        return r > g + 40 and g > b + 20

    mid = int(qb + 100)
    c.check(orange(int(ql), mid) or orange(int(ql) + 1, mid), "the wire along the left edge: %s" % img[H - 1 - mid, int(ql):int(ql) + 3].tolist())
    c.check(orange(int(qr) - 1, mid) or orange(int(qr) - 2, mid), "the wire along the right edge: %s" % img[H - 1 - mid, int(qr) - 3:int(qr)].tolist())
    c.check(orange(int(ql) + 100, int(qb)) or orange(int(ql) + 100, int(qb) + 1), "the wire along the bottom edge")
    c.check(not orange(int(ql) + 50, int(qb) + 150), "no wire inside the quad away from its edges")

# The wire keeps its orientation: a triangle with UVs (0, 0), (1, 0), (0, 1) shows its bottom
# edge and its diagonal through (0.25, 0.75), and nothing along the top or through (0.75, 0.75);
# a second frame, drawn from the wire's cache, shows the same.
TRI = write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n")
TRISCENE = write("tri.txt", "new\nmesh Tri %s\n" % TRI)
p = run(["main 300 300", "paint %s 256" % TRISCENE, "add paintersurface p 200 200", "canvasop p overlay 1", "print quad p",
         "snapshot main tri1.png", "snapshot main tri2.png"], "overlay orientation")
if p:
    ql, qb, qr, qt = p["quad"][0]
    for name in ("tri1.png", "tri2.png"):
        img = rgb(name)
        H = img.shape[0]

        def wire_near(u, v, reach=2):
            x, y = int(ql + 200 * u), int(qb + 200 * v)
            patch = img[H - 1 - (y + reach):H - (y - reach), x - reach:x + reach + 1].reshape(-1, 3).astype(int)
            return bool(((patch[:, 0] > patch[:, 1] + 40) & (patch[:, 1] > patch[:, 2] + 20)).any())

        c.check(wire_near(0.5, 0.0) and wire_near(0.25, 0.75), "%s: the bottom edge and the diagonal show" % name)
        c.check(not wire_near(0.5, 1.0, 1) and not wire_near(0.75, 0.75), "%s: nothing along the top or off the diagonal" % name)

# 5. and 6. The painter surface: channels, titles and aspect; framing a selection; the outline.
p = run(["main 300 300", "add paintersurface n 200 200", "print canvassurface n", "canvasop n zoom 3", "canvasop n frame",
         "snapshot main none.png", "print canvassurface n",
         "remove n", "paint %s 256" % SCENE, "add paintersurface p 200 200", "print quad p", "print canvassurface p",
         "snapshot main channel.png", "canvasop p channel 24",
         "canvasop p channel -2", "print canvassurface p", "canvasop p channel -1", "print canvassurface p",
         "selectall", "canvasop p frame", "draw", "print canvassurface p", "step 0.5", "draw", "print canvassurface p",
         "step 1", "draw", "print canvassurface p"], "painter")
if p:
    z = p["canvassurface"]
    c.check(z[0]["title"] == "No Project Selected" and z[0]["aspect"] == 1 and z[0]["texture"] is None, "no project: %s" % z[0])
    c.check(z[1]["zoom"] == 1 and z[1]["pan"] == [0, 0], "frame without a project resets the view: %s" % z[1])
    img = rgb("none.png")
    c.check(len({tuple(v) for v in img[100:200, 100:200].reshape(-1, 3)}) >= 2, "the checker draws without a project")
    c.check(z[2]["aspect"] == 1 and z[2]["title"] == "Albedo" and z[2]["texture"] == [256, 256],
            "the project's Albedo preview: %s" % z[2])
    img = rgb("channel.png")
    ql, qb = p["quad"][0][:2]
    inner = img[img.shape[0] - 1 - int(qb + 150):img.shape[0] - 1 - int(qb + 50), int(ql + 50):int(ql + 150)]
    c.check(np.abs(inner - 128).max() <= 1, "the canvas shows the composited grey fill as stored: %s" % np.unique(inner.reshape(-1, 3), axis=0)[:5])
    c.check(z[3]["channel"] == z[2]["channel"], "channels 24 and -2 are ignored: %s -> %s" % (z[2]["channel"], z[3]["channel"]))
    c.check(z[4]["channel"] == -1 and z[4]["title"] == "Current Map" and z[4]["displayed"] == 2, "automatic: %s" % z[4])
    c.check(near(z[5]["zoom"], 256 / 272, 1e-6) and near(z[5]["pan"][0], 0, 1e-6), "framing the whole selection: %s" % z[5])
    c.check(z[5]["outline"] >= 1 and z[5]["scissor"] is not None, "the selection outline is drawn: %s" % z[5])
    t0, t1, t2 = z[5]["time"], z[6]["time"], z[7]["time"]
    c.check(t0 is not None and near((t1 - t0) % 1.0, 0.5, 1e-3) and near(t2, t1, 1e-3), "uTime cycles once a second: %s %s %s" % (t0, t1, t2))

# A painter surface taller than the scroll box showing it, reaching below the window's bottom
# edge: the wire keeps its place (the canvas's top edge where the conversions put it), and
# neither the wire nor the outline draws outside the box.
BOX = ["main 300 300", "paint %s 256" % SCENE, "add scrollbox sb 220 150", "add paintersurface p 200 400", "end"]
p = run(BOX + ["canvasop p overlay 1", "selectall", "draw", "print quad p", "print quad sb", "print canvassurface p",
               "print canvasmap p 0.5 1", "snapshot main boxed.png"], "boxed")
q = run(BOX + ["draw", "snapshot main plain.png"], "boxed plain")
if p and q:
    pl, pb = p["quad"][0][:2]
    sl, sb, sr, st = p["quad"][1]
    z = p["canvassurface"][0]
    x, y = p["canvasmap"][0]
    c.check(pb < 0 and z["scissor"] and z["scissor"][1] >= sb and z["scissor"][1] + z["scissor"][3] <= st,
            "the outline's scissor keeps to the scroll box %s: %s" % (p["quad"][1], z["scissor"]))
    img, plain = rgb("boxed.png"), rgb("plain.png")
    H = img.shape[0]
    below = slice(H - int(sb) + 1, H)
    c.check((img[below] == plain[below]).all(), "nothing is drawn below the scroll box")
    top = int(pb + y) - 1
    px = img[H - 1 - top, int(pl + x)]
    c.check(top > sb and px[0] > px[2] + 40, "the wire lies along the canvas's top edge at y %d: %s" % (top, px))

# 7. The brush cursor while the layer painting tool is current: centred under the pointer at the
# surface's centre, and below and left of it for a point up and left (GUI y up, snapshot rows down),
# its radius the brush's in canvas pixels: a UV-aligned brush of size S is S / 1000 of the texture
# across, so on the 256-unit surface at zoom 1 the radius is S / 2000 * 256. The cursor is the
# footprint tinted over the map: every pixel off the map's plain colour by more than rounding.
# The quad is two units across, so a tangent brush's size unit (per world unit) is not the UV one.
BIG = write("bigquad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                           "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
BRUSH = 200
CURSOR = ["main 300 300", "paint %s 256" % write("bigscene.txt", "new\nmesh Quad %s\n" % BIG), "tool LPNT", "brushset size %d" % BRUSH, "brushset alignment 0",
          "add paintersurface p 256 256", "print quad p", "move p", "draw", "snapshot main cursor.png", "move p -51 51",
          "draw", "snapshot main cursor2.png"]
p = run(CURSOR, "cursor")
if p:
    ql, qb, qr, qt = p["quad"][0]
    radius = BRUSH / 2000 * 256
    for name, (u, v) in (("cursor.png", (0.5, 0.5)), ("cursor2.png", (0.3, 0.7))):
        img = rgb(name)
        H = img.shape[0]
        inside = img[int(H - qt) + 1:int(H - qb) - 1, int(ql) + 1:int(qr) - 1]
        plain = np.median(inside.reshape(-1, 3), axis=0)
        lit = np.zeros(img.shape[:2], bool)
        lit[int(H - qt) + 1:int(H - qb) - 1, int(ql) + 1:int(qr) - 1] = np.abs(inside - plain).max(axis=2) >= 2
        ys, xs = np.nonzero(lit)
        want = (ql + u * 256, H - (qb + v * 256))
        c.check(len(xs) and near(xs.mean() + 0.5, want[0], 2) and near(ys.mean() + 0.5, want[1], 2),
                "%s: the cursor at %s, want %s" % (name, (xs.mean(), ys.mean()) if len(xs) else None, want))
        across = (xs.max() - xs.min() + 1) / 2 if len(xs) else 0
        c.check(near(math.sqrt(len(xs) / math.pi), radius, 2) and near(across, radius, 2),
                "%s: the cursor's radius %.1f (half its width %.1f), want %.1f" %
                (name, math.sqrt(len(xs) / math.pi), across, radius))

sys.exit(c.finish())

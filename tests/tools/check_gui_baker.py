#!/usr/bin/python3
"""kvtool gui run's Baker Offset and Baker Skew tools over a baker target group in a scene
viewport: activation shows the map editor ("bakepainter") and starts the tool's map only with the
group alone selected; a UV-brush click paints one dab at the clicked texture coordinate (wrapped
into 0..1) with the mouse's pressures, Ctrl's mode or the pen eraser's, and its release commits
and finishes the stroke; Shift and Alt paint nothing. A 3D-brush press puts the shared brush on
the picked point with the radius of the brush's cone, and hovering while the map editor is
hidden puts it back to no brush. The cage's quad lies nearer to the camera than the target's
and is never hit."""
import atexit
import shutil
import json
import math
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_gui_baker_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)


def write(name, text):
    with open(os.path.join(tmp, name), "w") as f:
        f.write(text)
    return os.path.join(tmp, name)


def quad(name, z, away=False):
    """A 2 x 2 quad at height z facing +z (the camera), or facing away, wound the other way."""
    faces = "vn 0 0 -1\nf 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\n" if away else \
        "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
    return write(name, "v -1 -1 %g\nv 1 -1 %g\nv 1 1 %g\nv -1 1 %g\nvt 0 0\nvt 1.25 0\nvt 1.25 1\nvt 0 1\n"
                 % (z, z, z, z) + faces)


LOW = '"Scene/Baker/Bake Group/Low"'
# The camera is at z 1 looking down -z; the target quad at Z0 shows whole in the viewport.
Z0 = -2.0
SCENE = write("scene.txt", "\n".join([
    "add BAKO Baker", "call addGroup Scene/Baker", "mesh Target %s %s" % (quad("low.obj", Z0), LOW),
    'mesh Source %s "Scene/Baker/Bake Group/High"' % quad("high.obj", Z0 + 0.02),
    "call useCustomCage " + LOW, 'mesh CageMesh %s "Scene/Baker/Bake Group/Low/Cage"' % quad("cage.obj", Z0 + 0.5),
    "mesh Other %s" % quad("other.obj", Z0 - 5.0)]) + "\n")
# The viewport is 320 x 240; "move viewport1 DX DY" is an offset from its centre (160, 120).
W, H = 320, 240
HEAD = ["main 800 600", "scene " + SCENE, "viewports vps size %d %d" % (W, H), "show vps", "draw 1"]
# The map editor's frame opens over the viewport's: moved aside before any click.
ASIDE = ["dragframe bakepainter 1500 500", "pass"]


def run(lines):
    script = write("run.kvs", "\n".join(HEAD + lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, HOME=tmp, XDG_CACHE_HOME=run_cache_folder()))
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    values = []
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in ("bakepaint", "brush", "pick", "ray", "frames", "camera", "view", "bakeguide", "passes"):
            values.append((key, json.loads(text)))
    return values


# Activation: the offset map for BAKO, the skew map for BAKS; nothing with two objects selected.
out = run(["select Low", "tool BAKO Low", "print bakepaint", "print frames", "tool BAKS Low", "print bakepaint",
           "select Low,Other", "tool BAKO Low", "print bakepaint"])
calls = [v for k, v in out if k == "bakepaint"]
if calls != [["begin:offset"], ["begin:skew"], []]:
    problems.append(f"activation calls {calls}")
frames = [v for k, v in out if k == "frames"][0]
if not any("bakepainter" in f["windows"] and not f["hidden"] for f in frames):
    problems.append(f"activation did not show the map editor: {frames}")


def camera_of():
    return [v for k, v in run(["print camera viewport1"]) if k == "camera"][0]


def project(camera, point):
    """A world point's viewport position (perspective camera), GUI units from the bottom left."""
    m = [camera["world"][4 * r:4 * r + 4] for r in range(4)]
    rel = [point[k] - m[3][k] for k in range(3)]
    x, y, z = (sum(rel[k] * m[a][k] for k in range(3)) for a in range(3))
    t = math.tan(math.radians(camera["fov"]) / 2)
    return (x / (-z * t * W / H) + 1) * W / 2, (y / (-z * t) + 1) * H / 2


def at_uv(camera, u, v):
    """The viewport offset from the centre of the target quad's point with texture coordinate
    (u, v): u runs 0..1.25 over x -1..1, v 0..1 over y -1..1, at z Z0."""
    px, py = project(camera, (u / 1.25 * 2 - 1, v * 2 - 1, Z0))
    return "move viewport1 %.4f %.4f" % (px - W / 2, py - H / 2)


# UV brush clicks: the dab at the clicked coordinate, the mouse's pressures 1 and 1, Ctrl mode 1,
# the pen's eraser end mode 2 with or without Ctrl, Shift or Alt nothing, 1.25 wrapped to 0.25;
# a drag paints under the cursor and moves the group's brush cursor there.
camera = camera_of()
click = ["press", "release", "print bakepaint"]
out = run(["select Low", "tool BAKO Low"] + ASIDE + ["print bakepaint", "scenecmd editor brush mode=uv", at_uv(camera, 0.6, 0.3)] +
          click + ["keydown Ctrl"] + click + ["keyup Ctrl", "keydown Shift"] + click + ["keyup Shift", "keydown Alt"] +
          click + ["keyup Alt", at_uv(camera, 1.245, 0.3)] + click +
          ["pen 2 0.5 0 0 0", at_uv(camera, 0.6, 0.3)] + click + ["keydown Ctrl"] + click + ["keyup Ctrl"] +
          # A drag with the mouse: a dab at the press, one more under the cursor, then the release's.
          ["pen 0 1 0 0 0", at_uv(camera, 0.4, 0.5), "press", at_uv(camera, 0.5, 0.5), "release", "print bakepaint",
           "print brush"])
expected = [(0.6, 1, 1, 0), (0.6, 1, 1, 1), None, None, (0.245, 1, 1, 0), (0.6, 0.5, 0.5, 2), (0.6, 0.5, 0.5, 2)]
clicks = [v for k, v in out if k == "bakepaint"][1:]
drag = clicks.pop()
dabs = [[float(x) for x in call.split(":")[1:3]] for call in drag if call.startswith("paintUV:")]
if (len(dabs) != 2 or drag[2:] != ["commitStroke", "finish"] or abs(dabs[0][0] - 0.4) > 0.01 or
        abs(dabs[1][0] - 0.5) > 0.01):
    problems.append(f"a drag recorded {drag}")
cursor = [v for k, v in out if k == "brush"][0]["cursor"]
if abs(cursor[0] - 0.5) > 0.01 or abs(cursor[1] - 0.5) > 0.01:
    problems.append(f"the drag left the brush cursor at {cursor}, not the last dab's UV")
if len(clicks) != len(expected):
    problems.append(f"{len(clicks)} clicks recorded, not {len(expected)}")
for want, got in zip(expected, clicks):
    if want is None:
        if got:
            problems.append(f"a click with Shift or Alt painted {got}")
        continue
    if len(got) != 3 or got[1:] != ["commitStroke", "finish"] or not got[0].startswith("paintUV:"):
        problems.append(f"a click recorded {got}, not one dab, commitStroke and finish")
        continue
    u, v, p0, p1, mode, target = (float(x) for x in got[0].split(":")[1:])
    if abs(u - want[0]) > 0.01 or abs(v - 0.3) > 0.01 or (p0, p1, mode) != want[1:] or target != -1:
        problems.append(f"a click recorded {got[0]}, expected UV ({want[0]}, 0.3), pressures and mode {want[1:]}")

# A press at the quad: the brush sits on the target's point (not the cage's, which is nearer).
out = run(["select Low", "tool BAKO Low"] + ASIDE + ["print pick viewport1 170 130", "print ray viewport1 170 130",
           "move viewport1 10 10", "press", "print brush", "release", "pass", "close bakepainter", "pass", "move viewport1 11 11", "draw 1", "print brush"])
pick, ray, on, off = [v for _, v in out]
if not pick["object"] or "Target" not in pick["object"]:
    problems.append(f"the check's pixel is not on the target: {pick}")
else:
    hit = on["center"]
    if any(abs(hit[k] - pick["position"][k]) > 1e-3 for k in range(3)) or abs(hit[2] - Z0) > 1e-4:
        problems.append(f"brush centre {hit}, picked {pick['position']}")
    distance = math.dist(hit, ray["origin"])
    size = 0.015625  # the map editor's brush size
    expected = distance * math.sin(math.radians(min(90.0, 90.0 * size ** 0.7) / 2))
    if abs(on["radius"] - expected) > 1e-3 * max(1.0, expected):
        problems.append(f"brush radius {on['radius']}, expected {expected} at distance {distance}")
# Hovering while the map editor is hidden is no brush.
if any(abs(c + 1e20) > 1e14 for c in off["center"]) or off["radius"] != 1:
    problems.append(f"hovering with the map editor closed leaves the brush at {off}")

# The guide: a target group without a custom cage, its quad facing the camera or facing away.
def guide_scene(name, away):
    return write(name, "\n".join([
        "add BAKO Baker", "call addGroup Scene/Baker", "mesh Target %s %s" % (quad(name + ".obj", Z0, away), LOW),
        'mesh Source %s "Scene/Baker/Bake Group/High"' % quad(name + "_high.obj", Z0 + 0.02)]) + "\n")


def image(name):
    import numpy as np
    from PIL import Image
    return np.asarray(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)


def quad_mask(view, shape, margin):
    """Snapshot pixels inside (margin > 0: that far inside) or, for margin < 0, not beyond that
    far outside the target quad's projection."""
    import numpy as np
    x0, y0, _, h = view["rect"]
    corners = [project(camera, (x, y, Z0)) for x in (-1, 1) for y in (-1, 1)]
    left, right = min(c[0] for c in corners) + x0, max(c[0] for c in corners) + x0
    top, bottom = y0 + h - max(c[1] for c in corners), y0 + h - min(c[1] for c in corners)
    ys, xs = np.mgrid[0:shape[0], 0:shape[1]]
    return (xs > left + margin) & (xs < right - margin) & (ys > top + margin) & (ys < bottom - margin)


SET = "scenecmd set " + LOW + " "
show = ["select Low", SET + "visoff 0", SET + "visdir 0", SET + "cageA 0.5", "draw 2", "snapshot vps base.png",
        "print bakeguide", SET + "visoff 1", "draw 2", "snapshot vps cage.png", "print bakeguide",
        "print view viewport1", SET + "visoff 0", SET + "visdir 1", "draw 2", "snapshot vps skew.png", "print bakeguide"]
for away in (False, True):
    HEAD[1] = "scene " + guide_scene("away" if away else "facing", away)
    out = dict()
    guides = []
    for key, value in run(show):
        if key == "bakeguide":
            guides.append(value)
        out[key] = value
    want = [{"solid": 0, "wire": 0, "paint": 0, "skew": 0}, {"solid": 1, "wire": 1, "paint": 0, "skew": 0},
            {"solid": 0, "wire": 0, "paint": 0, "skew": 1}]
    if guides != want:
        problems.append(f"guide draws {guides}, expected {want}")
    base, cage, skew = image("base.png"), image("cage.png"), image("skew.png")
    inside, near = quad_mask(out["view"], base.shape, 3), quad_mask(out["view"], base.shape, -3)
    changed = (abs(cage - base).sum(axis=2) > 6)
    if changed[~near].any():
        problems.append(f"the cage drew {int(changed[~near].sum())} pixels outside the target's projection")
    # The translucent cage (alpha 0.125): its outside red where it faces the view, its inside
    # green where the target faces away (its back culled, the cage behind it shows).
    delta = (cage - base)[inside]
    tinted = (delta[:, 0] > 5) & (delta[:, 1] < 0) if not away else (delta[:, 1] > 5) & (delta[:, 1] > delta[:, 0] + 3)
    if tinted.mean() < 0.9:
        problems.append(f"{'green' if away else 'red'} cage on {tinted.mean():.2f} of the target's pixels "
                        f"(mean change {delta.mean(axis=0)})")
    # The dark wireframe: the quad's diagonal darker than the cage around it.
    brightness = cage.sum(axis=2)
    dark = inside & (brightness < (base.sum(axis=2) - 60))
    if dark.sum() < 60:
        problems.append(f"{int(dark.sum())} dark wireframe pixels over the target")
    # The skew lines: short yellow lines over the target's texels, nothing elsewhere.
    yellow = (skew[:, :, 0] > 180) & (skew[:, :, 1] > 160) & (skew[:, :, 2] < 140) & (abs(skew - base).sum(axis=2) > 30)
    if yellow[inside].sum() < 500 or yellow[~near].any():
        problems.append(f"skew lines: {int(yellow[inside].sum())} pixels over the target, "
                        f"{int(yellow[~near].sum())} elsewhere")

# With a custom cage the target's meshes draw with alpha 0 and the cage's own (nearer, so larger
# on screen) quad draws the cage: tinted pixels reach beyond the target's projection.
HEAD[1] = "scene " + SCENE
out = run(["select Low", SET + "visoff 0", "draw 2", "snapshot vps base.png", SET + "visoff 1", SET + "cageA 0.5",
           "draw 2", "snapshot vps cage.png", "print bakeguide", "print view viewport1"])
values = dict(out)
base, cage = image("base.png"), image("cage.png")
beyond = ~quad_mask(values["view"], base.shape, -3) & (abs(cage - base).sum(axis=2) > 6)
if values["bakeguide"]["solid"] != 2 or beyond.sum() < 200:
    problems.append(f"custom cage: draws {values['bakeguide']}, {int(beyond.sum())} tinted pixels beyond the target")

# The unjittered depth pass: with the other guides off ("Show Guides" 0, so the selection outline
# asks for none), only while the target group is selected alone with a display on.
HEAD[1] = "scene " + guide_scene("facing", False)
steps = [("select Low", SET + "visoff 0", SET + "visdir 0"), (SET + "visoff 1",), (SET + "visoff 0", SET + "visdir 1"),
         ("select Low,Baker",), ("select none",)]
lines = ["viewopt viewport1 showGuides 0"]
for step in steps:
    lines += list(step) + ["draw 2", "print passes viewport1"]
depth = ["Depth Pass" in v for k, v in run(lines) if k == "passes"]
if depth != [False, True, True, False, False]:
    problems.append(f"depth pass in {depth}, expected only with a display on and the group alone selected")

# Deselecting hides the map editor and the guide draws nothing.
HEAD[1] = "scene " + guide_scene("facing", False)
out = run(["select Low", "tool BAKO Low", "draw 2", "print bakeguide", "select none", "draw 2", "print bakeguide",
           "print frames"])
guides = [v for k, v in out if k == "bakeguide"]
frames = [v for k, v in out if k == "frames"][0]
if guides[0]["solid"] != 1 or guides[0]["paint"] != 1 or any(guides[1].values()):
    problems.append(f"guide draws while painting then deselected: {guides}")
if any("bakepainter" in f["windows"] and not f["hidden"] for f in frames):
    problems.append(f"deselecting left the map editor shown: {frames}")

# A "Cage Opacity" typed past the slider's ends draws as the end (not a saturated or inverted
# cage), one that is not a number as the default 0.5.
HEAD[1] = "scene " + guide_scene("facing", False)
opacities = ["1", "5", "0", "-1", "0.5", "nan"]
lines = ["select Low", SET + "visdir 0", SET + "visoff 1"]
for a in opacities:
    lines += [SET + "cageA " + a, "draw 2", "snapshot vps opacity_%s.png" % a]
run(lines)
shots = {a: image("opacity_%s.png" % a) for a in opacities}
for typed, shown in (("5", "1"), ("-1", "0"), ("nan", "0.5")):
    # Frames differ by a few levels of the view's dither; a wrong opacity changes the whole cage.
    differ = int((abs(shots[typed] - shots[shown]).max(axis=2) > 12).sum())
    if differ > 20:
        problems.append(f"cage opacity {typed} does not draw as {shown}: {differ} pixels differ")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok")

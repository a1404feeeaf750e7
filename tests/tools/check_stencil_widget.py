"""kvtool gui run: the Brush Editor's stencil panel over a paint target with the layer painter
current, on the software Vulkan driver.
- drops: a model file is refused, a PNG becomes the stencil texture and switches the stencil on;
- the live stencil's preparation: blur 0 uses the source itself without rendering; wrap off with
  blur 0.5 on a 1024-high source pads 68 texels a side; blur 0.5, 0, 0.5 renders again; a typed
  blur of -1 acts as 0; a source 16384 wide gets no padding rather than no prepared stencil; across a hard edge the saved stencil rises monotonically and its 10-90 %
  width grows with the blur;
- painting masked by the prepared stencil, seen from the view (a moved camera moves it on the model);
- the texture box's toggle keeps the texture; a new texture resets all adjustments but the fade;
- tiling: unlinked edits set the aspect, linked edits keep it (U 4 -> V 2, V 3 -> U 6), Reset
  Transforms keeps link and aspect, and tilings typed out of the float range keep it;
- the painting tool's quick settings and its mouse adjustments through the editor (size, stencil
  toggle and scale);
- the flood fill's overlay of its own stencil over a scene view, the gradient's over the canvas;
- the overlay fades in to the preferred opacity 0.5, is skipped during a stroke with Hide When
  Painting on and fades in again after it; a preferred opacity typed past 0 to 1 draws at the
  nearest end.

Usage: check_stencil_widget.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import shutil
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
tmp = tempfile.mkdtemp(prefix="kv_stencil_")


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


QUAD = write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % QUAD)
# A 512 x 1024 stencil, black on the left half and white on the right: one hard edge at x = 256.
EDGE = os.path.join(tmp, "edge.png")
edge = np.zeros((1024, 512), np.uint8)
edge[:, 256:] = 255
Image.fromarray(edge, "L").save(EDGE)
# A stencil as wide as a texture may be: padding it would make a texture the GPU refuses.
WIDE = os.path.join(tmp, "wide.png")
Image.new("L", (16384, 8), 255).save(WIDE)
HEAD = ["main 1280 1000", "paint %s 64" % SCENE, "viewports vps size 300 300", "show vps", "show brusheditor",
        "dragframe brusheditor 1500 400", "draw 2", "painttool paint", "open \"brusheditor/Brush Tip\" 0",
        "open brusheditor/Symmetry 0", "pass"]
S = "brusheditor/Stencil/"
T = "brusheditor/Transform/"


def run(lines, name):
    return c.script("\n".join(HEAD + lines) + "\n", name)


def stencil_of(brush_print):
    return {k[len("stencil."):]: v for k, v in brush_print["brush"].items() if k.startswith("stencil.")}


def ramp_width(path, edge_x):
    """The 10-90 % width in texels of the rise across the edge on the middle row, and whether the
    row does not fall anywhere across it."""
    row = np.asarray(Image.open(path).convert("L"), dtype=float)
    row = row[row.shape[0] // 2]
    span = row[max(edge_x - 160, 0):edge_x + 160]
    lo, hi = span.min(), span.max()
    rising = bool(np.all(np.diff(span) >= -1))
    t10 = np.argmax(span >= lo + 0.1 * (hi - lo))
    t90 = np.argmax(span >= lo + 0.9 * (hi - lo))
    return int(t90 - t10), rising, hi - lo


# Drops and the preparation of the live stencil.
p = run(["drop %sFade %s" % (S, QUAD), "pass", "print stencilwidget", "print brusheditor",
         "drop %sFade %s" % (S, EDGE), "pass", "pass", "print stencilwidget", "print brusheditor", "savestencil " + os.path.join(tmp, "s0.png"),
         "click %sWrap" % S, "typeinto %sBlur.box 0.5" % S, "pass", "print stencilwidget", "savestencil " + os.path.join(tmp, "s50.png"),
         "typeinto %sBlur.box 0.25" % S, "pass", "print stencilwidget", "savestencil " + os.path.join(tmp, "s25.png"),
         "typeinto %sBlur.box 0" % S, "pass", "print stencilwidget",
         "typeinto %sBlur.box 0.5" % S, "pass", "print stencilwidget",
         "typeinto %sBlur.box -1" % S, "pass", "print stencilwidget", "print brusheditor",
         "drop %sFade %s" % (S, WIDE), "pass", "click %sWrap" % S, "typeinto %sBlur.box 0.5" % S, "pass", "pass",
         "print stencilwidget"], "preprocess")
w = p.get("stencilwidget", [])
b = p.get("brusheditor", [])
widths = {}
c.check(len(w) == 8 and len(b) == 3, "preprocess prints: %d stencil, %d editor" % (len(w), len(b)))
if len(w) == 8 and len(b) == 3:
    c.check(w[7]["processed"] == [16384, 8] and w[7]["padding"] == 0 and w[7]["renders"] == 4,
            "a 16384-wide stencil without wrap is blurred unpadded, within the texture size limit: %s" % w[7])
    c.check(w[0]["source"] is None and stencil_of(b[0])["texture"] == "none" and b[0]["brush"]["tip"] == "none",
            "a dropped model file is refused by the panel and the editor: %s %s" % (w[0], stencil_of(b[0])))
    c.check(w[1]["source"] == [512, 1024] and stencil_of(b[1])["texture"] == "512x1024" and stencil_of(b[1])["enabled"] == 1,
            "a dropped PNG sets the stencil and switches it on: %s %s" % (w[1], stencil_of(b[1])))
    c.check(w[1]["processed"] == [512, 1024] and w[1]["renders"] == 0 and w[1]["padding"] == 0,
            "blur 0 uses the source without rendering: %s" % w[1])
    c.check(w[2]["padding"] == 68 and w[2]["processed"] == [512 + 136, 1024 + 136] and w[2]["renders"] == 1,
            "wrap off, blur 0.5 on 1024 high: padding 68 and the padded size: %s" % w[2])
    c.check(w[3]["padding"] == 4 + 32 and w[3]["renders"] == 2, "blur 0.25 renders again with padding 36: %s" % w[3])
    c.check(w[4]["processed"] == [512, 1024] and w[4]["renders"] == 2 and w[4]["padding"] == 0,
            "blur 0 again: the source, no render: %s" % w[4])
    c.check(w[5]["renders"] == 3 and w[5]["padding"] == 68, "blur 0.5 after 0 renders again: %s" % w[5])
    c.check(w[6]["processed"] == [512, 1024] and w[6]["renders"] == 3 and w[6]["padding"] == 0
            and stencil_of(b[2])["blur"] == 0, "blur -1 acts as 0: %s %s" % (w[6], stencil_of(b[2])["blur"]))
    for name, x in (("s0.png", 256), ("s25.png", 256 + 36), ("s50.png", 256 + 68)):
        path = os.path.join(tmp, name)
        if not os.path.exists(path):
            c.check(False, "savestencil wrote no %s" % name)
            continue
        width, rising, contrast = ramp_width(path, x)
        widths[name] = width
        c.check(rising and contrast > 200, "%s rises monotonically across the edge: %s %s" % (name, rising, contrast))
    if len(widths) == 3:
        c.check(widths["s0.png"] <= 1 < widths["s25.png"] < widths["s50.png"],
                "the 10-90 %% width grows with the blur: %s" % widths)

# Tiling: unlinked U 2 sets the aspect 2; linked U 4 gives V 2, V 3 gives U 6; Reset Transforms.
p = run(["drop %sFade %s" % (S, EDGE), "pass", "click \"%sTiling.U#2\"" % T, "typeinto %sTiling.U 2" % T, "pass",
         "print stencilwidget", "print brusheditor", "click \"%sTiling.U#2\"" % T, "typeinto %sTiling.U 4" % T, "pass",
         "print stencilwidget", "print brusheditor", "typeinto \"%sTiling.U#3\" 3" % T, "pass", "print brusheditor",
         "click \"%sReset Transforms\"" % T, "pass", "print stencilwidget", "print brusheditor",
         "click \"%sTiling.U#2\"" % T, "typeinto %sTiling.U 1e38" % T, "typeinto \"%sTiling.U#3\" 1e-38" % T, "pass",
         "typeinto \"%sTiling.U#3\" 0" % T, "pass", "print stencilwidget", "click \"%sTiling.U#2\"" % T,
         "typeinto \"%sTiling.U#3\" 3" % T, "pass", "print brusheditor"], "tiling")
w = p.get("stencilwidget", [])
b = [stencil_of(x) for x in p.get("brusheditor", [])]
if len(w) == 4 and len(b) == 5:
    c.check(not w[0]["linked"] and w[0]["aspect"] == 2 and (b[0]["scaleU"], b[0]["scaleV"]) == (2, 1),
            "unlinked U 2: aspect 2, V kept: %s %s" % (w[0], b[0]))
    c.check(w[1]["linked"] and (b[1]["scaleU"], b[1]["scaleV"]) == (4, 2), "linked U 4 gives V 2: %s" % b[1])
    c.check((b[2]["scaleU"], b[2]["scaleV"]) == (6, 3), "linked V 3 gives U 6: %s" % b[2])
    c.check(w[2]["linked"] and w[2]["aspect"] == 2 and (b[3]["scaleU"], b[3]["scaleV"]) == (1, 1),
            "Reset Transforms keeps link and aspect: %s %s" % (w[2], b[3]))
    # Unlinked U 1e38 sets the aspect 1e38; V 1e-38 and V 0 then give ratios past the float
    # range, which keep it, so linking again gives V 3 -> U 3e38 (an infinite aspect stuck,
    # with U at the float maximum whatever V is typed).
    c.check(isinstance(w[3], dict) and w[3]["aspect"] == 1e38 and b[4]["scaleV"] == 3
            and abs(b[4]["scaleU"] / 3e38 - 1) < 1e-6, "tilings out of range keep the aspect: %s %s" % (w[3], b[4]))
else:
    c.check(False, "tiling prints: %d stencil, %d editor" % (len(w), len(b)))

# The overlay over the hovered view: faded in to 0.5, skipped while a stroke runs with Hide When
# Painting on, and fading in again from 0 after it.
p = run(["drop %sFade %s" % (S, EDGE), "pass", "move viewport1 0 0", "draw 2", "wait 0.3", "draw 1",
         "print stencilwidget", "press", "move viewport1 10 0", "draw 1", "move viewport1 20 0", "draw 1",
         "print stencilwidget", "release", "draw 1", "print stencilwidget", "wait 0.3", "draw 1", "print stencilwidget"] +
        # A Stencil Display typed past its 0 to 1 range draws the overlay at the nearest end.
        sum([["typeinto \"%sStencil Display.box\" %s" % (S, v), "move viewport1 0 0", "draw 2", "wait 0.5", "draw 1",
              "print stencilwidget"] for v in ("5", "-2")], []),
        "overlay")
alphas = [x["overlayAlpha"] if isinstance(x, dict) else x for x in p.get("stencilwidget", [])]
c.check(len(alphas) == 6 and abs(alphas[0] - 0.5) < 1e-6 and abs(alphas[3] - 0.5) < 1e-6 and alphas[2] < 0.5,
        "the overlay fades in to 0.5 and again after a stroke: %s" % alphas)
c.check(alphas[4:] == [1, 0], "a Stencil Display of 5 draws at 1, one of -2 at 0: %s" % alphas[4:])

# Painting through the prepared stencil (wrap off, blur 0.5): it covers the view's middle half
# across, black on its left half. A red stroke across the view paints texels 16 to 44 of the
# map's middle row without a stencil; through it only those right of the view's middle (from
# about 28), none on the left.
def stroke(xs):
    lines = ["move viewport1 %d 0" % xs[0], "draw", "press left"]
    for x in xs[1:]:
        lines += ["move viewport1 %d 0" % x, "draw"]
    return lines + ["release left", "draw 3"]


# The stencil is seen from the view: with the camera moved to x = 0.4 and back to z = 1.8 the
# view's middle lies over u = 0.7 (texel 45), and a green stroke there paints from that texel
# on, leaving the red one's texels left of it red.
painted, moved = os.path.join(tmp, "painted.png"), os.path.join(tmp, "moved.png")
p = run(["brushset color 1,0,0", "drop %sFade %s" % (S, EDGE), "pass", "click %sWrap" % S,
         "typeinto %sBlur.box 0.5" % S, "typeinto \"brusheditor/Brush Tip/Size.box\" 120", "pass"] +
        stroke(range(-140, 141, 35)) + ["savemap albedo " + painted,
                                        "scenecmd set \"Main Camera\" translation 0.4 0 1.8", "draw 2",
                                        "brushset color 0,1,0"] +
        stroke(range(-140, 141, 35)) + ["savemap albedo " + moved], "painting")
if os.path.exists(painted) and os.path.exists(moved):
    row = np.asarray(Image.open(painted).convert("RGB")).astype(int)[32]
    red = row[:, 0] - row[:, 1]
    c.check(red[:24].max() < 20 and red[30:40].max() > 200 and red[56:].max() < 20,
            "the stroke is painted only through the stencil's white half: %s" % red[::4].tolist())
    row = np.asarray(Image.open(moved).convert("RGB")).astype(int)[32]
    green = row[:, 1] - row[:, 0]
    c.check(green[:41].max() < 20 and (-green[33:39]).min() > 200 and green[46:56].min() > 200,
            "from the moved camera the stencil's edge lies at the view's middle (texel 45): %s" % green[::2].tolist())
else:
    c.check(False, "painting: no map saved")

# On the texture canvas zoomed 2 and panned the stencil masks the paint where its overlay is
# drawn: the white half covers the view's x from its middle to three quarters (control x 150 to
# 225), so a stroke across the view paints only the texels under that span.
def canvas_stroke(xs):
    lines = ["move canvas1 %d 0" % xs[0], "draw", "press left"]
    for x in xs[1:]:
        lines += ["move canvas1 %d 0" % x, "draw"]
    return lines + ["release left", "draw 3"]


zoomed = os.path.join(tmp, "zoomed.png")
p = c.script("\n".join(["main 1280 1000", "paint %s 64" % SCENE, "canvas cv size 300 300", "show cv", "show brusheditor",
                         "dragframe brusheditor 1500 400", "draw 2", "painttool paint", "open \"brusheditor/Brush Tip\" 0",
                         "open brusheditor/Symmetry 0", "pass", "brushset color 1,0,0", "drop %sFade %s" % (S, EDGE),
                         "pass", "click %sWrap" % S, "typeinto \"brusheditor/Brush Tip/Size.box\" 40", "pass",
                         "canvasop canvas1 zoom 2", "canvasop canvas1 pan 0.1 0.05", "draw 2",
                         "print canvaspick canvas1 150 150", "print canvaspick canvas1 225 150"] +
                        canvas_stroke(range(-140, 141, 20)) + ["savemap albedo " + zoomed]) + "\n", "canvas painting")
picks = [x["uv"][0] * 64 for x in p.get("canvaspick", [])]
if os.path.exists(zoomed) and len(picks) == 2:
    image = np.asarray(Image.open(zoomed).convert("RGB")).astype(int)
    red = (image[:, :, 0] - image[:, :, 1]).max(axis=0)
    cols = np.nonzero(red > 100)[0]
    c.check(len(cols) > 0 and cols.min() >= int(picks[0]) - 1 and cols.max() <= int(picks[1]) + 1 and
            red[int(picks[0]) + 1:int(picks[1]) - 1].min() > 200,
            "on the zoomed and panned canvas the paint lies under the overlay's white half (texels %.1f to %.1f): %s" %
            (picks[0], picks[1], red.tolist()))
else:
    c.check(False, "canvas painting: no map saved or picks %s" % picks)

# Values typed past their ranges are shown as the brush holds them, in the box and its slider.
typed = [("Brightness", "50", 10), ("Contrast", "-5", 0), ("Fade", "7", 1), ("Blur", "-1", 0)]
p = run(["drop %sFade %s" % (S, EDGE), "pass"] + sum([["typeinto %s%s.box %s" % (S, f, v), "pass",
                                                       "print text %s%s.box" % (S, f), "print value %s%s" % (S, f)]
                                                      for f, v, _ in typed], []) + ["print brusheditor"], "typed past")
held = stencil_of((p.get("brusheditor") or [{"brush": {}}])[-1])
shown = [(float(t["text"]), v) for t, v in zip(p.get("text", []), p.get("value", []))]
c.check(shown == [(h, h) for _, _, h in typed] and [held.get(f.lower()) for f, _, _ in typed] == [h for _, _, h in typed],
        "typed past the ranges, shown and held: %s %s" % (shown, held))

# The texture box's toggle switches the stencil off and keeps its texture, and on again; a new
# texture starts the adjustments over but keeps the fade.
p = run(["drop %sFade %s" % (S, EDGE), "pass", "click \"text:Stencil Texture: \"", "pass", "print brusheditor",
         "click \"text:Stencil Texture: \"", "pass", "print brusheditor", "typeinto %sFade.box 0.3" % S,
         "typeinto %sBrightness.box 2" % S, "click %sWrap" % S, "typeinto %sRotation.box 30" % T, "pass",
         "drop %sFade %s" % (S, EDGE), "pass", "print brusheditor"], "toggle")
b = [stencil_of(x) for x in p.get("brusheditor", [])]
if len(b) == 3:
    c.check(b[0]["enabled"] == 0 and b[0]["texture"] == "512x1024", "toggled off, the texture stays: %s" % b[0])
    c.check(b[1]["enabled"] == 1 and b[1]["texture"] == "512x1024", "toggled on again: %s" % b[1])
    c.check(abs(b[2]["fade"] - 0.3) < 1e-6 and b[2]["brightness"] == 1 and b[2]["repeat"] == 1 and b[2]["rotation"] == 0,
            "a new texture resets all but the fade: %s" % b[2])
else:
    c.check(False, "toggle: %d editor prints" % len(b))

# The painting tool's quick settings in the tool-options strip, and its mouse adjustments through
# the editor: Ctrl + right drag of 10 steps the size by 10 fine steps, Z tapped switches the
# stencil off, Z held with a right drag of 10 divides the tiling by 1.02^10.
p = run(["print toolstrip", "drop %sFade %s" % (S, EDGE), "pass", "move viewport1 0 0", "draw 1", "keydown Ctrl",
         "press right", "move viewport1 10 0", "draw 1", "release right", "keyup Ctrl", "draw 1", "print brusheditor",
         "print undo", "commit", "key Z", "pass", "print brusheditor", "print undo", "commit", "keydown Z", "press right",
         "move viewport1 20 0", "draw 1", "release right", "keyup Z", "pass", "print brusheditor"],
        "adjustments")
strip = (p.get("toolstrip") or [[]])[0]
c.check([x for x in strip if x in ("Size", "Opacity", "Flow", "Culling", "Lazy Mouse", "Value", "Symmetry")] ==
        ["Size", "Opacity", "Flow", "Culling", "Lazy Mouse", "Symmetry"], "the quick settings: %s" % strip)
b = p.get("brusheditor", [])
undo = p.get("undo", [])
if len(b) == 3 and len(undo) == 2:
    c.check(b[0]["brush"]["size.value"] == 35 and stencil_of(b[0])["enabled"] == 1 and "Adjust Brush Size" in undo[0],
            "Ctrl + right drag of 10: %s %s" % (b[0]["brush"]["size.value"], undo[0]))
    c.check(stencil_of(b[1])["enabled"] == 0 and "Toggle Stencil" in undo[1], "Z switches the stencil off: %s %s" % (
        stencil_of(b[1]), undo[1]))
    scale = stencil_of(b[2])["scaleU"]
    c.check(abs(scale - 1.02 ** -10) < 1e-4, "Z + right drag of 10 scales the tiling: %s" % scale)
else:
    c.check(False, "adjustments: %d editor prints, %d undo prints" % (len(b), len(undo)))

# The flood fill shows its own stencil copy (set in its tool settings panel) over the hovered view.
WHITE = os.path.join(tmp, "white.png")
Image.new("L", (64, 64), 255).save(WHITE)
p = c.script("\n".join(["main 1280 1000", "paint %s 64" % SCENE, "viewports vps size 300 300", "show vps",
                         "window toolsettings pref 320 440", "show toolsettings", "dragframe toolsettings 1500 100",
                         "show brusheditor", "dragframe brusheditor 1500 400", "draw 2", "tool FLFL", "pass",
                         "drop \"text:Stencil Texture\" " + WHITE, "pass", "print stencil", "move viewport1 0 0",
                         "draw 2", "wait 0.3", "draw 1", "print stencilwidget"]) + "\n", "fill overlay")
fill = (p.get("stencil") or [{}])[0]
alpha = [x["overlayAlpha"] for x in p.get("stencilwidget", [])]
c.check(fill.get("enabled") is True and alpha and abs(alpha[0] - 0.5) < 1e-6,
        "the flood fill's stencil over the view: %s %s" % (fill, alpha))

# The gradient shows its tool slot's stencil (set in the gradient editor's panel) over the hovered
# texture canvas.
p = c.script("\n".join(["main 1280 1000", "paint %s 64" % SCENE, "canvas cv size 300 300", "show cv",
                         "window toolsettings pref 320 440", "show toolsettings", "dragframe toolsettings 1500 100",
                         "show brusheditor", "dragframe brusheditor 1500 400", "draw 2", "tool GRDT", "pass",
                         "drop \"text:Stencil Texture\" " + WHITE, "pass", "print stencil", "move canvas1 0 0",
                         "draw 2", "wait 0.3", "draw 1", "print stencilwidget"]) + "\n", "gradient canvas overlay")
gradient = (p.get("stencil") or [{}])[0]
alpha = [x["overlayAlpha"] for x in p.get("stencilwidget", [])]
c.check(gradient.get("enabled") is True and alpha and abs(alpha[0] - 0.5) < 1e-6,
        "the gradient's stencil over the canvas: %s %s" % (gradient, alpha))

print("10-90 %% widths: %s; overlay alphas: %s" % (widths, alphas))
shutil.rmtree(tmp, ignore_errors=True)
sys.exit(c.finish())

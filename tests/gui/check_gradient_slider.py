"""kvtool gui run: the gradient slider driven through the dispatcher on the headless desktop:
adding stops (blended in sRGB space for colour gradients), the ramp against numpy's
piecewise-linear interpolation through the weight point and the drawn preview against it,
deleting by dragging below the bar (the armed stop left out of the ramp), re-sorting after a
drag past a neighbour, Copy and Paste
Gradient, Reset on an alpha slider and an emptied gradient.

Usage: check_gradient_slider.py KVTOOL (run in the checkout's root)."""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


def srgb_to_linear(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(x <= 0.04045, x * 0.07739938, ((x + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(x <= 0.0031308, x * 12.92, 1.055 * np.abs(x) ** (1 / 2.4) - 0.055)


# The slider is 256 wide and 36 high, its centre at (128, 18) in its own space: the handle strip
# is y 0..16 (a move of -10 from the centre), the preview y 16..36 over x 8..248. A stop at
# position p has its 16-wide knob at x floor(240 p), so its centre is 240 p + 8.
p = c.script("""main 700 300
add gradient g
add gradient k gray
pass
move g 0 8
press
release
print gradient g
move k 0 8
press
release
print gradient k
print log
""", "add")
g, k = p.get("gradient", [None, None])[:2]
c.check(g and len(g["stops"]) == 3 and abs(g["stops"][1]["color"][0] - 0.214041) < 1e-5 and
        g["selected"] == g["stops"][1]["uid"], "a click at the middle adds linear 0.214: %r" % g)
c.check(k and len(k["stops"]) == 3 and k["stops"][1]["color"][:3] == [0.5, 0.5, 0.5],
        "on a gamma-encoded gray gradient the plain middle 0.5: %r" % k)
c.check(p.get("log") == [["g.select", "k.select"]], "adding selects the new stop: %r" % p.get("log"))

# The weight of a two-stop colour gradient dragged to 0.3; the ramp and the preview.
with tempfile.TemporaryDirectory() as folder:
    import json
    import subprocess
    path = os.path.join(folder, "ramp.kvs")
    with open(path, "w") as f:
        f.write("""main 400 200
add gradient g 0:0.9:0.2:0.05,1:0.1:0.6:1
pass
move g 0 2
press
move g -48 2
release
print gradient g
print ramp g 64
print ramp g 64 srgb
print quad g
snapshot main g.png
""")
    result = subprocess.run([KVTOOL, "gui", "run", path, "--out", folder], capture_output=True, text=True)
    c.check(result.returncode == 0, "ramp: %s" % result.stderr[-300:])
    out = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        out.setdefault(key, []).append(json.loads(value) if value[:1] and value[:1] in "[{" else value)
    grad = out.get("gradient", [None])[0]
    if grad and len(out.get("ramp", [])) == 2 and os.path.exists(os.path.join(folder, "g.png")):
        a, b = grad["stops"]
        c.check(abs(b["wpos"] - 0.3) < 1e-6 and abs(b["weight"] - 0.3) < 1e-6, "weight dragged to 0.3: %r" % b)
        ca, cb = np.array(a["color"]), np.array(b["color"])
        t = np.arange(65) / 64.0

        def through_weight(ca, cb):
            return np.stack([np.interp(t, [0, b["wpos"], 1], [ca[i], (ca[i] + cb[i]) / 2, cb[i]]) for i in range(4)], 1)

        direct = through_weight(ca, cb)
        c.check(np.allclose(out["ramp"][0], direct, atol=1e-5), "ramp vs numpy: %r" % out["ramp"][0][:3])
        sa, sb = ca.copy(), cb.copy()
        sa[:3], sb[:3] = linear_to_srgb(ca[:3]), linear_to_srgb(cb[:3])
        blended = through_weight(sa, sb)
        blended[:, :3] = srgb_to_linear(blended[:, :3])
        c.check(np.allclose(out["ramp"][1], blended, atol=1e-5), "sRGB ramp vs numpy: %r" % out["ramp"][1][:3])
        # The preview of a colour gradient shows the sRGB-space blend; the target encodes it.
        quad = out["quad"][0]
        image = np.asarray(Image.open(os.path.join(folder, "g.png")).convert("RGB"), dtype=np.float64) / 255.0
        height = image.shape[0]
        left, right = quad[0] + 8, quad[2] - 8
        row = height - 1 - int(quad[1] + 26)
        worst = 0.0
        for px in range(int(left) + 3, int(right) - 3):
            u = (px + 0.5 - left) / (right - left)
            want = [np.interp(u, [0, b["wpos"], 1], [sa[i], (sa[i] + sb[i]) / 2, sb[i]]) for i in range(3)]
            worst = max(worst, float(np.max(np.abs(image[row, px] - want))))
        c.check(worst <= 2.0 / 255.0 + 1e-9, "preview row vs numpy: worst %g" % (worst * 255))
    else:
        c.check(False, "ramp prints: %r" % out)

# Delete by dragging 10 units below the bar; a drag past a neighbour re-sorts on release with the
# dragged stop still selected; Copy then Paste on another slider; Reset on an alpha slider.
p = c.script("""main 700 300
add gradient g 0:0:0:0,0.5:1:0:0,1:1:1:1
add gradient h 0:0:0:1,1:0:1:0
add gradient a alpha 0:0:0:0,1:1:1:1
pass
print gradient g
move g -120 -10
press
move g -120 -27
print gradient g
move g -120 -29
print gradient g
move g -120 -10
print gradient g
move g -120 -29
release
print gradient g
move g 120 -10
press
move g -60 -10
release
print gradient g
move g 0 8
click right
click "menu:Copy Gradient"
print clipgradient
move h 0 8
click right
click "menu:Paste Gradient"
print gradient h
move a 0 8
click right
click "menu:Reset Gradient"
print gradient a
""", "edit")
gs = p.get("gradient", [])
if len(gs) == 8:
    first = gs[0]
    uids = [s["uid"] for s in first["stops"]]
    c.check(not gs[1]["armed"], "9 units below the bar is not armed: %r" % gs[1]["armed"])
    c.check(gs[2]["armed"] and gs[2]["visibleWeights"] == [], "11 units below arms and hides the weights: %r" % gs[2])
    c.check(not gs[3]["armed"], "moving back disarms: %r" % gs[3])
    c.check([s["uid"] for s in gs[4]["stops"]] == uids[1:], "release below deletes the dragged stop: %r" % gs[4])
    # The white stop at 1 dragged to 0.25, past the red one at 0.5.
    moved = gs[5]
    c.check([s["uid"] for s in moved["stops"]] == [uids[2], uids[1]] and abs(moved["stops"][0]["pos"] - 0.25) < 1e-6
            and moved["selected"] == uids[2], "re-sorted, the dragged stop still selected: %r" % moved)
    clip, pasted = p.get("clipgradient", [None])[0], gs[6]
    c.check(clip is not None and [(s["pos"], s["color"][:3]) for s in clip] == [(s["pos"], s["color"][:3]) for s in moved["stops"]],
            "copy keeps the stops: %r" % clip)
    c.check([(s["pos"], s["color"]) for s in pasted["stops"]] == [(s["pos"], s["color"][:3] + [1]) for s in moved["stops"]]
            and not set(s["uid"] for s in pasted["stops"]) & set(s["uid"] for s in moved["stops"]),
            "paste gives the same stops with new uids and alpha 1: %r" % pasted)
    c.check([s["color"] for s in gs[7]["stops"]] == [[1, 1, 1, 1], [1, 1, 1, 1]], "Reset on alpha: %r" % gs[7])
else:
    c.check(False, "edit prints: %r" % gs)

# While a stop is armed for deletion the ramp leaves it out: the red middle stop dragged below the
# bar gives the plain black-to-white mean at 0.5, and red again once it is back on the bar.
p = c.script("""main 700 300
add gradient g 0:0:0:0,0.5:1:0:0,1:1:1:1
pass
move g 0 -10
press
move g 0 -29
print ramp g 2
move g 0 -10
print ramp g 2
release
""", "hidden")
ramps = p.get("ramp", [])
c.check(len(ramps) == 2 and np.allclose(ramps[0][1], [0.5, 0.5, 0.5, 1], atol=1e-6) and
        np.allclose(ramps[1][1], [1, 0, 0, 1], atol=1e-6), "an armed stop is left out of the ramp: %r" % ramps)

# Deleting the last stop leaves an empty gradient: Edit and a double click do nothing, and a
# later press adds the first stop again.
p = c.script("""main 700 300
add gradient g 0.5:1:0:0
pass
move g 0 -10
click right
click "menu:Delete"
print gradient g
move g 0 -10
dblclick
print gradient g
print picker
move g 0 -10
dblclick
print picker
""", "empty")
gs = p.get("gradient", [])
c.check(len(gs) == 2 and gs[0]["stops"] == [] and gs[0]["selected"] == 0, "emptied: %r" % gs[:1])
c.check(len(gs) == 2 and len(gs[1]["stops"]) >= 1 and abs(gs[1]["stops"][0]["pos"] - 0.5) < 1e-6,
        "a press on an empty bar adds a first stop: %r" % gs[1:])
pickers = p.get("picker", [])
c.check([x["shown"] for x in pickers] == [[], ["colorpicker"]], "only a double click on a stop opens the picker: %r"
        % pickers)

# A slider taken out while its stop is armed for deletion keeps the stop in the ramp: its
# release never comes, so the stop stays and is sampled again.
p = c.script("""main 400 300
add gradient g 0:1:0:0,1:0:0:1
pass
move g 120 -10
press
move g 120 -40
move g 120 -60
print ramp g 2
remove g
pass
release
pass
print gradient g
print ramp g 2
""", "removed")
ramps, gs = p.get("ramp", []), p.get("gradient", [])
c.check(len(ramps) == 2 and ramps[0][1] == [1, 0, 0, 1] and ramps[1][1] == [0.5, 0, 0.5, 1],
        "armed, the stop leaves the ramp; taken out, it is back: %r" % ramps)
c.check(len(gs) == 1 and len(gs[0]["stops"]) == 2 and not gs[0]["armed"], "the stop kept, disarmed: %r" % gs)
# A stop added (or another selected) while the picker edits a stop: the picker lets go of the
# first stop with its edits, and Escape then changes neither stop. Before, the picker went on with
# the new stop and put the first stop's start colour (black) into it, leaving the first one red.
p = c.script("""main 900 500
add gradient g 0:0:0:0,1:1:1:1
pass
move g -124 -10
dblclick
pass
click colorpicker.hex
combo Ctrl+A
type ff0000
key Return
move g 0 -14
click
pass
print gradient g
print pickerstate
key Escape
pass
print gradient g
""", "pickeradd")
gs, ps = p.get("gradient", []), p.get("pickerstate", [])
if len(gs) == 2 and len(ps) == 1:
    colours = {s["uid"]: s["color"] for s in gs[0]["stops"]}
    c.check(ps[0]["active"] is None, "the picker let go of the first stop: %r" % ps[0]["active"])
    c.check({s["uid"]: s["color"] for s in gs[1]["stops"]} == colours and colours.get(1) == [1, 0, 0, 1]
            and np.allclose(colours.get(3, [0] * 4), [1, 0.214041, 0.214041, 1], atol=1e-5),
            "Escape after the add changes neither stop: %r -> %r" % (gs[0], gs[1]))
else:
    c.check(False, "picker add prints: %r %r" % (gs, ps))
sys.exit(c.finish())

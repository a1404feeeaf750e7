"""The Keyframes window through `kvtool gui run` on the headless desktop: the property explorer's
rows and their survival across rebuilds, the curve editor's layout and zoom limits, clicks,
double clicks, drags, key nudges and the rubber band through the real frame, the interpolation
buttons with the saved scene read back by the independent block reader, the time slider, the key
clipboard, undo and redo of a key move, and the drawing of held steps, bool bands and the lock
overlay on a snapshot.

Usage: kvtool_keyframeswindow_check.py KVTOOL (run in the checkout's root)."""
import atexit
import shutil
import os
import json
import resource
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "gui"))
sys.path.insert(0, os.path.join(HERE, os.pardir, "testutil"))
from guirun import Checks  # noqa: E402
from storedblocks import read_blocks  # noqa: E402

c = Checks(sys.argv[1])
TMP = tempfile.mkdtemp(prefix="keyframes-")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def write(name, text):
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write(text)
    return path


SCENE = write("scene.txt", "\n".join([
    "add LITO L", "key L Brightness 100 1", "key L Brightness 200 3",
    "add GRPO A", 'key A "Translation X" 12 1', 'key A "Translation X" 20 2',
    "add GRPO B", 'key B "Translation X" 18 1', 'key B "Translation X" 20 2',
    "add GRPO C A", "add SKYO S", "key S Preset 100 1", "key S Preset 200 3",
    "add GRPO D", 'key D "Translation X" 10 1', 'key D "Translation X" 20 2', 'key D "Translation X" 30 3',
    'key D "Translation X" 40 4', ""]))
MATERIAL = write("m.mat", "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
OPEN = "main 1200 500\nscene %s\nselect none\nshow animprops\npass 3\n" % SCENE


def rows(k):
    return {r["path"]: r for r in k["explorer"]["rows"]}


def at(name, *args):
    """Moves the pointer to a printed root-space point: knot C K, curvex/curvey."""
    return "print %s %s\n" % (name, " ".join(str(a) for a in args))


def run(text, name):
    return c.script(OPEN + text, name)


def curve(k, prop, owner=None):
    for cv in k["curves"]:
        if cv["property"] == prop and (owner is None or cv["object"] == owner):
            return cv
    return None


def keys(cv):
    return [(k[0], round(k[1], 4), k[2], k[3]) for k in cv["keys"]] if cv else None


# 1. Explorer: the root row alone; a light and a material list their animated properties, a sky
#    hides its hidden one; a rebuild with the same object first keeps the selected row.
p = run("print keyframes\nkeyframes newmaterial M %s\nkeyframes matkey M R 10 0.5\nkeyframes material M\n"
        "select L,S\npass 2\nprint keyframes\nclick row:L/Range/Brightness\npass\nselect L\npass 2\n"
        "select L,A\npass 2\nprint keyframes\n" % MATERIAL, "explorer")
k = p.get("keyframes", [])
if len(k) == 3:
    c.check([r["path"] for r in k[0]["explorer"]["rows"]] == ["Keyframes"], "nothing selected: %s" % k[0]["explorer"])
    r1 = rows(k[1])
    c.check("L/Range/Brightness" in r1 and "M/Albedo/Color/R" in r1, "the light and the material list: %s" % list(r1)[:8])
    c.check("S/Set Camera Target" not in r1 and "L/Set Camera Target" in r1, "a hidden property has no row")
    r2 = rows(k[2])
    c.check(r2.get("L/Range/Brightness", {}).get("selected") and keys(curve(k[2], "Brightness")) is not None,
            "the rebuilt tree keeps the selected row and its curve: %s" % k[2]["curves"])
else:
    c.check(False, "explorer prints: %d" % len(k))

# The timeline marks the keys of the material the Materials window shows, and its next keyed
# frame button goes to them: M keyed at frame 55, between the objects' keys at 40 and 100; the
# marks and the buttons knew only the objects' keys, and the button went from 45 to 100.
p = c.script("main 1200 500\nscene %s\nselect none\ntimeline window\nshow timeline\npass 3\nkeyframes newmaterial M %s\n"
             "keyframes matkey M R 55 0.5\nkeyframes material M\npass 3\nscenecmd timeline frame 45\npass 2\nprint timeline\n"
             "click timeline.nextKey\npass 2\nprint timeline\n" % (SCENE, MATERIAL), "materialmarks")
t = p.get("timeline", [])
c.check(len(t) == 2 and 55 in t[0]["keyedFrames"] and t[1]["frame"] == 55,
        "the selected material's keys on the timeline: %s" % [(x["frame"], x["keyedFrames"], x["buttons"]["nextKey"]) for x in t])

# 2. Editor: the range fills the inner area at zoom 1; the range 0-99 of 300 frames limits the
#    zoom to 0.33; three stacked curves take a third each; the same property twice is one curve.
p = run("scenecmd timeline sldrmax 99\nselect A,C,L\npass 2\nclick row:L/Range/Brightness\n"
        "keydown Ctrl\nclick \"row:A/Transform/Translation X\"\nclick \"row:C/Transform/Translation X\"\n"
        "click \"row:A/C/Transform/Translation X\"\nkeyup Ctrl\npass 2\nprint keyframes\nprint quad animprops.editor\n"
        "move animprops.editor\nwheel 12\npass\nprint keyframes\n" + "wheel -12\n" * 16 + "print keyframes\n" +
        "move animprops.editor 30 20\n" + "wheel 12\n" * 1000 + "print keyframes\n" + "wheel -12\n" * 1000 +
        "print keyframes\n", "editor")
k, q = p.get("keyframes", []), p.get("quad", [])
# Zoomed in as far as it goes the view stays finite (the zoom ran to infinity and every position
# to NaN, and zooming out did not bring the curves back), and zooming out returns to the limit.
finite = lambda x: isinstance(x, dict) and all(abs(v) < 1e30 for v in x["pan"] + [x["zoom"]] + [r for cv in x["curves"] for r in cv["rect"]])
c.check(len(k) == 5 and finite(k[3]) and 100 <= k[3]["zoom"] <= 1e4 and finite(k[4]) and
        abs(k[4]["zoom"] - 0.33) < 1e-6 and k[4]["pan"] == [0, 0],
        "a thousand wheel steps in and out: %s" % [(x["zoom"], x["pan"]) if isinstance(x, dict) else x[:80] for x in k[3:]])
if len(k) >= 3 and q:
    cvs = k[0]["curves"]
    c.check(len(cvs) == 3, "three curves (the child's property twice is one): %s" % [x["property"] for x in cvs])
    if len(cvs) == 3:
        l, b, r, t = q[0]
        heights = [x["rect"][3] - x["rect"][1] for x in cvs]
        c.check(all(abs(x["rect"][0] - (l + 5)) < 0.01 and abs(x["rect"][2] - (r - 6)) < 0.01 for x in cvs),
                "at zoom 1 the range spans the inner area: %s in %s" % ([x["rect"] for x in cvs], q[0]))
        c.check(all(abs(h - (t - b) / 3) < 0.01 for h in heights) and cvs[0]["rect"][3] == max(x["rect"][3] for x in cvs),
                "stacked thirds, curve 0 on top: %s" % [x["rect"] for x in cvs])
    # The pointer sits on the centre's nearest pixel: the pan moves by less than that pixel's share.
    c.check(abs(k[1]["zoom"] - 1.1) < 1e-5 and max(abs(v) for v in k[1]["pan"]) < 1e-3,
            "a wheel step at the centre: %s" % k[1]["pan"])
    c.check(abs(k[2]["minZoom"] - 0.33) < 1e-6 and abs(k[2]["zoom"] - 0.33) < 1e-6 and k[2]["pan"] == [0, 0],
            "zooming out stops at 0.33: %s %s %s" % (k[2]["zoom"], k[2]["minZoom"], k[2]["pan"]))
else:
    c.check(False, "editor prints: %d %d" % (len(k), len(q)))

# A sequence of one frame (a range of no width): the graph spans that frame, its key lies on the
# left edge and a later key one graph width on for each frame, and a click on the key picks it;
# every key lay at infinity or NaN, no curve was drawn and none could be clicked.
ONE = write("one.txt", 'add GRPO O\nkey O "Translation X" 0 1\nkey O "Translation X" 3 2\ntimeline frames 1\n'
            "timeline sldrmax 0\n")
p = c.script("main 1200 500\nscene %s\nselect O\nshow animprops\npass 3\nclick \"row:O/Transform/Translation X\"\n"
             "pass 2\nprint keyframes\nprint knot 0 0\nprint knot 0 1\n" % ONE, "oneframe")
k, kn = p.get("keyframes", []), p.get("knot", [])
if k and k[0]["curves"] and len(kn) == 2 and all(isinstance(x, list) for x in kn):
    l, b, r, t = k[0]["curves"][0]["rect"]
    c.check(abs(kn[0][0] - l) < 0.01 and b <= kn[0][1] <= t and abs(kn[1][0] - (l + 3 * (r - l))) < 0.01,
            "the keys of a one-frame sequence at the graph's left edge and three widths on: %s in %s" %
            (kn, k[0]["curves"][0]["rect"]))
    p = c.script("main 1200 500\nscene %s\nselect O\nshow animprops\npass 3\nclick \"row:O/Transform/Translation X\"\n"
                 "pass 2\nprint quad animprops.editor\n" % ONE, "oneframequad")
    eq = (p.get("quad") or [[0, 0, 0, 0]])[0]
    p = c.script("main 1200 500\nscene %s\nselect O\nshow animprops\npass 3\nclick \"row:O/Transform/Translation X\"\n"
                 "pass 2\nmove animprops.editor %g %g\nclick\npass\nprint keyframes\n" %
                 (ONE, kn[0][0] + 1 - (eq[0] + eq[2]) / 2, kn[0][1] - (eq[1] + eq[3]) / 2), "oneframeclick")
    got = p.get("keyframes", [])
    c.check(got and keys(got[0]["curves"][0]) == [(0, 1, 1, True), (3, 2, 1, False)],
            "a click on the key of a one-frame sequence selects it: %s" % (got and got[0]["curves"]))
else:
    c.check(False, "one-frame prints: %s %s" % (k and k[0]["curves"], kn))

# Keys past frame 2^31 of a sequence that long: a click on the first selects it alone, Ctrl+A
# both (the selection held frames as 32-bit signed numbers: the click named no key, and Ctrl+A
# selected nothing at all).
FAR = write("far.txt", 'add GRPO O\ntimeline frames 4000000000\nkey O "Translation X" 3000000000 1\n'
            'key O "Translation X" 3000000010 2\ntimeline sldrdmin 2999999990\ntimeline sldrmax 3000000020\n')
FAR_OPEN = ("main 1200 500\nscene %s\nselect O\nshow animprops\npass 3\nclick \"row:O/Transform/Translation X\"\n"
            "pass 2\n" % FAR)
p = c.script(FAR_OPEN + "print knot 0 0\nprint quad animprops.editor\n", "farpositions")
kn, eq = p.get("knot", []), (p.get("quad") or [[0, 0, 0, 0]])[0]
if len(kn) == 1 and isinstance(kn[0], list):
    p = c.script(FAR_OPEN + "move animprops.editor %g %g\nclick\npass\nprint keyframes\ncombo Ctrl+A\npass\n"
                 "print keyframes\ncombo Ctrl+C\npass\nscenecmd timeline frame 5\ncombo Ctrl+V\npass\n"
                 "print keyframes\n" % (kn[0][0] - (eq[0] + eq[2]) / 2, kn[0][1] - (eq[1] + eq[3]) / 2), "farclick")
    got = [keys(x["curves"][0]) if x["curves"] else None for x in p.get("keyframes", [])]
    c.check(got[:2] == [[(3000000000, 1, 1, True), (3000000010, 2, 1, False)],
                        [(3000000000, 1, 1, True), (3000000010, 2, 1, True)]],
            "keys past frame 2^31 selected by a click and by Ctrl+A: %s" % got)
    # Copied there and pasted at frame 5 they land on 5 and 15 (the distance wrapped in 32 bits
    # and sent them past the end, where they were left out).
    c.check(len(got) == 3 and [x[:2] for x in got[2]] == [(5, 1), (15, 2), (3000000000, 1), (3000000010, 2)],
            "keys past frame 2^31 pasted at frame 5: %s" % got[2:])
else:
    c.check(False, "far key prints: %s" % kn)

# 3. Input through the frame. A's curve alone: keys 12 (1) and 20 (2); B's: 18 (1) and 20 (2).
SHOW_A = "select A\npass 2\nclick \"row:A/Transform/Translation X\"\npass 2\n"
SHOW_B = "select B\npass 2\nclick \"row:B/Transform/Translation X\"\npass 2\n"
p = run(SHOW_A + "print curvex 0 40\nprint curvey 0 2\nprint knot 0 0\nprint knot 0 1\nprint keyframes\n" + SHOW_B +
        "print knot 0 0\nprint curvex 0 60\nprint quad animprops.editor\n", "positions")
xs, ys, kn, kf = p.get("curvex", []), p.get("curvey", []), p.get("knot", []), p.get("keyframes", [])
EQ = (p.get("quad") or [[0, 0, 0, 0]])[0]


def mv(x, y):
    """A move to a point of the window's root space, as an offset from the editor's centre (the
    window may float in a frame of its own)."""
    return "move animprops.editor %g %g\n" % (x - (EQ[0] + EQ[2]) / 2, y - (EQ[1] + EQ[3]) / 2)


if len(xs) == 2 and len(ys) == 1 and len(kn) == 3 and kf:
    rect = kf[0]["curves"][0]["rect"]
    # Double click on the line past the last key (value 2 there): a key at frame 40, value 2.
    p = run(SHOW_A + mv(xs[0], ys[0]) + "click\nclick\npass\nprint keyframes\n", "dblclick")
    k = p.get("keyframes", [])
    c.check(k and keys(k[-1]["curves"][0]) == [(12, 1, 1, False), (20, 2, 1, False), (40, 2, 1, True)],
            "a double click adds a selected key at frame 40: %s" % (k and k[-1]["curves"][0]["keys"]))
    # The view zoomed in and panned (Alt+Left held) far past the end of the 300 frames: a double
    # click on the line's extension there adds no key (it went to a frame near 800, where no
    # move could reach it).
    PAST = SHOW_A + ("move animprops.editor\nwheel 12\nwheel 12\nclick\nkeydown Alt\nkeydown Left\npass 120\n"
                     "keyup Left\nkeyup Alt\npass\nprint curvex 0 299\nprint curvey 0 2\n")
    p = run(PAST, "dblclickpastpos")
    end, line = p.get("curvex", [None])[-1], p.get("curvey", [0])[-1]
    p = run(PAST + mv((EQ[0] + EQ[2]) / 2 + 100, line) + "click\npass 30\nclick\nclick\npass\nprint keyframes\n",
            "dblclickpast")
    k = p.get("keyframes", [])
    c.check(isinstance(end, (int, float)) and end < EQ[0] and k and
            keys(k[-1]["curves"][0]) == [(12, 1, 1, False), (20, 2, 1, False)],
            "a double click past the sequence's end (at x %s) adds nothing: %s" % (end, k and k[-1]["curves"][0]["keys"]))
    # A single click there only clears the selection (and a rubber band of no size selects nothing).
    p = run(SHOW_A + mv(*kn[0]) + "click\npass 30\n" + mv(xs[0], ys[0]) + "click\npass 30\n" + mv(xs[0], ys[0]) +
            "click\npass\nprint keyframes\n", "singleclick")
    k = p.get("keyframes", [])
    c.check(k and keys(k[-1]["curves"][0]) == [(12, 1, 1, False), (20, 2, 1, False)],
            "single clicks add nothing: %s" % (k and k[-1]["curves"][0]["keys"]))
    # Drag B's key at 18 far to the right: the unselected key at 20 stops it at 19.
    p = run(SHOW_B + mv(*kn[2]) + "press\n" + mv(kn[2][0] + 3, kn[2][1]) + mv(xs[1], kn[2][1]) +
            "release\npass\nprint keyframes\n", "drag")
    k = p.get("keyframes", [])
    c.check(k and [x[0] for x in k[-1]["curves"][0]["keys"]] == [19, 20], "a drag stops short of the next key: %s" %
            (k and k[-1]["curves"][0]["keys"]))
    # Ctrl+Right nudges the selected key one frame, with Shift ten; a nudge onto the next key is
    # refused as a whole.
    p = run(SHOW_A + mv(*kn[1]) + "click\ncombo Ctrl+Right\npass\nprint keyframes\ncombo Ctrl+Shift+Right\npass\n"
            "print keyframes\n" + mv(*kn[0]) + "click\ncombo Ctrl+Shift+Right\npass\nprint keyframes\n"
            "combo Ctrl+Shift+Right\npass\nprint keyframes\n", "nudge")
    k = p.get("keyframes", [])
    c.check([[x[0] for x in y["curves"][0]["keys"]] for y in k] == [[12, 21], [12, 31], [22, 31], [22, 31]],
            "Ctrl+Right moves 1 frame, Ctrl+Shift+Right 10, never past the next key: %s" %
            [x["curves"][0]["keys"] for x in k])
    # Ctrl+A selects both keys; a Ctrl rubber band around the first one toggles it off.
    top, bottom = rect[3] - 2, rect[1] + 2
    left = xs[0] - (xs[0] - kn[0][0]) * 1.0 - 6
    mid = (kn[0][0] + kn[1][0]) / 2
    p = run(SHOW_A + "scenecmd timeline frame 150\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\nprint keyframes\nkeydown Ctrl\n" + mv(left, top) +
            "press\n" + mv(mid, (top + bottom) / 2) + mv(mid, bottom) + "release\nkeyup Ctrl\npass\nprint keyframes\n",
            "band")
    k = p.get("keyframes", [])
    c.check(len(k) == 2 and [x[3] for x in k[0]["curves"][0]["keys"]] == [True, True] and
            [x[3] for x in k[1]["curves"][0]["keys"]] == [False, True],
            "Ctrl+A, then a Ctrl rubber band toggles the key inside: %s" % [x["curves"][0]["keys"] for x in k])
    # With values shown, a click on a selected key's value opens a box; "abc" reads as 0.
    p = run(SHOW_A + "click animprops.values\npass 30\n" + mv(*kn[0]) + "click\npass 30\n" +
            mv(kn[0][0] + 14, kn[0][1] - 12) + "click\npass\nprint focus\ncombo Ctrl+A\ntype abc\nkey Return\npass\n"
            "print keyframes\nprint pending\n", "valuebox")
    k = p.get("keyframes", [])
    c.check(p.get("focus") == ["CTXT"] and k and keys(k[-1]["curves"][0])[0] == (12, 0, 1, True),
            "typing abc into the value box sets 0: %s %s" % (p.get("focus"), k and k[-1]["curves"][0]["keys"]))
    # The History window names the typed value's step as a key's drag (it had no name of its own).
    c.check(p.get("pending") == ["Adjust Keyframe"], "the value box's step: %s" % p.get("pending"))
    # The box of a locked object's key changes nothing, as every other edit of its curve.
    p = run(SHOW_A + "click animprops.values\npass 30\n" + mv(*kn[0]) + "click\npass 30\nobjlock A 1\npass\n" +
            mv(kn[0][0] + 14, kn[0][1] - 12) + "click\npass\ncombo Ctrl+A\ntype 7\nkey Return\npass\n"
            "print keyframes\n", "lockedbox")
    k = p.get("keyframes", [])
    c.check(k and keys(k[-1]["curves"][0])[0] == (12, 1, 1, True),
            "the value box of a locked object keeps the key: %s" % (k and k[-1]["curves"][0]["keys"]))
else:
    c.check(False, "position prints: %s %s %s" % (xs, ys, kn))

# 4. Interpolation: D's four keys get linear, spline, step and spline break by the buttons; the
#    saved scene holds the codes; with a linear and a step key selected both buttons look
#    pressed. The time slider rounds 1.25 s to frame 37 and 1.26 s to 38 and does nothing while
#    the timeline plays.
SAVED = os.path.join(TMP, "modes.qxscene")
SHOW_D = "select D\npass 2\nclick \"row:D/Transform/Translation X\"\npass 2\n"
modes = ""
for key, button in enumerate(["linear", "spline", "step", "break"]):
    modes += "keyframes select 0 %d\nclick animprops.%s\npass\n" % (key, button)
p = run(SHOW_D + modes + "print keyframes\nscene save %s\nkeyframes select 0 0\nmove animprops.editor\nkeydown Ctrl\n"
        "keyup Ctrl\n" % SAVED + "pass\nprint keyframes\n", "modes")
k = p.get("keyframes", [])
c.check(k and [x[2] for x in k[0]["curves"][0]["keys"]] == [0, 1, 2, 3], "the buttons set modes 0-3: %s" %
        (k and k[0]["curves"][0]["keys"]))
codes = []
if os.path.exists(SAVED):
    data = open(SAVED, "rb").read()
    at = 0
    while True:
        at = data.find(b"kfval\0\0\0", at)
        if at < 0:
            break
        block = read_blocks(data, at)[0]
        codes.append((struct.unpack("<I", block.named["frame"])[0], struct.unpack("<i", block.named["lerptype"])[0]))
        at = block.end
c.check([m for f, m in codes if f in (10, 20, 30, 40)][-4:] == [0, 1, 2, 3], "the saved keys' codes: %s" % codes)
p = run(SHOW_D + "print knot 0 2\n", "knots")
k2 = (p.get("knot") or [[0, 0]])[0]
# Keys 0 and 2 made linear and step; key 0 clicked, key 2 Ctrl-clicked (each press refreshes).
two = run(SHOW_D + "keyframes select 0 0\nclick animprops.linear\nkeyframes select 0 2\nclick animprops.step\n"
          "keyframes select 0 0\n" + "keydown Ctrl\n" + mv(*k2) + "click\nkeyup Ctrl\npass\nprint keyframes\n", "pressed")
k = two.get("keyframes", [])
c.check(k and k[-1]["buttons"]["linear"] and k[-1]["buttons"]["step"] and not k[-1]["buttons"]["spline"] and
        not k[-1]["buttons"]["break"] and [x[3] for x in k[-1]["curves"][0]["keys"]] == [True, False, True, False],
        "a linear and a step key selected: %s %s" % (k and k[-1]["buttons"], k and k[-1]["curves"][0]["keys"]))
# The buttons follow every change of the selection, not only presses: D's spline keys taken by
# Ctrl+A light the spline button, Escape puts it out, a rubber band over the keys lights it
# again, Del (the keys gone) puts it out. They kept the look of the last press (none lit with
# every key selected by Ctrl+A; after Linear and Delete All the linear button stayed lit with no
# key left).
band = ("scenecmd timeline frame 200\npass\n" + mv(EQ[0] + 7, EQ[3] - 3) + "press\n" + mv(EQ[0] + 40, EQ[3] - 60) +
        mv(EQ[0] + 80, EQ[1] + 3) + "release\npass\n")
p = run(SHOW_D + "move animprops.editor\nclick\npass 30\ncombo Ctrl+A\npass\nprint keyframes\nkey Escape\npass\n"
        "print keyframes\n" + band + "print keyframes\nkey Del\npass\nprint keyframes\n", "buttonsfollow")
k = p.get("keyframes", [])
c.check([(x["buttons"]["spline"], sum(key[3] for key in x["curves"][0]["keys"])) for x in k] ==
        [(True, 4), (False, 0), (True, 4), (False, 0)],
        "the interpolation buttons follow the selection: %s" %
        [(x["buttons"], [key[3] for key in x["curves"][0]["keys"]]) for x in k])
t = c.script("main 1200 500\nscene %s\ntimeline window\nshow animprops\npass 3\nkeyframes slider time 1.25\n"
             "print timeline\nkeyframes slider time 1.26\nprint timeline\nkeyframes playing 1\n"
             "keyframes slider time 3\nprint timeline\n" % SCENE, "timeslider").get("timeline", [])
c.check([x["frame"] for x in t] == [37, 38, 38], "the time slider's frames: %s" % [x["frame"] for x in t])

# 5. Clipboard: A's keys 12 and 20 (made linear) copied, pasted at frame 20 onto B's curve: 20
#    keeps B's spline mode and takes the value, 28 is new and linear. Copied keys past the frame
#    count paste nothing but name the step; a property B lacks logs the no-match warning.
COPY_A = SHOW_A + "move animprops.editor\nclick\ncombo Ctrl+A\npass\nclick animprops.linear\nmove animprops.editor\n" \
    "click\ncombo Ctrl+A\npass\ncombo Ctrl+C\npass\n"
p = run(COPY_A + "scenecmd timeline frame 20\n" + SHOW_B + "move animprops.editor\nclick\ncombo Ctrl+V\npass\n"
        "print pending\nprint keyframes\n", "paste")
k = p.get("keyframes", [])
c.check(k and keys(k[-1]["curves"][0]) and [x[:3] for x in keys(k[-1]["curves"][0])] == [(18, 1, 1), (20, 1, 1), (28, 2, 0)],
        "pasted at 20: %s" % (k and k[-1]["curves"][0]["keys"]))
c.check(p.get("pending", [""])[-1] == "Paste Keyframe Data", "the paste's step: %s" % p.get("pending"))
p = run(COPY_A + "scenecmd timeline frame 30\n" + SHOW_B + "move animprops.editor\nclick\ncombo Ctrl+V\npass\n"
        "print keyframes\n", "paste30")
k = p.get("keyframes", [])
c.check(k and [x[0] for x in k[-1]["curves"][0]["keys"]] == [18, 20, 30, 38], "pasted at 30: %s" %
        (k and k[-1]["curves"][0]["keys"]))
p = run(COPY_A + "scenecmd timeline frames 10\n" + SHOW_B + "move animprops.editor\nclick\ncommit\ncombo Ctrl+V\n"
        "pass\nprint pending\nprint keyframes\n", "pastepast")
k = p.get("keyframes", [])
c.check(k and [x[0] for x in k[-1]["curves"][0]["keys"]] == [18, 20] and p.get("pending", [""])[-1] == "Paste Keyframe Data",
        "keys past the frame count paste nothing: %s %s" % (k and k[-1]["curves"][0]["keys"], p.get("pending")))
# Keys that would land past the end of the sequence are left out: frame 303 of 300 could be
# neither selected nor moved, yet bent the curve before the end.
p = run(COPY_A + "scenecmd timeline frame 295\n" + SHOW_B + "move animprops.editor\nclick\ncombo Ctrl+V\npass\n"
        "print keyframes\n", "pasteend")
k = p.get("keyframes", [])
c.check(k and [x[0] for x in k[-1]["curves"][0]["keys"]] == [18, 20, 295], "pasted at 295 of 300 frames: %s" %
        (k and k[-1]["curves"][0]["keys"]))
# Keys pasted or added in front of selected keys leave the selection on the keys the user picked,
# and a nudge moves those; so does a key set from outside the editor (a material key).
p = run(COPY_A + "scenecmd timeline frame 5\n" + SHOW_B + "move animprops.editor\nclick\ncombo Ctrl+A\npass\n"
        "combo Ctrl+V\npass\nprint keyframes\ncombo Ctrl+Right\npass\nprint keyframes\nscenecmd timeline frame 2\n"
        "click animprops.add\npass\nprint keyframes\n", "pastefront")
k = p.get("keyframes", [])
c.check([[(x[0], x[3]) for x in y["curves"][0]["keys"]] for y in k] ==
        [[(5, False), (13, False), (18, True), (20, True)], [(5, False), (13, False), (19, True), (21, True)],
         [(2, False), (5, False), (13, False), (19, True), (21, True)]],
        "a paste and an added key in front keep the selection: %s" % [x["curves"][0]["keys"] for x in k])
# A locked object takes no pasted keys, as it takes no added ones.
p = run(COPY_A + "scenecmd timeline frame 40\n" + SHOW_B + "objlock B 1\npass\nmove animprops.editor\nclick\n"
        "combo Ctrl+V\npass\nprint keyframes\n", "pastelocked")
k = p.get("keyframes", [])
c.check(k and [x[0] for x in k[-1]["curves"][0]["keys"]] == [18, 20], "a paste onto a locked object: %s" %
        (k and k[-1]["curves"][0]["keys"]))
# Delete All Keyframes clears the selected objects but a locked one, whose curves refuse every edit.
p = run("select A,B\npass 2\nclick \"row:B/Transform/Translation X\"\npass 2\nobjlock B 1\npass\nclick animprops.deleteall\n"
        "pass 2\nprint pending\nprint keyframes\n" + SHOW_A + "print keyframes\n", "deletealllocked")
k = p.get("keyframes", [])
c.check(len(k) == 2 and [x[0] for x in k[0]["curves"][0]["keys"]] == [18, 20] and k[1]["curves"][0]["keys"] == [] and
        p.get("pending", [""])[-1] == "Delete All Keyframes",
        "delete all with B locked: %s %s" % ([[cv["keys"] for cv in x["curves"]] for x in k], p.get("pending")))
p = run("keyframes newmaterial M %s\nkeyframes matkey M R 10 0.5\nkeyframes matkey M R 20 0.7\nkeyframes material M\n"
        "pass 2\nclick row:M/Albedo/Color/R\npass 2\nmove animprops.editor\nclick\nkeyframes select 0 1\n"
        "keyframes matkey M R 5 0.2\npass\ncombo Ctrl+Right\npass\nprint keyframes\n" % MATERIAL, "keyfront")
k = p.get("keyframes", [])
c.check(k and [(x[0], x[3]) for x in k[-1]["curves"][0]["keys"]] == [(5, False), (10, False), (21, True)],
        "a key set in front of the selection from outside: %s" % (k and k[-1]["curves"]))
p = run("select L\npass 2\nclick row:L/Range/Brightness\npass 2\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\n"
        "combo Ctrl+C\npass\n" + SHOW_B + "print logged\nmove animprops.editor\nclick\ncombo Ctrl+V\npass\nprint logged\n",
        "nomatch")
logged = p.get("logged", [[], []])[-1]
c.check(any("no matching animated property" in line for line in logged), "the no-match warning: %s" % logged)

# Deleting a key poses the object again from the keys left, and so does a value typed into a
# key's value box: A at frame 16 (keys 12: 1, 20: 2), 4 typed at 12 stands at 3 (half way on
# the spline), then with key 20 deleted (now at the bottom of the refitted range) at 4.
p = run("scenecmd timeline frame 16\n" + SHOW_A + "click animprops.values\npass 30\n" + mv(*kn[0]) + "click\npass 30\n" +
        mv(kn[0][0] + 14, kn[0][1] - 12) + "click\npass\ncombo Ctrl+A\ntype 4\nkey Return\npass\nprint object A\n"
        "move animprops.editor\nclick\npass 30\n" + mv(*kn[0]) + "click\npass\nclick animprops.delete\npass 3\n"
        "print object A\nprint keyframes\n", "editpose")
o, k = p.get("object", []), p.get("keyframes", [])
c.check([round(x["local"][12], 4) for x in o] == [3, 4] and k and [x[:2] for x in k[-1]["curves"][0]["keys"]] == [[12, 4]],
        "the pose after a typed value and a deleted key: %s %s" % ([x["local"][12] for x in o], k and k[-1]["curves"]))

# The value box takes the number as typed: 1.23456 used to be cut to the four digits the box
# shows after its commit (1.235).
p = run(SHOW_A + "click animprops.values\npass 30\n" + mv(*kn[0]) + "click\npass 30\n" + mv(kn[0][0] + 14, kn[0][1] - 12) +
        "click\npass\ncombo Ctrl+A\ntype 1.23456\nkey Return\npass\nprint keyframes\n", "valuedigits")
k = p.get("keyframes", [])
c.check(k and abs(k[-1]["curves"][0]["keys"][0][1] - 1.23456) < 1e-6,
        "a typed value keeps its digits: %s" % (k and k[-1]["curves"][0]["keys"]))

# Selecting all of 50,000 keys (a baked take) with Ctrl+A, and undoing a step with them all
# selected, are a matter of moments: each key was added to the selection on its own, sorting
# the selection again each time, which took over a minute.
MANY = write("many.txt", "\n".join(["add GRPO K", "timeline frames 50000", "timeline sldrmax 49999"] +
                                    ['key K "Translation X" %d %d' % (f, f % 7) for f in range(50000)]) + "\n")
began = time.monotonic()
p = c.script("main 1200 500\nscene %s\nshow scene\nshow animprops\npass 3\nselect K\npass 2\nclick \"row:K/Transform/Translation X\"\n"
             "pass 2\ncommit\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\nscenecmd key K \"Translation Y\" 5 1\n"
             "commit\nundo\npass 2\nprint keyframes\n" % MANY, "manykeys")
took = time.monotonic() - began
k = p.get("keyframes", [])
selected = [x[0] for x in k[-1]["curves"][0]["keys"] if x[3]] if k and k[-1]["curves"] else []
c.check(len(selected) == 50000 and took < 15, "Ctrl+A on 50,000 keys and an undo: %d selected in %.1f s" % (len(selected), took))

# Dragging 50,000 selected keys against the key after them stops them at it at once: every move
# of the pointer tried each shorter step in turn over every selected key, seconds a move.
MANY = write("drag.txt", "\n".join(["add GRPO K", "timeline frames 60000", "timeline sldrmax 49999"] +
                                   ['key K "Translation X" %d %d' % (f, f % 7) for f in range(50000)] +
                                   ['key K "Translation X" 50500 3']) + "\n")
DRAG = "main 1200 500\nscene %s\nshow scene\nshow animprops\npass 3\nselect K\npass 2\n" \
    "click \"row:K/Transform/Translation X\"\npass 2\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\n" % MANY
p = c.script(DRAG + "print knot 0 0\nprint quad animprops.editor\n", "dragmanyat")
if p.get("knot") and p.get("quad"):
    (dx, dy), dq = p["knot"][0], p["quad"][0]
    dmv = lambda x: "move animprops.editor %g %g\n" % (dx + x - (dq[0] + dq[2]) / 2, dy - (dq[1] + dq[3]) / 2)
    began = time.monotonic()
    p = c.script(DRAG + dmv(0) + "press\n" + "".join(dmv(x) for x in (3, 100, 120, 140, 160, 180, 200, 220, 240)) +
                 "release\npass\nprint keyframes\n", "dragmany")
    took = time.monotonic() - began
    k = p.get("keyframes", [])
    ks = k[-1]["curves"][0]["keys"] if k and k[-1]["curves"] else []
    c.check(len(ks) == 50001 and ks[0][0] == 500 and ks[-2][0] == 50499 and took < 10,
            "50,000 keys dragged against the next key: %s %s in %.1f s" % (ks[:1], ks[-2:], took))
else:
    c.check(False, "dragmany positions: %s" % p)

# Pasting 100,000 keys between 100,000 others, and undoing the paste, are a matter of moments:
# each pasted key looked for its frame from the first key on and was inserted on its own.
MANY = write("paste.txt", "\n".join(["add GRPO P", "timeline frames 200000", "timeline sldrmax 199999"] +
                                    ['key P "Translation X" %d %d' % (2 * f, f % 7) for f in range(100000)]) + "\n")
began = time.monotonic()
p = c.script("main 1200 500\nscene %s\nshow scene\nshow animprops\npass 3\nselect P\npass 2\n"
             "click \"row:P/Transform/Translation X\"\npass 2\ncommit\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\n"
             "combo Ctrl+C\npass\nscenecmd timeline frame 1\ncombo Ctrl+V\npass\ncommit\nprint keyframes\nundo\npass 2\n"
             "print keyframes\n" % MANY, "manypaste")
took = time.monotonic() - began
k = p.get("keyframes", [])
counts = [len(x["curves"][0]["keys"]) if x["curves"] else 0 for x in k]
pasted = k[0]["curves"][0]["keys"] if k and k[0]["curves"] else []
c.check(counts == [200000, 100000] and pasted[1][:3] == [1, 0, 1] and pasted[-1][:3] == [199999, 4, 1] and took < 20,
        "100,000 keys pasted between as many and undone: %s keys in %.1f s" % (counts, took))

# Every row of a thousand objects selected (the root row) and a step undone are a matter of
# moments: each restored row searched the whole tree and rebuilt every curve, for minutes.
MANY = write("objects.txt", "\n".join(["add GRPO O%d\nkey O%d \"Translation X\" 1 1" % (i, i) for i in range(1000)]) + "\n")
began = time.monotonic()
p = c.script("main 1200 500\nscene %s\nshow scene\nshow animprops\npass 3\nselect %s\npass 2\nclick row:Keyframes\n"
             "pass 2\ncommit\nprint keyframes\nscenecmd timeline frame 5\npass\ncommit\nundo\npass\nprint keyframes\n" %
             (MANY, ",".join("O%d" % i for i in range(1000))), "manyrows")
took = time.monotonic() - began
k = p.get("keyframes", [])
shown = [(len(x["curves"]), sum(r["selected"] for r in x["explorer"]["rows"] if r["path"] != "Keyframes")) for x in k]
c.check(len(shown) == 2 and shown[0] == shown[1] and shown[0][0] >= 1000 and took < 30,
        "a thousand objects' rows selected and undone: %s in %.1f s" % (shown, took))

# A bool curve's keys stay 0 or 1 when its scaler box is stretched in value (the bottom edge
# raised a little leaves the off key off, the top edge raised far leaves the on key at 1) and
# when 0.3 is typed into a key's value box.
VIS = write("visible.txt", 'add GRPO V\nkey V Visible 10 1\nkey V Visible 20 0\n')
VIS_OPEN = "main 1200 500\nscene %s\nselect none\nshow animprops\npass 3\nselect V\npass 2\nclick row:V/Visible\npass 2\n" % VIS
p = c.script(VIS_OPEN + "print knot 0 0\nprint knot 0 1\nprint quad animprops.editor\n", "boolboxpos")
if len(p.get("knot", [])) == 2 and p.get("quad"):
    (ax, ay), (bx, by) = p["knot"]
    vq = p["quad"][0]
    vmv = lambda x, y: "move animprops.editor %g %g\n" % (x - (vq[0] + vq[2]) / 2, y - (vq[1] + vq[3]) / 2)
    cx, top, bottom = (ax + bx) / 2, max(ay, by) + 10, min(ay, by) - 10
    p = c.script(VIS_OPEN + "move animprops.editor\nclick\ncombo Ctrl+A\npass 2\n" + vmv(cx, bottom) + "press\n" +
                 vmv(cx, bottom + 5) + vmv(cx, bottom + 10) + "release\npass\nprint keyframes\n" + vmv(cx, top) +
                 "press\n" + vmv(cx, top + 30) + vmv(cx, top + 60) + "release\npass\nprint keyframes\nkey Escape\n"
                 "click animprops.values\npass 30\n" + vmv(bx, by) + "click\npass 30\n" + vmv(bx + 14, by - 12) +
                 "click\npass\nprint focus\ncombo Ctrl+A\ntype 0.3\nkey Return\npass\nprint keyframes\n",
                 "boolbox")
    k = p.get("keyframes", [])
    c.check([[x[:2] for x in y["curves"][0]["keys"]] for y in k] == [[[10, 1], [20, 0]]] * 3 and p.get("focus") == ["CTXT"],
            "a bool curve's box stretched in value, 0.3 typed: %s %s" % ([y["curves"][0]["keys"] for y in k], p.get("focus")))
else:
    c.check(False, "bool box positions: %s" % p)

# The scaler box of D's keys 10 and 20 stretched through the frame: its right edge dragged so
# that 20 lands on the unselected key at 30 is refused (that key would be lost) and names no
# step; dragged further, the key at 30 stays between the scaled ones.
WIDE = "main 1200 500\nscene %s\nscenecmd timeline sldrmax 59\nselect none\nshow animprops\npass 3\n" % SCENE + SHOW_D
p = c.script(WIDE + "print knot 0 0\nprint knot 0 1\nprint quad animprops.editor\n", "scaleboxpos")
if len(p.get("knot", [])) == 2 and p.get("quad"):
    (ax, ay), (bx, by) = p["knot"]
    wq = p["quad"][0]
    wmv = lambda x, y: "move animprops.editor %g %g\n" % (x - (wq[0] + wq[2]) / 2, y - (wq[1] + wq[3]) / 2)
    edge, mid = bx + 10, (ay + by) / 2
    got = []
    for stretch in (1.02, 1.6):
        d = (bx - ax) * stretch
        k = c.script(WIDE + "keyframes select 0 0\nkeydown Ctrl\n" + wmv(bx, by) + "click\nkeyup Ctrl\npass\n" +
                     wmv(edge, mid) + "pass\npress\n" + wmv(edge + d / 2, mid) + wmv(edge + d, mid) +
                     "release\npass\nprint pending\nprint keyframes\n", "scalebox%g" % stretch)
        got.append((k.get("pending", [None])[-1], [x[:2] for x in (k.get("keyframes") or [{"curves": [{"keys": []}]}])[-1]["curves"][0]["keys"]]))
    c.check(got == [(None, [[10, 1], [20, 2], [30, 3], [40, 4]]),
                    ("Scale Keyframes", [[10, 1], [30, 3], [36, 2], [40, 4]])],
            "the box refused onto an unselected key, applied past it: %s" % got)
else:
    c.check(False, "scaler box positions: %s" % p)

# With two curves stacked, the box of the lower curve's two keys lies around them in that
# curve's row: its top edge, 12 units above the upper key, raised by 20 stretches the keys in
# value. The box was fitted as if the curve filled the whole graph (reaching up into the other
# row), so a press there missed it and only cleared the selection.
STACK = write("stack.txt", "add GRPO A\n" + "".join('key A "Translation %s" %d %d\n' % (a, f, v) for a in "XY"
                                                     for f, v in ((10, 1), (20, 2))))
STACK_OPEN = ("main 1200 500\nscene %s\nscenecmd timeline sldrmax 59\nselect none\nshow animprops\npass 3\nselect A\n"
              "pass 2\nclick \"row:A/Transform/Translation X\"\nkeydown Ctrl\nclick \"row:A/Transform/Translation Y\"\n"
              "keyup Ctrl\npass 2\n" % STACK)
p = c.script(STACK_OPEN + "print knot 1 0\nprint knot 1 1\nprint quad animprops.editor\n", "stackboxpos")
if len(p.get("knot", [])) == 2 and p.get("quad"):
    (ax, ay), (bx, by) = p["knot"]
    sq = p["quad"][0]
    smv = lambda x, y: "move animprops.editor %g %g\n" % (x - (sq[0] + sq[2]) / 2, y - (sq[1] + sq[3]) / 2)
    cx, top = (ax + bx) / 2, max(ay, by) + 11
    p = c.script(STACK_OPEN + "keydown Ctrl\n" + smv(ax, ay) + "click\n" + smv(bx, by) + "click\nkeyup Ctrl\npass\n" +
                 smv(cx, top) + "pass\npress\n" + smv(cx, top + 10) + smv(cx, top + 20) + "release\npass\n"
                 "print pending\nprint keyframes\n", "stackbox")
    k = p.get("keyframes", [])
    cv = k and curve(k[-1], "Translation Y")
    c.check(p.get("pending") == ["Scale Keyframes"] and cv and cv["keys"][0][:2] == [10, 1] and cv["keys"][1][1] > 2.1 and
            keys(curve(k[-1], "Translation X")) == [(10, 1, 1, False), (20, 2, 1, False)],
            "the lower curve's box in its row: %s %s" % (p.get("pending"), k and [x["keys"] for x in k[-1]["curves"]]))
else:
    c.check(False, "stacked box positions: %s" % p)

# The box around the keys of two curves stretched in time only: the keys keep their values
# exactly (0.1 came out as 0.100000001 and 16777217 as 16777216, each value taken through floats).
TWO = write("two.txt", 'add GRPO A\nkey A "Translation X" 10 0.1\nkey A "Translation X" 20 0.3\n'
                       'add GRPO B\nkey B "Translation X" 10 0.7\nkey B "Translation X" 20 16777217\n')
TWO_OPEN = ("main 1200 500\nscene %s\nscenecmd timeline sldrmax 59\nselect none\nshow animprops\npass 3\nselect A,B\n"
            "pass 2\nclick \"row:A/Transform/Translation X\"\nkeydown Ctrl\nclick \"row:B/Transform/Translation X\"\n"
            "keyup Ctrl\npass 2\n" % TWO)
p = c.script(TWO_OPEN + "print knot 0 1\nprint knot 1 1\nprint quad animprops.editor\n", "twoboxpos")
if len(p.get("knot", [])) == 2 and p.get("quad"):
    (ax, ay), (bx, by) = p["knot"]
    tq = p["quad"][0]
    tmv = lambda x, y: "move animprops.editor %g %g\n" % (x - (tq[0] + tq[2]) / 2, y - (tq[1] + tq[3]) / 2)
    edge, mid = ax + 10, (ay + by) / 2
    p = c.script(TWO_OPEN + "move animprops.editor\nclick\ncombo Ctrl+A\npass 2\n" + tmv(edge, mid) + "pass\npress\n" +
                 tmv(edge + 20, mid) + tmv(edge + 45, mid) + "release\npass\nprint pending\n"
                 "scenecmd keys A \"Translation X\"\nscenecmd keys B \"Translation X\"\n", "twobox")
    c.check(p.get("pending") == ["Scale Keyframes"] and p.get("keys") == ["10:0.1,30:0.3", "10:0.7,30:16777217"],
            "two curves stretched in time keep their values: %s %s" % (p.get("pending"), p.get("keys")))
else:
    c.check(False, "two boxes' positions: %s" % p)

# A spline-break key's out handle dragged through the frame: the curve leaves the key at the
# pointer's slope. The key's weight (read back from the saved scene) is that slope per frame
# times the 100 frames of its segment, whatever the frame rate.
PEAK = write("peak.txt", 'add GRPO P\nkey P "Translation X" 0 0\nkey P "Translation X" 100 1\nkey P "Translation X" 200 0\n')
HANDLE = os.path.join(TMP, "handle.qxscene")
PEAK_OPEN = ("main 1200 500\nscene %s\nselect none\nshow animprops\npass 3\nselect P\npass 2\n"
             "click \"row:P/Transform/Translation X\"\npass 2\nkeyframes select 0 1\nclick animprops.break\npass 2\n" % PEAK)
p = c.script(PEAK_OPEN + "print knot 0 1\nprint curvex 0 200\nprint curvey 0 0\nprint quad animprops.editor\n", "handlepos")
if len(p.get("knot", [])) == 1 and p.get("curvex") and p.get("curvey") and p.get("quad"):
    (kx, ky), x200, y0, hq = p["knot"][0], p["curvex"][0], p["curvey"][0], p["quad"][0]
    hmv = lambda x, y: "move animprops.editor %g %g\n" % (x - (hq[0] + hq[2]) / 2, y - (hq[1] + hq[3]) / 2)
    # The key is the peak of a smooth curve: its out handle lies 40 units right of it.
    # The drag's step is named as a key's drag is ("Unnamed Action" in the History window before).
    named = c.script(PEAK_OPEN + "commit\n" + hmv(kx + 40, ky) + "pass\npress\n" + hmv(kx + 40, ky + 10) +
                     hmv(kx + 40, ky + 20) + "release\npass\nprint pending\nscene save %s\n" % HANDLE, "handle")
    c.check(named.get("pending") == ["Adjust Keyframe"], "the tangent drag's step: %s" % named.get("pending"))
    pointer = (20 / (ky - y0)) / (40 * 100 / (x200 - kx))
    weights = []
    if os.path.exists(HANDLE):
        data, at = open(HANDLE, "rb").read(), 0
        while True:
            at = data.find(b"kfval\0\0\0", at)
            if at < 0:
                break
            block = read_blocks(data, at)[0]
            at = block.end
            if struct.unpack("<I", block.named["frame"])[0] == 100:
                weights.append(struct.unpack("<d", block.named["weighOut"])[0])
    c.check(weights and abs(weights[-1] / 100 / pointer - 1) < 0.1,
            "the out handle's slope %s per frame, the curve's %s" % (pointer, weights and weights[-1] / 100))
else:
    c.check(False, "handle positions: %s" % p)

# 6. Undo and redo of a key nudge give back the curve, its selected keys (their frames are gone:
#    by their old indices) and the explorer's row; an undo that removes the curve's object logs
#    the obsolete id and restores nothing of it.
p = run("show scene\n" + SHOW_A + "commit\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\ncombo Ctrl+Right\npass\n"
        "commit\nprint keyframes\nundo\npass\nprint keyframes\nredo\npass\nprint keyframes\n", "undo")
k = p.get("keyframes", [])
if len(k) == 3:
    want = [[(13, 1, 1, True), (21, 2, 1, True)], [(12, 1, 1, True), (20, 2, 1, True)], [(13, 1, 1, True), (21, 2, 1, True)]]
    c.check([keys(curve(x, "Translation X", "A")) for x in k] == want, "undo and redo: %s" %
            [x["curves"] for x in k])
    c.check(all(rows(x).get("A/Transform/Translation X", {}).get("selected") for x in k), "the row stays selected")
else:
    c.check(False, "undo prints: %d" % len(k))
p = run("show scene\ncommit\nscenecmd add GRPO N\nscenecmd key N \"Translation X\" 5 1\nselect N\npass 2\n"
        "click \"row:N/Transform/Translation X\"\npass 2\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\ncommit\n"
        "print logged\nundo\npass\nprint logged\nprint keyframes\n", "obsolete")
logged = p.get("logged", [[], []])[-1]
k = p.get("keyframes", [])
c.check(any("restoreStateData obsolete objectID" in line for line in logged), "the obsolete id: %s" % logged[-5:])
c.check(k and not k[-1]["curves"], "nothing of the removed object is shown: %s" % (k and k[-1]["curves"]))

# The timeline window with the Keyframes window: switching autokey on takes the current values as
# the last keyed ones (a value changed before is not keyed); Ctrl and a double click on a keyed
# frame of the strip select the keys there in the curve editor, with their explorer row.
TIMELINE = "main 1200 500\nscene %s\ntimeline window\nshow animprops\nshow timeline\npass 2\n" % SCENE
p = c.script(TIMELINE + "select A\nscenecmd timeline frame 50\npass 2\nscenecmd set A translation 7 0 0\npass 2\n"
             "click timeline.autokey\npass 3\nscenecmd keys A \"Translation X\"\nscenecmd set A translation 8 0 0\npass 3\n"
             "scenecmd keys A \"Translation X\"\n", "autokey")
c.check(p.get("keys") == ["12:1,20:2", "12:1,20:2,50:8"], "autokey keys only what changes after it is on: %s" %
        p.get("keys"))
p = c.script(TIMELINE + "select A\npass 3\nmove timeline.view -226.5 0\nkeydown Ctrl\nclick\nclick\nkeyup Ctrl\npass\n"
             "print timeline\nprint keyframes\n", "ctrldouble")
k, t = p.get("keyframes", []), p.get("timeline", [])
c.check(t and t[-1]["frame"] == 12 and k and keys(curve(k[-1], "Translation X", "A")) == [(12, 1, 1, True), (20, 2, 1, False)]
        and rows(k[-1])["A/Transform/Translation X"]["selected"],
        "Ctrl-double-click on frame 12: %s %s" % (t and t[-1]["frame"], k and k[-1]["curves"]))

# Trim to 25-35 with all of D's keys selected: the key at 30 stays selected at its new frame 5,
# the trimmed-away ones leave the selection (the new end keys are not selected), and nothing
# is logged about a selection gone stale.
p = c.script("main 1200 500\nscene %s\ntimeline window\nshow animprops\npass 3\n" % SCENE + SHOW_D +
             "move animprops.editor\nclick\ncombo Ctrl+A\npass\nscenecmd timeline sldrdmin 25\n"
             "scenecmd timeline sldrmax 35\nshow timeline\npass 2\nclick timeline.trim\npass 3\nprint keyframes\n"
             "print logged\n", "trimselection")
k, logged = p.get("keyframes", []), p.get("logged", [[]])[-1]
c.check(k and [(x[0], x[3]) for x in curve(k[-1], "Translation X", "D")["keys"]] == [(0, False), (5, True), (10, False)],
        "the selection after a trim: %s" % (k and k[-1]["curves"]))
c.check(not [line for line in logged if "selectedKnotIndex" in line or "invalid selection" in line],
        "no stale selection after a trim: %s" % logged[-5:])

# A trim cuts the animation of the material the Keyframes window shows as it cuts the objects':
# M's keys at 20, 30 and 40 trimmed to 25-35 become keys at 0, 5 and 10 with the values at 25, 30
# and 35, and the selected key at 30 stays selected at 5. The material's keys stayed at 20, 30 and
# 40, so over the trimmed sequence it played the frames before the range, its key at 30 past the
# end.
p = c.script("main 1200 500\nscene %s\nkeyframes newmaterial M %s\nkeyframes matkey M R 20 0.2\n"
             "keyframes matkey M R 30 0.3\nkeyframes matkey M R 40 0.4\nkeyframes material M\ntimeline window\n"
             "show animprops\npass 3\nclick row:M/Albedo/Color/R\npass 2\nmove animprops.editor\nclick\ncombo Ctrl+A\n"
             "pass\nscenecmd timeline sldrdmin 25\nscenecmd timeline sldrmax 35\nshow timeline\npass 2\n"
             "click timeline.trim\npass 3\nshow animprops\npass 2\nprint keyframes\n" % (SCENE, MATERIAL), "trimmaterial")
k = p.get("keyframes", [])
cv = k and curve(k[-1], "R", "M")
c.check(cv and [(x[0], x[3]) for x in cv["keys"]] == [(0, False), (5, True), (10, False)] and
        abs(cv["keys"][1][1] - 0.3) < 1e-6 and 0.2 < cv["keys"][0][1] < 0.3 < cv["keys"][2][1] < 0.4,
        "the material's keys after a trim to 25-35: %s" % (cv and cv["keys"]))

# A frame-rate change typed into the Timeline window keeps the selected keys selected where
# they went: D's four keys at 60 fps, and M's keys 10, 11, 20 and 30 at 15 fps, where 10 and 11
# became one key (the headless questions answer Yes, so merged).
MERGE = write("merge.txt", 'add GRPO M\nkey M "Translation X" 10 1\nkey M "Translation X" 11 2\n'
              'key M "Translation X" 20 3\nkey M "Translation X" 30 4\n')
for scene, obj, rate, want in ((SCENE, "D", 60, [(20, True), (40, True), (60, True), (80, True)]),
                               (MERGE, "M", 15, [(5, True), (10, True), (15, True)])):
    p = c.script("main 1200 500\nscene %s\ntimeline window\nshow animprops\npass 3\nselect %s\npass 2\n"
                 "click \"row:%s/Transform/Translation X\"\npass 2\nmove animprops.editor\nclick\ncombo Ctrl+A\npass\n"
                 "show timeline\npass 2\nclick timeline.fps\ncombo Ctrl+A\ntype %d\nkey Return\npass 3\nprint keyframes\n"
                 "print logged\n" % (scene, obj, obj, rate), "rate%d" % rate)
    k, logged = p.get("keyframes", []), p.get("logged", [[]])[-1]
    got = k and [(x[0], x[3]) for x in curve(k[-1], "Translation X", obj)["keys"]]
    c.check(got == want and not [line for line in logged if "selectedKnotIndex" in line or "invalid selection" in line],
            "the selection after %d fps: %s %s" % (rate, got, logged[-3:]))

# While a time-scaler handle is dragged, the strip right of the region is drawn again shifted by
# the handle's displacement: the keyed-frame marks show where the release will put the keys.
STRETCH = write("stretch.txt", 'add GRPO A\nkey A "Translation X" 100 1\nkey A "Translation X" 200 2\n')
script = write("stretch.kvs", "main 1200 500\nscene %s\ntimeline window\nshow timeline\nselect A\npass 3\ndraw\n"
               "snapshot timeline still.png\nkeydown Shift\nmove timeline.view -165 0\npress\nmove timeline.view -150 0\n"
               "move timeline.view -115 0\npass 2\ndraw 2\nsnapshot timeline drag.png\nrelease\nkeyup Shift\n" % STRETCH)
result = subprocess.run([sys.argv[1], "gui", "run", script, "--out", TMP], capture_output=True, text=True)


def marks(name):
    """x of the keyed-frame marks (orange) along the strip's top rows."""
    a = np.asarray(Image.open(os.path.join(TMP, name)).convert("RGB")).astype(int)
    found = set()
    for row in a[30:60]:
        for x in range(a.shape[1]):
            if row[x][0] > 180 and row[x][1] < 160 and row[x][2] < 100:
                found.add(x)
    return sorted(found)


if result.returncode == 0:
    still, drag = marks("still.png"), marks("drag.png")
    c.check(len(still) >= 2 and len(drag) == len(still) and all(40 < d - s < 60 for s, d in zip(still, drag)),
            "the dragged handle's preview shifts the marks right of the region: %s -> %s" % (still, drag))
else:
    c.check(False, "the stretch run: %s" % result.stderr.strip()[-300:])

# A stretch moves a material's keys as it moves the objects': the sequence grows for the last
# material key too, instead of pressing the keys past its end onto its last frames.
GROW = write("grow.txt", 'add GRPO A\nkey A "Translation X" 0 1\nkey A "Translation X" 50 2\n'
             'key A "Translation X" 100 3\nkey A "Translation X" 200 4\ntimeline frames 250\ntimeline sldrmax 249\n')
GROW_OPEN = ("main 1200 500\nscene %s\nkeyframes newmaterial M %s\nkeyframes matkey M R 220 0.25\n"
             "keyframes matkey M R 240 0.75\nkeyframes material M\ntimeline window\nshow timeline\nselect A\npass 3\n"
             % (GROW, MATERIAL))
view = c.script(GROW_OPEN + "print timelineview\n", "growview").get("timelineview", [{}])[-1]
if "x0" in view:
    def strip_x(frame):
        return view["x0"] + (frame + 0.2) * (view["x1"] - view["x0"]) / 249.0
    p = c.script(GROW_OPEN + "keydown Shift\nmove timeline.view %.2f 0\nclick\nmove timeline.view %.2f 0\nclick\n"
                 "move timeline.view %.2f 0\npass\npress\nmove timeline.view %.2f 0\nmove timeline.view %.2f 0\n"
                 "release\nkeyup Shift\npass 2\nscenecmd keys A \"Translation X\"\nshow animprops\npass 2\n"
                 "click row:M/Albedo/Color/R\npass 2\nprint keyframes\nprint timeline\n"
                 % (strip_x(50), strip_x(100), strip_x(100) + 1.5, strip_x(125), strip_x(150)), "growmaterial")
    k, t = p.get("keyframes", []), p.get("timeline", [])
    c.check(p.get("keys") == ["0:1,50:2,150:3,250:4"], "the object's keys after the stretch: %s" % p.get("keys"))
    c.check(k and [x[:2] for x in curve(k[-1], "R", "M")["keys"]] == [[270, 0.25], [290, 0.75]] and t and
            t[-1]["frames"] == 291, "the material's keys after the stretch: %s, %s frames" %
            (k and curve(k[-1], "R", "M"), t and t[-1]["frames"]))
else:
    c.check(False, "the stretch view: %s" % view)

# 7. Drawing, on a snapshot: the sky's integer Preset holds 1 up to its key at 200 and jumps
#    there; its Visible (bool, no keys) is one band across the sequence; the locked light's
#    Brightness lies under the lock overlay, the unlocked curves do not.
DRAW = write("draw.txt", "add LITO L\nkey L Brightness 100 1\nkey L Brightness 200 3\nadd SKYO S\n"
             "key S Preset 100 1\nkey S Preset 200 3\n")
text = ("main 1200 500\nscene %s\nselect S,L\nshow animprops\npass 3\nclick row:S/Preset\nkeydown Ctrl\n"
        "click row:S/Visible\nclick row:L/Range/Brightness\nkeyup Ctrl\nobjlock L 1\nscenecmd timeline frame 60\n"
        "pass 2\ndraw 2\nprint keyframes\n" % DRAW +
        "".join("print curvex %d %d\n" % (cv, f) for cv, f in ((0, 150), (0, 195), (0, 200), (1, 10), (1, 150), (1, 290))) +
        "".join("print curvey %d %d\n" % (cv, v) for cv, v in ((0, 1), (0, 3), (1, 0), (1, 1))) +
        "print frames\nsnapshot animprops shot.png\n")
script = write("draw.kvs", text)
result = subprocess.run([sys.argv[1], "gui", "run", script, "--out", TMP], capture_output=True, text=True)
out = {}
for line in result.stdout.splitlines():
    key, _, value = line.partition("=")
    try:
        out.setdefault(key, []).append(json.loads(value))
    except ValueError:
        out.setdefault(key, []).append(value)
shot = os.path.join(TMP, "shot.png")
c.check(result.returncode == 0 and os.path.exists(shot), "the drawing run: %s" % result.stderr.strip()[-300:])
if os.path.exists(shot) and len(out.get("curvex", [])) == 6 and len(out.get("curvey", [])) == 4:
    img = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    height = img.shape[0]
    kf = out["keyframes"][0]
    x150, x195, x200, b10, b150, b290 = out["curvex"]
    y1, y3, b0, b1 = out["curvey"]

    def px(x, y):
        return img[int(round(height - y)), int(round(x))]

    def bright(x, y):
        return min(px(x, y)) > 120

    def column_bright(x, y0, y1_):
        lo, hi = sorted((y0, y1_))
        return [bright(x, y) for y in np.arange(lo + 3, hi - 2, 1.0)]

    mid = (y1 + y3) / 2
    c.check(any(bright(x150, y1 + d) for d in (-1, 0, 1)) and not any(column_bright(x150, y1, y3)),
            "the integer value holds at 1 between its keys")
    c.check(not any(column_bright(x195, y1, y3)) and any(bright(x200 + d, mid) for d in (-1, 0, 1)),
            "the held value jumps at the key, not before it")
    band = [px(x, (b0 + b1) / 2) for x in (b10, b150, b290)]
    c.check(all(p[1] > p[0] + 20 and p[1] > p[2] + 20 for p in band), "one on-band across the sequence: %s" % band)
    rects = [cv["rect"] for cv in kf["curves"]]

    def red_share(rect):
        l, b, r, t = rect
        area = img[int(height - t) + 2:int(height - b) - 2, int(l) + 2:int(r) - 2]
        return float(np.mean((area[..., 0] > area[..., 1] + 40) & (area[..., 0] > area[..., 2] + 40)))

    shares = [red_share(r) for r in rects]
    c.check(kf["curves"][2]["locked"] and shares[2] > 0.03 and shares[0] < 0.01 and shares[1] < 0.01,
            "the lock overlay covers the locked curve only: %s" % shares)
else:
    c.check(False, "drawing prints: %s" % {k: len(v) for k, v in out.items()})

# 4. A sequence of ten million frames, its whole length the range, every tenth frame keyed on a
#    float and on a bool (on and off by turns), shown in the Keyframes window with
#    both curves and in the Timeline window: markers, keys, bool bands and keyed-frame bars are
#    drawn a pixel apart at most, or merged and sharing draws, not one quad (and one draw) a
#    frame or a key, which ran the program out of memory or time in a few passes; all the keys
#    selected with Ctrl+A draw in a pass (asking the selection about each key took minutes), and
#    so do the keys' marks while a Shift-drag of the Timeline window stretches the sequence.
#    The run gets 3 GB of address space and 32 MB more a core (each worker thread, ours and the
#    software driver's, takes its stack) and two malloc arenas: an arena for each thread would
#    reserve 64 MB of address space a thread on a machine of many cores.
LONG = write("long.txt", "add GRPO A\ntimeline frames 10000000\ntimeline sldrmax 9999999\n" +
             "".join('key A "Translation X" %d %d\nkey A Visible %d %d\n' % (10 * f, f % 7, 10 * f, f % 2)
                     for f in range(1000000)))
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "long.kvs")
    with open(path, "w") as f:
        f.write("main 1200 500\nscene %s\nselect A\nshow animprops\npass 2\n"
                "click \"row:A/Transform/Translation X\"\nkeydown Ctrl\nclick row:A/Visible\nkeyup Ctrl\npass\n"
                "draw 1\nprint keyframes\nmove animprops.editor\n"
                "click\ncombo Ctrl+A\npass\ntimeline window\nshow timeline\npass 2\ndraw 2\nprint keyframes\n"
                "print timeline\nkeydown Shift\nmove timeline.view -165 0\npress\nmove timeline.view -150 0\n"
                "move timeline.view -115 0\npass 2\ndraw 2\nrelease\nkeyup Shift\npass\nprint timeline\n" % LONG)
    space = (3 << 30) + (os.cpu_count() or 1) * (32 << 20)
    limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (space, space))
    try:
        r = subprocess.run([sys.argv[1], "gui", "run", path, "--out", folder], capture_output=True, text=True,
                           timeout=60, preexec_fn=limit, env=dict(os.environ, MALLOC_ARENA_MAX="2"))
        shown = [line for line in r.stdout.splitlines() if line.startswith("keyframes=")]
        spans = [json.loads(line[len("timeline="):])["frames"] for line in r.stdout.splitlines()
                 if line.startswith("timeline=")]
        c.check(r.returncode == 0 and len(shown) == 2 and '"Translation X"' in shown[0] and '"Visible"' in shown[0] and
                len(spans) == 2 and spans[1] != spans[0],
                "ten million frames: exit %d %s %s" % (r.returncode, spans, r.stderr.strip().splitlines()[-1:]))
        # Ctrl+A selects the million keys; the window draws them selected in a pass.
        if len(shown) == 2:
            curves = json.loads(shown[1][len("keyframes="):])["curves"]
            picked = [sum(1 for key in cv["keys"] if key[3]) for cv in curves]
            c.check(picked == [1000000, 1000000], "Ctrl+A on a million keys: %s selected" % picked)
    except subprocess.TimeoutExpired:
        c.check(False, "ten million frames: the passes did not end in a minute")

# Zoomed in, a curve stays inside the curve editor: the window above and below the editor (its
# toolbar, its caption, the time slider) looks as it does at zoom 1. A curve's own clip
# rectangle, which reaches past the editor when zoomed, replaced the editor's, so the curve
# and its keys were drawn over the toolbar and the window's caption.
ZOOM = write("zoom.txt", 'add GRPO A\n' + "".join('key A "Translation X" %d %d\n' % (f, f // 10) for f in (10, 20, 30, 40)))
shots = []
for wheels in (0, 8):
    name = "zoom%d.png" % wheels
    script = write("zoom%d.kvs" % wheels, "main 1200 500\nscene %s\nselect none\nshow animprops\npass 3\nselect A\n"
                   "pass 2\nclick \"row:A/Transform/Translation X\"\npass 2\nmove animprops.editor -100 0\n" % ZOOM +
                   "wheel 12\n" * wheels + "pass 2\nprint quad animprops.editor\nprint keyframes\nsnapshot animprops %s\n" % name)
    result = subprocess.run([sys.argv[1], "gui", "run", script, "--out", TMP], capture_output=True, text=True)
    got = dict(line.partition("=")[::2] for line in result.stdout.splitlines() if "=" in line)
    try:
        shots.append((json.loads(got["quad"]), json.loads(got["keyframes"])["zoom"]))
    except (KeyError, ValueError):
        shots.append((None, 0))
path0, path8 = os.path.join(TMP, "zoom0.png"), os.path.join(TMP, "zoom8.png")
if os.path.exists(path0) and os.path.exists(path8) and shots[0][0] and shots[0][0] == shots[1][0] and shots[1][1] > 2:
    a0 = np.asarray(Image.open(path0).convert("RGB")).astype(int)
    a8 = np.asarray(Image.open(path8).convert("RGB")).astype(int)
    l, b, r, t = shots[0][0]
    h = a0.shape[0]
    # PNG rows from the top: above the editor, rows 0 to (h - t); below it, (h - b) to the end.
    above = np.abs(a0[:int(h - t) - 1, int(l):int(r)] - a8[:int(h - t) - 1, int(l):int(r)]).max(axis=2) > 24
    below = np.abs(a0[int(h - b) + 1:, int(l):int(r)] - a8[int(h - b) + 1:, int(l):int(r)]).max(axis=2) > 24
    c.check(int(above.sum()) == 0 and int(below.sum()) == 0,
            "a zoomed curve stays inside the editor: %d pixels changed above it, %d below" % (above.sum(), below.sum()))
else:
    c.check(False, "zoom snapshots: %s" % shots)

sys.exit(c.finish())

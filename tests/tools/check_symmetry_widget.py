"""kvtool gui run: the Brush Editor's symmetry panel with the layer painting tool current over the
paint-target stand-in: everything but "Symmetry" disabled while off, V cycling mirror, radial,
off, the custom rows and the panel's height per axis, Shift+V from a custom axis, the radial
frame's Position and Rotation fields and Reset keeping the radial turn, and the brush following.

Usage: check_symmetry_widget.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
with tempfile.TemporaryDirectory() as folder:
    obj = os.path.join(folder, "quad.obj")
    with open(obj, "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    scene = os.path.join(folder, "scene.txt")
    with open(scene, "w") as f:
        f.write("new\nmesh Quad %s\n" % obj)
    BASE = ["main 1280 1000", "paint %s 32" % scene, "show brusheditor", "dragframe brusheditor 1500 400", "focus main",
            "pass", "open \"brusheditor/Brush Tip\" 0", "pass", "tool LPNT", "pass"]
    SYM = "brusheditor/Symmetry/"

    p = c.script("\n".join(BASE + ["print symmetrywidget", "key V", "print symmetrywidget", "key V",
                                   "print symmetrywidget", "key V", "print symmetrywidget", "combo Shift+V",
                                   "print symmetrywidget"]) + "\n", "cycle")
    w = p.get("symmetrywidget", [])
    c.check(len(w) == 5, "five prints: %d" % len(w))
    if len(w) == 5:
        off = w[0]
        c.check(not off["enabled"] and "Symmetry" not in off["disabled"] and
                {"Axis", "Mode", "Count"} <= set(off["disabled"]), "off disables all but Symmetry: %s" % off)
        c.check([(s["enabled"], s["mode"]) for s in w[1:4]] == [(True, "mirror"), (True, "radial"), (False, "radial")],
                "V three times: %s" % [(s["enabled"], s["mode"]) for s in w[1:4]])
        c.check("Count" in w[1]["disabled"] and "Count" not in w[2]["disabled"],
                "the count is edited in radial mode only: %s / %s" % (w[1]["disabled"], w[2]["disabled"]))
        c.check(w[4]["axis"] == w[3]["axis"] and not w[4]["enabled"], "Shift+V does nothing while off: %s" % w[4])

    p = c.script("\n".join(BASE + ["key V", "choose %sAxis Custom" % SYM, "pass", "print symmetrywidget",
                                   "combo Shift+V", "pass", "print symmetrywidget", "print brusheditor"]) + "\n", "custom")
    w = p.get("symmetrywidget", [])
    if len(w) == 2:
        custom, x = w
        c.check(custom["axis"] == 3 and custom["height"] == 131 and "Fine-Tune" in custom["shown"] and
                "Position" in custom["shown"], "Custom shows the rows, 131 high: %s" % custom)
        c.check(x["axis"] == 0 and x["height"] == 54 and "Position" not in x["shown"], "Shift+V from Custom: %s" % x)
        b = (p.get("brusheditor") or [{}])[-1].get("brush", {})
        c.check(b.get("symmetry.enabled") == 1 and b.get("symmetry.mirrorAxis") == 0, "the brush follows: %s" % {
            k: v for k, v in b.items() if k.startswith("symmetry.")})
    else:
        c.check(False, "custom: %d prints" % len(w))

    p = c.script("\n".join(BASE + ["key V", "key V", "choose %sAxis Custom" % SYM, "pass",
                                   "typeinto \"%sRotation.X\" 30" % SYM, "typeinto \"%sPosition.Y\" 2" % SYM, "pass",
                                   "print symmetrywidget", "choose %sMode Mirror" % SYM, "pass", "print symmetrywidget",
                                   "choose %sMode Radial" % SYM, "pass", "click \"%sReset\"" % SYM, "pass",
                                   "print symmetrywidget", "print brusheditor"]) + "\n", "radial")
    w = p.get("symmetrywidget", [])
    if len(w) == 3:
        edited, mirror, reset = w
        c.check(edited["rotation"] == [30, 0, 90] and edited["position"] == [0, 2, 0], "radial fields: %s" % edited)
        c.check(mirror["rotation"] == [0, 0, 0] and mirror["position"] == [0, 0, 0], "mirror's own frame: %s" % mirror)
        c.check(reset["rotation"] == [0, 0, 90] and reset["position"] == [0, 0, 0], "Reset in radial: %s" % reset)
        b = (p.get("brusheditor") or [{}])[-1].get("brush", {})
        c.check(b.get("symmetry.radialPlane.r") == "0,0,90", "the brush's radial plane: %s" % b.get("symmetry.radialPlane.r"))
    else:
        c.check(False, "radial: %d prints" % len(w))
sys.exit(c.finish())

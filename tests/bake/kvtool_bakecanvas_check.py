#!/usr/bin/python3
"""The Baker Map Editor's canvas driven through kvtool gui run: the pointer over the canvas shows
the cross cursor and moves the destination's paint cursor; a press paints the brush at the
pointer's map point, a drag along its way, and the release reads the map back; the wheel zooms
about the pointer (the map point under it stays put); a right drag pans by the pointer's
movement; Alt picks the colour. Positions come from the canvas's own quad.

usage: kvtool_bakecanvas_check.py KVTOOL
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakecanvas")
check = RUN.check
FILL = 0x8080
# The default brush: value 0 at flow 0.5, so a dab centre blends a quarter of the way to 0.
DAB = round(FILL / 65535 * 0.75 * 65535)

plane = RUN.write("plane.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n")
scene = RUN.write("scene.txt", "\n".join([
    "add BAKO Baker", "call addGroup Scene/Baker", 'mesh L %s "Scene/Baker/Bake Group/Low"' % plane,
    'set "Scene/Baker/Bake Group/Low" autobake 0']) + "\n")
HEAD = ["main 800 700", "scene " + scene, "add bakeeditor ed 526 610",
        'bakeopen "Scene/Baker/Bake Group/Low" offset', "print quad ed.canvas"]


def run(name, lines):
    return RUN.gui_script(KVTOOL, name, "\n".join(HEAD + lines) + "\n")


def values(out, key):
    return [v for k, v in out if k == key]


# Offsets from the canvas's centre that land on map (u, v) at zoom 1, pan 0.
out = run("paint", ["move ed.canvas 0 0", "print cursor", "print bakeeditor", "press", "release", "pass",
                    "print bakemap 0.5 0.5", "print bakemap 0.25 0.25",
                    "move ed.canvas -153 0", "press", "move ed.canvas -102 0", "release", "pass",
                    "print bakemap 0.225 0.5", "print bakemap 0.3 0.5", "print bakemap 0.3 0.3",
                    "keydown Alt", "move ed.canvas 0 0", "press", "release", "keyup Alt", "pass", "print bakeeditor"])
left, bottom, right, top = values(out, "quad")[0]
width, height = right - left, top - bottom
check(abs(width - 510) < 1 and height > 400, "canvas quad %s" % [left, bottom, right, top])
cursor = values(out, "cursor")[0]
check(cursor["kind"] == 2, "cross cursor over the canvas: %s" % cursor)
editor = values(out, "bakeeditor")
check(editor[0]["cursor"][:3] == [0.5, 0.5, 0.015625], "paint cursor at the canvas centre: %s" % editor[0])
maps = [int(v) for v in values(out, "bakemap")]
check(abs(maps[0] - DAB) <= 1 and maps[1] == FILL, "press paints at the pointer: %s" % maps[:2])
# The drag from u = 0.2 to 0.3 at v = 0.5: painted along its way, nothing off it.
check(maps[2] < FILL and maps[3] < FILL and maps[4] == FILL, "drag paints along its way: %s" % maps[2:])
check(abs(editor[1]["brush"][2] - DAB / 65535) < 1e-4, "Alt picks the painted value: %s" % editor[1])

# The wheel about a point right of and above the centre; then a right drag 51 units left.
out = run("view", ["move ed.canvas 102 51", "print bakeeditor", "wheel 60", "print bakeeditor",
                   "press right", "move ed.canvas 51 51", "release right", "print bakeeditor"])
before, zoomed, panned = values(out, "bakeeditor")
fx, fy = 0.5 + 102 / width, 0.5 + 51 / height
check(abs(zoomed["zoom"] - (1 - 60 * 0.006)) < 1e-5, "wheel zoom: %s" % zoomed)
u0, v0 = before["pan"][0] + fx, before["pan"][1] + fy
u1, v1 = zoomed["pan"][0] + zoomed["zoom"] * fx, zoomed["pan"][1] + zoomed["zoom"] * fy
check(abs(u1 - u0) < 2e-3 and abs(v1 - v0) < 2e-3, "the point under the pointer stays: %s %s" % ((u0, v0), (u1, v1)))
want = zoomed["pan"][0] + 51 / width * zoomed["zoom"]
check(abs(panned["pan"][0] - want) < 1e-4 and panned["pan"][1] == zoomed["pan"][1],
      "right drag pans: %s, want u %g" % (panned, want))

# Turning Multiple Texture Sets on in the baker's panel empties the editor: its map belonged to
# the old set list, and strokes into it would reach no bake.
out = RUN.gui_script(KVTOOL, "sets", "\n".join(HEAD[:2] + ["add objpanel bp Baker"] + HEAD[2:4] + [
    "pass", "print bakeeditor", 'click "bp/Texture Sets/Multiple Texture Sets"', "pass", "print bakeeditor"]) + "\n")
shown, toggled = (values(out, "bakeeditor") + [None, None])[:2]
check(shown and toggled and shown["cursor"][2] > 0 and toggled["cursor"] == [0, 0, 0, 0],
      "the editor after Multiple Texture Sets: %s then %s" % (shown, toggled))

if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")

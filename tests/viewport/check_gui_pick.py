#!/usr/bin/env python3
"""kvtool gui run's scene-viewport picking: the object-ID pick against numpy's own ray-box
intersection (object, triangle, position, barycentric weights), points outside the viewport,
hidden objects, the pick buffer's render-once rule and the view rays; and drops onto the view:
materials and layers handed on with the object under them, a model imported wherever it lands."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkrun import CheckRun  # noqa: E402
from boxscene import BOXES, H, W, BoxScene, ray, run_script, trace, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvpick")
TMP = RUN.tmp
check = RUN.check
SCENE = BoxScene(KVTOOL, RUN)
gui = SCENE.gui

rng = np.random.default_rng(7)
points = [(int(x) + 0.5, int(y) + 0.5) for x, y in zip(rng.integers(0, W, 260), rng.integers(0, H, 260))]
out = gui("pick", "print camera viewport1\n" + "".join("print pick viewport1 %r %r\n" % p for p in points))
camera = values(out, "camera")[0]
picks = values(out, "pick")
tested = hits = 0
for (x, y), pick in zip(points, picks):
    o, d = ray(camera, x, y)
    want = trace(o, d, BOXES)
    # Pixels within 1.5 px of a silhouette are left out: the ID raster and the exact ray may
    # disagree there.
    around = [trace(*ray(camera, x + dx, y + dy), BOXES) for dx, dy in ((1.5, 0), (-1.5, 0), (0, 1.5), (0, -1.5))]
    names = {w[0] if w else None for w in around + [want]}
    if len(names) > 1 or tested >= 200:
        continue
    tested += 1
    got = pick["object"].split("/")[0] if pick["object"] else None
    same = got == (want[0] if want else None)
    check(same, "pick at %r %r: %s, numpy %s" % (x, y, got, want))
    if want and same:
        hits += 1
        position = o + want[2] * d
        check(np.abs(np.array(pick["position"]) - position).max() < 1e-4,
              "position at %r %r: %s, numpy %s" % (x, y, pick["position"], position))
        check(pick["triangle"] == want[1] and pick["subTriangle"] == want[1],
              "triangle at %r %r: %s, numpy %d" % (x, y, pick["triangle"], want[1]))
        check(np.abs(np.array(pick["barycentric"]) - np.array(want[3])).max() < 1e-4,
              "weights at %r %r: %s, numpy %s" % (x, y, pick["barycentric"], want[3]))
check(tested == 200 and hits > 40, "points tested %d, hits %d" % (tested, hits))

# Outside the viewport, a hidden box (what lies behind it is found), the pick buffer rendered
# once for repeated picks and again after a camera move or a scene edit, and the view rays.
front = next((p for p in points if (lambda w: w and w[0] == "A" and (lambda b: b and b[0] != "A")(
    trace(*ray(camera, *p), ["B", "C"])))(trace(*ray(camera, *p), BOXES))), None)
check(front is not None, "a point where box A hides box B or C")
fx, fy = front
out = gui("rules", "\n".join([
    "print pick viewport1 %d 120" % W, "print pick viewport1 160 %d" % H, "print pick viewport1 -0.5 120",
    "print idrenders viewport1", "print pick viewport1 %r %r" % front, "print pick viewport1 %r %r" % front,
    "print idrenders viewport1",
    "scenecmd set \"Main Camera\" translation -0.4 2.4 4.3", "print pick viewport1 10 10", "print idrenders viewport1",
    "scenecmd set \"Main Camera\" translation -0.4 2.4 4.2", "print pick viewport1 10 10",
    "print idrenders viewport1",
    "scenecmd call setHidden A 1 1", "print pick viewport1 %r %r" % front, "print idrenders viewport1",
    "print ray viewport1 %r %r" % front]))
picks = values(out, "pick")
renders = [int(v) for v in values(out, "idrenders")]
check([p["object"] for p in picks[:3]] == [None] * 3, "points outside the viewport: %s" % picks[:3])
check(picks[3]["object"].startswith("A/") and picks[4] == picks[3], "box A in front: %s" % picks[3:5])
behind = trace(*ray(camera, fx, fy), ["B", "C"])[0]
check(picks[7]["object"] is not None and picks[7]["object"].startswith(behind + "/"),
      "box A hidden: %s, numpy %s" % (picks[7]["object"], behind))
check(renders == [1, 0, 1, 1, 1], "ID renders: %s" % renders)
r = values(out, "ray")[0]
o, d = ray(camera, fx, fy)
check(r["direction"] == r["lens"] and np.abs(np.array(r["direction"]) - d).max() < 1e-5 and
      np.abs(np.array(r["origin"]) - o).max() < 1e-5, "view ray: %s, numpy %s %s" % (r, o, d))

# Drops: a material on empty space is taken with no assignment, on a box it is handed on with
# that box; outside the viewport nothing is taken; layers are handed on like materials and, with
# no texture project, refused; a model asset is imported even where nothing lies under it.
empty = next(p for p in points if trace(*ray(camera, *p), BOXES) is None)
model = RUN.write("dropped.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
out = gui("drops", "\n".join([
    "dropon viewport1 %r %r material Grey" % empty, "print assign",
    "dropon viewport1 %r %r material Grey" % front, "print assign",
    "dropon viewport1 %r %r material Grey" % (W + 1, 100), "dropon viewport1 -1 100 layers", "print assign",
    "dropon viewport1 %r %r layers" % front, "print assign",
    "dropon viewport1 %r %r model %s" % (empty + (model,)), "print assign", "select dropped", "print selection"]))
drops, assigns = values(out, "drop"), values(out, "assign")
check(drops == ["true", "true", "false", "false", "false", "true"], "drops taken: %s" % drops)
check(assigns[0] == [] and len(assigns[1]) == 1 and assigns[1][0].startswith("dropMaterial:A/") and assigns[2] == []
      and len(assigns[3]) == 1 and assigns[3][0].startswith("dropLayers:A/") and assigns[4] == [],
      "assignment calls: %s" % assigns)
check(values(out, "selection") == [["dropped"]], "the dropped model's group: %s" % values(out, "selection"))

# The colour sampler's surface source picks through the same buffer: over the boxes mode 0 finds
# a surface (kind 0, Albedo among its channels), over the empty floor nothing (kind 3).
sweep = [(x, y) for x in range(20, 320, 40) for y in range(20, 240, 40)]
out = gui("sampler", "sampler start mode 0\n" + "".join("moves %d %d\nprint sampler\n" % p for p in sweep) +
          "sampler stop")
sources = [v["source"] for v in values(out, "sampler") if isinstance(v, dict)]
surfaces = [s for s in sources if s["kind"] == 0]
check(len(sources) == len(sweep) and len(surfaces) >= 10 and sum(s["kind"] == 3 for s in sources) >= 10 and
      all(s["channels"] & (1 << 2) for s in surfaces), "sampler sources over the boxes: %s" % sources)

# The sampler's middle click focuses the camera on what lies under the cursor in the viewport's
# own frame (floating beside a larger main frame, so the two frames' coordinates differ), as the
# focus tool does there; over empty sky it changes nothing and leaves no step to undo.
def beside(name, body):
    return run_script(KVTOOL, name, RUN.write(name + ".kvs", "main 700 500\nscene %s\nviewports vp size %d %d\n"
                                              "show vp\nclick main\ndraw 1\n%s\n" % (SCENE.path, W, H, body)))


over, sky = (0, 0), (-150, 110)
focus_tool = values(beside("focustool", "tool FOCU \"Main Camera\"\nmove viewport1 %d %d\nclick\npass\n"
                           "print camera viewport1" % over), "camera")
out = beside("samplerfocus", "print pick viewport1 %d %d\nprint pick viewport1 %d %d\nsampler start mode 0\n"
             "print undo\n" % (over[0] + W // 2, over[1] + H // 2, sky[0] + W // 2, sky[1] + H // 2) +
             "".join("move viewport1 %d %d\npass 2\npress middle\nrelease middle\npass\nprint camera viewport1\n"
                     "print undo\n" % p for p in (over, sky)) + "sampler stop")
picks, cams, undos = values(out, "pick"), values(out, "camera"), values(out, "undo")
check(picks[0]["object"] is not None and picks[1]["object"] is None and focus_tool[0]["focus"] != 10,
      "a box under %s and sky under %s: %s" % (over, sky, picks))
check(abs(cams[0]["focus"] - focus_tool[0]["focus"]) < 1e-4 and cams[1]["focus"] == cams[0]["focus"] and
      undos[1:] == [["Set Camera Focus"], []], "sampler middle clicks: focus %s (the tool's %s), undo %s" %
      ([c["focus"] for c in cams], focus_tool[0]["focus"], undos))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), TMP))
print("ok")

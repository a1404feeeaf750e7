#!/usr/bin/python3
"""The layer painter in the program's window under Xvfb (run by the caller), driven by xdotool:
`kelvane SCENE -commands CMDS` opens a scene whose texture project has a grey paint layer over a
quad filling the view, selects the project, makes the painter current with the command language's
`tool LPNT`, saves the layer's Albedo map, waits while xdotool drags the left button across the
middle of the window at a hand's pace, and saves the map again: the second map holds a painted
line, more than 20 texels different from the first, in one band of rows. The same drag over the
quad with Catmull-Clark subdivision on (level 2, set by a headless plugin run and saved) paints
the same texels: the brush lands where it is on the displayed surface.

Usage: check_painter_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import drag_tool_across_window, paint_scene, program_env, report, write_quad  # noqa: E402

PROBLEMS = []


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "m.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, 128, ["--base", "2=0.5,0.5,0.5,1", "--color", "1,0,0,1"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "layer painter on the display")
        subdivided = os.path.join(folder, "subdivided")
        os.makedirs(subdivided)
        sub_scene = os.path.join(subdivided, "s.qxscene")
        subdivide(kelvane, scene, sub_scene, subdivided)
        painted = []
        for where, path, data in ((folder, scene, "xdg"), (subdivided, sub_scene, "xdg2")):
            env = program_env(where, data=data, cache=None)
            before, after = drag_tool_across_window(kelvane, path, where, "LPNT", env, PROBLEMS)
            if not (os.path.exists(before) and os.path.exists(after)):
                return report(PROBLEMS, "layer painter on the display")
            a = np.asarray(Image.open(before).convert("RGBA")).astype(int)
            b = np.asarray(Image.open(after).convert("RGBA")).astype(int)
            changed = np.abs(b - a).max(axis=2) > 8
            ys, xs = np.nonzero(changed)
            painted.append(changed)
            what = "subdivided " if path == sub_scene else ""
            if len(xs) <= 20:
                PROBLEMS.append("the drag changed %d texels of the %smap" % (len(xs), what))
            elif ys.max() - ys.min() > 12 or xs.max() - xs.min() < 2 * (ys.max() - ys.min()):
                PROBLEMS.append("the changed texels of the %smap are not one band of rows: rows %d..%d, columns %d..%d" %
                                (what, ys.min(), ys.max(), xs.min(), xs.max()))
        if len(painted) == 2 and painted[0].any() and painted[1].any():
            rows = [np.nonzero(p.any(axis=1))[0] for p in painted]
            cols = [np.nonzero(p.any(axis=0))[0] for p in painted]
            if abs(rows[0].mean() - rows[1].mean()) > 1.5 or abs(cols[0].mean() - cols[1].mean()) > 2.5:
                PROBLEMS.append("the subdivided quad was painted elsewhere: rows %s..%s, columns %s..%s against "
                                "rows %s..%s, columns %s..%s" % (rows[1].min(), rows[1].max(), cols[1].min(), cols[1].max(),
                                                                 rows[0].min(), rows[0].max(), cols[0].min(), cols[0].max()))
    return report(PROBLEMS, "layer painter on the display")


def subdivide(kelvane, scene, out, folder):
    """OUT: SCENE with Catmull-Clark subdivision at level 2 on its mesh, by a headless plugin."""
    script = os.path.join(folder, "subdivide.py")
    with open(script, "w") as f:
        f.write("import orvo\norvo.loadScene(%r)\nfor o in orvo.getAllObjects():\n"
                "    if type(o).__name__ == 'MeshObject':\n"
                "        o.subdivisionMode, o.subdivisionEnabled, o.subdivisionLevel = 'Catmull-Clark', True, 2\n"
                "        print('subdivided=%%d' %% o.subdivisionLevel, flush=True)\n"
                "orvo.saveScene(%r)\n" % (scene, out))
    commands = os.path.join(folder, "quit.txt")
    with open(commands, "w") as f:
        f.write("quit\n")
    env = {k: v for k, v in program_env(folder, data="prep", cache=None).items() if k != "DISPLAY"}
    p = subprocess.run([kelvane, "-headless", "-commands", commands, script], env=env, capture_output=True,
                       text=True, timeout=240)
    if p.returncode != 0 or "subdivided=2" not in p.stdout or not os.path.exists(out):
        PROBLEMS.append("the subdivided scene was not made: %s" % (p.stdout + p.stderr)[-600:])


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

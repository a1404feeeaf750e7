#!/usr/bin/python3
"""The layer painter in the program's window under Xvfb (run by the caller), driven by xdotool:
`kelvane SCENE -commands CMDS` opens a scene whose texture project has a grey paint layer over a
quad filling the view, selects the project, makes the painter current with the command language's
`tool LPNT`, saves the layer's Albedo map, waits while xdotool drags the left button across the
middle of the window at a hand's pace, and saves the map again: the second map holds a painted
line, more than 20 texels different from the first, in one band of rows.

Usage: check_painter_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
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
        env = program_env(folder, data="xdg", cache=None)
        before, after = drag_tool_across_window(kelvane, scene, folder, "LPNT", env, PROBLEMS)
        if os.path.exists(before) and os.path.exists(after):
            a = np.asarray(Image.open(before).convert("RGBA")).astype(int)
            b = np.asarray(Image.open(after).convert("RGBA")).astype(int)
            ys, xs = np.nonzero(np.abs(b - a).max(axis=2) > 8)
            if len(xs) <= 20:
                PROBLEMS.append("the drag changed %d texels of the map" % len(xs))
            elif ys.max() - ys.min() > 12 or xs.max() - xs.min() < 2 * (ys.max() - ys.min()):
                PROBLEMS.append("the changed texels are not one band of rows: rows %d..%d, columns %d..%d" %
                                (ys.min(), ys.max(), xs.min(), xs.max()))
    return report(PROBLEMS, "layer painter on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

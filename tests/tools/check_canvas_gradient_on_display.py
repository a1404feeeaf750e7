#!/usr/bin/python3
"""The gradient tool on the texture canvas in the program's window under Xvfb (run by the caller),
driven by xdotool: the user's Setup workspace has its viewport saved as a canvas of the Albedo
map; `kelvane SCENE -commands CMDS` opens a scene whose texture project has a grey paint layer
over a quad, selects the project, makes the gradient current with the command language's
`tool GRDT`, saves the layer's Albedo map, waits while xdotool drags the left button across the
middle of the window at a hand's pace, and saves the map again: the second map holds a ramp along
u (black at the left edge, white at the right, rising between) the same in every row.

Usage: check_canvas_gradient_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import json
import os
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import PRODUCT, drag_tool_across_window, paint_scene, program_env, report, write_quad  # noqa: E402

PROBLEMS = []


def canvas_workspace(path):
    """The shipped Setup workspace with its viewport saved as a canvas of the Albedo map."""
    with open("data/workspace/Setup.json") as f:
        layout = json.load(f)

    def walk(node):
        if isinstance(node, dict):
            if "isCanvas" in node:
                node.update(isCanvas=True, channelID=2, showComposite=True)
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(layout)
    with open(path, "w") as f:
        json.dump(layout, f)


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "m.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, 64, ["--base", "2=0.5,0.5,0.5,1"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "canvas gradient on the display")
        env = program_env(folder, data="xdg", cache=None)
        user = os.path.join(folder, "xdg", PRODUCT)
        with open(os.path.join(user, "prefs.txt"), "a", newline="") as f:
            f.write("activeWorkspace Setup\r\n")
        os.makedirs(os.path.join(user, "workspaces"))
        canvas_workspace(os.path.join(user, "workspaces", "Setup.json"))
        before, after = drag_tool_across_window(kelvane, scene, folder, "GRDT", env, PROBLEMS)
        if os.path.exists(before) and os.path.exists(after):
            a = np.asarray(Image.open(before).convert("RGB")).astype(int)[:, :, 0]
            b = np.asarray(Image.open(after).convert("RGB")).astype(int)[:, :, 0]
            row = b[b.shape[0] // 2]
            if not (np.abs(a - 128).max() <= 1):
                PROBLEMS.append("the layer was not grey before the drag")
            elif np.abs(b - row[None, :]).max() > 2:
                PROBLEMS.append("the map after the drag differs from row to row by up to %d" % np.abs(b - row).max())
            elif row[0] > 5 or row[-1] < 250 or (np.diff(row) < -1).any() or \
                    np.count_nonzero((row > 10) & (row < 245)) < 4:
                PROBLEMS.append("the map after the drag is not a ramp along u: %s" % row.tolist())
    return report(PROBLEMS, "canvas gradient on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

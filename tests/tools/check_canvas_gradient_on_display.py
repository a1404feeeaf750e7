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
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import (PRODUCT, Program, geometry, paint_scene, program_env, report, scene_window,  # noqa: E402
                      write_quad, xdotool)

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
        before, after = os.path.join(folder, "before.png"), os.path.join(folder, "after.png")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write('pass 10\nselect "Texture Project 1"\npass 3\ntool GRDT\npass 5\nsavemap albedo %s\nwait 40\n'
                    'savemap albedo %s\nquit\n' % (before, after))
        env = program_env(folder, data="xdg", cache=None)
        user = os.path.join(folder, "xdg", PRODUCT)
        with open(os.path.join(user, "prefs.txt"), "a", newline="") as f:
            f.write("activeWorkspace Setup\r\n")
        os.makedirs(os.path.join(user, "workspaces"))
        canvas_workspace(os.path.join(user, "workspaces", "Setup.json"))
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^tool=GRDT", timeout=240):
                PROBLEMS.append("the gradient did not become the current tool: %s" % program.lines[-8:])
                return report(PROBLEMS, "canvas gradient on the display")
            if not program.wait_for(r"^savedmap=", timeout=120):
                PROBLEMS.append("the first map was not saved: %s" % program.lines[-8:])
                return report(PROBLEMS, "canvas gradient on the display")
            window = scene_window(kelvane, "m.qxscene")
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "canvas gradient on the display")
            x0, y0, w, h = geometry(window)
            y = y0 + h // 2
            xa, xb = x0 + w * 40 // 100, x0 + w * 60 // 100
            # At a hand's pace: the software driver's frames take longer than xdotool's moves.
            xdotool("mousemove", "--sync", xa, y)
            time.sleep(0.3)
            xdotool("mousedown", 1)
            time.sleep(0.3)
            for i in range(1, 11):
                xdotool("mousemove", "--sync", xa + (xb - xa) * i // 10, y)
                time.sleep(0.2)
            xdotool("mouseup", 1)
            if not program.wait_for(r"^savedmap=%s" % after.replace("\\", "\\\\"), timeout=120):
                PROBLEMS.append("the second map was not saved: %s" % program.lines[-8:])
        finally:
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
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

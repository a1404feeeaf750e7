#!/usr/bin/python3
"""The projector tools in the program's window under Xvfb (run by the caller), driven by xdotool:
`kelvane SCENE -commands CMDS` opens a scene whose texture project has a gradient-projection
layer selected over a paint layer on a quad filling the view, selects the project and makes the
projector's translation tool current with the command language's `tool PTRS`. The screen shows
the scene (the window presents its frames with the project loaded); the gizmo's red X axis is
found on it, and xdotool drags that axis to the right at a hand's pace: the undo history then
holds one step "Translate Projector".

Usage: check_projector_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, paint_scene, program_env, report, scene_window, write_quad, xdotool  # noqa: E402

PROBLEMS = []


def red_axis(shot, box):
    """The longest horizontal run of the gizmo's red inside box (x0, y0, w, h): (row, first, last)
    in screen pixels, or None when no run is 40 pixels long."""
    x0, y0, w, h = box
    part = shot[y0:y0 + h, x0:x0 + w].astype(int)
    red = (part[:, :, 0] > 180) & (part[:, :, 1] < 70) & (part[:, :, 2] < 70)
    best = None
    for y in range(red.shape[0]):
        xs = np.flatnonzero(red[y])
        if len(xs) < 2:
            continue
        breaks = np.flatnonzero(np.diff(xs) > 1)
        starts = np.concatenate(([0], breaks + 1))
        ends = np.concatenate((breaks, [len(xs) - 1]))
        k = int(np.argmax(xs[ends] - xs[starts]))
        length = xs[ends[k]] - xs[starts[k]]
        if best is None or length > best[0]:
            best = (length, y0 + y, x0 + xs[starts[k]], x0 + xs[ends[k]])
    return None if best is None or best[0] < 40 else best[1:]


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "p.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, 64, ["--base", "2=0.5,0.5,0.5,1", "--add-layer", "GRPJ"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "projector tools on the display")
        commands, dragged = os.path.join(folder, "commands.txt"), os.path.join(folder, "dragged")
        with open(commands, "w") as f:
            # The check writes the file when its drag has ended.
            f.write('pass 10\nselect "Texture Project 1"\npass 3\ntool PTRS\npass 5\nwaitfile %s 240\npass 10\nhistory\n'
                    'print\nquit\n' % dragged)
        env = program_env(folder, data="xdg", cache=None)
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^tool=PTRS", timeout=240):
                PROBLEMS.append("the projector's translation tool did not become current: %s" % program.lines[-8:])
                return report(PROBLEMS, "projector tools on the display")
            window = scene_window(kelvane, "p.qxscene")
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "projector tools on the display")
            box = geometry(window)
            # The software driver's frames with the tool take a while to reach the screen.
            axis = None
            shotfile = os.path.join(folder, "screen.png")
            for _ in range(20):
                time.sleep(1.0)
                subprocess.run(["import", "-window", "root", shotfile], check=True, timeout=60)
                axis = red_axis(np.asarray(Image.open(shotfile).convert("RGB")), box)
                if axis:
                    break
            if axis is None:
                kept = os.path.join(tempfile.gettempdir(), "kvprojector_screen.png")
                subprocess.run(["cp", shotfile, kept], timeout=60)
                PROBLEMS.append("no red gizmo axis on the screen (the last capture kept in %s)" % kept)
                return report(PROBLEMS, "projector tools on the display")
            y, first, last = axis
            x = first + (last - first) * 3 // 4
            # At a hand's pace: motion sent faster than the frames is merged or dropped.
            xdotool("mousemove", "--sync", x, y)
            time.sleep(0.3)
            xdotool("mousedown", 1)
            time.sleep(0.3)
            for i in range(1, 11):
                xdotool("mousemove", "--sync", x + 6 * i, y)
                time.sleep(0.2)
            xdotool("mouseup", 1)
            open(dragged, "w").close()
            if not program.wait_for(r"^scene path=", timeout=180):
                PROBLEMS.append("the history was not printed: %s" % program.lines[-8:])
        finally:
            open(dragged, "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        steps = [line.split(" ", 2)[2] for line in program.lines if line.startswith("step ")]
        if steps.count("Translate Projector") != 1:
            PROBLEMS.append("the drag's undo steps: %s" % steps)
    return report(PROBLEMS, "projector tools on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

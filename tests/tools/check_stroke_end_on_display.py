#!/usr/bin/python3
"""Where a stroke ends, in the program's window under Xvfb (run by the caller), driven by xdotool:
the layer painter is current over a quad filling the view, and two strokes of three cursor
positions each (press, a move halfway, a move to the end, release there) cross the same columns in
opposite directions, one above the other; a third stroke is a press, one move and a release. Each
stroke paints from its press to its release: the two bands cover the same columns, and the
one-move stroke is as long as they are, not the press's dot.

Usage: check_stroke_end_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import (Program, geometry, hand_pause, paint_scene, program_env, report, scene_window,  # noqa: E402
                      write_quad, xdotool)

PROBLEMS = []


def stroke(points, y):
    xdotool("mousemove", "--sync", points[0], y)
    hand_pause(0.3)
    xdotool("mousedown", 1)
    hand_pause(0.3)
    for x in points[1:]:
        xdotool("mousemove", "--sync", x, y)
        hand_pause(0.3)
    xdotool("mouseup", 1)
    hand_pause(0.5)


def columns(changed, rows):
    xs = np.nonzero(changed[rows[0]:rows[1]].any(axis=0))[0]
    return (int(xs.min()), int(xs.max())) if len(xs) else None


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "m.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, 256, ["--base", "2=0.5,0.5,0.5,1", "--color", "1,0,0,1"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "stroke ends on the display")
        env = program_env(folder, data="xdg", cache=None)
        before, after = os.path.join(folder, "before.png"), os.path.join(folder, "after.png")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write('pass 10\nselect "Texture Project 1"\npass 3\ntool LPNT\npass 5\nsavemap albedo %s\nwait 60\n'
                    'savemap albedo %s\nquit\n' % (before, after))
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^savedmap=", timeout=240):
                PROBLEMS.append("the first map was not saved: %s" % program.lines[-8:])
                return report(PROBLEMS, "stroke ends on the display")
            window = scene_window(kelvane, os.path.basename(scene))
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "stroke ends on the display")
            x0, y0, w, h = geometry(window)
            xa, xm, xb = x0 + w * 40 // 100, x0 + w * 50 // 100, x0 + w * 60 // 100
            stroke([xa, xm, xb], y0 + h * 40 // 100)
            stroke([xb, xm, xa], y0 + h * 50 // 100)
            stroke([xa, xb], y0 + h * 60 // 100)
            if not program.wait_for(r"^savedmap=.*after", timeout=180):
                PROBLEMS.append("the second map was not saved: %s" % program.lines[-8:])
        finally:
            code = program.finish(timeout=120)
            if code != 0:
                PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        if not (os.path.exists(before) and os.path.exists(after)):
            return report(PROBLEMS, "stroke ends on the display")
        a = np.asarray(Image.open(before).convert("RGBA")).astype(int)
        b = np.asarray(Image.open(after).convert("RGBA")).astype(int)
        changed = np.abs(b - a).max(axis=2) > 8
        rows = np.nonzero(changed.any(axis=1))[0]
        # Three bands of rows, top to bottom in the window as in the map (v up, rows top first).
        bands, start = [], None
        for r in range(changed.shape[0] + 1):
            on = r < changed.shape[0] and changed[r].any()
            if on and start is None:
                start = r
            if not on and start is not None:
                bands.append((start, r))
                start = None
        if len(bands) != 3:
            PROBLEMS.append("the strokes did not paint three bands: rows %s" % (bands or rows[:1]))
            return report(PROBLEMS, "stroke ends on the display")
        spans = [columns(changed, band) for band in bands]
        forth, back, one = spans
        if abs(forth[0] - back[0]) > 2 or abs(forth[1] - back[1]) > 2:
            PROBLEMS.append("strokes over the same columns in opposite directions painted columns %s and %s" %
                            (forth, back))
        if (one[1] - one[0]) < (forth[1] - forth[0]) - 3:
            PROBLEMS.append("a press, one move and a release painted columns %s, a stroke over the same drag %s" %
                            (one, forth))
    return report(PROBLEMS, "stroke ends on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

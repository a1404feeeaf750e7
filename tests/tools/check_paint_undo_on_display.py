#!/usr/bin/python3
"""Undo and redo of painting in the program's window under Xvfb (run by the caller), driven by
xdotool through the real frame: a scene whose texture project has a grey paint layer on a quad
that fills the view, the painter current. Between the check's gestures the program waits on
`waitfile`, then saves the layer's Albedo map and prints its undo steps.

- two brush strokes are two "Paint" steps; Ctrl+Z takes the second back to the exact texels the
  map had before it, Shift+Ctrl+Z brings it back exactly;
- a new stroke after an undo drops the step that was undone: redo then changes nothing;
- the eraser's stroke is undone to the exact texels as well;
- undone back to the first step, the map is the one the scene was opened with, and every step
  is still there to be redone;
- Shift+Ctrl+Z with nothing to redo leaves the brush painting (its Z does not hold the stencil
  adjustment on after the key is up);
- Ctrl+Z typed halfway through a stroke, the button held: the part painted becomes its own step
  and is undone whole (the step before stays), the rest of the drag paints nothing, and redo
  brings the part back; so for a flood fill ("Flood Fill") and a gradient ("Paint Gradient")
  dragged when Ctrl+Z is typed;
- Delete typed halfway through a stroke (the texture project selected) deletes the project after
  the part painted became its own step: Ctrl+Z brings the project back with that part;
- Ctrl+S typed halfway through a stroke saves it as one Paint step, not an unnamed one that the
  rest of the drag then follows;
- Ctrl+D typed halfway through a stroke (the texture project selected) duplicates the project
  after the part painted became its own step: undoing the duplicate keeps that part; E typed so
  (the eraser's shortcut) records the part painted as a Paint step before the tool changes;
- Ctrl+N typed halfway through a stroke asks about the unsaved changes (the part painted is one),
  and Escape keeps the scene with it; the next drag paints (the button let go while the box was
  up is let go in the program too, so its next press is not dropped as one it already had).

Usage: check_paint_undo_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import (Program, hand_drag, hand_pause, paint_scene, program_env, report, scene_window,  # noqa: E402
                      write_quad, xdotool)

PROBLEMS = []
# The gestures in order: a drag across the view at a height (fraction of the window), such a drag
# with Ctrl+Z typed halfway ("held"), a key, or a tool made current by the command language
# before the next gesture.
GESTURES = [("drag", 0.5), ("drag", 0.35), ("key", "ctrl+z"), ("key", "shift+ctrl+z"), ("key", "ctrl+z"),
            ("drag", 0.65), ("key", "shift+ctrl+z"), ("tool", "LPER"), ("drag", 0.5), ("key", "ctrl+z"),
            ("key", "ctrl+z"), ("key", "ctrl+z"), ("key", "shift+ctrl+z"), ("tool", "LPNT"), ("drag", 0.58),
            ("key", "shift+ctrl+z"), ("drag", 0.42), ("held", 0.28), ("key", "shift+ctrl+z"),
            ("tool", "FLFL"), ("held", 0.5), ("key", "shift+ctrl+z"), ("tool", "GRDT"), ("held", 0.5),
            ("key", "shift+ctrl+z"), ("tool", "LPNT"), ("delete", 0.45), ("tool", "LPNT"), ("save", 0.4), ("new", 0.55), ("drag", 0.62),
            ("duplicate", 0.38), ("undo-duplicate", "ctrl+z"), ("eraser", 0.45)]
# The keys typed halfway through the drags of these kinds.
HALFWAY = {"held": "ctrl+z", "delete": "Delete", "new": "ctrl+n", "save": "ctrl+s", "duplicate": "ctrl+d", "eraser": "e"}
# The gestures after which the texture project is selected again (a duplicate takes the selection).
RESELECT = {"duplicate", "undo-duplicate", "eraser"}


def commands_text(folder):
    lines = ['pass 10', 'select "Texture Project 1"', 'pass 3', 'tool LPNT', 'pass 5',
             'savemap albedo %s' % map_path(folder, 0)]
    for i, (kind, what) in enumerate(GESTURES, start=1):
        if kind == "tool":
            lines += ["tool %s" % what, "pass 5"]
        lines += ["waitfile %s 240" % os.path.join(folder, "go-%d" % i), "pass 10"]
        if kind == "delete":
            lines += ["undo", "pass 10", 'select "Texture Project 1"', "pass 3"]
        elif kind in RESELECT:
            lines += ['select "Texture Project 1"', "pass 3"]
        lines += ["savemap albedo %s" % map_path(folder, i), "history", "print"]
    return "\n".join(lines + ["quit"]) + "\n"


def map_path(folder, i):
    return os.path.join(folder, "map-%d.png" % i)


def steps_after(program, i):
    """The undo steps printed after gesture I: the `step` lines before the I-th `scene` line."""
    blocks, current = [], []
    for line in program.lines:
        if line.startswith("step "):
            current.append(line.split(None, 2)[2] if len(line.split(None, 2)) == 3 else "")
        elif line.startswith("scene path="):
            blocks.append(current)
            current = []
    return blocks[i - 1] if len(blocks) >= i else None


def answer_new_scene():
    """Escape in the box asking about unsaved changes before a new scene, sent until the box
    closes (a key sent just as it maps may come before it reads keys)."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^New Scene$"],
                           capture_output=True, text=True, timeout=30).stdout.split()
    if not found:
        PROBLEMS.append("Ctrl+N typed during a stroke asked nothing about the unsaved changes")
        return
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], capture_output=True, timeout=30)
        subprocess.run(["xdotool", "key", "Escape"], capture_output=True, timeout=30)
        time.sleep(1.0)
        if not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^New Scene$"], capture_output=True,
                              text=True, timeout=30).stdout.split():
            return
    PROBLEMS.append("the box asking about unsaved changes did not close on Escape")


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "u.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, 128, ["--base", "2=0.5,0.5,0.5,1", "--color", "1,0,0,1"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "paint undo on the display")
        env = program_env(folder, data="xdg", cache=None)
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write(commands_text(folder))
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^savedmap=", timeout=240):
                PROBLEMS.append("the first map was not saved: %s" % program.lines[-8:])
                return report(PROBLEMS, "paint undo on the display")
            window = scene_window(kelvane, os.path.basename(scene))
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "paint undo on the display")
            for i, (kind, what) in enumerate(GESTURES, start=1):
                if kind == "drag":
                    hand_drag(window, what)
                elif kind in HALFWAY:
                    hand_drag(window, what, midway_key=HALFWAY[kind])
                    if kind == "new":
                        answer_new_scene()
                elif kind in ("key", "undo-duplicate"):
                    xdotool("key", what)
                    hand_pause(0.3)
                open(os.path.join(folder, "go-%d" % i), "w").close()
                if not program.wait_for(r"^savedmap=%s" % map_path(folder, i), timeout=120):
                    PROBLEMS.append("map %d was not saved: %s" % (i, program.lines[-8:]))
                    break
                # This gesture's `print` ends its block of steps.
                deadline = time.monotonic() + 60
                while len([x for x in program.lines if x.startswith("scene path=")]) < i and time.monotonic() < deadline:
                    program.wait_for(r"^$never", timeout=0.2)
        finally:
            code = program.finish(timeout=120)
            if code != 0:
                PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        maps = []
        for i in range(len(GESTURES) + 1):
            path = map_path(folder, i)
            maps.append(np.asarray(Image.open(path).convert("RGBA")).astype(int) if os.path.exists(path) else None)
        if any(m is None for m in maps):
            PROBLEMS.append("maps missing: %s" % [i for i, m in enumerate(maps) if m is None])
            return report(PROBLEMS, "paint undo on the display")

        def changed(a, b):
            return int((np.abs(maps[a] - maps[b]).max(axis=2) > 0).sum())

        def same(a, b, what):
            n = changed(a, b)
            if n:
                PROBLEMS.append("%s: %d texels differ from map %d (largest difference %d)" %
                                (what, n, b, int(np.abs(maps[a] - maps[b]).max())))

        for i, what in ((1, "the first stroke"), (2, "the second stroke"), (6, "the stroke after the undo"),
                        (9, "the eraser's stroke"), (15, "the brush's stroke after the undos"),
                    (17, "the stroke after a redo with nothing to redo"),
                    (19, "the stroke undone while its button was held, redone"),
                    (22, "the fill undone while its button was held, redone"),
                    (25, "the gradient undone while its button was held, redone"),
                    (31, "the stroke after the new scene was cancelled")):
            if changed(i, i - 1) <= 20:
                PROBLEMS.append("%s changed %d texels" % (what, changed(i, i - 1)))
        same(3, 1, "the second stroke undone")
        same(4, 2, "the second stroke redone")
        same(5, 1, "the second stroke undone again")
        same(7, 6, "redo after a new stroke")
        same(10, 8, "the eraser's stroke undone")
        same(12, 0, "every stroke undone")
        same(13, 1, "the first stroke redone from the first step")
        same(16, 15, "a redo with nothing to redo")
        same(18, 17, "a stroke undone while its button was held")
        same(21, 19, "a fill undone while its button was held")
        same(24, 22, "a gradient undone while its button was held")
        same(33, 32, "the duplicate made while a stroke was painting, undone")
        # Half a stroke each: fewer texels than a whole drag.
        for i, what in ((27, "the half stroke before Delete, the delete undone"),
                        (29, "the half stroke before Ctrl+S"),
                        (30, "the half stroke before Ctrl+N, the new scene cancelled"),
                        (32, "the half stroke before Ctrl+D"), (34, "the half stroke before E")):
            if changed(i, i - 1) <= 8:
                PROBLEMS.append("%s changed %d texels" % (what, changed(i, i - 1)))
        expected = {2: ["Initial State", "Paint", "Paint"], 7: ["Initial State", "Paint", "Paint"],
                    9: ["Initial State", "Paint", "Paint", "Paint"], 13: ["Initial State", "Paint", "Paint", "Paint"],
                    17: ["Initial State", "Paint", "Paint", "Paint"],
                    19: ["Initial State", "Paint", "Paint", "Paint", "Paint"],
                    21: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill"],
                    25: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient"],
                    27: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient", "Paint",
                         "Delete Texture Project 1"],
                    29: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient", "Paint",
                         "Paint"],
                    30: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient", "Paint",
                         "Paint", "Paint"],
                    32: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient", "Paint",
                         "Paint", "Paint", "Paint", "Paint", "Duplicate Object Texture Project 1"],
                    34: ["Initial State", "Paint", "Paint", "Paint", "Paint", "Flood Fill", "Paint Gradient", "Paint",
                         "Paint", "Paint", "Paint", "Paint", "Paint"]}
        for i, names in expected.items():
            if steps_after(program, i) != names:
                PROBLEMS.append("the undo steps after gesture %d are %s, not %s" % (i, steps_after(program, i), names))
        if PROBLEMS:
            print("\n".join(line for line in program.lines if line.startswith(("step ", "scene path="))))
    return report(PROBLEMS, "paint undo on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

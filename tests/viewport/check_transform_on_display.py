#!/usr/bin/python3
"""The transform gizmo in the program's window under Xvfb (run by the caller), driven by xdotool
through the real frame: `kelvane SCENE -commands CMDS` opens a scene with a box and a box
flattened by a scale of 0 along X, selects the box and makes the transform tool current. For each
row the gizmo's red X axis is found on the screen and dragged 60 pixels to the right at a hand's
pace; the command language then saves the scene and lists the undo steps.

Rows: a plain drag (one step "Translate Box"; the box moves along X only); Escape typed halfway
(still one step); Ctrl+Z typed halfway (the part dragged so far becomes a step that the undo takes back: the box is where
it was, nothing more is recorded at the release, and the step can be redone); the flattened box
(its gizmo has three axes and moves it like any other object); Ctrl held through the drag (the
box moves by one translation step, 0.5, from where it was); a camera dragged and then put back by
Ctrl+Y (Undo Camera), after which 1 is typed into the Tool Settings' first Translate field (the
fields start again from where the camera stands: it lands at X = 1, not off by the drag undone).
With X square to the view the grabbed point stays under the cursor, so the three plain drags move
their objects equally far.

Usage: check_transform_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import math
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_projector_on_display import red_axis  # noqa: E402
from xwindows import Program, geometry, hand_pause, program_env, report, scene_window, xdotool  # noqa: E402

PROBLEMS = []
BOX = "".join("v %g %g %g\n" % (x, y, z) for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)) + \
      "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n"
# (name, object selected for it, key typed halfway through the drag, "hold ctrl": Ctrl held
# from before the press until after the release, or "camera undo": Ctrl+Y after the release,
# then a value typed into the numeric field)
ROWS = [("plain", "Box", None), ("escape", "Box", "Escape"), ("undo", "Box", "ctrl+z"), ("flat", "Flat", None),
        ("snap", "Box", "hold ctrl"), ("camera", "Cam2", "camera undo")]
# The text boxes' fill and the panel's background around them.
FIELD_FILL = np.array([45, 45, 45])
PIXELS = 60


def go(folder, i):
    return os.path.join(folder, "go-%d" % i)


def seen(folder, i):
    return os.path.join(folder, "seen-%d" % i)


def xform(kvtool, folder, scene, name):
    """The object's translation, rotation and scale in the saved scene."""
    script = os.path.join(folder, "read.txt")
    with open(script, "w") as f:
        f.write("load %s\nxform \"%s\"\n" % (scene, name))
    out = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=120).stdout
    line = next((l for l in out.splitlines() if l.startswith("t ")), "")
    words = line.split()
    if len(words) != 16:
        return None
    return np.array([float(w) for i, w in enumerate(words) if i % 4]).reshape(4, 3)


def translate_x_field(box, shotfile):
    """The centre of the Tool Settings' first Translate field: the topmost row of three text boxes
    in the right quarter of the window (the step boxes stand one to a row)."""
    subprocess.run(["import", "-window", "root", shotfile], check=True, timeout=60)
    pixels = np.asarray(Image.open(shotfile).convert("RGB")).astype(int)
    x0, y0, w, h = box
    left = x0 + w * 3 // 4
    for y in range(y0 + h // 2, y0 + h):
        fill = np.all(np.abs(pixels[y, left:x0 + w] - FIELD_FILL) <= 3, axis=1)
        runs, start = [], None
        for i, inside in enumerate(list(fill) + [False]):
            if inside and start is None:
                start = i
            elif not inside and start is not None:
                if 35 <= i - start <= 60:
                    runs.append((left + start, left + i))
                start = None
        if len(runs) >= 3:
            return (runs[0][0] + runs[0][1]) // 2, y + 6
    return None


def find_axis(box, shotfile, previous=None):
    """The red axis on the screen, once the frames show it (and, given the last one, show it moved)."""
    for _ in range(20):
        time.sleep(1.0)
        subprocess.run(["import", "-window", "root", shotfile], check=True, timeout=60)
        axis = red_axis(np.asarray(Image.open(shotfile).convert("RGB")), box)
        if axis and axis != previous:
            return axis
    return None


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        box = os.path.join(folder, "box.obj")
        with open(box, "w") as f:
            f.write(BOX)
        scene = os.path.join(folder, "x.qxscene")
        # A camera 6 units from the origin, 30 degrees above the ground, looking at it.
        lift = math.radians(30)
        script = os.path.join(folder, "scene.txt")
        with open(script, "w") as f:
            f.write("new\nmesh Box %s\nmesh Flat %s\nset Flat scale 0 1 1\nset \"Main Camera\" translation 0 %r %r\n"
                    "set \"Main Camera\" rotation -30 0 0\nadd CAMO Cam2\nset Cam2 translation 0 0 0\nsave %s\n" % (box, box, 6 * math.sin(lift), 6 * math.cos(lift), scene))
        made = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "transform gizmo on the display")
        commands = ["pass 10", "select Box", "pass 3", "tool XFRM", "pass 5", "history", "print"]
        for i, (name, selected, _) in enumerate(ROWS):
            if i and selected != ROWS[i - 1][1]:
                commands += ["select %s" % selected, "pass 5"]
            commands += ["waitfile %s 240" % go(folder, i), "pass 10",
                         "save %s" % os.path.join(folder, "row-%d.qxscene" % i), "history", "print",
                         "waitfile %s 240" % seen(folder, i)]
        path = os.path.join(folder, "commands.txt")
        with open(path, "w") as f:
            f.write("\n".join(commands + ["quit"]) + "\n")
        env = program_env(folder, data="xdg", cache=None)
        program = Program([kelvane, scene, "-commands", path], env=env)
        moves = {}
        try:
            if not program.wait_for(r"^tool=XFRM", timeout=240):
                PROBLEMS.append("the transform tool did not become current: %s" % program.lines[-8:])
                return report(PROBLEMS, "transform gizmo on the display")
            window = scene_window(kelvane, "x.qxscene")
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "transform gizmo on the display")
            screen = geometry(window)
            xdotool("windowfocus", "--sync", window)
            shot = os.path.join(folder, "screen.png")
            last = None
            for i, (name, selected, key) in enumerate(ROWS):
                # Another object selected: its gizmo stands elsewhere once the frames show it.
                axis = find_axis(screen, shot, last if i and selected != ROWS[i - 1][1] else None)
                if axis is None:
                    PROBLEMS.append("%s: no red gizmo axis on the screen" % name)
                    break
                y, first, last = axis
                x = (first + last) // 2
                xdotool("mousemove", "--sync", x, y)
                hand_pause(0.3)
                if key == "hold ctrl":
                    xdotool("keydown", "ctrl")
                    hand_pause(0.3)
                xdotool("mousedown", 1)
                hand_pause(0.3)
                for k in range(1, 11):
                    xdotool("mousemove", "--sync", x + PIXELS * k // 10, y)
                    hand_pause(0.2)
                    if k == 5 and key and key not in ("hold ctrl", "camera undo"):
                        xdotool("key", key)
                        hand_pause(0.5)
                xdotool("mouseup", 1)
                hand_pause(0.3)
                if key == "hold ctrl":
                    xdotool("keyup", "ctrl")
                    hand_pause(0.3)
                if key == "camera undo":
                    xdotool("key", "ctrl+y")
                    hand_pause(1.0)
                    field = translate_x_field(screen, shot)
                    if field is None:
                        PROBLEMS.append("%s: no Translate fields in the Tool Settings" % name)
                    else:
                        xdotool("mousemove", "--sync", *field)
                        hand_pause(0.3)
                        xdotool("click", 1)
                        hand_pause(0.3)
                        xdotool("key", "ctrl+a")
                        hand_pause(0.2)
                        xdotool("type", "--delay", 200, "1")
                        xdotool("key", "Return")
                        hand_pause(0.5)
                        xdotool("mousemove", "--sync", x, y + 100)
                        hand_pause(0.5)
                open(go(folder, i), "w").close()
                if not program.wait_for(r"^scene path=.*row-%d" % i, timeout=180):
                    PROBLEMS.append("%s: the scene was not saved: %s" % (name, program.lines[-8:]))
                    break
                # Off the gizmo, whose hovered axis is drawn in the highlight colour: the next row
                # finds it where the frames show it now.
                xdotool("mousemove", "--sync", screen[0] + 20, screen[1] + screen[3] - 20)
                last = find_axis(screen, shot, axis) if key != "ctrl+z" else find_axis(screen, shot)
                open(seen(folder, i), "w").close()
        finally:
            for i in range(len(ROWS)):
                open(go(folder, i), "a").close()
                open(seen(folder, i), "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        # The history printed after each row, and the step index of its "print" line.
        histories, current = [], []
        steps = []
        for line in program.lines:
            if line.startswith("step "):
                steps.append(line.split(" ", 2)[2])
            elif line.startswith("scene path="):
                histories.append(steps)
                match = re.search(r" step=(\d+)/(\d+)", line)
                current.append((int(match.group(1)), int(match.group(2))) if match else None)
                steps = []
        if len(histories) != len(ROWS) + 1:
            PROBLEMS.append("the histories printed: %s" % histories)
            return report(PROBLEMS, "transform gizmo on the display")
        before = {"Box": np.array([[0, 0, 0], [0, 0, 0], [1, 1, 1]], float),
                  "Flat": np.array([[0, 0, 0], [0, 0, 0], [0, 1, 1]], float),
                  "Cam2": np.array([[0, 0, 0], [0, 0, 0], [1, 1, 1]], float)}
        for i, (name, selected, key) in enumerate(ROWS):
            # The steps after the one the row began at (a new step cuts off what could be redone).
            added = histories[i + 1][current[i][0] + 1:] if current[i] else histories[i + 1]
            values = xform(kvtool, folder, os.path.join(folder, "row-%d.qxscene" % i), selected)
            if values is None:
                PROBLEMS.append("%s: the saved scene has no %s" % (name, selected))
                continue
            was, now = before[selected], values[:3]
            before[selected] = now
            if key == "camera undo":
                # The drag undone, the typed 1 counts from where the camera stands again.
                if not np.allclose(now, [[1, 0, 0], was[1], was[2]], atol=1e-4):
                    PROBLEMS.append("%s: after Undo Camera, X typed as 1 put the camera at %s" % (name, now.tolist()))
                continue
            if key == "ctrl+z":
                # The part dragged before the undo is a step of its own, undone, so redo finds it.
                if added != ["Translate Box"] or current[i + 1] != (current[i][0], current[i][1] + 1):
                    PROBLEMS.append("%s: the steps %s, step %s after %s" % (name, added, current[i + 1], current[i]))
                if not np.allclose(now, was, atol=1e-5):
                    PROBLEMS.append("%s: the box is not back where it was: %s, was %s" % (name, now.tolist(), was.tolist()))
                continue
            if added != ["Translate %s" % selected]:
                PROBLEMS.append("%s: one drag recorded the steps %s" % (name, added))
            move = now - was
            if not (move[0][0] > 0.1 and np.allclose(move[0][1:], 0, atol=1e-5) and np.allclose(move[1:], 0, atol=1e-5)):
                PROBLEMS.append("%s: the drag along X changed the transform by %s" % (name, move.tolist()))
            if key == "hold ctrl":
                # Ctrl snaps to the translation step (0.5) counted from where the drag began.
                if abs(move[0][0] - 0.5) > 1e-5:
                    PROBLEMS.append("%s: Ctrl held moved the box by %r, not one step of 0.5" % (name, move[0][0]))
                continue
            moves[name] = move[0][0]
        # The grabbed point stays under the cursor, and X lies square to the view: the same drag
        # across the screen moves each object as far, the flattened one too.
        if len(moves) == 3 and max(moves.values()) > 1.02 * min(moves.values()):
            PROBLEMS.append("the same drag moved the objects by different lengths: %s" % moves)
    return report(PROBLEMS, "transform gizmo on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))

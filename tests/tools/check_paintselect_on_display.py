#!/usr/bin/python3
"""The paint-selection tools in the program's window under Xvfb (run by the caller), driven by
xdotool through the real frame: a scene whose texture project has a paint layer on a quad that
fills the view, the project selected. Between the check's gestures the program waits on
`waitfile`, then saves the project's selection mask and prints its undo steps.

- S makes the marquee current: a drag selects a filled rectangle under one "Select" step, and
  the drag reversed selects the same texels; it and a second rectangle fix the map from window
  to mask texels, which both must fit;
- Shift adds the second rectangle to the first (union), Ctrl subtracts it (difference); a
  click without movement leaves no selection;
- S again gives the ellipse: the ellipse inscribed in the first rectangle;
- L gives the lasso: a drag along a circle selects the polygon of the pointer's path;
- L again gives the polygon: two corners dropped with Escape, then three clicks and Return
  select the triangle, one "Select" step and no other;
- Texture > Select > All and None by their keys, Ctrl+A and Shift+Ctrl+D: every texel, then no
  selection, one "Select All" and one "Deselect" step;
- with Viewport Shadowing, a marquee over a quad in front of another selects the front one only;
- the window shows its menus and panels once the project's composite ran;
- waitfile that never sees its file fails the run (exit 1) once its time is up.

Usage: check_paintselect_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import contextlib
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import (QUAD_OBJ, Program, geometry, hand_pause, paint_scene, program_env, report,  # noqa: E402
                      scene_window, xdotool)

SIZE = 512
PROBLEMS = []
# The gestures on the quad in order; the program saves mask I after the check writes go-I.
STEPS = ["marquee", "reversed", "second", "union", "difference", "click", "ellipse", "lasso", "polygon", "all", "none"]


def expect(ok, what):
    if not ok:
        PROBLEMS.append(what)
    return ok


def commands_text(folder, tag, count):
    lines = ['pass 10', 'select "Texture Project 1"', 'pass 5', 'print']
    for i in range(count):
        lines += ["waitfile %s 240" % os.path.join(folder, "go-%s-%d" % (tag, i)), "pass 10",
                  "savemask %s" % mask_path(folder, tag, i), "history", "print"]
    return "\n".join(lines + ["quit"]) + "\n"


def mask_path(folder, tag, i):
    return os.path.join(folder, "mask-%s-%d.png" % (tag, i))


class Display:
    """The window and the gestures, in screen pixels; fractions are of the window's size."""

    def __init__(self, window):
        self.window = window
        self.x0, self.y0, self.w, self.h = geometry(window)

    def at(self, fx, fy):
        return int(self.x0 + fx * self.w), int(self.y0 + fy * self.h)

    def focus(self):
        xdotool("windowfocus", "--sync", self.window)
        hand_pause(0.2)

    def key(self, name):
        self.focus()
        xdotool("key", name)
        hand_pause(0.8)

    def drag(self, points, modifier=None):
        """Left button down at the first point, moved through the rest at a hand's pace (the
        software driver's frames are slower than xdotool), up at the last."""
        self.focus()
        if modifier:
            xdotool("keydown", modifier)
            hand_pause(0.3)
        xdotool("mousemove", "--sync", *self.at(*points[0]))
        hand_pause(0.3)
        xdotool("mousedown", 1)
        hand_pause(0.3)
        for p in points[1:]:
            xdotool("mousemove", "--sync", *self.at(*p))
            hand_pause(0.12)
        hand_pause(0.3)
        xdotool("mouseup", 1)
        hand_pause(0.5)
        if modifier:
            xdotool("keyup", modifier)
            hand_pause(0.3)

    def click(self, point):
        xdotool("mousemove", "--sync", *self.at(*point))
        hand_pause(0.3)
        xdotool("mousedown", 1)
        hand_pause(0.15)
        xdotool("mouseup", 1)
        # Apart enough not to be a double click.
        hand_pause(0.7)


def line(a, b, n=8):
    return [(a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n) for i in range(n + 1)]


def read_mask(path):
    """The mask in image order (top row = v 1) as booleans, or None for no selection."""
    if not os.path.exists(path):
        return None
    return np.asarray(Image.open(path).convert("L")) > 127


def iou(a, b):
    union = (a | b).sum()
    return float((a & b).sum() / union) if union else 1.0


def bbox(mask):
    ys, xs = np.nonzero(mask)
    return xs.min(), xs.max() + 1, ys.min(), ys.max() + 1


COLS, ROWS = np.meshgrid(np.arange(SIZE) + 0.5, np.arange(SIZE) + 0.5)


class ScreenMap:
    """Window fractions to texel coordinates of the mask image, per axis: the least-squares
    line through the edges of rectangles and the texels each selected (the quad faces the
    camera)."""

    def __init__(self, rects):
        xs, cols, ys, rows = [], [], [], []
        for a, b, mask in rects:
            c0, c1, r0, r1 = bbox(mask)
            xs += [min(a[0], b[0]), max(a[0], b[0])]
            cols += [c0, c1]
            ys += [min(a[1], b[1]), max(a[1], b[1])]
            rows += [r0, r1]
        self.sx, self.ox = np.polyfit(xs, cols, 1)
        self.sy, self.oy = np.polyfit(ys, rows, 1)

    def point(self, p):
        return self.ox + p[0] * self.sx, self.oy + p[1] * self.sy

    def rect(self, a, b):
        (x0, y0), (x1, y1) = self.point(a), self.point(b)
        return (COLS >= min(x0, x1)) & (COLS <= max(x0, x1)) & (ROWS >= min(y0, y1)) & (ROWS <= max(y0, y1))

    def ellipse(self, centre, rx, ry):
        """The ellipse of the window-fraction radii about the centre."""
        cx, cy = self.point(centre)
        return ((COLS - cx) / (rx * abs(self.sx))) ** 2 + ((ROWS - cy) / (ry * abs(self.sy))) ** 2 <= 1

    def polygon(self, corners):
        pts = [self.point(p) for p in corners]
        inside = np.zeros(COLS.shape, bool)
        for i in range(len(pts)):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
            inside ^= ((y0 > ROWS) != (y1 > ROWS)) & (COLS < (x1 - x0) * (ROWS - y0) / (y1 - y0 + 1e-12) + x0)
        return inside


def check_waitfile_limit(kelvane, folder, env):
    commands = os.path.join(folder, "limit.txt")
    with open(commands, "w") as f:
        f.write("waitfile %s 0.5\nquit\n" % os.path.join(folder, "never"))
    done = subprocess.run([kelvane, "-headless", "-commands", commands], env=env, cwd=folder, capture_output=True,
                          text=True, timeout=300)
    expect(done.returncode == 1 and "did not appear in time" in done.stdout + done.stderr,
           "a waitfile past its limit: exit %s, %s" % (done.returncode, (done.stdout + done.stderr)[-300:]))


def judge(folder, shapes, histories):
    masks = [read_mask(mask_path(folder, "flat", i)) for i in range(len(STEPS))]
    m = dict(zip(STEPS, masks))
    if not expect(m["marquee"] is not None and m["marquee"].sum() > 200, "the marquee selected nothing"):
        return
    A, B, C, D = shapes["A"], shapes["B"], shapes["C"], shapes["D"]
    c0, c1, r0, r1 = bbox(m["marquee"])
    fill = m["marquee"].sum() / float((c1 - c0) * (r1 - r0))
    expect(fill > 0.97, "the marquee's texels fill %.3f of their bounding box" % fill)
    expect(histories[0].count("Select") == 1, "the marquee's undo steps: %s" % histories[0])
    if m["reversed"] is not None:
        expect(iou(m["reversed"], m["marquee"]) > 0.98, "right-to-left: IoU %.3f" % iou(m["reversed"], m["marquee"]))
    else:
        expect(False, "the reversed drag selected nothing")
    second = m["second"]
    if not expect(second is not None and second.sum() > 200, "the second rectangle selected nothing"):
        return
    screen = ScreenMap([(A, B, m["marquee"]), (C, D, second)])
    # The map holds for both: the window's y runs down the image's rows, the quad faces the view.
    for name, a, b, got in (("first", A, B, m["marquee"]), ("second", C, D, second)):
        expect(iou(got, screen.rect(a, b)) > 0.95, "the %s rectangle against the map: IoU %.3f" %
               (name, iou(got, screen.rect(a, b))))
    first = m["marquee"]
    for step, want in (("union", first | second), ("difference", first & ~second)):
        got = m[step]
        score = iou(got, want) if got is not None else 0.0
        expect(score > 0.97, "%s: IoU %.3f" % (step, score))
    expect(m["click"] is None, "a click without movement left a selection")
    ellipse = screen.ellipse(((A[0] + B[0]) / 2, (A[1] + B[1]) / 2), (B[0] - A[0]) / 2, (B[1] - A[1]) / 2)
    for step, want, floor in (("ellipse", ellipse, 0.95),
                              ("lasso", screen.polygon(shapes["circle"]), 0.93),
                              ("polygon", screen.polygon(shapes["triangle"]), 0.95)):
        got = m[step]
        score = iou(got, want) if got is not None else 0.0
        expect(score > floor, "%s: IoU %.3f with its shape" % (step, score))
    for step, name in (("polygon", "Select"), ("all", "Select All"), ("none", "Deselect")):
        before, after = histories[STEPS.index(step) - 1], histories[STEPS.index(step)]
        expect(after[:len(before)] == before and after[len(before):] == [name],
               "the %s's undo steps after the step before: %s" % (step, after[len(before):]))
    expect(m["all"] is not None and m["all"].all(), "Ctrl+A left %s" %
           ("no selection" if m["all"] is None else "%d texels out" % (~m["all"]).sum()))
    expect(m["none"] is None, "Shift+Ctrl+D left a selection")


# A smaller quad half a unit in front of the view-filling one, the front one in the left half of
# the UV square, the back one in the right half.
STACKED = ("v -0.4 -0.4 0.5\nv 0.4 -0.4 0.5\nv 0.4 0.4 0.5\nv -0.4 0.4 0.5\n"
           "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
           "vt 0.05 0.05\nvt 0.45 0.05\nvt 0.45 0.95\nvt 0.05 0.95\n"
           "vt 0.55 0.05\nvt 0.95 0.05\nvt 0.95 0.95\nvt 0.55 0.95\nvn 0 0 1\n"
           "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/5/1 6/6/1 7/7/1\nf 5/5/1 7/7/1 8/8/1\n")


def make_scene(kvtool, folder, tag, obj):
    """A scene of the model with a texture project and one paint layer; None after a problem."""
    model = os.path.join(folder, tag + ".obj")
    with open(model, "w") as f:
        f.write(obj)
    scene = os.path.join(folder, tag + ".qxscene")
    made = paint_scene(kvtool, model, scene, folder, SIZE, ["--base", "2=0.5,0.5,0.5,1"])
    return scene if expect(made.returncode == 0, "the scene was not made: %s" % made.stderr[-500:]) else None


def run_program(kelvane, scene, folder, env, tag, steps, plan):
    """The program on the scene with a waitfile before each mask; plan(display) gives the
    gestures by step name. The undo step names after each step, or None after a problem."""
    commands = os.path.join(folder, "commands-%s.txt" % tag)
    with open(commands, "w") as f:
        f.write(commands_text(folder, tag, len(steps)))
    program = Program([kelvane, scene, "-commands", commands], env=env)
    histories = None
    try:
        name = os.path.basename(scene)
        if not expect(program.wait_for(r"^scene path=.*" + name.replace(".", r"\."), timeout=240),
                      "the scene did not open: %s" % program.lines[-8:]):
            return None
        window = scene_window(kelvane, name)
        if not expect(window is not None, "no program window"):
            return None
        program.lines = []
        display = Display(window)
        # The window shows its frame: menus and panels, not a back buffer left unpainted while
        # the texture project's composite held another target.
        time.sleep(2)
        shot = os.path.join(folder, "window-%s.png" % tag)
        subprocess.run(["import", "-window", "root", shot], check=True, timeout=60)
        pixels = np.asarray(Image.open(shot).convert("L"))[display.y0:display.y0 + display.h,
                                                           display.x0:display.x0 + display.w]
        expect((pixels > 40).mean() > 0.05, "the window is dark: %.3f of its pixels lit" % (pixels > 40).mean())
        histories = gestures(display, folder, program, tag, steps, plan(display))
    finally:
        code = program.finish(timeout=120)
    expect(code == 0, "the program ended with %s: %s" % (code, program.lines[-5:]))
    return histories


def flat_plan(display):
    A, B, C, D = FLAT["A"], FLAT["B"], FLAT["C"], FLAT["D"]
    aspect = display.h / float(display.w)
    FLAT["circle"] = [(FLAT["centre"][0] + FLAT["radius"] * aspect * math.cos(t),
                       FLAT["centre"][1] + FLAT["radius"] * math.sin(t)) for t in np.linspace(0, 2 * math.pi, 33)]
    return {
        "marquee": lambda: (display.key("s"), display.drag(line(A, B))),
        "reversed": lambda: display.drag(line(B, A)),
        "second": lambda: display.drag(line(C, D)),
        "union": lambda: (display.drag(line(A, B)), display.drag(line(C, D), "shift")),
        "difference": lambda: (display.drag(line(A, B)), display.drag(line(C, D), "ctrl")),
        "click": lambda: (display.focus(), display.click((0.5, 0.5))),
        "ellipse": lambda: (display.key("s"), display.drag(line(A, B))),
        "lasso": lambda: (display.key("l"), display.drag(FLAT["circle"])),
        "polygon": lambda: (display.key("l"), display.focus(), display.click((0.60, 0.65)), display.click((0.58, 0.30)),
                            display.key("Escape"), display.focus(), [display.click(p) for p in FLAT["triangle"]],
                            display.key("Return")),
        "all": lambda: display.key("ctrl+a"),
        "none": lambda: display.key("shift+ctrl+d"),
    }


# The window fractions of the gestures on the quad (the circle is made for the window's aspect).
FLAT = dict(A=(0.33, 0.30), B=(0.55, 0.62), C=(0.45, 0.45), D=(0.64, 0.74), centre=(0.47, 0.52), radius=0.09,
            triangle=[(0.34, 0.30), (0.62, 0.40), (0.40, 0.74)])


def gestures(display, folder, program, tag, steps, plan):
    """Each gesture, then its go file; the undo step names printed after each saved mask."""
    histories = []
    for i, step in enumerate(steps):
        plan[step]()
        open(os.path.join(folder, "go-%s-%d" % (tag, i)), "w").close()
        if not expect(program.wait_for(r"^savedmask=", timeout=240), "no mask saved after the %s: %s" %
                      (step, program.lines[-6:])):
            return None
        if not expect(program.wait_for(r"^scene path=", timeout=60), "no history after the %s" % step):
            return None
        start = max(i for i, text in enumerate(program.lines) if text.startswith("savedmask="))
        histories.append([text.split(" ", 2)[2] for text in program.lines[start:]
                          if text.startswith("step ") and len(text.split(" ", 2)) == 3])
        # The next step's lines are read from here on.
        program.lines = []
    return histories


def stacked_plan(display):
    return {"shadowed": lambda: (display.key("s"), display.drag(line((0.44, 0.48), (0.56, 0.60))))}


def attempt(kelvane, kvtool):
    # KV_CHECK_DIR keeps the masks for a look afterwards.
    kept = os.environ.get("KV_CHECK_DIR")
    place = contextlib.nullcontext(tempfile.mkdtemp(dir=kept)) if kept else tempfile.TemporaryDirectory()
    with place as folder:
        if kept:
            print("masks in", folder)
        env = program_env(folder, data="xdg", cache=None)
        check_waitfile_limit(kelvane, folder, env)
        scene = make_scene(kvtool, folder, "flat", QUAD_OBJ)
        histories = scene and run_program(kelvane, scene, folder, env, "flat", STEPS, flat_plan)
        if histories:
            judge(folder, FLAT, histories)
        # Viewport Shadowing (on by default): a marquee inside the front quad's picture leaves
        # the quad behind it out.
        scene = make_scene(kvtool, folder, "stacked", STACKED)
        if scene and run_program(kelvane, scene, folder, env, "stacked", ["shadowed"], stacked_plan):
            shadowed = read_mask(mask_path(folder, "stacked", 0))
            front = 0 if shadowed is None else int(shadowed[:, :SIZE // 2].sum())
            back = 0 if shadowed is None else int(shadowed[:, SIZE // 2:].sum())
            expect(front > 200 and back == 0, "Viewport Shadowing: %d texels of the front quad, %d of the one behind" %
                   (front, back))


if __name__ == "__main__":
    attempt(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    sys.exit(report(PROBLEMS, "paint selection on the display"))

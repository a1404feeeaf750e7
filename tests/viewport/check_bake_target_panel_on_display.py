#!/usr/bin/python3
"""The bake target's ("Low") properties panel in the program's window under Xvfb (run by the
caller): a bake group made by the baker's new-group action holds a plane in "Low"; once Low is
selected the scene window shows its panel, and every step below is sent through the real frame
by xdotool, then the program saves the scene and the check reads the target's settings back with
kvtool and compares screenshots of the viewport:

- Ctrl+Y hides the cage shell (visoff 0, the viewport's pixels change), Ctrl+Y again shows it
  (pixels as before); Ctrl+U shows the skew (visdir 1); each key acts once;
- a click on "Show Skew" turns it off again; the "Cage Opacity" box typed to 0.9 draws the shell
  differently and is stored;
- with the Preview drawer folded, a click on "Use Custom Cage" adds the hidden "Cage" object.

Usage: check_bake_target_panel_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import io
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, program_env, report, scene_window, wait_saved, xdotool  # noqa: E402

PROBLEMS = []
WHAT = "bake target panel on the display"
LOW = "Scene/Baker/Bake Group/Low"
PLANE = ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
# Points of the main window (1280 x 720 at the centre of the 1600 x 900 screen, the Classic
# workspace), in screen pixels.
SHOW_SKEW = (183, 581)
OPACITY_BOX = (418, 559)
PREVIEW_DRAWER = (200, 491)
USE_CUSTOM_CAGE = (375, 614)  # with the Preview drawer folded
VIEWPORT = (470, 205, 1140, 775)  # left, top, right, bottom
# What each step sends: (kind, what).
STEPS = [
    ("key", "ctrl+y"),
    ("key", "ctrl+y"),
    ("key", "ctrl+u"),
    ("click", SHOW_SKEW),
    ("type", (OPACITY_BOX, "0.9")),
    ("click", PREVIEW_DRAWER),
    ("click", USE_CUSTOM_CAGE),
]


def saved(folder, i):
    return os.path.join(folder, "s%d.qxscene" % i)


def go(folder, i):
    return os.path.join(folder, "go-%d" % i)


def screenshot():
    shot = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True, timeout=60).stdout
    data = subprocess.run([CONVERT, "xwd:-", "png:-"], input=shot, capture_output=True, check=True, timeout=60).stdout
    return Image.open(io.BytesIO(data)).convert("RGB").crop(VIEWPORT)


def changed(a, b):
    """The number of viewport pixels that differ clearly between two screenshots."""
    red, green, blue = ImageChops.difference(a, b).split()
    most = ImageChops.lighter(ImageChops.lighter(red, green), blue)
    return sum(1 for v in most.getdata() if v > 20)


def settings(kvtool, path, env):
    """visoff, visdir, cageA of Low in a saved scene, and whether Low has a cage."""
    script = path + ".txt"
    with open(script, "w") as f:
        f.write("load %s\n" % path + "".join('get "%s" %s\n' % (LOW, tag) for tag in ("visoff", "visdir", "cageA")) +
                "tree\n")
    lines = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=120,
                           env=env).stdout.splitlines()
    values = [line for line in lines if not line.startswith("read=")][:3]
    return values + [any(" BKCO " in line and line.endswith(" Cage") for line in lines)]


def send(window, kind, what):
    xdotool("windowfocus", "--sync", window)
    if kind == "key":
        xdotool("key", "--window", window, what)
    elif kind == "click":
        xdotool("mousemove", what[0], what[1], "click", 1)
    elif kind == "type":
        (x, y), text = what
        xdotool("mousemove", x, y, "click", 1)
        time.sleep(0.3)
        xdotool("key", "--window", window, "ctrl+a")
        xdotool("type", "--window", window, text)
        xdotool("key", "--window", window, "Return")
    time.sleep(0.3)


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, data="xdg", cache=None)
        with open(os.path.join(folder, "plane.obj"), "w") as f:
            f.write(PLANE)
        scene = os.path.join(folder, "t.qxscene")
        with open(os.path.join(folder, "make.txt"), "w") as f:
            f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\nmesh H plane.obj "Scene/Baker/Bake Group/High"\n'
                    'mesh L plane.obj "%s"\nsave %s\n' % (LOW, scene))
        made = subprocess.run([kvtool, "scene", "run", os.path.join(folder, "make.txt")], capture_output=True,
                              text=True, timeout=300, cwd=folder, env=env)
        if made.returncode != 0 or not os.path.exists(scene):
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, WHAT)
        lines = ['pass 10\nselect "%s"\npass 10\nsave %s' % (LOW, saved(folder, 0))]
        for i in range(1, len(STEPS) + 1):
            lines.append("waitfile %s 240\npass 10\nsave %s" % (go(folder, i), saved(folder, i)))
        with open(os.path.join(folder, "commands.txt"), "w") as f:
            f.write("\n".join(lines + ["quit"]) + "\n")
        program = Program([kelvane, scene, "-commands", os.path.join(folder, "commands.txt")], env=env)
        shots = []
        try:
            window = scene_window(kelvane, "t.qxscene", timeout=240)
            if window is None or not wait_saved(program, 1, 240):
                PROBLEMS.append("no program window or first save: %s" % program.lines[-8:])
                return report(PROBLEMS, WHAT)
            time.sleep(1.0)
            shots.append(screenshot())
            for i, (kind, what) in enumerate(STEPS, start=1):
                send(window, kind, what)
                open(go(folder, i), "w").close()
                if not wait_saved(program, i + 1, 120):
                    PROBLEMS.append("step %d %s %s: no save after it: %s" % (i, kind, what, program.lines[-5:]))
                    return report(PROBLEMS, WHAT)
                time.sleep(0.5)
                shots.append(screenshot())
            if os.environ.get("KV_SHOT_DIR"):
                for i, shot in enumerate(shots):
                    shot.save(os.path.join(os.environ["KV_SHOT_DIR"], "shot%d.png" % i))
        finally:
            for i in range(1, len(STEPS) + 1):
                open(go(folder, i), "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        got = [settings(kvtool, saved(folder, i), env) for i in range(len(STEPS) + 1)]
        typed = "0.899999976"  # 0.9 as a float
        want = [["1", "0", "0.5", False], ["0", "0", "0.5", False], ["1", "0", "0.5", False], ["1", "1", "0.5", False],
                ["1", "0", "0.5", False], ["1", "0", typed, False], ["1", "0", typed, False], ["1", "0", typed, True]]
        if len(got) != len(want):
            PROBLEMS.append("%d saves read, not %d" % (len(got), len(want)))
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                PROBLEMS.append("after step %d: visoff, visdir, cageA, cage %r, not %r" % (i, g, w))
        # The map editor opened by the selection covers the viewport's middle; its sides show the
        # shell over the plane.
        if len(shots) == len(STEPS) + 1:
            for name, (a, b), low, high in (("hiding the cage shell", (0, 1), 5000, None),
                                            ("showing it again", (0, 2), None, 0),
                                            ("showing the skew", (2, 3), 2000, None),
                                            ("hiding the skew", (2, 4), None, 0),
                                            ("the cage opacity 0.9", (4, 5), 5000, None)):
                count = changed(shots[a], shots[b])
                if (low is not None and count < low) or (high is not None and count > high):
                    PROBLEMS.append("%s changed %d viewport pixels" % (name, count))
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(attempt(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))

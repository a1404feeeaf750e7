#!/usr/bin/python3
"""A standard view's own camera selected in the program's window under Xvfb (run by the caller on
a 1280 x 1024 screen), driven by xdotool through the real frame: the scene viewport's camera list
chooses "Top" and its camera button selects the view's camera, which lives in the viewports'
camera scene, not in the edited one. Ctrl+D (Duplicate Selection) then copies nothing and names
no step, and Ctrl+G (Group) makes its group without the camera: the scene's tree holds no "Top"
camera afterwards. Before, Ctrl+D recorded "Duplicate Object Top" for a copy put in the hidden
camera scene, and Ctrl+G took the view's camera into the user's scene under the group.

The viewport's strip is found in the screenshot by its camera button's picture; the camera list's
entries lie at fixed steps below it.

Usage: check_view_camera_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import BOX_OBJ, Program, find_picture, hand_pause, program_env, report, run, scene_window, xdotool  # noqa: E402

PROBLEMS = []
WHAT = "a standard view's camera in the selection on the display"
ROW = 18  # menu entry pitch


def click(window, x, y, settle=1.0):
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--sync", x, y)
    hand_pause(0.3)
    xdotool("click", 1)
    time.sleep(settle)


def key(window, combo):
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--window", window, combo)
    hand_pause(1.0)


def attempt(kelvane, kvtool, folder):
    with open(os.path.join(folder, "box.obj"), "w") as f:
        f.write(BOX_OBJ)
    scene = os.path.join(folder, "v.qxscene")
    env = program_env(folder, data="xdg", cache=None)
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write('new\nmesh Box box.obj\nset "Main Camera" translation 0 0 8\nsave %s\n' % scene)
    made = subprocess.run([kvtool, "scene", "run", "make.txt"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
        return
    mark = os.path.join(folder, "keyed")
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write("pass 10\ntool\nwaitfile %s 240\npass 10\nselection\nhistory\ntree\nquit\n" % mark)
    program = Program([kelvane, scene, "-commands", commands], env=env)
    try:
        if not program.wait_for(r"^tool=", timeout=240):
            PROBLEMS.append("the commands did not run: %s" % program.lines[-8:])
            return
        window = scene_window(kelvane, os.path.basename(scene))
        if window is None:
            PROBLEMS.append("no program window")
            return
        time.sleep(1.0)
        shot_path = os.path.join(folder, "scene.png")
        run("import", "-window", "root", shot_path, timeout=60)
        shot = np.asarray(Image.open(shot_path).convert("RGB")).astype(float)
        icon = np.asarray(Image.open("data/gui/control/viewportcamera.tga").convert("RGBA")).astype(float)[:, :, 3]
        ix, iy, score = find_picture(shot, icon)
        if score < 0.95:
            PROBLEMS.append("the viewport's camera button is not on the screen (best match %.3f)" % score)
            return
        # The camera list right of the button; its fourth entry is "Top".
        click(window, ix + 72, iy + 10)
        click(window, ix + 62, iy + 29 + 3 * ROW, settle=1.5)
        # The camera button selects the view's camera.
        click(window, ix + icon.shape[1] // 2, iy + icon.shape[0] // 2)
        key(window, "ctrl+d")
        key(window, "ctrl+g")
        open(mark, "w").close()
        if not program.wait_for(r"^objects=", timeout=120):
            PROBLEMS.append("the tree was not listed: %s" % program.lines[-8:])
    finally:
        open(mark, "a").close()
        code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    steps = [line.split(" ", 2)[2] for line in program.lines if re.match(r"^step \d+ ", line)]
    tree = [line for line in program.lines if re.match(r"^\d+ [A-Z]{4} ", line)]
    if steps != ["Initial State", "Add Group"]:
        PROBLEMS.append("the steps of Ctrl+D and Ctrl+G on the Top view's camera: %s" % steps)
    if any(re.match(r"^\d+ CAMO \d+ \S+ \d+ Top$", line) for line in tree) or not any(" GRPO " in l for l in tree):
        PROBLEMS.append("the scene after Ctrl+D and Ctrl+G on the Top view's camera: %s" % tree)


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        attempt(kelvane, kvtool, folder)
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(main())

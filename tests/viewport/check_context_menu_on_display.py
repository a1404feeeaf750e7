#!/usr/bin/python3
"""The scene viewport's context menu in the program's window under Xvfb (run by the caller on a
1280 x 1024 screen), driven by xdotool through the real frame: `kelvane SCENE -commands CMDS`
opens a box 7 units in front of the camera, selected, under the middle of the viewport. A right
click on the box offers the object commands; its "Select Material" row (the fourth, at fixed steps
below the point the menu opened at) focuses the camera on the box's front face, 10 becoming 7, and
that change is one step named "Set Camera Focus" (it was an "Unnamed Action").

Usage: check_context_menu_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import BOX_OBJ, Program, geometry, hand_pause, program_env, report, scene_window, xdotool  # noqa: E402

PROBLEMS = []
WHAT = "the scene viewport's context menu on the display"
# The rows of a menu opened at the cursor: the first row's middle 9 pixels below it, 18 apart.
ROW = 18
FIRST_ROW = 9


def attempt(kelvane, kvtool, folder):
    with open(os.path.join(folder, "box.obj"), "w") as f:
        f.write(BOX_OBJ)
    scene = os.path.join(folder, "m.qxscene")
    env = program_env(folder, data="xdg", cache=None)
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write('new\nmesh Box box.obj\nset "Main Camera" translation 0 0 8\nsave %s\n' % scene)
    made = subprocess.run([kvtool, "scene", "run", "make.txt"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
        return None
    saved = os.path.join(folder, "after.qxscene")
    mark = os.path.join(folder, "chosen")
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write('pass 10\nselect Box\npass 3\ntool\nwaitfile %s 240\npass 10\nhistory\nsave %s\nquit\n' % (mark, saved))
    program = Program([kelvane, scene, "-commands", commands], env=env)
    try:
        if not program.wait_for(r"^tool=", timeout=240):
            PROBLEMS.append("the commands did not run: %s" % program.lines[-8:])
            return None
        window = scene_window(kelvane, os.path.basename(scene))
        if window is None:
            PROBLEMS.append("no program window")
            return None
        xdotool("windowfocus", "--sync", window)
        time.sleep(1.0)
        x0, y0, w, h = geometry(window)
        # The window's middle lies in the scene viewport, on the box's front face.
        point = (x0 + w // 2, y0 + h // 2)
        xdotool("mousemove", "--sync", *point)
        hand_pause(0.3)
        xdotool("click", 3)
        hand_pause(1.0)
        xdotool("mousemove", "--sync", point[0] + 40, point[1] + FIRST_ROW + 3 * ROW)
        hand_pause(0.5)
        xdotool("click", 1)
        hand_pause(1.0)
        open(mark, "w").close()
        if not program.wait_for(r"^saved=", timeout=120):
            PROBLEMS.append("the scene was not saved: %s" % program.lines[-8:])
    finally:
        open(mark, "a").close()
        code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    steps = [line.split(" ", 2)[2] for line in program.lines if re.match(r"^step \d+ ", line)]
    if steps != ["Initial State", "Set Camera Focus"]:
        PROBLEMS.append("Select Material's steps: %s, want Initial State and one Set Camera Focus" % steps)
    return saved if os.path.exists(saved) else None


def check_focus(kelvane, folder, saved):
    read = os.path.join(folder, "read.py")
    with open(read, "w") as f:
        f.write("import orvo\norvo.loadScene(%r)\nfor o in orvo.getAllObjects():\n"
                "    if o.name == 'Main Camera': print('focus=%%r' %% o.lens.dofFocusDistance, flush=True)\n" % saved)
    quit_commands = os.path.join(folder, "quit.txt")
    with open(quit_commands, "w") as f:
        f.write("quit\n")
    headless = {k: v for k, v in program_env(folder, data="read", cache=None).items() if k != "DISPLAY"}
    done = subprocess.run([kelvane, "-headless", "-commands", quit_commands, read], env=headless, capture_output=True,
                          text=True, timeout=240)
    found = re.search(r"^focus=(\S+)$", done.stdout, re.M)
    if not found or abs(float(found.group(1)) - 7.0) > 1e-3:
        PROBLEMS.append("Select Material on the box: focus %s, want 7 (its front face)" %
                        (found.group(1) if found else done.stdout[-300:] + done.stderr[-300:]))


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        saved = attempt(kelvane, kvtool, folder)
        if saved:
            check_focus(kelvane, folder, saved)
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(main())

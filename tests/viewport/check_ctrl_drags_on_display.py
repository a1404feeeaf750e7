#!/usr/bin/python3
"""Ctrl drags of the light controller and the focus tool in the program's window under Xvfb (run
by the caller), driven by xdotool: `kelvane SCENE -commands CMDS` opens a floor seen from above at
45 degrees with a spot light. With the spot selected and its light controller current, a click on
the floor aims it, Ctrl held with a left drag of (25, 25) takes its brightness from 1 to 10, and
Ctrl held with a middle drag of three moves to the right widens its cone from 45 to 48 degrees,
leaving the camera's focus alone (no "Set Camera Focus" step); with the camera selected and its
focus tool current, Ctrl held with a left drag of three moves to the right steps its f-stop down
three stops, from 2.8 to 2. Each drag is one named step. The
drags reach the tools through the real frame, where the keys' pass runs only when a key goes down
or up: Ctrl goes down before the button.

Usage: check_ctrl_drags_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, hand_pause, program_env, report, scene_window, xdotool  # noqa: E402

PROBLEMS = []
WHAT = "Ctrl drags of the light and focus tools on the display"
FLOOR = ("v -10 0 -10\nv 10 0 -10\nv 10 0 10\nv -10 0 10\nvt 0 0\nvn 0 1 0\nusemtl Grey\n"
         "f 1/1/1 4/1/1 3/1/1\nf 1/1/1 3/1/1 2/1/1\n")


def ctrl_drag(start, moves, button=1):
    """Ctrl down, then the button (1 left, 2 middle), the pointer moved by each (dx, dy) screen
    step, released."""
    xdotool("mousemove", "--sync", *start)
    hand_pause(0.3)
    xdotool("keydown", "ctrl")
    hand_pause(0.3)
    xdotool("mousedown", button)
    hand_pause(0.3)
    x, y = start
    for dx, dy in moves:
        x, y = x + dx, y + dy
        xdotool("mousemove", "--sync", x, y)
        hand_pause(0.3)
    xdotool("mouseup", button)
    hand_pause(0.3)
    xdotool("keyup", "ctrl")
    hand_pause(0.5)


def attempt(kelvane, kvtool, folder):
    floor = os.path.join(folder, "floor.obj")
    with open(floor, "w") as f:
        f.write(FLOOR)
    scene = os.path.join(folder, "lights.qxscene")
    script = os.path.join(folder, "scene.txt")
    with open(script, "w") as f:
        f.write("new\nmesh Floor %s\nadd LITO Spot\nset Spot type 1\nset Spot translation 1 3 -1\n"
                "set Spot brightness 1\nset \"Main Camera\" translation 0 4 4\nset \"Main Camera\" rotation -45 0 0\n"
                "set \"Main Camera\" fieldOfView 45\nsave %s\n" % (floor, scene))
    made = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=120)
    if made.returncode != 0:
        PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
        return
    saved = os.path.join(folder, "after.qxscene")
    marks = [os.path.join(folder, name) for name in ("light", "focus")]
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write('pass 10\nselect "Spot"\npass 3\ntool LCON\npass 5\nwaitfile %s 240\npass 5\n'
                'select "Main Camera"\npass 3\ntool FOCU\npass 5\nwaitfile %s 240\npass 5\nhistory\nsave %s\nquit\n' %
                (marks[0], marks[1], saved))
    env = program_env(folder, data="xdg", cache=None)
    program = Program([kelvane, scene, "-commands", commands], env=env)
    try:
        if not program.wait_for(r"^tool=LCON", timeout=240):
            PROBLEMS.append("the light controller did not become current: %s" % program.lines[-8:])
            return
        window = scene_window(kelvane, os.path.basename(scene))
        if window is None:
            PROBLEMS.append("no program window")
            return
        time.sleep(1.0)
        x0, y0, w, h = geometry(window)
        # The window's middle lies in the scene viewport, which shows the floor everywhere.
        centre = (x0 + w // 2, y0 + h // 2)
        xdotool("mousemove", "--sync", *centre)
        hand_pause(0.3)
        xdotool("click", 1)
        hand_pause(0.5)
        # Right 25 and up 25: (dx, dy) = (25, 25) with y up.
        ctrl_drag((centre[0] - 40, centre[1] + 40), [(25, -25)])
        ctrl_drag((centre[0] - 40, centre[1] + 40), [(10, 0), (10, 0), (10, 0)], button=2)
        open(marks[0], "w").close()
        if not program.wait_for(r"^tool=FOCU", timeout=120):
            PROBLEMS.append("the focus tool did not become current: %s" % program.lines[-8:])
            return
        time.sleep(0.5)
        ctrl_drag((centre[0] - 40, centre[1] + 40), [(10, 0), (10, 0), (10, 0)])
        open(marks[1], "w").close()
        if not program.wait_for(r"^saved=", timeout=120):
            PROBLEMS.append("the scene was not saved: %s" % program.lines[-8:])
    finally:
        for mark in marks:
            open(mark, "a").close()
        code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    steps = [line.split(" ", 2)[2] for line in program.lines if re.match(r"^step \d+ ", line)]
    for name in ("Light Update Brightness", "Light Update Spot Angle", "Modify Aperture"):
        if steps.count(name) != 1:
            PROBLEMS.append("the drag's step %r: %s" % (name, steps))
    if "Set Camera Focus" in steps:
        PROBLEMS.append("a Ctrl drag moved the camera's focus: %s" % steps)
    if not os.path.exists(saved):
        return
    read = os.path.join(folder, "read.py")
    with open(read, "w") as f:
        f.write("import orvo\norvo.loadScene(%r)\nfor o in orvo.getAllObjects():\n"
                "    if o.name == 'Spot': print('brightness=%%r spot=%%r' %% (o.brightness, o.spotAngle), flush=True)\n"
                "    if o.name == 'Main Camera': print('fstop=%%r' %% o.lens.dofStop, flush=True)\n" % saved)
    quit_commands = os.path.join(folder, "quit.txt")
    with open(quit_commands, "w") as f:
        f.write("quit\n")
    headless = {k: v for k, v in program_env(folder, data="read", cache=None).items() if k != "DISPLAY"}
    done = subprocess.run([kelvane, "-headless", "-commands", quit_commands, read], env=headless, capture_output=True,
                          text=True, timeout=240)
    values = dict(re.findall(r"(brightness|spot|fstop)=([^\s]+)", done.stdout))
    if "brightness" not in values or abs(float(values["brightness"]) - 10.0) > 0.1:
        PROBLEMS.append("Ctrl + left drag (25, 25): brightness %s, want 10 (from 1)" % values.get("brightness"))
    if "spot" not in values or abs(float(values["spot"]) - 48.0) > 1e-3:
        PROBLEMS.append("Ctrl + middle drag of three moves: spot angle %s, want 48 (from 45)" % values.get("spot"))
    if "fstop" not in values or abs(float(values["fstop"]) - 2.0) > 1e-3:
        PROBLEMS.append("Ctrl + left drag of three moves: f-stop %s, want 2 (three stops down from 2.8)" %
                        values.get("fstop"))


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        attempt(kelvane, kvtool, folder)
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(main())

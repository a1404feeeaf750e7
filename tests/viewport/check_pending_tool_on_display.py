#!/usr/bin/python3
"""Tool requests reaching the program's tool bar, in its window under Xvfb (run by the caller):
`kelvane SCENE -commands CMDS` opens a scene whose baker target "Low" was saved with its skew map
open in the Baker Map Editor. Reading it asks for the Baker Skew tool, which the bar does not hold
while nothing is selected: the Select tool stays current, and once "Low" is selected the bar
shows its cage tools with the first, Baker Offset, current (the old request was dropped, not
kept). I sent to the window through the real frame asks for Baker Skew again; the bar holds it
now and makes it current at its next update; O goes back to Baker Offset.

Usage: check_pending_tool_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, program_env, report, scene_window, xdotool  # noqa: E402

PROBLEMS = []
WHAT = "tool requests on the display"
LOW = "Scene/Baker/Bake Group/Low"
PLANE = ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Steel\n"
         "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n")


def keyed(folder, i):
    return os.path.join(folder, "key-%d" % i)


def tool_lines(program, count, timeout):
    """The first count "tool=" lines the commands printed; fewer on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [line for line in program.lines if line.startswith("tool=")]
        if len(found) >= count:
            return found[:count]
        program.wait_for(r"^tool=", timeout=1.0)
        program.drain()
    return [line for line in program.lines if line.startswith("tool=")]


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, data="xdg", cache=None)
        with open(os.path.join(folder, "plane.obj"), "w") as f:
            f.write(PLANE)
        scene = os.path.join(folder, "b.qxscene")
        script = os.path.join(folder, "make.txt")
        with open(script, "w") as f:
            f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\nmesh L plane.obj "%s"\n'
                    'editor open "%s" skew\nsave %s\n' % (LOW, LOW, scene))
        made = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300,
                              cwd=folder, env=env)
        if made.returncode != 0 or not os.path.exists(scene):
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, WHAT)
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            # The check writes key-N once it sent its N-th key.
            f.write('pass 10\ntool\nselect "%s"\npass 3\ntool\nwaitfile %s 240\npass 10\ntool\nwaitfile %s 240\npass 10\n'
                    'tool\nquit\n' % (LOW, keyed(folder, 1), keyed(folder, 2)))
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            window = scene_window(kelvane, "b.qxscene", timeout=240)
            if window is None:
                PROBLEMS.append("no program window: %s" % program.lines[-8:])
                return report(PROBLEMS, WHAT)
            first = tool_lines(program, 2, 240)
            if first != ["tool=SLCT", "tool=BAKO"]:
                PROBLEMS.append("after the load and the selection: %s (%s)" % (first, program.lines[-8:]))
                return report(PROBLEMS, WHAT)
            # Without a window manager the window takes the keyboard only when given it.
            xdotool("windowfocus", "--sync", window)
            time.sleep(0.5)
            xdotool("key", "--window", window, "i")
            open(keyed(folder, 1), "w").close()
            if tool_lines(program, 3, 120)[2:] != ["tool=BAKS"]:
                PROBLEMS.append("I did not make Baker Skew current: %s" % program.lines[-8:])
            xdotool("key", "--window", window, "o")
            open(keyed(folder, 2), "w").close()
            if tool_lines(program, 4, 120)[3:] != ["tool=BAKO"]:
                PROBLEMS.append("O did not make Baker Offset current: %s" % program.lines[-8:])
        finally:
            for i in (1, 2):
                open(keyed(folder, i), "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(attempt(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))

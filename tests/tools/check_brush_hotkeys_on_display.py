"""The program itself under Xvfb (the caller runs xvfb-run): a scene with a paint layer opened with
-commands, the layer painting tool made current; three presses of ] sent to the real window
while the commands wait grow the brush editor's brush from 25 to 28; with the pointer resting on
the model, Alt+C frames the view on the brush, a change of its own (the change count grows); 5
sets the opacity to 0.5 and Ctrl+9 (the main menu's Save Backup) leaves it there; and the program
leaves with exit code 0.

Usage: check_brush_hotkeys_on_display.py KVTOOL KELVANE"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, paint_scene, report, program_env, visible_window, xdotool, write_quad  # noqa: E402

kvtool, kelvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
problems = []


def nth_line(program, pattern, n, timeout):
    """The n-th line (from 1) matching the pattern, waiting for it; None on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [line for line in program.lines if re.search(pattern, line)]
        if len(found) >= n:
            return found[n - 1]
        program.wait_for(r"^\0", timeout=0.2)
    return None


def change_count(line):
    match = re.search(r" changeCount=(\d+) ", line or "")
    return int(match.group(1)) if match else None


with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    # A quad under a texture project with one paint layer, the paint target of the painting tool.
    quad = write_quad(folder)
    made = paint_scene(kvtool, quad, os.path.join(folder, "p.qxscene"), folder, 64, cwd=folder, env=env)
    if made.returncode != 0:
        problems.append("kvtool paint stroke: %s" % made.stderr[-300:])
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("pass 5\nselect \"Texture Project 1\"\npass 3\ntool LPNT\npass 2\nprint\nwait 3\nbrush\nprint\nwait 3\n"
                "print\nbrush\nquit\n")
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    # The window is looked for once it has drawn, so that the presses fall inside the wait even on
    # a loaded machine. Its title begins with the scene's file name.
    window = None
    if program.wait_for(r"^first-frame ", timeout=180):
        window = visible_window(r"^p\.qxscene \| ", timeout=60)
    if window is None:
        problems.append("no window: %s" % program.lines[-5:])
    elif not nth_line(program, r"^scene path=", 1, timeout=180):
        problems.append("the commands never reached the wait: %s" % program.lines[-5:])
    else:
        # The pointer comes to rest on the quad in the middle of the view first: what hovering
        # changes is recorded with the presses, before the second count is printed.
        for x in (690, 700):
            xdotool("mousemove", "--window", window, x, 400)
            time.sleep(0.2)
        for _ in range(3):
            xdotool("key", "--window", window, "bracketright")
            time.sleep(0.1)
        before = nth_line(program, r"^scene path=", 2, timeout=60)
        xdotool("key", "--window", window, "alt+c")
        time.sleep(0.2)
        for key in ("5", "ctrl+9"):
            xdotool("key", "--window", window, key)
            time.sleep(0.2)
        after = nth_line(program, r"^scene path=", 3, timeout=60)
        if change_count(before) is None or change_count(after) is None or change_count(after) <= change_count(before):
            problems.append("Alt+C over the model changed nothing: %s / %s" % (before, after))
    line = program.wait_for(r"^brush ", timeout=60)
    last = nth_line(program, r"^brush ", 2, timeout=60)
    code = program.finish(timeout=60)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    if not line or "size=28 " not in line + " ":
        problems.append("the brush after three presses of ]: %s" % line)
    if not last or "size=28 " not in last or "opacity=0.5 " not in last:
        problems.append("the brush after 5 and Ctrl+9: %s" % last)
sys.exit(report(problems, "brush hotkeys on display"))

#!/usr/bin/python3
"""`kvtool gui run --sdl` under Xvfb (run by the caller), driven by xdotool: a canvas surface in
a real window, as a user works it.
- One wheel notch over the canvas's centre zooms by 1.01^12 once (a notch taken twice would
  give 1.01^24) and keeps the pan.
- Alt held with the right button dragged 100 pixels up zooms by 1.005^100; the press, the drags
  and the release reach no client.
- Alt with the left button reaches the clients once and does not navigate.

Usage: check_canvas_on_display.py KVTOOL (run in the checkout's root)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from check_gui_input import run_steps  # noqa: E402
from xwindows import report, xdotool  # noqa: E402

SCRIPT = """main 400 300 at 60 60 title
add canvassurface s 200 200
pass 2
print screen s
print log
hold
pass 3
print canvassurface s
canvasop s zoom 1
canvasop s pan 0 0
print log
hold
pass 3
print canvassurface s
print log
canvasop s zoom 1
hold
pass 3
print canvassurface s
print log
"""

PROBLEMS = []


def near(a, b, tol):
    return abs(a - b) <= tol


def steps(r):
    centre = r.value("screen", timeout=180)
    if centre is None:
        PROBLEMS.append("the run did not start: %s" % r.program.lines[-10:])
        return
    r.value("log")
    # One wheel notch forward over the centre.
    xdotool("mousemove", "--sync", *centre)
    xdotool("click", 4)
    r.release()
    wheel = r.value("canvassurface")
    if wheel is None or not near(wheel["zoom"], 1.01 ** 12, 1e-4) or wheel["pan"] != [0, 0]:
        PROBLEMS.append("one notch: %s, want zoom %g and pan 0" % (wheel, 1.01 ** 12))
    r.value("log")
    # Alt + right button dragged 100 pixels up.
    xdotool("mousemove", "--sync", *centre)
    xdotool("keydown", "alt")
    xdotool("mousedown", 3)
    time.sleep(0.2)
    # At a hand's pace: each move and the release in frames of their own, as the software
    # driver's frames here take longer than xdotool's moves.
    for i in range(1, 6):
        xdotool("mousemove", "--sync", centre[0], centre[1] - 20 * i)
        time.sleep(0.2)
    xdotool("mouseup", 3)
    xdotool("keyup", "alt")
    r.release()
    drag = r.value("canvassurface")
    if drag is None or not near(drag["zoom"], 1.005 ** 100, 1e-3):
        PROBLEMS.append("Alt-drag up 100: %s, want zoom %g" % (drag and drag["zoom"], 1.005 ** 100))
    log = r.value("log") or []
    if any(e in log for e in ("s.down", "s.drag", "s.up")):
        PROBLEMS.append("the Alt-drag reached the clients: %s" % log)
    # Alt + left button: one press and one release for the clients, no navigation.
    xdotool("mousemove", "--sync", *centre)
    xdotool("keydown", "alt")
    xdotool("click", 1)
    xdotool("keyup", "alt")
    r.release()
    press = r.value("canvassurface")
    log = r.value("log") or []
    if press is None or press["zoom"] != 1 or press["pan"] != [0, 0]:
        PROBLEMS.append("Alt+left navigated: %s" % press)
    if log.count("s.down") != 1 or log.count("s.up") != 1:
        PROBLEMS.append("Alt+left reaches the clients once: %s" % log)


def attempt(kvtool):
    r, code = run_steps(kvtool, "canvas.kvs", SCRIPT, steps)
    if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
        PROBLEMS.append("the run ended with %s: %s" % (code, r.program.lines[-5:]))
    return report(PROBLEMS, "canvas surface on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1]))

#!/usr/bin/python3
"""`kvtool gui run --sdl` under Xvfb (run by the caller), driven by xdotool: a viewport undocked
into a floating frame, that frame closed by a click on its caption's close button. The window it
holds is told it was hidden: the viewport container gives up its name, so it can no longer be
shown again by name (while the frame it was in stays hidden).

Usage: check_floating_close_on_display.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "app"))
from check_gui_input import run_steps  # noqa: E402
from xwindows import report, xdotool  # noqa: E402

SCRIPT = """main 900 600 at 0 0
viewports vp size 800 500
show vp
pass 3
print screen viewport1.undock
hold
hold
pass 3
print frames
hold
hold
pass 3
print frames
show viewportcontainer0
pass 2
print frames
"""

PROBLEMS = []


def container(frames):
    return next((f for f in frames or [] if "viewportcontainer0" in f["windows"]), None)


def click(r, point):
    """A press at the point and its release, each seen in a pass of its own."""
    xdotool("mousemove", "--sync", *point)
    xdotool("mousedown", 1)
    r.release()
    xdotool("mouseup", 1)
    r.release()


def main():
    run_steps(sys.argv[1], "close.kvs", SCRIPT, steps)


def steps(r):
    # The viewport undocked by its strip's button.
    point = r.value("screen", timeout=180)  # the first pass may compile the shaders
    if not point:
        PROBLEMS.append("the run did not start: %r" % r.program.lines[-3:])
        return
    click(r, point)
    floating = container(r.value("frames"))
    if not floating:
        PROBLEMS.append("no floating frame holds the container: %r" % r.program.lines[-3:])
        return
    # The close button: the caption strip's (18 units) right end, a 16-unit image.
    click(r, (floating["x"] + floating["w"] - 8, floating["y"] + 9))
    closed = container(r.value("frames"))
    if not closed or not closed["hidden"]:
        PROBLEMS.append("the close button did not hide the frame: %r" % closed)
    if r.program.wait_for(r"unknown window 'viewportcontainer0'", timeout=30) is None:
        PROBLEMS.append("the closed frame's container kept its name and was shown again: %r" %
                        container(r.value("frames", timeout=5)))


main()
sys.exit(report(PROBLEMS, "a floating frame closed by its button"))

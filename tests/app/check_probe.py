#!/usr/bin/python3
"""The probe frame of `kvtool shell probe` under Xvfb (run by the caller), driven by xdotool:
- typed text arrives in order; a key pressed and released within one pass is seen down (and
  pressed) in that pass and released in the next; two wheel notches in one pass give 24; a left press is the mouse as a
  pen at full pressure (kind 0, pressure 1), the release takes the pressure back to 0;
- dragging the right border by 100 pixels widens the window by 100 (xwininfo); dragging the left
  border far to the right stops at the frame's minimum width with the right edge in place;
- a window-system resize (xdotool windowsize) gives the new size= and the swap chain follows
  without a "Swap Chain resize failed".

Passes last half a second, so that what xdotool sends between two sleeps lands in one pass.

Usage: check_probe.py KVTOOL"""
import re
import sys
import time

from xwindows import Program, find_window, geometry, report, xdotool

PASS = 0.5
PROBLEMS = []


def passes_since(program, start):
    """The output after line `start`, split into passes (each ends with its size= or the next)."""
    program.drain()
    return program.lines[start:]


def settle():
    time.sleep(PASS * 2.5)


def retry(program, action, wanted, what, attempts=3):
    """Runs the action until its effect shows within one pass (a pass boundary may split it)."""
    for _ in range(attempts):
        start = len(program.lines)
        action()
        settle()
        lines = passes_since(program, start)
        if wanted(lines):
            return lines
    PROBLEMS.append(f"{what}: {lines}")
    return lines


def drag(x, y, to_x):
    """A left-button drag from (x, y) to (to_x, y), each step in its own pass."""
    xdotool("mousemove", "--sync", x, y, "mousedown", 1)
    time.sleep(PASS)
    xdotool("mousemove", "--sync", to_x, y)
    time.sleep(PASS)
    xdotool("mouseup", 1)
    settle()


def main():
    kvtool = sys.argv[1]
    program = Program([kvtool, "shell", "probe", "--passes", "100", "--seconds", str(100 * PASS)])
    minimum = program.wait_for(r"^minimum=\d+x\d+$", timeout=60)
    if not minimum or not program.wait_for(r"^size=640x400$", timeout=60):
        print("the probe did not start:", program.lines[-10:])
        program.finish(timeout=5)
        return 1
    min_width = int(re.match(r"minimum=(\d+)x", minimum).group(1))
    window = find_window("kvtool probe")
    if geometry(window) != (40, 40, 640, 400):
        PROBLEMS.append(f"probe geometry {geometry(window)}")
    xdotool("mousemove", "--sync", 300, 200)
    settle()

    start = len(program.lines)
    xdotool("type", "--delay", 30, "Hello, probe 42")
    # A pass shows one character's press, its release waiting for the next: the text takes about
    # a pass a character.
    typed = ""
    deadline = time.monotonic() + 30 * PASS
    while typed != "Hello, probe 42" and time.monotonic() < deadline:
        settle()
        typed = "".join(l[len("text="):] for l in passes_since(program, start) if l.startswith("text="))
    if typed != "Hello, probe 42":
        PROBLEMS.append(f"typed text arrived as {typed!r}")

    def tapped(lines):
        down = "key 54 down=1 pressed=1 released=0"
        after = [l for l in lines[lines.index(down) + 1:] if l.startswith("key 54 ")] if down in lines else []
        return after[:1] == ["key 54 down=0 pressed=0 released=1"]
    retry(program, lambda: xdotool("key", "a"), tapped, "a key pressed and released in one pass")
    retry(program, lambda: xdotool("click", "--repeat", 2, "--delay", 10, 4), lambda ls: "wheel=24" in ls,
          "two wheel notches in one pass")

    start = len(program.lines)
    xdotool("mousedown", 1)
    settle()
    xdotool("mouseup", 1)
    settle()
    lines = passes_since(program, start)
    wanted = ["button 0 down=1", "pen kind=0 pressure=1", "button 0 down=0", "pen kind=0 pressure=0"]
    if [l for l in lines if l.startswith(("button", "pen"))] != wanted:
        PROBLEMS.append(f"left press and release: {lines}")

    # The right border, grabbed one pixel inside, dragged 100 pixels right.
    drag(678, 240, 778)
    if geometry(window) != (40, 40, 740, 400):
        PROBLEMS.append(f"after the right border's drag: {geometry(window)}")
    # The left border dragged far right stops at the minimum width; the right edge stays.
    drag(41, 240, 1500)
    if geometry(window) != (780 - min_width, 40, min_width, 400):
        PROBLEMS.append(f"after the left border's drag: {geometry(window)}, minimum width {min_width}")

    start = len(program.lines)
    xdotool("windowsize", window, 500, 300)
    settle()
    if "size=500x300" not in passes_since(program, start):
        PROBLEMS.append(f"windowsize: {passes_since(program, start)}")

    code = program.finish(timeout=100 * PASS + 30)
    if code != 0 or not program.lines or program.lines[-1] != "passes=100":
        PROBLEMS.append(f"probe end: exit code {code}, last line {program.lines[-1:]}")
    if any("Swap Chain resize failed" in l or "CPR Error" in l for l in program.lines):
        PROBLEMS.append("errors: " + "; ".join(l for l in program.lines if "failed" in l or "Error" in l))
    return report(PROBLEMS, "probe")


if __name__ == "__main__":
    sys.exit(main())

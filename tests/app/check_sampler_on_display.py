#!/usr/bin/python3
"""The screen colour sampler in the real window under Xvfb (run by the caller): with the lamp of
a scene selected, P opens its light colour's picker, which samples the screen over the
viewport. The cursor rests on the viewport: the sampler's input frame, now under the cursor,
hides nothing there (the screen shows the viewport's colour, not a square of black); a click
picks the viewport's colour, and a second click a few pixels away, after the capture the first
click took with the frame under the cursor, picks it again (read from the picker's current
swatch), not black.

Usage: check_sampler_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import io
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwindows import (Program, geometry, hand_pause, program_env, report, scene_window, viewable_window,  # noqa: E402
                      xdotool)

KELVANE, KVTOOL = sys.argv[1], sys.argv[2]
PROBLEMS = []
# The current swatch of the colour picker from its frame's top-left corner: x 354..414 and
# y 269.5..296 (y up) of the 305-unit window below its 18-unit caption and 3-unit border.
SWATCH = (386, 41)


def screen():
    shot = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True, timeout=60).stdout
    return Image.open(io.BytesIO(shot)).convert("RGB")


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def settled(read, want, seconds=20):
    """What read() gives once it is near want, or its last answer after that many seconds (the
    software driver's frames come slowly on a busy machine)."""
    deadline = time.monotonic() + seconds
    while True:
        got = read()
        if near(got, want) or time.monotonic() > deadline:
            return got
        time.sleep(0.3)


with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder)
    scene = os.path.join(folder, "lamp.qxscene")
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("add LITO Lamp\nsave %s\n" % scene)
    made = subprocess.run([KVTOOL, "scene", "run", os.path.join(folder, "make.txt")], env=env, cwd=folder,
                          capture_output=True, text=True, timeout=300)
    done = os.path.join(folder, "done")
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write('pass 10\nselect "Lamp"\npass 5\nprint\nwaitfile %s 600\nquit\n' % done)
    program = Program([KELVANE, scene, "-commands", commands], env=env) if made.returncode == 0 else None
    if program is None:
        PROBLEMS.append("scene run: %s" % made.stderr[-300:])
    try:
        window = None
        if program and not program.wait_for(r"^scene path=", timeout=240):
            PROBLEMS.append("the scene did not open: %s" % program.lines[-5:])
        elif program:
            window = scene_window(KELVANE, "lamp.qxscene")
        if window is None:
            PROBLEMS.append("no program window")
        else:
            x0, y0, w, h = geometry(window)
            # A point of the viewport below the picker (which opens at the window's centre).
            target = (x0 + w * 42 // 100, y0 + h * 82 // 100)
            # The viewport's colour there once its first frames are drawn.
            reference = None
            for _ in range(40):
                hand_pause(0.5)
                now = screen().getpixel(target)
                if now == reference:
                    break
                reference = now
            xdotool("mousemove", "--sync", x0 + w // 2, y0 + h // 2)
            time.sleep(0.5)
            xdotool("key", "p")
            picker = viewable_window("Color Picker", timeout=60)
            if picker is None:
                PROBLEMS.append("P opened no colour picker")
            else:
                px, py, _, _ = geometry(picker)
                xdotool("mousemove", "--sync", *target)
                time.sleep(0.5)
                xdotool("mousemove", "--sync", target[0] + 2, target[1] + 2)
                hand_pause(1)
                # Inside the input frame, away from the loupe's ring: what the viewport shows there.
                under = [settled(lambda: screen().getpixel((target[0] + 2 + dx, target[1] + 2 + dy)), reference)
                         for dx, dy in ((10, 10), (-12, 8))]
                if not all(near(u, reference) for u in under):
                    PROBLEMS.append("the screen under the cursor while sampling shows %r, the viewport %r" %
                                    (under, reference))
                picks = []
                for dx in (0, 8):
                    xdotool("mousemove", "--sync", target[0] + 2 + dx, target[1] + 2)
                    hand_pause(1)
                    xdotool("click", 1)
                    hand_pause(1)
                    picks.append(settled(lambda: screen().getpixel((px + SWATCH[0], py + SWATCH[1])), reference))
                if not all(near(p, reference) for p in picks):
                    PROBLEMS.append("the two picks gave %r, the viewport shows %r" % (picks, reference))
    finally:
        open(done, "w").close()
        code = program.finish(timeout=120) if program else 0
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))

sys.exit(report(PROBLEMS, "sampler on display"))

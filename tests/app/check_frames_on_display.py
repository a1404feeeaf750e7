#!/usr/bin/python3
"""`kvtool gui run --sdl` under Xvfb (run by the caller), driven by xdotool and read back with xwd:
the GUI's frames on a real window.
- A modal window dims the main window behind it: a screenshot's pixels of the main window
  outside the dialog still show its content, at half its light.
- A floating frame stays in front of the main window: when it opens, and when the main window is
  raised and given the keyboard focus (from the floating frame) as a window manager does on a
  click.
- The GUI follows the window's size when the window system changes it (a window manager's
  maximise or tiling): laid out in the new client area; shrunk to one pixel and back, the window
  comes back with its layout.

The script prints where to point (screen=[X, Y]) and holds while xdotool acts and xwd reads the
screen; a line on its standard input ends each hold (check_gui_input.py's way of running).

Usage: check_frames_on_display.py KVTOOL (run in the checkout's root)."""
import io
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from check_gui_input import Run, window_under_pointer
from xwindows import report, xdotool

PROBLEMS = []
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

SCRIPT = """main 400 300 at 60 60
add textured picture 360 200 {picture}
window dialog pref 120 80
window floating pref 160 120
panel floating
add textured inset 120 80 {green}
pass 2
print screen picture -80 0
hold
modal dialog
pass 3
print frames
hold
hide dialog
show floating
pass 3
print screen inset
print screen picture -150 0
hold
pass 3
hold
hide floating
pass 2
print dock main
hold
pass 2
print dock main
hold
pass 2
print dock main
hold
"""


def screenshot():
    """The whole screen as xwd reads it, as an RGB image."""
    shot = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True, timeout=60).stdout
    data = subprocess.run([CONVERT, "xwd:-", "png:-"], input=shot, capture_output=True, check=True,
                          timeout=60).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def linear(byte):
    c = byte / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def settled(what, timeout=10.0):
    """A screenshot taken once two in a row agree (the next frames have been presented)."""
    previous = screenshot()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.3)
        shot = screenshot()
        if list(shot.getdata()) == list(previous.getdata()):
            return shot
        previous = shot
    PROBLEMS.append(f"{what}: the screen kept changing")
    return previous


def modal_dims(r):
    point = r.value("screen", timeout=180)
    if point is None:
        PROBLEMS.append(f"the run did not start: {r.program.lines[-10:]}")
        return False
    before = settled("before the dialog").getpixel(tuple(point))
    r.release()
    frames = r.value("frames")
    dialog = next((f for f in frames or [] if f["name"] == "dialog"), None)
    if dialog is None or not dialog["modal"]:
        PROBLEMS.append(f"the modal dialog did not open: {frames}")
        return False
    if dialog["x"] <= point[0] < dialog["x"] + dialog["w"] and dialog["y"] <= point[1] < dialog["y"] + dialog["h"]:
        PROBLEMS.append(f"the point {point} lies under the dialog {dialog}")
        return False
    after = settled("behind the dialog").getpixel(tuple(point))
    r.release()
    # The veil halves the light in linear terms; the sRGB encoding of the back buffer rounds.
    wanted = [linear(c) * 0.5 for c in before]
    if any(abs(linear(a) - w) > 0.02 for a, w in zip(after, wanted)) or max(before) < 200:
        PROBLEMS.append(f"behind the modal dialog the picture's pixel {before} became {after}, "
                        f"not half of its light")
    return True


def is_green(rgb):
    return rgb[1] > 200 and rgb[0] < 80 and rgb[2] < 80


def floating_in_front(r):
    inset, beside = r.value("screen"), r.value("screen")
    if inset is None or beside is None:
        PROBLEMS.append(f"the floating frame did not open: {r.program.lines[-5:]}")
        return
    shown = settled("the floating frame").getpixel(tuple(inset))
    if not is_green(shown):
        PROBLEMS.append(f"the floating frame's picture at {inset} is hidden: the screen shows {shown}")
    # The keys go to the floating frame; then what a window manager does on a click on the main
    # window: it raises it and gives it the keys.
    xdotool("mousemove", "--sync", *inset)
    xdotool("windowfocus", "--sync", window_under_pointer())
    xdotool("mousemove", "--sync", *beside)
    main = window_under_pointer()
    xdotool("windowraise", main)
    xdotool("windowfocus", "--sync", main)
    r.release()
    time.sleep(1)
    shown = settled("after the main window was raised").getpixel(tuple(inset))
    if not is_green(shown):
        PROBLEMS.append(f"after a click on the main window its floating frame is hidden behind it: {shown} at {inset}")
    r.release()
    return main


def follows_window_size(r, main):
    before = r.value("dock")
    xdotool("windowsize", "--sync", main, 600, 500)
    time.sleep(1)
    r.release()
    grown = r.value("dock")
    # The dock keeps its margins to the frame's edges.
    if before is None or grown != [before[0], before[1], before[2] + 200, before[3] + 200]:
        PROBLEMS.append(f"the window grew by 200 x 200 pixels: the dock went from {before} to {grown}")
    for size in ((1, 1), (40, 2), (400, 300)):
        xdotool("windowsize", "--sync", main, *size)
        time.sleep(0.5)
    time.sleep(1)
    r.release()
    back = r.value("dock")
    if back != before:
        PROBLEMS.append(f"shrunk to one pixel and back the dock is {back}, it was {before}")
    r.release()


def main():
    kvtool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "red.png")
        Image.new("RGB", (64, 64), (255, 40, 40)).save(picture)
        green = os.path.join(folder, "green.png")
        Image.new("RGB", (64, 64), (40, 255, 40)).save(green)
        path = os.path.join(folder, "frames.kvs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(SCRIPT.format(picture=picture, green=green))
        r = Run(kvtool, path)
        try:
            if modal_dims(r):
                main = floating_in_front(r)
                if main:
                    follows_window_size(r, main)
        finally:
            r.program.process.stdin.close()
            code = r.program.finish(timeout=60)
    if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
        PROBLEMS.append(f"the run ended with {code}: {r.program.lines[-5:]}")
    return report(PROBLEMS, "frames on the display")


if __name__ == "__main__":
    sys.exit(main())

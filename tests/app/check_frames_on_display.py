#!/usr/bin/python3
"""`kvtool gui run --sdl` under Xvfb (run by the caller), driven by xdotool and read back with xwd:
the GUI's frames on a real window.
- A modal window dims the main window behind it: a screenshot's pixels of the main window
  outside the dialog still show its content, at half its light.
- A floating frame stays in front of the main window: when it opens, and when the main window is
  raised and given the keyboard focus (from the floating frame) as a window manager does on a
  click.
- Docking by hand: a floating frame dragged by its caption follows the pointer; a tab dragged out
  of the main window's dock becomes a floating frame that follows the pointer to where it is let
  go; that frame dragged by its caption onto the dock's left edge docks there again.
- A floating frame's window is named (WM_NAME and _NET_WM_NAME, what a task bar or window list
  shows) after the window it shows, the frame a dragged-out tab becomes after that tab.
- The GUI follows the window's size when the window system changes it (a window manager's
  maximise or tiling): laid out in the new client area; shrunk to one pixel and back, the window
  comes back with its layout.

The script prints where to point (screen=[X, Y]) and holds while xdotool acts and xwd reads the
screen; a line on its standard input ends each hold (check_gui_input.py's way of running).

Usage: check_frames_on_display.py KVTOOL (run in the checkout's root)."""
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image

from check_gui_input import Run, window_under_pointer
from xwindows import hand_pause, report, xdotool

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

# Two columns: "alpha" beside the auto column of "main".
DOCKING = """main 600 400 at 60 60 layout {layout}
window beta pref 200 150
show beta
pass 3
print frames
hold
pass 3
print frames
print screen text:alpha
hold
pass 3
print frames
print layout main
hold
pass 3
print frames
print layout main
hold
"""


def docking_layout():
    def stack(w, name, auto):
        return {"x": 0, "y": 0, "width": w, "height": 394, "visible": True, "collapsedH": False,
                "collapsedV": False, "expandH": 0, "auto": auto, "active": name,
                "windows": [{"id": name, "visible": True}]}

    def column(x, w, name, auto=False):
        row = {"x": 0, "y": 0, "width": w, "height": 394, "visible": True, "collapsed": False, "expandH": 0,
               "stacks": [stack(w, name, auto)]}
        return {"x": x, "y": 0, "width": w, "height": 394, "visible": True, "collapsed": False, "expandW": 0,
                "rows": [row]}

    return {"x": 0, "y": 0, "width": 594, "height": 394, "visible": True,
            "columns": [column(0, 200, "alpha"), column(203, 391, "main", auto=True)]}


def hand_drag(start, to, steps=20):
    """A press at the start, the pointer to the point at a hand's pace, the release."""
    xdotool("mousemove", "--sync", *start)
    hand_pause(0.3)
    xdotool("mousedown", 1)
    hand_pause(0.3)
    for i in range(1, steps + 1):
        xdotool("mousemove", "--sync", start[0] + (to[0] - start[0]) * i // steps,
                start[1] + (to[1] - start[1]) * i // steps)
        hand_pause(0.08)
    hand_pause(0.3)
    xdotool("mouseup", 1)
    hand_pause(0.3)


def frame_of(frames, window):
    return next((f for f in frames or [] if window in f["windows"]), None)


def docked(layout):
    return [name for c in (layout or {}).get("columns", []) for r in c["rows"] for s in r["stacks"]
            for name in s["windows"]]


def window_names(frame):
    """WM_NAME and _NET_WM_NAME of the mapped top-level window at the frame's place."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=30).stdout
    for line in tree.splitlines():
        words = line.split(None, 1)
        if not words or not words[0].startswith("0x"):
            continue
        info = subprocess.run(["xwininfo", "-id", words[0]], capture_output=True, text=True, timeout=30).stdout
        corner = re.search(r"Absolute upper-left X:\s+(-?\d+).*?Absolute upper-left Y:\s+(-?\d+)", info, re.S)
        if "IsViewable" in info and corner and (int(corner.group(1)), int(corner.group(2))) == (frame["x"], frame["y"]):
            props = subprocess.run(["xprop", "-id", words[0], "WM_NAME", "_NET_WM_NAME"], capture_output=True,
                                   text=True, timeout=30).stdout
            return re.findall(r'= "(.*)"', props)
    return None


def docking_by_hand(r):
    beta = frame_of(r.value("frames", timeout=180), "beta")
    if beta is None:
        PROBLEMS.append(f"docking: the run did not start: {r.program.lines[-10:]}")
        return
    if window_names(beta) != ["beta", "beta"]:
        PROBLEMS.append(f"the floating frame of beta is named {window_names(beta)} on the screen")
    # The floating frame by its caption strip, over the main window and beyond it.
    hand_drag((beta["x"] + 40, beta["y"] + 10), (beta["x"] - 50, beta["y"] + 250))
    r.release()
    moved = frame_of(r.value("frames"), "beta")
    if moved is None or (moved["x"], moved["y"]) != (beta["x"] - 90, beta["y"] + 240):
        PROBLEMS.append(f"a floating frame dragged by its caption by (-90, 240) went from {beta} to {moved}")
    # The tab of "alpha" out of the main window's dock onto the empty screen: the frame it becomes
    # follows the pointer (which it holds at 20, 24 from its corner).
    tab = r.value("screen")
    hand_drag(tab, (900, 600))
    r.release()
    alpha = frame_of(r.value("frames"), "alpha")
    layout = r.value("layout")
    if alpha is None or alpha["name"] == "main" or (alpha["x"], alpha["y"]) != (880, 576):
        PROBLEMS.append(f"the tab dragged out of the dock to (900, 600) left its window in {alpha}")
        return
    if "alpha" in docked(layout):
        PROBLEMS.append(f"the tab dragged out of the dock is still docked: {docked(layout)}")
    if window_names(alpha) != ["alpha", "alpha"]:
        PROBLEMS.append(f"the frame the tab of alpha became is named {window_names(alpha)} on the screen")
    # Its caption onto the left edge of the main window's dock.
    hand_drag((alpha["x"] + 15, alpha["y"] + 8), (66, 250))
    r.release()
    frames, layout = r.value("frames"), r.value("layout")
    home = frame_of(frames, "alpha")
    if home is None or home["name"] != "main" or "alpha" not in docked(layout):
        PROBLEMS.append(f"the floating frame dragged onto the dock's edge did not dock: {home}, {docked(layout)}")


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
        layout = os.path.join(folder, "docking.json")
        with open(layout, "w") as f:
            json.dump(docking_layout(), f)
        with open(path, "w", encoding="utf-8") as f:
            f.write(DOCKING.format(layout=layout))
        r = Run(kvtool, path)
        try:
            docking_by_hand(r)
        finally:
            r.program.process.stdin.close()
            code = r.program.finish(timeout=60)
        if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
            PROBLEMS.append(f"the docking run ended with {code}: {r.program.lines[-5:]}")
    return report(PROBLEMS, "frames on the display")


if __name__ == "__main__":
    sys.exit(main())

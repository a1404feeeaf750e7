#!/usr/bin/python3
"""The saved window placement of "prefs.txt" under Xvfb (run by the caller on a 1600 x 900
screen): a size no screen can show, as a damaged or hand-edited file may hold, still starts the
program, in a window that fits the screen, and the run ends as usual; a size that fits is taken
as saved; a window saved partly beyond the screen (on a larger one) keeps its size and moves onto it. A window saved maximized returns, on a double click on its title bar, to its saved
restore rectangle when that lies on the screen, and stays on the screen when it does not (saved
on a monitor since removed).

Usage: check_saved_placement_on_display.py KELVANE (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile
import time

from xwindows import PRODUCT, Program, close_window, find_window, program_env, report


def geometry(window):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True,
                           timeout=30).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def run_with(kelvane, placement, title, problems, what, restore=False):
    """One run with the placement in the preferences; the main window's (x, y, width, height), or None."""
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, cache=None)
        prefs = os.path.join(folder, "user", PRODUCT, "prefs.txt")
        with open(prefs, "w", newline="") as f:
            f.write("updateCheck 0\r\n" + "".join(f"{k} {v}\r\n" for k, v in placement.items()))
        program = Program([kelvane, "-first-frame", os.path.join(folder, "first.png")], env=env)
        size = None
        try:
            # The first pass compiles the shaders on a cold cache: a slow start is no fault.
            if not program.wait_for(r"^first-frame ", timeout=180):
                problems.append(f"{what}: no first frame: {program.lines[-5:]}")
                return None
            window = find_window(title)
            if restore:
                # The title bar's middle, right of the menus: a double click restores the window.
                subprocess.run(["xdotool", "mousemove", "800", "8"], check=True, timeout=30)
                time.sleep(0.5)
                subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True, timeout=30)
                time.sleep(1.5)
            size = geometry(window)
            close_window(window)
        finally:
            code = program.finish(timeout=60)
        if code != 0:
            problems.append(f"{what}: exit code {code}: {program.lines[-5:]}")
        return size


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
    title = version[0] if version else "?"
    # The window system refuses a window this large outright.
    size = run_with(kelvane, {"windowX": 0, "windowY": 0, "windowWidth": 60000, "windowHeight": 60000}, title,
                    problems, "a 60000 x 60000 saved size")
    if size and (size[2] > 1600 or size[3] > 900):
        problems.append(f"a 60000 x 60000 saved size: the window is {size[2]} x {size[3]}, larger than the screen")
    size = run_with(kelvane, {"windowX": 40, "windowY": 30, "windowWidth": 900, "windowHeight": 600}, title, problems,
                    "a 900 x 600 saved size")
    if size and size != (40, 30, 900, 600):
        problems.append(f"a 900 x 600 saved size at 40, 30: the window is {size[2]} x {size[3]} "
                        f"at {size[0]}, {size[1]}")
    # Saved on a larger screen: the window keeps its size and moves back until it lies on this one.
    size = run_with(kelvane, {"windowX": 1000, "windowY": 500, "windowWidth": 1280, "windowHeight": 720}, title,
                    problems, "1280 x 720 saved at 1000, 500")
    if size and size != (320, 180, 1280, 720):
        problems.append(f"1280 x 720 saved at 1000, 500: the window is {size[2]} x {size[3]} at {size[0]}, {size[1]}, "
                        "not 320, 180 on the 1600 x 900 screen")
    maximized = {"windowMaximized": 1, "windowRestoreY": 100, "windowRestoreWidth": 800, "windowRestoreHeight": 600}
    size = run_with(kelvane, dict(maximized, windowRestoreX=100), title, problems, "restored to 100, 100", True)
    if size and size != (100, 100, 800, 600):
        problems.append(f"restored to 800 x 600 at 100, 100: the window is {size[2]} x {size[3]} "
                        f"at {size[0]}, {size[1]}")
    size = run_with(kelvane, dict(maximized, windowRestoreX=5000), title, problems, "restored to 5000, 100", True)
    if size == (0, 0, 1600, 900):
        problems.append("restored to 5000, 100: the double click left the window maximized")
    elif size and (size[0] + size[2] <= 20 or size[0] >= 1600 - 20 or size[1] + size[3] <= 20 or size[1] >= 900 - 20):
        problems.append(f"restored to 5000, 100: the window is {size[2]} x {size[3]} at {size[0]}, {size[1]}, "
                        "off the screen")
    sys.exit(report(problems, "saved window placements"))


if __name__ == "__main__":
    main()

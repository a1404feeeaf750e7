#!/usr/bin/python3
"""The Animate workspace in the program's real window under Xvfb (run by the caller on a 1280 x 800
screen), the main window 1280 x 800 at the screen's corner: after a click on the workspace bar's
"Animate" tab, the Keyframes window's three display toggles at the right end of its toolbar
(overlapped curves, show values, autofit) lie on the screen, and a click on each one turns it over
(its look changes) and a second click turns it back. A start in the Render workspace, whose Export
Settings window sizes itself to its content as it is built, keeps the main window at its saved
1280 x 800.

Usage: check_animate_workspace_on_display.py KELVANE (run in the checkout's root)."""
import io
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwindows import PRODUCT, Program, hand_pause, program_env, report, xdotool  # noqa: E402

KELVANE = sys.argv[1]
PROBLEMS = []
# Points in the main window at 1280 x 800 with the workspace bar in its built-in order.
ANIMATE_TAB = (318, 33)
TOGGLES = {"overlapped": (1220, 473), "show values": (1243, 473), "autofit": (1265, 473)}
AWAY = (640, 792)  # the status bar: no tooltip and no hover look over the toggles


def visible_window(pattern, pid, timeout=60):
    """The first visible window of the process whose title matches; None on timeout."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid), "--name", pattern],
                           capture_output=True, text=True, timeout=timeout).stdout.split()
    return int(found[0]) if found else None


def screen():
    shot = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True, timeout=60).stdout
    return Image.open(io.BytesIO(shot)).convert("RGB")


def patch(picture, point):
    """The pixels of the 13 x 13 square around the point."""
    x, y = point
    return [picture.getpixel((x + dx, y + dy)) for dy in range(-6, 7) for dx in range(-6, 7)]


def differs(a, b):
    return sum(1 for p, q in zip(a, b) if max(abs(u - v) for u, v in zip(p, q)) > 24) >= 4


def click(point):
    xdotool("mousemove", "--sync", *point)
    hand_pause(0.3)
    xdotool("click", 1)
    hand_pause(0.3)
    xdotool("mousemove", "--sync", *AWAY)
    hand_pause(1.5)


def start(folder, workspace=None):
    """The program on a fresh user folder, its main window saved at 1280 x 800 in the screen's
    corner (starting in WORKSPACE: the shipped set copied in first); waits on the folder's "done"."""
    env = program_env(folder, cache=None)
    user = os.path.join(folder, "user", PRODUCT)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\nwindowX 0\r\nwindowY 0\r\nwindowWidth 1280\r\nwindowHeight 800\r\n")
        if workspace:
            f.write(f"activeWorkspace {workspace}\r\n")
    if workspace:
        shutil.copytree(os.path.join("data", "workspace"), os.path.join(user, "workspaces"))
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write(f"pass 10\nwaitfile {os.path.join(folder, 'done')} 240\nquit\n")
    return Program([KELVANE, "-first-frame", os.path.join(folder, "first.png"), "-commands", commands], env=env)


def main_window_size(pid):
    """The size of the program's main window (titled after the scene, "Untitled" here)."""
    sizes = []
    for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Untitled"],
                                 capture_output=True, text=True, timeout=30).stdout.split():
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                               timeout=30).stdout
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        if "WIDTH" in values:
            sizes.append((int(values["WIDTH"]), int(values["HEIGHT"])))
    return sizes[0] if len(sizes) == 1 else sizes


def check_render_start():
    with tempfile.TemporaryDirectory() as folder:
        program = start(folder, "Render")
        try:
            if not program.wait_for(r"^first-frame ", timeout=180):
                PROBLEMS.append(f"Render: no first frame: {program.lines[-5:]}")
                return
            hand_pause(4.0)
            size = main_window_size(program.process.pid)
            if size != (1280, 800):
                PROBLEMS.append(f"Render: the main window is {size}, not the saved (1280, 800)")
        finally:
            open(os.path.join(folder, "done"), "a").close()
            code = program.finish(timeout=120)
            if code != 0:
                PROBLEMS.append(f"Render: the program ended with {code}: {program.lines[-5:]}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        done = os.path.join(folder, "done")
        program = start(folder)
        try:
            if not program.wait_for(r"^first-frame ", timeout=180):
                PROBLEMS.append(f"no first frame: {program.lines[-5:]}")
                return
            if visible_window(".", pid=program.process.pid) is None:
                PROBLEMS.append("no main window")
                return
            click(ANIMATE_TAB)
            hand_pause(2.0)
            for name, point in TOGGLES.items():
                before = patch(screen(), point)
                click(point)
                turned = patch(screen(), point)
                click(point)
                back = patch(screen(), point)
                if not differs(before, turned):
                    PROBLEMS.append(f"{name}: a click at {point} did not turn the toggle over")
                elif differs(before, back):
                    PROBLEMS.append(f"{name}: a second click did not turn the toggle back")
        finally:
            open(done, "a").close()
            code = program.finish(timeout=120)
            if code != 0:
                PROBLEMS.append(f"the program ended with {code}: {program.lines[-5:]}")


if __name__ == "__main__":
    main()
    check_render_start()
    sys.exit(report(PROBLEMS, "animate workspace on display"))

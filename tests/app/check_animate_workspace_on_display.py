#!/usr/bin/python3
"""The Animate workspace in the program's real window under Xvfb (run by the caller on a 1280 x 800
screen), the main window 1280 x 800 at the screen's corner: after a click on the workspace bar's
"Animate" tab, the Keyframes window's three display toggles at the right end of its toolbar
(overlapped curves, show values, autofit) lie on the screen, and a click on each one turns it over
(its look changes) and a second click turns it back.

Usage: check_animate_workspace_on_display.py KELVANE (run in the checkout's root)."""
import io
import os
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


def main():
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, cache=None)
        with open(os.path.join(folder, "user", PRODUCT, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\nwindowX 0\r\nwindowY 0\r\nwindowWidth 1280\r\nwindowHeight 800\r\n")
        done = os.path.join(folder, "done")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write(f"pass 10\nwaitfile {done} 240\nquit\n")
        program = Program([KELVANE, "-first-frame", os.path.join(folder, "first.png"), "-commands", commands], env=env)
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
    sys.exit(report(PROBLEMS, "animate workspace on display"))

#!/usr/bin/python3
"""The Library window in the program under Xvfb, keys sent by xdotool through the real frame:
Shift+Ctrl+L opens one Library frame; pressing it again keeps that one frame (the row shows the
window, it never opens a second).

Usage: check_library_on_display.py KELVANE"""
import os
import subprocess
import sys
import tempfile
import time

from xwindows import Program, report, viewable_window
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"


def visible_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], capture_output=True, text=True, timeout=30)
    return set(out.stdout.split())


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        user = os.path.join(folder, "xdg", PRODUCT)
        os.makedirs(user)
        with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\n")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, XDG_CACHE_HOME=run_cache_folder())
        program = Program([kelvane], env=env, cwd=folder)
        try:
            if not program.wait_for(r"^first-frame ", timeout=180):
                problems.append(f"no first frame: {program.lines[-5:]}")
                return report(problems, "library window on the display")
            # Without a scene file the title is the product and version alone.
            version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
            window = viewable_window(version[0] if version else PRODUCT, timeout=60)
            if not window:
                problems.append("no main window")
                return report(problems, "library window on the display")
            time.sleep(1)
            before = visible_windows()
            counts = []
            for _ in range(2):
                subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
                # To the focused window through the test extension, so that the keys are let go in
                # the server even when the new window takes the focus before their releases.
                subprocess.run(["xdotool", "key", "ctrl+shift+l"], check=True, timeout=30)
                time.sleep(2)
                counts.append(len(visible_windows() - before))
            if counts != [1, 1]:
                problems.append(f"new frames after each Shift+Ctrl+L: {counts}, expected [1, 1]")
        finally:
            program.process.kill()
            program.finish(timeout=60)
    return report(problems, "library window on the display")


if __name__ == "__main__":
    sys.exit(main())

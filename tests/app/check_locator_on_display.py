#!/usr/bin/python3
"""The resource locator in the program's window under Xvfb: a scene named on the command line
whose light's gel image is missing brings up "Resource Locator" over the main window (the start
workspace, applied on the first pass, destroyed its frame with the others, and the scene stayed
half open behind no locator, its file name nowhere); "Continue (Skip 1 Files)" clicked finishes
the open: the title names the scene and the locator goes.

Usage: check_locator_on_display.py KELVANE KVTOOL"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from xwindows import Program, close_window, geometry, hand_pause, program_env, report, viewable_window, xdotool

# The Continue button's centre from the locator frame's bottom-right corner, in pixels (its
# buttons sit on the bottom row, Cancel at the right).
CONTINUE_FROM_CORNER = (160, 30)


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder)
        gel = os.path.join(folder, "gel.png")
        scene = os.path.join(folder, "g.qxscene")
        Image.new("RGB", (4, 4), (255, 0, 0)).save(gel)
        script = os.path.join(folder, "make.txt")
        with open(script, "w") as f:
            f.write(f"new\nadd LITO Lamp\nset Lamp gelTexture {gel}\nsave {scene}\n")
        made = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            return report([f"the scene was not made: {made.stderr[-500:]}"], "resource locator on the display")
        os.remove(gel)
        version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
        product = version[0] if version else "?"
        program = Program([kelvane, scene], env=env, cwd=folder)
        try:
            if not program.wait_for(r"^first-frame ", timeout=180):
                problems.append(f"no first frame: {program.lines[-5:]}")
                return report(problems, "resource locator on the display")
            locator = viewable_window("Resource Locator", timeout=60)
            if locator is None:
                problems.append("no Resource Locator window for the missing gel image")
            else:
                x, y, w, h = geometry(locator)
                hand_pause(0.5)
                xdotool("mousemove", "--sync", x + w - CONTINUE_FROM_CORNER[0], y + h - CONTINUE_FROM_CORNER[1])
                hand_pause(0.3)
                xdotool("click", 1)
                window = viewable_window(f"g.qxscene | {product}", timeout=60)
                if window is None:
                    problems.append("after Continue the main window's title does not name the scene")
                else:
                    deadline = time.monotonic() + 30
                    while viewable_window("Resource Locator", timeout=0.1) and time.monotonic() < deadline:
                        time.sleep(0.2)
                    if viewable_window("Resource Locator", timeout=0.1):
                        problems.append("the locator stayed after Continue")
                    close_window(window)
        finally:
            code = program.finish(timeout=60)
        if code != 0:
            problems.append(f"the program ended with {code}: {program.lines[-5:]}")
    return report(problems, "resource locator on the display")


if __name__ == "__main__":
    sys.exit(main())

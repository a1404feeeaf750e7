#!/usr/bin/python3
"""The program's main window under Xvfb (run by the caller on a 1600 x 900 screen):
- found by its title, the product and the version as --version prints them, borderless at 160, 90 and 1280 x 720 (a tenth of the
  work area in, 80 % of its height, never wider than 1.8 times that);
- the first presented image, written by -first-frame, equals a capture of the window (ImageMagick
  `import -window`) within the reach of the sky's moving dither (8/255), and the start-up line
  names the sRGB back buffer;
- without -frames the program runs until the window is asked to close (WM_DELETE_WINDOW), then
  leaves with exit code 0; with -frames 40 it leaves by itself with 0.

Usage: check_window.py KELVANE"""
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

from xwindows import Program, close_window, find_window, geometry, report

FIRST_FRAME = re.compile(r"^first-frame seconds=([0-9.]+) size=(\d+)x(\d+) format=(\S+)$")
# The window may have presented later frames by the time of the capture. They show the same
# state, but the sky moves its dither with every draw, which shifts the viewport's background by
# up to 6/255 after the sRGB encoding; a wrong format, a flip or a control still empty in the
# first frame differs far more.
DITHER_REACH = 8


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
    title = version[0] if version else "?"
    if not title.startswith("Pellivar Kelvane 4."):
        problems.append(f"--version: {version}")
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "user"),
                   XDG_DATA_DIRS=os.path.join(folder, "shared") + ":/usr/local/share:/usr/share")
        os.makedirs(os.path.join(folder, "shared"))
        # The start-up news check would ask the real update host: off for these runs.
        os.makedirs(os.path.join(folder, "user", "Pellivar Kelvane 4"))
        with open(os.path.join(folder, "user", "Pellivar Kelvane 4", "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\n")
        first = os.path.join(folder, "f.png")
        program = Program([kelvane, "-first-frame", first], env=env)
        line = program.wait_for(r"^first-frame ", timeout=120)
        match = FIRST_FRAME.match(line or "")
        if not match:
            problems.append(f"no first-frame line: {program.lines[-5:]}")
        elif match.group(2, 3, 4) != ("1280", "720", "VK_FORMAT_B8G8R8A8_SRGB"):
            problems.append(f"first frame: {line}")
        window = find_window(title)
        if geometry(window) != (160, 90, 1280, 720):
            problems.append(f"geometry {geometry(window)}, expected (160, 90, 1280, 720)")
        # A little later, so that the capture shows a frame of a later pass: what the first frame
        # shows must already be the program's state.
        time.sleep(0.5)
        capture = os.path.join(folder, "capture.png")
        subprocess.run(["import", "-window", str(window), capture], check=True, capture_output=True, timeout=60)
        drawn = numpy.asarray(Image.open(first).convert("RGB"), dtype=int)
        shown = numpy.asarray(Image.open(capture).convert("RGB"), dtype=int)
        if drawn.shape != shown.shape:
            problems.append(f"capture {shown.shape} against first frame {drawn.shape}")
        elif numpy.abs(drawn - shown).max() > DITHER_REACH:
            problems.append(f"capture differs from the first frame by {numpy.abs(drawn - shown).max()}/255")
        close_window(window)
        code = program.finish(timeout=30)
        if code != 0:
            problems.append(f"closing the window: exit code {code}")

        counted = Program([kelvane, "-frames", "40", "-first-frame", first], env=env)
        code = counted.finish(timeout=120)
        if code != 0 or not any(FIRST_FRAME.match(l) and l.endswith("VK_FORMAT_B8G8R8A8_SRGB") for l in counted.lines):
            problems.append(f"-frames 40: exit code {code}, output {counted.lines[-5:]}")
        if any("Swap Chain" in l or "CPR Error" in l for l in program.lines + counted.lines):
            problems.append("errors logged: " + "; ".join(l for l in program.lines + counted.lines if "Error" in l))
    return report(problems, "program window")


if __name__ == "__main__":
    sys.exit(main())

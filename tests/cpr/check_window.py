#!/usr/bin/python3
"""Presents the GPU library's test scene in a real window (`kvtool gpu window`, run under Xvfb
by the caller) and checks what reached the screen and how: a screenshot of the root window
(xwd, converted by ImageMagick) shows the scene's colours with the orientation marks where the
bottom-left convention puts them, the present mode follows the vsync flag (FIFO with it,
immediate or mailbox without), every frame was presented, and the validation layer was silent.

Usage: check_window.py KVTOOL VSYNC(0|1)"""
import io
import os
import subprocess
import sys

from PIL import Image

FRAMES = 120
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def bounds(image, colour):
    """The box (left, top, right, bottom) of the pixels of exactly this colour, and their count."""
    width, height = image.size
    pixels = image.load()
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            if pixels[x, y] == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, 0
    return (min(xs), min(ys), max(xs), max(ys)), len(xs)


def main():
    kvtool, vsync = sys.argv[1], sys.argv[2]
    window = subprocess.Popen([kvtool, "gpu", "window", "--frames", str(FRAMES), "--vsync", vsync, "--validate", "--hold"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    lines = []
    for line in window.stdout:
        lines.append(line.strip())
        if line.startswith("holding"):
            break
    screenshot = None
    if lines and lines[-1] == "holding":
        shot = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
        png = subprocess.run([CONVERT, "xwd:-", "png:-"], input=shot, capture_output=True, check=True).stdout
        screenshot = Image.open(io.BytesIO(png)).convert("RGB")
    window.stdin.close()
    lines += [line.strip() for line in window.stdout]
    code = window.wait(timeout=120)
    print("\n".join(lines))
    if code != 0 or screenshot is None:
        print(f"kvtool gpu window failed ({code})")
        return 1

    facts = dict(line.split(": ", 1) for line in lines if ": " in line)
    expected = ["FIFO"] if vsync == "1" else ["IMMEDIATE", "MAILBOX"]
    if facts.get("present mode") not in expected:
        print(f"present mode {facts.get('present mode')} for vsync {vsync}, expected one of {expected}")
        return 1
    if facts.get("frames presented") != str(FRAMES) or facts.get("validation messages") != "0":
        print("not every frame was presented cleanly")
        return 1

    # The marks: red at the bottom-left of the drawn area, green above it, blue to its right.
    red, red_count = bounds(screenshot, (255, 0, 0))
    green, green_count = bounds(screenshot, (0, 255, 0))
    blue, blue_count = bounds(screenshot, (0, 0, 255))
    if min(red_count, green_count, blue_count) < 50:
        print(f"orientation marks missing from the screenshot: red {red_count}, green {green_count}, blue {blue_count}")
        return 1
    if not (green[3] < red[1] and abs(green[0] - red[0]) <= 1 and blue[0] > red[2] and abs(blue[3] - red[3]) <= 1):
        print(f"orientation marks misplaced: red {red}, green {green}, blue {blue}")
        return 1
    area = screenshot.crop((red[0], green[1], blue[2] + 1, red[3] + 1))
    colours = len(set(area.getdata()))
    if colours < 40:
        print(f"the window shows {colours} colours: not the drawn scene")
        return 1
    print(f"screenshot: scene of {area.size[0]}x{area.size[1]} with {colours} colours, marks in place")
    return 0


if __name__ == "__main__":
    sys.exit(main())

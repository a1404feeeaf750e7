"""kvtool gui screenshot under Xvfb (1366 x 768, rows of 4100 bytes): a three-colour picture is
put on the root window with ImageMagick's display and confirmed with import; the capture at
points of each region gives those bytes, stride 4100 and their sRGB decode. Without a display
the capture fails with the sampler's error.

Usage: check_sampler_screen.py KVTOOL   (run under xvfb-run -s "-screen 0 1366x768x24")"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()
W, H = 1366, 768
COLOURS = [(200, 30, 90), (20, 180, 60), (90, 100, 250)]
BANDS = [(0, 455), (455, 911), (911, W)]  # columns of each colour


def srgb_to_linear(x):
    x = np.float32(x)
    return float(x * np.float32(0.07739938)) if x <= np.float32(0.04045) else ((float(x) + 0.055) / 1.055) ** 2.4


def capture(x, y, env=None):
    result = subprocess.run([KVTOOL, "gui", "screenshot", str(x), str(y)], capture_output=True, text=True,
                            timeout=60, env=env)
    return result.returncode, dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line), result.stderr


with tempfile.TemporaryDirectory() as top:
    picture = np.zeros((H, W, 3), np.uint8)
    for colour, (x0, x1) in zip(COLOURS, BANDS):
        picture[:, x0:x1] = colour
    Image.fromarray(picture).save(f"{top}/bands.png")

    def paint():
        """Puts the picture on the root window (display answers 1 even when it did) and
        confirms it with import."""
        for _ in range(20):
            subprocess.run(["display", "-window", "root", f"{top}/bands.png"], timeout=60)
            subprocess.run(["import", "-window", "root", f"{top}/root.png"], check=True, timeout=60)
            shown = np.asarray(Image.open(f"{top}/root.png").convert("RGB"))
            if shown.shape == picture.shape and (shown == picture).all():
                return True
            time.sleep(0.1)
        return False

    # The server resets (and the root loses its picture) whenever its last client goes: a small
    # window off the screen holds a connection for the whole check.
    holder = subprocess.Popen(["xlogo", "-geometry", "10x10+3000+3000"])
    time.sleep(0.5)
    c.check(paint(), "the root window does not show the picture")
    for colour, (x0, x1) in zip(COLOURS, BANDS):
        for x, y in ((x0, 0), ((x0 + x1) // 2, 400), (x1 - 1, H - 1)):
            code, out, err = capture(x, y)
            c.check(code == 0, "capture at (%d, %d): exit %d: %s" % (x, y, code, err))
            c.check(out.get("monitors") == "1" and out.get("stride") == "4100", "monitors and stride: %r" % out)
            c.check(out.get("pixel") == "%d %d %d" % colour, "pixel at (%d, %d): %r, wanted %r" % (x, y, out, colour))
            got = [float(v) for v in out.get("linear", "").split()]
            want = [srgb_to_linear(np.float32(v) / np.float32(255)) for v in colour]
            c.check(len(got) == 3 and all(abs(g - w) < 1e-6 for g, w in zip(got, want)),
                    "linear at (%d, %d): %r, wanted %r" % (x, y, got, want))
    holder.kill()
    holder.wait()
    # Outside every monitor: opaque black, no monitor's stride.
    code, out, _ = capture(W + 10, 5)
    c.check(code == 0 and out.get("pixel") == "0 0 0" and out.get("stride") == "0", "outside the screen: %r" % out)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    code, out, err = capture(5, 5, env)
    c.check(code == 1 and "ScreenShot::getScreenshot - !WindowSystem::getScreenshot" in err,
            "without a display: exit %d, %r" % (code, err))

sys.exit(c.finish())

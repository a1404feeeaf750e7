"""kvtool gui screenshot on screens of fewer than 24 bits: a picture of five colour bands (red,
green, blue, white and a mid grey) is put on the root window with ImageMagick's display; the
capture at each band gives the band's colour (pure colours exactly, the grey within the
screen's rounding and ImageMagick's dithering: one 5-bit step), as on a 24-bit screen. A 16-bit
screen stores 5, 6 and 5 bits a channel; an 8-bit one a colour-map index.

Usage: check_sampler_screen_depths.py KVTOOL DEPTH   (run under xvfb-run -s "-screen 0 640x480xDEPTH")"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
DEPTH = int(sys.argv[2])
c = Checks()
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (128, 128, 128)]
BAND = 60


def capture(x, y):
    result = subprocess.run([KVTOOL, "gui", "screenshot", str(x), str(y)], capture_output=True, text=True, timeout=60)
    out = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    return result.returncode, out, result.stderr


with tempfile.TemporaryDirectory() as top:
    bands = Image.new("RGB", (640, 480))
    for i, colour in enumerate(COLOURS):
        bands.paste(colour, (i * BAND, 0, (i + 1) * BAND, 480))
    bands.save(os.path.join(top, "bands.png"))
    # The server resets (and the root loses its picture) whenever its last client goes: a small
    # window off the screen holds a connection for the whole check.
    holder = subprocess.Popen(["xlogo", "-geometry", "10x10+3000+3000"])
    try:
        time.sleep(0.5)
        shown = False
        for _ in range(20):
            subprocess.run(["display", "-window", "root", os.path.join(top, "bands.png")], timeout=60)
            code, out, _ = capture(BAND // 2, 50)
            if code == 0 and out.get("pixel", "0 0 0") != "0 0 0":
                shown = True
                break
            time.sleep(0.1)
        c.check(shown, "the root window does not show the bands")
        for i, colour in enumerate(COLOURS):
            code, out, err = capture(i * BAND + BAND // 2, 50)
            c.check(code == 0, "capture of band %d: exit %d: %s" % (i, code, err))
            got = [int(v) for v in out.get("pixel", "").split()]
            pure = all(v in (0, 255) for v in colour)
            ok = len(got) == 3 and all(abs(g - w) <= (0 if pure else 9) for g, w in zip(got, colour))
            c.check(ok, "%d-bit screen, band %d: pixel %r, wanted %r" % (DEPTH, i, got, colour))
    finally:
        holder.kill()
        holder.wait()
sys.exit(c.finish())

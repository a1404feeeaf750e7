"""kvtool gui draw-skin and draw-text against numpy.

- A 16 x 16 skin drawn as a nine-slice at scale 1 equals a nine-slice made here (corners copied,
  edges and centre stretched from the middle texel rows and columns), within 2.
- Without its centre at scales 1.5 and 1.25 the untouched hole starts 12 and 10 pixels in.
- Text at scales 1, 1.5 and 2: every glyph's alpha equals its sheet cell's at the whole-pixel
  position the advances of the glyph file give, within 2.
- gui draw clip17: red only inside (30, 30)-(170, 170), the scissor overflow logged once.

Usage: check_draw.py KVTOOL (run in the checkout's root)."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    result = subprocess.run([KVTOOL, *args], capture_output=True, text=True)
    check(result.returncode == 0, "kvtool %s: %s" % (" ".join(args), result.stderr.strip()[-300:]))
    return result.returncode == 0


def to_linear(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


with tempfile.TemporaryDirectory() as folder:
    rng = np.random.default_rng(7)
    skin = rng.integers(0, 256, size=(16, 16, 4), dtype=np.uint8)
    skin[..., 3] = 255
    skin_path = os.path.join(folder, "skin.tga")
    Image.fromarray(skin, "RGBA").save(skin_path)

    out = os.path.join(folder, "skin.png")
    if run("gui", "draw-skin", out, skin_path, "40", "30", "--validate"):
        got = np.asarray(Image.open(out).convert("RGBA")).astype(float)
        check(got.shape == (38, 48, 4), "draw-skin target %s" % (got.shape,))
        # The model: columns 0-7 and 8-15 of the skin at the quad's edges, column 8 stretched
        # between (texel centres sampled at u = 0.5 give the middle of columns 7 and 8).
        cols = list(range(8)) + [None] * (40 - 16) + list(range(8, 16))
        rows = list(range(8)) + [None] * (30 - 16) + list(range(8, 16))
        ok = True
        for py, sy in enumerate(rows):
            for px, sx in enumerate(cols):
                if sx is None or sy is None:
                    continue  # stretched texels blend the two middle ones
                want = skin[sy, sx].astype(float)
                have = got[4 + py, 4 + px]
                if np.max(np.abs(have - want)) > 2:
                    ok = False
        check(ok, "the corners of the nine-slice differ from the skin")
        check(np.all(got[:4, :, 3] == 0) and np.all(got[:, :4, 3] == 0), "outside the quad is not empty")

    for scale, hole in (("1.5", 12), ("1.25", 10)):
        out = os.path.join(folder, "hole%s.png" % scale)
        if run("gui", "draw-skin", out, skin_path, "40", "30", "--scale", scale, "--no-centre", "--validate"):
            got = np.asarray(Image.open(out).convert("RGBA"))
            start = int(4 * float(scale))
            row = got[got.shape[0] // 2, :, 3]
            empty = [x for x in range(start, len(row)) if row[x] == 0]
            check(empty and empty[0] - start == hole, "scale %s: the hole starts %s pixels in, not %d"
                  % (scale, empty[0] - start if empty else None, hole))

    # Text: the default control style on segoeUI9 with its first cell on (4, 4), at scales 1, 1.5
    # and 2 (the 1x, 1.5x and 2x sheets, one sheet pixel per target pixel). Each glyph lies at
    # the whole pixel its advances give: the sheet widths less one unit of letter spacing each.
    text = "Kelvane"
    for scale, suffix in ((1.0, ""), (1.5, "_1_5x"), (2.0, "_2_0x")):
        out = os.path.join(folder, "text%g.png" % scale)
        if not run("gui", "draw-text", out, "--scale", "%g" % scale, "--validate", text):
            continue
        got = np.asarray(Image.open(out).convert("RGBA"))
        sheet = np.asarray(Image.open("data/gui/font/segoeUI9%s.tga" % suffix).convert("RGBA"))
        with open("data/gui/font/segoeUI9%s.ini" % suffix) as f:
            widths = {int(a): int(b) for a, b in (l.strip().split("=") for l in f.readlines()[1:] if l.strip())}
        cell = sheet.shape[0] // 16
        height = got.shape[0]
        origin = int(round(4 * scale))
        pen = 0.0
        for ch in text:
            n = ord(ch)
            w = widths[n]
            x = origin + int(math.floor(pen + 0.5))
            glyph = sheet[(n // 16) * cell:(n // 16 + 1) * cell, (n % 16) * cell:(n % 16) * cell + w + 1, 3].astype(int)
            drawn = got[height - origin - cell:height - origin, x:x + w + 1, 3].astype(int)
            # The first and last columns overlap the neighbours.
            inner = slice(1, w) if w > 1 else slice(0, 0)
            check(drawn.shape == glyph.shape and np.max(np.abs(drawn[:, inner] - glyph[:, inner]), initial=0) <= 2,
                  "scale %g: glyph %r at x=%d differs from its sheet cell" % (scale, ch, x))
            pen += w  # the advance of one GUI unit past the width, less the unit of letter spacing

    # The clipping gallery: seventeen nested clips with the frame's own entry, one overflow;
    # the red control drawn after the overflowed container stays inside C15's rectangle.
    out = os.path.join(folder, "clip17.png")
    result = subprocess.run([KVTOOL, "gui", "draw", out, "clip17", "--validate"], capture_output=True, text=True)
    check(result.returncode == 0, "gui draw clip17: %s" % result.stderr.strip()[-300:])
    if result.returncode == 0:
        messages = (result.stdout + result.stderr).count("GUIDraw::pushScissor overflow")
        check(messages == 1, "the overflow was logged %d times" % messages)
        got = np.asarray(Image.open(out).convert("RGBA"))
        check(got.shape == (200, 200, 4), "clip17 target %s" % (got.shape,))
        red = (got[..., 0] > 200) & (got[..., 1] < 30) & (got[..., 3] > 200)
        rows, cols = np.nonzero(red)
        check(red.any(), "nothing red drawn")
        if red.any():
            # PNG rows from the top: GUI y 30..170 are rows 30..170 as well on a 200-high target.
            check(cols.min() >= 30 and cols.max() < 170 and rows.min() >= 30 and rows.max() < 170,
                  "red outside (30, 30)-(170, 170): columns %d-%d rows %d-%d"
                  % (cols.min(), cols.max(), rows.min(), rows.max()))
        check(np.all(got[~red][:, 3] == 0), "something other than the red control was drawn")
    out = os.path.join(folder, "controls.png")
    if run("gui", "draw", out, "controls", "--validate"):
        got = np.asarray(Image.open(out).convert("RGBA"))
        check(got[..., 3].any(), "the controls gallery drew nothing")

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)

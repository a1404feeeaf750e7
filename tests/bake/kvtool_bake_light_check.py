#!/usr/bin/python3
"""kvtool bake run's light maps on the software Vulkan driver: a white Lambert quad under one
directional light at 45 degrees, a blocker above it casting a shadow (read back with
OpenImageIO):

- "Diffuse Lighting" is flat away from the blocker, much darker in the shadow, and its lit over
  shadow value agrees with a Cycles diffuse bake (direct and indirect, colour off) of the same
  OBJ files within 5 % (the fitted scale between the two renderers cancels in the ratio);
- "Indirect Lighting" gathers the blocker's bounce, and without bounce surfaces it is black
  within 2/255 (after the denoise step);
- every source sub-mesh has its own material again after the run and after a run cancelled
  after its first tile or from the pass's progress window.

usage: kvtool_bake_light_check.py KVTOOL
"""
import os
import shutil
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lightscene  # noqa: E402
from bakecheck import BakeCheck  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BAKE = BakeCheck("kvbakelight", sys.argv[1], timeout=600)
check, path = BAKE.run.check, BAKE.path
BLENDER = shutil.which("blender")
SIZE = 64
TOWARDS_LIGHT = lightscene.TOWARDS_LIGHT
# The blocker is at height 0.3 over x 0.5..0.7, y 0.2..0.5: its shadow falls 0.3 towards -x.
SHADOW = (0.24, 0.36, 0.26, 0.44)
LIT = (0.02, 0.14, 0.04, 0.96)
BLOCKER_FOOTPRINT = (0.52, 0.68, 0.24, 0.46)


HIGH, LOW, BLOCKER, WHITE = lightscene.write_fixture(BAKE.run.tmp)


def scene(name, blocker):
    lines = lightscene.scene_lines(HIGH, LOW, BLOCKER if blocker else None, path(name + ".png"), SIZE)
    return BAKE.run.write(name + ".txt", "\n".join(lines) + "\n")


def bake(name, blocker, maps, extra, expect=0):
    return BAKE.kv(["run", scene(name, blocker), "--maps", maps, "--set", "bakeoff=0.1", "--material", "White=" + WHITE,
                    "--print-materials"] + extra, expect=expect)


def read(file):
    image = oiio.ImageInput.open(file)
    check(image is not None, "cannot read " + file)
    if image is None:
        return None
    pixels = np.asarray(image.read_image(oiio.FLOAT))[..., 0]
    image.close()
    return pixels


def linear(srgb):
    return np.where(srgb <= 0.04045, srgb / 12.92, ((srgb + 0.055) / 1.055) ** 2.4)


def region(image, box):
    """The texels of (x0, x1, y0, y1) in texture space (y up; images are stored top row first)."""
    x0, x1, y0, y1 = box
    return image[int((1 - y1) * SIZE):int((1 - y0) * SIZE), int(x0 * SIZE):int(x1 * SIZE)]


def check_materials(out, what):
    lines = [line for line in out.splitlines() if line.startswith("material ")]
    check(len(lines) == 2 and all(line.endswith(" White kept=1") for line in lines),
          "%s: the sources' own materials are back: %s" % (what, lines))


def check_diffuse():
    out, _ = bake("diffuse", True, "diffl", ["--set", "difflsmp=1024", "--set", "diffldeW=0", "--set", "difflexp=0.25",
                                             "--set", "ofmt=1"])
    check_materials(out, "diffuse run")
    ours = read(path("diffuse_diffuse.png"))
    if ours is None:
        return
    ours = linear(ours)
    lit, shadow = region(ours, LIT), region(ours, SHADOW)
    check(lit.mean() > 0.05 and lit.std() / lit.mean() < 0.02,
          "flat outside the shadow: mean %.4f, relative spread %.4f" % (lit.mean(), lit.std() / lit.mean()))
    check(shadow.mean() < 0.2 * lit.mean(), "darker in the shadow: %.4f against %.4f" % (shadow.mean(), lit.mean()))
    ratio = lit.mean() / shadow.mean()
    print("diffuse lighting: lit %.4f shadow %.4f ratio %.2f" % (lit.mean(), shadow.mean(), ratio))
    if not BLENDER:
        print("blender is not installed: the Cycles comparison was skipped")
        return
    raw = path("cycles_light.raw")
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", os.path.join(HERE, "cycles_light_bake.py"), "--",
                        HIGH, BLOCKER, raw, str(SIZE), "1024", ",".join("%r" % v for v in TOWARDS_LIGHT)],
                       capture_output=True, text=True, timeout=600)
    check(r.returncode == 0 and os.path.exists(raw), "blender: exit %d %s" % (r.returncode, r.stderr[-800:]))
    if r.returncode != 0 or not os.path.exists(raw):
        return
    cycles = np.fromfile(raw, dtype=np.float32).reshape(SIZE, SIZE)[::-1]
    reference = region(cycles, LIT).mean() / region(cycles, SHADOW).mean()
    print("cycles: lit %.4f shadow %.4f ratio %.2f" % (region(cycles, LIT).mean(), region(cycles, SHADOW).mean(),
                                                        reference))
    check(abs(ratio / reference - 1.0) < 0.05, "lit over shadow %.2f against Cycles' %.2f" % (ratio, reference))


def check_indirect():
    bake("bounce", True, "indl", ["--set", "indlsmp=256", "--set", "indldeW=0", "--set", "indlexp=0.25",
                                  "--set", "ofmt=1"])
    bounce = read(path("bounce_indirect.png"))
    if bounce is not None:
        under, far = linear(region(bounce, BLOCKER_FOOTPRINT)).mean(), linear(region(bounce, LIT)).mean()
        check(under > 0.005 and under > 4 * far, "the blocker's bounce: %.4f under it, %.4f far away" % (under, far))
    # The quad alone: nothing to bounce from, and the sky is dark.
    bake("alone", False, "indl", ["--set", "indlsmp=64"])
    alone = read(path("alone_indirect.png"))
    if alone is not None:
        check(alone.max() <= 2.0 / 255.0, "indirect lighting without bounce surfaces: max %.4f" % alone.max())


def check_cancel():
    out, _ = bake("cancel", True, "diffl", ["--set", "difflsmp=16", "--trace-limit", "32", "--cancel-after", "1"],
                  expect=1)
    check("bake=0" in out, "the cancelled bake reports bake=0: " + out[-300:])
    check_materials(out, "cancelled run")
    # The same from the pass's progress window, while its frames accumulate: nothing is written.
    out, _ = bake("cancelwin", True, "diffl", ["--set", "difflsmp=16", "--cancel-window"], expect=1)
    check("progress Baking Diffuse Lighting...\n" in out and "bake=0 files=0" in out and
          not os.path.exists(path("cancelwin_diffuse.png")), "the light pass cancelled from its window: " + out[-300:])
    check_materials(out, "run cancelled from the window")


check_diffuse()
check_indirect()
check_cancel()
if BAKE.run.failures:
    sys.exit(1)
print("ok")

#!/usr/bin/python3
"""The sky's prefiltered reflection and background against the per-fragment sums they replace:
kvtool render scene draws a unit sphere with the default material under the default sky, with
the sky behind it drawn three ways (ambient, blurred at the default amount, blurred wide), and
each frame is compared with the reference frame tests/data/renderer/sky_*.exr that the same
command rendered when the lit pass still summed the 24 cube reads of the GGX lobe per fragment
and the blurred background its 32 reads per pixel. Printed per frame: the mean and the 99th
percentile of the per-pixel relative difference (largest over the colour channels, relative to
the reference with a floor of 2 % of the reference's mean so that near-black pixels do not
divide by nothing); they must stay within 1 % and 3 %. A face of the filtered cubes made the
wrong way round would show as a seam far outside them.

usage: sky_prefilter_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402

KVTOOL = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = os.path.join(HERE, "..", "data", "renderer")
RUN = CheckRun("kvskyfilter")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 160


SPHERE = write("sphere.obj", uv_sphere_obj(None, 48, 96))
# The sky object's background: 3 ambient (its harmonics), 2 blurred by its blur amount.
FRAMES = [("sky_ambient", []), ("sky_blurred", ["set Sky mode 2"]),
          ("sky_blurred_wide", ["set Sky mode 2", "set Sky blur 0.2"])]


def render(name, lines):
    scene = write(name + ".txt", "\n".join(["new", "mesh S " + SPHERE] + lines) + "\n")
    out = os.path.join(TMP, name + ".exr")
    r = subprocess.run([KVTOOL, "render", "scene", scene, "-o", out, "--size", "%dx%d" % (SIZE, SIZE),
                        "--look-at", "0,0.4,2.8,0,0,0", "--validate"], capture_output=True, text=True)
    check(r.returncode == 0, "%s: exit %d\n%s" % (name, r.returncode, r.stderr[-2000:]))
    if r.returncode != 0:
        return None
    return np.asarray(oiio.ImageBuf(out).get_pixels(oiio.FLOAT))[..., :3]


for name, lines in FRAMES:
    after = render(name, lines)
    before = np.asarray(oiio.ImageBuf(os.path.join(REFERENCES, name + ".exr")).get_pixels(oiio.FLOAT))[..., :3]
    if after is None:
        continue
    check(np.isfinite(after).all(), "%s: finite" % name)
    floor = 0.02 * float(before.mean())
    relative = (np.abs(after - before) / np.maximum(before, floor)).max(axis=2)
    mean, p99 = float(relative.mean()), float(np.percentile(relative, 99))
    print("%s: relative difference to the per-fragment frame: mean %.3f %%, 99th percentile %.3f %%, max %.3f %%"
          % (name, 100 * mean, 100 * p99, 100 * float(relative.max())))
    check(mean <= 0.01 and p99 <= 0.03, "%s: within 1 %% (mean) and 3 %% (99th percentile): %.4f, %.4f"
          % (name, mean, p99))

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("sky prefilter check passed")

#!/usr/bin/python3
"""kvtool fx render: a Tri-Planar pattern steered by the project's tangent-space normal map lays
out on a mirrored copy (an object of scale (-1, 1, 1)) as on the same square mirrored in its
geometry. The square, turned 45 degrees about z, carries a constant map leaning the normal along
+u and +v; with the hand-over between planes hard and the map's normal in full, the lean picks the
plane the pattern is laid on, so a bitangent pointing the wrong way picks the other one. The
square of the map's own frame (scale 1) and the map-less square are the controls: the lean must
change the pattern, and the mirrored copy must differ from the unmirrored one as its mirror does.

usage: check_fx_mirrored_frame.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from pfm import read_pfm  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
RUN = CheckRun("kvmirrorframe")
TMP, check, write = RUN.tmp, RUN.check, RUN.write

# The square from -1 to 1 in x and y facing +z, u running with x; and that square mirrored in its
# geometry (x negated, wound to face +z still), each point keeping its texture coordinates.
PLAIN = write("plain.obj", "v -1 -1 0\nv 0 -1 0\nv 1 -1 0\nv -1 1 0\nv 0 1 0\nv 1 1 0\n"
              "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\nusemtl Q\n"
              "f 1/1/1 2/2/1 5/4/1 4/3/1\nf 2/1/1 3/2/1 6/4/1 5/3/1\n")
FLIPPED = write("flipped.obj", "v 1 -1 0\nv 0 -1 0\nv -1 -1 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\n"
                "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\nusemtl Q\n"
                "f 4/3/1 5/4/1 2/2/1 1/1/1\nf 5/3/1 6/4/1 3/2/1 2/1/1\n")
# (0.6, 0.6, 0.53) in the map's frame: on the turned square the lean lies along a world axis.
LEAN = os.path.join(TMP, "lean.png")
Image.new("RGB", (16, 16), (204, 204, 195)).save(LEAN)

EFFECTS = {
    "Checkered": ["layers P effect L CXRD", 'layers P param L "tile count" 8'],
    "Tiles": ["layers P effect L TILE"],
}


def render(name, obj, scale, effect, lean=True):
    """The effect's Albedo map over the square, one channel, rows top first; or None."""
    lines = ["mesh S %s" % obj, "set S scale %s" % scale, "set S rotation 0 0 45", "add PNTO P",
             "project P size 64 64", "project P link Q"] + (["project P input 2 %s" % LEAN] if lean else []) + \
            ["layers P layer L"] + EFFECTS[effect] + \
            ["layers P projection L Tri-Planar", "layers P field L triFade 0", "layers P field L triFnrm 1"]
    scene = write(name + ".kvs", "\n".join(lines) + "\n")
    out = os.path.join(TMP, name + ".pfm")
    r = subprocess.run([KVTOOL, "fx", "render", scene, "-o", out, "--channel", "2", "--validate"],
                       capture_output=True, text=True, env=dict(os.environ, HOME=TMP))
    check(r.returncode == 0 and "Validation" not in r.stderr,
          "%s: exit %d\n%s" % (name, r.returncode, r.stderr[-2000:]))
    return read_pfm(out)[..., 0] if r.returncode == 0 and os.path.exists(out) else None


for effect in EFFECTS:
    tag = effect.lower()
    plain = render(tag + "_plain", PLAIN, "1 1 1", effect)
    bare = render(tag + "_bare", PLAIN, "1 1 1", effect, lean=False)
    scaled = render(tag + "_scaled", PLAIN, "-1 1 1", effect)
    flipped = render(tag + "_flipped", FLIPPED, "1 1 1", effect)
    if any(image is None for image in (plain, bare, scaled, flipped)):
        continue
    # Tiles leave the Albedo near its grey: the differences are weighed against the pattern's span.
    span = float(np.ptp(plain))
    check(span > 1e-3, "%s: no pattern over the square (%.4f to %.4f)" % (effect, plain.min(), plain.max()))
    step = 0.2 * span
    check(np.mean(np.abs(plain - bare) > step) > 0.2, "%s: the map's lean does not move the pattern" % effect)
    check(np.mean(np.abs(flipped - plain) > step) > 0.2, "%s: the mirrored geometry lays the pattern as the "
          "unmirrored square does" % effect)
    differs = np.mean(np.abs(scaled - flipped) > step)
    check(differs == 0.0, "%s: on the copy of scale (-1, 1, 1) %.0f%% of the map differs from the square "
          "mirrored in its geometry" % (effect, 100 * differs))

if RUN.failures:
    print("%d failure(s)" % len(RUN.failures))
    sys.exit(1)
print("ok")

#!/usr/bin/python3
"""kvtool render scene: a tangent-space normal map on a mirrored surface shades as on the
unmirrored one. A square facing the camera carries a constant map that tilts the normal towards
+v (world +y) under the sky 1 + 0.8 y, so the tilt brightens it; the square is rendered as it
is, as a copy of scale (-1, 1, 1), and with the texture mirrored in u on its left half, by the
raster renderer and by the path tracer. Every frame must equal the unmirrored one, and all must
be brighter than the same square without the map. Then the texture baker bakes that tilt from a
high-poly plane leaning towards +y onto the square, plain, mirrored in u on its left half, and as
a pair of copies of scale (-1, 1, 1): every map must hold the plain one's tilt, and the square
rendered with its own map must shade as the plain one. Every render runs under the validation
layer.

usage: kvtool_mirrored_normalmap_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from pfm import read_pfm  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
RUN = CheckRun("kvmirrornm")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write

# The square from -1 to 1 in x and y at z = 0, as two halves meeting at x = 0 that each carry
# the texture's whole width: u runs with x on both ("plain") or against x on the left ("mirrored").
SQUARE = ("v -1 -1 0\nv 0 -1 0\nv 1 -1 0\nv -1 1 0\nv 0 1 0\nv 1 1 0\n"
          "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\nusemtl Q\n%s"
          "f 2/1/1 3/2/1 6/4/1 5/3/1\n")
PLAIN = write("plain.obj", SQUARE % "f 1/1/1 2/2/1 5/4/1 4/3/1\n")
MIRRORED = write("mirrored.obj", SQUARE % "f 1/2/1 2/1/1 5/3/1 4/4/1\n")

TILT = os.path.join(TMP, "tilt.png")
tilt = oiio.ImageBuf(oiio.ImageSpec(16, 16, 3, oiio.UINT8))
oiio.ImageBufAlgo.fill(tilt, (0.5, 0.9, 0.6))
tilt.write(TILT)
LAMBERT = "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n" \
          "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n"
MAPPED = write("mapped.mat", LAMBERT + "\n@Sub SRSurface = SRSurfaceNormalMap\n    Normal Map = @Tex file \"%s\" "
               "srgb 0 @EndTex\n@End\n" % TILT)
FLAT = write("flat.mat", LAMBERT)

SKY = os.path.join(TMP, "sky.pfm")
rows = np.cos(np.pi * (np.arange(128) + 0.5) / 128)
with open(SKY, "wb") as f:
    f.write(b"PF\n256 128\n-1.0\n")
    f.write(np.repeat(np.repeat((1.0 + 0.8 * rows)[::-1, None, None], 256, 1), 3, 2).astype("<f4").tobytes())

CAMERA = ["--look-at", "0,0,5,0,0,0", "--set", "projection=1", "--set", "orthoHeight=3"]
TRACE = ["--trace", "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "raysPerPixelLog2=4"]


def render(name, obj, scale, material, *args):
    """The green channel of the square's inner part rendered in the sky, or None."""
    scene = write(name + ".txt", "new\nset Scene uscene 2\nmesh S %s\nset S cullBackFaces 0\nset S scale %s\n"
                  "call importImage Sky %s\nset Sky mode 1\n" % (obj, scale, SKY))
    path = os.path.join(TMP, name + ".pfm")
    r = subprocess.run([KVTOOL, "render", "scene", scene, "-o", path, "--size", "32x32", "--validate",
                        "--material", "Q=" + material, *CAMERA, *args], capture_output=True, text=True)
    check(r.returncode == 0, "%s: exit %d\n%s" % (name, r.returncode, r.stderr[-2000:]))
    check("Validation" not in r.stderr, "%s: validation messages\n%s" % (name, r.stderr[-2000:]))
    # The square covers pixels 6 to 25 of the 3-unit frame; its inner part away from the seam.
    return read_pfm(path)[8:24, 8:24, 1] if r.returncode == 0 else None


for renderer, args, tolerance in (("raster", [], 0.01), ("traced", TRACE, 0.03)):
    plain = render(renderer + "_plain", PLAIN, "1 1 1", MAPPED, *args)
    flat = render(renderer + "_flat", PLAIN, "1 1 1", FLAT, *args)
    if plain is None or flat is None:
        continue
    check(plain.mean() > flat.mean() * 1.1, "%s: the map tilting towards +y does not brighten the square: %.3f "
          "against %.3f without it" % (renderer, plain.mean(), flat.mean()))
    for case, obj, scale in (("negative x scale", PLAIN, "-1 1 1"), ("u mirrored on the left half", MIRRORED, "1 1 1")):
        image = render("%s_%s" % (renderer, case.split()[0]), obj, scale, MAPPED, *args)
        if image is None:
            continue
        for half, columns in (("left", slice(0, 7)), ("right", slice(9, 16))):
            mean, expected = image[:, columns].mean(), plain[:, columns].mean()
            check(abs(mean / expected - 1.0) < tolerance, "%s, %s: the %s half shades %.3f where the unmirrored "
                  "square shades %.3f" % (renderer, case, half, mean, expected))

# ---- the same tilt baked from a high-poly surface and rendered with the map it gave
# The high plane z = 0.05 - 0.2 y over the square, its normal leaning towards +y.
lean = (0.0, 0.2, 1.0) / np.linalg.norm((0.0, 0.2, 1.0))
HIGH = write("high.obj", "v -1.5 -1.5 0.35\nv 1.5 -1.5 0.35\nv 1.5 1.5 -0.25\nv -1.5 1.5 -0.25\nvn %r %r %r\n"
             "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n" % tuple(lean))
GROUP = "Scene/Baker/Bake Group"


def bake(name, obj, scale):
    """Bakes the tangent-space map of the high plane onto obj, both objects of that scale; returns
    the map's path, or None."""
    scene = write(name + "_bake.txt", 'add BAKO Baker\ncall addGroup "Scene/Baker"\n'
                  'mesh HighMesh "%s" "%s/High"\nmesh LowMesh "%s" "%s/Low"\n'
                  'set "%s/High/HighMesh" scale %s\nset "%s/Low/LowMesh" scale %s\n'
                  'set "Scene/Baker" opath "%s"\nset "Scene/Baker" owidth 32\nset "Scene/Baker" oheight 32\n'
                  'set "%s/Low" bakeoff 0.5\n' % (HIGH, GROUP, obj, GROUP, GROUP, scale, GROUP, scale,
                                                   os.path.join(TMP, name + ".png"), GROUP))
    r = subprocess.run([KVTOOL, "bake", "run", scene, "--maps", "nrmtan", "--set", "ofmt=1", "--validate"],
                       capture_output=True, text=True, cwd=TMP, env=dict(os.environ, HOME=TMP))
    check(r.returncode == 0 and "Validation" not in r.stderr, "bake %s: exit %d\n%s" % (name, r.returncode,
                                                                                         r.stderr[-2000:]))
    path = os.path.join(TMP, name + "_normal.png")
    return path if r.returncode == 0 and os.path.exists(path) else None


baked = {}
for name, obj, scale in (("plain", PLAIN, "1 1 1"), ("negative", PLAIN, "-1 1 1"), ("mirrored", MIRRORED, "1 1 1")):
    path = bake("baked_" + name, obj, scale)
    if path is None:
        continue
    pixels = np.asarray(oiio.ImageBuf(path).get_pixels(oiio.FLOAT))[..., :3] * 2.0 - 1.0
    tilt = pixels[4:28, 4:28] / np.linalg.norm(pixels[4:28, 4:28], axis=-1, keepdims=True)
    check(np.abs(tilt - lean).max() < 0.01, "baked %s: the map's normal %s is not the high plane's lean %s" %
          (name, tilt[12, 12], lean))
    material = write("baked_%s.mat" % name, LAMBERT + "\n@Sub SRSurface = SRSurfaceNormalMap\n    Normal Map = @Tex file "
                     "\"%s\" srgb 0 @EndTex\n@End\n" % path)
    baked[name] = render("baked_%s_render" % name, obj, scale, material)
if all(baked.get(name) is not None for name in ("plain", "negative", "mirrored")):
    for name in ("negative", "mirrored"):
        for half, columns in (("left", slice(0, 7)), ("right", slice(9, 16))):
            mean, expected = baked[name][:, columns].mean(), baked["plain"][:, columns].mean()
            check(abs(mean / expected - 1.0) < 0.01, "baked %s, rendered: the %s half shades %.3f where the plain "
                  "square shades %.3f" % (name, half, mean, expected))

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

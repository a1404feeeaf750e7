#!/usr/bin/python3
"""kvtool render scene on scene scripts with lights, fog and sky at the ends of their ranges, judged
with numpy:

- spot lights past the frame's 32 shadow layers keep their cone: 33 spots that all point away
  from the plane leave it as without lights, and a spot pointing at it as the 33rd light lights
  the plane as the same spot does with a layer of its own (cone angles 30, 70 and 120 degrees,
  sharpness 1 to 10, and the ends 0 and 180);
- a spot of 0 degrees lights nothing, one of 180 degrees the whole plane below it, as an omni
  light in its place does (no square patch from a collapsed projection);
- fog lit by a spot light takes a maximum opacity past 0..1 as the nearest end, an illumination
  below 0 as 0 and a dispersion past 0..1 as the nearest end, and a spot cone past 180 degrees or
  below 0 as the lighting takes it;
- fog through an orthographic camera starts at the camera, whatever the size of the scene;
- the blurred sky behind the scene takes a negative blur as no blur;
- the scene's camera with its scale set to 0 on one axis shows the plane as the unscaled camera
  does (its view stays the inverse of a whole frame).

Scenes are white Lambertian planes in metres; frames are compared with each other, so the row
order of the picture does not matter.

usage: lighting_limits_check.py KVTOOL
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from pfm import read_pfm  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvlimits")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 64

PLANE = write("plane.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nvn 0 1 0\nusemtl Matte\n"
                           "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n")
MATTE = write("matte.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                           "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.8 0.8\n@End\n")
SCENE = ["new", "units scene 2", "mesh Plane %s" % PLANE]
# 32 spot lights above the plane pointing up: they light nothing and take every shadow layer.
AWAY = sum((["add LITO U%d" % i, "set U%d type 1" % i, "set U%d translation %d 3 %d" % (i, i % 5 - 2, i // 5 - 3),
             "set U%d rotation 90 0 0" % i, "set U%d brightness 40" % i] for i in range(32)), [])


def render(lines, name, look_at="0,6,5,0,0,0", settings=()):
    script = write(name + ".txt", "\n".join(lines) + "\n")
    out = os.path.join(TMP, name + ".pfm")
    matte = ["--material", "Matte=%s" % MATTE] if any(".obj" in line for line in lines) else []
    r = kvtoolserver.run([KVTOOL, "render", "scene", script, "-o", out, *matte,
                          "--size", "%dx%d" % (SIZE, SIZE), *(["--look-at", look_at] if look_at else []),
                          *sum((["--set", setting] for setting in settings), [])],
                         capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("kvtool render scene %s failed:\n%s%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    image = read_pfm(out, np.float64)
    check(np.isfinite(image).all(), "%s: every pixel finite" % name)
    return image


def spot(name, angle, sharpness, kind=1):
    return ["add LITO %s" % name, "set %s type %d" % (name, kind), "set %s spotAngle %r" % (name, angle),
            "set %s spotSharpness %r" % (name, sharpness), "set %s brightness 40" % name,
            "set %s translation 0.3 3 0.2" % name, "set %s rotation -80 10 0" % name, "set %s castShadows 0" % name]


unlit = render(SCENE, "unlit")
away = render(SCENE + AWAY + ["add LITO Last", "set Last type 1", "set Last translation 0 3 0",
                              "set Last rotation 90 0 0", "set Last brightness 40"], "away")
check(np.array_equal(away, unlit), "33 spots pointing away leave the plane unlit (largest change %.4f)"
      % np.abs(away - unlit).max())

for angle, sharpness in ((30, 1), (70, 4), (120, 10), (0, 4), (180, 4)):
    layered = render(SCENE + spot("D", angle, sharpness), "layered%d" % angle)
    late = render(SCENE + AWAY + spot("D", angle, sharpness), "late%d" % angle)
    diff = np.abs(late - layered)
    check(diff.mean() <= 1e-3 and diff.max() <= 0.1, "spot of %d degrees, sharpness %d, as the 33rd light: as with "
          "its own layer (mean difference %.5f, largest %.4f)" % (angle, sharpness, diff.mean(), diff.max()))
    if angle == 0:
        check(np.array_equal(layered, unlit), "a spot of 0 degrees lights nothing (largest change %.4f)"
              % np.abs(layered - unlit).max())
    if angle == 180:
        omni = render(SCENE + spot("D", angle, sharpness, kind=2), "omni")
        lit, lit_omni = (layered - unlit).max(axis=2) > 0.01, (omni - unlit).max(axis=2) > 0.01
        check(lit_omni.sum() > SIZE * SIZE // 2 and np.array_equal(lit, lit_omni),
              "a spot of 180 degrees lights the plane as an omni light does (%d and %d pixels lit)"
              % (lit.sum(), lit_omni.sum()))

# Fog lit by a spot light: a maximum opacity typed past 0..1 is taken as the nearest end, in the
# light's pass as in the sky's (5 gave a white frame, -3 took the light away).
FOG = spot("D", 70, 4) + ["add FOGO F", "set F type 2", "set F dist 10"]
foggy = {opacity: render(SCENE + FOG + ["set F opac %r" % opacity], "fog%r" % opacity) for opacity in (1, 5, 0, -3)}
for opacity, end in ((5, 1), (-3, 0)):
    check(np.array_equal(foggy[opacity], foggy[end]), "fog opacity %r as %r (largest difference %.4f)"
          % (opacity, end, np.abs(foggy[opacity] - foggy[end]).max()))

# The same fog with its illumination typed below 0 and its dispersion past 0..1: a negative
# "Ambient / Sky" or "Lights" lights the fog as 0 does (it took light away from the frame), and
# a dispersion of 5 or -2 scatters the sky as 1 or 0 does (the sky's light around the fog was
# scaled by 1 - 25).
for field, value, end in (("skyL", -3, 0), ("lightL", -3, 0), ("diff", 5, 1), ("diff", -2, 0)):
    typed, taken = (render(SCENE + FOG + ["set F opac 1", "set F %s %r" % (field, v)], "fog_%s%r" % (field, v))
                    for v in (value, end))
    check(np.array_equal(typed, taken), "fog %s %r as %r (largest difference %.4f)"
          % (field, value, end, np.abs(typed - taken).max()))

# Fog lit by a spot whose cone is typed past 180 degrees or below 0 lights the cone the lighting
# takes (the half-space of 180, or the cone of its size): 300 lit a 60-degree cone of fog and
# -200 one of 160 degrees.
coned = {angle: render(SCENE + spot("D", angle, 4) + ["add FOGO F", "set F type 2", "set F dist 10"],
                       "fogcone%r" % angle) for angle in (180, 300, -200)}
for angle in (300, -200):
    check(np.array_equal(coned[angle], coned[180]), "fog under a spot of %r degrees as under one of 180 (largest "
          "difference %.4f)" % (angle, np.abs(coned[angle] - coned[180]).max()))

# Fog through an orthographic camera is the camera's: its eye, pulled back to take in the scene,
# stands further back the larger the scene, and the fog was laid from there, so a mesh placed
# far out of view thickened the fog over the plane (to full opacity here).
ORTHO = ["projection=1", "orthoHeight=8"]
SKY_FOG = ["add FOGO F", "set F type 0", "set F dist 20", "set F opac 1", "set F lightL 0"]
clear = render(SCENE, "ortho_clear", settings=ORTHO)
fogged = render(SCENE + SKY_FOG, "ortho_fog", settings=ORTHO)
wider = render(SCENE + SKY_FOG + ["mesh Far %s" % PLANE, "set Far translation 400 0 0"], "ortho_fog_wide",
               settings=ORTHO)
check(np.abs(fogged - clear).max() > 0.05, "orthographic fog shows (largest difference %.4f)"
      % np.abs(fogged - clear).max())
check(np.abs(wider - fogged).max() < 1e-3, "a mesh out of view leaves the orthographic fog as it is (largest "
      "difference %.4f)" % np.abs(wider - fogged).max())

# The blurred sky behind nothing: a sky of vertical stripes seen at the horizon; a blur typed
# below 0 shows the sharp stripes, as a blur of 0 does (it read as a wide blur at an undefined
# level of the cube).
STRIPES = os.path.join(TMP, "stripes.pfm")
with open(STRIPES, "wb") as f:
    stripes = 0.1 + 0.8 * (np.arange(256) // 16 % 2)
    f.write(b"PF\n256 128\n-1.0\n" + np.repeat(np.tile(stripes, (128, 1))[..., None], 3, axis=2).astype("<f4").tobytes())
skies = {blur: render(["new", "call importImage Sky %s" % STRIPES, "set Sky mode 2", "set Sky blur %r" % blur],
                      "sky%r" % blur, look_at="0,0,0,1,0,0.2") for blur in (0, -1, 0.05)}
check(np.array_equal(skies[-1], skies[0]), "a sky blur of -1 as 0 (largest difference %.4f)"
      % np.abs(skies[-1] - skies[0]).max())
check(skies[0.05].std() < 0.95 * skies[0].std(), "a sky blur of 0.05 blurs (spread %.4f against %.4f)"
      % (skies[0.05].std(), skies[0].std()))

# The scene's own camera above the lit plane, its scale collapsed on one axis (as a key of 0 leaves
# it): the view looked along the uninverted camera matrix and showed a black frame.
CAMERA = ['set "Main Camera" translation 0 6 5', 'set "Main Camera" rotation -50 0 0']
LAMP = spot("D", 120, 4, kind=2)
whole = render(SCENE + LAMP + CAMERA, "camera", look_at=None)
check(whole.mean() > 0.1, "the scene camera sees the lit plane (mean %.4f)" % whole.mean())
for scale in ("0 1 1", "1 1 0"):
    flat = render(SCENE + LAMP + CAMERA + ['set "Main Camera" scale %s' % scale], "camera_" + scale[::2], look_at=None)
    check(np.array_equal(flat, whole), "a camera scaled %s shows what the unscaled camera shows (largest difference "
          "%.4f)" % (scale, np.abs(flat - whole).max()))

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("lights checks passed")

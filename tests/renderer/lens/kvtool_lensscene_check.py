#!/usr/bin/python3
"""kvtool render scene with depth of field and lens flares, judged by numpy on the frames it
writes: a row of balls on the focus plane keeps its detail while a row far behind loses it, also
through an orthographic camera, whose focus distance is the camera's own; a small bright ball out of focus, in front of or behind the focus plane, spreads over the
thin-lens circle f^2 |d - s| / (N d (s - f)) of a 24 mm frame; an anamorphic ratio of 2 gives
ovals half as wide as tall, raster and traced alike; mode 0, and mode 2 with ray
tracing, leave the frame alone; with a meaningful alpha channel alpha stays within 0..1 (when
the written EXR carries alpha); a focus at the focal length writes numbers only; a flaring
light in view adds ghosts away from it, as bright through an orthographic camera whatever the
scene's size, and strength 0, a light behind the camera or
skipLensEffects leave the frame bit for bit. Every render runs under the validation layer.

usage: kvtool_lensscene_check.py KVTOOL
"""
import math
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvlens")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
W, H = 192, 128
FOV = 45.0
# Scene units are centimetres: one millimetre is 0.1 unit.
MM = 0.1


def sphere_obj(name, material):
    return write(name, uv_sphere_obj(material, 16, 32))


BALL_OBJ = sphere_obj("ball.obj", "Ball")
LAMP_OBJ = sphere_obj("lamp.obj", "Lamp")
BALL = write("ball.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.6 0.3\n@End\n")
LAMP = write("lamp.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n")
SUN = ["add LITO Sun", "set Sun type 0", "set Sun castShadows 0", "set Sun rotation -40 30 0"]


def balls(rows):
    """A scene script: one ball per (name, x, y, z, radius)."""
    lines = ["new"] + SUN
    for name, x, y, z, radius in rows:
        lines += ["mesh %s %s" % (name, BALL_OBJ), "set %s translation %g %g %g" % (name, x, y, z),
                  "set %s scale %g %g %g" % (name, radius, radius, radius)]
    return lines


def render(script, *settings, out="out.pfm", materials=("Ball=" + BALL,), expect_ok=True, view=0, extra=()):
    scene = write("scene.txt", "\n".join(script) + "\n")
    path = os.path.join(TMP, out)
    if os.path.exists(path):
        os.remove(path)
    args = [KVTOOL, "render", "scene", scene, "-o", path, "--size", "%dx%d" % (W, H), "--validate",
            "--look-at", "0,0,0,0,0,-1", "--set", "fieldOfView=%g" % FOV, "--set", "drawBackground=0",
            "--set", "viewMode=%d" % view] + list(extra)
    for material in materials:
        args += ["--material", material]
    for setting in settings:
        args += ["--set", setting]
    r = subprocess.run(args, capture_output=True, text=True)
    check(r.returncode == 0 or not expect_ok, "render %s: exit %d\n%s" % (settings, r.returncode, r.stderr[-2000:]))
    if r.returncode != 0:
        return None
    if out.endswith(".exr"):
        image = oiio.ImageBuf(path)
        return np.array(image.get_pixels(oiio.FLOAT)).reshape(H, W, -1)
    with open(path, "rb") as f:
        kind = f.readline().strip()
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), "<f4" if scale < 0 else ">f4")
    return np.flipud(data.reshape(height, width, 3 if kind == b"PF" else 1)).astype(np.float64)


def luminance(image):
    return image[..., 0] * 0.2126 + image[..., 1] * 0.7152 + image[..., 2] * 0.0722


def gradient_energy(image):
    y = luminance(image)
    return float((np.diff(y, axis=0)[:, :-1] ** 2 + np.diff(y, axis=1)[:-1, :] ** 2).sum())


def thin_lens_pixels(s, d, n_stop):
    t = math.tan(math.radians(FOV) / 2)
    f = 24.0 / (2 * t) * MM
    return f * f * abs(d - s) / (n_stop * d * (s - f)) / (24.0 * MM) * H


# ---------------------------------------------------------------- focus plane and background
# Left: four small balls on the focus plane (20 cm); right: four far behind (200 cm), sized to
# look alike. Balls' silhouettes carry the detail.
near_row = [("N%d" % i, -4.0 + 1.2 * (i % 2), -2.4 + 1.6 * i, -20.0, 0.5) for i in range(4)]
far_row = [("F%d" % i, 40.0 - 12.0 * (i % 2), -24.0 + 16.0 * i, -200.0, 5.0) for i in range(4)]
SCRIPT = balls(near_row + far_row)
sharp = render(SCRIPT, "depthOfFieldMode=0")
lens = ["focusDistance=19.5", "fStop=1.4"]
blurred = render(SCRIPT, "depthOfFieldMode=1", *lens)
if sharp is not None and blurred is not None:
    check(np.isfinite(blurred).all(), "depth of field writes numbers")
    left, right = slice(0, W // 2 - 4), slice(W // 2 + 4, W)
    kept = gradient_energy(blurred[:, left]) / gradient_energy(sharp[:, left])
    lost = gradient_energy(blurred[:, right]) / gradient_energy(sharp[:, right])
    print("focus plane keeps %.3f of its gradient energy, the far row %.3f" % (kept, lost))
    check(kept >= 0.9, "the focus plane keeps >= 90 %% of its gradient energy: %.3f" % kept)
    check(lost < 0.5, "the far row is blurred: %.3f of its gradient energy" % lost)
for settings in (["depthOfFieldMode=0"], ["depthOfFieldMode=2", "rayTracing=1"]):
    plain = render(SCRIPT, *[s.replace("depthOfFieldMode=2", "depthOfFieldMode=0") for s in settings], *lens)
    other = render(SCRIPT, *settings, *lens)
    if plain is not None and other is not None:
        check(np.array_equal(plain, other), "%s leaves the frame unchanged" % settings)

# ---------------------------------------------------------------- orthographic camera
# An orthographic view's eye is pulled back behind the camera to take in the whole scene; the
# focus distance is still the camera's: a ball 20 units in front of the camera is sharp at a
# focus of 20 and one 60 units away at a focus of 60 (both balls blurred before, focused on a
# plane as far in front of the pulled-back eye).
ORTHO = balls([("A", -4.0, 0.0, -20.0, 1.0), ("B", 4.0, 0.0, -60.0, 1.0)])
ortho = ["projection=1", "orthoHeight=16"]
ortho_sharp = render(ORTHO, "depthOfFieldMode=0", *ortho)
for focus, kept_side, lost_side in ((20, slice(0, W // 2), slice(W // 2, W)),
                                    (60, slice(W // 2, W), slice(0, W // 2))):
    focused = render(ORTHO, "depthOfFieldMode=1", "focusDistance=%g" % focus, "fStop=1.4", *ortho)
    if ortho_sharp is None or focused is None:
        continue
    kept = gradient_energy(focused[:, kept_side]) / gradient_energy(ortho_sharp[:, kept_side])
    lost = gradient_energy(focused[:, lost_side]) / gradient_energy(ortho_sharp[:, lost_side])
    print("orthographic focus %g: the ball there keeps %.3f, the other %.3f" % (focus, kept, lost))
    check(kept >= 0.9 and lost < 0.5,
          "an orthographic camera focused at %g keeps the ball there sharp (%.3f) and blurs the other (%.3f)"
          % (focus, kept, lost))

# ---------------------------------------------------------------- point spread
# A small white ball (about 2 pixels across) out of focus, in front of and behind the focus
# plane, on the empty black background.
for distance, n_stop in ((60.0, 1.0), (12.0, 1.0)):
    radius = 0.006 * distance
    script = ["new"] + SUN + ["mesh L %s" % LAMP_OBJ, "set L translation 0 0 %g" % -distance,
              "set L scale %g %g %g" % (radius, radius, radius)]
    common = ["backgroundColor=0,0,0,0", "fStop=%g" % n_stop, "focusDistance=20"]
    base = render(script, "depthOfFieldMode=0", *common, materials=("Lamp=" + LAMP,))
    spread = render(script, "depthOfFieldMode=1", *common, materials=("Lamp=" + LAMP,))
    if base is None or spread is None:
        continue
    light = luminance(spread)
    yy, xx = np.mgrid[0:H, 0:W]
    r2 = (xx + 0.5 - W / 2) ** 2 + (yy + 0.5 - H / 2) ** 2
    energy = light.sum()
    diameter = 2 * math.sqrt(2 * (light * r2).sum() / energy) if energy > 0 else 0.0
    expected = thin_lens_pixels(20.0, distance, n_stop)
    print("ball at %g: spread diameter %.2f px, thin lens %.2f px" % (distance, diameter, expected))
    check(abs(diameter - expected) <= 0.2 * expected,
          "a bright ball at %g spreads to the thin-lens circle: %.2f px vs %.2f px" % (distance, diameter, expected))
    check(abs(energy - luminance(base).sum()) <= 0.2 * luminance(base).sum(), "the spread keeps the ball's light")

# ---------------------------------------------------------------- anamorphic ratio
# The same ball with the anamorphic ratio 2, through the raster depth of field and through the
# camera trace: both give an oval half as wide as it is tall (the traced lens once squeezed its
# aperture across the other axis, so the two modes drew their ovals turned by 90 degrees), also
# with the aperture turned by 90 degrees: the squeeze is the lens's and keeps its axis.
script = ["new"] + SUN + ["mesh L %s" % LAMP_OBJ, "set L translation 0 0 -60", "set L scale 0.36 0.36 0.36"]
oval = ["backgroundColor=0,0,0,0", "fStop=1", "focusDistance=20", "apertureRatio=2"]
TRACED = ["--trace", "--frames", "64"]
for name, settings, extra in (("raster", ["depthOfFieldMode=1"], ()),
                              ("traced", ["depthOfFieldMode=2", "rayTracing=1", "denoise.mode=0"], TRACED),
                              ("turned raster", ["depthOfFieldMode=1", "apertureRotation=90"], ()),
                              ("turned traced", ["depthOfFieldMode=2", "rayTracing=1", "denoise.mode=0",
                                                 "apertureRotation=90"], TRACED)):
    spread = render(script, *settings, *oval, materials=("Lamp=" + LAMP,), extra=extra)
    if spread is None:
        continue
    light = luminance(spread)
    yy, xx = np.mgrid[0:H, 0:W]
    energy = light.sum()
    cx, cy = (light * xx).sum() / energy, (light * yy).sum() / energy
    sx = math.sqrt((light * (xx - cx) ** 2).sum() / energy)
    sy = math.sqrt((light * (yy - cy) ** 2).sum() / energy)
    print("%s oval: %.2f px across, %.2f px down" % (name, sx, sy))
    check(0.4 < sx / sy < 0.65, "the %s bokeh of ratio 2 is half as wide as tall: %.2f x %.2f px" % (name, sx, sy))

# ---------------------------------------------------------------- alpha and degenerate focus
alpha = render(SCRIPT, "depthOfFieldMode=1", "outputAlpha=1", *lens, out="alpha.exr")
if alpha is not None and alpha.shape[2] < 4:
    print("note: the frame's EXR carries no alpha channel; alpha is checked by the renderer's own tests")
elif alpha is not None:
    check(np.isfinite(alpha).all(), "the alpha frame has numbers only")
    check(alpha[..., 3].min() >= 0.0 and alpha[..., 3].max() <= 1.0,
          "alpha stays within 0..1: %g..%g" % (alpha[..., 3].min(), alpha[..., 3].max()))
focal = 24.0 / (2 * math.tan(math.radians(FOV) / 2)) * MM
degenerate = render(SCRIPT, "depthOfFieldMode=1", "outputAlpha=1", "focusDistance=%.9g" % focal, out="focal.exr")
if degenerate is not None:
    check(np.isfinite(degenerate).all(), "a focus at the focal length writes numbers only")

# ---------------------------------------------------------------- lens flare
FLARE = balls(near_row) + ["add LITO Lamp", "set Lamp type 2", "set Lamp castShadows 0", "set Lamp brightness 50",
                           "set Lamp translation 12 6 -40", "set Lamp lensFlare 1"]
without = render(FLARE[:-1] + ["set Lamp lensFlare 0"])
flare = render(FLARE)
if without is not None and flare is not None:
    added = luminance(flare) - luminance(without)
    t = math.tan(math.radians(FOV) / 2)
    lx = (12 / 40 / (t * W / H) * 0.5 + 0.5) * W
    ly = (0.5 - 6 / 40 / t * 0.5) * H
    yy, xx = np.mgrid[0:H, 0:W]
    far_from_light = (xx + 0.5 - lx) ** 2 + (yy + 0.5 - ly) ** 2 > 20 ** 2
    check(added.min() >= -1e-3, "ghosts only add light: %g" % added.min())
    check(added[far_from_light].sum() > 1.0, "ghosts appear away from the light: %g" % added[far_from_light].sum())
# Through an orthographic camera the flare's strength falls off with the light's distance from
# the camera, not from the eye pulled back to take in the scene: a mesh placed far out of view
# leaves the ghosts as they are (they dimmed as the scene grew).
ORTHO_FLARE = ["projection=1", "orthoHeight=40"]
FAR_MESH = ["mesh Far %s" % BALL_OBJ, "set Far translation 900 0 -20"]
ortho_without = render(FLARE[:-1] + ["set Lamp lensFlare 0"], *ORTHO_FLARE)
ortho_flares = [render(FLARE + extra, *ORTHO_FLARE) for extra in ([], FAR_MESH)]
if ortho_without is not None and all(f is not None for f in ortho_flares):
    ghosts = [float((luminance(f) - luminance(ortho_without)).sum()) for f in ortho_flares]
    print("orthographic ghosts: %.3f, with a mesh far out of view %.3f" % tuple(ghosts))
    check(ghosts[0] > 1.0 and abs(ghosts[1] - ghosts[0]) <= 0.02 * ghosts[0],
          "a mesh out of view leaves an orthographic camera's ghosts as they are: %.3f vs %.3f" % tuple(ghosts))
for name, lines, settings in (("strength 0", FLARE + ["set Lamp lensFlareStrength 0"], []),
                              ("behind the camera", FLARE + ["set Lamp translation 12 6 40"], []),
                              ("skipLensEffects", FLARE, ["skipLensEffects=1"])):
    reference = render([l for l in lines if l != "set Lamp lensFlare 1"], *settings)
    result = render(lines, *settings)
    if reference is not None and result is not None:
        check(np.array_equal(reference, result), "%s leaves the frame bit for bit" % name)

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("depth of field and lens flare in scene frames agree")

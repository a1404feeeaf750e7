#!/usr/bin/python3
"""kvtool render scene on a sphere scene script, judged by numpy on the images it writes and by
the check's own sums: what the occlusion, wireframe and component views draw (each material value
of a ball with known values, incidence, gray, normals in three spaces, depth and position in
three normalisations); the lighting
components the direct, diffuse and specular views keep, the indirect views' light of a ball on
a floor and the complete views as direct plus indirect; the frame backing
description per view mode and switch; the accumulation's samples and jitters against this
check's own Halton points and Blackman-Harris table; identical runs (the indirect views too); the
profiler zones with their nesting; the frame times of --timed; the frame backing that cannot be
made; ray tracing without a tracer; the local effects and motion blur leaving the background alone; the clip
planes fitted for the projection --set leaves, an explicit nearPlane or farPlane winning. Every
render runs under the validation layer.

usage: kvtool_renderscene_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402
from pfm import read_pfm  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvscene")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 96


def sphere_obj(rings=24, segments=48, name="sphere.obj"):
    return write(name, uv_sphere_obj("Ball", rings, segments))


SPHERE = sphere_obj()
BALL = write("ball.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.2 0.5 0.8\n@End\n")


def scene_script(name, obj):
    return write(name, "\n".join(["new", "mesh S " + obj, "add LITO Sun", "set Sun type 0", "set Sun castShadows 0",
                                  "set Sun rotation -40 30 0"]) + "\n")


SCENE = scene_script("scene.txt", SPHERE)
# A coarse sphere whose wireframe leaves most of the disc empty.
COARSE = scene_script("coarse.txt", sphere_obj(8, 16, "coarse.obj"))
CAMERA = ["--look-at", "0,0,5,0,0,0", "--set", "projection=1", "--set", "orthoHeight=3"]


def run(*args, expect=0, out="out.pfm", size=SIZE, scene=None, material=BALL):
    path = os.path.join(TMP, out)
    if os.path.exists(path):
        os.remove(path)
    r = kvtoolserver.run([KVTOOL, "render", "scene", scene or SCENE, "-o", path, "--size", "%dx%d" % (size, size), "--validate",
                        "--material", "Ball=" + material, *CAMERA, *map(str, args)], capture_output=True, text=True)
    check(r.returncode == expect, "render %s: exit %d\n%s" % (" ".join(map(str, args)), r.returncode, r.stderr[-2000:]))
    return r, path


def fields(line):
    return dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)


def lines_of(result, word):
    return [line for line in result.stdout.splitlines() if line.split(" ", 1)[0] == word or line.startswith(word + "=")]


def image(*args, **kwargs):
    r, path = run(*args, **kwargs)
    return read_pfm(path) if r.returncode == 0 else None


# ---------------------------------------------------------------- view modes
albedo = image("--set", "viewMode=12")
# The sphere covers a disc of radius 1 in a 3-unit-high view: pi/9 of the frame.
yy, xx = np.mgrid[0:SIZE, 0:SIZE]
cx = (xx + 0.5) / SIZE * 3 - 1.5
cy = 1.5 - (yy + 0.5) / SIZE * 3
inner = cx * cx + cy * cy < 0.85 ** 2
outer = cx * cx + cy * cy > 1.1 ** 2
if albedo is not None:
    check(np.abs(albedo[inner] - np.array([0.2, 0.5, 0.8])).max() < 0.015,
          "albedo view shows (0.2, 0.5, 0.8) inside: %s" % albedo[inner].mean(axis=0))
    check(np.all(albedo[outer] == 0), "albedo view clears to 0 outside")
# Every component view of a ball with known values shows its own value: albedo (0.2, 0.5, 0.8),
# metalness 0.3 (so albedo x 0.7 and reflectivity 0.04 x 0.7 + 0.3 x albedo), roughness 0.3,
# glow 0.3 0.6 0.9 at intensity 2, a cutout's alpha 0.6; the incidence view is the normal's
# cosine to the eye, sqrt(1 - r^2) on a sphere seen head on. None of them is the shaded ball.
VALUES = write("values.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                             "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.2 0.5 0.8\n@End\n\n"
                             "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 0.3\n@End\n\n"
                             "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.3\n@End\n\n"
                             "@Sub SREmissive = SREmissiveMap\n    Glow = 0.3 0.6 0.9\n    Intensity = 2\n@End\n\n"
                             "@Sub SRTransparency = SRTransparencyAlphaTest\n    Use Albedo Alpha = 0\n"
                             "    Alpha = 0.6\n    Threshold = 0.5\n@End\n")
albedo_values = np.array([0.2, 0.5, 0.8])
incidence = np.sqrt(np.clip(1.0 - cx * cx - cy * cy, 0.0, 1.0))[inner][:, None].repeat(3, axis=1)
for mode, name, expected, tolerance in [
        (5, "Alpha Mask", 1.0, 0.0),
        (7, "Incidence", incidence, 0.03),
        (12, "Albedo", 0.7 * albedo_values, 0.015),
        # The main buffer's small floats hold 1.2 and 1.8 to 1/32 of a step of 1.
        (13, "Emissive", np.array([0.6, 1.2, 1.8]), 0.04),
        (14, "Gloss", 0.7, 0.015),
        (15, "Metalness", 0.3, 0.015),
        (16, "Reflectivity", 0.7 * 0.04 + 0.3 * albedo_values, 0.015),
        (17, "Roughness", 0.3, 0.015),
        (18, "Transparency", 0.6, 0.015)]:
    v = image("--set", "viewMode=%d" % mode, material=VALUES)
    if v is None:
        continue
    off = np.abs(v[inner] - expected).max()
    check(off <= tolerance, "%s view shows the ball's value: off by %.4f, mean %s" % (name, off, v[inner].mean(axis=0)))
    check(np.all(v[outer] == 0), "%s view clears to 0 outside" % name)
# The ID views colour the ball, the scene's first and only item, in one colour that is not the
# black they clear to outside.
for mode, name in ((10, "Material ID"), (11, "Object ID")):
    v = image("--set", "viewMode=%d" % mode)
    if v is None:
        continue
    check(v[inner].max(axis=1).min() > 0 and np.all(v[inner] == v[inner][0]) and np.all(v[outer] == 0),
          "%s view: the ball from %s to %s, outside up to %s"
          % (name, v[inner].min(axis=0), v[inner].max(axis=0), v[outer].max(axis=0)))
# Gray lights a neutral grey surface under the sky whatever its albedo: the blue ball and a red
# one look alike, and neither is the normals view.
RED = write("red.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                       "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.9 0.1 0.1\n@End\n")
gray, gray_red = image("--set", "viewMode=2"), image("--set", "viewMode=2", material=RED)
if gray is not None and gray_red is not None:
    check(np.abs(gray[inner] - gray_red[inner]).max() < 1e-4, "Gray view ignores the albedo: off by %.4f" %
          np.abs(gray[inner] - gray_red[inner]).max())
    check(gray[inner].min() > 0.01, "Gray view lights the whole ball: %.4f" % gray[inner].min())
    spread = (gray[inner].max(axis=1) - gray[inner].min(axis=1)).max()
    normals = image("--set", "viewMode=8")
    check(normals is None or np.abs(gray[inner] - normals[inner]).max() > 0.1, "Gray view is not the normals view")
    print("gray view: mean %s, channel spread %.4f" % (gray[inner].mean(axis=0), spread))
# Untextured lights the same grey surface with the mesh's own normals: a tilted normal map and a
# rough surface, which the Gray view shows, leave it as it is on the plain ball, lit all over.
TILTED = os.path.join(TMP, "tilted.png")
tilted_map = oiio.ImageBuf(oiio.ImageSpec(8, 8, 3, oiio.UINT8))
oiio.ImageBufAlgo.fill(tilted_map, (0.9, 0.5, 0.6))
tilted_map.write(TILTED)
BUMPED = write("bumped.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                             "@Sub SRSurface = SRSurfaceNormalMap\n    Normal Map = @Tex file \"%s\" srgb 0 @EndTex\n@End\n\n"
                             "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.9\n@End\n\n"
                             "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.9 0.1 0.1\n@End\n" % TILTED)
untextured, untextured_bumped = image("--set", "viewMode=3"), image("--set", "viewMode=3", material=BUMPED)
gray_bumped = image("--set", "viewMode=2", material=BUMPED)
if all(v is not None for v in (gray, untextured, untextured_bumped, gray_bumped)):
    check(untextured[inner].min() > 0.01, "Untextured view lights the whole ball: %.4f" % untextured[inner].min())
    check(np.abs(untextured[inner] - untextured_bumped[inner]).max() < 1e-3,
          "Untextured view shows the material's maps: off by %.4f" %
          np.abs(untextured[inner] - untextured_bumped[inner]).max())
    check(np.abs(gray_bumped[inner] - gray[inner]).max() > 0.02, "the tilted normal map does not show in the Gray view")
    check(np.all(untextured[outer] == gray[outer]), "Untextured view draws another background than the Gray view")
# The normals view in its three spaces. On the ball turned a quarter about y the object's normal
# facing the eye is its -x axis and the camera's is +z (the X flip mirrors the red channel); on a
# UV-mapped quad turned 45 degrees about y the tangent-space normal is +z while the camera sees
# (0.71, 0, 0.71).
TURNED = write("turned.txt", open(SCENE).read() + "set S rotation 0 90 0\n")
QUAD = write("quad.obj", "v -0.8 -0.8 0\nv 0.8 -0.8 0\nv 0.8 0.8 0\nv -0.8 0.8 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                         "vt 0 1\nvn 0 0 1\nusemtl Ball\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
TILTED = write("tilted.txt", open(scene_script("quad.txt", QUAD)).read() + "set S rotation 0 45 0\n")
centre = (cx * cx + cy * cy) < 0.08 ** 2
on_quad = (np.abs(cx) < 0.4) & (np.abs(cy) < 0.6)
for space, flip, expected, scene, where in [(0, 0, [0.0, 0.5, 0.5], TURNED, centre),
                                            (0, 1, [1.0, 0.5, 0.5], TURNED, centre),
                                            (2, 0, [0.5, 0.5, 1.0], TURNED, centre),
                                            (1, 0, [0.5, 0.5, 1.0], TILTED, on_quad),
                                            (2, 0, [0.854, 0.5, 0.854], TILTED, on_quad)]:
    v = image("--set", "viewMode=8", "--set", "componentView.normalSpace=%d" % space, "--set",
              "componentView.normalFlip=%d,0,0" % flip, scene=scene)
    if v is not None:
        off = np.abs(v[where] - np.array(expected)).max()
        check(off < 0.05, "normals view, space %d, flip x %d: off by %.3f, mean %s" % (space, flip, off,
                                                                                      v[where].mean(axis=0)))
# Depth and position in their three normalisations (no dither): the ball's box is -1..1, its
# bounding sphere's radius sqrt(3); unnormalised depth is the distance in scene units from the
# orthographic camera's own plane (where its clip planes were fitted): z plus a constant.
z = np.sqrt(np.clip(1.0 - cx * cx - cy * cy, 0.0, 1.0))
R3 = np.sqrt(3.0)
for mode, norm, expected in [(6, 0, (R3 - z) / (2 * R3)), (6, 1, (1 - z) / 2), (6, 2, None),
                             (9, 0, np.stack([(cx + R3) / (2 * R3), (cy + R3) / (2 * R3), (z + R3) / (2 * R3)], -1)),
                             (9, 1, np.stack([(cx + 1) / 2, (cy + 1) / 2, (z + 1) / 2], -1))]:
    option = "depth" if mode == 6 else "position"
    v = image("--set", "viewMode=%d" % mode, "--set", "componentView.%sNormalization=%d" % (option, norm),
              "--set", "componentView.%sDither=0" % option)
    if v is not None and expected is None:
        plane = v[inner][:, 0] + z[inner]
        check(plane.min() > 0.5 and plane.max() - plane.min() < 0.08, "depth view in scene units: distance + z "
              "from %.3f to %.3f" % (plane.min(), plane.max()))
    elif v is not None:
        want = expected[inner] if expected.ndim == 3 else expected[inner][:, None]
        # The main buffer's small floats keep 5 to 6 bits of mantissa: 1/32 of the value.
        off = (np.abs(v[inner] - want) / np.maximum(np.abs(want), 1.0)).max()
        check(off < 0.04, "%s view, normalisation %d: off by %.3f, mean %s" % (option, norm, off, v[inner].mean(axis=0)))
# The depth and position views' dither (on by default) moves a value by at most half an 8-bit
# step, and moves some.
for mode, option in [(6, "depth"), (9, "position")]:
    plain = image("--set", "viewMode=%d" % mode, "--set", "componentView.%sDither=0" % option)
    dithered = image("--set", "viewMode=%d" % mode)
    if plain is not None and dithered is not None:
        moved = np.abs(dithered[inner] - plain[inner])
        check(moved.max() < 0.5 / 255 + 1 / 64 and moved.max() > 0, "%s view dither moves values by up to %.4f" %
              (option, moved.max()))
occlusion = image("--set", "viewMode=19")
if occlusion is not None:
    check(np.all(occlusion == 1.0), "occlusion view without ray tracing is white: %s" % np.unique(occlusion)[:5])
lines = image("--set", "viewMode=4", scene=COARSE, size=2 * SIZE)
if lines is not None:
    yy, xx = np.mgrid[0:2 * SIZE, 0:2 * SIZE]
    cx = (xx + 0.5) / (2 * SIZE) * 3 - 1.5
    cy = 1.5 - (yy + 0.5) / (2 * SIZE) * 3
    inner, outer = cx * cx + cy * cy < 0.85 ** 2, cx * cx + cy * cy > 1.1 ** 2
    drawn = np.any(lines > 0, axis=2)
    check(np.all(lines[outer] == 0), "wireframe view: nothing outside the sphere")
    check(drawn[inner].any() and drawn[inner].mean() < 0.6, "wireframe view draws lines, not surfaces: %.3f" %
          drawn[inner].mean())
    # Lines carry the wireframe colour (0.7 grey) blended by its alpha 0.5 over black, once or
    # more where front and back edges cross.
    grey = lines[drawn]
    check(np.abs(grey - grey[:, :1]).max() < 0.02 and abs(grey.min() - 0.35) < 0.02 and grey.max() < 0.7,
          "wireframe lines: %s" % np.unique(grey)[:8])

yy, xx = np.mgrid[0:SIZE, 0:SIZE]
cx = (xx + 0.5) / SIZE * 3 - 1.5
cy = 1.5 - (yy + 0.5) / SIZE * 3
inner, outer = cx * cx + cy * cy < 0.85 ** 2, cx * cx + cy * cy > 1.1 ** 2

# ---------------------------------------------------------------- lighting component views
# A glossy blue ball under the sun. With their "Albedo" switches off (the default) the diffuse
# views light a white surface; the diffuse-only view has no highlight, the specular-only view
# nothing but the highlight and the sky's reflection, and the two add up to the direct view.
def glossy_mat(name, color):
    return write(name, "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.3\n@End\n\n"
                       "@Sub SRAlbedo = SRAlbedoMap\n    Color = %s\n@End\n\n"
                       "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                       "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 0\n@End\n\n"
                       "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n" % color)


GLOSSY = glossy_mat("glossy.mat", "0.2 0.5 0.8")
views = {m: image("--set", "viewMode=%d" % m, material=GLOSSY, out="lc%d.pfm" % m) for m in (0, 20, 22, 23, 26)}
if all(v is not None for v in views.values()):
    full, spec = views[0][inner], views[26][inner]
    peak = np.argmax(spec.sum(axis=1))
    dim = spec.sum(axis=1) < 0.05 * spec.sum(axis=1).max()
    check(np.all(full[dim][:, 2] > 3.0 * full[dim][:, 0]), "the full view shows the blue albedo")
    for mode, white in ((20, True), (22, True), (23, True), (26, False)):
        v = views[mode][inner]
        check(np.all(np.isfinite(v)) and v.min() >= 0, "view %d: finite, not negative" % mode)
        # Blue albedo makes the full view's diffuse light blue; white albedo keeps it grey.
        blue = v[dim][:, 2] / (v[dim][:, 0] + 0.01)
        check(blue.max() < 2.0 if white else v[dim].mean() < 0.05 * full[dim].mean(),
              "view %d away from the highlight: %s (full %s)" % (mode, v[dim].mean(axis=0), full[dim].mean(axis=0)))
    check(np.abs(views[22][inner] - views[23][inner]).max() < 0.02, "no indirect light here: view 22 is view 23")
    check(spec[peak].min() > 0.3 and views[22][inner][peak].max() < views[20][inner][peak].min() - 0.3,
          "the highlight is in views 20 and 26, not 22: %s %s %s" %
          (views[20][inner][peak], views[22][inner][peak], spec[peak]))
    parts = views[22][inner] + spec
    check(np.abs(parts - views[20][inner]).max() < 0.1 + 0.02 * views[20][inner].max(),
          "diffuse and specular add up to the direct view: %.3f" % np.abs(parts - views[20][inner]).max())

# The same ball, white, on a white floor at y = -1, with the screen-space reflections and diffuse
# bounce on, seen from above the front:
#
#          eye (0, 1.5, 5)
#            \      ( ball )     sun and sky: direct light, on the upper half most
#             \    ( lower  )    floor light reflected and bounced into the lower half: indirect
#   ===========\=====floor=====  the ball's light bounced onto the floor: indirect
#
# Each indirect view keeps only the light that reaches a surface by way of another surface:
# nothing on the upper half, the floor's light on the lower half; each complete view is its
# direct view plus its indirect view, and "Lighting (Indirect)" is the diffuse plus the specular
# indirect view. White albedo, so that the full view's lighting is views 20 + 21.
def ball_on_floor_obj():
    sphere = uv_sphere_obj("Ball")
    n = sphere.count("vn ")
    corners = "".join("v %d -1 %d\n" % c for c in ((-4, -4), (4, -4), (4, 4), (-4, 4)))
    faces = "f {0}//{4} {3}//{4} {2}//{4}\nf {0}//{4} {2}//{4} {1}//{4}\n".format(n + 1, n + 2, n + 3, n + 4, n + 1)
    return sphere + corners + "vn 0 1 0\nusemtl Floor\n" + faces


FLOORED = scene_script("floored.txt", write("floored.obj", ball_on_floor_obj()))
SUNLIT = write("sunlit.txt", open(FLOORED).read() + "set Sky brightness 0\nset Sun castShadows 1\n")
WHITE, MARKED = glossy_mat("white.mat", "1 1 1"), glossy_mat("marked.mat", "1 0 0")
FLOORED_VIEW = ["--look-at", "0,1.5,5,0,-0.3,0", "--set", "localReflections=1", "--set", "localDiffuse=1"]


def floored(mode, floor=WHITE):
    return image("--set", "viewMode=%d" % mode, "--material", "Floor=" + floor, *FLOORED_VIEW, scene=FLOORED,
                 material=WHITE, out="floored%d.pfm" % mode)


marked = floored(12, MARKED)
split = {m: floored(m) for m in (0, 20, 21, 22, 23, 24, 25, 26, 27)}
if marked is not None and all(v is not None for v in split.values()):
    ball, floor = marked[..., 1] > 0.5, (marked[..., 0] > 0.5) & (marked[..., 1] < 0.1)
    rows = np.nonzero(ball.any(axis=1))[0]
    row = np.mgrid[0:SIZE, 0:SIZE][0]
    upper = ball & (row < (rows.min() + rows.max()) // 2)
    lower = ball & (row > (rows.min() + 3 * rows.max()) // 4)
    surface = ball | floor
    check(upper.sum() > 200 and lower.sum() > 100 and floor.sum() > 1000, "ball on floor: %d upper, %d lower, %d floor"
          " pixels" % (upper.sum(), lower.sum(), floor.sum()))
    mean = {m: v.mean(axis=2) for m, v in split.items()}
    for complete, direct, indirect in ((0, 20, 21), (22, 23, 24), (25, 26, 27)):
        c, d, i = split[complete][surface], split[direct][surface], split[indirect][surface]
        check(np.all(np.isfinite(i)) and i.min() >= 0, "view %d: finite, not negative" % indirect)
        check(mean[indirect][upper].mean() < 0.05 * mean[complete][upper].mean(),
              "view %d leaves out the direct light on the upper ball: %.4f (view %d %.4f)" %
              (indirect, mean[indirect][upper].mean(), complete, mean[complete][upper].mean()))
        check(mean[indirect][lower].mean() > 0.05, "view %d shows the floor's light on the lower ball: %.4f" %
              (indirect, mean[indirect][lower].mean()))
        off = np.abs(c - d - i) - (0.02 + 0.05 * c)
        check(off.max() < 0, "view %d is view %d + view %d: off by %.3f beyond the tolerance" %
              (complete, direct, indirect, off.max()))
    both = split[24][surface] + split[27][surface]
    off = np.abs(split[21][surface] - both) - (0.02 + 0.05 * both)
    check(off.max() < 0, "view 21 is view 24 + view 27: off by %.3f beyond the tolerance" % off.max())
    check(mean[24][floor].mean() > 0.01 and mean[27][floor].mean() < mean[24][floor].mean(),
          "the ball's light bounces onto the floor in view 24: %.4f (view 27 %.4f)" %
          (mean[24][floor].mean(), mean[27][floor].mean()))

    # A glass ball under the sun alone, casting its shadow: the floor seen through it is indirect
    # light (none of it in view 20, whose refractive surfaces show black behind them); with
    # "refraction counted as specular" the same holds for the specular views; the diffuse views
    # leave the ball out (refraction invisible to the camera) and keep its shadow. The backdrop
    # seen through the ball, as behind the scene, is in the full view only.
    glass_ball = write("glassball.mat", open(WHITE).read() + "\n@Sub SRTransmission = SRTransmissionRefraction\n@End\n")
    counted = ["--set", "componentView.lightingFlags[3].refraction=1", "--set", "componentView.lightingFlags[5].refraction=1"]
    glass = {m: image("--set", "viewMode=%d" % m, "--material", "Floor=" + WHITE, *FLOORED_VIEW, *counted, scene=SUNLIT,
                      material=glass_ball, out="glass%d.pfm" % m) for m in (0, 20, 21, 22, 23, 24, 25, 26, 27)}
    if all(v is not None for v in glass.values()):
        through = ball & (glass[21].mean(axis=2) > 0.2)
        check(through.sum() > 0.25 * ball.sum(), "view 21 shows the floor through the glass ball: %d of %d pixels" %
              (through.sum(), ball.sum()))
        backdrop = glass[0][0, 0].max()
        for complete, direct, indirect in ((0, 20, 21), (22, 23, 24), (25, 26, 27)):
            c, d, i = glass[complete][surface], glass[direct][surface], glass[indirect][surface]
            rest = c - d - i
            off = np.maximum(-rest, rest - (backdrop if complete == 0 else 0)) - (0.02 + 0.05 * c)
            check(off.max() < 0, "glass ball: view %d is view %d + view %d: off by %.3f beyond the tolerance" %
                  (complete, direct, indirect, off.max()))

# A glass ball (sharp, its index set by hand) in front of a wall that is black left of x = 0.25
# and white right of it, seen straight on. Through the ball each pixel reads the wall where its
# view ray, bent at the surface, leaves the ball's thickness (0.8 of its mean box extent,
# squashed by the distortion limit): x' = x + 0.9 * 1.6 * d.x. At index 1 nothing bends and the
# edge stays at 0.25; at 1.5 it moves outwards. The thickness used to be 0 in every frame, so
# the glass showed the wall unbent whatever its index or the medium's.
EDGE = 0.25
WALL = write("wall.obj", "".join("v %g %g -3\n" % c for c in ((-4, -3), (EDGE, -3), (EDGE, 3), (-4, 3), (EDGE, -3),
                                                                (4, -3), (4, 3), (EDGE, 3))) +
             "vn 0 0 1\nusemtl Black\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\nusemtl White\nf 5//1 6//1 7//1\nf 5//1 7//1 8//1\n")
WALLED = write("walled.txt", "new\nmesh S %s\nmesh W %s\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 0\n"
                             "set Sun rotation -40 30 0\n" % (SPHERE, WALL))
WALL_MATS = ["--material", "Black=" + write("black.mat", open(BALL).read().replace("0.2 0.5 0.8", "0 0 0")),
             "--material", "White=" + write("whitewall.mat", open(BALL).read().replace("0.2 0.5 0.8", "1 1 1"))]


def glass_mat(index):
    return write("glass%g.mat" % index, "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0\n@End\n\n"
                 "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRTransmission = SRTransmissionRefraction\n"
                 "    Derive Refractive Index from Reflectivity = 0\n    Refractive Index = %g\n@End\n" % index)


def bent_x(x, y, eta):
    # The pixel's view ray (0, 0, -1) refracted at the unit sphere's normal (x, y, z).
    z = np.sqrt(np.maximum(1 - x * x - y * y, 0))
    k = 1 - eta * eta * (1 - z * z)
    return x + 0.9 * 1.6 * x * (eta * z - np.sqrt(k))


# The index of the medium around the glass divides the ball's: glass of 1.5 in a medium of 1.5
# bends nothing. A medium index that is no index (0, NaN, infinite) counts as empty space's 1: 0
# and NaN used to bend as a medium of 0.001, and an infinite one showed nothing through the ball.
GLASS = {"1": (1.0, 1.0, []), "1.5": (1.5, 1.0, [])}
for medium in ("1.5", "0", "nan", "inf"):
    GLASS["1.5 in " + medium] = (1.5, 1.5 if medium == "1.5" else 1.0, ["--set", "mediumIOR=" + medium])
through = {case: image(*WALL_MATS, *medium, scene=WALLED, material=glass_mat(index), out="wall%d.pfm" % n)
           for n, (case, (index, _, medium)) in enumerate(GLASS.items())}
for case, seen in through.items():
    if seen is None:
        continue
    eta = GLASS[case][1] / GLASS[case][0]
    # Judged inside the ball, two pixels or more from where the edge is expected (the background
    # is read filtered and dithered by up to half a pixel, which the bending can magnify).
    white = bent_x(cx, cy, eta) > EDGE
    step = 3.0 / SIZE
    settled = np.ones_like(white)
    for dx in (-2 * step, -step, 0, step, 2 * step):
        for dy in (-2 * step, -step, 0, step, 2 * step):
            settled &= white == (bent_x(cx + dx, cy + dy, eta) > EDGE)
    disc = inner & settled
    lit = seen[..., 0] > 0.5 * seen[outer & (cx > EDGE + 0.1)][..., 0].mean()
    wrong = disc & (lit != white)
    check(wrong.sum() <= 0.01 * disc.sum(), "glass %s: the wall's edge through the ball is off at %d of %d pixels"
          " (white at %d where %d expected)" % (case, wrong.sum(), disc.sum(), (lit & disc).sum(), (white & disc).sum()))
if all(v is not None for v in through.values()):
    middle = SIZE // 2
    edges = {i: cx[middle][np.argmax(v[middle, :, 0] > 0.5 * v[middle, -1, 0])] for i, v in through.items()}
    check(edges["1.5"] - edges["1"] > 0.2 and abs(edges["1.5 in 1.5"] - edges["1"]) < 0.05,
          "index 1.5 moves the edge out from %.3f: %.3f (in a medium of 1.5: %.3f)" %
          (edges["1"], edges["1.5"], edges["1.5 in 1.5"]))

# The reflectivity of a refractive index takes the same held medium index: 0 and NaN used to turn
# the ball into a mirror, an infinite index into (n - inf) / (n + inf).
REFL_IOR = write("reflior.mat", "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.2\n@End\n\n"
                 "@Sub SRReflection = SRReflectionGGX\n@End\n\n" + open(BALL).read() +
                 "\n@Sub SRReflectivity = SRReflectivityIOR\n    Refractive Index = 1.5\n@End\n")
reflecting = {m: image("--set", "mediumIOR=" + m, material=REFL_IOR, out="reflior%d.pfm" % n)
              for n, m in enumerate(("1", "0", "nan", "inf"))}
if all(v is not None for v in reflecting.values()):
    for m in ("0", "nan", "inf"):
        off = np.abs(reflecting[m] - reflecting["1"])
        check(np.isfinite(off).all() and off.max() < 1e-4,
              "reflectivity of index 1.5 in a medium of %s: off from a medium of 1 by %.4g" % (m, np.nanmax(off)))

# Ray-traced occlusion in the raster view (occlusionMode 2): it darkens the floor where the ball
# stands on it, and leaves most of the floor and the ball's upper half as they are. Its compute
# pass used to store into targets that take no stores, and the frame took whatever they held.
# The term darkens all diffuse light here (the sun's too), so that it shows at full strength.
occluded = {m: image("--set", "occlusionMode=%d" % m, "--set", "occlusionCompositeDiffuse=1", "--trace", "--material",
                     "Floor=" + WHITE, *FLOORED_VIEW, scene=FLOORED, material=WHITE, out="occluded%d.pfm" % m)
            for m in (0, 2)}
if marked is not None and all(v is not None for v in occluded.values()):
    ratio = occluded[2].mean(axis=2) / np.maximum(occluded[0].mean(axis=2), 1e-6)
    check(np.median(ratio[floor]) > 0.9 and ratio[upper].mean() > 0.9 and ratio[floor].min() < 0.5,
          "ray-traced occlusion: floor median %.3f, minimum %.3f, upper ball %.3f of the unoccluded frame" %
          (np.median(ratio[floor]), ratio[floor].min(), ratio[upper].mean()))

# A dithered ball of alpha 0.3 (red over the sky) shows its dither pattern in one frame; 16
# accumulated frames blend it, raster and path traced: next to no pixel keeps either the whole
# ball's red or the sky, and the ball keeps its share of light. The dither used to be the same in
# every frame, so the accumulation kept the one frame's pattern.
DITHERED = write("dithered.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                                 "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 0\n@End\n\n"
                                 "@Sub SRTransparency = SRTransparencyDither\n    Alpha = 0.3\n@End\n")
for traced in (0, 1):
    dithered = {n: image("--trace", "--set", "rayTracing=%d" % traced, "--set", "denoise.mode=0", "--frames", n,
                         material=DITHERED, out="dithered%d_%d.pfm" % (traced, n)) for n in (1, 16)}
    if any(v is None for v in dithered.values()):
        continue
    # Green: the sky's where the ball is left out, none where its red is drawn.
    whole = {n: float((v[inner][:, 1] < 0.005).mean()) for n, v in dithered.items()}
    sky = {n: float((v[inner][:, 1] > 0.9 * v[outer][:, 1].mean()).mean()) for n, v in dithered.items()}
    check(0.2 < whole[1] < 0.4 and whole[16] + sky[16] < 0.05,
          "dithered alpha 0.3, traced %d: pixels of the whole ball %.3f in one frame, %.3f (and of the sky %.3f) in 16"
          % (traced, whole[1], whole[16], sky[16]))
    red = {n: float(v[inner][:, 0].mean()) for n, v in dithered.items()}
    check(abs(red[16] / red[1] - 1.0) < 0.1, "dithered alpha 0.3, traced %d: red %.4f in one frame, %.4f in 16" %
          (traced, red[1], red[16]))

# Screen-space occlusion composites only the light its switches name, tinted toward the
# occlusion colour: "Ambient" the sky's diffuse light, "Diffuse" all diffuse light, "Specular"
# the reflections. A white matte ball on a matte floor, lit by the sky alone or by the sun alone.
# The light pass used to darken all diffuse light (the sun's too) whenever any switch was on, and
# the colour and the reflections only with "Specular", where it darkened the whole pixel.
MATTE = write("matte.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                           "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n")
SKY_ONLY = write("skyonly.txt", open(FLOORED).read() + "set Sun brightness 0\n")
SUN_ONLY = write("sunonly.txt", open(FLOORED).read() + "set Sky brightness 0\n")


def composited(scene, ambient, diffuse, specular, *settings):
    args = ["--set", "occlusionMode=1", "--set", "occlusionSize=0.3", "--set", "occlusionCompositeAmbient=%d" % ambient,
            "--set", "occlusionCompositeDiffuse=%d" % diffuse, "--set", "occlusionCompositeSpecular=%d" % specular]
    for s in settings:
        args += ["--set", s]
    return image(*args, "--look-at", "0,1.5,5,0,-0.3,0", "--material", "Floor=" + MATTE, scene=scene, material=MATTE,
                 out="composite.pfm")


for scene, name in ((SKY_ONLY, "sky"), (SUN_ONLY, "sun")):
    plain = image("--look-at", "0,1.5,5,0,-0.3,0", "--material", "Floor=" + MATTE, scene=scene, material=MATTE,
                  out="uncomposited.pfm")
    views = {switches: composited(scene, *switches) for switches in ((1, 0, 0), (0, 1, 0), (0, 0, 1))}
    if plain is None or any(v is None for v in views.values()):
        continue
    lit = plain.mean(axis=2) > 0.05
    darkest = {s: (v.mean(axis=2)[lit] / plain.mean(axis=2)[lit]).min() for s, v in views.items()}
    changed = {s: float(np.abs(v - plain).max()) for s, v in views.items()}
    # Only the sky's light is ambient; a matte surface reflects nothing for "Specular" to take.
    check(darkest[(0, 1, 0)] < 0.8, "%s light, Diffuse composite: darkest %.3f of the plain frame" %
          (name, darkest[(0, 1, 0)]))
    if name == "sky":
        check(darkest[(1, 0, 0)] < 0.8, "sky light, Ambient composite: darkest %.3f" % darkest[(1, 0, 0)])
    else:
        check(changed[(1, 0, 0)] < 1e-3, "sun light, Ambient composite changes the frame by %.4g" % changed[(1, 0, 0)])
    check(changed[(0, 0, 1)] < 1e-3, "%s light, Specular composite on a matte frame changes it by %.4g" %
          (name, changed[(0, 0, 1)]))
    if name == "sky":
        # Occluded light goes toward the colour: red keeps the red channel whole, a mid grey
        # lands half way between the plain and the darkened frame.
        red, grey = composited(scene, 1, 0, 0, "occlusionColor=1,0,0"), composited(scene, 1, 0, 0,
                                                                                    "occlusionColor=0.5,0.5,0.5")
        dark = views[(1, 0, 0)]
        if red is not None and grey is not None:
            check(np.abs(red[..., 0] - plain[..., 0]).max() < 1e-3 and np.abs(red[..., 1:] - dark[..., 1:]).max() < 1e-3,
                  "red occlusion colour: red channel off the plain frame by %.4g, green and blue off the dark "
                  "frame by %.4g" % (np.abs(red[..., 0] - plain[..., 0]).max(), np.abs(red[..., 1:] - dark[..., 1:]).max()))
            check(np.abs(grey - (plain + dark) / 2).max() < 0.02, "grey occlusion colour: off the mean by %.4g" %
                  np.abs(grey - (plain + dark) / 2).max())

# ---------------------------------------------------------------- backing descriptions
DESC = [(["viewMode=%d" % m], dict(indirectBuffers="1")) for m in (21, 22, 24, 25, 27)]
DESC += [(["viewMode=%d" % m], dict(indirectBuffers="0")) for m in (0, 20, 23, 26)]
DESC += [([], dict(compactColor="1", accumulationBuffer="0", rayTracing="0", featureBuffers="0", objectIndexBits="32",
                   radianceChannels="1", upscaling="0", outputWidth=str(SIZE), outputHeight=str(SIZE))),
         (["outputAlpha=1"], dict(compactColor="0")),
         (["motionBlur=1"], dict(accumulationBuffer="1")),
         (["motionBlur=1", "offlineRender=1"], dict(accumulationBuffer="0")),
         # Ray tracing with no tracer is a raster frame.
         (["rayTracing=1"], dict(rayTracing="0", featureBuffers="0", indirectBuffers="0"))]
for settings, expected in DESC:
    args = []
    for s in settings:
        args += ["--set", s]
    r, _ = run(*args, "--print-desc", out="desc.png")
    descs = [fields(line) for line in lines_of(r, "desc")]
    check(len(descs) == 1 and len(descs[0]) == 14, "%s: one desc line of 14 fields: %s" % (settings, descs))
    if descs:
        got = {k: descs[0].get(k) for k in expected}
        check(got == expected, "%s: desc %s, expected %s" % (settings, got, expected))
    check(lines_of(r, "backing") == ["backing=%dx%d" % (SIZE, SIZE)], "%s: backing %s" % (settings, lines_of(r, "backing")))

# ---------------------------------------------------------------- accumulation and jitter
def blackman_harris_table():
    # The window's cumulative integral by the trapezoid rule on a fine grid, normalised.
    n = 2048 * 64
    x = np.linspace(0.0, 1.0, n + 1)
    w = 0.35875 - 0.48829 * np.cos(2 * np.pi * x) + 0.14128 * np.cos(4 * np.pi * x) - 0.01168 * np.cos(6 * np.pi * x)
    cumulative = np.concatenate([[0.0], np.cumsum((w[1:] + w[:-1]) * 0.5 / n)])
    return cumulative[::64][:2048] / cumulative[-1]


TABLE = blackman_harris_table()


def jitter_filter(u):
    j = next((k for k in range(1, 2048) if u < TABLE[k]), 2048)
    a, b = TABLE[j - 1], (1.0 if j == 2048 else TABLE[j])
    return (((u - a) / (b - a) + j - 1) / 2048 - 0.5) * 3


def halton(d, base):
    result, weight = 0.0, 1.0 / base
    while d:
        result += (d % base) * weight
        d //= base
        weight /= base
    return result


r, _ = run("--frames", 4, "--print-jitter", "--set", "accumulationCount=8", out="a.png")
frames = [fields("x " + line) for line in lines_of(r, "frame")]
check([f.get("sample") for f in frames] == ["0", "1", "2", "3"], "samples 0-3: %s" % frames)
for f in frames:
    d = int(f.get("sample", -1))
    x, y = map(float, f.get("jitter", "nan,nan").split(","))
    ex, ey = (0.0, 0.0) if d == 0 else (jitter_filter(halton(d, 2)), jitter_filter(halton(d, 3)))
    check(abs(x - ex) < 1e-5 and abs(y - ey) < 1e-5, "sample %d jitter %s,%s expected %.7f,%.7f" % (d, x, y, ex, ey))
    check(f.get("accumulating") == "0", "a raster frame never keeps accumulating: %s" % f)
    check(abs(float(f.get("progress", "nan")) - min(1.0, (d + 2) / 8.0)) < 1e-6, "progress after sample %d: %s" % (d, f))
r, _ = run("--frames", 3, "--print-jitter", "--set", "accumulationCount=1", out="b.png")
check([line.split(" ", 1)[1] for line in lines_of(r, "frame")] ==
      ["sample=0 jitter=0,0 accumulating=0 progress=1"] * 3, "count 1 keeps sample 0: %s" % lines_of(r, "frame"))
_, first = run("--frames", 4, "--set", "accumulationCount=8", out="c.png")
_, second = run("--frames", 4, "--set", "accumulationCount=8", out="d.png")
with open(first, "rb") as f1, open(second, "rb") as f2:
    check(f1.read() == f2.read(), "two runs give identical PNGs")
# The views that composite an indirect pass read its coverage mask, which that pass writes.
for mode in (21, 25):
    _, first = run("--set", "viewMode=%d" % mode, out="i%d_1.pfm" % mode)
    _, second = run("--set", "viewMode=%d" % mode, out="i%d_2.pfm" % mode)
    with open(first, "rb") as f1, open(second, "rb") as f2:
        check(f1.read() == f2.read(), "view mode %d: two runs give identical images" % mode)

# ---------------------------------------------------------------- profiler zones
def zone_lines(result):
    """(depth, name, cpu ms, gpu ms or None) of each "zone DEPTH NAME cpu=MS gpu=MS" line."""
    zones = []
    for line in lines_of(result, "zone"):
        head, cpu, gpu = line.rsplit(" ", 2)
        check(cpu.startswith("cpu=") and gpu.startswith("gpu="), "zone line ends in its times: %r" % line)
        _, depth, name = head.split(" ", 2)
        zones.append((int(depth), name, float(cpu[4:]), None if gpu == "gpu=-" else float(gpu[4:])))
    return zones


r, _ = run("--profile", "--frames", 2, out="p.png")
timed = zone_lines(r)
zones = [(depth, name) for depth, name, _, _ in timed]
EXPECTED = [(0, "Scene Render"), (1, "Main Buffer Clear"), (1, "Background"), (1, "Prepass"), (2, "Raster Shadows"),
            (1, "Lighting"), (2, "Main Pass"), (3, "Solid Meshes"), (1, "Viewport Guides"), (1, "Fog"),
            (1, "Wireframe"), (1, "Depth of field"), (1, "Lens Flare")]
check(zones == EXPECTED, "profile zones of the last frame: %s" % zones)
check(all(gpu is not None and gpu >= 0 for _, _, _, gpu in timed), "GPU times of every zone: %s" % timed)


def zones_add_up(timed, label, share):
    """The frame's own zones (depth 1) fit inside it and add up to at least share of it."""
    if not timed or not timed[0][3]:
        return
    frame_gpu = timed[0][3]
    parts = sum(gpu for depth, _, _, gpu in timed if depth == 1 and gpu is not None)
    print("profile (%s): frame gpu=%.3f ms, its zones add up to %.3f ms" % (label, frame_gpu, parts))
    check(frame_gpu * share <= parts <= frame_gpu * 1.01 + 0.05,
          "%s: the zones add up to at least %g of the frame: %s" % (label, share, timed))


# Adjacent zones leave no time between them, but the frame's closing stamp comes one batch of
# the software driver after its last zone's, which on a loaded machine can take a few
# milliseconds: beside this small frame's 5 to 20 ms that is no fixed share, so here the zones
# must only fit inside; a frame of 640,000 triangles makes it small enough to hold them to
# 10 %.
zones_add_up(timed, "sphere", 0.0)
r, _ = run("--profile", "--frames", 2, out="pf.png", size=256,
           scene=scene_script("fine.txt", sphere_obj(400, 800, "fine.obj")))
zones_add_up(zone_lines(r), "fine sphere", 0.9)
r, _ = run("--profile", "--set", "viewMode=4", "--set", "motionBlur=1", "--set", "motionBlurSamples=1", out="q.png")
zones = [(depth, name) for depth, name, _, _ in zone_lines(r)]
check(zones == [(0, "Scene Render"), (1, "Main Buffer Clear"), (1, "Prepass"), (1, "Viewport Guides"), (1, "Fog"),
                (1, "Wireframe"), (1, "Motion Blur"), (2, "Accumulation"), (2, "Finalize"), (1, "Depth of field"),
                (1, "Lens Flare")], "wireframe and motion blur zones: %s" % zones)

# ---------------------------------------------------------------- frame times
# --timed: one line before the result line, the first frame apart from the frames after it.
for frames, extra in ((1, []), (3, []), (2, ["--profile"])):
    r, _ = run("--frames", frames, "--timed", *extra, out="t.png")
    out = r.stdout.splitlines()
    timed_lines = lines_of(r, "timed")
    check(len(timed_lines) == 1 and out[-2:-1] == timed_lines and out[-1].startswith("rendered="),
          "%d frames %s: one timed line before the result: %s" % (frames, extra, out[-3:]))
    f = fields(timed_lines[0]) if timed_lines else {}
    check(f.get("later") == str(frames - 1) and float(f.get("first", "0")) > 0,
          "%d frames %s: %s" % (frames, extra, f))
    if frames == 1:
        check(f.get("mean") == "-" and f.get("median") == "-", "one frame has no later times: %s" % f)
    else:
        check(all(float(f.get(k, "0")) > 0 for k in ("mean", "median")), "%d frames: later times %s" % (frames, f))

# ---------------------------------------------------------------- frame backing out of memory
r, _ = run("--frames", 3, expect=1, size=17000)
message = "out of memory when trying to allocate frame backing"
check(r.stderr.count(message) == 1, "one logged failure for one failed allocation: %r" % r.stderr[-1500:])
check(not any(line.startswith("rendered=") for line in r.stdout.splitlines()), "no result line for skipped frames")
r, _ = run("--frames", 3, "--ui", expect=1, size=17000)
check(r.stderr.count(message) == 1, "--ui: one logged failure: %r" % r.stderr[-1500:])

# ---------------------------------------------------------------- guides of a selection
# A selected light's gizmo draws through the immediate drawer: its shared programs and texture
# are gone before the device is, so the run is clean under the validation layer.
run("--guides", "--select", "Sun", "--frames", 2, size=16)

# ---------------------------------------------------------------- ray tracing without a tracer
raster = image()
traced = image("--set", "rayTracing=1")
if raster is not None and traced is not None:
    check(np.array_equal(raster, traced), "ray tracing with no tracer lights as raster does")
    check(raster[inner].max() > 0.05, "the lit sphere is not black")

# ---------------------------------------------------------------- upscaler off the platform, perspective
# The upscaling runtime is not there: asked for, the frame renders at full size and the upscale
# step after the UI pass opens no zone.
r, _ = run("--set", "upscaler.mode=1", "--ui", "--profile", "--print-desc", out="up.png")
descs = [fields(line) for line in lines_of(r, "desc")]
check(lines_of(r, "backing") == ["backing=%dx%d" % (SIZE, SIZE)] and descs and descs[0].get("upscaling") == "0",
      "upscaler asked for: full size, no upscaling: %s" % r.stdout[-400:])
check(not any(name == "DLSS" for _, name, _, _ in zone_lines(r)), "no DLSS zone: %s" % lines_of(r, "zone"))
# A perspective view draws the sky behind the sphere; it runs clean and stays finite.
persp = image("--set", "projection=0")
if persp is not None:
    check(np.isfinite(persp).all(), "perspective frame is finite")

# ---------------------------------------------------------------- clip planes
# The clip planes are fitted for the projection --set leaves; a nearPlane or farPlane it names
# wins over the fit. The EXR's alpha is the sphere's coverage at the middle of the frame.
middle = (np.abs(yy + 0.5 - SIZE / 2) < 8) & (np.abs(xx + 0.5 - SIZE / 2) < 8)
# The perspective view's far plane is at infinity: its near plane alone can clip the sphere.
# Each case writes an EXR of its own: OpenImageIO caches images by name and modification second,
# so a file rewritten within the second it was read would read back as the earlier frame.
for case, (settings, covered) in enumerate((([], True), (["projection=0"], True), (["farPlane=0.01"], False),
                                            (["nearPlane=1000", "farPlane=2000"], False),
                                            (["projection=0", "nearPlane=7"], False),
                                            # Near distances of nothing or no number are held
                                            # at the smallest, as a near scale of 0 is.
                                            (["projection=0", "nearPlane=1e-7"], True),
                                            (["projection=0", "nearPlane=0", "nearScale=0"], True),
                                            (["projection=0", "nearPlane=nan"], True), (["nearPlane=nan"], True))):
    args = sum((["--set", s] for s in settings), [])
    r, path = run(*args, out="clip%d.exr" % case)
    if r.returncode != 0:
        continue
    alpha = np.asarray(oiio.ImageBuf(path).get_pixels(oiio.FLOAT))[..., 3]
    check(bool(np.all(alpha[middle] == 1)) == covered and bool(np.any(alpha[middle] > 0)) == covered,
          "%s: sphere %s (alpha in the middle %.3f..%.3f)" % (settings, "drawn" if covered else "clipped away",
                                                               alpha[middle].min(), alpha[middle].max()))

# ---------------------------------------------------------------- local effects and motion blur
if raster is not None:
    # Brightnesses past their ends (NaN, infinite, negative) add nothing unusable: no light is
    # taken away and the pixels that gathered nothing stay as they were.
    for settings in (["localReflections=1"], ["localDiffuse=1"], ["localReflections=1", "localDiffuse=1"],
                     ["localReflections=1", "localReflectionBrightness=nan"],
                     ["localReflections=1", "localReflectionBrightness=-inf"],
                     ["localDiffuse=1", "localDiffuseBrightness=inf"], ["localDiffuse=1", "localDiffuseBrightness=-1"],
                     ["motionBlur=1", "motionBlurSamples=1"], ["motionBlur=1"]):
        args = []
        for s in settings:
            args += ["--set", s]
        got = image(*args)
        if got is None:
            continue
        check(np.isfinite(got).all(), "%s: no NaN or infinity" % settings)
        check(np.array_equal(got[outer], raster[outer]), "%s: the background is unchanged" % settings)
        if "motionBlur=1" not in settings:
            check(np.all(got >= raster), "%s: local light only adds (lowest change %.4g)" % (settings, (got - raster).min()))

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

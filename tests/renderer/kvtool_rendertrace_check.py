#!/usr/bin/python3
"""kvtool render scene --trace: the path-traced frames of a sphere judged by numpy against what
the scene makes exact or analytic: a white or half-grey Lambert sphere inside a uniform white
sky (every sample of a convex sphere sees the sky, so each pixel is the albedo), a white Lambert
sphere under the sky 1 + 0.8 y (irradiance 1 + 0.5333 n_y), a white glint metal as the raster
light pass shows it, a smooth glint under a sun as the Beckmann lobe (raster and traced), a
glass sphere before that sky (the sky upside down through it); the profiler's trace zones per
sample and bounce; the lens a camera trace sees; and byte-identical frames whatever the thread
counts. Every render runs under the validation layer.

usage: kvtool_rendertrace_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402
from pfm import read_pfm  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvtrace")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write

SPHERE = write("sphere.obj", uv_sphere_obj("Ball", 24, 48))
MERGE = "@Sub SRMerge = SRMerge\n@End\n\n"
LAMBERT = MERGE + "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRAlbedo = SRAlbedoMap\n    Color = %s\n@End\n"
WHITE = write("white.mat", LAMBERT % "1 1 1")
GREY = write("grey.mat", LAMBERT % "0.5 0.5 0.5")
GLASS = write("glass.mat", LAMBERT % "1 1 1" + "\n@Sub SRTransmission = SRTransmissionRefraction\n@End\n")
# An orthographic view along -z: the unit sphere is the disc of radius 1 in a 3-unit frame.
CAMERA = ["--look-at", "0,0,5,0,0,0", "--set", "projection=1", "--set", "orthoHeight=3"]
TRACE = ["--trace", "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "outputAlpha=1"]


def write_pfm(name, image):
    path = os.path.join(TMP, name)
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (image.shape[1], image.shape[0]))
        f.write(np.ascontiguousarray(np.flipud(image), "<f4").tobytes())
    return path


def sky(name, function):
    """A panorama sky whose value is function(y) of the direction's height y."""
    rows = np.cos(np.pi * (np.arange(128) + 0.5) / 128)
    image = np.repeat(np.repeat(function(rows)[:, None, None], 256, 1), 3, 2).astype(np.float32)
    return write_pfm(name, image)


def scene(name, sky_path):
    return write(name, "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n" % (SPHERE, sky_path))


UNIFORM = scene("uniform.txt", sky("uniform.pfm", lambda y: np.ones_like(y)))
GRADIENT = scene("gradient.txt", sky("gradient.pfm", lambda y: 1.0 + 0.8 * y))


def run(scene_path, material, *args, size=64, out="out.pfm", env=None):
    path = os.path.join(TMP, out)
    if os.path.exists(path):
        os.remove(path)
    r = subprocess.run([KVTOOL, "render", "scene", scene_path, "-o", path, "--size", "%dx%d" % (size, size), "--validate",
                        "--material", "Ball=" + material, *CAMERA, *map(str, args)], capture_output=True, text=True,
                       env=env)
    check(r.returncode == 0, "render %s: exit %d\n%s" % (" ".join(map(str, args)), r.returncode, r.stderr[-2000:]))
    check("Validation" not in r.stderr, "render %s: validation messages\n%s" % (" ".join(map(str, args)), r.stderr[-2000:]))
    return r, path


def disc(size, radius=0.95):
    """Pixel centres inside the sphere's disc (away from its rim), and their normals' y."""
    c = (np.arange(size) + 0.5) / size * 3.0 - 1.5
    x, y = np.meshgrid(c, -c)
    return x * x + y * y < radius * radius, y


# ---------------------------------------------------------------- the furnace
for material, albedo in ((WHITE, 1.0), (GREY, 0.5)):
    r, path = run(UNIFORM, material, *TRACE)
    check(r.stdout.splitlines()[0] == "trace backend=Generic Compute", "first line: %r" % r.stdout[:80])
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        inside, _ = disc(64)
        values = image[inside]
        mean = values.mean()
        within = np.mean(np.abs(values - albedo) <= 0.05 * albedo)
        check(abs(mean - albedo) <= 0.01 * albedo, "furnace albedo %g: mean %.4f" % (albedo, mean))
        check(within >= 0.99, "furnace albedo %g: %.1f %% of the pixels within 5 %%" % (albedo, 100 * within))



def ggx_albedo(mu, alpha, n=256):
    """Directional albedo of GGX with F0 = 1 and height-correlated Smith masking at the view
    cosines mu: a midpoint rule over the light's cosine and azimuth."""
    c = (np.arange(n) + 0.5) / n
    cl, ph = np.meshgrid(c, c * 2 * np.pi, indexing="ij")
    sl = np.sqrt(1 - cl * cl)
    a2 = alpha * alpha
    out = []
    for m in mu:
        hx, hy, hz = sl * np.cos(ph) + np.sqrt(1 - m * m), sl * np.sin(ph), cl + m
        t = hz * hz / (hx * hx + hy * hy + hz * hz) * (a2 - 1) + 1
        v = 0.5 / (cl * np.sqrt(m * m * (1 - a2) + a2) + m * np.sqrt(cl * cl * (1 - a2) + a2))
        out.append((a2 / (np.pi * t * t) * v * cl).mean() * 2 * np.pi)
    return np.array(out)


# A white metal inside the white sky reflects the lobe's directional albedo and no more: all of
# it for a mirror, the share single scattering keeps for rough ones (the view cosine of an
# orthographic pixel is its normal's z), the anisotropic lobe unstretched as GGX. Rays of the lobe
# are not lost into the surface on top.
inside, _ = disc(48)
c = (np.arange(48) + 0.5) / 48 * 3.0 - 1.5
mu = np.sqrt(np.clip(1 - c[None, :] ** 2 - c[:, None] ** 2, 0, 1))[inside]
for lobe, roughness in (("GGX", 0.02), ("GGX", 0.5), ("GGX", 0.9), ("Anisotropic", 0.9)):
    metal = write("metal.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                  "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n"
                  "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = %g\n@End\n\n"
                  "@Sub SRReflection = SRReflection%s\n@End\n" % (roughness, lobe))
    _, path = run(UNIFORM, metal, *TRACE, "--set", "raysPerPixelLog2=4", size=48, out="metal.pfm")
    if os.path.exists(path):
        mean = read_pfm(path)[..., 1][inside].mean()
        if roughness < 0.1:
            expected = 1.0
        else:
            table = np.linspace(0.3, 1.0, 36)
            expected = np.interp(mu, table, ggx_albedo(table, roughness ** 2)).mean()
        check(abs(mean / expected - 1.0) < 0.02, "white %s metal of roughness %g in the white sky: mean %.4f, the "
              "lobe's albedo %.4f" % (lobe, roughness, mean, expected))

# A white glint metal traced in the white sky reflects what the raster light pass shows of it
# (the Beckmann lobe's albedo, checked against its table by the material checks), smooth or
# rough: the glint lobe is the traced hit's reflection too, not left out (black).
for roughness in (0.0, 1.0):
    glint = write("glint.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                  "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n"
                  "@Sub SRReflection = SRReflectionGlints\n    Glint Roughness = %g\n@End\n" % roughness)
    _, raster = run(UNIFORM, glint, "--set", "outputAlpha=1", size=48, out="glint_raster.pfm")
    _, traced = run(UNIFORM, glint, *TRACE, "--set", "raysPerPixelLog2=4", size=48, out="glint_trace.pfm")
    if os.path.exists(raster) and os.path.exists(traced):
        a, b = read_pfm(raster)[..., 1][inside].mean(), read_pfm(traced)[..., 1][inside].mean()
        check(a > 0.6 and abs(b / a - 1.0) < 0.02, "white glint metal of roughness %g in the white sky: traced %.4f, "
              "raster %.4f" % (roughness, b, a))

# The smooth glint lobe (intensity 0) of a white metal under one sun in a black sky is the
# Beckmann lobe D G / (4 n.v) at the facets' alpha (0.05 + 0.95 r)^2, raster and traced alike:
# its facets' slopes are taken in the shading normal's frame (the imported sphere's tangents
# are not at right angles to its normals), and the traced light ray counts the cosine once.
LIT = write("lit.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\nadd LITO L\n"
            "set L type 0\nset L rotation -30 20 0\nset L brightness 2\n"
            % (SPHERE, sky("black.pfm", lambda y: np.zeros_like(y))))
_, path = run(LIT, WHITE, "--set", "outputAlpha=1", size=48, out="sun_lambert.pfm")
if os.path.exists(path):
    lambert = read_pfm(path)[..., 1][inside]
    z = np.sqrt(np.clip(1 - c[None, :] ** 2 - c[:, None] ** 2, 0, 1))
    normals = np.stack([np.broadcast_to(c[None, :], z.shape), np.broadcast_to(-c[:, None], z.shape), z], -1)[inside]
    lit = lambert > 0.05
    sun = np.linalg.lstsq(normals[lit], lambert[lit] / 2.0, rcond=None)[0]
    sun /= np.linalg.norm(sun)
    half = (sun + [0, 0, 1]) / np.linalg.norm(sun + [0, 0, 1])
    nh, nl, nv = normals @ half, np.clip(normals @ sun, 0, 1), np.clip(normals[:, 2], 1e-4, 1)

    def smith(cos, alpha):
        q = np.clip(cos, 1e-4, 1) / (alpha * np.sqrt(np.maximum(1 - np.clip(cos, 1e-4, 1) ** 2, 1e-8)))
        return np.where(q >= 1.6, 0.0, (1 - 1.259 * q + 0.396 * q * q) / (3.535 * q + 2.181 * q * q))

    alpha = (0.05 + 0.95 * 0.5) ** 2
    c2 = nh * nh
    beckmann = np.exp(-(1 - c2) / np.maximum(c2, 1e-8) / alpha ** 2) / (np.pi * alpha ** 2 * c2 * c2) * (nh > 0)
    expected = 2 * np.pi * beckmann / (1 + smith(nv, alpha) + smith(nl, alpha)) / (4 * nv) * (nl > 0)
    glint = write("sunglint.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                  "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n"
                  "@Sub SRReflection = SRReflectionGlints\n    Glint Roughness = 0.5\n    Glint Intensity = 0\n@End\n")
    # A traced pixel averages its footprint where the raster one is its centre: 15 % of the
    # peak on the steep flank of the highlight.
    for what, options in (("raster", ("--set", "outputAlpha=1")), ("traced", TRACE + ["--set", "raysPerPixelLog2=2"])):
        _, path = run(LIT, glint, *options, size=48, out="sun_glint.pfm")
        if os.path.exists(path):
            image = read_pfm(path)[..., 1][inside]
            worst = np.abs(image - expected).max()
            check(abs(image.sum() / expected.sum() - 1) < 0.03 and worst < 0.15 * expected.max(),
                  "%s smooth glint under a sun: sum %.1f, max %.2f, worst pixel off by %.2f; the Beckmann lobe's "
                  "%.1f, %.2f" % (what, image.sum(), image.max(), worst, expected.sum(), expected.max()))

# A white dielectric (F0 0.04) in the white sky gives 1 from the centre to the rim, smooth or
# rough: its diffuse lobe takes what the reflection lobe leaves at each view, no more, no less.
ring_radius = np.hypot(c[None, :], c[:, None])


def check_rings_white(material, name, tolerance, what):
    """A white surface traced in the white sky is 1 in every ring from the centre to the rim."""
    _, path = run(UNIFORM, material, *TRACE, "--set", "raysPerPixelLog2=4", size=48, out=name)
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        rings = [float(image[(ring_radius >= a) & (ring_radius < a + 0.15)].mean()) for a in (0.0, 0.3, 0.5, 0.65, 0.8)]
        check(max(abs(v - 1.0) for v in rings) < tolerance,
              "%s in the white sky, rings from the centre out: %s" % (what, " ".join("%.4f" % v for v in rings)))


for roughness in (0.05, 0.7):
    glossy = write("glossy.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                   "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                   "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 0\n@End\n\n"
                   "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = %g\n@End\n\n"
                   "@Sub SRReflection = SRReflectionGGX\n@End\n" % roughness)
    check_rings_white(glossy, "glossy.pfm", 0.01, "white dielectric of roughness %g" % roughness)

# A half-metal white surface is 1 as well: the diffuse half gives up only what its own
# dielectric reflection takes, not the metal half's reflection too.
for reflectivity in ("SRReflectivityMetalnessMap", "SRReflectivityIOR"):
    half = write("halfmetal.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                 "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                 "@Sub SRReflectivity = %s\n    Metalness = 0.5\n@End\n\n"
                 "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.05\n@End\n\n"
                 "@Sub SRReflection = SRReflectionGGX\n@End\n" % reflectivity)
    check_rings_white(half, "halfmetal.pfm", 0.01, "white half metal (%s)" % reflectivity)

# A white microfiber surface in the white sky gives 1 too, its sheen smooth or rough: the
# diffusion under the sheen takes what the sheen leaves at each view.
for roughness in (0.3, 0.9):
    fiber = write("fiber.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                  "@Sub SRDiffusion = SRDiffusionMicrofiber\n    Sheen = 1\n    Sheen Roughness = %g\n@End\n" % roughness)
    check_rings_white(fiber, "fiber.pfm", 0.015, "white microfiber of sheen roughness %g" % roughness)

# ---------------------------------------------------------------- the sky 1 + 0.8 y
r, path = run(GRADIENT, WHITE, *TRACE, "--set", "raysPerPixelLog2=3", "--set", "accumulationCount=24", "--frames", 24,
              size=48)
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    inside, ny = disc(48)
    expected = 1.0 + 0.5333 * ny
    error = np.abs(image - expected)[inside] / expected[inside]
    check(error.mean() <= 0.03, "sky 1 + 0.8y: mean relative error %.4f" % error.mean())
    ratio = image[inside].mean() / expected[inside].mean()
    check(abs(ratio - 1.0) <= 0.015, "sky 1 + 0.8y: mean ratio %.4f" % ratio)
    upper, lower = inside & (ny > 0.5), inside & (ny < -0.5)
    check(image[upper].mean() > image[lower].mean() + 0.5, "the lit top is brighter than the bottom")
    # Each pixel's samples are a stratified sequence that later frames continue: 24 frames of 8
    # beat 8 samples taken again and again (about 0.025), and 16 samples of one frame are within
    # a few per cent (independent random directions give about 0.075).
    check(error.mean() <= 0.012, "sky 1 + 0.8y, 24 frames of 8 samples: mean relative error %.4f" % error.mean())
r, path = run(GRADIENT, WHITE, *TRACE, "--set", "raysPerPixelLog2=4", size=48)
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    inside, ny = disc(48)
    expected = 1.0 + 0.5333 * ny
    error = np.abs(image - expected)[inside] / expected[inside]
    check(error.mean() <= 0.03, "sky 1 + 0.8y, 16 samples: mean relative error %.4f" % error.mean())
# Hundreds of samples in one frame keep the brightness: their sum is not rounded at every add.
r, path = run(GRADIENT, WHITE, *TRACE, "--set", "raysPerPixelLog2=8", size=48, out="many.pfm")
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    inside, ny = disc(48)
    ratio = image[inside].mean() / (1.0 + 0.5333 * ny)[inside].mean()
    check(abs(ratio - 1.0) <= 0.015, "sky 1 + 0.8y, 256 samples of one frame: mean ratio %.4f" % ratio)

# ---------------------------------------------------------------- glass
r, path = run(GRADIENT, GLASS, *TRACE, "--set", "raysPerPixelLog2=2", size=48)
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    inside, ny = disc(48, 0.6)
    upper, lower = inside & (ny > 0.2), inside & (ny < -0.2)
    check(image[lower].mean() > image[upper].mean() * 1.3,
          "glass shows the sky upside down: lower %.3f, upper %.3f" % (image[lower].mean(), image[upper].mean()))
    check(np.isfinite(image).all(), "glass: finite")


# ---------------------------------------------------------------- a sun in a black sky
# The traced sun lights the sphere as the raster lighting does (the same units and direction);
# the camera trace (depth of field mode 2 without an aperture) sees the same sphere.
SUN = write("sun.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                       "add LITO Sun\nset Sun type 0\nset Sun castShadows 0\nset Sun rotation -40 30 0\n"
            % (SPHERE, sky("black.pfm", lambda y: np.zeros_like(y))))
DIRECT = ["--set", "reflectionBounces=0", "--set", "transmissionBounces=0"]
_, raster_path = run(SUN, WHITE, "--set", "outputAlpha=1", out="sun_raster.pfm")
_, traced_path = run(SUN, WHITE, *TRACE, *DIRECT, out="sun_traced.pfm")
_, camera_path = run(SUN, WHITE, *TRACE, *DIRECT, "--set", "depthOfFieldMode=2", "--set", "fStop=0",
                     out="sun_camera.pfm")
if all(os.path.exists(p) for p in (raster_path, traced_path, camera_path)):
    raster, traced, camera = (read_pfm(p)[..., 1] for p in (raster_path, traced_path, camera_path))
    inside, _ = disc(64, 0.9)
    lit = inside & (raster > 0.2)
    check(lit.sum() > 500, "the sun lights part of the sphere")
    ratio = traced[lit] / raster[lit]
    check(abs(np.median(ratio) - 1.0) < 0.01 and np.percentile(np.abs(ratio - 1.0), 95) < 0.02,
          "traced sun against raster: median ratio %.4f" % np.median(ratio))
    # The camera trace shades with the triangles' own normals: close to the raster's smooth
    # ones away from the terminator.
    bright = inside & (raster > 0.5)
    error = np.mean(np.abs(camera[bright] - raster[bright]) / raster[bright])
    check(error < 0.05, "camera trace against raster primary hits: mean relative difference %.4f" % error)
    dark = inside & (raster < 0.01)
    check(np.median(camera[dark]) < 0.01, "the camera trace's dark side stays dark")
# A sphere invisible to the camera is not seen by the camera trace either: the frame is the bare
# background, as it is when the primary hits are drawn.
HIDDEN = write("sun_hidden.txt", open(SUN).read() + "set S invisibleToCamera 1\n")
for label, extra in (("drawn primary hits", ()), ("camera trace", ("--set", "depthOfFieldMode=2", "--set", "fStop=0"))):
    _, path = run(HIDDEN, WHITE, *TRACE, *DIRECT, *extra, size=32, out="sun_hidden.pfm")
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        check(image.max() - image.min() < 1e-3, "%s: the sphere invisible to the camera shows (green %.4f..%.4f)"
              % (label, image.min(), image.max()))

# Behind the scene the traced frames show what the raster frame's background pass draws, with
# drawn primary hits and in the camera trace alike: an orthographic view shows the sky object's
# background colour (here the black sky's), a perspective one the sky times its backdrop
# brightness.
BRIGHT_BACKDROP = write("backdrop_bright.txt", open(UNIFORM).read() + "set Sky backgroundBrightness 2\n")
PERSPECTIVE_VIEW = ["--set", "projection=0", "--set", "fieldOfView=40"]
for label, scene_path, view in (("orthographic, black sky", SUN, []),
                                ("perspective, backdrop brightness 2", BRIGHT_BACKDROP, PERSPECTIVE_VIEW)):
    corners = []
    for extra in (["--set", "outputAlpha=1"], [*TRACE, *DIRECT],
                  [*TRACE, *DIRECT, "--set", "depthOfFieldMode=2", "--set", "fStop=0"]):
        _, path = run(scene_path, WHITE, *extra, *view, size=16, out="background.pfm")
        corners.append(read_pfm(path)[0, 0] if os.path.exists(path) else None)
    if all(c is not None for c in corners):
        check(all(np.abs(c - corners[0]).max() < 1e-3 for c in corners[1:]),
              "%s: the background of the raster frame, drawn primary hits and the camera trace: %s"
              % (label, " ".join(str(c) for c in corners)))

# ---------------------------------------------------------------- a lit surface hidden behind another
# Two squares facing the camera and a sun 45 degrees to the right: the small one in front hides
# part of the large one that the sun still lights (its shadow falls to the left). Every lit
# pixel takes one sun sample, albedo 0.5 x brightness 2 x cos 45 = 0.7071, in the traced frames
# and in a final render; the hidden surface adds nothing to the pixels in front of it.
#
#        sun  \   camera |
#              \         v
#     z = 1        [front]            x in -0.4 .. 0.4
#     z = 0   [shadow][....back......]  x in -1.3 .. 1.3
def square(z, half, first):
    corners = [(-half, -half), (half, -half), (half, half), (-half, half)]
    text = "".join("v %g %g %g\nvn 0 0 1\n" % (x, y, z) for x, y in corners)
    return text, "f %d//%d %d//%d %d//%d %d//%d\n" % tuple(i for k in range(first, first + 4) for i in (k, k))


back, back_face = square(0.0, 1.3, 1)
front, front_face = square(1.0, 0.4, 5)
LAYERS = write("layers.obj", back + front + "usemtl Ball\n" + back_face + front_face)
# The sun's frame: z towards the sun (x = 1, z = 1), x along +y.
LAYERED = write("layers.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                "set Sky brightness 0\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 1\ncall setWorldTransform "
                "Sun 0 1 0 0 -0.7071068 0 0.7071068 0 0.7071068 0 0.7071068 0 0 0 0 1\n"
                % (LAYERS, os.path.join(TMP, "black.pfm")))
c = (np.arange(64) + 0.5) / 64 * 3.0 - 1.5
lx, ly = np.meshgrid(c, -c)
in_front = (np.abs(lx) < 0.36) & (np.abs(ly) < 0.36)
lit_back = (np.abs(lx) < 1.26) & (np.abs(ly) < 1.26) & (lx > -0.36) & ~((np.abs(lx) < 0.44) & (np.abs(ly) < 0.44))
# With bounces the large square also takes the light the small one's back reflects; the small
# one's front still sees nothing but the sun. The frames are accumulated in the colour a final
# render has (no alpha): the accumulated sun keeps its value to 0.2 %, as no packed colour that
# rounds every frame alike could.
for bounces in (0, 2):
    _, path = run(LAYERED, GREY, *TRACE[:-2], "--set", "reflectionBounces=%d" % bounces, "--set", "accumulationCount=4",
                  "--frames", 4, out="layers.pfm")
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        for where, mask in (("in front", in_front), ("behind", lit_back))[:2 if bounces == 0 else 1]:
            check(np.all(np.abs(image[mask] / 0.7071 - 1.0) < 0.002), "%d bounces, %s: one sun sample: %.4f .. %.4f"
                  % (bounces, where, image[mask].min(), image[mask].max()))
        if bounces == 0:
            check(image.max() < 0.7071 * 1.03, "no pixel above one sun sample: %.4f" % image.max())
# A sun that casts no shadows lights the large square behind the small one too: its light is
# added without a light ray, once per lit pixel.
UNSHADOWED = write("layers_unshadowed.txt", open(LAYERED).read().replace("castShadows 1", "castShadows 0"))
in_shadow = (lx > -1.2) & (lx < -0.72) & (np.abs(ly) < 0.3)
for scene_path, expected in ((LAYERED, 0.0), (UNSHADOWED, 0.7071)):
    _, path = run(scene_path, GREY, *TRACE[:-2], "--set", "reflectionBounces=0", out="layers_shadow.pfm")
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        check(np.all(np.abs(image[in_shadow] - expected) < 0.002 + 0.002 * expected),
              "%s: the square's shadow reads %.4f .. %.4f, not %.4f" % (os.path.basename(scene_path),
              image[in_shadow].min(), image[in_shadow].max(), expected))
        check(np.all(np.abs(image[lit_back] / 0.7071 - 1.0) < 0.002), "%s: one sun sample outside the shadow"
              % os.path.basename(scene_path))
# A coarse sphere (8 rings) with smooth normals, the sun from its side: a convex mesh cannot
# shadow itself, so its traced frame is the same with the sun's shadows on and off; the flat
# triangles along the terminator do not cut it into facets.
COARSE = write("coarse.obj", uv_sphere_obj("Ball", 8, 16))
toward = np.array([1.0, 0.3, 0.2]) / np.linalg.norm([1.0, 0.3, 0.2])
side = np.cross([0.0, 1.0, 0.0], toward)
side /= np.linalg.norm(side)
frame = list(side) + [0] + list(np.cross(toward, side)) + [0] + list(toward) + [0, 0, 0, 0, 1]
coarse = {}
for shadows in (0, 1):
    scene_path = write("coarse%d.txt" % shadows, "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                       "set Sky brightness 0\nadd LITO Sun\nset Sun type 0\nset Sun castShadows %d\n"
                       "call setWorldTransform Sun %s\n" % (COARSE, os.path.join(TMP, "black.pfm"), shadows,
                                                            " ".join("%.7f" % v for v in frame)))
    _, path = run(scene_path, GREY, *TRACE[:-2], *DIRECT, size=128, out="coarse%d.pfm" % shadows)
    if os.path.exists(path):
        coarse[shadows] = read_pfm(path)[..., 1]
if len(coarse) == 2:
    lit = coarse[0] > 0.01
    darker = lit & (coarse[1] < 0.97 * coarse[0])
    check(lit.sum() > 3000 and darker.sum() == 0, "the coarse sphere shadows itself in %d of %d lit pixels"
          % (darker.sum(), lit.sum()))
final_path = os.path.join(TMP, "layers_final.exr")
r = subprocess.run([KVTOOL, "render", "final", LAYERED, "-o", final_path, "--size", "64x64", "--format", "6",
                    "--samples", "4", "--material", "Ball=" + GREY, *CAMERA, "--set", "rayTracing=1",
                    "--set", "denoise.mode=0", *DIRECT], capture_output=True, text=True)
check(r.returncode == 0, "render final of the layers: %s" % r.stderr[-2000:])
if r.returncode == 0:
    import OpenImageIO as oiio
    image = np.asarray(oiio.ImageBuf(final_path).get_pixels(oiio.FLOAT))[..., 1]
    lit = image > 0.35
    check(lit.sum() > 500 and abs(np.median(image[lit]) / 0.7071 - 1.0) < 0.002 and image.max() < 0.7071 * 1.03,
          "render final: one sun sample per lit pixel: median %.4f, largest %.4f (%d pixels)"
          % (np.median(image[lit]), image.max(), lit.sum()))

# The raster primary hits too: the 16 rays per pixel of one frame each see the scene through
# their own sub-pixel jitter, so they anti-alias the edges as 16 frames of one ray do.
run(LAYERED, GREY, *TRACE, *DIRECT, "--set", "raysPerPixelLog2=4", out="layers_rays.pfm")
run(LAYERED, GREY, *TRACE, *DIRECT, "--set", "accumulationCount=16", "--frames", 16, out="layers_frames.pfm")
paths = [os.path.join(TMP, n) for n in ("layers_rays.pfm", "layers_frames.pfm")]
if all(os.path.exists(p) for p in paths):
    rays, accumulated = (read_pfm(p)[..., 1] for p in paths)
    partial = np.sum((rays > 0.12 * 0.7071) & (rays < 0.95 * 0.7071))
    check(partial > 150, "16 rays per pixel of raster primary hits: %d edge pixels between dark and lit" % partial)
    check(np.abs(rays - accumulated).max() < 0.002, "16 rays of one frame against 16 frames: up to %.4f apart"
          % np.abs(rays - accumulated).max())

# The camera trace (depth of field mode 2 without an aperture) gives each sample of one frame its
# own point of the pixel: the squares' edges and the shadow's border come out anti-aliased, not
# as the hard steps of rays through the pixel centres.
_, path = run(LAYERED, GREY, *TRACE, *DIRECT, "--set", "depthOfFieldMode=2", "--set", "fStop=0",
              "--set", "raysPerPixelLog2=4", out="layers_camera.pfm")
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    partial = np.sum((image > 0.05 * 0.7071) & (image < 0.95 * 0.7071))
    check(partial > 150, "camera trace: %d edge pixels between dark and lit" % partial)
    check(abs(np.median(image[in_front]) / 0.7071 - 1.0) < 0.01, "camera trace: the sun sample %.4f"
          % np.median(image[in_front]))

# Final renders repeat byte for byte, whatever the driver's and the job queue's threads.
finals = []
for i, extra in enumerate(([], [], ["--threads", "1"], ["--threads", "3"])):
    out = os.path.join(TMP, "same_final%d.exr" % i)
    r = subprocess.run([KVTOOL, "render", "final", LAYERED, "-o", out, "--size", "48x48", "--format", "6", "--samples",
                        "6", "--material", "Ball=" + GREY, *CAMERA, "--set", "rayTracing=1", "--set", "denoise.mode=1",
                        "--set", "reflectionBounces=2", *extra], capture_output=True, text=True)
    check(r.returncode == 0, "render final %s: %s" % (extra, r.stderr[-1000:]))
    finals.append(open(out, "rb").read() if r.returncode == 0 else b"")
check(finals[0] and all(f == finals[0] for f in finals), "final renders: two runs, one and three threads are identical")
r = subprocess.run([KVTOOL, "render", "final", LAYERED, "-o", os.path.join(TMP, "x.exr"), "--threads", "0"],
                   capture_output=True, text=True)
check(r.returncode != 0 and "--threads takes a count from 1 to 256" in r.stderr, "--threads 0: %r" % r.stderr[-300:])

# ---------------------------------------------------------------- lights with a size, and a spot
# A grey square filling the frame, one light 1 unit above its centre, traced with one ray per
# pixel and rastered: a sphere, a rectangle and a sun with a size light each pixel as the raster
# does (the whole emitter's intensity, whatever its area, or brightness times the area without
# normalising); a spot (45 degrees, half angle 22.5: a disc of radius 0.414) lights its cone only,
# its soft edge where the raster's is.
floor_vertices, floor_face = square(0.0, 1.5, 1)
FLOOR = write("floor.obj", floor_vertices + "usemtl Ball\n" + floor_face)
for label, kind, fields in (("sphere light", 2, ["size 0.2"]),
                            ("rectangle", 2, ["shape 1", "lengthX 0.5", "lengthY 0.3"]),
                            ("sphere without normalising", 2, ["size 0.5", "normalizeBrightness 0"]),
                            ("sun with a size", 0, ["size 1"]), ("spot", 1, [])):
    scene_path = write("sized.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                       "set Sky brightness 0\nadd LITO L\nset L type %d\nset L castShadows 0\nset L brightness 3\n%s\n"
                       "call setWorldTransform L 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1\n"
                       % (FLOOR, os.path.join(TMP, "black.pfm"), kind, "\n".join("set L " + f for f in fields)))
    _, raster_path = run(scene_path, GREY, "--set", "outputAlpha=1", out="sized_raster.pfm")
    _, traced_path = run(scene_path, GREY, *TRACE, *DIRECT, out="sized_traced.pfm")
    if not (os.path.exists(raster_path) and os.path.exists(traced_path)):
        continue
    raster, traced = (read_pfm(p)[..., 1] for p in (raster_path, traced_path))
    lit = raster > 0.05 * raster.max()
    ratio = traced[lit] / raster[lit]
    check(lit.sum() > 200 and abs(np.median(ratio) - 1.0) < 0.01 and np.percentile(np.abs(ratio - 1.0), 95) < 0.02,
          "%s: traced against raster: median ratio %.4f, 95th percentile off by %.4f"
          % (label, np.median(ratio), np.percentile(np.abs(ratio - 1.0), 95)))
    dark = raster == 0
    check(traced[dark].max(initial=0.0) < 0.01 * raster.max(), "%s: the traced light reaches %d pixels the raster's "
          "does not (up to %.4f)" % (label, np.sum(traced[dark] > 0.01 * raster.max()), traced[dark].max(initial=0.0)))
    if kind == 1:
        check(dark.sum() > 2000, "spot: the cone leaves the corners dark (%d pixels)" % dark.sum())

# The same floor under a sphere light of brightness 1e7 or 3e38, and a spot of 3e38 (set from a
# script): the light's rays carry more than the half floats of the traced radiance hold and
# saturate there, so the traced floor is as white as the raster's, not unlit (those rays were
# dropped as broken: at 3e38 the light overflowed to infinity before it reached them), and the
# spot leaves the rest of the floor as dark as the raster does.
for brightness, kind in (("1e7", 2), ("3e38", 2), ("3e38", 1)):
    scene_path = write("bright.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                       "set Sky brightness 0\nadd LITO L\nset L type %d\nset L castShadows 0\nset L brightness %s\n"
                       "set L size 0.2\ncall setWorldTransform L 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1\n"
                       % (FLOOR, os.path.join(TMP, "black.pfm"), kind, brightness))
    _, raster_path = run(scene_path, GREY, out="bright_raster.pfm")
    _, traced_path = run(scene_path, GREY, *TRACE, *DIRECT, out="bright_traced.pfm")
    if os.path.exists(raster_path) and os.path.exists(traced_path):
        raster, traced = (read_pfm(p)[..., 1] for p in (raster_path, traced_path))
        white, dark = raster >= 60000.0, raster == 0.0
        check(white.sum() > 200 and np.isfinite(traced).all() and traced[white].min() >= 60000.0,
              "a light of brightness %s (type %d): %d raster pixels white, the traced ones there from %.4g"
              % (brightness, kind, white.sum(), traced[white].min(initial=0.0)))
        check(kind == 2 or (dark.sum() > 200 and traced[dark].max() == 0.0),
              "a spot of brightness %s: %d raster pixels dark, the traced ones there up to %.4g"
              % (brightness, dark.sum(), traced[dark].max(initial=0.0)))

# ---------------------------------------------------------------- a sun's highlight
# A white metal sphere (F0 1, roughness 0.5) under a sun of brightness 2 in a black sky: the
# highlight is what the GGX lobe reflects of the sun's irradiance pi x 2 (a white Lambert surface
# facing it shows 2), pi 2 D V cos, traced with one ray per pixel and rastered alike.
TOWARDS = np.array([0.0, 0.6, 0.8])
HIGHLIGHT = write("highlight.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                  "set Sky brightness 0\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 0\nset Sun brightness 2\n"
                  "call setWorldTransform Sun 1 0 0 0 0 0.8 -0.6 0 0 0.6 0.8 0 0 0 0 1\n"
                  % (SPHERE, os.path.join(TMP, "black.pfm")))
SHINY = write("shiny.mat", MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
              "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n"
              "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.5\n@End\n\n"
              "@Sub SRReflection = SRReflectionGGX\n@End\n")
c = (np.arange(64) + 0.5) / 64 * 3.0 - 1.5
hx, hy = np.meshgrid(c, -c)
hz = np.sqrt(np.clip(1 - hx * hx - hy * hy, 0, 1))
half = (TOWARDS + [0, 0, 1]) / np.linalg.norm(TOWARDS + [0, 0, 1])
cos_l = np.clip(hx * TOWARDS[0] + hy * TOWARDS[1] + hz * TOWARDS[2], 0, 1)
cos_h = np.clip(hx * half[0] + hy * half[1] + hz * half[2], 0, 1)
a2 = 0.25 ** 2
lobe = a2 / (np.pi * (cos_h ** 2 * (a2 - 1) + 1) ** 2) * 0.5 / (cos_l * np.sqrt(hz * hz * (1 - a2) + a2) +
                                                               hz * np.sqrt(cos_l * cos_l * (1 - a2) + a2) + 1e-9)
expected = np.pi * 2 * lobe * cos_l
bright = (hx * hx + hy * hy < 0.9 ** 2) & (expected > 0.2 * expected.max())
for label, args in (("traced", TRACE + DIRECT), ("raster", ["--set", "outputAlpha=1"])):
    _, path = run(HIGHLIGHT, SHINY, *args, out="highlight.pfm")
    if os.path.exists(path):
        ratio = read_pfm(path)[..., 1][bright] / expected[bright]
        check(bright.sum() > 100 and abs(np.median(ratio) - 1) < 0.02 and np.percentile(np.abs(ratio - 1), 90) < 0.05,
              "%s sun highlight against pi 2 D V cos: median ratio %.4f, 90th percentile off by %.4f"
              % (label, np.median(ratio), np.percentile(np.abs(ratio - 1), 90)))

# A clear coat (roughness 0.2) over a dark grey Lambert sphere under the same sun: the traced coat
# adds its highlight as the raster's does and dims what lies below it alike.
BASE = MERGE + "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.2 0.2 0.2\n@End\n"
COATED = write("coated.mat", BASE + "\n@Sub SRClearcoatReflection = SRReflectionGGX\n@End\n\n"
               "@Sub SRClearcoatReflectivity = SRReflectivitySpecularMap\n@End\n\n"
               "@Sub SRClearcoatMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.2\n@End\n")
frames = {}
for label, material, args in (("base", write("base.mat", BASE), TRACE + DIRECT), ("traced", COATED, TRACE + DIRECT),
                              ("raster", COATED, ["--set", "outputAlpha=1"])):
    _, path = run(HIGHLIGHT, material, *args, out="coated.pfm")
    if os.path.exists(path):
        frames[label] = read_pfm(path)[..., 1]
if len(frames) == 3:
    lit = (hx * hx + hy * hy < 0.9 ** 2) & (frames["raster"] > 0.02)
    ratio = frames["traced"][lit] / frames["raster"][lit]
    check(lit.sum() > 500 and (frames["traced"] - frames["base"]).max() > 1.0 and abs(np.median(ratio) - 1) < 0.01
          and np.percentile(np.abs(ratio - 1), 90) < 0.05,
          "traced clear coat against raster: highlight over the base %.4f, median ratio %.4f, 90th percentile off "
          "by %.4f" % ((frames["traced"] - frames["base"]).max(), np.median(ratio), np.percentile(np.abs(ratio - 1), 90)))

# The raster light pass gives the sun's highlight of a clear coat (roughness 0.5, reflectivity
# 0.04) and of a sheen (white, roughness 0.5) over a black base as the lobe reflects it,
# pi 2 F D V cos and pi 2 D V cos: their own light lies over what they pass on from below, never
# dimmed by the share they take of it (4 % of the coat's highlight, a third of the sheen's).
BLACK_BASE = MERGE + "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0 0 0\n@End\n"
cos_v = np.clip(hz, 0, 1)
sin_h = np.sqrt(np.clip(1 - cos_h * cos_h, 0, 1))
v_dot_h = half[2]
a2 = 0.5 ** 4
coat_lobe = a2 / (np.pi * (cos_h ** 2 * (a2 - 1) + 1) ** 2) * 0.5 / (cos_l * np.sqrt(hz * hz * (1 - a2) + a2) +
                                                                    hz * np.sqrt(cos_l * cos_l * (1 - a2) + a2) + 1e-9)
sheen_lobe = (2 + 1 / 0.5) * np.maximum(sin_h, 1e-4) ** (1 / 0.5) / (2 * np.pi) / \
    (4 * np.maximum(cos_l + cos_v - cos_l * cos_v, 1e-4))
layers = (("clear coat", BLACK_BASE + "\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
           "@Sub SRClearcoatReflection = SRReflectionGGX\n@End\n\n"
           "@Sub SRClearcoatReflectivity = SRReflectivitySpecularMap\n@End\n\n"
           "@Sub SRClearcoatMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.5\n@End\n",
           np.pi * 2 * (0.04 + 0.96 * (1 - v_dot_h) ** 5) * coat_lobe * cos_l),
          ("sheen", BLACK_BASE + "\n@Sub SRDiffusion = SRDiffusionMicrofiber\n    Sheen = 1\n    Sheen Tint = 0\n"
           "    Sheen Roughness = 0.5\n@End\n", np.pi * 2 * sheen_lobe * cos_l))
for label, text, expected in layers:
    _, path = run(HIGHLIGHT, write(label.replace(" ", "") + ".mat", text), "--set", "outputAlpha=1",
                  out="layer.pfm")
    if os.path.exists(path):
        bright = (hx * hx + hy * hy < 0.9 ** 2) & (expected > 0.2 * expected.max())
        ratio = read_pfm(path)[..., 1][bright] / expected[bright]
        check(bright.sum() > 100 and abs(np.median(ratio) - 1) < 0.015 and np.percentile(np.abs(ratio - 1), 90) < 0.05,
              "raster %s highlight over a black base against its lobe: median ratio %.4f, 90th percentile off by "
              "%.4f" % (label, np.median(ratio), np.percentile(np.abs(ratio - 1), 90)))

# ---------------------------------------------------------------- depth of field in the camera trace
# A lens focused far behind the sphere spreads its silhouette: light reaches pixels just outside
# it and the picture's total light stays about the same, through the circle and the hexagon.
PERSPECTIVE = ["--look-at", "0,0,5,0,0,0", "--set", "projection=0", "--set", "fieldOfView=40"]
sharp = None
for aperture in (None, "Circle", "Hexagon"):
    lens = ["--set", "fStop=0"] if aperture is None else \
        ["--set", "fStop=0.02", "--set", "aperture=data/texture/aperture/%s.zpic" % aperture]
    _, path = run(SUN, WHITE, *TRACE, *DIRECT, "--set", "depthOfFieldMode=2", "--set", "focusDistance=20",
                  "--set", "raysPerPixelLog2=3", *PERSPECTIVE, *lens, size=48, out="dof.pfm")
    if not os.path.exists(path):
        continue
    image = read_pfm(path)[..., 1]
    if aperture is None:
        sharp = image
        continue
    if sharp is not None:
        outside = (sharp == 0) & (np.abs(image - sharp) > 0)
        check(outside.sum() > 20, "%s aperture: light spreads past the silhouette (%d pixels)" % (aperture, outside.sum()))
        check(abs(image.sum() / sharp.sum() - 1.0) < 0.1, "%s aperture keeps the light: %.3f" %
              (aperture, image.sum() / sharp.sum()))

# Every frame of a camera trace's accumulation keeps the background where its rays miss (in this
# orthographic view the sky's background colour, green 0.06772): the white sphere inside the
# uniform white sky stays 1 and the background its colour over four frames.
_, path = run(UNIFORM, WHITE, *TRACE, "--set", "depthOfFieldMode=2", "--set", "fStop=0", "--set",
              "accumulationCount=4", "--frames", 4, size=32, out="camera_frames.pfm")
if os.path.exists(path):
    image = read_pfm(path)[..., 1]
    outside = ~disc(32, 1.2)[0]
    check(abs(np.mean(image[outside]) - 0.06772) < 0.002 and abs(np.mean(image[disc(32)[0]]) - 1.0) < 0.05,
          "camera trace over four frames: background %.4f (0.06772), sphere %.4f (1)" % (np.mean(image[outside]),
                                                                                          np.mean(image[disc(32)[0]])))

# ---------------------------------------------------------------- zones per sample and bounce
def zones(result):
    names = []
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts and parts[0] == "zone":
            names.append(" ".join(p for p in parts[2:] if "=" not in p))
    return names


r, _ = run(UNIFORM, WHITE, *TRACE, "--profile", "--set", "reflectionBounces=0", "--set", "transmissionBounces=0",
           "--set", "raysPerPixelLog2=1", size=16)
z = zones(r)
check(z.count("Direct Light Trace") == 2 and z.count("Direct Scattering Trace") == 2, "0/0 bounces: %s" % z)
check("Indirect Trace" not in z and "Secondary Hit" not in z, "0/0 bounces: no indirect work: %s" % z)
check(z.count("Accumulate Radiance") == 2 and z.count("Composite Radiance") == 1, "two samples: %s" % z)
r, _ = run(GRADIENT, GLASS, *TRACE, "--profile", "--set", "reflectionBounces=1", "--set", "transmissionBounces=4",
           size=16)
z = zones(r)
check(z.count("Indirect Trace") == 4 and z.count("Secondary Hit") == 4 and z.count("Direct Light Trace") == 5,
      "1/4 bounces with glass: %s" % z)

# ---------------------------------------------------------------- the lens
r, _ = run(UNIFORM, WHITE, "--print-lens", "--set", "fStop=2.8", "--set", "lensFieldOfView=45", size=8)
lens = [line for line in r.stdout.splitlines() if line.startswith("lens ")]
check(len(lens) == 1, "one lens line: %s" % lens)
if lens:
    fields = dict(p.split("=") for p in lens[0].split()[1:])
    check(abs(float(fields["apertureRadius"]) - 0.005174) < 1e-6, "aperture radius: %s" % lens[0])
    check(abs(float(fields["focalMm"]) - 28.97) < 0.01, "focal length: %s" % lens[0])
# A field of view that has no lens gives no aperture, never NaN.
for fov in ("0", "-10", "180"):
    r, _ = run(UNIFORM, WHITE, "--print-lens", "--set", "fStop=2.8", "--set", "lensFieldOfView=" + fov,
               "--set", "fieldOfView=" + fov, size=8)
    check("apertureRadius=0 " in r.stdout, "field of view %s: %s" % (fov, r.stdout[:200]))

# ---------------------------------------------------------------- an unlit rim
# An omni light to the right of the sphere and in front of it, casting no shadow, lights none of
# its left half. The smooth normals of the rim's pixels turn away from the view there; the rim
# stays as dark as the raster frame shows it, and is not lit as a surface seen from inside the
# sphere (some of its pixels took up to 3.3 from the light on the other side).
RIM = write("rim.txt", "new\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\nadd LITO L\nset L castShadows 0\n"
                       "set L brightness 0.1\ncall setWorldTransform L 1 0 0 0 0 1 0 0 0 0 1 0 2.5 0 1 1\n"
            % (SPHERE, os.path.join(TMP, "black.pfm")))
RIM_VIEW = ["--look-at", "0,1,5,0,0,0", "--set", "projection=0", "--frames", "16", "--set", "accumulationCount=16"]
for label, extra in (("raster", ["--set", "outputAlpha=1"]), ("traced", [*TRACE, *DIRECT])):
    _, path = run(RIM, GREY, *extra, *RIM_VIEW, size=96, out="rim_%s.pfm" % label)
    if os.path.exists(path):
        image = read_pfm(path)[..., 1]
        left = image[:, :44]
        check(image.max() > 0.3, "%s: the light lights the sphere's right side (green up to %.4f)" % (label, image.max()))
        check(left.max() < 0.01, "%s: the unlit left half stays dark: %d pixels up to %.4f"
              % (label, (left >= 0.01).sum(), left.max()))

# ---------------------------------------------------------------- identical frames
same = [TRACE + ["--set", "raysPerPixelLog2=1", "--set", "accumulationCount=3", "--frames", "3"]] * 3
outputs = []
for i, args in enumerate(same):
    env = dict(os.environ)
    extra = []
    if i == 2:
        env["LP_NUM_THREADS"] = "1"
        extra = ["--threads", "1"]
    _, path = run(GRADIENT, GLASS, *args, *extra, size=32, out="same%d.pfm" % i, env=env)
    outputs.append(open(path, "rb").read() if os.path.exists(path) else b"")
check(outputs[0] and outputs[0] == outputs[1] == outputs[2], "two runs and a one-thread run write identical PFMs")

if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("ok")

#!/usr/bin/python3
"""kvtool render scene on scene scripts with shadows, occlusion and fog, judged with numpy:

- a box on a plane under a sun: the dark plane pixels against the box's projection along the
  light (IoU), in the perspective and an orthographic view, and against Blender's Cycles render
  of the same meshes, sun and camera (when blender is installed), the lit plane's uniformity (no
  acne), the box with "Cast Shadows" off; the same with cascades;
- Suzanne exported by Blender under the sky and a shadowing sun: no covered pixel black, the
  sun's shadow as the frame with the sun's brightness 0, which is the frame without the sun;
- a shadow catcher in the plane's place: the sky unchanged where it is lit, the box's shadow
  black, half the sky at the opacity 0.5, dark also with the edge fade at its default radius on a
  catcher placed larger than its plane or whose plane a change of scale has grown; through the
  path tracer with alpha the same sky, transparent, and the shadow's darkening and alpha the
  sun's share of the catcher's light, with and without the sky's share, and over an opaque
  backdrop picture as the raster catcher shows it;
- a spot light over the plane: its light inside its cone, none beyond it, the box's central
  projection, in both views and alike at the same plane points, the cone without shadow
  casting (resolve 5); an omni light on either side of the box, and in the orthographic view
  (its range box far past the far plane), alike in both views; one whose range lies behind the
  camera (a cleared layer);
- --print-shadows: map sides by quality, cascade splits against the practical split formula
  for cascadeDistance 0 and 1, 40 spot lights sharing 32 layers;
- occlusion: strength 0 and the ray-traced mode without a backend leave the frame as without
  occlusion, an inside corner darker along its edge, an open plane as without occlusion, also
  when its file brings no normals and at an infinite strength; the ray-traced occlusion view of
  the corner over 32 samples, with and without a ray distance, against the cosine-weighted share
  of the floor's sky that the wall (within that distance) takes
  (numpy), and of the open plane 1;
- local reflections of a ball over a mirror floor: light added only, where the mirrored rays
  meet the ball (numpy), about as bright as the ball;
- fog: the view mode without fog and fog off give identical frames; frames past the last
  sample (a soft sun shadow, fog and occlusion) the same to the byte; black walls at view
  distances 2, 5 and 10 under the constant sky show the exponential fog's share of the sky, and
  at three depths from the camera in an orthographic view whose clip planes (and eye) are fitted
  for it;
  an empty scene with fog and 40 lights stays finite, clean under the validation layer.

Scenes are white Lambertian meshes in metres under a constant sky. The picture's row order is
found once from a box seen off-centre, so that the checks hold whichever way the tool stores
rows.

usage: shadows_scene_check.py KVTOOL
"""
import json
import math
import os
import shutil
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
FLIP = False  # set once the picture's row order is known
RUN = CheckRun("kvshadows")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
SIZE = 128
EYE = (0.0, 4.5, 4.0)
TARGET = (0.0, 0.0, 0.0)
FOV = 45.0
ORTHO_HEIGHT = 8.0
# The views the light checks run in: render switches per projection.
VIEWS = {0: (), 1: ("--set", "projection=1", "--set", "orthoHeight=%r" % ORTHO_HEIGHT)}


def read_exr(path):
    """Rows top first, RGBA float32."""
    return np.asarray(oiio.ImageBuf(path).get_pixels(oiio.FLOAT)).astype(np.float64)


def render(script_lines, *args, out="frame.pfm", expect_ok=True, eye=EYE, target=TARGET, materials=None):
    script = write("scene.txt", "\n".join(script_lines) + "\n")
    out_path = os.path.join(TMP, out)
    look = ",".join(str(v) for v in eye + target)
    # The white material of the meshes unless others are named (a scene without meshes has none).
    if materials is None:
        materials = {"Matte": MATTE} if any(".obj" in line for line in script_lines) else {}
    matte = sum((["--material", "%s=%s" % item] for item in materials.items()), [])
    r = kvtoolserver.run([KVTOOL, "render", "scene", script, "-o", out_path, *matte, "--size", "%dx%d" % (SIZE, SIZE),
                        "--look-at", look,
                        *map(str, args)], capture_output=True, text=True)
    if expect_ok and r.returncode != 0:
        raise SystemExit("kvtool render scene failed:\n" + r.stdout[-2000:] + r.stderr[-3000:])
    image = (read_exr if out.endswith(".exr") else lambda p: read_pfm(p, np.float64))(out_path) if r.returncode == 0 else None
    if image is not None and FLIP:
        image = image[::-1]
    return r, image


def shadow_lines(result):
    return [line for line in result.stdout.splitlines() if line.startswith(("shadow", "cascades"))]


def fields(line):
    return dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)


def world_matrix(result, index=0):
    """The index-th 16-number line the script printed (a `world` command), as a column-major 4x4."""
    rows = [line.split() for line in result.stdout.splitlines()]
    found = [r for r in rows if len(r) == 16 and all(_is_float(v) for v in r)]
    m = np.array([float(v) for v in found[index]]).reshape(4, 4).T
    return m


def _is_float(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


# ---------------------------------------------------------------- geometry in numpy
def camera_basis(eye=EYE, target=TARGET):
    e = np.array(eye, dtype=float)
    f = np.array(target) - e
    f /= np.linalg.norm(f)
    r = np.cross(f, [0.0, 1.0, 0.0])
    r /= np.linalg.norm(r)
    return e, f, r, np.cross(r, f)


def camera_rays(eye=EYE, target=TARGET, projection=0):
    """Per pixel a ray origin and direction. Orthographic rays start on a plane across the view
    behind the eye (the fitted camera sits somewhere on that line, in front of the scene)."""
    e, f, r, u = camera_basis(eye, target)
    n = (np.arange(SIZE) + 0.5) / SIZE * 2 - 1
    x, y = np.meshgrid(n, -n)
    if projection:
        h = ORTHO_HEIGHT / 2
        origin = e - 20 * f + (x * h)[..., None] * r + (y * h)[..., None] * u
        return origin, np.broadcast_to(f, origin.shape)
    t = math.tan(math.radians(FOV) / 2)
    d = f[None, None, :] + (x * t)[..., None] * r + (y * t)[..., None] * u
    return e, d / np.linalg.norm(d, axis=2, keepdims=True)


def perspective_pixel(points, eye=EYE, target=TARGET):
    """Row and column (pixel centres at whole numbers) where the perspective camera sees points."""
    e, f, r, u = camera_basis(eye, target)
    v = points - e
    t = math.tan(math.radians(FOV) / 2)
    x = (v @ r) / (v @ f) / t
    y = (v @ u) / (v @ f) / t
    return (1 - y) / 2 * SIZE - 0.5, (x + 1) / 2 * SIZE - 0.5


def ray_box(origin, direction, lo, hi):
    """Per ray: entry and exit distances of the slab test (entry > exit: a miss)."""
    with np.errstate(divide="ignore", invalid="ignore"):
        inv = 1.0 / direction
        t0 = (np.asarray(lo) - origin) * inv
        t1 = (np.asarray(hi) - origin) * inv
    near = np.nanmax(np.minimum(t0, t1), axis=-1)
    far = np.nanmin(np.maximum(t0, t1), axis=-1)
    return near, far


BOX = ((-0.5, 0.0, -0.5), (0.5, 1.0, 0.5))


def plane_points(projection=0):
    """World points where each pixel's ray meets the plane y = 0, and whether the box hides them."""
    e, d = camera_rays(projection=projection)
    t = -e[..., 1] / d[..., 1]
    p = e + d * t[..., None]
    near, far = ray_box(e, d, *BOX)
    hidden = (near <= far) & (far > 0) & (near < t)
    on_plane = (t > 0) & (np.abs(p[..., 0]) < 4.9) & (np.abs(p[..., 2]) < 4.9)
    return p, on_plane & ~hidden


def shadow_of_box(points, towards_light, is_point_light=False):
    """Plane points whose way to the light (a direction, or a position) crosses the box."""
    if is_point_light:
        to = np.asarray(towards_light) - points
        length = np.linalg.norm(to, axis=-1)
        d = to / length[..., None]
    else:
        d = np.broadcast_to(np.asarray(towards_light, dtype=float), points.shape)
        length = np.full(points.shape[:-1], np.inf)
    near, far = ray_box(points + d * 1e-4, d, *BOX)
    return (near <= far) & (far > 0) & (near < length)


def iou(a, b):
    return np.sum(a & b) / max(1, np.sum(a | b))


def luminance(image):
    return image[..., :3].mean(axis=2)


def dark_mask(image, region):
    """Plane pixels well below the region's typical lit value."""
    lum = luminance(image)
    lit = np.percentile(lum[region], 90)
    return region & (lum < 0.5 * lit), lit


def edge_band(mask, width=2):
    """Pixels within `width` of a change of the mask (left out of uniformity checks)."""
    band = np.zeros_like(mask)
    for dy in range(-width, width + 1):
        for dx in range(-width, width + 1):
            band |= np.roll(np.roll(mask, dy, 0), dx, 1) != mask
    return band


BOX_VERTICES = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
                (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]
BOX_FACES = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 4, 7), (0, 7, 3),
             (1, 2, 6), (1, 6, 5), (3, 7, 6), (3, 6, 2), (0, 1, 5), (0, 5, 4)]
CYCLES_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shadows_cycles.py")
PLANE = write("plane.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nvn 0 1 0\nusemtl Matte\n"
                           "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n")
BOX_OBJ = write("box.obj", "".join("v %r %r %r\n" % v for v in BOX_VERTICES) + "usemtl Matte\n" +
                "".join("f %d %d %d\n" % (a + 1, b + 1, c + 1) for a, b, c in BOX_FACES))
# Every surface is a white Lambertian one: lit parts are as even as their light.
MATTE = write("matte.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                           "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.8 0.8\n@End\n")
BLACK = write("black.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                           "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0 0 0\n@End\n")
# A constant sky: a panorama of one colour.
SKY_L = 0.2
SKY_PFM = os.path.join(TMP, "sky.pfm")
with open(SKY_PFM, "wb") as f:
    f.write(b"PF\n64 32\n-1.0\n" + np.full((32, 64, 3), SKY_L, dtype="<f4").tobytes())
# Scenes measured in metres: light ranges and falloffs in the units the checks think in.
NEW = ["new", "units scene 2", "call importImage Sky %s" % SKY_PFM]
SCENE = NEW + ["mesh Plane %s" % PLANE, "mesh Box %s" % BOX_OBJ]
SUN = ["add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0", "set Sun brightness 3", "world Sun"]
points, plane = plane_points()

# The picture's row order, found once: a black box off to the near right seen without shadows.
# Its silhouette (darker than the plane) must sit where numpy puts it.
e, d = camera_rays()
near, far = ray_box(e, d, (1.0, 0.0, 1.5), (2.0, 1.0, 2.5))
silhouette = (near <= far) & (far > 0)
BLACK_BOX = write("blackbox.obj", open(BOX_OBJ).read().replace("usemtl Matte", "usemtl Black"))
_, probe = render(NEW + ["mesh Plane %s" % PLANE, "mesh Box %s" % BLACK_BOX, "set Box translation 1.5 0 2",
                         "add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0", "set Sun castShadows 0"],
                  out="probe.pfm", materials={"Matte": MATTE, "Black": BLACK})
probe_dark = luminance(probe) < 0.8 * np.median(luminance(probe))
FLIP = iou(probe_dark[::-1], silhouette) > iou(probe_dark, silhouette)
check(max(iou(probe_dark[::-1], silhouette), iou(probe_dark, silhouette)) > 0.8,
      "the probe box is found: %.3f / %.3f" % (iou(probe_dark, silhouette), iou(probe_dark[::-1], silhouette)))

# ---------------------------------------------------------------- the sun
# In both projections the box's shadow is its projection along the light: an orthographic view
# fits its own clip planes, whose far plane must not cut the shadow's resolve.
shots = {}
for projection, view in VIEWS.items():
    pts, region = plane_points(projection)
    r, image = render(SCENE + SUN, *view, "--set", "shadowQuality=0", "--print-shadows", out="sun%d.pfm" % projection)
    z_axis = world_matrix(r)[:3, 2]
    expected = shadow_of_box(pts, z_axis / np.linalg.norm(z_axis)) & region
    dark, _ = dark_mask(image, region)
    check(iou(dark, expected) >= 0.9, "sun, projection %d: shadow IoU %.3f" % (projection, iou(dark, expected)))
    check(shadow_lines(r)[:1] and fields(shadow_lines(r)[0]).get("resolve") == "0",
          "sun resolve, projection %d: %s" % (projection, shadow_lines(r)))
    shots[projection] = image, expected, dark
image, expected, dark = shots[0]
SUN_DARK = dark
lit = plane & ~expected & ~edge_band(expected, 2)
lum = luminance(image)
spread = (lum[lit].max() - lum[lit].min()) / lum[lit].mean()
check(spread <= 0.04, "sun: lit plane within 2%% of its mean (spread %.4f)" % spread)
np.save(os.path.join(TMP, "sun.npy"), image)
BLENDER = shutil.which("blender")
if BLENDER:
    # The same OBJs, sun and camera rendered by Cycles (hard sun, 16 samples): its dark plane
    # pixels against ours.
    data = {"meshes": {"Plane": [[(-5, 0, -5), (5, 0, -5), (5, 0, 5), (-5, 0, 5)], [(0, 3, 2), (0, 2, 1)]],
                       "Box": [BOX_VERTICES, BOX_FACES]},
            "light": list(z_axis / np.linalg.norm(z_axis)), "eye": EYE, "target": TARGET, "fov": FOV, "size": SIZE}
    with open(os.path.join(TMP, "blender.json"), "w") as f:
        json.dump(data, f)
    raw = os.path.join(TMP, "cycles.raw")
    b = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", CYCLES_SCRIPT, "--",
                        os.path.join(TMP, "blender.json"), os.path.join(TMP, "cycles.exr"), raw],
                       capture_output=True, text=True)
    if b.returncode != 0 or not os.path.exists(raw):
        check(False, "blender ran: %s" % b.stderr[-1000:])
    else:
        cycles = np.fromfile(raw, dtype=np.float32).reshape(SIZE, SIZE, 4)[::-1].astype(np.float64)
        dark_cycles, _ = dark_mask(cycles, plane)
        check(iou(dark, dark_cycles) >= 0.85, "sun: IoU with Cycles %.3f" % iou(dark, dark_cycles))
else:
    print("blender is not installed: the Cycles comparison is skipped")
r, off = render(SCENE + SUN + ["set Box castShadows 0"], "--set", "shadowQuality=0")
lum_off = luminance(off)
check(np.all(np.abs(lum_off[plane] - lum[lit].mean()) <= 0.02 * lum[lit].mean()),
      "sun, box not casting: plane lit within 2%% (range %.4f..%.4f)" % (lum_off[plane].min(), lum_off[plane].max()))
# The path tracer's light rays pass a box that casts no shadows: the sun lights the plane where
# the box's shadow fell; only the sky the box hides darkens it there, by less than its share.
SUN_TRACED = ("--trace", "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "reflectionBounces=0",
              "--set", "transmissionBounces=0", "--set", "raysPerPixelLog2=2")
core_shadow = expected & ~edge_band(expected, 2)
for casting, (low, high) in ((1, (0.0, 0.15)), (0, (0.85, 1.05))):
    _, traced_sun = render(SCENE + SUN + ["set Box castShadows %d" % casting], *SUN_TRACED,
                           out="sun_traced%d.pfm" % casting)
    lum_t = luminance(traced_sun)
    share = np.mean(lum_t[core_shadow]) / np.mean(lum_t[lit])
    check(low <= share <= high, "traced sun, box casting shadows %d: its shadow keeps %.4f of the lit plane (want "
          "%g..%g)" % (casting, share, low, high))
# Cascades shadow as the single map in both projections: an orthographic view's cascades cover
# its whole window, beside the camera as well as far from it.
for projection, view in VIEWS.items():
    r, cascades = render(SCENE + SUN, *view, "--set", "shadowQuality=0", "--set", "cascadedShadows=1",
                         "--print-shadows", out="cascades%d.pfm" % projection)
    _, region = plane_points(projection)
    dark_c, _ = dark_mask(cascades, region)
    single = shots[projection][2]
    check(iou(dark_c, single) >= 0.9, "cascades shadow as the single map, projection %d: IoU %.3f"
          % (projection, iou(dark_c, single)))
    check(any(line.startswith("cascades ") for line in shadow_lines(r)), "cascades line: %s" % shadow_lines(r))

# The plane replaced by a shadow catcher of its size (its 2 x 2 plane placed five times larger)
# over the constant sky: without the edge fade the sky shows unchanged where nothing shadows the
# catcher and the box's shadow is black, or half the sky at the opacity 0.5; with the fade at its
# default radius, which is measured on the catcher's own plane, the shadow beside the box stays
# dark while the rest shows the sky, also when a change of scale has grown the plane's mesh
# (here 100 times, the catcher shrunk back to the same place). Shadow values as fractions of
# the sky: (label, script lines, statistic, lowest, highest).
CATCHER = NEW + ["add SCAO C", "set C scale 5 1 5"]
CATCHER_CASES = (("no fade", ['set C "Edge Fade" 0'], np.max, 0.0, 0.02),
                 ("opacity 0.5", ['set C "Edge Fade" 0', "set C Opacity 0.5"], np.mean, 0.47, 0.53),
                 ("default fade", [], np.mean, 0.0, 0.6),
                 ("default fade, scene scaled", ["scale 100", "set C scale 0.05 1 0.05"], np.mean, 0.0, 0.6))
core = expected & ~edge_band(expected, 2)
for label, extra, statistic, low, high in CATCHER_CASES:
    _, caught = render(CATCHER + extra + ["mesh Box %s" % BOX_OBJ] + SUN, "--set", "shadowQuality=0",
                       out="catcher.pfm")
    lum_c = luminance(caught)
    check(np.all(np.abs(lum_c[lit] - SKY_L) <= 0.02 * SKY_L),
          "shadow catcher, %s: the sky where nothing shadows it (range %.4f..%.4f, sky %g)"
          % (label, lum_c[lit].min(), lum_c[lit].max(), SKY_L))
    shade = statistic(lum_c[core]) / SKY_L
    check(low <= shade <= high, "shadow catcher, %s: the box's shadow leaves %.4f of the sky (want %g..%g)"
          % (label, shade, low, high))

# The same catcher through the path tracer, written with alpha: the sky shows unchanged and
# transparent where nothing shadows it, and the box's shadow takes away the sun's share of the
# catcher's light, its alpha that share (times the opacity). With "Sky Shadow" off the shadow is
# black and opaque; with it on the sky still reaches the shadow, a little of the sky is kept there
# and the catcher darkens a little where the box hides its sky. Shadow values as fractions of
# the sky: (label, script lines, lit-area tolerance, shadow's least and most, its alpha's).
TRACED = ("--trace", "--set", "rayTracing=1", "--set", "denoise.mode=0", "--set", "outputAlpha=1",
          "--set", "raysPerPixelLog2=2", "--set", "accumulationCount=8", "--frames", 8)
# Ray-traced depth of field (its camera rays traced, no aperture) sees the catcher alike.
CAMERA_TRACE = ("--set", "depthOfFieldMode=2", "--set", "fStop=0")
TRACED_CASES = (("no sky shadow", ['set C "Sky Shadow" 0'], (), 0.02, (0.0, 0.02), (0.98, 1.0)),
                ("opacity 0.5", ['set C "Sky Shadow" 0', "set C Opacity 0.5"], (), 0.02, (0.4, 0.6), (0.4, 0.6)),
                ("sky shadow", [], (), 0.1, (0.01, 0.3), (0.7, 0.99)),
                ("camera trace", ['set C "Sky Shadow" 0'], CAMERA_TRACE, 0.03, (0.0, 0.02), (0.98, 1.0)))
far = lit & ~edge_band(expected | ~plane, 12)
for label, extra, options, tolerance, shade_range, alpha_range in TRACED_CASES:
    _, caught = render(CATCHER + ['set C "Edge Fade" 0'] + extra + ["mesh Box %s" % BOX_OBJ] + SUN, *TRACED, *options,
                       out="catcher_traced_%s.exr" % label.replace(" ", "_"))
    lum_c, alpha = luminance(caught), caught[..., 3]
    error = np.abs(lum_c[lit] - SKY_L) / SKY_L
    check(np.mean(error) <= tolerance / 2 and np.all(np.abs(lum_c[far] - SKY_L) <= 0.03 * SKY_L)
          and np.all(alpha[far] <= 0.03),
          "traced shadow catcher, %s: the sky where nothing shadows it (mean error %.4f, far range %.4f..%.4f, "
          "alpha up to %.4f)" % (label, np.mean(error), lum_c[far].min(), lum_c[far].max(), alpha[far].max()))
    shade, cover = np.mean(lum_c[core]) / SKY_L, np.mean(alpha[core])
    check(shade_range[0] <= shade <= shade_range[1] and alpha_range[0] <= cover <= alpha_range[1],
          "traced shadow catcher, %s: the box's shadow leaves %.4f of the sky (want %g..%g), alpha %.4f "
          "(want %g..%g)" % (label, shade, *shade_range, cover, *alpha_range))
# With "Indirect Shadow" the traced catcher also takes the light the box sends it, over what it
# shows of the sky: the plane brightens around the box (its sunlit sides bounce light onto it)
# and hardly changes far from it, where the box fills little of its view; the shadow's alpha
# stays the same.
gap = np.maximum(np.abs(points[..., 0]), np.abs(points[..., 2])) - 0.5
around, away = plane & (gap > 0.05) & (gap < 0.5), plane & (gap > 3.0)
indirect = {}
for on in (0, 1):
    _, indirect[on] = render(CATCHER + ['set C "Edge Fade" 0', 'set C "Sky Shadow" 0', 'set C "Indirect Shadow" %d' % on,
                                        "mesh Box %s" % BOX_OBJ] + SUN, *TRACED, out="catcher_indirect%d.exr" % on)
gain = luminance(indirect[1]) - luminance(indirect[0])
check(np.mean(gain[around]) > 0.1 * SKY_L and np.abs(np.mean(gain[away])) < 0.04 * SKY_L and
      np.abs(indirect[1][..., 3] - indirect[0][..., 3])[plane].mean() < 0.01,
      "traced shadow catcher with Indirect Shadow: around the box %.4f brighter, far from it %.4f, alpha off by %.4f"
      % (np.mean(gain[around]), np.mean(gain[away]), np.abs(indirect[1][..., 3] - indirect[0][..., 3])[plane].mean()))

# Over an opaque backdrop picture the traced catcher shows the picture as the raster one does
# where nothing shadows it and darkens it in the box's shadow; the picture stays opaque, with
# drawn primary hits and in the camera trace alike.
PLATE = os.path.join(TMP, "plate.png")
plate_image = oiio.ImageBuf(oiio.ImageSpec(16, 16, 3, oiio.UINT8))
oiio.ImageBufAlgo.fill(plate_image, (0.8, 0.4, 0.1))
plate_image.write(PLATE)
BACKDROP = CATCHER + ['set C "Edge Fade" 0', 'set C "Sky Shadow" 0', 'add BDRO Plate "Main Camera"',
                      "set Plate image " + PLATE, "mesh Box %s" % BOX_OBJ] + SUN
_, plate_raster = render(BACKDROP, "--set", "shadowQuality=0", "--set", "outputAlpha=1", out="plate_raster.exr")
lum_r = luminance(plate_raster)
# The raster catcher's coverage lies over the picture's: the opaque picture stays opaque, lit or
# shadowed, as with the traced catcher.
check(np.all(plate_raster[..., 3][plane] > 0.99), "raster shadow catcher over a backdrop: alpha from %.4f"
      % plate_raster[..., 3][plane].min())
for label, options in (("drawn primary hits", ()), ("camera trace", CAMERA_TRACE)):
    _, plate_traced = render(BACKDROP, *TRACED, *options, out="plate_traced_%s.exr" % label.replace(" ", "_"))
    lum_t = luminance(plate_traced)
    opaque = np.all(plate_traced[..., 3][plane] > 0.99)
    check(np.all(np.abs(lum_t[far] - lum_r[far]) <= 0.03 * lum_r[far]) and opaque,
          "traced shadow catcher over a backdrop, %s: the picture where nothing shadows it (%.4f..%.4f, raster %.4f), "
          "alpha from %.4f" % (label, lum_t[far].min(), lum_t[far].max(), np.median(lum_r[far]),
                               plate_traced[..., 3][plane].min()))
    check(np.mean(lum_t[core]) <= 0.02 * np.median(lum_r[far]),
          "traced shadow catcher over a backdrop, %s: the shadow leaves %.4f of the picture"
          % (label, np.mean(lum_t[core]) / np.median(lum_r[far])))


# ---------------------------------------------------------------- a sky and a shadowing sun
# Suzanne (Blender's monkey, subdivided twice, exported by Blender) under the constant sky and a
# sun that shadows her brow, eyes and ears: a light's shadow takes only that light's own part.
# Her pixels (the alpha of an EXR frame) are never 0; where the sun adds nothing (its shadow, or
# facing away from it: the frame under a black sky shows its light alone) the frame equals the
# one with that sun's brightness 0, which equals the frame without the sun; so does her cast
# shadow alone (lit by the sun when it casts no shadow).
if BLENDER:
    MONKEY = os.path.join(TMP, "monkey.obj")
    b = subprocess.run([BLENDER, "-b", "--factory-startup", "--python-expr",
                        "import bpy\nbpy.ops.wm.read_factory_settings(use_empty=True)\n"
                        "bpy.ops.mesh.primitive_monkey_add()\n"
                        "bpy.context.object.modifiers.new('Subdivision', 'SUBSURF').levels = 2\n"
                        "bpy.ops.object.shade_smooth()\n"
                        "bpy.ops.wm.obj_export(filepath=%r, export_selected_objects=True, apply_modifiers=True, "
                        "export_materials=False, export_uv=False)\n" % MONKEY], capture_output=True, text=True)
    check(b.returncode == 0 and os.path.exists(MONKEY), "blender exported Suzanne: %s" % b.stderr[-1000:])
    text = open(MONKEY).read()
    write("monkey.obj", text.replace("\nf ", "\nusemtl Matte\nf ", 1))
    BLACK_SKY = os.path.join(TMP, "blacksky.pfm")
    with open(BLACK_SKY, "wb") as f:
        f.write(b"PF\n64 32\n-1.0\n" + np.zeros((32, 64, 3), dtype="<f4").tobytes())
    monkey = ["mesh Suzanne %s" % MONKEY]
    sun = ["add LITO Sun", "set Sun type 0", "set Sun rotation -35 -50 0", "set Sun brightness %g"]
    frames = {"sky and sun": (NEW + monkey + sun, 3), "sun of brightness 0": (NEW + monkey + sun, 0),
              "sky alone": (NEW + monkey, None),
              "sun alone": (["new", "units scene 2", "call importImage Sky %s" % BLACK_SKY] + monkey + sun, 3),
              "sun alone unshadowed": (["new", "units scene 2", "call importImage Sky %s" % BLACK_SKY] + monkey + sun +
                                       ["set Sun castShadows 0"], 3)}
    for name, (lines, brightness) in frames.items():
        lines = [line % brightness if "%g" in line else line for line in lines]
        out = name.replace(" ", "_") + ".exr"
        frames[name] = render(lines, "--set", "shadowQuality=1", out=out, eye=(0.0, 0.3, 4.0))[1]
    covered = frames["sky and sun"][..., 3] == 1
    unlit = covered & (luminance(frames["sun alone"]) < 1e-4)
    lit = luminance(frames["sky and sun"])
    dark = luminance(frames["sun of brightness 0"])
    error = np.abs(lit[unlit] - dark[unlit]) / np.maximum(dark[unlit], 1e-6)
    check(covered.sum() > 3000 and np.all(lit[covered] > 0), "Suzanne: %d pixels, %d of them 0"
          % (covered.sum(), np.sum(lit[covered] == 0)))
    # Her cast shadow proper (brow over the eyes, head over the ears): lit by the sun when it
    # casts nothing, unlit when it does.
    shadowed = unlit & (luminance(frames["sun alone unshadowed"]) > 1e-3)
    check(shadowed.sum() > 100 and error[shadowed[unlit]].max(initial=0) <= 0.01, "Suzanne in the sun's cast shadow (%d "
          "pixels) as with its brightness 0: worst error %.4f" % (shadowed.sum(), error[shadowed[unlit]].max(initial=0)))
    check(unlit.sum() > 500 and error.max() <= 0.01, "Suzanne where the sun adds nothing (%d pixels) as with its "
          "brightness 0: worst error %.4f" % (unlit.sum(), error.max()))
    check(np.array_equal(frames["sun of brightness 0"], frames["sky alone"]),
          "a sun of brightness 0 changes nothing: worst difference %.4f"
          % np.abs(frames["sun of brightness 0"] - frames["sky alone"]).max())
else:
    print("blender is not installed: the Suzanne checks are skipped")


# ---------------------------------------------------------------- spot and omni
def as_in_perspective(what, ortho, ortho_keep, perspective, perspective_keep):
    """An orthographic frame of the lit plane against the perspective one at the same world
    points (a matte plane looks the same from anywhere): bilinear samples of the perspective
    frame where both views keep the point."""
    from scipy.ndimage import map_coordinates
    pts, _ = plane_points(1)
    rows, cols = perspective_pixel(pts[ortho_keep])
    kept = map_coordinates(perspective_keep.astype(float), [rows, cols], order=1, mode="constant") > 0.999
    want = map_coordinates(luminance(perspective), [rows, cols], order=1)[kept]
    got = luminance(ortho)[ortho_keep][kept]
    error = np.abs(got - want) / np.maximum(want, 1e-6)
    check(kept.sum() > 1000 and error.max() <= 0.05, "%s lights the orthographic plane as the perspective one: "
          "%d points, worst error %.4f" % (what, kept.sum(), error.max() if kept.any() else -1))


# The spot's own light is the frame less the sky's (the same scene without the light): its
# shadow and cone darken nothing else.
SPOT = ["add LITO Spot", "set Spot type 1", "set Spot spotAngle 70", "set Spot brightness 40",
        "set Spot translation 0 3 0", "set Spot rotation -90 0 0", "world Spot"]
sky_only = {projection: luminance(render(SCENE, *view, out="sky%d.pfm" % projection)[1])
            for projection, view in VIEWS.items()}
for projection, view in VIEWS.items():
    pts, region = plane_points(projection)
    r, image = render(SCENE + SPOT, *view, "--set", "shadowQuality=0", "--print-shadows", out="spot%d.pfm" % projection)
    m = world_matrix(r)
    position, axis = m[:3, 3], -m[:3, 2]
    to_point = pts - position
    angle = np.degrees(np.arccos(np.clip((to_point @ axis) / np.linalg.norm(to_point, axis=-1), -1, 1)))
    expected = shadow_of_box(pts, position, True) & region
    lum = luminance(image) - sky_only[projection]
    inside = region & (angle < 35 - 10) & ~expected & ~edge_band(expected, 2)
    beyond = region & (angle > 35 + 2)
    check(inside.sum() > 100 and beyond.sum() > 100,
          "spot, projection %d: pixels inside %d, beyond %d" % (projection, inside.sum(), beyond.sum()))
    check(np.abs(lum[beyond]).max() <= 0.02 * lum[inside].min(), "spot, projection %d: nothing beyond the cone "
          "(%.4f vs %.4f)" % (projection, np.abs(lum[beyond]).max(), lum[inside].min()))
    dark = region & (angle < 35 - 10) & (lum < 0.5 * np.percentile(lum[inside], 50))
    cone = region & (angle < 35 - 10)
    check(iou(dark, expected & cone) >= 0.85,
          "spot, projection %d: central projection IoU %.3f" % (projection, iou(dark, expected & cone)))
    shots[projection] = image, region & ~edge_band(expected, 2) & (np.abs(angle - 35) > 3)
as_in_perspective("the spot", *shots[1], *shots[0])
r, image = render(SCENE + SPOT + ["set Spot castShadows 0"], "--set", "shadowQuality=0", "--print-shadows")
check(fields(shadow_lines(r)[0]).get("resolve") == "5", "spot without shadows: %s" % shadow_lines(r))
lum = luminance(image) - sky_only[0]
angle = np.degrees(np.arccos(np.clip(((points - position) @ axis) / np.linalg.norm(points - position, axis=-1), -1, 1)))
beyond = plane & (angle > 35 + 2)
check(np.abs(lum[beyond]).max() <= 0.02 * lum[plane & (angle < 25)].min(), "spot without shadows keeps its cone")
check(np.all(lum[plane & (angle < 25)] >= 0.5 * np.percentile(lum[plane & (angle < 25)], 90)),
      "spot without shadows: no shadow under the box")
# A cone typed past the slider, up to a full half space and beyond: the spot still lights the
# plane beside the box's shadow (a map of such a cone once held so coarse texels that every
# receiver counted as shadowed).
for wide in (180, 200):
    _, image = render(SCENE + SPOT + ["set Spot spotAngle %d" % wide], "--set", "shadowQuality=0", out="wide.pfm")
    lum = luminance(image) - sky_only[0]
    lit_ring = plane & (angle > 40) & (angle < 60)
    check(lit_ring.sum() > 100 and np.median(lum[lit_ring]) > 0.05,
          "spot of %d degrees lights the plane (median %.4f over %d pixels)" % (wide, np.median(lum[lit_ring]), lit_ring.sum()))
# A negative cone lights and shadows as the cone of its size (its map once covered a closed cone,
# so the whole frame came out dark): -70 degrees gives the frame of 70.
_, image = render(SCENE + SPOT + ["set Spot spotAngle -70"], *VIEWS[0], "--set", "shadowQuality=0", out="negative.pfm")
difference = np.abs(luminance(image) - luminance(shots[0][0])).max()
check(difference <= 1e-3, "spot of -70 degrees as one of 70: differs by up to %.4f" % difference)

for projection, side in ((0, -1.5), (0, 1.5), (1, 1.5)):
    # Judged against the same light with the box casting nothing: the falloff divides out. In
    # the orthographic view the light's range box reaches far past the fitted far plane.
    pts, region = plane_points(projection)
    OMNI = ["add LITO Omni", "set Omni type 2", "set Omni brightness 20", "set Omni translation %r 2 0" % side]
    r, image = render(SCENE + OMNI, *VIEWS[projection], "--set", "shadowQuality=0", "--print-shadows")
    check(fields(shadow_lines(r)[0]).get("resolve") == "6", "omni resolve: %s" % shadow_lines(r))
    _, unshadowed = render(SCENE + OMNI + ["set Box castShadows 0"], *VIEWS[projection], "--set", "shadowQuality=0",
                           out="omni0.pfm")
    expected = shadow_of_box(pts, (side, 2.0, 0.0), True) & region
    near = region & (np.linalg.norm(pts - np.array([side, 0, 0]), axis=-1) < 3.5)
    ratio = luminance(image) / np.maximum(luminance(unshadowed), 1e-6)
    dark = near & (ratio < 0.5)
    check(iou(dark, expected & near) >= 0.85, "omni at x=%r, projection %d: central projection IoU %.3f"
          % (side, projection, iou(dark, expected & near)))
    shots[projection] = image, region & ~edge_band(expected, 2)
as_in_perspective("the omni light", *shots[1], *shots[0])
BEHIND = ["add LITO Back", "set Back type 2", "set Back brightness 0.01", "set Back translation 0 9 9"]
r, _ = render(SCENE + BEHIND, "--print-shadows")
check(fields(shadow_lines(r)[0]).get("resolve") == "-", "omni behind the camera is cleared: %s" % shadow_lines(r))

# ---------------------------------------------------------------- printed maps and splits
for quality, side in ((0, 1536), (1, 4096), (2, 8192)):
    r, _ = render(SCENE + SUN, "--set", "shadowQuality=%d" % quality, "--print-shadows", out="q.pfm")
    check(fields(shadow_lines(r)[0]).get("map") == str(side), "quality %d: %s" % (quality, shadow_lines(r)))
# A distance typed past the slider's 0..1 (here 100 and -100) splits as its end of the range does, so
# the cascades still cover the view and the shadow stays the single map's.
for typed, distance in ((0, 0), (1, 1), (100, 1), (-100, 0)):
    r, image = render(SCENE + SUN, "--set", "shadowQuality=0", "--set", "cascadedShadows=1",
                      "--set", "cascadeDistance=%d" % typed, "--print-shadows", out="c.pfm")
    dark_c, _ = dark_mask(image, plane)
    check(iou(dark_c, SUN_DARK) >= 0.9, "cascadeDistance %d: shadow IoU %.3f" % (typed, iou(dark_c, SUN_DARK)))
    line = [l for l in shadow_lines(r) if l.startswith("cascades ")][0]
    splits = [float(v) for v in line.split()[1].split(",")]
    far = float(fields(line)["far"])
    near = 0.001
    k = np.arange(1, 5)
    uniform = near + k / 4 * (far - near)
    log = near * (far / near) ** (k / 4)
    want = (uniform + distance * (log - uniform) - near) / (far - near)
    want[3] = 1.0
    check(np.allclose(splits, want, atol=1e-5), "cascadeDistance %d: %s against %s" % (typed, splits, want))
# A shadow offset typed far past the slider's 0..1000 (here +-1e30) offsets as 1e4 or 0 does, raster
# and traced, instead of putting the whole plane in shadow.
for typed, held in (("1e30", "1e4"), ("-1e30", "0"), ("-50", "0")):
    for trace in ((), SUN_TRACED):
        _, got = render(SCENE + SUN, "--set", "shadowQuality=0", "--set", "shadowBias=" + typed, *trace, out="b.pfm")
        _, want = render(SCENE + SUN, "--set", "shadowQuality=0", "--set", "shadowBias=" + held, *trace, out="h.pfm")
        check(np.array_equal(got, want), "shadowBias %s%s renders as %s does" % (typed, " traced" if trace else "", held))
        dark_b, _ = dark_mask(got, plane)
        check(dark_b.sum() < 0.5 * plane.sum(), "shadowBias %s%s: %d of %d plane pixels dark" %
              (typed, " traced" if trace else "", dark_b.sum(), plane.sum()))
MANY = NEW + sum((["add LITO S%d" % i, "set S%d type 1" % i, "set S%d translation %d 3 0" % (i, i)]
                      for i in range(40)), [])
r, _ = render(MANY + ["mesh Plane %s" % PLANE], "--set", "shadowQuality=0", "--print-shadows", out="m.pfm")
check(r.stdout.splitlines()[-2:-1] == ["shadowLayers=32"] or "shadowLayers=32" in r.stdout,
      "40 spot lights share 32 layers: %s" % r.stdout[-300:])

# ---------------------------------------------------------------- occlusion
WALLS = write("corner.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nv -5 0 -1\nv 5 0 -1\nv 5 5 -1\nv -5 5 -1\n"
                            "vn 0 1 0\nvn 0 0 1\nusemtl Matte\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\n"
                            "f 5//2 6//2 7//2\nf 5//2 7//2 8//2\n")
CORNER = NEW + ["mesh Corner %s" % WALLS]
_, plain = render(CORNER, "--set", "occlusionMode=0", out="o0.pfm")
_, zero = render(CORNER, "--set", "occlusionMode=1", "--set", "occlusionStrength=0", out="o1.pfm")
check(np.array_equal(plain, zero), "occlusion strength 0 gives the frame without occlusion")
_, traced = render(CORNER, "--set", "occlusionMode=2", out="o2.pfm")
check(np.array_equal(plain, traced), "ray-traced occlusion without a backend draws none")
_, ssao = render(CORNER, "--set", "occlusionMode=1", "--set", "occlusionSize=0.08", out="o3.pfm")
e, d = camera_rays()
t_floor = -e[1] / d[..., 1]
p_floor = e + d * t_floor[..., None]
floor = (t_floor > 0) & (p_floor[..., 2] > -1) & (np.abs(p_floor[..., 0]) < 4)
along_edge = floor & (p_floor[..., 2] < -0.8)
away = floor & (p_floor[..., 2] > 1.5) & (p_floor[..., 2] < 3)
ratio_edge = np.mean(luminance(ssao)[along_edge] / np.maximum(luminance(plain)[along_edge], 1e-6))
ratio_away = np.mean(luminance(ssao)[away] / np.maximum(luminance(plain)[away], 1e-6))
check(ratio_edge < 0.9 * ratio_away, "corner darker along its edge: %.3f vs %.3f" % (ratio_edge, ratio_away))
_, open_plain = render(NEW + ["mesh Plane %s" % PLANE], "--set", "occlusionMode=0", out="o4.pfm")
_, open_ssao = render(NEW + ["mesh Plane %s" % PLANE], "--set", "occlusionMode=1", out="o5.pfm")
ratio = luminance(open_ssao)[plane] / np.maximum(luminance(open_plain)[plane], 1e-6)
check(np.all(np.abs(ratio - 1) <= 0.03), "open plane within 3%%: %.4f..%.4f" % (ratio.min(), ratio.max()))
# Nothing occludes an open plane, at any strength: an infinite one leaves it as open too.
_, open_inf = render(NEW + ["mesh Plane %s" % PLANE], "--set", "occlusionMode=1", "--set", "occlusionStrength=inf",
                     out="o5i.pfm")
ratio = luminance(open_inf)[plane] / np.maximum(luminance(open_plain)[plane], 1e-6)
check(np.all(np.abs(ratio - 1) <= 0.03), "open plane at strength inf within 3%%: %.4f..%.4f" % (ratio.min(), ratio.max()))
# The same plane from a file without normals: the import makes them from its triangles, so it
# faces up and stays as open.
PLANE_BARE = write("plane_bare.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nusemtl Matte\nf 1 4 3\nf 1 3 2\n")
_, bare_plain = render(NEW + ["mesh Plane %s" % PLANE_BARE], "--set", "occlusionMode=0", out="o6.pfm")
_, bare_ssao = render(NEW + ["mesh Plane %s" % PLANE_BARE], "--set", "occlusionMode=1", out="o7.pfm")
ratio = luminance(bare_ssao)[plane] / np.maximum(luminance(bare_plain)[plane], 1e-6)
check(np.all(np.abs(ratio - 1) <= 0.03), "plane without normals within 3%%: %.4f..%.4f" % (ratio.min(), ratio.max()))
check(np.allclose(bare_plain, open_plain, rtol=0.01, atol=1e-4), "plane without normals lit as the one with them")
# The traced occlusion view at strength 1 over 32 samples: a floor point's value is the share
# of its cosine-weighted hemisphere that the wall (z = -1, 10 wide, 5 high) leaves open, found
# here by sampling; an open plane is 1 throughout.
AO_VIEW = ("--trace", "--set", "viewMode=19", "--set", "componentView.occlusionStrength=1", "--frames", 32,
           "--set", "accumulationCount=32")
# With the ray distance 0.5 only the wall's part within that reach occludes.
u1, u2 = np.random.default_rng(5).random((2, 20000))
hemi = np.stack([np.sqrt(u1) * np.cos(2 * np.pi * u2), np.sqrt(1 - u1), np.sqrt(u1) * np.sin(2 * np.pi * u2)], 1)
for reach, extra in ((np.inf, ()), (0.5, ("--set", "componentView.occlusionUseRayDistance=1",
                                           "--set", "componentView.occlusionRayDistance=0.5"))):
    _, ao_corner = render(CORNER, *AO_VIEW, *extra, out="o8.pfm")
    for z in (-0.9, -0.6, 0.0, 1.0, 2.0):
        toward = hemi[:, 2] < 0
        t_wall = np.where(toward, (-1 - z) / np.where(toward, hemi[:, 2], -1), -1)
        blocked = toward & (np.abs(hemi[:, 0] * t_wall) < 5) & (hemi[:, 1] * t_wall < 5) & (t_wall < reach)
        band = floor & (np.abs(p_floor[..., 2] - z) < 0.1) & (np.abs(p_floor[..., 0]) < 1)
        got = luminance(ao_corner)[band].mean()
        check(abs(got - (1 - blocked.mean())) < 0.05, "traced occlusion (reach %g) of the floor %.1f from the wall: %.3f, "
              "open share %.3f" % (reach, z + 1, got, 1 - blocked.mean()))
_, ao_open = render(NEW + ["mesh Plane %s" % PLANE], *AO_VIEW, out="o9.pfm")
check(luminance(ao_open)[plane].min() > 0.99, "traced occlusion of an open plane: %.3f" % luminance(ao_open)[plane].min())

# ---------------------------------------------------------------- local reflections
# A ball over a mirror floor seen from low: the local reflections add light where the floor's
# mirrored rays meet the ball (numpy) and nowhere else, about as bright as the ball itself.
MIRROR = write("mirror.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                             "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n"
                             "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0\n@End\n\n"
                             "@Sub SRReflection = SRReflectionGGX\n@End\n")
BALL_C = np.array([0.0, 1.2, 0.0])
sphere_lines = uv_sphere_obj("Matte", 32, 64).splitlines()
BALL = write("ball.obj", "\n".join("v %r %r %r" % tuple(np.array(l.split()[1:4], float) + BALL_C) if l.startswith("v ") else l
                                   for l in sphere_lines) + "\n")
FLOOR = write("mirrorfloor.obj", "v -20 0 -20\nv 20 0 -20\nv 20 0 20\nv -20 0 20\nvn 0 1 0\nusemtl Mirror\n"
                                 "f 1//1 4//1 3//1\nf 1//1 3//1 2//1\n")
LOW_EYE, LOW_TARGET = (0.0, 1.0, 6.0), (0.0, 0.6, 0.0)
MIRROR_SCENE = NEW + ["mesh Floor %s" % FLOOR, "mesh Ball %s" % BALL] + SUN[:-1]
mirror_args = dict(eye=LOW_EYE, target=LOW_TARGET, materials={"Matte": MATTE, "Mirror": MIRROR})
_, no_ssr = render(MIRROR_SCENE, out="r0.pfm", **mirror_args)
_, ssr = render(MIRROR_SCENE, "--set", "localReflections=1", out="r1.pfm", **mirror_args)


def ray_ball(origin, direction):
    oc = origin - BALL_C
    b = (oc * direction).sum(-1)
    disc = b * b - (oc * oc).sum(-1) + 1.0
    t = -b - np.sqrt(np.maximum(disc, 0))
    return (disc > 0) & (t > 0), t


e, d = camera_rays(LOW_EYE, LOW_TARGET)
on_ball, t_ball = ray_ball(e, d)
t_floor = -e[1] / d[..., 1]
seen_floor = (t_floor > 0) & ~(on_ball & (t_ball < t_floor))
mirrored, _ = ray_ball(e + d * t_floor[..., None], d * np.array([1.0, -1.0, 1.0]))
mirrored &= seen_floor
added = luminance(ssr) - luminance(no_ssr)
check(np.all(added >= 0), "local reflections only add light: %.4g" % added.min())
check(iou(added > 0.05, mirrored) > 0.75, "the ball's reflection where the mirror puts it: IoU %.3f" % iou(added > 0.05, mirrored))
ratio = luminance(ssr)[mirrored].mean() / luminance(no_ssr)[on_ball].mean()
check(0.6 < ratio < 1.4, "the reflection about as bright as the ball: %.3f" % ratio)

# ---------------------------------------------------------------- fog
FOG = ["add FOGO Fog", "set Fog dist 5"]
_, gray_fog = render(SCENE + SUN + FOG, "--set", "viewMode=2", out="f0.pfm")
_, gray_plain = render(SCENE + SUN, "--set", "viewMode=2", out="f1.pfm")
check(np.array_equal(gray_fog, gray_plain), "no fog in the gray view")
_, fog_off = render(SCENE + SUN + FOG, "--set", "fog=0", out="f2.pfm")
_, no_fog = render(SCENE + SUN, out="f3.pfm")
check(np.array_equal(fog_off, no_fog), "fog off draws none")
_, with_fog = render(SCENE + SUN + FOG, out="f4.pfm")
check(not np.array_equal(with_fog, no_fog), "fog on changes the frame")
# Once the samples are done the frame settles: the soft sun shadow's kernel, the fog's dither
# and the occlusion's noise no longer move, so later frames are the same to the byte (the
# constant background: the sky's own dither moves with every draw).
SETTLE = SCENE + SUN + FOG + ["set Sky mode 0", "set Sky backgroundColor 0.2 0.3 0.4 1"]
settled = [render(SETTLE, "--set", "accumulationCount=4", "--set", "occlusionMode=1", "--frames", n,
                  out="settle%d.pfm" % n)[1] for n in (5, 6, 7)]
moved = [int(np.count_nonzero(np.any(a != b, axis=-1))) for a, b in zip(settled, settled[1:])]
check(moved == [0, 0], "frames past the last sample stay the same: pixels changed per frame %s" % moved)
# Black walls at view distances 2, 5 and 10, a third of the view each, under the constant sky
# and a sun, with exponential fog (distance 5, opacity 0.8, lights 0): each pixel shows
# L x 0.8 x (1 - e^(-d / 5)), d the length of its ray to the wall. The frame keeps alpha so that
# its main colour is half floats: the compact store's 5- and 6-bit mantissas alone round by up
# to 3 %.
FOG_EYE, FOG_TARGET = (0.0, 0.0, 0.0), (0.0, 0.0, -1.0)
STRIPS = ((2.0, -1.0, -0.14), (5.0, -0.14, 0.14), (10.0, 0.14, 1.0))  # distance, x / distance span
strips = "usemtl Black\n"
for i, (z, x0, x1) in enumerate(STRIPS):
    strips += "v %r %r %r\nv %r %r %r\nv %r %r %r\nv %r %r %r\n" % (x0 * z, -z, -z, x1 * z, -z, -z, x1 * z, z, -z, x0 * z, z, -z)
    strips += "f %d %d %d\nf %d %d %d\n" % (4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 1, 4 * i + 3, 4 * i + 4)
WALL_FOG = NEW + ["mesh Walls %s" % write("walls.obj", strips), "add FOGO Fog", "set Fog type 2", "set Fog dist 5",
                  "set Fog opac 0.8", "set Fog lightL 0"] + SUN
_, walls = render(WALL_FOG, "--set", "outputAlpha=1", out="f6.pfm", eye=FOG_EYE, target=FOG_TARGET, materials={"Black": BLACK})
_, bare_walls = render(WALL_FOG, "--set", "fog=0", out="f7.pfm", eye=FOG_EYE, target=FOG_TARGET, materials={"Black": BLACK})
check(np.all(bare_walls == 0), "the black walls without fog are black")
_, d = camera_rays(FOG_EYE, FOG_TARGET)
slope = d[..., 0] / -d[..., 2]
margin = 1.5 * 2 * math.tan(math.radians(FOV) / 2) / SIZE  # keep away from the steps between walls
for z, x0, x1 in STRIPS:
    inside = (slope > x0 + margin) & (slope < x1 - margin)
    want = SKY_L * 0.8 * (1 - np.exp(-(z / -d[..., 2]) / 5))
    error = np.abs(walls[inside] - want[inside][:, None]) / want[inside][:, None]
    check(inside.sum() > 500 and error.max() <= 0.03,
          "fog over the wall at %g: %d pixels, worst error %.4f (want %.4f..%.4f, got %.4f..%.4f)"
          % (z, inside.sum(), error.max(), want[inside].min(), want[inside].max(), walls[inside].min(), walls[inside].max()))
# The same fog in an orthographic view (height 3): walls across the view at depths 0.5, 1.5
# and 3, a third of the view each, with the main camera among them so that the fit pulls the
# eye back to |c| + r along its axis (c and r the centre and half diagonal of the walls' box).
# The fog is still the camera's: each wall shows L x 0.8 x (1 - e^(-d / 5)) with d its depth
# from the camera (from the pulled-back eye the fog thickened with the size of the scene); clip
# planes fitted for the perspective camera cut the far walls off (sky, 0.8 L).
ORTHO_STRIPS = ((0.5, -1.5, -0.5), (1.5, -0.5, 0.5), (3.0, 0.5, 1.5))  # depth, x span
strips = "usemtl Black\n"
for i, (z, x0, x1) in enumerate(ORTHO_STRIPS):
    strips += "v %r -1.5 %r\nv %r -1.5 %r\nv %r 1.5 %r\nv %r 1.5 %r\n" % (x0, -z, x1, -z, x1, -z, x0, -z)
    strips += "f %d %d %d\nf %d %d %d\n" % (4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 1, 4 * i + 3, 4 * i + 4)
lo, hi = np.array([-1.5, -1.5, -3.0]), np.array([1.5, 1.5, -0.5])
centre = (lo + hi) / 2
ORTHO_FOG = NEW + ["mesh Walls %s" % write("orthowalls.obj", strips), 'set "Main Camera" translation %r %r %r' % tuple(centre),
                   "add FOGO Fog", "set Fog type 2", "set Fog dist 5", "set Fog opac 0.8"]
_, walls = render(ORTHO_FOG, "--set", "outputAlpha=1", "--set", "projection=1", "--set", "orthoHeight=3", out="f8.pfm",
                  eye=FOG_EYE, target=FOG_TARGET, materials={"Black": BLACK})
x = ((np.arange(SIZE) + 0.5) / SIZE * 2 - 1) * 1.5
margin = 1.5 * 3.0 / SIZE
for z, x0, x1 in ORTHO_STRIPS:
    inside = np.broadcast_to((x > x0 + margin) & (x < x1 - margin), (SIZE, SIZE))
    want = SKY_L * 0.8 * (1 - math.exp(-z / 5))
    error = np.abs(walls[inside] - want) / want
    check(inside.sum() > 3000 and error.max() <= 0.03,
          "orthographic fog over the wall at depth %g: %d pixels, worst error %.4f (want %.4f, got %.4f..%.4f)"
          % (z, inside.sum(), error.max(), want, walls[inside].min(), walls[inside].max()))
LIGHTS40 = NEW + FOG + sum((["add LITO L%d" % i, "set L%d type %d" % (i, i % 3), "set L%d translation %d 2 0" % (i, i - 20)]
                                for i in range(40)), [])
r, empty = render(LIGHTS40, "--validate", out="f5.pfm")
check(np.all(np.isfinite(empty)), "empty scene with fog and 40 lights stays finite")

if FAILURES:
    sys.exit("%d failures" % len(FAILURES))
print("ok")

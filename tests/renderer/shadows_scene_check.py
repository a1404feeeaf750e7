#!/usr/bin/python3
"""kvtool render scene on scene scripts with shadows, occlusion and fog, judged with numpy:

- a box on a plane under a sun: the dark plane pixels against the box's projection along the
  light (IoU) and against Blender's Cycles render of the same meshes, sun and camera (when
  blender is installed), the lit plane's uniformity (no acne), the box with "Cast Shadows" off;
  the same with cascades;
- a spot light over the plane: lit inside its cone, dark beyond it, the box's central
  projection, the cone without shadow casting (resolve 5); an omni light on either side of the
  box, one whose range lies behind the camera (a cleared layer);
- --print-shadows: map sides by quality, cascade splits against the practical split formula
  for cascadeDistance 0 and 1, 40 spot lights sharing 32 layers;
- occlusion: strength 0 and the ray-traced mode without a backend leave the frame as without
  occlusion, an inside corner darker along its edge, an open plane as without occlusion, also
  when its file brings no normals;
- fog: the view mode without fog and fog off give identical frames; black walls at view
  distances 2, 5 and 10 under the constant sky show the exponential fog's share of the sky;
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
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
FAILURES = []
FLIP = False  # set once the picture's row order is known
TMP = tempfile.mkdtemp(prefix="kvshadows")
SIZE = 128
EYE = (0.0, 4.5, 4.0)
TARGET = (0.0, 0.0, 0.0)
FOV = 45.0


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def write(name, text):
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def read_pfm(path):
    """Rows top first, RGB float32."""
    with open(path, "rb") as f:
        kind = f.readline().strip()
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    channels = 3 if kind == b"PF" else 1
    return data.reshape(height, width, channels)[::-1].astype(np.float64)


def render(script_lines, *args, out="frame.pfm", expect_ok=True, eye=EYE, target=TARGET, materials=None):
    script = write("scene.txt", "\n".join(script_lines) + "\n")
    out_path = os.path.join(TMP, out)
    look = ",".join(str(v) for v in eye + target)
    # The white material of the meshes unless others are named (a scene without meshes has none).
    if materials is None:
        materials = {"Matte": MATTE} if any(".obj" in line for line in script_lines) else {}
    matte = sum((["--material", "%s=%s" % item] for item in materials.items()), [])
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out_path, *matte, "--size", "%dx%d" % (SIZE, SIZE),
                        "--look-at", look,
                        *map(str, args)], capture_output=True, text=True)
    if expect_ok and r.returncode != 0:
        raise SystemExit("kvtool render scene failed:\n" + r.stdout[-2000:] + r.stderr[-3000:])
    image = read_pfm(out_path) if r.returncode == 0 else None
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
def camera_rays(eye=EYE, target=TARGET):
    e = np.array(eye, dtype=float)
    f = np.array(target) - e
    f /= np.linalg.norm(f)
    r = np.cross(f, [0.0, 1.0, 0.0])
    r /= np.linalg.norm(r)
    u = np.cross(r, f)
    t = math.tan(math.radians(FOV) / 2)
    n = (np.arange(SIZE) + 0.5) / SIZE * 2 - 1
    x, y = np.meshgrid(n, -n)
    d = f[None, None, :] + (x * t)[..., None] * r + (y * t)[..., None] * u
    return e, d / np.linalg.norm(d, axis=2, keepdims=True)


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


def plane_points():
    """World points where each pixel's ray meets the plane y = 0, and whether the box hides them."""
    e, d = camera_rays()
    t = -e[1] / d[..., 1]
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
r, image = render(SCENE + SUN, "--set", "shadowQuality=0", "--print-shadows")
z_axis = world_matrix(r)[:3, 2]
expected = shadow_of_box(points, z_axis / np.linalg.norm(z_axis)) & plane
dark, lit_value = dark_mask(image, plane)
check(iou(dark, expected) >= 0.9, "sun: shadow IoU %.3f" % iou(dark, expected))
lit = plane & ~expected & ~edge_band(expected, 2)
lum = luminance(image)
spread = (lum[lit].max() - lum[lit].min()) / lum[lit].mean()
check(spread <= 0.04, "sun: lit plane within 2%% of its mean (spread %.4f)" % spread)
check(shadow_lines(r)[:1] and fields(shadow_lines(r)[0]).get("resolve") == "0", "sun resolve: %s" % shadow_lines(r))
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
r, cascades = render(SCENE + SUN, "--set", "shadowQuality=0", "--set", "cascadedShadows=1", "--print-shadows")
dark_c, _ = dark_mask(cascades, plane)
check(iou(dark_c, dark) >= 0.9, "cascades shadow as the single map: IoU %.3f" % iou(dark_c, dark))
check(any(line.startswith("cascades ") for line in shadow_lines(r)), "cascades line: %s" % shadow_lines(r))

# ---------------------------------------------------------------- spot and omni
SPOT = ["add LITO Spot", "set Spot type 1", "set Spot spotAngle 70", "set Spot brightness 40",
        "set Spot translation 0 3 0", "set Spot rotation -90 0 0", "world Spot"]
r, image = render(SCENE + SPOT, "--set", "shadowQuality=0", "--print-shadows")
m = world_matrix(r)
position, axis = m[:3, 3], -m[:3, 2]
to_point = points - position
angle = np.degrees(np.arccos(np.clip((to_point @ axis) / np.linalg.norm(to_point, axis=-1), -1, 1)))
expected = shadow_of_box(points, position, True) & plane
lum = luminance(image)
inside = plane & (angle < 35 - 10) & ~expected & ~edge_band(expected, 2)
beyond = plane & (angle > 35 + 2)
check(inside.sum() > 100 and beyond.sum() > 100, "spot: pixels inside %d, beyond %d" % (inside.sum(), beyond.sum()))
check(lum[beyond].max() <= 0.02 * lum[inside].min(), "spot: dark beyond the cone (%.4f vs %.4f)"
      % (lum[beyond].max(), lum[inside].min()))
dark = plane & (angle < 35 - 10) & (lum < 0.5 * np.percentile(lum[inside], 50))
cone = plane & (angle < 35 - 10)
check(iou(dark, expected & cone) >= 0.85, "spot: central projection IoU %.3f" % iou(dark, expected & cone))
r, image = render(SCENE + SPOT + ["set Spot castShadows 0"], "--set", "shadowQuality=0", "--print-shadows")
check(fields(shadow_lines(r)[0]).get("resolve") == "5", "spot without shadows: %s" % shadow_lines(r))
lum = luminance(image)
check(lum[beyond].max() <= 0.02 * lum[plane & (angle < 25)].min(), "spot without shadows keeps its cone")
check(np.all(lum[plane & (angle < 25)] >= 0.5 * np.percentile(lum[plane & (angle < 25)], 90)),
      "spot without shadows: no shadow under the box")

for side in (-1.5, 1.5):
    # Judged against the same light with the box casting nothing: the falloff divides out.
    OMNI = ["add LITO Omni", "set Omni type 2", "set Omni brightness 20", "set Omni translation %r 2 0" % side]
    r, image = render(SCENE + OMNI, "--set", "shadowQuality=0", "--print-shadows")
    check(fields(shadow_lines(r)[0]).get("resolve") == "6", "omni resolve: %s" % shadow_lines(r))
    _, unshadowed = render(SCENE + OMNI + ["set Box castShadows 0"], "--set", "shadowQuality=0", out="omni0.pfm")
    expected = shadow_of_box(points, (side, 2.0, 0.0), True) & plane
    near = plane & (np.linalg.norm(points - np.array([side, 0, 0]), axis=-1) < 3.5)
    ratio = luminance(image) / np.maximum(luminance(unshadowed), 1e-6)
    dark = near & (ratio < 0.5)
    check(iou(dark, expected & near) >= 0.85, "omni at x=%r: central projection IoU %.3f" % (side, iou(dark, expected & near)))
BEHIND = ["add LITO Back", "set Back type 2", "set Back brightness 0.01", "set Back translation 0 9 9"]
r, _ = render(SCENE + BEHIND, "--print-shadows")
check(fields(shadow_lines(r)[0]).get("resolve") == "-", "omni behind the camera is cleared: %s" % shadow_lines(r))

# ---------------------------------------------------------------- printed maps and splits
for quality, side in ((0, 1536), (1, 4096), (2, 8192)):
    r, _ = render(SCENE + SUN, "--set", "shadowQuality=%d" % quality, "--print-shadows", out="q.pfm")
    check(fields(shadow_lines(r)[0]).get("map") == str(side), "quality %d: %s" % (quality, shadow_lines(r)))
for distance in (0, 1):
    r, _ = render(SCENE + SUN, "--set", "shadowQuality=0", "--set", "cascadedShadows=1",
                  "--set", "cascadeDistance=%d" % distance, "--print-shadows", out="c.pfm")
    line = [l for l in shadow_lines(r) if l.startswith("cascades ")][0]
    splits = [float(v) for v in line.split()[1].split(",")]
    far = float(fields(line)["far"])
    near = 0.001
    k = np.arange(1, 5)
    uniform = near + k / 4 * (far - near)
    log = near * (far / near) ** (k / 4)
    want = (uniform + distance * (log - uniform) - near) / (far - near)
    want[3] = 1.0
    check(np.allclose(splits, want, atol=1e-5), "cascadeDistance %d: %s against %s" % (distance, splits, want))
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
# The same plane from a file without normals: the import makes them from its triangles, so it
# faces up and stays as open.
PLANE_BARE = write("plane_bare.obj", "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\nusemtl Matte\nf 1 4 3\nf 1 3 2\n")
_, bare_plain = render(NEW + ["mesh Plane %s" % PLANE_BARE], "--set", "occlusionMode=0", out="o6.pfm")
_, bare_ssao = render(NEW + ["mesh Plane %s" % PLANE_BARE], "--set", "occlusionMode=1", out="o7.pfm")
ratio = luminance(bare_ssao)[plane] / np.maximum(luminance(bare_plain)[plane], 1e-6)
check(np.all(np.abs(ratio - 1) <= 0.03), "plane without normals within 3%%: %.4f..%.4f" % (ratio.min(), ratio.max()))
check(np.allclose(bare_plain, open_plain, rtol=0.01, atol=1e-4), "plane without normals lit as the one with them")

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
LIGHTS40 = NEW + FOG + sum((["add LITO L%d" % i, "set L%d type %d" % (i, i % 3), "set L%d translation %d 2 0" % (i, i - 20)]
                                for i in range(40)), [])
r, empty = render(LIGHTS40, "--validate", out="f5.pfm")
check(np.all(np.isfinite(empty)), "empty scene with fog and 40 lights stays finite")

if FAILURES:
    sys.exit("%d failures" % len(FAILURES))
print("ok")

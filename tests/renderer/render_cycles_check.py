#!/usr/bin/python3
"""kvtool render scene against the shading law and against Blender's Cycles (CPU, 32 samples)
on the same sphere OBJ, seen through an orthographic camera:
  - a Lambert sphere (albedo 0.8) under one unshadowed directional light and a black sky: the
    PFM is k max(0, n.l) with one fitted k (residual below 2 % of k on the inner disc), lit on
    the light's side, the background exactly the clear colour; Cycles (a sun lamp along the same
    direction) agrees within 5 % of the peak after one fitted scale;
  - a white Lambert sphere under the sky panorama 1 + 0.8 y that this check writes: radiance
    1 + 0.5333 n_y within 3 %, Cycles (the panorama as its world) within 5 % in rings of equal
    n_y; the same frame written as an EXR carries the ball's coverage as alpha; a perspective
    view of the sky brightens towards the top.
Scenes are y-up; Blender's are z-up, so (x, y, z) here is (x, -z, y) there. The comparisons
with the law always run; the Cycles ones need Debian's blender, and without it the check
reports itself skipped (exit 77) after the rest has passed.

usage: render_cycles_check.py KVTOOL
"""
import os
import shutil
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tracecycles import gradient_panorama, read_exr, read_pfm, sphere_obj  # noqa: E402

KVTOOL = sys.argv[1]
BLENDER = shutil.which("blender")
SIZE = 128
ORTHO_HEIGHT = 2.4
LIGHT = np.array([1.0, 2.0, 2.0]) / 3.0     # towards the light
CLEAR = 0.25                                 # exact in every colour format the frame may use
RUN = CheckRun("kvcycles")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write

# Cycles' side: the OBJ's triangles with their normals, a camera, a sun or a world panorama,
# one diffuse material; written as a linear EXR.
BLENDER_SCRIPT = r'''
import bpy, math, sys
args = sys.argv[sys.argv.index("--") + 1:]
obj_path, out_path, albedo, sun, panorama, size, ortho = args[0], args[1], float(args[2]), args[3], args[4], int(args[5]), float(args[6])
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
verts, normals, faces = [], [], []
for line in open(obj_path):
    p = line.split()
    if not p:
        continue
    if p[0] == "v":
        x, y, z = map(float, p[1:4]); verts.append((x, -z, y))
    elif p[0] == "vn":
        x, y, z = map(float, p[1:4]); normals.append((x, -z, y))
    elif p[0] == "f":
        faces.append([int(c.split("/")[0]) - 1 for c in p[1:]])
me = bpy.data.meshes.new("ball")
me.from_pydata(verts, [], faces)
me.update()
for poly in me.polygons:
    poly.use_smooth = True
me.use_auto_smooth = True
me.normals_split_custom_set_from_vertices(normals)
ball = bpy.data.objects.new("ball", me)
scene.collection.objects.link(ball)
mat = bpy.data.materials.new("paint")
mat.use_nodes = True
nodes = mat.node_tree.nodes
nodes.clear()
diffuse = nodes.new("ShaderNodeBsdfDiffuse")
diffuse.inputs["Color"].default_value = (albedo, albedo, albedo, 1.0)
diffuse.inputs["Roughness"].default_value = 0.0
output = nodes.new("ShaderNodeOutputMaterial")
mat.node_tree.links.new(diffuse.outputs["BSDF"], output.inputs["Surface"])
me.materials.append(mat)

cam_data = bpy.data.cameras.new("cam")
cam_data.type = "ORTHO"
cam_data.ortho_scale = ortho
cam = bpy.data.objects.new("cam", cam_data)
cam.location = (0.0, -5.0, 0.0)
cam.rotation_euler = (math.pi / 2, 0.0, 0.0)
scene.collection.objects.link(cam)
scene.camera = cam

world = bpy.data.worlds.new("world")
world.use_nodes = True
wnodes = world.node_tree.nodes
background = wnodes["Background"]
if panorama != "-":
    env = wnodes.new("ShaderNodeTexEnvironment")
    env.image = bpy.data.images.load(panorama)
    env.image.colorspace_settings.name = "Non-Color"
    world.node_tree.links.new(env.outputs["Color"], background.inputs["Color"])
    background.inputs["Strength"].default_value = 1.0
else:
    background.inputs["Strength"].default_value = 0.0
scene.world = world
if sun != "-":
    from mathutils import Vector
    x, y, z = map(float, sun.split(","))
    light_data = bpy.data.lights.new("sun", "SUN")
    light_data.energy = 3.0
    light_data.angle = 0.0
    light = bpy.data.objects.new("sun", light_data)
    # A sun shines along its local -Z: its +Z points at the light.
    light.rotation_euler = Vector((x, -z, y)).to_track_quat("Z", "Y").to_euler()
    scene.collection.objects.link(light)

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 32
scene.cycles.use_denoising = False
scene.cycles.seed = 0
scene.render.resolution_x = size
scene.render.resolution_y = size
scene.render.resolution_percentage = 100
scene.render.film_transparent = False
scene.view_settings.view_transform = "Standard"
scene.render.image_settings.file_format = "OPEN_EXR"
scene.render.image_settings.color_depth = "32"
scene.render.filepath = out_path
bpy.ops.render.render(write_still=True)
'''


def geometry():
    """View-space position of each pixel centre on the orthographic image plane, rows top first,
    and the sphere's normal where the ray meets it."""
    c = ((np.arange(SIZE) + 0.5) / SIZE * 2.0 - 1.0) * ORTHO_HEIGHT / 2
    x, y = np.meshgrid(c, -c)
    r2 = x * x + y * y
    z = np.sqrt(np.clip(1.0 - r2, 0.0, 1.0))
    return x, y, z, r2


def light_script():
    """The scene: the ball, a directional light along LIGHT without shadows."""
    z = LIGHT
    x = np.cross([0.0, 1.0, 0.0], z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    matrix = list(x) + [0] + list(y) + [0] + list(z) + [0] + [0, 0, 0, 1]
    return ["new", "mesh Ball %s" % OBJ, "set Sky brightness 0", "add LITO Sun", "set Sun type 0",
            "set Sun castShadows 0", "call setWorldTransform Sun " + " ".join("%.7f" % v for v in matrix)]


def render(name, script_lines, *options):
    script = write(name + ".txt", "\n".join(script_lines) + "\n")
    out = os.path.join(TMP, name + ".pfm")
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "%dx%d" % (SIZE, SIZE),
                        "--validate", *options], capture_output=True, text=True)
    check(r.returncode == 0, "render %s: exit %d\n%s" % (name, r.returncode, r.stderr[-3000:]))
    if r.returncode != 0:
        return None
    return read_pfm(out)


def cycles(name, albedo, sun, panorama):
    out = os.path.join(TMP, name + ".exr")
    script = write("cycles.py", BLENDER_SCRIPT)
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", script, "--", OBJ, out, str(albedo), sun,
                        panorama, str(SIZE), str(ORTHO_HEIGHT)], capture_output=True, text=True)
    check(r.returncode == 0 and os.path.exists(out), "blender %s: exit %d\n%s" % (name, r.returncode,
                                                                                 (r.stdout + r.stderr)[-3000:]))
    return read_exr(out) if os.path.exists(out) else None


ORTHO = ["--look-at", "0,0,5,0,0,0", "--set", "projection=1", "--set", "orthoHeight=%g" % ORTHO_HEIGHT]
OBJ = sphere_obj(os.path.join(TMP, "ball.obj"))
x, y, z, r2 = geometry()
inner, outside = r2 < 0.81, r2 > 1.05

# ---------------------------------------------------------------- one directional light
lambert = write("lambert.mat", "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.8 0.8\n@End\n\n"
                               "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
cosine = np.clip(x * LIGHT[0] + y * LIGHT[1] + z * LIGHT[2], 0.0, None)
image = render("light", light_script(), *ORTHO, "--material", "Ball=" + lambert, "--set", "drawBackground=0",
               "--set", "backgroundColor=%g,%g,%g,0" % (CLEAR, CLEAR, CLEAR))
if image is not None:
    values = image[..., 1][inner]
    k = float((values * cosine[inner]).sum() / (cosine[inner] ** 2).sum())
    residual = np.abs(values - k * cosine[inner]).max()
    check(k > 0 and residual < 0.02 * k, "k max(0, n.l): k %.5f, worst residual %.5f" % (k, residual))
    # The frame's compact colour keeps 5 or 6 mantissa bits per channel: grey within 4 %.
    grey = image[..., 1][inner]
    spread = max(np.abs(image[..., 0][inner] - grey).max(), np.abs(image[..., 2][inner] - grey).max())
    check(spread <= 0.04 * grey.max(), "white light on a grey sphere stays grey: channels differ by %.4f" % spread)
    # The lit side faces the light: the upper right quadrant, the lower left stays dark.
    lit = image[..., 1][(x > 0.3) & (y > 0.3) & inner].mean()
    dark = image[..., 1][(x < -0.5) & (y < -0.5) & inner].mean()
    check(lit > 10 * max(dark, 1e-6) and lit > 0, "lit on the light's side: lit %.4f, far side %.4f" % (lit, dark))
    background = image[outside]
    check(np.all(background == CLEAR), "background equals the clear colour %g: found %s" %
          (CLEAR, np.unique(background)[:8]))
    if BLENDER:
        reference = cycles("light", 0.8, "%g,%g,%g" % tuple(LIGHT), "-")
        if reference is not None:
            ours, theirs = image[..., 1][inner], reference[..., 1][inner]
            scale = float((ours * theirs).sum() / (theirs * theirs).sum())
            worst = np.abs(ours - scale * theirs).max()
            check(worst < 0.05 * ours.max(), "Cycles sun: worst difference %.4f of peak %.4f after scale %.4f" %
                  (worst, ours.max(), scale))

# ---------------------------------------------------------------- sky panorama 1 + 0.8 y
panorama = gradient_panorama(os.path.join(TMP, "gradient.exr"))
white = write("white.mat", "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
                           "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
SKY = ["new", "mesh Ball %s" % OBJ, "call importImage Sky %s" % panorama, "set Sky brightness 1"]
image = render("sky", SKY, *ORTHO, "--material", "Ball=" + white)
expected = 1.0 + 0.5333333 * y
if image is not None:
    error = np.abs(image[..., 1][inner] - expected[inner]) / expected[inner]
    check(error.max() < 0.03, "sky 1 + 0.8 y: radiance 1 + 0.5333 n_y within %.4f (3 %% allowed)" % error.max())
    if BLENDER:
        reference = cycles("sky", 1.0, "-", panorama)
        if reference is not None:
            # Rings of equal n_y average Cycles' sampling noise.
            ny = y[inner]
            ours, theirs = image[..., 1][inner], reference[..., 1][inner]
            bins = np.clip(((ny + 1.0) * 8).astype(int), 0, 15)
            for b in np.unique(bins):
                sel = bins == b
                a, c = ours[sel].mean(), theirs[sel].mean()
                check(abs(a - c) < 0.05 * max(a, c), "Cycles sky, n_y near %.2f: ours %.4f, Cycles %.4f" %
                      (ny[sel].mean(), a, c))

# The same frame as an EXR: R, G, B and A, the colour as the PFM of that frame with outputAlpha
# on, the alpha the ball's coverage (the sky behind it is transparent). It gets a name of its own:
# OpenImageIO caches images by name and modification second, so rewriting Cycles' "sky.exr" in
# the second its reference was read reads back Cycles' pixels.
exr = os.path.join(TMP, "sky-frame.exr")
r = subprocess.run([KVTOOL, "render", "scene", write("sky-exr.txt", "\n".join(SKY) + "\n"), "-o", exr,
                    "--size", "%dx%d" % (SIZE, SIZE), *ORTHO, "--material", "Ball=" + white], capture_output=True,
                   text=True)
image = render("sky-alpha", SKY, *ORTHO, "--material", "Ball=" + white, "--set", "outputAlpha=1")
check(r.returncode == 0, "render scene -o sky-frame.exr: exit %d\n%s" % (r.returncode, r.stderr[-2000:]))
if r.returncode == 0 and image is not None:
    frame = oiio.ImageBuf(exr)
    pixels = np.asarray(frame.get_pixels(oiio.FLOAT)).astype(np.float64)
    check(tuple(frame.spec().channelnames) == ("R", "G", "B", "A"), "EXR channels %s" % (frame.spec().channelnames,))
    check(np.array_equal(pixels[..., :3], image), "EXR colour is the frame's: worst difference %.5f"
          % np.abs(pixels[..., :3] - image).max())
    alpha = pixels[..., 3]
    check(np.all(alpha[inner] == 1) and np.all(alpha[outside] == 0), "EXR alpha is the coverage: %s on the ball, "
          "%s around it" % (np.unique(alpha[inner])[:4], np.unique(alpha[outside])[:4]))

# The sky itself as the backdrop (its mode "Sky").
image = render("sky-perspective", SKY + ["set Sky mode 1"], "--look-at", "0,0,5,0,0,0", "--set", "fieldOfView=60",
               "--material", "Ball=" + white)
if image is not None:
    column = image[:, 2, 1]
    check(column[:8].mean() > column[-8:].mean() * 1.05 and np.all(np.diff(column) <= 1e-4),
          "perspective background brightens towards the top: %s" % column[::16])

if FAILURES:
    print("%d failures" % len(FAILURES))
    sys.exit(1)
if not BLENDER:
    print("blender is not installed: the Cycles comparisons were skipped")
    sys.exit(77)
print("ok")

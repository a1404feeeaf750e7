"""The scenes the path tracer is compared with Blender's Cycles on, built the same for both: OBJ
files with one material per "usemtl" group, our scene scripts and material files, and a
Blender script that builds the same meshes (y-up here, z-up there: (x, y, z) here is (x, -z, y)
there), diffuse or glass materials, the world (a panorama or black), a sun and an orthographic
camera, and renders with Cycles on the CPU into a linear EXR. Used by trace_cycles_check.py,
render_cycles_check.py (the sphere, the panorama and the image readers) and
bench/renderer/trace_box_bench.py."""
import math
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import pfm  # noqa: E402

BLENDER_SCRIPT = r'''
import bpy, json, math, sys
from mathutils import Vector
args = json.load(open(sys.argv[sys.argv.index("--") + 1]))
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
verts, normals, faces, face_mats, names = [], [], [], [], []
current = 0
for line in open(args["obj"]):
    p = line.split()
    if not p:
        continue
    if p[0] == "v":
        x, y, z = map(float, p[1:4]); verts.append((x, -z, y))
    elif p[0] == "vn":
        x, y, z = map(float, p[1:4]); normals.append((x, -z, y))
    elif p[0] == "usemtl":
        if p[1] not in names:
            names.append(p[1])
        current = names.index(p[1])
    elif p[0] == "f":
        faces.append([int(c.split("/")[0]) - 1 for c in p[1:]]); face_mats.append(current)
me = bpy.data.meshes.new("model")
me.from_pydata(verts, [], faces)
me.update()
smooth = len(normals) == len(verts)
for poly, m in zip(me.polygons, face_mats):
    poly.material_index = m
    poly.use_smooth = smooth
if smooth:
    me.use_auto_smooth = True
    me.normals_split_custom_set_from_vertices(normals)
for name in names:
    spec = args["materials"][name]
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    nodes.clear()
    if spec["kind"] == "glass":
        bsdf = nodes.new("ShaderNodeBsdfGlass")
        bsdf.distribution = "SHARP"
        bsdf.inputs["IOR"].default_value = spec["ior"]
        bsdf.inputs["Color"].default_value = (1, 1, 1, 1)
    else:
        bsdf = nodes.new("ShaderNodeBsdfDiffuse")
        bsdf.inputs["Color"].default_value = tuple(spec["color"]) + (1.0,)
        bsdf.inputs["Roughness"].default_value = 0.0
    out = nodes.new("ShaderNodeOutputMaterial")
    mat.node_tree.links.new(bsdf.outputs[0], out.inputs["Surface"])
    me.materials.append(mat)
obj = bpy.data.objects.new("model", me)
scene.collection.objects.link(obj)
cam_data = bpy.data.cameras.new("cam")
cam_data.type = "ORTHO"
cam_data.ortho_scale = args["ortho"]
cam = bpy.data.objects.new("cam", cam_data)
ex, ey, ez = args["eye"]
cam.location = (ex, -ez, ey)
cam.rotation_euler = (math.pi / 2, 0.0, 0.0)
scene.collection.objects.link(cam)
scene.camera = cam
world = bpy.data.worlds.new("world")
world.use_nodes = True
wn = world.node_tree.nodes
bg = wn["Background"]
if args["panorama"]:
    env = wn.new("ShaderNodeTexEnvironment")
    env.image = bpy.data.images.load(args["panorama"])
    env.image.colorspace_settings.name = "Non-Color"
    world.node_tree.links.new(env.outputs["Color"], bg.inputs["Color"])
    bg.inputs["Strength"].default_value = 1.0
else:
    bg.inputs["Strength"].default_value = 0.0
scene.world = world
if args["sun"]:
    x, y, z = args["sun"]
    light_data = bpy.data.lights.new("sun", "SUN")
    light_data.energy = 3.0
    light_data.angle = 0.0
    light = bpy.data.objects.new("sun", light_data)
    light.rotation_euler = Vector((x, -z, y)).to_track_quat("Z", "Y").to_euler()
    scene.collection.objects.link(light)
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = args["samples"]
scene.cycles.use_adaptive_sampling = False
scene.cycles.use_denoising = False
scene.cycles.seed = 0
b = args["bounces"]
scene.cycles.max_bounces = b
scene.cycles.diffuse_bounces = b
scene.cycles.glossy_bounces = b
scene.cycles.transmission_bounces = b
scene.cycles.transparent_max_bounces = b
scene.cycles.caustics_reflective = True
scene.cycles.caustics_refractive = True
scene.cycles.sample_clamp_indirect = 0.0
scene.render.resolution_x = args["size"]
scene.render.resolution_y = args["size"]
scene.render.resolution_percentage = 100
scene.view_settings.view_transform = "Standard"
scene.render.image_settings.file_format = "OPEN_EXR"
scene.render.image_settings.color_depth = "32"
scene.render.filepath = args["out"]
import time
start = time.time()
bpy.ops.render.render(write_still=True)
print("cycles_seconds=%.3f" % (time.time() - start))
'''

LAMBERT = ("@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
           "@Sub SRAlbedo = SRAlbedoMap\n    Color = %g %g %g\n@End\n")
GLASS = LAMBERT % (1, 1, 1) + "\n@Sub SRTransmission = SRTransmissionRefraction\n@End\n"


def sphere_obj(path, material="Ball", rows=48, cols=96):
    """A unit UV sphere with exact vertex normals."""
    lines = []
    for j in range(rows + 1):
        th = math.pi * j / rows
        for i in range(cols):
            ph = 2 * math.pi * i / cols
            x, y, z = math.sin(th) * math.cos(ph), math.cos(th), -math.sin(th) * math.sin(ph)
            lines.append("v %.7f %.7f %.7f" % (x, y, z))
            lines.append("vn %.7f %.7f %.7f" % (x, y, z))
    lines.append("usemtl " + material)
    for j in range(rows):
        for i in range(cols):
            a = j * cols + i + 1
            b = j * cols + (i + 1) % cols + 1
            c, d = a + cols, b + cols
            if j > 0:
                lines.append("f %d//%d %d//%d %d//%d" % (a, a, c, c, b, b))
            if j < rows - 1:
                lines.append("f %d//%d %d//%d %d//%d" % (b, b, c, c, d, d))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def box_obj(path, cells=8):
    """A box of side 2 on the floor y = 0, open at the front (+z) and the top: the floor and the
    back wall "White", the left wall (x = -1) "Red", the right wall "Green"; each face split into
    cells x cells quads, facing the inside."""
    lines, faces = [], {"White": [], "Red": [], "Green": []}
    count = [0]

    def quad(name, origin, u, v):
        base = count[0]
        for j in range(cells + 1):
            for i in range(cells + 1):
                p = [origin[k] + u[k] * i / cells + v[k] * j / cells for k in range(3)]
                lines.append("v %.6f %.6f %.6f" % tuple(p))
        count[0] += (cells + 1) ** 2
        for j in range(cells):
            for i in range(cells):
                a = base + j * (cells + 1) + i + 1
                faces[name].append("f %d %d %d %d" % (a, a + 1, a + cells + 2, a + cells + 1))

    quad("White", (-1, 0, 1), (2, 0, 0), (0, 0, -2))     # floor, facing +y
    quad("White", (-1, 0, -1), (2, 0, 0), (0, 2, 0))     # back wall, facing +z
    quad("Red", (-1, 0, 1), (0, 0, -2), (0, 2, 0))       # left wall, facing +x
    quad("Green", (1, 0, -1), (0, 0, 2), (0, 2, 0))      # right wall, facing -x
    for name, fs in faces.items():
        lines.append("usemtl " + name)
        lines.extend(fs)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


BOX_MATERIALS = {"White": (0.8, 0.8, 0.8), "Red": (0.8, 0.1, 0.1), "Green": (0.1, 0.8, 0.1)}
# Towards the sun: mostly from above, a little from the right and the front, so that the floor,
# the back and the left wall are lit and shadows fall.
BOX_SUN = np.array([0.35, 1.0, 0.25]) / np.linalg.norm([0.35, 1.0, 0.25])
BOX_EYE = (0.0, 1.0, 5.0)
BOX_ORTHO = 2.4


def sun_lines(direction):
    z = np.asarray(direction, float)
    x = np.cross([0.0, 0.0, 1.0], z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    matrix = list(x) + [0] + list(y) + [0] + list(z) + [0] + [0, 0, 0, 1]
    return ["add LITO Sun", "set Sun type 0", "set Sun castShadows 1",
            "call setWorldTransform Sun " + " ".join("%.7f" % v for v in matrix)]


def write_pfm(path, image):
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (image.shape[1], image.shape[0]))
        f.write(np.ascontiguousarray(np.flipud(image), "<f4").tobytes())
    return path


def read_pfm(path):
    return pfm.read_pfm(path, np.float64)


def read_exr(path):
    import OpenImageIO as oiio
    image = oiio.ImageBuf(path)
    return np.asarray(image.get_pixels(oiio.FLOAT))[..., :3].astype(np.float64)


def gradient_panorama(path, width=256, height=128):
    """Radiance 1 + 0.8 y, rows from straight up down, as an EXR (Cycles) or PFM (ours)."""
    elevation = math.pi / 2 - (np.arange(height) + 0.5) / height * math.pi
    value = 1.0 + 0.8 * np.sin(elevation)
    pixels = np.repeat(np.repeat(value[:, None, None], width, axis=1), 3, axis=2).astype(np.float32)
    if path.endswith(".pfm"):
        return write_pfm(path, pixels)
    import OpenImageIO as oiio
    spec = oiio.ImageSpec(width, height, 3, oiio.FLOAT)
    out = oiio.ImageOutput.create(path)
    out.open(path, spec)
    out.write_image(pixels)
    out.close()
    return path


def cycles(blender, folder, name, obj, materials, size, samples, bounces, eye, ortho, sun=None, panorama=None):
    """Renders with Cycles; the image (rows top first) and Cycles' own render seconds."""
    import json
    out = os.path.join(folder, name + ".exr")
    script = os.path.join(folder, "cycles_scene.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    args = os.path.join(folder, name + ".json")
    with open(args, "w") as f:
        json.dump({"obj": obj, "materials": materials, "size": size, "samples": samples, "bounces": bounces,
                   "eye": list(eye), "ortho": ortho, "sun": list(sun) if sun is not None else None,
                   "panorama": panorama, "out": out}, f)
    r = subprocess.run([blender, "-b", "--factory-startup", "--python", script, "--", args], capture_output=True,
                       text=True)
    seconds = None
    for line in r.stdout.splitlines():
        if line.startswith("cycles_seconds="):
            seconds = float(line.split("=")[1])
    if r.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("blender %s: exit %d\n%s" % (name, r.returncode, (r.stdout + r.stderr)[-3000:]))
    return read_exr(out), seconds

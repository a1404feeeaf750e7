#!/usr/bin/python3
"""The 1M-triangle frame of bench_scenerender beside Blender's EEVEE and Workbench in one run, on
the same OBJ: the grid of 709 x 709 vertices (1,002,528 triangles, the benchmark's positions,
normals and texture coordinates) seen from the benchmark's camera at 1280 x 720 (45 degrees
vertical), lit by one unshadowed directional light shining straight down its z axis, under the
default sky with the default material.

Ours: kvtool render scene renders it full quality in one process, --timed waiting for each frame;
the first frame (shader compiles, uploads) is reported apart from the mean and median of the
later ones. Blender (xvfb-run -a blender -b --factory-startup: Mesa's software OpenGL, as ours
runs on Mesa's software Vulkan) imports the same file with its OBJ importer's default axes (y up
here, z up there: (x, y, z) here is (x, -z, y) there), places the camera and the sun as ours,
gives the grid a default Principled BSDF and the world the default sky's source panorama, and
renders with EEVEE, then with Workbench (studio light), timing each bpy.ops.render.render() with
time.perf_counter. Two figures per peer: a frame, the median of the one-sample renders after the
first (each render evaluates the scene and uploads the grid again before it draws), and a drawn
sample, what a 16-sample render takes beyond a one-sample one, per extra sample (every sample
draws the whole frame again with the grid on the GPU, as each of our later frames does). Ours
runs again just before each peer; prints each pair's times, the first frames apart, ours / the
peer, and the load as the pair started.

Each side must really draw the grid: inside its outline the frame is lit and unlike the
background, and ours and EEVEE's grids differ by less than 4x in mean brightness; otherwise the
script exits 1 without ratios.

usage: frame_eevee_bench.py KVTOOL [LATER_FRAMES]
"""
import atexit
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tests", "testutil"))
from pfm import read_pfm  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, os.pardir, os.pardir)
SIDE = 709
WIDTH, HEIGHT, FOV = 1280, 720, 45.0
# The many-sample renders of each peer: every sample draws the whole frame again with the grid
# already on the GPU (Workbench takes 5, 8, 11, 16 or 32).
SAMPLES = 16
EYE, TARGET = np.array([0.5, -0.45, 1.1]), np.array([0.5, 0.5, 0.0])

BLENDER_SCRIPT = r'''
import bpy, gpu, json, math, sys, time
from mathutils import Matrix
args = json.load(open(sys.argv[sys.argv.index("--") + 1]))
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
bpy.ops.wm.obj_import(filepath=args["obj"])
grid = bpy.context.selected_objects[0]
grid.data.materials.append(bpy.data.materials.new("Default"))
grid.data.materials[0].use_nodes = True
cam_data = bpy.data.cameras.new("Camera")
cam_data.sensor_fit = "VERTICAL"
cam_data.angle_y = math.radians(args["fov"])
cam_data.clip_start, cam_data.clip_end = 0.01, 100.0
cam = bpy.data.objects.new("Camera", cam_data)
cam.matrix_world = Matrix(args["camera"])
scene.collection.objects.link(cam)
scene.camera = cam
sun_data = bpy.data.lights.new("Sun", "SUN")
sun_data.energy = args["sun"]
sun_data.use_shadow = False
sun = bpy.data.objects.new("Sun", sun_data)
sun.rotation_euler = (math.pi / 2, 0.0, 0.0)
scene.collection.objects.link(sun)
world = bpy.data.worlds.new("World")
world.use_nodes = True
env = world.node_tree.nodes.new("ShaderNodeTexEnvironment")
env.image = bpy.data.images.load(args["sky"])
world.node_tree.links.new(env.outputs["Color"], world.node_tree.nodes["Background"].inputs["Color"])
scene.world = world
render = scene.render
render.resolution_x, render.resolution_y, render.resolution_percentage = args["width"], args["height"], 100
render.engine = args["engine"]
scene.view_settings.view_transform = "Standard"
scene.display.shading.light = "STUDIO"
render.image_settings.file_format = "OPEN_EXR"
render.image_settings.color_depth = "32"


def samples(count):
    if args["engine"] == "BLENDER_EEVEE":
        scene.eevee.taa_render_samples = count
    else:
        scene.display.render_aa = "OFF" if count == 1 else str(count)


def frames(count):
    times = []
    for frame in range(count):
        start = time.perf_counter()
        bpy.ops.render.render()
        times.append(1000.0 * (time.perf_counter() - start))
    return times


samples(1)
one = frames(1 + args["later"])
bpy.data.images["Render Result"].save_render(args["out"])
samples(args["samples"])
many = frames(args["runs"])
print("RESULT " + json.dumps({"ms": one, "many_ms": many, "gl": gpu.platform.renderer_get(),
                              "triangles": sum(len(p.vertices) - 2 for p in grid.data.polygons)}))
'''


def grid_obj(path):
    """The benchmark's grid: vertex (x, y) of side x side at (u, w, 0.1 u w) with u = x / (side - 1),
    w = y / (side - 1), normal +z, texture coordinate (u, w); two triangles per quad."""
    t = np.arange(SIDE, dtype=np.float32) / np.float32(SIDE - 1)
    u, w = (a.ravel() for a in np.meshgrid(t, t))
    z = np.float32(0.1) * u * w
    a = ((np.arange(SIDE - 1) * SIDE)[:, None] + np.arange(SIDE - 1)[None, :]).ravel() + 1
    faces = np.stack([a, a + 1, a + SIDE + 1, a, a + SIDE + 1, a + SIDE], 1).reshape(-1, 3)
    with open(path, "w") as f:
        f.write("o Grid\n")
        f.write("".join("v %.9g %.9g %.9g\n" % p for p in zip(u.tolist(), w.tolist(), z.tolist())))
        f.write("".join("vt %.9g %.9g\n" % p for p in zip(u.tolist(), w.tolist())))
        f.write("vn 0 0 1\n")
        f.write("".join("f %d/%d/1 %d/%d/1 %d/%d/1\n" % (i, i, j, j, k, k) for i, j, k in faces.tolist()))
    return len(faces)


def camera_matrix():
    """Camera to world (columns right, up, backward, position; the view looks down -z) with z up,
    as the benchmark builds it."""
    back = (EYE - TARGET) / np.linalg.norm(EYE - TARGET)
    right = np.array([-back[1], back[0], 0.0])
    right /= np.linalg.norm(right)
    m = np.identity(4)
    m[:3, 0], m[:3, 1], m[:3, 2], m[:3, 3] = right, np.cross(back, right), back, EYE
    return m


def outline_masks():
    """Pixels (rows top first) well inside the grid's outline and well outside it: the grid's four
    edges are straight lines, so its outline is the quadrilateral of its projected corners."""
    view = np.linalg.inv(camera_matrix())
    corners = []
    for u, w in ((0, 0), (1, 0), (1, 1), (0, 1)):
        p = view @ np.array([u, w, 0.1 * u * w, 1.0])
        f = 1.0 / math.tan(math.radians(FOV) / 2)
        x = f * HEIGHT / WIDTH * p[0] / -p[2]
        y = f * p[1] / -p[2]
        corners.append(((x + 1) / 2 * WIDTH, (1 - y) / 2 * HEIGHT))
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    # Signed distance in pixels to each edge line, positive on the side of the interior.
    turn = 1.0 if sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1])) > 0 else -1.0
    distance = np.full((HEIGHT, WIDTH), np.inf)
    for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
        ex, ey = x1 - x0, y1 - y0
        distance = np.minimum(distance, turn * (ex * (yy - y0) - ey * (xx - x0)) / math.hypot(ex, ey))
    return distance > 4, distance < -4


def luminance(image):
    return image[..., :3].astype(np.float64) @ np.array([0.2126, 0.7152, 0.0722])


def drawn(label, image, inside, outside):
    """The grid's mean luminance in the frame; exits 1 when the frame does not show it lit."""
    if image is None or image.shape[:2] != (HEIGHT, WIDTH) or not np.isfinite(image[..., :3]).all():
        sys.exit("%s: no finite %d x %d frame" % (label, WIDTH, HEIGHT))
    lum = luminance(image)
    grid, background = float(lum[inside].mean()), float(lum[outside].mean())
    print("%s: grid mean luminance %.3f, background %.3f" % (label, grid, background))
    if grid < 0.05 or abs(grid - background) < 0.1 * max(grid, background):
        sys.exit("%s did not draw the lit grid (grid %.3f, background %.3f)" % (label, grid, background))
    return grid


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kvtool = os.path.abspath(sys.argv[1])
    later = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    if later < 1:
        sys.exit("LATER_FRAMES is a count of at least 1")
    blender, xvfb = shutil.which("blender"), shutil.which("xvfb-run")
    if not blender or not xvfb:
        sys.exit("blender and xvfb-run are needed")
    sky = os.path.join(ROOT, "data", "sky", "default-source.png")
    if not os.path.exists(os.path.join(ROOT, "data", "sky", "default.qxsky")):
        sys.exit("data/sky/default.qxsky is not built (build the target kv_default_skies): the frame would have no sky")
    folder = tempfile.mkdtemp(prefix="frameeevee")
    # The OBJ (80 MB) and the frames go when the run ends, however it ends.
    atexit.register(shutil.rmtree, folder, True)
    obj = os.path.join(folder, "grid.obj")
    triangles = grid_obj(obj)
    script = os.path.join(folder, "grid.txt")
    with open(script, "w") as f:
        f.write("\n".join(["new", "mesh Grid " + obj, "add LITO Sun", "set Sun type 0",
                           "set Sun castShadows 0"]) + "\n")
    camera = camera_matrix()

    def ours(out):
        """kvtool's frame times: first, mean and median of the later frames."""
        r = subprocess.run([kvtool, "render", "scene", script, "-o", out, "--size", "%dx%d" % (WIDTH, HEIGHT),
                            "--set", "cameraMatrix=" + ",".join("%.9g" % v for v in camera.T.ravel()),
                            "--set", "fieldOfView=%g" % FOV, "--frames", str(1 + later), "--timed"],
                           capture_output=True, text=True, cwd=ROOT)
        timed = [line for line in r.stdout.splitlines() if line.startswith("timed ")]
        if r.returncode != 0 or len(timed) != 1:
            sys.exit("kvtool failed (exit %d):\n%s" % (r.returncode, (r.stdout + r.stderr)[-3000:]))
        return {k: float(v) for k, v in (part.split("=", 1) for part in timed[0].split()[1:])}

    # Blender's z-up world from ours: a rotation of 90 degrees about x.
    to_blender = np.array([[1, 0, 0, 0], [0, 0, -1, 0], [0, 1, 0, 0], [0, 0, 0, 1]], float)
    blender_script = os.path.join(folder, "frame.py")
    with open(blender_script, "w") as f:
        f.write(BLENDER_SCRIPT)

    def peer(engine, label):
        out = os.path.join(folder, label + ".exr")
        args = os.path.join(folder, label + ".json")
        with open(args, "w") as f:
            # Ours scales the Lambert term by the light's brightness (2 by default); Blender's sun
            # strength is the irradiance, pi times that.
            json.dump({"obj": obj, "engine": engine, "out": out, "later": later, "width": WIDTH, "height": HEIGHT,
                       "fov": FOV, "camera": (to_blender @ camera).tolist(), "sun": 2.0 * math.pi, "sky": sky,
                       "samples": SAMPLES, "runs": 3}, f)
        r = subprocess.run([xvfb, "-a", blender, "-b", "--factory-startup", "--python", blender_script, "--", args],
                           capture_output=True, text=True)
        result = [line[7:] for line in r.stdout.splitlines() if line.startswith("RESULT ")]
        if r.returncode != 0 or len(result) != 1 or not os.path.exists(out):
            sys.exit("blender %s failed (exit %d):\n%s" % (label, r.returncode, (r.stdout + r.stderr)[-3000:]))
        side = json.loads(result[0])
        if side["triangles"] != triangles:
            sys.exit("blender %s imported %d triangles, not %d" % (label, side["triangles"], triangles))
        side["image"] = np.asarray(oiio.ImageBuf(out).get_pixels(oiio.FLOAT))
        side["frame"] = float(np.median(side["ms"][1:]))
        side["sample"] = (float(np.median(side["many_ms"])) - side["frame"]) / (SAMPLES - 1)
        if side["sample"] <= 0:
            sys.exit("%s: the %d-sample renders took no longer than the one-sample ones: %s against %s"
                     % (label, SAMPLES, side["many_ms"], side["ms"][1:]))
        return side

    # Ours runs just before each peer, so that each ratio compares times of the same minutes.
    runs, peers, load = {}, {}, {}
    ours_out = os.path.join(folder, "ours.pfm")
    for engine, label in (("BLENDER_EEVEE", "eevee"), ("BLENDER_WORKBENCH", "workbench")):
        load[label] = os.getloadavg()[0]
        runs[label] = ours(ours_out)
        peers[label] = peer(engine, label)

    inside, outside = outline_masks()
    ours_grid = drawn("ours", read_pfm(ours_out), inside, outside)
    eevee_grid = drawn("eevee", peers["eevee"]["image"], inside, outside)
    drawn("workbench", peers["workbench"]["image"], inside, outside)
    if not 0.25 < ours_grid / eevee_grid < 4.0:
        sys.exit("ours and eevee's grids differ by more than 4x in brightness: %.3f, %.3f" % (ours_grid, eevee_grid))

    print("grid: %d triangles, %d x %d; blender's OpenGL: %s" % (triangles, WIDTH, HEIGHT, peers["eevee"]["gl"]))
    for label in ("eevee", "workbench"):
        mine, side = runs[label], peers[label]
        print("load %.2f (1 minute average) as ours and %s started" % (load[label], label))
        print("  ours (kvtool render scene, full quality): first frame %.1f ms; later %d frames mean %.1f ms, "
              "median %.1f ms" % (mine["first"], later, mine["mean"], mine["median"]))
        print("  %s: first frame %.1f ms; later %d frames of 1 sample median %.1f ms (%s); one more sample %.1f ms "
              "(%d-sample frames %s)" % (label, side["ms"][0], later, side["frame"],
                                         " ".join("%.0f" % v for v in side["ms"][1:]), side["sample"], SAMPLES,
                                         " ".join("%.0f" % v for v in side["many_ms"])))
        print("  ours / %s: %.2fx per frame (render() of one sample), %.2fx per drawn sample"
              % (label, mine["median"] / side["frame"], mine["median"] / side["sample"]))
    print("load %.2f at the end" % os.getloadavg()[0])


if __name__ == "__main__":
    main()

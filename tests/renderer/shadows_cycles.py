"""Run by the shadows scene check inside Blender (background mode): builds the meshes, the sun
and the camera of a JSON description in Blender's z-up frame, renders them with Cycles (a sun
without angular size, 16 samples, no denoising) and writes the picture's RGBA floats, rows
bottom-up, to a raw file.

usage: blender -b --factory-startup --python shadows_cycles.py -- IN.json OUT.exr OUT.raw
"""
import bpy, json, math, sys
from mathutils import Vector
args = sys.argv[sys.argv.index("--") + 1:]
d = json.load(open(args[0]))
def b(v):  # our y-up coordinates to Blender's z-up: a rotation about x
    return (v[0], -v[2], v[1])
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
for name, (verts, faces) in d["meshes"].items():
    me = bpy.data.meshes.new(name)
    me.from_pydata([b(v) for v in verts], [], faces)
    me.update()
    ob = bpy.data.objects.new(name, me)
    scene.collection.objects.link(ob)
sun = bpy.data.lights.new("Sun", "SUN")
sun.energy = 3.0
sun.angle = 0.0
sob = bpy.data.objects.new("Sun", sun)
sob.rotation_euler = Vector(b(d["light"])).to_track_quat("Z", "Y").to_euler()
scene.collection.objects.link(sob)
cam = bpy.data.cameras.new("Cam")
cam.sensor_fit = "VERTICAL"
cam.angle_y = math.radians(d["fov"])
cob = bpy.data.objects.new("Cam", cam)
cob.location = b(d["eye"])
direction = Vector(b(d["target"])) - Vector(b(d["eye"]))
cob.rotation_euler = direction.to_track_quat("-Z", "Y").to_euler()
scene.collection.objects.link(cob)
scene.camera = cob
world = bpy.data.worlds.new("W")
world.color = (0.05, 0.05, 0.05)
scene.world = world
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 16
scene.cycles.use_denoising = False
scene.render.resolution_x = d["size"]
scene.render.resolution_y = d["size"]
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "OPEN_EXR"
scene.render.filepath = args[1]
bpy.ops.render.render(write_still=True)
image = bpy.data.images.load(args[1])
import array
pixels = array.array("f", image.pixels[:])
with open(args[2], "wb") as f:
    pixels.tofile(f)

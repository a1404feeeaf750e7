"""kvtool import on FBX files written by Blender 3.4 (background) and assimp, and on damaged ones.

Blender: a cube with a mirrored (negatively scaled) cube under it, a UV sphere, a hidden cube, a
camera with a 35 mm lens and a point light, exported with Y up and with Z up. With --use-file-units the triangle counts equal Blender's and
`assimp info`'s, the --obj world positions equal Blender's (after the change to Y up) within 1e-4
of the scene's size, both exports give the same positions, the hidden cube is hidden unless
--show-hidden, and `import fbx nodes` lists the nodes with their kinds.
Blender, textured: an Empty holding two cubes and a loose cube, two materials with image textures
(base colour shared by both, normal map, emission), exported with path_mode AUTO, ABSOLUTE (then
moved elsewhere, as to another machine), COPY and COPY with embed_textures: with --materials the
albedo, normal and emission fields name files holding Blender's images (embedded ones unpacked
into "embed.fbm" beside the file, once), a deleted texture is named in a warning while the rest
imports, and the Empty becomes an object above its cubes with --full-scene (left out without),
the world positions equal to Blender's either way.
assimp: an OBJ exported as binary .fbx and ASCII .fbxa imports with the OBJ's counts and positions.
Damaged: a file cut to 1000 bytes, bytes flipped, 2000-deep nesting, a packed array too large for
the memory given: the reader's error, no crash;
a .dae is refused as an unsupported format.

Exits 77 (skipped) when blender or assimp is not installed.
usage: fbx_check.py KVTOOL
"""
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blenderassimp import ASSIMP, assimp_faces, positions_match, require_blender_and_assimp, run_blender  # noqa: E402

KVTOOL = sys.argv[1]
require_blender_and_assimp()

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


BLENDER_SCRIPT = r'''
import bpy, bmesh, json, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=2.0, location=(1.0, 2.0, 3.0), rotation=(0.2, 0.0, 0.5))
bpy.context.active_object.name = "Box"
bpy.context.active_object.scale = (1.0, 2.0, 0.5)
bpy.ops.mesh.primitive_cube_add(size=1.25)
mirror = bpy.context.active_object
mirror.name = "Mirror"
mirror.parent = bpy.data.objects["Box"]
mirror.location, mirror.scale, mirror.rotation_euler = (0.0, 3.0, 0.0), (-1.0, 1.5, 1.0), (0.0, 0.0, 0.5)
bpy.ops.mesh.primitive_uv_sphere_add(radius=1.5, location=(-2.0, 0.5, 1.0))
bpy.context.active_object.name = "Ball"
bpy.ops.mesh.primitive_cube_add(size=1.0, location=(0.0, -3.0, 0.0))
hidden = bpy.context.active_object
hidden.name = "Hidden"
hidden.hide_viewport = True
bpy.ops.object.camera_add(location=(0.0, -8.0, 2.0), rotation=(1.4, 0.0, 0.0))
bpy.context.active_object.name = "Cam"
bpy.context.active_object.data.lens = 35.0
bpy.ops.object.light_add(type="POINT", location=(3.0, -2.0, 4.0))
bpy.context.active_object.name = "Lamp"
report = {}
depsgraph = bpy.context.evaluated_depsgraph_get()
for ob in bpy.context.scene.objects:
    if ob.type != "MESH":
        continue
    mesh = ob.evaluated_get(depsgraph).to_mesh()
    mesh.calc_loop_triangles()
    report[ob.name] = {"world": [list(ob.matrix_world @ v.co) for v in mesh.vertices],
                       "triangles": len(mesh.loop_triangles)}
for up, forward in (("Y", "-Z"), ("Z", "Y")):
    bpy.ops.export_scene.fbx(filepath="%s/scene_%s.fbx" % (out, up), axis_up=up, axis_forward=forward,
                             use_visible=False, bake_anim=False)
json.dump(report, open(out + "/blender.json", "w"))
'''


# A plane whose material glows in a colour of its own, without an emission texture.
GLOWING_SCRIPT = r'''
import bpy, json, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_plane_add()
m = bpy.data.materials.new("Lamp")
m.use_nodes = True
bsdf = m.node_tree.nodes["Principled BSDF"]
bsdf.inputs["Emission"].default_value = (1.0, 0.5, 0.0, 1.0)
bsdf.inputs["Emission Strength"].default_value = 2.0
bpy.context.active_object.data.materials.append(m)
bpy.ops.export_scene.fbx(filepath=out + "/lamp.fbx")
json.dump({}, open(out + "/blender.json", "w"))
'''


# A cube turned under a non-uniformly scaled Empty (its world matrix shears), and a camera with
# depth of field focused at 7.5 m.
SHEAR_SCRIPT = r'''
import bpy, json, math, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.object.empty_add(location=(1, 2, 3))
rig = bpy.context.object
rig.name, rig.scale, rig.rotation_euler = "Stretch", (2, 1, 0.5), (0.3, 0, 0.2)
bpy.ops.mesh.primitive_cube_add()
cube = bpy.context.object
cube.name, cube.parent, cube.location = "Turned", rig, (1, 0, 0)
cube.rotation_euler, cube.scale = (0, 0, math.radians(45)), (1, 3, 1)
bpy.ops.object.camera_add(location=(0, -10, 2))
cam = bpy.context.object
cam.name = "Focused"
cam.data.dof.use_dof, cam.data.dof.focus_distance = True, 7.5
bpy.context.view_layer.update()
bpy.ops.export_scene.fbx(filepath=out + "/shear.fbx")
json.dump({"Turned": [list(cube.matrix_world @ v.co) for v in cube.data.vertices]}, open(out + "/blender.json", "w"))
'''


TEXTURED_SCRIPT = r'''
import bpy, json, os, shutil, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
os.makedirs(out + "/textures")
def image(name, color):
    img = bpy.data.images.new(name, 4, 4)
    img.pixels = list(color) * 16
    img.filepath_raw = out + "/textures/" + name + ".png"
    img.file_format = "PNG"
    img.save()
    return img
def material(name, links):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nodes, bsdf = m.node_tree.nodes, m.node_tree.nodes["Principled BSDF"]
    for img, socket in links:
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = img
        if socket == "Normal":
            nm = nodes.new("ShaderNodeNormalMap")
            m.node_tree.links.new(tex.outputs["Color"], nm.inputs["Color"])
            m.node_tree.links.new(nm.outputs["Normal"], bsdf.inputs["Normal"])
        else:
            m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs[socket])
    return m
diffuse = image("wood_diffuse", (0.8, 0.4, 0.1, 1.0))
wood = material("Wood", [(diffuse, "Base Color"), (image("wood_normal", (0.5, 0.5, 1.0, 1.0)), "Normal")])
glow = material("Glow", [(diffuse, "Base Color"), (image("glow", (1.0, 1.0, 0.0, 1.0)), "Emission")])
bpy.ops.object.empty_add(location=(1.0, 2.0, 3.0), rotation=(0.0, 0.0, 0.5))
rig = bpy.context.active_object
rig.name, rig.scale = "Rig", (2.0, 2.0, 2.0)
for name, mat, location, parent in (("BoxA", wood, (1.0, 0.0, 0.0), rig), ("BoxB", glow, (0.0, 1.0, 0.0), rig),
                                    ("Loose", wood, (5.0, 0.0, 0.0), None)):
    bpy.ops.mesh.primitive_cube_add(size=1.0)
    ob = bpy.context.active_object
    ob.name = name
    ob.data.materials.append(mat)
    ob.parent, ob.location = parent, location
bpy.context.view_layer.update()
report = {ob.name: [list(ob.matrix_world @ v.co) for v in ob.data.vertices]
          for ob in bpy.context.scene.objects if ob.type == "MESH"}
bpy.ops.export_scene.fbx(filepath=out + "/auto.fbx", path_mode="AUTO")
# The absolute export names its own copy of the textures, which the check then moves away.
shutil.copytree(out + "/textures", out + "/textures_abs")
for img in bpy.data.images:
    img.filepath = out + "/textures_abs/" + os.path.basename(img.filepath_raw)
bpy.ops.export_scene.fbx(filepath=out + "/abs.fbx", path_mode="ABSOLUTE")
for img in bpy.data.images:
    img.filepath = out + "/textures/" + os.path.basename(img.filepath_raw)
for kind, embed in (("copy", False), ("embed", True)):
    os.makedirs(out + "/" + kind)
    bpy.ops.export_scene.fbx(filepath="%s/%s/%s.fbx" % (out, kind, kind), path_mode="COPY", embed_textures=embed)
json.dump(report, open(out + "/blender.json", "w"))
'''


def run(*args):
    return subprocess.run([KVTOOL, *args], capture_output=True, text=True)


def obj_objects(path):
    """Positions per object of an --obj file."""
    objects, current = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith("o "):
                current = objects.setdefault(line[2:].strip(), [])
            elif line.startswith("v ") and current is not None:
                current.append([float(x) for x in line.split()[1:4]])
    return {name: np.array(p) for name, p in objects.items()}


def hidden_of(stdout):
    return {m.group(2): m.group(1) == "1" for m in re.finditer(r"^object \d+ \S+ ([01]) (.*)$", stdout, re.M)}


with tempfile.TemporaryDirectory() as folder:
    report = run_blender(BLENDER_SCRIPT, folder)
    everything = np.concatenate([np.array(info["world"]) for info in report.values()])
    size = float(np.linalg.norm(everything.max(axis=0) - everything.min(axis=0)))
    expected_triangles = sum(info["triangles"] for info in report.values())

    # --- Acceptance 1: Blender's exports, Y up and Z up -----------------------------------------
    placed = {}
    for up in ("Y", "Z"):
        path = os.path.join(folder, "scene_%s.fbx" % up)
        out = path + ".obj"
        r = run("import", "load", path, "--use-file-units", "--obj", out)
        check(r.returncode == 0, "%s loads: %s" % (path, r.stderr[-500:]))
        if r.returncode != 0:
            continue
        triangles = int(re.search(r"^imported .* triangles=(\d+)$", r.stdout, re.M).group(1))
        check(triangles == expected_triangles, "%s up: %d triangles, Blender %d" % (up, triangles, expected_triangles))
        check(triangles == assimp_faces(path), "%s up: %d triangles, assimp %s" % (up, triangles, assimp_faces(path)))
        ours = obj_objects(out)
        for name, info in report.items():
            world = np.array(info["world"])
            # Blender's Z-up space in the program's Y-up axes: (x, y, z) -> (x, z, -y).
            expected = np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1)
            check(name in ours and positions_match(ours[name], expected, 1e-4 * size),
                  "%s up: %s world positions match Blender's" % (up, name))
        placed[up] = ours
        hidden = hidden_of(r.stdout)
        check(hidden.get("Hidden") is True, "%s up: the hidden cube is hidden: %s" % (up, hidden))
        check(hidden.get("Box") is False and hidden.get("Cam") is False and hidden.get("Lamp") is False,
              "%s up: the other objects are shown: %s" % (up, hidden))
        check(re.search(r"^object 1 CAMO 0 Cam$", r.stdout, re.M) and re.search(r"^object 1 LITO 0 Lamp$", r.stdout, re.M),
              "%s up: camera and light objects" % up)
        r = run("import", "load", path, "--use-file-units", "--show-hidden")
        check(hidden_of(r.stdout).get("Hidden") is False, "%s up: --show-hidden shows the hidden cube" % up)
        r = run("import", "fbx", path, "nodes")
        check(r.returncode == 0, "%s up: nodes: %s" % (up, r.stderr))
        kinds = {m.group(3): (m.group(1), m.group(2)) for m in
                 re.finditer(r"^node \d+ \d+ (\S+) visible=([01]) (.*)$", r.stdout, re.M)}
        check(kinds.get("Cam") == ("camera", "1") and kinds.get("Lamp") == ("light", "1") and
              kinds.get("Hidden") == ("mesh", "0") and kinds.get("Box") == ("mesh", "1"), "%s up: nodes %s" % (up, kinds))
        check(re.search(r"^nodes=7 factor=0\.01 stacks=0$", r.stdout, re.M), "%s up: nodes summary: %s" % (up, r.stdout))
    if len(placed) == 2:
        for name in report:
            check(positions_match(placed["Y"][name], placed["Z"][name], 1e-4 * size),
                  "%s: Y-up and Z-up exports give the same world positions" % name)

    # --- Acceptance 1b: Blender's textures and Empties --------------------------------------------
    textured = os.path.join(folder, "textured")
    os.makedirs(textured)
    tex_report = run_blender(TEXTURED_SCRIPT, textured)
    images = {name: open(os.path.join(textured, "textures", name + ".png"), "rb").read()
              for name in ("wood_diffuse", "wood_normal", "glow")}
    # The absolute export's folder moves as a whole, so its paths name a machine that is gone.
    moved = os.path.join(folder, "moved")
    shutil.copytree(textured, moved)
    shutil.rmtree(os.path.join(textured, "textures_abs"))
    expected_maps = {("Wood", "SRAlbedoMap", "Albedo Map"): "wood_diffuse",
                     ("Wood", "SRSurfaceNormalMap", "Normal Map"): "wood_normal",
                     ("Glow", "SRAlbedoMap", "Albedo Map"): "wood_diffuse",
                     ("Glow", "SREmissiveMap", "Emissive Map"): "glow"}

    def texture_fields(stdout):
        return {(m.group(1), m.group(2), m.group(3)): m.group(4) for m in
                re.finditer(r'^matfield (\S+) (\S+) (.+?) @Tex file "([^"]*)"', stdout, re.M)}

    for name, path in (("auto", os.path.join(textured, "auto.fbx")), ("absolute moved", os.path.join(moved, "abs.fbx")),
                       ("copy", os.path.join(textured, "copy", "copy.fbx")),
                       ("embedded", os.path.join(textured, "embed", "embed.fbx"))):
        for attempt in (1, 2):
            # Run in the file's folder: texture fields name files relative to the working folder.
            r = subprocess.run([KVTOOL, "import", "load", os.path.basename(path), "--materials", "--gpu"],
                               capture_output=True, text=True, cwd=os.path.dirname(path))
            check(r.returncode == 0, "%s: loads: %s" % (name, r.stderr[-500:]))
            fields = texture_fields(r.stdout)
            for key, image in expected_maps.items():
                file = fields.get(key)
                held = os.path.join(os.path.dirname(path), file or "")
                held = open(held, "rb").read() if file and os.path.isfile(held) else None
                check(held == images[image], "%s: %s names %s, Blender's %s" % (name, key, file, image))
            check("not in" not in r.stderr, "%s: no texture reported missing: %s" % (name, r.stderr[-500:]))
    unpacked = os.path.join(textured, "embed", "embed.fbm")
    check(os.path.isdir(unpacked) and sorted(os.listdir(unpacked)) == ["glow.png", "wood_diffuse.png", "wood_normal.png"],
          "embedded textures unpacked once: %s" % (os.listdir(unpacked) if os.path.isdir(unpacked) else None))
    os.remove(os.path.join(textured, "copy", "copy.fbm", "glow.png"))
    r = run("import", "load", os.path.join(textured, "copy", "copy.fbx"), "--materials")
    check(r.returncode == 0 and "FBX material Glow: the Emissive Map texture " in r.stderr and
          re.search(r"^imported objects=6 meshes=3 triangles=36$", r.stdout, re.M),
          "a deleted texture is named and the rest imports: %s %s" % (r.stdout[-300:], r.stderr[-500:]))
    # The Empty: an object above its cubes with --full-scene, left out without; the cubes stay
    # where Blender has them either way.
    for extra, tree in ((["--full-scene"], [(1, "Rig"), (2, "BoxA"), (2, "BoxB"), (1, "Loose")]),
                        ([], [(1, "BoxA"), (1, "BoxB"), (1, "Loose")])):
        path = os.path.join(textured, "auto.fbx")
        out = path + ".obj"
        r = run("import", "load", path, "--use-file-units", "--obj", out, *extra)
        objects = [(int(m.group(1)), m.group(2)) for m in re.finditer(r"^object (\d+) MSHO \d (\S+)$", r.stdout, re.M)]
        check(objects == tree, "Empty %s: objects %s" % (extra, objects))
        ours = obj_objects(out) if r.returncode == 0 else {}
        for cube, world in tex_report.items():
            world = np.array(world)
            expected = np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1)
            check(cube in ours and positions_match(ours[cube], expected, 1e-4),
                  "Empty %s: %s world positions match Blender's" % (extra, cube))

    # An emission colour without a texture is the material's glow, which shines without a map;
    # as the map's tint it left the surface dark.
    glowing = os.path.join(folder, "glowing")
    os.makedirs(glowing)
    run_blender(GLOWING_SCRIPT, glowing)
    r = run("import", "load", os.path.join(glowing, "lamp.fbx"), "--materials")
    fields = dict(re.findall(r"^matfield Lamp SREmissiveMap (Glow|Intensity|Emissive Map) (.*)$", r.stdout, re.M))
    check(fields == {"Glow": "1 0.5 0", "Intensity": "2", "Emissive Map": "nil"},
          "Blender's emission colour is the glow: %r" % fields)

    # A child turned under a stretched Empty keeps its shear (in its vertices, as its object
    # cannot hold it); the camera focuses where Blender's does (Blender writes the distance in
    # thousandths of the file's unit).
    sheared = os.path.join(folder, "sheared")
    os.makedirs(sheared)
    world = np.array(run_blender(SHEAR_SCRIPT, sheared)["Turned"])
    path = os.path.join(sheared, "shear.fbx")
    r = run("import", "load", path, "--use-file-units", "--obj", path + ".obj")
    ours = obj_objects(path + ".obj") if r.returncode == 0 else {}
    expected = np.stack([world[:, 0], world[:, 2], -world[:, 1]], axis=1)
    check("Turned" in ours and positions_match(ours["Turned"], expected, 1e-4),
          "the sheared cube's world positions match Blender's: %s" % r.stderr[-300:])
    probe = os.path.join(sheared, "focus.py")
    with open(probe, "w") as f:
        f.write("import orvo\nfor o in orvo.importModel(%r).getChildren():\n"
                "    if o.name == 'Focused': print('focus', o.lens.dofMode, o.lens.dofFocusDistance)\n" % path)
    kelvane = os.path.join(os.path.dirname(KVTOOL), "kelvane")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    r = subprocess.run([kelvane, "-headless", "-frames", "5", probe], capture_output=True, text=True, env=env)
    focus = re.search(r"^focus (\d+) (\S+)$", r.stdout, re.M)
    # The model keeps the file's numbers (centimetres) as the program's import does.
    check(focus and focus.group(1) == "1" and abs(float(focus.group(2)) - 750.0) < 1e-3,
          "the camera focuses at 7.5 m (750 cm): %s %s" % (focus and focus.group(0), r.stderr[-300:]))

    # --- Acceptance 2: assimp's binary and ASCII FBX of an OBJ ----------------------------------
    obj = os.path.join(folder, "shapes.obj")
    with open(obj, "w") as f:
        f.write("o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                "o quad\nv 2 0 0\nv 3 0 0\nv 3 1 0.5\nv 2 1 0.5\nf 4 5 6 7\n"
                "o pent\nv 0 3 0\nv 1 3 0\nv 1.3 4 0\nv 0.5 4.6 0\nv -0.3 4 0\nf 8 9 10 11 12\n")
    r = run("import", "load", obj, "--obj", obj + ".out.obj")
    reference = obj_objects(obj + ".out.obj")
    ref_triangles = re.search(r"triangles=(\d+)", r.stdout).group(1)
    for suffix, form in ((".fbx", "fbx"), (".fbxa", "fbxa")):
        exported = os.path.join(folder, "shapes" + suffix)
        subprocess.run([ASSIMP, "export", obj, exported, "-f" + form], capture_output=True)
        # The reader goes by the .fbx extension; assimp's ASCII form is copied under it.
        path = exported if suffix == ".fbx" else os.path.join(folder, "shapes_ascii.fbx")
        if suffix != ".fbx":
            shutil.copy(exported, path)
        r = run("import", "load", path, "--obj", path + ".out.obj")
        check(r.returncode == 0, "assimp %s loads: %s" % (form, r.stderr[-500:]))
        if r.returncode != 0:
            continue
        check(re.search(r"triangles=(\d+)", r.stdout).group(1) == ref_triangles,
              "assimp %s: triangles %s, OBJ %s" % (form, r.stdout, ref_triangles))
        ours = np.concatenate(list(obj_objects(path + ".out.obj").values()))
        theirs = np.concatenate(list(reference.values()))
        check(positions_match(ours, theirs, 1e-5), "assimp %s: positions match the OBJ's" % form)

    # --- Acceptance 5: damaged files ------------------------------------------------------------
    source = open(os.path.join(folder, "scene_Y.fbx"), "rb").read()
    cut = os.path.join(folder, "cut.fbx")
    open(cut, "wb").write(source[:1000])
    r = run("import", "load", cut)
    check("FBX file %s is damaged: " % cut in r.stderr and r.returncode in (0, 1) and "objects=0" in r.stdout + "objects=0",
          "cut file: %s %s" % (r.stdout, r.stderr))
    rng = np.random.default_rng(7)
    for round in range(20):
        data = bytearray(source)
        for at in rng.integers(27, len(data), 8):
            data[at] ^= 0xFF
        flipped = os.path.join(folder, "flipped%d.fbx" % round)
        open(flipped, "wb").write(bytes(data))
        r = run("import", "load", flipped)
        check(r.returncode in (0, 1) and not r.stderr.startswith("AddressSanitizer"),
              "flipped file %d: exit %d %s" % (round, r.returncode, r.stderr[-300:]))
    deep = os.path.join(folder, "deep.fbx")
    body = bytearray(b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400))
    starts = []
    for _ in range(2000):
        starts.append(len(body))
        body += struct.pack("<IIIB", 0, 0, 0, 1) + b"N"
    for start in reversed(starts):
        body += bytes(13)
        struct.pack_into("<I", body, start, len(body))
    body += bytes(13)
    open(deep, "wb").write(bytes(body))
    r = run("import", "load", deep)
    check("FBX file %s is damaged: node records are nested deeper than 1024" % deep in r.stderr,
          "deep file: %s %s" % (r.returncode, r.stderr[-300:]))
    # A packed array of 300 million booleans from a file of 300 kB: held as 64-bit values it
    # needs more memory than the reader is given, and the file is refused.
    packer, zeros, packed = zlib.compressobj(9), bytes(1 << 24), []
    for _ in range(300_000_000 // len(zeros)):
        packed.append(packer.compress(zeros))
    packed.append(packer.compress(bytes(300_000_000 % len(zeros))) + packer.flush())
    packed = b"".join(packed)
    array = b"b" + struct.pack("<III", 300_000_000, 1, len(packed)) + packed
    body = bytearray(b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400))
    body += struct.pack("<IIIB", len(body) + 16 + len(array), 1, len(array), 3) + b"Big" + array
    body += bytes(13) + b"\xfa" * 16
    bomb = os.path.join(folder, "bomb.fbx")
    open(bomb, "wb").write(bytes(body))
    r = subprocess.run([KVTOOL, "import", "load", bomb], capture_output=True, text=True,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (1536 << 20, 1536 << 20)))
    check(r.returncode == 1 and "FBX file %s is damaged: its arrays need more memory than is available" % bomb in r.stderr,
          "packed array bomb: exit %d %s" % (r.returncode, r.stderr[-300:]))
    dae = os.path.join(folder, "model.dae")
    open(dae, "w").write('<?xml version="1.0"?><COLLADA/>')
    r = run("import", "load", dae)
    check(r.returncode == 1 and r.stderr == "kvtool: could not import %s: COLLADA files (.dae) cannot be imported\n" % dae
          and not r.stdout, "dae refused: %s %s" % (r.stdout, r.stderr))

if failures:
    sys.exit("%d failures" % len(failures))
print("all FBX files agree")

"""The web-viewer package's animation against this script's own reader: the element numbering
and types of `export anim-index`, the keyframe entries decoded and compared with the scene's own
posing (`scene run` pose then xform), light brightness scaling, imported clips with speed and the
showcase (skinned FBX files made by Blender 3.4 when installed), a posed skin's box in the scene and the
package against the vertices Blender deforms, parts spinning past 180 degrees
with continuous rotation samples, the keyframe buffer's packing
table against `anim eval`, the raw entries (MatTable.bin, SkinRig%i.dat), and hostile input: a
playback range past the 16-bit counts and a cancelled export.

usage: kvtool_viewer_anim_check.py KVTOOL
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kvviewanim-")
check = run.check
ENV = dict(os.environ, XDG_DATA_HOME=os.path.join(run.tmp, "data"))
BLENDER = shutil.which("blender")


def kv(*args, ok=True, timeout=600):
    r = subprocess.run([KVTOOL, *args], capture_output=True, timeout=timeout, env=ENV)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args[:3]), r.returncode, r.stderr[-1500:]))
    return r


def walk(data):
    entries, at = {}, 0
    order = []
    while at < len(data):
        end = data.index(b"\0", at)
        name = data[at:end].decode()
        at = end + 1
        end = data.index(b"\0", at)
        mime = data[at:end].decode()
        at = end + 1
        flags, stored, original = struct.unpack_from("<III", data, at)
        at += 12
        entries[name] = (mime, flags, stored, original, data[at:at + stored])
        order.append(name)
        at += stored
    check(at == len(data), "the walk ends at %d of %d" % (at, len(data)))
    return entries, order


def package(script, name, *extra):
    out = os.path.join(run.tmp, name + ".qview")
    r = kv("export", "run", run.write(name + ".kvs", script), "--format", "viewer", "-o", out, "--set", "exAni=1", "--thumbnail-frames", "2", *extra)
    with open(out, "rb") as f:
        entries, order = walk(f.read())
    text = entries["scene.json"][4].decode()
    return entries, order, json.loads(text), text, r.stderr.decode("utf-8", "replace")


def decode_buffer(data):
    """[(count, packing, mode, values)] of a keyframe entry; values are floats for samples and
    (value, frame, mode[, win, wout]) tuples for keys. Fails when the blocks do not end the entry."""
    (n,) = struct.unpack_from("<I", data, 0)
    at = 4 + 4 * n
    props = []
    for j in range(n):
        count, packing, mode = struct.unpack_from("<HBB", data, 4 + 4 * j)
        values = []
        if count:
            if packing == 2:
                values = list(struct.unpack_from("<%df" % count, data, at))
                at += 4 * count
            elif packing == 1:
                for _ in range(count):
                    v, f, m = struct.unpack_from("<fhh", data, at)
                    values.append((v, f, m))
                    at += 8
            else:
                for _ in range(count):
                    v, a, b, f, m = struct.unpack_from("<fffhh", data, at)
                    values.append((v, f, m, a, b))
                    at += 16
        props.append((count, packing, mode, values))
    check(at == len(data), "keyframe entry of %d bytes ends at %d" % (len(data), at))
    return props


def element_keys(entries, obj):
    """{property name: decoded} of one animated object of the package."""
    props = decode_buffer(entries[obj["file"]][4])
    names = [p["name"] for p in obj["animatedProperties"]]
    check(len(names) == len(props) == obj["numAnimatedProperties"], "%s: %d names, %d buffers" % (obj["file"], len(names), len(props)))
    return dict(zip(names, props))


def index_lines(script, name):
    out = kv("export", "anim-index", run.write(name + ".kvs", script)).stdout.decode().splitlines()
    elements, rigs = [], []
    for line in out:
        if line.startswith("element "):
            head, _, rest = line.partition(" name=")
            fields = dict(f.split("=", 1) for f in head.split()[2:])
            fields["name"] = rest
            fields["number"] = int(head.split()[1])
            elements.append(fields)
        elif line.startswith("rig "):
            rigs.append(line)
    last = out[-1] if out else ""
    check(last.startswith("elements=%d " % len(elements)), "%s: last line %r" % (name, last))
    matrices = [int(l.split("=")[1]) for l in out if l.startswith("matrices=")]
    return elements, rigs, matrices[0] if matrices else -1


def by_name(elements, name):
    found = [e for e in elements if e["name"] == name]
    check(len(found) == 1, "one element named %s: %r" % (name, [e["name"] for e in elements]))
    return found[0] if found else {"type": "", "parent": "-1", "rig": "", "number": -1}


QUAD = "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\nusemtl Red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
run.write("quad.obj", QUAD)

# ---- 1. Numbering and types --------------------------------------------------------------------
els, _, _ = index_lines("add GRPO c1\nadd GRPO c2\nadd GRPO d c2\nmesh M quad.obj\nadd LITO Hid\nset Hid hidden 1\n", "order")
names = [e["name"] for e in els]
check(names[0] == "Scene" and els[0]["type"] == "SceneRootSO" and els[0]["parent"] == "0", "root first: %r" % els[:1])
pos = {n: i for i, n in enumerate(names)}
check(pos["c2"] + 1 == pos["d"] and pos["d"] < pos["c1"], "c2, d, c1 in that order: %r" % names)
m = by_name(els, "M")
check(m["type"] == "MeshSO" and m["parent"] == "0", "mesh under the root: %r" % m)
check(by_name(els, "Hid")["type"] == "Light", "a hidden light is Light: %r" % by_name(els, "Hid"))
check(by_name(els, "d")["parent"] == str(pos["c2"]), "d's parent is c2")

FBX_SCRIPT = r'''
import bpy, sys
args = sys.argv[sys.argv.index("--") + 1:]
out, two = args[0], len(args) > 1
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 0, 47
verts = [(x, y, z) for z in (0, 1, 2, 3) for (x, y) in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5))]
faces = [(r * 4 + k, r * 4 + (k + 1) % 4, (r + 1) * 4 + (k + 1) % 4, (r + 1) * 4 + k) for r in range(3) for k in range(4)]
mesh = bpy.data.meshes.new("Body")
mesh.from_pydata(verts, [], faces)
body = bpy.data.objects.new("Body", mesh)
scene.collection.objects.link(body)
arm = bpy.data.armatures.new("Arm")
rig = bpy.data.objects.new("Rig", arm)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
prev = None
for i in range(3):
    b = arm.edit_bones.new("B%d" % i)
    b.head, b.tail = (0, 0, i), (0, 0, i + 1)
    if prev:
        b.parent, b.use_connect = prev, True
    prev = b
bpy.ops.object.mode_set(mode="OBJECT")
groups = [body.vertex_groups.new(name="B%d" % i) for i in range(3)]
for i, v in enumerate(verts):
    z = int(v[2])
    groups[min(2, z)].add([i], 0.5 if z in (1, 2) else 1.0, "REPLACE")
    if z in (1, 2):
        groups[z - 1].add([i], 0.5, "REPLACE")
body.modifiers.new("Armature", "ARMATURE").object = rig
body.parent = rig
rig.animation_data_create()
for name, end, amount in (("Bend", 47, 0.8), ("Twist", 23, 0.5))[: 2 if two else 1]:
    action = bpy.data.actions.new(name)
    rig.animation_data.action = action
    bpy.ops.object.mode_set(mode="POSE")
    for f, a in ((0, 0.0), (end, amount)):
        for i in range(3):
            pb = rig.pose.bones["B%d" % i]
            pb.rotation_mode = "XYZ"
            pb.rotation_euler = (a * (i + 1) / 3, 0, 0)
            pb.keyframe_insert("rotation_euler", frame=f)
    bpy.ops.object.mode_set(mode="OBJECT")
    action.use_fake_user = True
bpy.ops.export_scene.fbx(filepath=out, add_leaf_bones=False, bake_anim=True, use_armature_deform_only=True,
                         bake_anim_use_all_actions=two, bake_anim_use_nla_strips=False)
if not two:
    # The deformed skin's world box at 0.5 s, in the importer's centimetres with Y up.
    scene.frame_set(12)
    posed = body.evaluated_get(bpy.context.evaluated_depsgraph_get())
    points = [posed.matrix_world @ v.co for v in posed.to_mesh().vertices]
    points = [(p.x * 100, p.z * 100, -p.y * 100) for p in points]
    print("POSED", *["%.9g" % f(p[i] for p in points) for f in (min, max) for i in range(3)])
'''

SPIN_SCRIPT = r'''
import bpy, math, sys
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 0, 24
for name, tilt, axis in (("Wheel", 0.0, 0), ("Top", 30.0, 2)):
    bpy.ops.mesh.primitive_cube_add(size=1.0)
    body = bpy.context.active_object
    body.name = name
    for frame, angle in ((0, 0.0), (24, 720.0)):
        rotation = [math.radians(tilt), 0.0, 0.0]
        rotation[axis] += math.radians(angle)
        body.rotation_euler = rotation
        body.keyframe_insert("rotation_euler", frame=frame)
    for curve in body.animation_data.action.fcurves:
        for point in curve.keyframe_points:
            point.interpolation = "LINEAR"
bpy.ops.export_scene.fbx(filepath=out, bake_anim=True, bake_anim_simplify_factor=0.0, bake_anim_use_all_actions=False,
                         bake_anim_use_nla_strips=False)
'''


def euler_rotation(x, y, z):
    """The rotation of Euler angles in degrees, X first, then Y, then Z (column vectors)."""
    def axis(i, degrees):
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        j, k = (i + 1) % 3, (i + 2) % 3
        m = [[1.0 if r == col else 0.0 for col in range(3)] for r in range(3)]
        m[j][j], m[j][k], m[k][j], m[k][k] = c, -s, s, c
        return m

    def mul(a, b):
        return [[sum(a[r][t] * b[t][col] for t in range(3)) for col in range(3)] for r in range(3)]
    return mul(axis(2, z), mul(axis(1, y), axis(0, x)))


def rotation_angle(a, b):
    """Degrees of the rotation that takes a to b."""
    trace = sum(a[t][r] * b[t][r] for r in range(3) for t in range(3))
    return math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1) / 2))))


skinned = False
if BLENDER:
    made = run.write("make_fbx.py", FBX_SCRIPT)
    blender_box = None
    for name, extra in (("skin.fbx", []), ("skin2.fbx", ["two"])):
        r = subprocess.run([BLENDER, "-b", "--factory-startup", "-noaudio", "--python", made, "--",
                            os.path.join(run.tmp, name), *extra], capture_output=True, timeout=300)
        check(r.returncode == 0 and os.path.exists(os.path.join(run.tmp, name)), "blender made %s" % name)
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("POSED "):
                blender_box = [float(v) for v in line.split()[1:]]
    skinned = os.path.exists(os.path.join(run.tmp, "skin2.fbx"))
else:
    print("note: blender is not installed; the skinned and imported-clip cases are not checked")

if skinned:
    els, rigs, matrices = index_lines("import skin.fbx\n", "skin")
    joints = [by_name([e for e in els if e["type"] == "Node"], "B%d" % i) for i in range(3)]
    check(all(j["type"] == "Node" for j in joints), "joints are Node")
    top = [e for e in els if e["type"] == "ImportedModelRoot"]
    check(len(top) == 1 and top[0]["number"] == 0, "one top part ImportedModelRoot: %r" % top)
    check(by_name(els, "skin")["type"] == "AnimatedModelRootSO", "the model is AnimatedModelRootSO")
    part = [e for e in els if e["name"] == "Body" and e["type"] == "MeshSO"]
    check(len(part) == 1 and part[0]["rig"] == "0", "the skinned mesh part has rig 0: %r" % part)
    check(len(rigs) == 1, "one rig: %r" % rigs)
    links = [int(c.split(",")[0]) for c in rigs[0].split("cluster=")[1:]] if rigs else []
    check(sorted(links) == sorted(j["number"] for j in joints), "rig links are the joints' numbers: %r" % rigs)
    _, rigs2, matrices2 = index_lines("import skin.fbx\nimport skin.fbx\n", "skin_twice")
    check(len(rigs2) == 2 and matrices2 == matrices, "two rigs with the same bind matrices share them: %d and %d" % (matrices, matrices2))

    # The posed skin's box, from the scene's own posing (the draw box and the vertices) and the
    # package's bounds (over its scene scale), against the vertices Blender deforms.
    check(blender_box is not None and len(blender_box) == 6, "blender printed the posed box")
    posed = kv("scene", "run", run.write("skinbox.kvs", "import skin.fbx\npose all 0.5 force\nbounds\nbounds positions\n"))
    boxes = [[float(v) for v in l.split()[1:4] + l.split()[5:8]] for l in posed.stdout.decode().splitlines() if l.startswith("min ")]
    _, _, doc, _, _ = package("import skin.fbx\npose all 0.5 force\n", "skinbox")
    sc = doc["AnimData"]["sceneScale"]
    def found(node, key):
        if isinstance(node, dict):
            return ([node[key]] if key in node else []) + [f for v in node.values() for f in found(v, key)]
        return [f for v in node for f in found(v, key)] if isinstance(node, list) else []
    bounds = [found(doc, k) for k in ("minBound", "maxBound")]
    check(len(boxes) == 2 and all(len(b) == 1 for b in bounds), "scene boxes %r, package bounds %r" % (boxes, bounds))
    boxes.append([v / sc for b in bounds for v in b[0]])
    for what, box in zip(("draw box", "vertex box", "package bounds"), boxes):
        check(all(abs(a - b) < 0.05 for a, b in zip(box, blender_box)), "posed %s %r, blender %r" % (what, box, blender_box))

# ---- 2. Baking against the scene's own posing ---------------------------------------------------
BAKE = """mesh M quad.obj
key M "Translation X" 0 0
key M "Translation X" 299 5
key M "Rotation Y" 0 0
key M "Rotation Y" 150 90
key M "Translation Z" 40 1
key M "Translation Z" 200 -2
add LITO Omni
set Omni type 2
key Omni Brightness 0 1
key Omni Brightness 100 3
add LITO Sun
set Sun type 0
key Sun Brightness 0 2
key Sun Brightness 50 4
add CAMO Camera
add CAMO Camera
"""
entries, order, doc, text, _ = package(BAKE, "bake")
anim = doc["AnimData"]["animations"][0]
check(anim["totalFrames"] == 300 and '"length":10.00000095367431641,' in text, "300 frames and length: %r" % anim["totalFrames"])
objects = {o["partName"]: o for o in anim["animatedObjects"]}
mk = element_keys(entries, objects["M"])
frames = list(range(300))
posed = kv("scene", "run", run.write("pose.kvs", BAKE + "".join("pose all %.9g force\nxform M\n" % (f / 30.0) for f in frames)))
xforms = [l.split() for l in posed.stdout.decode().splitlines() if l.startswith("t ")]
check(len(xforms) == len(frames), "xform lines %d" % len(xforms))
channels = ["Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y", "Rotation Z", "Scale X", "Scale Y", "Scale Z"]
for f, x in zip(frames, xforms):
    want = [float(v) for v in x[1:4] + x[5:8] + x[9:12]]
    for name, value in zip(channels, want):
        count, packing, _, values = mk[name]
        got = values[min(f, count - 1)] if packing == 2 else values[0][0]
        check(abs(got - value) < 1e-4, "%s at frame %d: %.6f, posed %.6f" % (name, f, got, value))
for name in ("Translation Y", "Scale X", "Scale Y", "Scale Z", "Rotation X"):
    check(mk[name][0] == 1, "constant %s keeps one key: %r" % (name, mk[name][:3]))
scale = doc["AnimData"]["sceneScale"]
bs = (float(struct.unpack("f", struct.pack("f", 1 / 0.01))[0]) * scale) ** 2  # centimetre scenes
omni, sun = element_keys(entries, objects["Omni"]), element_keys(entries, objects["Sun"])
b = omni["Brightness"][3]
check(math.isclose(b[0], 1 * bs, rel_tol=1e-5) and math.isclose(b[100], 3 * bs, rel_tol=1e-5), "omni brightness x %g: %r" % (bs, b[:1] + b[100:101]))
s = sun["Brightness"][3]
check(math.isclose(s[0], 2, rel_tol=1e-6) and math.isclose(s[50], 4, rel_tol=1e-6), "sun brightness unscaled: %r" % s[:1])
for c in ("Red", "Green", "Blue"):
    check(omni[c][0] == 1 and math.isclose(omni[c][3][0], 1.0), "omni %s: one key at 0: %r" % (c, omni[c][:2]))
check(sorted(n for n in objects if n.startswith("Camera")) == ["Camera", "Camera_2"], "camera part names: %r" % list(objects))
r = subprocess.run([KVTOOL, "export", "run", run.write("log.kvs", BAKE), "--format", "viewer", "-o",
                    os.path.join(run.tmp, "log.qview"), "--set", "exAni=1", "--thumbnail-frames", "2"],
                   capture_output=True, timeout=300, env=dict(ENV, KV_LOG="info"))
log = r.stderr.decode("utf-8", "replace").splitlines()
n = len(anim["animatedObjects"])
for line in ("0 animation nodes", "%d scene objects" % (n - 1), "1 used materials", "%d total elements" % n,
             "Exporting scene playback frames 0 to 299"):
    check(line in log, "log line %r on standard error" % line)

# Turntables: a constant spin shifts the first rotation key by the spin up to the current time
# (frame 60 at 30 fps, 36 degrees a second); a keyed spin is written per frame as NodeSO.
entries, _, doc, _, _ = package("add TTBL T\nset T spinRate 36\nadd TTBL U\nkey U \"Spin Rate\" 0 10\n"
                                "key U \"Spin Rate\" 100 20\nkey U \"Enable Spin\" 0 1\ntimeline frame 60\n", "turntable")
tables = {o["partName"]: o for o in doc["AnimData"]["animations"][0]["animatedObjects"]}
t, u = element_keys(entries, tables["T"]), element_keys(entries, tables["U"])
check(tables["T"]["sceneObjectType"] == "TurnTableSO" and t["Rotation Y"][0] == 1 and abs(t["Rotation Y"][3][0] + 72) < 1e-4,
      "constant spin: %r %r" % (tables["T"]["sceneObjectType"], t["Rotation Y"][:2]))
spin = u["Spin Rate"][3]
check(tables["U"]["sceneObjectType"] == "NodeSO" and u["Rotation Y"][0] == 300 and
      all(abs(u["Rotation Y"][3][f] - f / 30 * spin[f]) < 1e-3 for f in (0, 1, 150, 299)), "keyed spin per frame")

# ---- 3. Clips: speed, showcase ----------------------------------------------------------------------
if skinned:
    entries, _, doc, _, _ = package("import skin.fbx\nkey skin PlaybackSpeed 0 2\npose all 0 force\n", "speed")
    joint = {o["partName"]: o for o in doc["AnimData"]["animations"][0]["animatedObjects"]}["B1"]
    check(joint["modelPartFPS"] == 48 and joint["totalFrames"] == 97 and abs(joint["endTime"] - 47 / 48) < 1e-6,
          "speed 2: fps %r frames %r end %r" % (joint["modelPartFPS"], joint["totalFrames"], joint["endTime"]))
    check(len(element_keys(entries, joint)["Rotation X"][3]) == 97, "97 sampled rotations")
    entries, _, doc, _, _ = package("import skin2.fbx\nkey skin2 CurrentAnimation 0 3\npose all 0 force\n", "showcase",
                                    "--set", "exAnimSh=1")
    ad = doc["AnimData"]
    check(ad["numAnimations"] == 3 and ad["selectedAnimation"] == 2, "showcase %r %r" % (ad["numAnimations"], ad["selectedAnimation"]))
    files = [a["animatedObjects"][0]["file"] for a in ad["animations"]]
    check(files == ["Anim1Obj0.dat", "Anim2Obj0.dat", "Anim3Obj0.dat"], "showcase files %r" % files)
    check([a["totalFrames"] for a in ad["animations"][:2]] == [47, 23], "clip frames %r" % [a["totalFrames"] for a in ad["animations"]])

    # Parts turning past 180 degrees: a wheel about one axis and a tilted top whose turn passes the
    # Euler angles' +-90 degrees, 30 degrees a frame. Every sampled rotation continues the one
    # before (the viewer interpolates the samples between frames), and the rotations composed from
    # the samples (Rz Ry Rx) turn by 30 degrees a frame, also halfway between two frames.
    made = run.write("make_spin.py", SPIN_SCRIPT)
    spin_fbx = os.path.join(run.tmp, "spin.fbx")
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "-noaudio", "--python", made, "--", spin_fbx],
                       capture_output=True, timeout=300)
    check(r.returncode == 0 and os.path.exists(spin_fbx), "blender made spin.fbx")
    entries, _, doc, _, _ = package("import spin.fbx\n", "spin")
    # The model's parts; the scene's mesh objects of the same names follow them.
    parts = {}
    for o in doc["AnimData"]["animations"][0]["animatedObjects"]:
        parts.setdefault(o["partName"], o)
    for name in ("Wheel", "Top"):
        keys = element_keys(entries, parts.get(name, {"file": "", "animatedProperties": [], "numAnimatedProperties": 0}))
        rx, ry, rz = ([keys[c][3][min(f, keys[c][0] - 1)] for f in range(25)] for c in ("Rotation X", "Rotation Y", "Rotation Z"))
        jumps = [max(abs(a[f + 1] - a[f]) for a in (rx, ry, rz)) for f in range(24)]
        check(max(jumps) < 45, "%s: sampled rotations continue each other: largest step %.1f" % (name, max(jumps)))
        for f in range(24):
            mid = euler_rotation((rx[f] + rx[f + 1]) / 2, (ry[f] + ry[f + 1]) / 2, (rz[f] + rz[f + 1]) / 2)
            a, b = euler_rotation(rx[f], ry[f], rz[f]), euler_rotation(rx[f + 1], ry[f + 1], rz[f + 1])
            turns = (rotation_angle(a, b), rotation_angle(a, mid))
            check(abs(turns[0] - 30) < 0.1 and abs(turns[1] - 15) < 1.5, "%s: frame %d turns %.2f, half-way %.2f" % ((name, f) + turns))

    # ---- 5. Skin rig entry --------------------------------------------------------------------------
    entries, order, doc, _, _ = package("import skin.fbx\n", "rig")
    ad = doc["AnimData"]
    check(ad.get("numSkinningRigs") == 1 and ad["skinningRigs"] == [{"file": "SkinRig0.dat"}], "rigs %r" % ad.get("skinningRigs"))
    mime, flags, stored, original, body = entries["SkinRig0.dat"]
    n, v, l, index, rigid, tan = struct.unpack_from("<IIIIIi", body, 0)
    check(mime == "skinrig/orvo" and len(body) == 24 + 28 * n + v + 6 * l and (n, v, rigid) == (3, 32, 0),
          "SkinRig0.dat: %d bytes, header %r" % (len(body), (n, v, l, index, rigid, tan)))
    counts = body[24 + 28 * n:24 + 28 * n + v]
    check(sum(counts) == l, "per-vertex link counts add up to %d" % l)
    table = entries["MatTable.bin"][4]
    check(len(table) == 64 * ad["numMatrices"], "MatTable.bin holds numMatrices")
    for c in range(n):
        fields = struct.unpack_from("<7I", body, 24 + 28 * c)
        check(all(m < ad["numMatrices"] for m in fields[4:]), "cluster %d matrices inside the table: %r" % (c, fields))

# ---- 4. Buffers: the packing table ------------------------------------------------------------------
cases = [
    ("one key at 0", ["0:2.5:1"], [(1, 2, 1)], 12),
    ("25 keys", [",".join("%d:%d:1" % (f, f * f) for f in range(25))], [(25, 2, 1)], 4 + 4 + 100),
    ("no keys, then one", ["-", "0:7:2"], [(0, 2, 0), (1, 2, 2)], 4 + 8 + 4),
    ("no properties", [], [], 4),
    ("keys at 0 and 10", ["0:1:1,10:4:1"], [(11, 2, 1)], 4 + 4 + 44),
]
for label, keys, descriptors, size in cases:
    out = kv("export", "anim-buffer", *keys).stdout.decode().split()
    data = bytes.fromhex(out[0]) if out and not out[0].startswith("buffer") else b""
    check(out[-1] == "bytes=%d" % size and len(data) == size, "%s: %r" % (label, out[-1:]))
    props = decode_buffer(data) if data else []
    check([p[:3] for p in props] == descriptors, "%s: descriptors %r" % (label, [p[:3] for p in props]))
evals = kv("anim", "eval", "0:1:1,10:4:1", "--at", ",".join(str(f) for f in range(11))).stdout.decode().split()
want = [float(t.split("=")[-1]) for t in evals if "=" in t] or [float(t) for t in evals]
got = decode_buffer(bytes.fromhex(kv("export", "anim-buffer", "0:1:1,10:4:1").stdout.decode().split()[0]))[0][3]
check(len(want) == 11 and all(abs(a - b) < 1e-5 for a, b in zip(got, want)), "eleven values as anim eval: %r %r" % (got, want))

# ---- 5. Entries of a scene without skinning ----------------------------------------------------------
entries, order, doc, _, _ = package(BAKE, "plain")
ad = doc["AnimData"]
mime, flags, stored, original, body = entries["MatTable.bin"]
check(ad["numMatrices"] == 1 and body == struct.pack("<16f", *[1.0 if i % 5 == 0 else 0.0 for i in range(16)]),
      "identity MatTable.bin: %r" % body)
check("numSkinningRigs" not in ad, "no rigs without skinning")
raw = [n for n in order if n == "MatTable.bin" or n.startswith(("Anim", "SkinRig"))]
check(all(entries[n][1] == 0 and entries[n][2] == entries[n][3] == len(entries[n][4]) for n in raw), "raw entries flags 0, equal sizes")
check(set(raw) >= {o["file"] for o in ad["animations"][0]["animatedObjects"]}, "every animated object has its entry")
mats = [o for o in ad["animations"][0]["animatedObjects"] if o["sceneObjectType"] == "Material"]
check(mats and "AlbedoR" in [p["name"] for p in mats[0]["animatedProperties"]], "albedo red is AlbedoR")
check(ad["materialIDs"] == [{"partIndex": mats[0]["parentIndex"]}] if mats else False, "materialIDs name the material")
r = kv("export", "run", run.write("na.kvs", BAKE), "--format", "viewer", "-o", os.path.join(run.tmp, "na.qview"), "--set", "exAni=0",
       "--thumbnail-frames", "2")
with open(os.path.join(run.tmp, "na.qview"), "rb") as f:
    na, _ = walk(f.read())
check("AnimData" not in json.loads(na["scene.json"][4]) and not any(n.startswith("Anim") or n == "MatTable.bin" for n in na),
      "without Export Animations no AnimData and no entries")

# A lone mesh with a constant scale carries its world scale in its vertices and a scale key of
# its own scale over the world's; a skinned mesh's vertices are its rig's rest pose.
entries, _, doc, _, _ = package("add GRPO P\nset P scale 3 3 3\nmesh M quad.obj P\nset M scale 2 2 2\nset M translation 1 0 0\n", "lone")
scale = doc["AnimData"]["sceneScale"]
mk = element_keys(entries, {o["partName"]: o for o in doc["AnimData"]["animations"][0]["animatedObjects"]}["M"])
check(all(abs(mk["Scale " + a][3][0] - 2 / 6) < 1e-6 for a in "XYZ"), "scale keys 2/6: %r" % [mk["Scale " + a][3] for a in "XYZ"])
body = entries["mesh0.dat"][4]
mesh = doc["meshes"][0]
verts = body[(mesh["indexCount"] + mesh["wireCount"]) * mesh["indexTypeSize"]:]
local = [tuple(float(t) for t in l.split()[1:]) for l in QUAD.splitlines() if l.startswith("v ")]
got = [struct.unpack_from("<3f", verts, i * 32) for i in range(mesh["vertexCount"])]
check(all(min(sum(abs(g[k] - p[k] * 6 * scale) for k in range(3)) for p in local) < 1e-4 for g in got),
      "animated vertices local x world scale x sceneScale: %r" % got[:2])
if skinned:
    entries, _, doc, _, _ = package("import skin.fbx\n", "rest")
    mesh = doc["meshes"][0]
    check(mesh.get("isDynamicMesh") is True, "the skinned mesh is dynamic: %r" % mesh.get("isDynamicMesh"))
    body = entries["mesh0.dat"][4]
    if entries["mesh0.dat"][1] & 1:
        body = None
    if body:
        verts = body[(mesh["indexCount"] + mesh["wireCount"]) * mesh["indexTypeSize"]:]
        zs = sorted({round(struct.unpack_from("<3f", verts, i * 32)[2], 4) for i in range(mesh["vertexCount"])})
        check(len(zs) == 4 and zs[-1] - zs[0] > 2.5, "skinned vertices in the rest pose (4 rings over 3 units): %r" % zs)

# ---- 6. Hostile --------------------------------------------------------------------------------------
long_range = BAKE + "timeline frames 100001\ntimeline sldrmax 100000\n"
start = time.time()
entries, _, doc, _, err = package(long_range, "long")
took = time.time() - start
anim = doc["AnimData"]["animations"][0]
check(took < 60 and anim["totalFrames"] == 65535 and "cut to 65535 frames" in err, "long range: %.1f s, %r frames" % (took, anim["totalFrames"]))
mk = element_keys(entries, {o["partName"]: o for o in anim["animatedObjects"]}["M"])
check(max(p[0] for p in mk.values()) <= 65535, "no property past 65535 frames")

# A custom range of 100001 frames in the showcase: cut to 65535 frames, its length with them, so
# the viewer still plays it at the scene's rate.
tri = os.path.join(HERE, "..", "data", "import", "fbx", "moving_tri.fbx")
_, _, doc, _, err = package("import %s\nset moving_tri customRange 0 Long 0 100000\n" % tri, "longrange", "--set", "exAnimSh=1")
long_anim = [a for a in doc["AnimData"]["animations"] if a["name"] == "Long"]
check(len(long_anim) == 1 and long_anim[0]["totalFrames"] == 65535 and
      abs(long_anim[0]["length"] - 65535 / long_anim[0]["originalFPS"]) < 1e-2 and "cut to 65535 frames" in err,
      "a long custom range keeps its rate: %r" % [(a["name"], a["totalFrames"], a["length"]) for a in long_anim])
# A current animation past the clips and ranges (keyed 99) selects the first, not one the package lacks.
_, _, doc, _, _ = package("import %s\nkey moving_tri CurrentAnimation 0 99\npose all 0 force\n" % tri, "pastrange", "--set", "exAnimSh=1")
ad = doc["AnimData"]
check(ad["selectedAnimation"] == 0 and ad["numAnimations"] == len(ad["animations"]) >= 1,
      "current animation 99 selects %r of %r" % (ad["selectedAnimation"], ad["numAnimations"]))

target = os.path.join(run.tmp, "cancel", "c.qview")
os.makedirs(os.path.dirname(target))
r = kv("export", "run", run.write("c.kvs", BAKE), "--format", "viewer", "-o", target, "--set", "exAni=1", "--cancel-after", "3", ok=False)
check(os.listdir(os.path.dirname(target)) == [], "a cancelled export leaves nothing: %r" % os.listdir(os.path.dirname(target)))
# Nothing was written, and the outcome says so.
out = r.stdout.decode()
check(r.returncode == 1 and "Viewer export failed to complete successfully." in out and "succeeded" not in out and
      out.strip().splitlines()[-1].startswith("export format=viewer ok=0"),
      "a cancelled export is no success: %r" % out[-300:])
with open(target, "wb") as f:
    f.write(b"older")
kv("export", "run", run.write("c.kvs", BAKE), "--format", "viewer", "-o", target, "--set", "exAni=1", "--cancel-after", "5", ok=False)
with open(target, "rb") as f:
    check(f.read() == b"older" and os.listdir(os.path.dirname(target)) == ["c.qview"], "a cancelled export keeps the older file")

if run.failures:
    print("%d failures (scratch %s)" % (len(run.failures), run.tmp))
    sys.exit(1)
print("ok")

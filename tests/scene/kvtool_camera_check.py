#!/usr/bin/python3
"""kvtool scene run checks of camera objects against an independent reading of their rules.

Scene files are read by this script's own reader of the block framing (little-endian):
  block: name[8] | field count u32 | data size u32 | field headers (name[8] | offset u32 |
  size u32) | data
Covers the initial values and animated properties, the "CamSO" block (fields, order, sizes,
resave byte for byte, the undo-snapshot form, sticky focus), hand-written older blocks ("dofOn",
"camCtl" with "CamSOCtl", a short "camMat", "dofFauto" without "dofFpt"), broken blocks, the
projection of the view block against a numpy pinhole (and Blender 3.4 when installed), navigation
and framing against numpy (and Blender), the aperture shapes and their path rules, and a render
through the camera against the same settings given to the renderer directly.

usage: kvtool_camera_check.py KVTOOL
"""
import atexit
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvcamera")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
BLENDER = shutil.which("blender")


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines, expect_ok=True, env=None):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = kvtoolserver.run([KVTOOL, "scene", "run", path], capture_output=True, text=True, errors="replace", env=env)
    if expect_ok and result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    # The "read=N" lines of loads are left out.
    return [line for line in result.stdout.splitlines() if not line.startswith("read=")]


def floats(line):
    return [float(v) for v in line.split()]


def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def name8(name):
    raw = name.encode("ascii")
    return raw + b"\0" * (8 - len(raw))


def find_block(data, name, start=0):
    """(offset, end, [(field, bytes)]) of the first block of the name from start."""
    at = data.find(name8(name), start)
    if at < 0:
        return None
    count, size = struct.unpack_from("<II", data, at + 8)
    headers = at + 16
    payload = headers + 16 * count
    fields = []
    for i in range(count):
        fname = data[headers + 16 * i:headers + 16 * i + 8].rstrip(b"\0").decode()
        offset, fsize = struct.unpack_from("<II", data, headers + 16 * i + 8)
        fields.append((fname, data[payload + offset:payload + offset + fsize]))
    return at, payload + size, fields


def make_block(name, fields):
    headers, payload = b"", b""
    for fname, value in fields:
        headers += name8(fname) + struct.pack("<II", len(payload), len(value))
        payload += value
    return name8(name) + struct.pack("<II", len(fields), len(payload)) + headers + payload


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


VIEW_STATE = [("camFOV", 4), ("camOsca", 4), ("camMat", 64), ("angles", 12), ("orbitR", 4), ("velMov", 4),
              ("velPan", 4), ("panMult", 4), ("autoMov", 1), ("autoPan", 1)]
# The rest of "CamSO"; None for strings (u32 length and the bytes).
REST = [("camMode", 4), ("camNear", 4), ("camFar", 4), ("sfFrame", 1), ("sfAlpha", 4), ("orbit", 1), ("pfx", None),
        ("dofMode", 4), ("dofRot", 4), ("dofShape", None), ("dofFauto", 1), ("dofFdist", 4), ("dofFpt", 16),
        ("dofAper", 4), ("dofRatio", 4), ("lfStrth", 4), ("lfCoat", 4), ("lfSize", 4), ("mbEnable", 1),
        ("mbbLoop", 1), ("mbSpeed", 4), ("mbCount", 4), ("limUse", 1), ("limPanM", 4), ("limNear", 1),
        ("limFar", 1), ("limMinR", 4), ("limMaxR", 4), ("limAng", 3), ("limMinA", 12), ("limMaxA", 12),
        ("limOffA", 12), ("lookAtID", 8), ("lookLag", 4), ("lookEnbl", 1)]

TRANSFORM = ["Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y", "Rotation Z",
             "Scale X", "Scale Y", "Scale Z"]
CAMERA_PROPS = (["Focus Distance", "Aperture", "Anamorphic Ratio", "Rotation Degrees", "Strength", "Coating Color",
                 "Size", "Mode", "Intensity", "Scale", "Dirt Intensity", "Dirt Density", "Dirt Size",
                 "Field Of View"] + ["X", "Y", "Z", "W"] * 7 +
                ["Sharpen", "Sharpen Limit", "Bloom Size", "Vignette Curve", "Barrel"])


def check_initial_values():
    fields = ["fStop", "shutterSpeed", "limMinA", "limMaxA", "limOffA", "limAng", "lookLag", "focusDistance",
              "safeFrameOpacity", "motionBlurSamples", "flareSize", "orbitStyle", "autoMoveSpeed",
              "previousFieldOfView", "fieldOfView", "nearMultiplier", "farDistance", "orthoScale",
              "projectionMode", "lensShift", "lensScale", "apertureShape", "dofMode", "orbitDistance", "useLimits"]
    want = {"limMinA": [-45, -90, 0], "limMaxA": [45, 90, 0], "limOffA": [0, 0, 0], "limAng": [0, 0, 0],
            "lookLag": [50], "focusDistance": [10], "safeFrameOpacity": [0.75], "motionBlurSamples": [16],
            "flareSize": [5], "orbitStyle": [1], "autoMoveSpeed": [1], "previousFieldOfView": [-1],
            "fieldOfView": [45], "nearMultiplier": [1], "farDistance": [1000], "orthoScale": [45],
            "projectionMode": [0], "lensShift": [0, 0], "lensScale": [1, 1], "dofMode": [0], "orbitDistance": [0],
            "useLimits": [0]}
    for camera, setup in (("Main Camera", []), ("C", ["add CAMO C"])):
        out = run(["new"] + setup + ['get "%s" %s' % (camera, f) for f in fields] + ['props "%s"' % camera])
        values = dict(zip(fields, out))
        check(bits(float(values["fStop"])) == 0x403504F3, "%s f-stop %s" % (camera, values["fStop"]))
        check(bits(float(values["shutterSpeed"])) == 0x3C888889, "%s shutter %s" % (camera, values["shutterSpeed"]))
        check(values["apertureShape"] == "data/texture/aperture/Circle.zpic", "%s aperture %s" % (camera,
                                                                                             values["apertureShape"]))
        for name, expected in want.items():
            check(floats(values[name]) == expected, "%s %s = %s, expected %s" % (camera, name, values[name], expected))
        props = out[-1][len("props "):].split("|")
        at = props.index("Scale Z") + 1 if "Scale Z" in props else -1
        check(props[at - 9:at] == TRANSFORM and props[at:] == CAMERA_PROPS,
              "%s animated properties in order after the transform's: %s" % (camera, props))


def camera_block(data):
    """The fields of the first "CamSO" block after the object named C."""
    return find_block(data, "CamSO", data.find(b"\x01\0\0\0C"))[2]


def check_stored_form():
    saved, again, undo = (os.path.join(TMP, n) for n in ("cam.qxscene", "cam2.qxscene", "cam-undo.qxscene"))
    run(["new", "add CAMO C", "set C translation 1 2 3", "set C rotation 10 20 0", "set C fStop 4",
         "set C dofMode 2", "set C limAng 1 1 0", "set C limPanM 2", "set C lookLag 7", "set C motionBlurSamples 9",
         "set C safeFrame 1", "save " + saved])
    data = open(saved, "rb").read()
    fields = camera_block(data)
    layout = [(n, len(v)) for n, v in fields]
    shaped = [(n, s if s is not None else len(dict(fields).get(n, b""))) for n, s in VIEW_STATE + REST]
    check(len(fields) == 45 and layout == shaped, "CamSO holds the 45 fields in order and size: %s" % layout)
    values = dict(fields)
    check(struct.unpack("<f", values["dofAper"])[0] == 4 and struct.unpack("<i", values["dofMode"])[0] == 2 and
          values["limAng"] == b"\1\1\0" and struct.unpack("<i", values["limPanM"])[0] == 2 and
          struct.unpack("<I", values["mbCount"])[0] == 9 and values["sfFrame"] == b"\1",
          "CamSO values as set")
    shape = values["dofShape"]
    check(struct.unpack_from("<I", shape)[0] == len(shape) - 4 and shape[4:] == b"data/texture/aperture/Circle.zpic",
          "dofShape is the counted path: %r" % shape)
    matrix = np.frombuffer(values["camMat"], "<f4").reshape(4, 4)
    check(np.allclose(matrix[3, :3], [1, 2, 3]), "camMat holds the world placement: %s" % matrix[3])
    angles = struct.unpack("<3f", values["angles"])
    check(np.allclose(angles, [10, 20, 0], atol=1e-3), "angles %s" % (angles,))
    for mode in (0, 1):
        subprocess.run([KVTOOL, "scene", "resave", saved, again, "--mode", str(mode)], check=True, capture_output=True)
        if mode == 0:
            check(open(again, "rb").read() == data, "resave mode 0 is byte-identical")
        else:
            names = [n for n, _ in camera_block(open(again, "rb").read())]
            check(names == [n for n, _ in REST], "mode 1 omits camFOV..autoPan: %s" % names)

    # Sticky focus stores the point on the view axis at the sticky distance.
    run(["new", "add CAMO C", "set C translation 0 1 2", "set C rotation 0 30 0", "set C stickyFocus 1",
         "set C focusPoint 3 -1 -6 1", "set C translation 0 1 3", "save " + saved])
    fields = dict(camera_block(open(saved, "rb").read()))
    m = np.frombuffer(fields["camMat"], "<f4").reshape(4, 4).astype(np.float64)
    d = -np.dot(np.array([3, -1, -6]) - m[3, :3], m[2, :3])
    point = np.append(m[3, :3] - d * m[2, :3], m[3, 3] - d * m[2, 3])
    check(abs(struct.unpack("<f", fields["dofFdist"])[0] - d) < 1e-4 and
          np.allclose(struct.unpack("<4f", fields["dofFpt"]), point, atol=1e-4),
          "sticky focus stores the on-axis point: %s %s, expected %g %s" %
          (struct.unpack("<f", fields["dofFdist"]), struct.unpack("<4f", fields["dofFpt"]), d, point))


def patched_camera_file(fields, after=b""):
    """A saved scene with a camera C whose "CamSO" block is replaced by a hand-written one."""
    path = os.path.join(TMP, "legacy.qxscene")
    run(["new", "add CAMO C", "set C translation 4 5 6", "save " + path])
    data = open(path, "rb").read()
    at, end, _ = find_block(data, "CamSO", data.find(b"\x01\0\0\0C"))
    with open(path, "wb") as out:
        out.write(data[:at] + make_block("CamSO", fields) + after + data[end:])
    return path


def check_legacy_blocks():
    i32 = lambda v: struct.pack("<i", v)
    cases = [([("dofOn", b"\1")], 1), ([("dofOn", b"\1"), ("dofMode", i32(2))], 1),
             ([("dofOn", b"\0"), ("dofMode", i32(2))], 0), ([("dofMode", i32(2))], 2)]
    for fields, mode in cases:
        out = run(["load " + patched_camera_file(fields), "get C dofMode"])
        check(out == [str(mode)], "%s gives dofMode %d: %s" % ([f[0] for f in fields], mode, out))

    world = np.eye(4, dtype="<f4")
    world[3, :3] = [7, -2, 9]
    world[:3, :3] = [[0, 0, -1], [0, 1, 0], [1, 0, 0]]
    for marker in ("camCtl", "control"):
        path = patched_camera_file([("camMat", world.tobytes()), (marker, i32(1))],
                                   make_block("CamSOCtl", [("radius", f32(7))]))
        out = run(["load " + path, "get C orbitDistance", "world C", "tree"])
        check(out[0] == "7" and np.allclose(floats(out[1]), world.reshape(-1), atol=1e-6),
              "%s with CamSOCtl radius 7: %s" % (marker, out[:2]))
        check(out[-1] == "objects=5", "the objects after the camera still load: %s" % out[-1])

    # A 60-byte camMat is reported and the matrix kept.
    path = patched_camera_file([("camMat", bytes(60)), ("camFOV", f32(33))])
    result = subprocess.run([KVTOOL, "scene", "run", write_script(["load " + path, "get C cameraMatrix",
                                                                   "get C fieldOfView"])],
                            capture_output=True, text=True, errors="replace")
    out = [line for line in result.stdout.splitlines() if not line.startswith("read=")]
    check(result.returncode == 0 and "field 'camMat' expected 60 bytes, read 64" in result.stderr and
          floats(out[0])[12:15] == [4, 5, 6] and out[1] == "33",
          "a short camMat is reported and kept: %s %s" % (out, result.stderr[-500:]))

    # A NaN or infinite orbit distance or speed keeps the member: orbiting, dollying and moving
    # then leave the camera somewhere (a NaN distance made its place NaN at the first orbit).
    for bad in (math.nan, math.inf):
        path = patched_camera_file([("orbitR", f32(bad)), ("velMov", f32(bad)), ("velPan", f32(bad)),
                                    ("panMult", f32(bad))])
        out = run(["load " + path, "call orbitYaw C 10", "call dolly C 1", "call panHorizontal C 1",
                   "call moveLocal C 1 0 0", "world C", "get C orbitDistance"])
        check(np.all(np.isfinite(floats(out[-2]))) and math.isfinite(float(out[-1])),
              "%r distance and speeds: %s" % (bad, out))

    # A motion-blur sample count past the lens panel's range is read as the range's end: a final
    # render of four billion samples never ended.
    for count, want in ((4294967295, "65536"), (65537, "65536"), (7, "7")):
        out = run(["load " + patched_camera_file([("mbCount", struct.pack("<I", count))]), "get C motionBlurSamples"])
        check(out == [want], "mbCount %d: %s" % (count, out))

    # A cut-off or foreign post-effect text keeps the camera's default post effect, with a warning
    # naming the camera, and the rest of the scene loads: a cut-off one applied the part before the cut.
    seedless = lambda text: re.sub(rb"filmGrainSeed \d+", b"", text)  # each camera draws its own grain seed
    saved = os.path.join(TMP, "pfx.qxscene")
    run(["new", "add CAMO C", "save " + saved])
    default = dict(camera_block(open(saved, "rb").read()))["pfx"][4:]
    for what, text in (("cut-off", default.replace(b"brightness 1 1 1 1", b"brightness 0.25 0.25 0.25 1")[:-20]),
                       ("foreign", b"solid cube\nfacet normal 0 0 1\n")):
        path = patched_camera_file([("pfx", struct.pack("<I", len(text)) + text), ("camFOV", f32(33))])
        result = subprocess.run([KVTOOL, "scene", "run", write_script(["load " + path, "get C fieldOfView", "tree",
                                                                       "save " + saved])],
                                capture_output=True, text=True, errors="replace")
        out = [line for line in result.stdout.splitlines() if not line.startswith("read=")]
        stored = dict(camera_block(open(saved, "rb").read())).get("pfx", b"")[4:]
        check(result.returncode == 0 and out[:1] == ["33"] and out[-1] == "objects=5" and
              seedless(stored) == seedless(default) and "post effect of camera 'C'" in result.stderr,
              "a %s pfx keeps the default post effect and warns: %s %r %s" %
              (what, out, stored[:120], result.stderr[-300:]))
    check(b"brightness 1 1 1 1" in default, "the default post effect stores brightness 1 1 1 1: %r" % default[:200])

    # Sticky focus without a stored point puts it on the view axis at the focus distance.
    path = patched_camera_file([("camMat", world.tobytes()), ("dofFauto", b"\1"), ("dofFdist", f32(3))])
    out = run(["load " + path, "get C focusPoint"])
    check(np.allclose(floats(out[0]), [7 - 3, -2, 9, 1], atol=1e-5), "dofFauto without dofFpt: %s" % out)


def write_script(lines):
    path = os.path.join(TMP, "script2.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    return path


def check_broken_blocks():
    rng = random.Random(69)
    defaults = run(["new", "add CAMO C", "get C fStop", "get C limMinA", "get C lookLag"])[:3]
    fields = []
    for name, size in VIEW_STATE + REST:
        fields.append((name, bytes(rng.getrandbits(8) for _ in range(size or 9))))
    good = make_block("CamSO", fields)
    # Every field's offset pointing past the data area: the block is refused, nothing read.
    outside = bytearray(good)
    for i in range(len(fields)):
        struct.pack_into("<I", outside, 16 + 16 * i + 8, 1 << 20)
    cases = [bytes(outside), bytes(rng.getrandbits(8) for _ in range(400)),
             name8("CamSO") + bytes(rng.getrandbits(8) for _ in range(300))]
    for k, block in enumerate(cases):
        path = os.path.join(TMP, "broken.qxscene")
        run(["new", "add CAMO C", "save " + path])
        data = open(path, "rb").read()
        at, end, _ = find_block(data, "CamSO", data.find(b"\x01\0\0\0C"))
        with open(path, "wb") as out:
            out.write(data[:at] + block + data[end:])
        result = subprocess.run([KVTOOL, "scene", "run", write_script(["load " + path, "get C fStop",
                                                                       "get C limMinA", "get C lookLag"])],
                                capture_output=True, text=True, errors="replace")
        check(result.returncode in (0, 1) and "Sanitizer" not in result.stderr and result.returncode >= 0,
              "broken block %d loads without a crash: %d %s" % (k, result.returncode, result.stderr[-400:]))
        if k == 0 and result.returncode == 0:
            check(result.stdout.splitlines()[1:4] == defaults, "fields outside the block keep the defaults: %s" %
                  result.stdout)


def project(p_matrix, v_matrix, points):
    """Device coordinates of world points through the printed projection and view."""
    h = np.hstack([points, np.ones((len(points), 1))])
    clip = h @ v_matrix @ p_matrix  # row vectors in the shared layout
    return clip[:, :3] / clip[:, 3:4]


def view_matrices(lines):
    p = np.array(floats(lines[0].split(" ", 1)[1])).reshape(4, 4)
    v = np.array(floats(lines[1].split(" ", 1)[1])).reshape(4, 4)
    return p, v


def check_projection():
    rng = np.random.default_rng(69)
    cases = []
    for fov in (20, 45, 70, 100):
        for (w, h) in ((640, 360), (360, 640)):
            cases.append((fov, w, h, (0.1 * rng.standard_normal(), 0.1 * rng.standard_normal()), 1.0, 0))
    cases += [(50, 640, 360, (0, 0), 4.0, 0), (50, 640, 360, (0.2, -0.1), 1.0, 1), (50, 360, 640, (0, 0), 1.0, 1)]
    blender_cases = []
    for fov, w, h, shift, near_scale, ortho in cases:
        world = np.eye(4)
        yaw, pitch = math.radians(rng.uniform(-60, 60)), math.radians(rng.uniform(-30, 30))
        ry = np.array([[math.cos(yaw), 0, -math.sin(yaw)], [0, 1, 0], [math.sin(yaw), 0, math.cos(yaw)]])
        rx = np.array([[1, 0, 0], [0, math.cos(pitch), math.sin(pitch)], [0, -math.sin(pitch), math.cos(pitch)]])
        world[:3, :3] = rx @ ry
        world[3, :3] = rng.uniform(-3, 3, 3)
        local = np.column_stack([rng.uniform(-1, 1, 64), rng.uniform(-1, 1, 64), -rng.uniform(1, 20, 64)])
        points = (np.hstack([local, np.ones((64, 1))]) @ world)[:, :3]
        m = " ".join("%.9g" % v for v in world.astype(np.float32).reshape(-1))
        out = run(["new", "set \"Main Camera\" cameraMatrix " + m, "set \"Main Camera\" fieldOfView %g" % fov,
                   "set \"Main Camera\" lensShift %.9g %.9g" % shift, "set \"Main Camera\" nearMultiplier %g" %
                   near_scale, "set \"Main Camera\" projectionMode %d" % ortho, "set \"Main Camera\" orthoScale 6",
                   "set \"Main Camera\" farDistance 30", "view \"Main Camera\" %d %d" % (w, h)])
        p, v = view_matrices(out)
        device = project(p, v, points)
        inverse = np.linalg.inv(world)
        lp = (np.hstack([points, np.ones((64, 1))]) @ inverse)[:, :3]
        z = -lp[:, 2]
        near = 0.1 * near_scale
        if ortho:
            half_h, half_w = 3.0, 3.0 * w / h
            want = np.stack([lp[:, 0] / half_w + shift[0], lp[:, 1] / half_h + shift[1], (z - near) / (30 - near)], 1)
        else:
            t = math.tan(math.radians(fov) / 2)
            want = np.stack([lp[:, 0] / (z * t * w / h) + shift[0], lp[:, 1] / (z * t) + shift[1], 1 - near / z], 1)
        error = np.abs(device - want).max()
        check(error < 1e-4, "projection fov %g %dx%d shift %s near x%g ortho %d: error %g" %
              (fov, w, h, shift, near_scale, ortho, error))
        # Depth 0 on the near plane.
        if not ortho:
            on_near = (np.array([[0.0, 0.0, -near, 1.0]]) @ world)[:, :3]
            check(abs(project(p, v, on_near)[0, 2]) < 1e-5, "depth 0 at the near plane")
            blender_cases.append((fov, w, h, shift, world, points, device))
    if BLENDER:
        check_blender_projection(blender_cases)


BLENDER_PROJECTION = r'''
import bpy, json, sys
from mathutils import Matrix, Vector
from bpy_extras.object_utils import world_to_camera_view
cases = json.load(open(sys.argv[sys.argv.index("--") + 1]))
scene = bpy.context.scene
camera = bpy.data.objects.new("cam", bpy.data.cameras.new("cam"))
scene.collection.objects.link(camera)
out = []
for case in cases:
    w, h = case["size"]
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.pixel_aspect_x = scene.render.pixel_aspect_y = 1
    data = camera.data
    data.sensor_fit = "VERTICAL"
    data.sensor_height = 24
    data.lens = case["lens"]
    data.shift_x, data.shift_y = case["shift"]
    camera.matrix_world = Matrix(case["world"])
    bpy.context.view_layer.update()
    out.append([list(world_to_camera_view(scene, camera, Vector(p)))[:2] for p in case["points"]])
json.dump(out, open(sys.argv[sys.argv.index("--") + 2], "w"))
'''


def yup_to_blender(world):
    """A y-up camera-to-world matrix (rows: axes, translation) as Blender's z-up column matrix."""
    swap = np.array([[1, 0, 0], [0, 0, 1], [0, -1, 0]], dtype=np.float64)  # (x, y, z) -> (x, -z, y)
    m = np.eye(4)
    m[:3, :3] = (world[:3, :3] @ swap).T
    m[:3, 3] = world[3, :3] @ swap
    return m


def run_blender(script, cases):
    import json
    source = os.path.join(TMP, "blender.py")
    with open(source, "w") as f:
        f.write(script)
    given, answer = os.path.join(TMP, "cases.json"), os.path.join(TMP, "answer.json")
    with open(given, "w") as f:
        json.dump(cases, f)
    result = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", source, "--", given, answer],
                            capture_output=True, text=True, errors="replace")
    check(result.returncode == 0 and os.path.exists(answer), "blender: %s" % result.stderr[-1500:])
    return json.load(open(answer)) if os.path.exists(answer) else None


def to_blender_points(points):
    return [[float(p[0]), float(-p[2]), float(p[1])] for p in points]


def check_blender_projection(cases):
    given = []
    for fov, w, h, shift, world, points, _ in cases:
        given.append({"size": [w, h], "lens": 12 / math.tan(math.radians(fov) / 2),
                      "shift": [-shift[0] * w / (2 * h), -shift[1] / 2], "world": yup_to_blender(world).tolist(),
                      "points": to_blender_points(points)})
    answer = run_blender(BLENDER_PROJECTION, given)
    if not answer:
        return
    for (fov, w, h, shift, _, _, device), uv in zip(cases, answer):
        ours = (device[:, :2] + 1) / 2
        error = np.abs(np.array(uv) - ours).max()
        check(error < 1e-4, "Blender sees fov %g %dx%d shift %s the same: error %g" % (fov, w, h, shift, error))


def lines_of(camera, *commands):
    return run(["new", "add CAMO %s" % camera] + list(commands))


def check_navigation():
    # Free look scales the pitch with the lens; pitch stays within +-90.
    for orbit, fov, amount, want in ((0, 55, 10, 10), (0, 27.5, 10, 5), (1, 27.5, 10, 10), (1, 45, 150, 90)):
        out = lines_of("C", "set C orbitStyle %d" % orbit, "set C fieldOfView %g" % fov,
                       "call orbitPitch C %g" % amount, "get C orbitAngles", "local C")
        angles = floats(out[0])
        m = np.array(floats(out[1])).reshape(4, 4)
        a = math.radians(want)
        check(abs(angles[0] - want) < 1e-4 and np.allclose(m[2, :3], [0, -math.sin(a), math.cos(a)], atol=1e-5),
              "orbitPitch %g with orbit %d fov %g: %s %s" % (amount, orbit, fov, angles, m[2]))
    out = lines_of("C", "call setOrbitDistance C 10", "call dolly C -30", "get C orbitDistance")
    check(f32(float(out[0])) == f32(1e-8), "dolly -30 at 10 gives 1e-8: %s" % out)

    # Framing a box: the camera at c + d Z, d = 0.5 s / sin(fov / 2).
    box = np.array([-1.0, 0.5, -2.0, 2.0, 1.5, 1.0])
    rot = (25, -40, 0)
    out = lines_of("C", "set C rotation %g %g %g" % rot, "set C fieldOfView 50",
                   "call frameBounds C %s" % " ".join("%g" % v for v in box), "world C", "get C orbitDistance")
    w = np.array(floats(out[0])).reshape(4, 4)
    s = np.linalg.norm(box[3:] - box[:3])
    c = (box[:3] + box[3:]) / 2
    d = 0.5 * s / math.sin(math.radians(25))
    check(abs(float(out[1]) - d) < 1e-4 and np.allclose(w[3, :3], c + d * w[2, :3], atol=1e-4),
          "frameBounds places the camera at c + d Z: %s %s" % (out[1], w[3]))
    if BLENDER:
        corners = np.array([[box[i], box[1 + j], box[2 + k]] for i in (0, 3) for j in (0, 3) for k in (0, 3)])
        case = {"size": [640, 360], "lens": 12 / math.tan(math.radians(25)), "shift": [0, 0],
                "world": yup_to_blender(w).tolist(), "points": to_blender_points(np.vstack([corners, [c]]))}
        answer = run_blender(BLENDER_PROJECTION, [case])
        if answer:
            uv = np.array(answer[0])
            check(np.all((uv[:8] >= 0) & (uv[:8] <= 1)) and np.allclose(uv[8], [0.5, 0.5], atol=1e-4),
                  "Blender sees the framed box's corners in frame and its centre in the middle: %s" % uv)
    out = lines_of("C", "set C projectionMode 1", "call frameBounds C 0 0 0 0 0 8", "get C orthoScale",
                   "get C orbitDistance")
    check(out == ["8", "8"], "orthographic framing of a diagonal 8: %s" % out)

    # Keeping the framing while the lens narrows from 60 to 30 degrees.
    out = lines_of("C", "call setOrbitDistance C 10", "set C keepFramingOnFovChange 1", "set C fieldOfView 60",
                   "call fieldOfViewChanged C", "set C fieldOfView 30", "call fieldOfViewChanged C",
                   "get C orbitDistance")
    want = math.tan(60 * 0.5 * 3.14159 / 180) * 10 / math.tan(30 * 0.5 * 3.14159 / 180)
    check(abs(float(out[0]) - want) < 1e-3 and abs(want - 21.547) < 1e-3, "keep framing: %s" % out)
    out = lines_of("C", "set C fieldOfView 400", "call fieldOfViewChanged C", "get C fieldOfView",
                   "get C focalLength")
    check(out[0] == "150" and math.isfinite(float(out[1])), "a field of view outside the lens is clamped: %s" % out)

    # "Y-Only" pan with the limits acting.
    out = lines_of("C", "set C useLimits 1", "set C limPanM 2", "call applyPanLimitMode C", "call panHorizontal C 3",
                   "xform C", "call panVertical C 2", "xform C", "set C useLimits 0")
    check(out[0].startswith("t 0 0 0 ") and out[1].startswith("t 0 2 0 "), "Y-Only pan: %s" % out)

    # A pitch range past the vertical keeps the pitch within +-90 (it went to 120 upside down, and
    # with a range at 1e30 to a pitch of 1e30).
    for low, high in ((120, 130), (-1e30, -1e30), (1e30, 1e30)):
        out = lines_of("C", "set C useLimits 1", "call setOrbitDistance C 10", "set C limAng 1 0 0",
                       "set C limMinA %g -90 0" % low, "set C limMaxA %g 90 0" % high, "call orbitPitch C 10",
                       "get C orbitAngles", "set C rotation 20 0 0", "get C orbitAngles", "set C useLimits 0")
        pitches = [floats(line)[0] for line in out]
        check(len(pitches) == 2 and all(abs(p) <= 90 for p in pitches), "pitch limits %g..%g: %s" % (low, high, out))

    # An orthographic height of 0, below 0 or infinite zooms from the height it is drawn with, so
    # the wheel brings the view back (0 stayed 0 and -5 went further below at every zoom).
    for height, step in (("0", 5), ("-5", 5), ("inf", -5)):
        out = lines_of("C", "set C projectionMode 1", "set C orthoScale " + height, "call dolly C %d" % step,
                       "get C orthoScale", "call dolly C %d" % step, "get C orthoScale")
        got = [float(v) for v in out]
        check(len(got) == 2 and all(0 < v < 1e8 for v in got) and (got[1] - got[0]) * step > 0,
              "zooming an orthographic height of %s: %s" % (height, out))

    # Distance limits below zero hold the orbit distance at 0, never below: a dolly within limits
    # of -5..-3 put the camera 3 units behind its orbit centre, looking away from it.
    out = lines_of("C", "call setOrbitDistance C 10", "set C useLimits 1", "set C limNear 1", "set C limFar 1",
                   "set C limMinR -5", "set C limMaxR -3", "call dolly C 1", "get C orbitDistance", "call dolly C -1",
                   "get C orbitDistance", "world C", "set C useLimits 0")
    check(out[:2] == ["0", "0"] and np.allclose(floats(out[2])[12:15], [0, 0, -10]),
          "negative distance limits: %s" % out)

    # Yaw steps wrap under a yaw limit.
    out = lines_of("C", "set C useLimits 1", "set C limAng 0 1 0", "set C limMinA -45 -360 0",
                   "set C limMaxA 45 360 0", "set C rotation 0 -170 0", "get C orbitAngles",
                   "set C rotation 0 170 0", "get C orbitAngles", "set C useLimits 0")
    check(abs(floats(out[1])[1] - floats(out[0])[1] + 20) < 1e-3, "yaw -170 -> 170 steps -20: %s" % out)

    # A handle picked by a ray through its centre, against the numpy placement.
    out = lines_of("C", "set C useLimits 1", "call setOrbitDistance C 10", "set C limAng 1 1 0",
                   "call pickLimitHandle C %s 0 0 -1" % " ".join("%.9g" % v for v in handle_point(10, 45, 90, 5)),
                   "call pickLimitHandle C 0 30 0 0 0 -1", "set C useLimits 0")
    check(out == ["handle=5", "handle=0"], "handle pick: %s" % out)

    # Scale 2 doubles the distances and the focus keys (the camera is posed on its doubled key),
    # and the orbit distance limits with them: kept as they were, the first dolly after a change
    # of units pulled a camera 6 units out to the old far limit of 4.
    out = lines_of("C", "call setOrbitDistance C 3", "set C focusPoint 1 2 3 1", "key C \"Focus Distance\" 0 6",
                   "set C limMinR 1", "set C limMaxR 4", "call applyScale C 2", "get C orbitDistance",
                   "get C focusDistance", "get C focusPoint", "get C limMinR", "get C limMaxR", "set C useLimits 1",
                   "set C limNear 1", "set C limFar 1", "call dolly C 0", "get C orbitDistance", "set C useLimits 0")
    check(out == ["6", "12", "2 4 6 2", "2", "8", "6"], "applyScale 2: %s" % out)


def handle_point(distance, fov, yaw_max, z_shift):
    """The maximum-yaw handle's centre, pushed back along +Z by z_shift for the ray origin."""
    r = max(0.175, fov * 0.25 / 45 * distance)
    b = math.radians(yaw_max * 1.0)
    center = np.array([0, 0, -distance])
    offset = np.array([math.sin(b) * r, 0, math.cos(b) * r])
    return center + offset + [0, 0, z_shift]


def shape_mask(sides, size=256, radius=115):
    y, x = np.mgrid[0:size, 0:size] + 0.5
    x, y = x - size / 2, size / 2 - y
    if sides == 0:
        return x * x + y * y <= radius * radius
    inside = np.ones((size, size), bool)
    apothem = radius * math.cos(math.pi / sides)
    for k in range(sides):
        angle = math.pi / 2 + (2 * k + 1) * math.pi / sides
        inside &= x * math.cos(angle) + y * math.sin(angle) <= apothem
    return inside


def check_aperture():
    circle, hexagon = os.path.join(TMP, "circle.png"), os.path.join(TMP, "hexagon.png")
    out = run(["new", "add CAMO C", "get C apertureShape", "aperture C data/texture/aperture/Circle.zpic png " + circle,
               "aperture C data/texture/aperture/Hexagon.zpic png " + hexagon])
    check(out[0] == "data/texture/aperture/Circle.zpic", "the default aperture is Circle: %s" % out[0])
    check(out[1].startswith("result=0 ") and out[1].endswith("loads=0"), "the same path again: %s" % out[1])
    check(out[2] == "result=1 path=data/texture/aperture/Hexagon.zpic loads=1", "Hexagon loads: %s" % out[2])
    # Every shipped shape has circumradius 115.
    for path, sides, radius in ((circle, 0, 115), (hexagon, 6, 115)):
        image = np.asarray(Image.open(path).convert("L"), dtype=np.float64) / 255
        ours, want = image > 0.5, shape_mask(sides, radius=radius)
        iou = (ours & want).sum() / (ours | want).sum()
        check(iou >= 0.95 and image[0, 0] == 0 and image[128, 128] == 1, "%s shape IoU %g" % (path, iou))

    cases = [("data/texture/aperture/Hexagon.dds", "check", "result=1 path=data/texture/aperture/Hexagon.zpic"),
             ("data/texture/aperture/Hexagon.DDS", "check", "result=1 path=data/texture/aperture/Circle.zpic"),
             ("data/texture/aperture/Missing.zpic", "check", "result=1 path=data/texture/aperture/Circle.zpic"),
             ("data/texture/aperture/Missing.zpic", "", "result=1 path=data/texture/aperture/Circle.zpic"),
             ("data/texture/aperture/extra/Hexagon.dds", "check", "result=1 path=data/texture/aperture/Circle.zpic")]
    # A data folder whose aperture folder has a sub-folder holding a ".zpic" beside the missing
    # ".dds": a sub-folder's ".dds" keeps its extension.
    data = os.path.join(TMP, "data")
    real = os.path.abspath("data")
    os.makedirs(os.path.join(data, "texture", "aperture", "extra"))
    for entry in os.listdir(real):
        if entry != "texture":
            os.symlink(os.path.join(real, entry), os.path.join(data, entry))
    for entry in os.listdir(os.path.join(real, "texture")):
        if entry != "aperture":
            os.symlink(os.path.join(real, "texture", entry), os.path.join(data, "texture", entry))
    for entry in os.listdir(os.path.join(real, "texture", "aperture")):
        shutil.copy(os.path.join(real, "texture", "aperture", entry), os.path.join(data, "texture", "aperture"))
    shutil.copy(os.path.join(real, "texture", "aperture", "Hexagon.zpic"),
                os.path.join(data, "texture", "aperture", "extra"))
    env = dict(os.environ, KELVANE_DATA_DIR=data)
    for path, flag, want in cases:
        out = run(["new", "add CAMO C", "aperture C data/texture/aperture/Pentagon.zpic",
                   "aperture C %s %s" % (path, flag)], env=env)
        check(out[0].startswith("result=1 ") and out[1].startswith(want),
              "%s %s: %s, expected %s" % (path, flag, out, want))


def check_render_through_camera():
    obj = os.path.join(TMP, "box.obj")
    with open(obj, "w") as f:
        f.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 -3\nvn 0 0 1\n"
                "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1//1 2//1 5//1\nf 2//1 3//1 5//1\n")
    base = ["new", "mesh Box %s" % obj, "add LITO Sun", "set Sun type 0", "set Sun rotation -40 30 0"]
    camera = ['set "Main Camera" translation 0.5 0.3 6']
    lens = ['set "Main Camera" dofMode 1', 'set "Main Camera" focusDistance 3', 'set "Main Camera" fStop 1.4',
            'set "Main Camera" lensShift 0.1 -0.05', 'set "Main Camera" fieldOfView 35']
    settings = ["depthOfFieldMode=1", "focusDistance=3", "fStop=1.4", "lensShift=0.1,-0.05", "fieldOfView=35"]
    images = []
    for name, script, extra in (("through", base + camera + lens, []), ("set", base + camera, settings)):
        scene = write_script_named(name + ".txt", script)
        out = os.path.join(TMP, name + ".png")
        args = [KVTOOL, "render", "scene", scene, "-o", out, "--size", "160x120"]
        for setting in extra:
            args += ["--set", setting]
        result = subprocess.run(args, capture_output=True, text=True, errors="replace")
        check(result.returncode == 0, "render %s: %s" % (name, result.stderr[-1500:]))
        images.append(open(out, "rb").read() if result.returncode == 0 else name.encode())
    check(images[0] == images[1], "a render through the camera equals its settings given with --set")


def check_projection_ends():
    """A field of view of 0 or 180 degrees or a near scale of 0 (or below) renders what the nearest
    end of the working range does, raster and traced alike, instead of a black or empty frame; a
    bokeh ratio of 0, below 0 or NaN blurs as a round lens does instead of not at all or into a
    vertical streak."""
    obj = os.path.join(TMP, "ends.obj")
    with open(obj, "w") as f:
        f.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n")
    base = ["new", "mesh Quad %s" % obj, "add LITO Sun", "set Sun type 0", "set Sun rotation -40 30 0",
            'set "Main Camera" translation 0.5 0.3 6']

    # The bokeh's ratio needs a blurring lens: raster depth of field, or the traced one.
    lens = {False: ['set "Main Camera" dofMode 1', 'set "Main Camera" focusDistance 3', 'set "Main Camera" fStop 1.4'],
            True: ['set "Main Camera" dofMode 2', 'set "Main Camera" focusDistance 3', 'set "Main Camera" fStop 1.4']}

    def render(name, field, value, trace=False):
        extra = lens[trace] if field == "anamorphicRatio" else []
        scene = write_script_named("ends_%s.txt" % name, base + extra + ['set "Main Camera" %s %s' % (field, value)])
        out = os.path.join(TMP, "ends_%s.png" % name)
        args = [KVTOOL, "render", "scene", scene, "-o", out, "--size", "80x60"] + (["--trace"] if trace else [])
        result = subprocess.run(args, capture_output=True, text=True, errors="replace")
        check(result.returncode == 0, "render %s: %s" % (name, result.stderr[-1500:]))
        return np.asarray(Image.open(out).convert("RGB"), dtype=np.float64) if result.returncode == 0 else None

    cases = [("fieldOfView", "0", "0.001", False), ("fieldOfView", "-10", "0.001", False),
             ("fieldOfView", "180", "179.9", False), ("fieldOfView", "180", "179.9", True),
             ("fieldOfView", "nan", "45", False), ("nearMultiplier", "0", "0.001", False),
             ("nearMultiplier", "-1", "0.001", False), ("anamorphicRatio", "0", "1", False),
             ("anamorphicRatio", "-1", "1", False), ("anamorphicRatio", "nan", "1", False),
             ("anamorphicRatio", "-1", "1", True)]
    for field, typed, held, trace in cases:
        got = render("%s_%s_%d" % (field, typed, trace), field, typed, trace)
        want = render("%s_%s_%d" % (field, held, trace), field, held, trace)
        if got is None or want is None:
            continue
        check(np.array_equal(got, want), "%s %s%s renders as %s does" % (field, typed, " traced" if trace else "", held))
        check(got.mean() > 20, "%s %s%s renders a picture, not black" % (field, typed, " traced" if trace else ""))


def check_units_keep_framing():
    """A change of the scene's units or scale leaves what a camera shows as it was: the quad
    covers as many pixels after centimetres to metres, or a scale of 10, in perspective and
    orthographic views alike (the orthographic height scales with the scene)."""
    import OpenImageIO as oiio
    obj = os.path.join(TMP, "units.obj")
    with open(obj, "w") as f:
        f.write("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n")
    base = ["new", "mesh Quad %s" % obj, 'set "Main Camera" translation 0 0 5', 'set "Main Camera" rotation 0 0 0']
    projections = {"perspective": ['set "Main Camera" projectionMode 0'],
                   "orthographic": ['set "Main Camera" projectionMode 1', 'set "Main Camera" orthoScale 4']}

    def coverage(name, lines):
        scene = os.path.join(TMP, "units_%s.qxscene" % name)
        run(lines + ["save " + scene])
        out = os.path.join(TMP, "units_%s.exr" % name)
        result = subprocess.run([KVTOOL, "render", "scene", scene, "-o", out, "--size", "100x100"],
                                capture_output=True, text=True, errors="replace")
        check(result.returncode == 0, "render %s: %s" % (name, result.stderr[-1500:]))
        if result.returncode != 0:
            return None
        image = oiio.ImageInput.open(out)
        alpha = np.asarray(image.read_image(format="float")).reshape(100, 100, 4)[:, :, 3]
        image.close()
        return int((alpha > 0.5).sum())

    # Before a change the quad (2 units) covers 2 / (2 x 5 x tan 22.5 degrees) of the perspective
    # frame, 48 x 48 pixels, and half the orthographic one (height 4), 50 x 50 pixels.
    expected = {"perspective": 2304, "orthographic": 2500}
    for projection, lines in projections.items():
        before = coverage(projection, base + lines)
        check(before == expected[projection], "%s: the quad covers %s pixels before a change, not %d" %
              (projection, before, expected[projection]))
        for change in ("units scene 2", "scale 10"):
            after = coverage("%s_%s" % (projection, change.replace(" ", "_")), base + lines + [change])
            check(before is not None and after == before,
                  "%s after %r: the quad covers %s pixels, %s before" % (projection, change, after, before))


def write_script_named(name, lines):
    path = os.path.join(TMP, name)
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    return path


check_initial_values()
check_stored_form()
check_legacy_blocks()
check_broken_blocks()
check_projection()
check_navigation()
check_aperture()
check_render_through_camera()
check_projection_ends()
check_units_keep_framing()
if not BLENDER:
    print("blender is not installed: the Blender comparisons were skipped")
if FAILURES:
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1)
print("camera checks passed")

#!/usr/bin/python3
"""kvtool scene run checks of shadow catchers against an independent reading of their rules.

Scene files are read by this script's own reader of the block framing (little-endian):
  block: name[8] | field count u32 | data size u32 | field headers (name[8] | offset u32 |
  size u32) | data
Covers the add command's tree and registration, the extent rules (which mesh below a catcher
is its plane), meshes moved in and out, the "ShadowSO" block (fields, order, defaults,
textures, resave byte for byte, older "fadeChn" blocks), the texture boxes' rules against the
scripting setters, the material change, unit scaling and private materials.

usage: kvtool_shadowcatcher_check.py KVTOOL
"""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block as make_block, find_block, name8  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvcatcher")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
PLANE = "\"Scene/C/Shadow Plane\""


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result.stdout.splitlines()


def f32(value):
    return struct.pack("<f", value)


def i32(value):
    return struct.pack("<i", value)


def parse_scene(line):
    return dict(item.split("=", 1) for item in line.split() if "=" in item)


def tree_rows(lines):
    """Tree lines as (depth, code, flags, hidden, name)."""
    rows = []
    for line in lines:
        parts = line.split(" ", 5)
        if len(parts) == 6 and parts[0].isdigit() and len(parts[1]) == 4:
            rows.append((int(parts[0]), parts[1], int(parts[3], 16), parts[4] == "1", parts[5]))
    return rows


def draw_item(line):
    """(registered, min, max) of a drawItem line."""
    words = line.split()
    values = np.array([float(v) for v in words[2:8]])
    return words[0] == "registered=1", values[:3], values[3:]


def bounds(line):
    values = np.array([float(v) for v in line.split()])
    return values[:3], values[3:]


def plane_model_bounds(world, half=1.0):
    """The world box of the 2 x 2 plane (y = 0) under a row-vector world matrix."""
    corners = np.array([[x, 0.0, z, 1.0] for x in (-half, half) for z in (-half, half)])
    placed = corners @ world
    return placed[:, :3].min(axis=0), placed[:, :3].max(axis=0)


def check_add_command():
    out = run(["add SCAO C", "tree", "scene", "get C drawItem", "get %s worldBounds" % PLANE,
               "set C translation 1 2 3", "set C rotation 0 30 0", "set C scale 2 1 1",
               "get C drawItem", "get %s worldBounds" % PLANE, "world " + PLANE])
    rows = tree_rows(out)
    at = [i for i, row in enumerate(rows) if row[4] == "C"][0]
    below = [row for row in rows[at + 1:] if row[0] > rows[at][0]]
    check(rows[at][1] == "SCAO", "the add command makes a SCAO")
    check([(r[0] - rows[at][0], r[1], r[4]) for r in below] == [(1, "MSHO", "Shadow Plane"), (2, "SMHO", "Shadow Plane")],
          "one child Shadow Plane holding one sub-mesh Shadow Plane: %s" % below)
    check(below and below[0][2] & 0x801 == 0x801, "the plane carries flags 0x801: %s" % (below and hex(below[0][2])))
    scene = parse_scene([l for l in out if l.startswith("uidCounter=")][0])
    check((scene["planes"], scene["planeless"]) == ("1", "0"), "planes=1 planeless=0: %s" % scene)
    lines = [l for l in out if l.startswith("registered=")]
    for label, item_line, mesh_line in (("placed", lines[0], out[out.index(lines[0]) + 1]),
                                        ("moved", lines[1], out[out.index(lines[1]) + 1])):
        registered, lo, hi = draw_item(item_line)
        mlo, mhi = bounds(mesh_line)
        check(registered, "%s: the draw item is in the plane list" % label)
        check(np.allclose(lo, mlo, atol=1e-5) and np.allclose(hi, mhi, atol=1e-5),
              "%s: draw item bounds %s %s equal the plane's world bounds %s %s" % (label, lo, hi, mlo, mhi))
    world = np.array([float(v) for v in out[-1].split()]).reshape(4, 4)
    mlo, mhi = plane_model_bounds(world)
    _, lo, hi = draw_item(lines[1])
    check(np.allclose(lo, mlo, atol=1e-4) and np.allclose(hi, mhi, atol=1e-4),
          "moved: bounds %s %s match the plane's corners placed by numpy %s %s" % (lo, hi, mlo, mhi))


def check_extent_rules(obj):
    """(registered, planes, planeless) after each case's lines."""
    def state(lines, catcher="C"):
        out = run(lines + ["get %s drawItem" % catcher, "scene"])
        scene = parse_scene(out[-1])
        return out[-2].startswith("registered=1"), int(scene["planes"]), int(scene["planeless"])

    mesh = "mesh M %s C" % obj
    cases = [
        ("two visible generated planes", ["add SCAO C", "call addShadowPlane C"], (False, 0, 1)),
        ("no visible mesh", ["add SCAO C", "call setHidden %s 1 1" % PLANE], (False, 0, 1)),
        ("an ordinary mesh before the plane", ["add SCAO C", mesh, "call insertChild C M 0"], (False, 0, 1)),
        ("a generated plane followed by an ordinary mesh", ["add SCAO C", mesh], (True, 1, 0)),
        # The nested catcher's own first mesh is ordinary: it has no plane, and the outer one,
        # which must not look inside it, keeps its own.
        ("meshes below a nested catcher",
         ["add SCAO C", "add SCAO N C", "call insertChild C N 0", "mesh M %s N" % obj, "call insertChild N M 0"],
         (True, 1, 1)),
    ]
    for label, lines, expected in cases:
        got = state(lines)
        check(got == expected, "%s: registered, planes, planeless %s, expected %s" % (label, got, expected))
    # Two planes: hiding the second gives the catcher the first; showing it takes it away.
    setup = ["add SCAO C", "call addShadowPlane C", "set C translation 0 5 0"]
    uids = [line.split()[2] for line in run(setup + ["tree"]) if " MSHO " in line]
    out = run(setup + ["get C drawItem", "call setHidden #%s 1 1" % uids[1], "get C drawItem",
                       "get #%s worldBounds" % uids[0], "scene", "call setHidden #%s 0 1" % uids[1],
                       "get C drawItem", "scene"])
    items = [l for l in out if l.startswith("registered=")]
    check(not draw_item(items[0])[0], "two planes: no plane")
    registered, lo, hi = draw_item(items[1])
    mlo, mhi = bounds(out[out.index(items[1]) + 1])
    check(registered and np.allclose(lo, mlo) and np.allclose(hi, mhi) and abs(lo[1] - 5) < 1e-6,
          "hiding the second plane registers the first at its place: %s" % items[1])
    check(parse_scene(out[-3])["planeless"] == "0", "with one plane shown the catcher leaves the planeless list")
    check(not draw_item(items[2])[0] and parse_scene(out[-1])["planeless"] == "1",
          "showing the second plane again takes the plane away")


def check_moving_meshes(obj):
    mark = "find uid 999999"  # prints "none": separates the sections of the output
    out = run(["mesh M %s" % obj, "set M castShadows 1", "set M cullBackFaces 0", "find path Scene/M/Default",
               "add SCAO C", "events", mark, "call addChild C M 1", "get M castShadows", "get M cullBackFaces",
               "get Scene/C/M/Default effectiveMaterial", "get Scene/C/M/Default material", "events", mark,
               "call addChild Scene M 1", "get Scene/M/Default effectiveMaterial", "events"])
    sub_uid = out[0].split()[0]
    first = out.index("none")
    moved_in = out[first + 1:out.index("none", first + 1)]
    moved_out = out[out.index("none", first + 1) + 1:]
    check(moved_in[:4] == ["0", "1", "__shadow_catcher_mat", "Default"],
          "under a catcher: cast shadows 0, cull back faces 1, the catcher's material counts: %s" % moved_in[:4])
    events_in = [l for l in moved_in[4:] if l.startswith("MaterialChange")]
    check(events_in == ["MaterialChange material=__shadow_catcher_mat mask=0x0 live=0 object=%s" % sub_uid],
          "moving in posts one change naming the catcher's material: %s" % events_in)
    check(moved_out[:1] == ["Default"], "moved out its own material counts again: %s" % moved_out[:1])
    events_out = [l for l in moved_out[1:] if l.startswith("MaterialChange")]
    check(events_out == ["MaterialChange material=Default mask=0x0 live=0 object=%s" % sub_uid],
          "moving out posts one change naming its own material: %s" % events_out)


DEFAULTS = [("alpha", f32(1.0)), ("alphaChn", i32(3)), ("edgef", b"\1"), ("fadeRad", f32(1.0)),
            ("fadeFall", f32(1.0)), ("sky", b"\1"), ("indirect", b"\0"), ("rough", f32(0.3)),
            ("roughInv", b"\0"), ("roughChn", i32(0)), ("spec", f32(0.04)), ("fresn", f32(1.0)),
            ("specChn", i32(0))]


def check_block(texture):
    saved, resaved = os.path.join(TMP, "catcher.kvs"), os.path.join(TMP, "catcher2.kvs")
    run(["add SCAO C", "add SCAO D", "set D Opacity 0.25", "set D fadeChannel 1", "set D \"Edge Fade\" 0",
         "set D \"Fade Radius\" 0.5", "set D \"Fade Falloff\" 4", "set D \"Sky Shadow\" 0",
         "set D \"Indirect Shadow\" 1", "set D \"Invert Roughness\" 1", "set D roughnessChannel 2",
         "set D \"Specular Fresnel\" 0.75", "set D specularChannel 3",
         "call setFadeTexture D %s 1" % texture, "call setRoughnessTexture D %s 0" % texture,
         "call setSpecularTexture D %s 1" % texture, "set D Roughness 0.6", "set D \"Specular Intensity\" 0.5",
         "save " + saved])
    data = open(saved, "rb").read()
    first = find_block(data, "ShadowSO")
    check(first is not None and first.fields == DEFAULTS, "a new catcher's block holds the defaults in order: %s"
          % (first and first.fields))
    second = find_block(data, "ShadowSO", first.end)
    names = [f[0] for f in second.fields]
    check(names == ["alpha", "alphaChn", "edgef", "fadeRad", "fadeFall", "fadeTex", "sky", "indirect", "rough",
                    "roughInv", "roughChn", "roughTex", "spec", "fresn", "specChn", "specTex"],
          "texture fields follow their rows: %s" % names)
    values = dict(second.fields)
    expected = {"alpha": f32(0.25), "alphaChn": i32(1), "edgef": b"\0", "fadeRad": f32(0.5), "fadeFall": f32(4),
                "sky": b"\0", "indirect": b"\1", "rough": f32(0.6), "roughInv": b"\1", "roughChn": i32(2),
                "spec": f32(0.5), "fresn": f32(0.75), "specChn": i32(3)}
    check(all(values.get(k) == v for k, v in expected.items()), "edited values stored: %s" % second.fields)
    for tag, visible in (("fadeTex", b"visible 1"), ("roughTex", b"visible 0"), ("specTex", b"visible 1")):
        text = values.get(tag, b"\0\0\0\0")
        check(struct.unpack_from("<I", text)[0] == len(text) - 4 and b"shade.pfm" in text and visible in text,
              "%s holds the counted reference text with %s: %s" % (tag, visible, text[:120]))
    check(b"__shadow_catcher_mat" not in data, "no material block names the catcher's material")
    at = 0
    while True:
        block = find_block(data, "SMat", at)
        if not block:
            break
        check(dict(block.fields).get("name", b"")[4:] != b"__shadow_catcher_mat", "an SMat names the catcher's material")
        at = block.end
    subprocess.run([KVTOOL, "scene", "resave", saved, resaved], check=True, capture_output=True)
    check(open(resaved, "rb").read() == data, "resave reproduces catchers with textures byte for byte")

    # Older blocks: "fadeChn" in place of "alphaChn", no plane stored.
    old = os.path.join(TMP, "old.kvs")
    run(["add SCAO C", "call removeChild C %s" % PLANE, "save " + old])
    data = open(old, "rb").read()
    stored = find_block(data, "ShadowSO")
    at, end = stored.start, stored.end
    legacy = [(n, v) for n, v in DEFAULTS if n != "alphaChn"]
    legacy.insert(1, ("fadeChn", i32(2)))
    with open(old, "wb") as out:
        out.write(data[:at] + make_block("ShadowSO", legacy) + data[end:])
    out = run(["load " + old, "get C fadeChannel", "tree", "scene", "get C drawItem"])
    check(out[1] == "2", "fadeChn reads into the fade channel: %s" % out[1])
    rows = tree_rows(out)
    at = [i for i, row in enumerate(rows) if row[4] == "C"][0]
    check([(r[1], r[4]) for r in rows[at + 1:at + 3]] == [("MSHO", "Shadow Plane"), ("SMHO", "Shadow Plane")]
          and rows[at + 1][2] & 0x801 == 0x801, "an older block gets a generated Shadow Plane: %s" % rows[at:])
    check(out[-1].startswith("registered=1"), "the added plane is the catcher's plane")


def check_texture_rules(texture):
    saved = os.path.join(TMP, "textures.kvs")
    out = run(["add SCAO C", "add SCAO D",
               "set C roughnessTexture " + texture, "get C Roughness",
               "set C specularTexture " + texture, "get C \"Specular Intensity\"",
               "call setRoughnessTexture D %s 1" % texture, "call setSpecularTexture D %s 1" % texture,
               "get D Roughness", "get D \"Specular Intensity\"",
               "call setFadeTexture D %s 0" % texture, "get D fadeTexture", "save " + saved,
               "load " + saved, "get D fadeTexture", "get C roughnessTexture"])
    check(out[0:2] == ["1", "1"], "maps through the boxes set Roughness and Specular Intensity to 1: %s" % out[0:2])
    check(out[2:4] == ["result=1", "result=1"] and out[4:6] == ["0.300000012", "0.0399999991"],
          "the scripting setters change neither: %s" % out[2:6])
    check(out[7].endswith("shade.pfm enabled=0"), "a texture set with its toggle off: %s" % out[7])
    check(out[9].endswith("shade.pfm enabled=0"), "it reads back off and present: %s" % out[9])
    check(out[10].endswith("shade.pfm enabled=1"), "a box texture reads back on: %s" % out[10])


def check_changes_and_units():
    out = run(["units scene 1", "add SCAO C", "add SCAO D", "events", "call postMaterialChange C", "events",
               "get C drawItem", "units scene 2", "get C drawItem", "get %s worldBounds" % PLANE,
               "set C Opacity 0.5", "get C Opacity", "get D Opacity"])
    check(out[2] == "MaterialChange material=__shadow_catcher_mat mask=0x2000 live=0 object=0",
          "postMaterialChange posts mask 0x2000 with the catcher's material: %s" % out[2:3])
    _, lo0, hi0 = draw_item(out[3])
    registered, lo1, hi1 = draw_item(out[4])
    mlo, mhi = bounds(out[5])
    check(registered and np.allclose(lo1, lo0 * 0.01) and np.allclose(hi1, hi0 * 0.01),
          "centimetres to metres scale the draw item's bounds by 0.01: %s -> %s" % (out[3], out[4]))
    check(np.allclose(mlo, lo1) and np.allclose(mhi, hi1), "and the plane object's bounds with them: %s" % out[5])
    check(out[-2:] == ["0.5", "1"], "two catchers keep their own materials: %s" % out[-2:])


def main():
    obj = os.path.join(TMP, "quad.obj")
    with open(obj, "w") as f:
        f.write("v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nf 1 3 2\nf 1 4 3\n")
    texture = os.path.join(TMP, "shade.pfm")
    with open(texture, "wb") as f:
        f.write(b"PF\n4 4\n-1.0\n" + np.linspace(0, 1, 48, dtype="<f4").tobytes())
    check_add_command()
    check_extent_rules(obj)
    check_moving_meshes(obj)
    check_block(texture)
    check_texture_rules(texture)
    check_changes_and_units()
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        sys.exit(1)
    print("shadow catcher checks passed")


main()

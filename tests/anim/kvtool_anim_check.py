#!/usr/bin/env python3
"""kvtool anim checked from outside: evaluation against a numpy implementation of the
interpolation formulas, packed forms and serializer blocks parsed and written with struct,
and the set-wide operations on small property sets.

usage: kvtool_anim_check.py KVTOOL
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block, text  # noqa: E402

KVTOOL = sys.argv[1]
F32 = np.float32
FLOAT_MAX = 3.4028234663852886e38


def run(*args, ok=True):
    p = subprocess.run([KVTOOL, "anim", *map(str, args)], capture_output=True, text=True)
    assert p.returncode >= 0, f"crashed: {args} {p.stderr}"
    if ok:
        assert p.returncode == 0, f"{args}: {p.stderr}"
    return p


def lines(*args):
    return run(*args).stdout.strip().split("\n")


# ---------------------------------------------------------------- evaluation
def spline(keys, i, x):
    n = len(keys)
    f1, v1, m1, _, wout1 = keys[i - 1]
    f2, v2, m2, win2, _ = keys[i]
    f0, v0 = (keys[i - 2][0], keys[i - 2][1]) if i >= 2 else (f1 - 1.0, v2)
    f3, v3 = (keys[i + 1][0], keys[i + 1][1]) if i + 1 < n else (f2 + 1.0, v1)
    if m1 == 3:
        fa, va = f1 - (f2 - f1), v1 - wout1
    else:
        fa, va = f1 - (f2 - f0), v1 - (v2 - v0) * wout1
    if m2 == 3:
        fb, vb = f2 + (f2 - f1), v2 + win2
    else:
        fb, vb = f2 + (f3 - f1), v2 + (v3 - v1) * win2
    s = (x - fa) / (f1 - fa)
    la = (1 - s) * va + s * v1
    u = (x - f2) / (fb - f2)
    lb = (1 - u) * v2 + u * vb
    t = (x - f1) / (f2 - f1)
    l12 = (1 - t) * v1 + t * v2
    r = t * (t * lb + (1 - t) * l12) + (1 - t) * ((1 - t) * la + t * l12)
    return min(max(r, -FLOAT_MAX), FLOAT_MAX)


def evaluate(keys, x):
    """keys: (frame, value, mode, weighIn, weighOut) in increasing frame order; x a float32."""
    n = len(keys)
    if n == 0:
        return None
    if n == 1:
        return keys[0][1]
    if x >= F32(keys[-1][0]):
        return keys[-1][1]
    if x <= F32(keys[0][0]):
        return keys[0][1]
    for i in range(1, n):
        f1, f2 = F32(keys[i - 1][0]), F32(keys[i][0])
        if not (f1 <= x <= f2):
            continue
        mode = keys[i - 1][2]
        v1, v2 = keys[i - 1][1], keys[i][1]
        if mode == 2:
            return v2 if x >= f2 else v1
        if mode == 0:
            t = F32((x - f1) / (f2 - f1))
            return float(F32(1) - t) * v1 + float(t) * v2
        if mode in (1, 3):
            return spline(keys, i, float(x))
    return None


def keys_text(keys):
    return ",".join(f"{f}:{v!r}:{m}:{wi!r}:{wo!r}" for f, v, m, wi, wo in keys)


def check_eval():
    worked = [
        ("0:0:linear,4:8:linear", "1,-3,100", "2 0 8"),
        ("0:5:step,10:7:step", "9.99,10", "5 7"),
        ("0:0:spline,10:1:spline", "2.5,5", "0.15625 0.5"),
        ("0:0:7,10:1:linear", "5,10", "none 1"),
        ("4:2.5:linear", "-10,4,1000", "2.5 2.5 2.5"),
        ("-", "3", "none"),
    ]
    for keys, at, expected in worked:
        assert lines("eval", keys, "--at", at)[-1] == expected, (keys, at)
    # Decreasing frames after increasing ones give the fresh values.
    keys = "0:0:1,10:4:1,20:-2:0,30:7:3,40:1:2"
    forward = lines("eval", keys, "--at", "5,15,25,35")[-1].split()
    backward = lines("eval", keys, "--at", "35,25,15,5")[-1].split()
    assert forward == backward[::-1], (forward, backward)

    rng = random.Random(1)
    for trial in range(60):
        n = rng.randint(1, 7)
        frames = sorted(rng.sample(range(0, 60), n))
        keys = [(f, rng.uniform(-50, 50), rng.choice([0, 1, 2, 3, 1, 3, 5]), rng.uniform(-2, 2),
                 rng.uniform(-2, 2)) for f in frames]
        xs = [float(F32(rng.uniform(-5, 65))) for _ in range(30)] + [float(f) for f in frames]
        got = lines("eval", keys_text(keys), "--at", ",".join(repr(x) for x in xs))[-1].split()
        for x, g in zip(xs, got):
            want = evaluate(keys, F32(x))
            if want is None:
                assert g == "none", (keys, x, g)
            else:
                assert g != "none" and abs(float(g) - want) <= 1e-12 * max(1.0, abs(want)), (keys, x, g, want)


# ---------------------------------------------------------------- packed forms
def check_pack(tmp):
    out = os.path.join(tmp, "k.bin")
    keys = [(0, 1.5, 0, 1.0, 1.0), (7, -2.25, 3, 0.5, 2.0), (9, 1e300, 1, 1.0, 1.0)]
    assert lines("pack", keys_text(keys), out)[-1] == "bytes=100"
    data = open(out, "rb").read()
    assert len(data) == 100 and struct.unpack_from("<I", data, 0)[0] == 3
    for i, (f, v, m, wi, wo) in enumerate(keys):
        assert struct.unpack_from("<diIdd", data, 4 + 32 * i) == (v, m, f, wi, wo)
    assert lines("pack", keys_text(keys), out, "--prop", "--selected", "1")[-1] == "bytes=101"
    data = open(out, "rb").read()
    assert data[0] == 1 and struct.unpack_from("<I", data, 1)[0] == 3
    assert struct.unpack_from("<diIdd", data, 5 + 32) == (-2.25, 3, 7, 0.5, 2.0)
    assert lines("unpack", out, "--prop")[-1] == "keys=3 selected=1"

    blobs = {
        "short-prop": (b"\x01\x00\x00", ["--prop"], False),
        "short": (b"\x00\x00\x00", [], True),  # fewer than 4 bytes: an empty sequence
        "overlong-count": (struct.pack("<I", 2) + bytes(32), [], False),
        "wrapping-count": (struct.pack("<I", 0x08000000) + bytes(40), [], False),
        "wrapping-prop": (b"\x00" + struct.pack("<I", 0x08000001) + bytes(32), ["--prop"], False),
        "huge-count": (struct.pack("<I", 0xFFFFFFFF), [], False),
    }
    for name, (blob, extra, accepted) in blobs.items():
        path = os.path.join(tmp, name + ".bin")
        open(path, "wb").write(blob)
        p = run("unpack", path, *extra, ok=False)
        assert (p.returncode == 0) == accepted, (name, p.returncode, p.stderr)
        if not accepted:
            assert "unPackData" in p.stderr, (name, p.stderr)
    assert run("unpack", os.path.join(tmp, "short.bin")).stdout.strip() == "keys=0"


# ---------------------------------------------------------------- serializer blocks
def prop_blocks(name, keys, selected=0, count=None):
    out = block("AnimProp", [("propname", text(name))])
    out += block("APData", [("UIsel", bytes([selected]))])
    out += block("KFData", [("numKFs", struct.pack("<I", len(keys) if count is None else count))])
    for f, v, m, wi, wo in keys:
        out += block("kfval", [("value", struct.pack("<d", v)), ("frame", struct.pack("<I", f)),
                               ("lerptype", struct.pack("<i", m)), ("weighIn", struct.pack("<d", wi)),
                               ("weighOut", struct.pack("<d", wo))])
    return out


def group_blocks(groups, props):
    return block("PropGrp", [("numGrps", struct.pack("<I", groups)), ("numProps", struct.pack("<I", props))])


def parse_blocks(data):
    blocks, at = [], 0
    while at < len(data):
        name = data[at:at + 8].rstrip(b"\0").decode()
        count, size = struct.unpack_from("<II", data, at + 8)
        fields = []
        for i in range(count):
            tag = data[at + 16 + 16 * i: at + 24 + 16 * i].rstrip(b"\0").decode()
            offset, fsize = struct.unpack_from("<II", data, at + 24 + 16 * i)
            fields.append((tag, offset, fsize))
        start = at + 16 + 16 * count
        blocks.append((name, fields, data[start:start + size]))
        at = start + size
    assert at == len(data)
    return blocks


SPEC = {
    "name": "Root",
    "props": [
        {"name": "Brightness", "type": "float", "value": 2, "keys": [[0, 1, "linear"], [10, 3, 1, 0.5, 2]]},
        {"name": "On", "type": "bool", "value": 1, "selected": 1},
    ],
    "groups": [
        {"name": "Light", "props": [{"name": "Power", "type": "float", "value": 1}]},
        {"name": "Light", "props": [{"name": "Power", "type": "float", "value": 1}]},
        {"name": "Fluorescent", "props": [{"name": "Glow", "type": "int", "value": 0, "max": 9}]},
    ],
}


def find(tree, path):
    node = tree
    for part in path[:-1]:
        node = [g for g in node["groups"] if g["name"] == part[0]][part[1]]
    return [p for p in node["props"] if p["name"] == path[-1]][0]


def check_tree(tmp):
    spec = os.path.join(tmp, "spec.json")
    json.dump(SPEC, open(spec, "w"))
    k1 = (3, 4.5, 1, 1.0, 1.0)
    k2 = (8, -1.0, 3, 0.25, 0.75)
    blob = group_blocks(3, 3)
    blob += prop_blocks("Unknown", [(1, 9.0, 0, 1.0, 1.0)])
    blob += prop_blocks("Brightness", [k1, k2], selected=1)
    blob += prop_blocks("On", [(0, 0.0, 2, 1.0, 1.0)], selected=0)
    for power in (5.0, 6.0):
        blob += block("APSubGrp", [("grpname", text("Light"))])
        blob += group_blocks(0, 1) + prop_blocks("Power", [(2, power, 0, 1.0, 1.0)])
    blob += block("APSubGrp", [("grpname", text("Fluorsescent"))])
    blob += group_blocks(0, 1) + prop_blocks("Glow", [(4, 7.0, 2, 1.0, 1.0)])
    path = os.path.join(tmp, "in.blk")
    open(path, "wb").write(blob)
    out = os.path.join(tmp, "out.json")
    p = run("tree", "read", spec, path, "-o", out)
    assert p.stdout.strip().split("\n")[-1] == "props=5"
    tree = json.load(open(out))
    bright = find(tree, ["Brightness"])
    assert bright["selected"] == 1 and bright["keys"] == [list(map(float, k1)), list(map(float, k2))], bright
    assert find(tree, ["On"])["selected"] == 0 and len(find(tree, ["On"])["keys"]) == 1
    assert find(tree, [("Light", 0), "Power"])["keys"][0][1] == 5.0
    assert find(tree, [("Light", 1), "Power"])["keys"][0][1] == 6.0
    assert find(tree, [("Fluorescent", 0), "Glow"])["keys"][0][1] == 7.0
    # "numKFs" announces 3 keys where the file holds 2: both are kept.
    open(path, "wb").write(group_blocks(0, 1) + prop_blocks("Brightness", [k1, k2], count=3))
    p = run("tree", "read", spec, path, "-o", out)
    assert "Missing expected keyframe 2 of 3" in p.stderr
    assert len(find(json.load(open(out)), ["Brightness"])["keys"]) == 2

    # Written blocks, tags, offsets and sizes.
    written = os.path.join(tmp, "w.blk")
    assert lines("tree", "write", spec, written)[-1] == "props=5"
    blocks = parse_blocks(open(written, "rb").read())
    names = [b[0] for b in blocks]
    assert names[:4] == ["PropGrp", "AnimProp", "APData", "KFData"], names
    assert blocks[0][1] == [("numGrps", 0, 4), ("numProps", 4, 4)]
    assert struct.unpack("<II", blocks[0][2]) == (3, 2)
    assert blocks[1][1] == [("propname", 0, 14)] and blocks[1][2] == text("Brightness")
    assert blocks[2][1] == [("UIsel", 0, 1)]
    assert blocks[3][1] == [("numKFs", 0, 4)] and struct.unpack("<I", blocks[3][2]) == (2,)
    kfval = blocks[5]
    assert kfval[0] == "kfval" and kfval[1] == [("value", 0, 8), ("frame", 12, 4), ("lerptype", 8, 4),
                                                 ("weighIn", 16, 8), ("weighOut", 24, 8)]
    assert struct.unpack("<diIdd", kfval[2]) == (3.0, 1, 10, 0.5, 2.0)
    sub = [b for b in blocks if b[0] == "APSubGrp"]
    assert [b[2] for b in sub] == [text("Light"), text("Light"), text("Fluorescent")]
    # Round trip through the tool.
    out2 = os.path.join(tmp, "out2.json")
    run("tree", "read", spec, written, "-o", out2)
    assert find(json.load(open(out2)), ["Brightness"])["keys"][1] == [10, 3, 1, 0.5, 2]


def check_owners(tmp):
    spec = os.path.join(tmp, "spec.json")
    blk = os.path.join(tmp, "a.blk")
    out = os.path.join(tmp, "a.json")
    assert lines("tree", "write", spec, blk, "--owner", "animator", "--part", "7", "--model", "1")[-1] == "props=6"
    blocks = parse_blocks(open(blk, "rb").read())
    assert blocks[0][0] == "AnimCtl" and blocks[0][1] == [("fbxLoad", 0, 1), ("anmPrtID", 1, 4)]
    assert blocks[0][2] == b"\x01" + struct.pack("<I", 7) and blocks[1][0] == "PropGrp"
    assert lines("tree", "read", spec, blk, "-o", out, "--owner", "animator")[-1] == "fbxLoad=1 anmPrtID=7 props=6"
    tree = json.load(open(out))
    assert tree["name"] == "Editable Properties" and tree["props"][0]["name"] == "Visible"
    assert len(find(tree, ["Brightness"])["keys"]) == 2
    plain = os.path.join(tmp, "plain.blk")
    run("tree", "write", spec, plain)
    assert lines("tree", "read", spec, plain, "-o", out, "--owner", "animator")[-1] == "fbxLoad=0 anmPrtID=0 props=6"
    assert find(json.load(open(out)), ["Brightness"])["keys"] == []

    mat = os.path.join(tmp, "m.blk")
    assert lines("tree", "write", spec, mat, "--owner", "material")[-1] == "props=5"
    blocks = parse_blocks(open(mat, "rb").read())
    assert blocks[0][0] == "MatAnim" and blocks[0][1] == [] and blocks[0][2] == b""
    assert lines("tree", "read", spec, mat, "-o", out, "--owner", "material")[-1] == "props=5"
    assert len(find(json.load(open(out)), ["Brightness"])["keys"]) == 2


# ---------------------------------------------------------------- set-wide operations
def props(tmp, spec, *ops):
    path = os.path.join(tmp, "ops.json")
    json.dump(spec, open(path, "w"))
    out = os.path.join(tmp, "ops-out.json")
    result = lines("props", path, "-o", out, "--op", *ops)
    return result, json.load(open(out))


def one_prop(keys, value=0, **extra):
    return {"name": "Root", "props": [dict(name="A", type="float", value=value, keys=keys, **extra)]}


def check_props(tmp):
    four = one_prop([[f, f, 0] for f in range(4)])
    assert props(tmp, four, "collisions", "0.5")[0][0] == "collisions=2"
    assert props(tmp, four, "collisions", "2")[0][0] == "collisions=0"
    assert props(tmp, four, "collisions", "0.5", "fps", "24")[0][0] == "collisions=2"
    three = one_prop([[f, f, 0] for f in range(3)])
    _, tree = props(tmp, three, "retime", "0.5")
    assert [k[0] for k in tree["props"][0]["keys"]] == [0, 1, 2]
    _, tree = props(tmp, three, "retime", "2")
    assert [k[0] for k in tree["props"][0]["keys"]] == [0, 2, 4]
    # Normalize: keys of one frame merge, weights return to 1.
    _, tree = props(tmp, one_prop([[0, 1, 0, 0.5, 0.5], [6, 2, 3, 2, 2]]), "retime", "1", "normalize")
    assert tree["props"][0]["keys"] == [[0, 1, 0, 1, 1], [6, 2, 3, 1, 1]]

    _, tree = props(tmp, one_prop([[0, 0, 0], [15, 15, 0], [30, 30, 0]]), "crop", "10", "20")
    keys = tree["props"][0]["keys"]
    assert [k[0] for k in keys] == [0, 5, 10] and all(abs(k[1] - v) < 1e-5 for k, v in zip(keys, (10, 15, 20)))
    p = run("props", os.path.join(tmp, "ops.json"), "--op", "crop", "20", "10", ok=False)
    assert p.returncode == 1 and "cropToRange" in p.stderr

    # Keying: nothing without edits, the edited property with them, all unlocked with force.
    spec = {"name": "Root", "props": [{"name": "A", "type": "float", "value": 1},
                                      {"name": "B", "type": "float", "value": 2, "locked": 1}],
            "groups": [{"name": "G", "props": [{"name": "C", "type": "int", "value": 3, "max": 9}]}]}
    result, tree = props(tmp, spec, "key", "4", "edit", "G/C=5.7", "key", "4", "key", "6", "force")
    assert result[:3] == ["keyed=0", "keyed=1", "keyed=1"], result
    assert tree["groups"][0]["props"][0]["keys"] == [[4, 5, 2, 1, 1], [6, 5, 2, 1, 1]]
    assert tree["props"][0]["keys"] == [[6, 1, 1, 1, 1]] and tree["props"][1]["keys"] == []
    # Update refreshes only a key at exactly that frame.
    result, tree = props(tmp, one_prop([[4, 1, 1]], value=1), "apply", "4", "edit", "A=3", "update", "5",
                         "edit", "A=4", "update", "4")
    assert result[:2] == ["updated=0", "updated=1"] and tree["props"][0]["keys"][0][1] == 4

    spec = {"name": "Root", "props": [{"name": "Brightness", "type": "float", "value": 1}],
            "groups": [{"name": "Albedo", "props": [{"name": "Color", "type": "vector", "value": [1, 0, 0, 1],
                                                     "colour": 1}]}]}
    result, _ = props(tmp, spec, "paths")
    assert result[:5] == ["RootBrightness", "AlbedoColorColorR", "AlbedoColorColorG", "AlbedoColorColorB",
                          "AlbedoColorColorA"], result

    result, _ = props(tmp, {"name": "Root", "props": [
        {"name": "A", "type": "float", "value": 0, "keys": [[0, 0, 0], [10, 10, 0]]},
        {"name": "B", "type": "float", "value": 2.5}]}, "over-range", "5", "5")
    a = result[0].split(" ", 1)
    assert a[0] == "A" and [k.split(":")[0] for k in a[1].split(";")] == ["0", "1", "2", "3", "4"]
    assert all(abs(float(k.split(":")[1]) - (5 + i)) < 1e-5 for i, k in enumerate(a[1].split(";")))
    assert result[1] == "B 0:2.5:1", result


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_eval()
        check_pack(tmp)
        check_tree(tmp)
        check_owners(tmp)
        check_props(tmp)
    print("kvtool anim: all checks passed")


if __name__ == "__main__":
    main()

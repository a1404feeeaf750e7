#!/usr/bin/env python3
"""kvtool anim transforms and imported clips checked from outside: composition against scipy,
the pivot formula, transform keys, frame-cache sampling and aiming against numpy, and clips
written by Python (field form) evaluated by an independent implementation.

usage: kvtool_animxform_check.py KVTOOL
"""
import json
import os
import random
import struct
import sys
import tempfile

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kvtool_anim_check import block, evaluate, text  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
F32 = np.float32


def run(*args, ok=True):
    p = kvtoolserver.run([KVTOOL, "anim", *map(str, args)], capture_output=True, text=True, errors="replace")
    assert p.returncode in (0, 1), f"crashed ({p.returncode}): {args} {p.stderr}"
    if ok:
        assert p.returncode == 0, f"{args}: {p.stderr}"
    return p


def last(*args):
    return run(*args).stdout.strip().split("\n")[-1]


def matrix_of(values):
    """16 numbers in element order -> 4x4 with column vectors (element 4c + r is row r)."""
    return np.array([float(v) for v in values.split()]).reshape(4, 4).T


def elements(m):
    return [repr(float(v)) for v in np.asarray(m).T.reshape(16)]


def trs(t, r, s):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler("xyz", r, degrees=True).as_matrix() @ np.diag(s)
    m[:3, 3] = t
    return m


def translate(t):
    m = np.eye(4)
    m[:3, 3] = t[:3]
    return m


def rot(r):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler("xyz", r, degrees=True).as_matrix()
    return m


def scale(s):
    return np.diag([s[0], s[1], s[2], 1.0])


# ---------------------------------------------------------------- affine layer
def check_affine(rng):
    for _ in range(40):
        t = [rng.uniform(-10, 10) for _ in range(3)]
        r = [rng.uniform(-180, 180) for _ in range(3)]
        s = [rng.uniform(0.2, 3) * rng.choice([1, 1, -1]) for _ in range(3)]
        got = matrix_of(last("affine", "compose", *t, *r, *s))
        assert np.abs(got - trs(t, r, s)).max() < 1e-12, (t, r, s)
        back = [float(v) for v in last("affine", "decompose", *elements(got)).split()]
        again = matrix_of(last("affine", "compose", *back))
        assert np.abs(again - got).max() < 1e-12, (t, r, s, back)
        if np.linalg.det(got[:3, :3]) < 0:
            assert all(v < 0 for v in back[6:]), back
    for r in ([30, 90, 10], [-20, -90, 45]):  # the branch at +-90 degrees
        m = trs([1, 2, 3], r, [1, 2, 3])
        back = [float(v) for v in last("affine", "decompose", *elements(m)).split()]
        assert np.abs(trs(back[:3], back[3:6], back[6:]) - m).max() < 1e-12
    assert last("affine", "compose", 1, 2, 3, 0, 0, 0, 1, 0, 1) == "false"


def pivot_formula(e):
    p = np.array(e["parent"]).reshape(4, 4).T
    # The parent's rotation as Euler angles of its normalised axes (a sheared parent's axes are
    # not orthogonal: the angles come from the X axis and the Y and Z components of row 2).
    n = p[:3, :3] / np.linalg.norm(p[:3, :3], axis=0)
    sy = min(1.0, max(-1.0, -n[2, 0]))
    cy = np.hypot(n[2, 1], n[2, 2])
    angles = np.degrees([np.arctan2(n[2, 1], n[2, 2]), np.arctan2(sy, cy), np.arctan2(n[1, 0], n[0, 0])])
    pgr = rot(angles)
    lr = rot(e["pre"]) @ rot(e["r"]) @ rot(e["post"])
    pgrs = np.linalg.inv(translate(p[:3, 3])) @ p
    pgs = np.linalg.inv(pgr) @ pgrs
    s = scale(e["s"])
    grs = {0: pgr @ lr @ pgs @ s, 1: pgr @ pgs @ lr @ s,
           2: pgr @ lr @ (pgs @ np.linalg.inv(scale(e["pscale"]))) @ s}[e["inherit"]]
    rp, sp = translate(e["rpiv"]), translate(e["spiv"])
    local = (translate(e["t"]) @ translate(e["roff"]) @ rp @ rot(e["pre"]) @ rot(e["r"]) @ rot(e["post"]) @
             np.linalg.inv(rp) @ translate(e["soff"]) @ sp @ s @ np.linalg.inv(sp))
    gt = p @ np.append(local[:3, 3], 1.0)
    return translate(gt) @ grs


def check_pivot(rng, tmp):
    path = os.path.join(tmp, "eval.json")
    vec = lambda lo, hi: [rng.uniform(lo, hi) for _ in range(3)]  # noqa: E731
    for trial in range(30):
        parent = trs(vec(-5, 5), vec(-180, 180), vec(0.5, 2))
        e = {"t": vec(-3, 3), "r": vec(-180, 180), "pre": vec(-90, 90), "post": vec(-90, 90), "s": vec(0.5, 2),
             "soff": vec(-1, 1), "spiv": vec(-1, 1), "roff": vec(-1, 1), "rpiv": vec(-1, 1), "pscale": vec(0.5, 2),
             "parent": [float(v) for v in parent.T.reshape(16)], "inherit": trial % 3, "order": 0}
        json.dump(e, open(path, "w"))
        got = matrix_of(last("affine", "pivot", path))
        assert np.abs(got - pivot_formula(e)).max() < 1e-9, (trial, got, pivot_formula(e))
    zero = {"t": [1, 2, 3], "r": [10, 20, 30], "s": [2, 1, 0.5], "inherit": 1}
    json.dump(zero, open(path, "w"))
    assert np.abs(matrix_of(last("affine", "pivot", path)) - trs([1, 2, 3], [10, 20, 30], [2, 1, 0.5])).max() < 1e-12


# ---------------------------------------------------------------- transforms
def channel_lines(out):
    lines = out.strip().split("\n")
    assert lines[-1] == "channels=9"
    table = {}
    for line in lines[:-1]:
        name, _, keys = line.partition(":")
        table[name] = [tuple(float(v) for v in k.split(":")) for k in keys.split(";")] if keys.strip() else []
    return table


def check_trs_keys(tmp):
    path = os.path.join(tmp, "steps.json")
    steps = [{"frame": 9, "t": [4, 5, 6], "r": [0, 0, 0], "s": [1, 1, 1]},
             {"frame": 10, "t": [7, 8, 9], "r": [0, 0, 0], "s": [1, 0, 1]},
             {"frame": 11, "t": [7, 8, 9], "r": [0, 0, 0], "s": [1, 1, 1]},
             {"frame": 12, "matrix": [float(v) for v in trs([7, 8, 9], [0, 0, 0], [1, 1, 1]).T.reshape(16)]}]
    json.dump(steps, open(path, "w"))
    table = channel_lines(run("trs-keys", path).stdout)
    assert table["Translation X"] == [(9, 4, 1), (10, 4, 2), (11, 7, 3), (12, 7, 1)], table["Translation X"]
    assert table["Scale Y"] == [(9, 1, 1), (10, 0, 2), (11, 1, 3), (12, 1, 1)], table["Scale Y"]
    json.dump([steps[1]], open(path, "w"))
    assert channel_lines(run("trs-keys", path).stdout)["Scale X"] == [(9, 1, 0), (10, 0, 2)]
    json.dump([dict(steps[1], frame=0)], open(path, "w"))
    assert channel_lines(run("trs-keys", path).stdout)["Scale X"] == [(0, 0, 2)]
    json.dump([{"frame": 0, "t": [0, 0, 0], "r": [350, 0, 0], "s": [1, 1, 1]},
               {"frame": 1, "t": [0, 0, 0], "r": [10, 0, 0], "s": [1, 1, 1]}], open(path, "w"))
    assert [k[1] for k in channel_lines(run("trs-keys", path).stdout)["Rotation X"]] == [350, 370]


def check_cache_and_aim(rng, tmp):
    n = 7
    mats = [[rng.uniform(-5, 5) for _ in range(16)] for _ in range(n)]
    path = os.path.join(tmp, "mats.json")
    json.dump(mats, open(path, "w"))
    data = np.array(mats, dtype=np.float32).astype(np.float64)
    for e in range(16):
        if e in (3, 7, 11):
            data[:, e] = 0
        if e == 15:
            data[:, e] = 1
    xs = [0.5, 2.0, 3.25, 6.5, 0.0, 6.0, 7.0, -0.5, 2.75]
    for loop in (False, True):
        out = run("cache-sample", path, "--at", ",".join(map(str, xs)), *(["--loop"] if loop else [])).stdout.split("\n")
        for x, line in zip(xs, out):
            got = np.array([float(v) for v in line.split()])
            i = int(np.floor(x))
            # Outside the frames the track holds its ends; inside, the spline's neighbours are
            # clamped to the track's own frames whether the clip loops or not.
            if x <= 0 or x >= n - 1:
                want = data[0 if x <= 0 else n - 1]
            elif float(i) == x:
                want = data[i]
            else:
                ks = [min(max(k, 0), n - 1) for k in (i - 1, i, i + 1, i + 2)]
                a, b, c, d = (data[k] for k in ks)
                s = x - i
                want = 0.5 * (2 * b + (c - a) * s + (2 * a - 5 * b + 4 * c - d) * s ** 2 + (3 * b - a - 3 * c + d) * s ** 3)
                want = want.astype(np.float32).astype(np.float64)
            assert np.abs(got - want).max() <= 1e-6 * max(1, np.abs(want).max()), (x, loop, got, want)

    for _ in range(20):
        pos = [rng.uniform(-5, 5) for _ in range(3)]
        target = [rng.uniform(-5, 5) for _ in range(3)]
        start = trs(pos, [rng.uniform(-90, 90) for _ in range(3)], [1, 1, 1])
        m = matrix_of(last("aim", *elements(start), *target))
        d = np.array(target) - np.array(pos)
        forward = -m[:3, 2]
        assert np.abs(forward - d / np.linalg.norm(d)).max() < 1e-5, (forward, d)
        assert abs(m[1, 0]) < 1e-6, "roll"
        assert (m[:3, 3].astype(np.float32) == np.array(pos, dtype=np.float32)).all()


# ---------------------------------------------------------------- clips
def kfval(f, v, m):
    return block("kfval", [("value", struct.pack("<d", v)), ("frame", struct.pack("<I", f)),
                           ("lerptype", struct.pack("<i", m)), ("weighIn", struct.pack("<d", 1.0)),
                           ("weighOut", struct.pack("<d", 1.0))])


CHANNELS = ["Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y", "Rotation Z",
            "Scale X", "Scale Y", "Scale Z"]


def object_blocks(o):
    fields = [("start", struct.pack("<f", 0)), ("len", struct.pack("<f", 1)), ("end", struct.pack("<f", 1)),
              ("fps", struct.pack("<f", 24)), ("nodeIndx", struct.pack("<I", o["node"])),
              ("prntIndx", struct.pack("<I", o["parent"])), ("numFrms", struct.pack("<I", 24)),
              ("deformer", struct.pack("<i", -1)), ("partName", text(o["name"])),
              ("sclInhrt", struct.pack("<i", o.get("inherit", 0))),
              ("numProps", struct.pack("<I", o.get("numProps", len(o.get("channels", CHANNELS))))),
              ("exjnt", bytes([1 if "pivots" in o else 0]))]
    if "pivots" in o:
        for tag, values in zip(["preRot", "postRot", "sclOff", "sclPiv", "rotOff", "rotPiv"], o["pivots"]):
            fields.append((tag, struct.pack("<4f", *values, 0)))
        fields.append(("rotorder", struct.pack("<i", 0)))
    out = block("ObjAnm", fields)
    for name in o.get("channels", CHANNELS):
        keys = o["keys"].get(name, [])
        out += block("PropDesc", [("realName", text(name)), ("dispName", text(name)),
                                  ("lerpDef", struct.pack("<I", 1))])
        out += block("APData", [("UIsel", b"\0")])
        out += block("KFData", [("numKFs", struct.pack("<I", len(keys)))])
        for f, v, m in keys:
            out += kfval(f, v, m)
    return out


def clip_blocks(objects, axis=(0, 1, 2), signs=(1, 1, 1), name="walk", count=None):
    fields = [("start", struct.pack("<f", 0)), ("len", struct.pack("<f", 1)), ("fps", struct.pack("<f", 24)),
              ("name", text(name)), ("numAnms", struct.pack("<I", len(objects) if count is None else count))]
    for tag, v in zip(["AxisX", "AxisY", "AxisZ", "AxisSX", "AxisSY", "AxisSZ"], list(axis) + list(signs)):
        fields.append((tag, struct.pack("<i", v)))
    return block("BkdAnm", fields) + b"".join(object_blocks(o) for o in objects)


def channel_value(o, c, frame):
    keys = o["keys"].get(CHANNELS[c])
    if not keys:
        return 1.0 if c >= 6 else 0.0
    return evaluate([(f, v, m, 1.0, 1.0) for f, v, m in keys], F32(frame))


def clip_global(objects, i, frame, axis_matrix, seen=()):
    o = objects[i]
    v = [channel_value(o, c, frame) for c in range(9)]
    local = trs(v[:3], v[3:6], v[6:])
    p = o["parent"]
    if p == i or p >= len(objects) or p in seen:
        return local
    parent = clip_global(objects, p, frame, axis_matrix, seen + (i,))
    if "pivots" not in o:
        return parent @ local
    pv = [[float(F32(v)) for v in vector] for vector in o["pivots"]]  # stored as floats
    e = {"t": v[:3], "r": v[3:6], "s": v[6:], "pre": pv[0][:3], "post": pv[1][:3], "soff": pv[2][:3],
         "spiv": pv[3][:3], "roff": pv[4][:3], "rpiv": pv[5][:3],
         "pscale": [channel_value(objects[p], 6 + c, frame) for c in range(3)],
         "parent": list(parent.T.reshape(16)), "inherit": o.get("inherit", 0)}
    composed = pivot_formula(e)
    return composed if p != 0 else composed @ axis_matrix


def axis_matrix(axis, signs):
    x = np.zeros((4, 4))
    for r in range(3):
        x[axis[r], r] = signs[r]
    x[3, 3] = 1.0
    return x


def fnv1(data, h=0xcbf29ce484222325):
    for byte in data:
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
        h ^= byte
    return h


def clip_hash(objects, i, frame, seen=()):
    h = fnv1(struct.pack("<9d", *[channel_value(objects[i], c, frame) for c in range(9)]))
    p = objects[i]["parent"]
    if p != i and p < len(objects) and p not in seen:
        h = fnv1(struct.pack("<Q", clip_hash(objects, p, frame, seen + (i,))), h)
    return h


def five_levels(rng):
    objects = []
    for i in range(6):
        keys = {}
        for c, name in enumerate(CHANNELS):
            if rng.random() < 0.6:
                lo, hi = ((-3, 3), (-180, 180), (0.5, 1.5))[c // 3]
                keys[name] = [(f, rng.uniform(lo, hi), rng.choice([0, 1, 2, 3])) for f in (0, 5, 12, 23)]
        o = {"name": f"joint{i}", "node": i, "parent": max(i - 1, 0), "keys": keys}
        if i in (2, 3, 5):
            o["pivots"] = [[rng.uniform(-30, 30) for _ in range(3)] for _ in range(2)] + \
                          [[rng.uniform(-1, 1) for _ in range(3)] for _ in range(4)]
            o["inherit"] = i % 3
        objects.append(o)
    objects[5]["parent"] = 0  # a jointed child of object 0: takes the axis conversion
    return objects


def check_clip(rng, tmp):
    objects = five_levels(rng)
    axis, signs = (2, 0, 1), (1, -1, 1)
    blk = os.path.join(tmp, "clip.blk")
    open(blk, "wb").write(clip_blocks(objects, axis, signs))
    info = run("clip", blk, "info").stdout.strip().split("\n")
    assert info[-1] == "objects=6 fps=24 len=1 name=walk", info[-1]
    x = axis_matrix(axis, signs)
    for i in range(6):
        for frame in (0, 3, 5, 11, 23):
            got = matrix_of(last("clip", blk, "global", i, frame))
            want = clip_global(objects, i, frame, x)
            assert np.abs(got - want).max() < 1e-9, (i, frame, got, want)
        hashes = run("clip", blk, "hash", i, 0, 6).stdout.split()
        assert hashes == [f"{clip_hash(objects, i, f):016x}" for f in range(7)], i

    lines = run("clip", blk, "insert", 2).stdout.strip().split("\n")
    assert lines[-1].startswith("objects=7")
    rows = [line.split() for line in lines[:-1]]
    assert rows[6][1] == "joint2Aux" and rows[6][2] == "1" and rows[2][2] == "6" and rows[3][2] == "6", rows

    # Packed: sizes, layout, and pack -> unpack -> write -> read keeps the globals (default axis).
    empty = os.path.join(tmp, "empty.blk")
    open(empty, "wb").write(clip_blocks([], name="abcdefgh"))
    assert last("clip", empty, "pack", os.path.join(tmp, "empty.bin")) == "bytes=49"
    one = os.path.join(tmp, "one.blk")
    open(one, "wb").write(clip_blocks([{"name": "abc", "node": 0, "parent": 0, "keys": {}, "channels": []}], name="abcdefgh"))
    assert last("clip", one, "pack", os.path.join(tmp, "one.bin")) == f"bytes={49 + 180}"
    packed = os.path.join(tmp, "clip.bin")
    size = int(last("clip", blk, "pack", packed).split("=")[1])
    data = open(packed, "rb").read()
    assert len(data) == size
    version, _, data_size, start, length, fps, count, name_len, _ = struct.unpack_from("<IIQfffIII", data, 0)
    assert (version, data_size, start, length, fps, count, name_len) == (0, size, 0, 1, 24, 6, 5)
    assert data[40:45] == b"walk\0"
    at = 45
    for i, o in enumerate(objects):
        head = struct.unpack_from("<IIQfffffIIIiiIIIiB", data, at)
        assert head[0] == 0 and head[8:11] == (24, o["parent"], i) and head[11] == o.get("inherit", 0)
        assert head[12] == -1 and head[15] == i and head[17] == (1 if "pivots" in o else 0), head
        assert head[14] == 9 and head[13] == len(o["name"]) + 1
        if "pivots" in o:
            pre = struct.unpack_from("<4f", data, at + 76)
            assert np.allclose(pre[:3], np.float32(o["pivots"][0]))
        assert data[at + 176: at + 176 + len(o["name"]) + 1] == o["name"].encode() + b"\0"
        assert head[2] == 176 + len(o["name"]) + 1 + sum(
            17 + len(n) + 1 + len(n) + 1 + 32 * len(o["keys"].get(n, [])) for n in CHANNELS)
        at += head[2]
    assert at == size
    back = os.path.join(tmp, "back.blk")
    run("clip", packed, "write", back)
    default = axis_matrix((0, 1, 2), (1, 1, 1))
    for i in range(6):
        for frame in (0, 7):
            got = matrix_of(last("clip", back, "global", i, frame))
            assert np.abs(got - clip_global(objects, i, frame, default)).max() < 1e-9, (i, frame)

    # Hostile inputs fail cleanly.
    cyclic = [dict(o) for o in objects]
    cyclic[1] = dict(cyclic[1], parent=3)
    open(blk, "wb").write(clip_blocks(cyclic, axis, signs))
    for i in range(6):
        got = matrix_of(last("clip", blk, "global", i, 4))
        assert np.abs(got - clip_global(cyclic, i, 4, x)).max() < 1e-9
        assert run("clip", blk, "hash", i, 4, 4).stdout.split() == [f"{clip_hash(cyclic, i, 4):016x}"]
    hostile = {
        "count.blk": clip_blocks(objects, count=0xFFFFFFFF),
        "props.blk": clip_blocks([dict(objects[0], numProps=0x7FFFFFFF)]),
        "axis.blk": clip_blocks(objects, axis=(0, 7, 2)),
    }
    for name, content in hostile.items():
        path = os.path.join(tmp, name)
        open(path, "wb").write(content)
        run("clip", path, "info", ok=False)
    assert run("clip", os.path.join(tmp, "count.blk"), "info", ok=False).returncode == 1
    for offset, value in ((0, 1), (32, 0xFFFFFFF0), (28, 0xFFFFFFFF), (45, 3), (45 + 56, 0x7FFFFFFF),
                          (45 + 60, 0x7FFFFFFF)):
        bad = bytearray(data)
        struct.pack_into("<I", bad, offset, value)
        path = os.path.join(tmp, "bad.bin")
        open(path, "wb").write(bad)
        p = run("clip", path, "info", ok=False)
        assert p.returncode == 1 and "unPackData" in p.stderr, (offset, p.stderr)
    mutated = os.path.join(tmp, "mutated.bin")
    for _ in range(200):
        bad = bytearray(data)
        for _ in range(rng.randint(1, 8)):
            bad[rng.randrange(len(bad))] = rng.randrange(256)
        if rng.random() < 0.3:
            bad = bad[:rng.randrange(len(bad))]
        open(mutated, "wb").write(bad)
        run("clip", mutated, "info", ok=False)

    # The vertex-cache deformer's 4-byte form.
    vc = os.path.join(tmp, "vc.bin")
    assert last("vcache", "pack", 77, vc) == "bytes=4" and open(vc, "rb").read() == struct.pack("<I", 77)
    assert last("vcache", "unpack", vc) == "index=77"
    open(vc, "wb").write(b"\1\2\3")
    assert run("vcache", "unpack", vc, ok=False).returncode == 1


def main():
    rng = random.Random(5)
    with tempfile.TemporaryDirectory() as tmp:
        check_affine(rng)
        check_pivot(rng, tmp)
        check_trs_keys(tmp)
        check_cache_and_aim(rng, tmp)
        check_clip(rng, tmp)
    print("kvtool anim transforms and clips: all checks passed")


if __name__ == "__main__":
    main()

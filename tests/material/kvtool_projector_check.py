#!/usr/bin/env python3
"""kvtool surface projector end to end: transforms against numpy's T Ry Rx Rz S, the decomposition
back, the settings hash against an FNV-1 computed here, the stored fields parsed and forged with
struct (wrong sizes, cut-short blocks, hostile counts) and the JSON form's key order and sound
reads. Usage: kvtool_projector_check.py KVTOOL"""
import atexit
import shutil
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
failures = []
TMP = tempfile.mkdtemp(prefix="kvproj")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, code=0):
    result = subprocess.run([KVTOOL, "surface", "projector", *args], capture_output=True, text=True, timeout=60)
    check(result.returncode == code, f"{args}: exit {result.returncode} (wanted {code}): {result.stderr[-300:]}")
    return result


def parse(out):
    fields = {}
    for line in out.splitlines():
        for item in line.split(" "):
            if "=" in item:
                key, value = item.split("=", 1)
                fields.setdefault(key, []).append(value)
    return fields


def floats(text):
    return [float(v) for v in text.split(",")]


def rot(axis, deg):
    t = math.radians(deg)
    c, s = math.cos(t), math.sin(t)
    m = np.eye(4)
    a, b = (axis + 1) % 3, (axis + 2) % 3
    m[a, a], m[b, a], m[a, b], m[b, b] = c, s, -s, c
    return m


def transform(t, r, s):
    tm = np.eye(4)
    tm[:3, 3] = t
    return tm @ rot(1, r[1]) @ rot(0, r[0]) @ rot(2, r[2]) @ np.diag([s[0], s[1], s[2], 1])


def fnv1(seed, data):
    h = seed
    for b in data:
        h = ((h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF) ^ b
    return h


def block(fields, name=b"Proj", count=None):
    """A serializer block: header, field headers (name, offset, size), data."""
    data = b""
    headers = b""
    for tag, payload in fields:
        headers += struct.pack("<8sII", tag, len(data), len(payload))
        data += payload
    return struct.pack("<8sII", name, len(fields) if count is None else count, len(data)) + headers + data


def write_file(name, data):
    path = os.path.join(TMP, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


# 1. Transforms.
p = parse(run("--point", "1,0,0", "--uv", "0,0").stdout)
check(floats(p["transform"][0]) == list(np.eye(4).T.flatten()), "defaults give the identity transform")
check(floats(p["uvtransform"][0]) == list(np.eye(4).flatten()), "defaults give the identity UV transform")
p = parse(run("set:translation:1,2,3", "set:rotation:0,90,0", "set:scale:2,2,2", "--point", "1,0,0").stdout)
check(np.allclose(floats(p["point"][0]), [1, 2, 1], atol=1e-5), f"point maps to (1, 2, 1): {p['point']}")
rng = random.Random(5)
for n in range(200):
    t = [rng.uniform(-10, 10) for _ in range(3)]
    r = [rng.uniform(0, 360) for _ in range(3)]
    r[0] = rng.uniform(0, 80) if rng.random() < 0.5 else rng.uniform(280, 360)
    s = [rng.uniform(0.2, 5) for _ in range(3)]
    args = ["set:translation:%r,%r,%r" % tuple(t), "set:rotation:%r,%r,%r" % tuple(r), "set:scale:%r,%r,%r" % tuple(s)]
    got = parse(run(*args).stdout)
    m = np.array(floats(got["transform"][0])).reshape(4, 4).T
    want = transform(t, r, s)
    check(np.allclose(m, want, atol=1e-5 * max(1, np.abs(want).max())), f"random transform {n}")
    back = parse(run("settransform:" + got["transform"][0]).stdout)
    br, bs = floats(back["rotation"][0]), floats(back["scale"][0])
    rd = [min(abs(a - b) % 360, 360 - abs(a - b) % 360) for a, b in zip(br, r)]
    check(max(rd) < 1e-3 and np.allclose(bs, s, atol=1e-5), f"settransform back {n}: {br} {r} {bs} {s}")
    check(all(0 <= a < 360 for a in br), f"angles in [0, 360): {br}")
minus = parse(run("set:rotation:0,-90,0").stdout)["transform"][0]
check(abs(floats(parse(run("settransform:" + minus).stdout)["rotation"][0])[1] - 270) < 1e-3, "-90 comes back as 270")
g = parse(run("settransform:1,0,0,0,0,0,1,0,0,-1,0,0,0,0,0,1").stdout)
gr = floats(g["rotation"][0])
check(gr[2] == 0 and abs(gr[0] - 90) < 1e-3, f"element 9 = -1: z 0, x 90: {gr}")
uv = parse(run("set:UVScale:2,1", "set:UVOffset:0.25,0", "--uv", "0,0").stdout)
check(np.allclose(floats(uv["uv"][0]), [0.5, 0]), f"UV (0, 0) maps to (0.5, 0): {uv['uv']}")

# 2. Hash: FNV-1 over the settings bytes from three seeds.
for n in range(50):
    vals = [rng.uniform(-5, 5) for _ in range(14)]
    mode, fade, fnrm = rng.choice([1, 2, 4, 8, 16]), rng.random(), rng.random()
    clamp, sprite = rng.randint(0, 1), rng.randint(0, 1)
    args = ["set:translation:%r,%r,%r" % tuple(vals[0:3]), "set:rotation:%r,%r,%r" % tuple(vals[3:6]),
            "set:scale:%r,%r,%r" % tuple(vals[6:9]), "set:UVScale:%r,%r" % tuple(vals[9:11]),
            "set:UVOffset:%r,%r" % tuple(vals[11:13]), "set:UVRotation:%r" % vals[13], f"set:surfaceMode:{mode}",
            f"set:triplanarFade:{fade!r}", f"set:triplanarFragNormal:{fnrm!r}", f"set:clampPlanar:{clamp}",
            f"set:useSpriteSheet:{sprite}"]
    for seed in (0xCBF29CE484222325, 0, 0x123456789ABCDEF):
        got = parse(run(*args, "--seed", "%x" % seed).stdout)
        data = struct.pack("<14fi2f2B", *vals, mode, fade, fnrm, clamp, sprite)
        check(int(got["hash"][0], 16) == fnv1(seed, data), f"hash {n} seed {seed:x}")
base = parse(run().stdout)["hash"][0]
for op in ["set:translation:0,0,1", "set:rotation:1,0,0", "set:scale:1,1,2", "set:UVScale:1,2", "set:UVOffset:0,1",
           "set:UVRotation:1", "set:surfaceMode:1", "set:triplanarFade:0.4", "set:triplanarFragNormal:0.4",
           "set:clampPlanar:1", "set:useSpriteSheet:0"]:
    check(parse(run(op).stdout)["hash"][0] != base, f"{op} changes the hash")
for op in ["link:0", "set:uvAspect:3"]:
    check(parse(run(op).stdout)["hash"][0] == base, f"{op} leaves the hash")

# 3. Stored form.
out = os.path.join(TMP, "p.blk")
line = run("set:translation:1,2,3", "set:UVScale:2,4", "set:surfaceMode:16", "set:clampPlanar:1", "--write", out)
line = line.stdout.splitlines()[0]
raw = open(out, "rb").read()
name, count, size = struct.unpack_from("<8sII", raw)
tags = [struct.unpack_from("<8sII", raw, 16 + 16 * i) for i in range(count)]
check(name.rstrip(b"\0") == b"Proj" and count == 12, f"one block 'Proj' of 12 fields: {name} {count}")
check([(t.rstrip(b"\0"), s) for t, _, s in tags] ==
      [(b"3dT", 12), (b"3dR", 12), (b"3dS", 12), (b"uvS", 8), (b"uvO", 8), (b"uvRO", 4), (b"lnkS", 1),
       (b"surfMode", 1), (b"triFade", 4), (b"triFnrm", 4), (b"clampPl", 1), (b"sprtsht", 1)], f"field order {tags}")
data0 = 16 + 16 * count
check(struct.unpack_from("<3f", raw, data0) == (1, 2, 3), "3dT holds the translation")
check(raw[data0 + tags[7][1]] == 16, "surfMode holds the mode's low byte")
check(run("--read", out).stdout.splitlines()[0].replace("uvAspect=2", "uvAspect=1") == line, "read back matches")
linked = write_file("linked.blk", block([(b"uvS", struct.pack("<2f", 2, 4))]))
got = parse(run("--read", linked, "tileu:3").stdout)
check(floats(got["UVScale"][0]) == [3, 6] and got["uvAspect"][0] == "2", f"linked (2, 4) then U 3: {got['UVScale']}")
check(got["surfaceMode"][0] == "0", "no surfMode reads 0")
wide = run("--read", write_file("wide.blk", block([(b"surfMode", bytes([2, 7]))])))
check(parse(wide.stdout)["surfaceMode"][0] == "2" and "size" in wide.stderr.lower(), f"2-byte surfMode: {wide.stderr}")
nan = parse(run("--read", write_file("nan.blk", block([(b"triFade", struct.pack("<f", float("nan")))]))).stdout)
check(nan["triplanarFade"][0] == "0.5", "a NaN stored fade keeps the field")
for name, data in [("cut.blk", raw[: len(raw) - 9]), ("count.blk", struct.pack("<8sII", b"Proj", 10 ** 9, 8)),
                   ("empty.blk", b"")]:
    r = subprocess.run([KVTOOL, "surface", "projector", "--read", write_file(name, data)], capture_output=True,
                       text=True, timeout=60)
    check(r.returncode in (0, 1) and (r.returncode == 0 or r.stderr.strip()), f"{name}: exit {r.returncode}")

# 4. JSON form.
jout = os.path.join(TMP, "p.json")
run("set:UVScale:2,4", "--json", jout)
keys = list(json.load(open(jout), object_pairs_hook=lambda pairs: pairs))
check([k for k, _ in keys] == ["translation", "rotation", "scale", "UVScale", "UVOffset", "UVRotation", "linkScale",
                               "surfaceMode", "triplanarFade", "triplanarFragNormal", "useSpriteSheet"], f"keys {keys}")
got = parse(run("--from-json", jout, "tileu:3").stdout)
check(floats(got["UVScale"][0]) == [3, 6], f"linked JSON tiling keeps its ratio: {got['UVScale']}")
def from_json(text):
    return parse(run("--from-json", write_file("in.json", text.encode())).stdout)
got = from_json('{"translation": {"x": 1, "y": "a", "z": 3}, "useSpriteSheet": 1}')
check(floats(got["translation"][0]) == [1, 0, 0] and got["surfaceMode"][0] == "0" and got["useSpriteSheet"][0] == "1",
      f"partial JSON: {got}")
got = from_json('{"UVRotation": 1e999, "scale": {"x": 1e999, "y": 2}}')
check(got["UVRotation"][0] == "0" and floats(got["scale"][0]) == [1, 2, 1], f"1e999 keeps the field: {got}")
for text in ["[1, 2]", "3", "{broken"]:
    run("--from-json", write_file("bad.json", text.encode()), code=1)

print("FAILURES:", len(failures)) if failures else print("kvtool surface projector: all checks pass")
sys.exit(1 if failures else 0)

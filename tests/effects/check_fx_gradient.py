#!/usr/bin/env python3
"""kvtool fx gradient and fx gradmap end to end.

The ramp of 0, 1, 2, 3 and 5 handles (off-centre weights, equal positions, a hidden selected
handle) against a numpy port of the sample list and the evaluation at 101 points; both lookup
textures, read back from the software Vulkan device, against the port quantised; the FNV-1 hash
recomputed here; the editing operations' lists; the "Gradient" and "GradMap" blocks read with
this check's own block reader, read back, and hostile blocks; the stasis round trip with a
channel flipped between gray and colour.

Usage: check_fx_gradient.py KVTOOL"""
import atexit
import shutil
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

KVTOOL = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="kv_fx_gradient_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
problems = []
f32 = np.float32
EDGE = f32(0.0001)
OFFSET, PRIME, MASK = 0xCBF29CE484222325, 0x100000001B3, (1 << 64) - 1


def check(ok, message):
    if not ok:
        problems.append(message)


def run(args, expect=0):
    started = time.monotonic()
    done = subprocess.run([KVTOOL, "fx"] + args, capture_output=True, text=True, timeout=60)
    elapsed = time.monotonic() - started
    if done.returncode != expect:
        raise SystemExit(f"fx {' '.join(args)}: exit {done.returncode}\n{done.stdout}\n{done.stderr}")
    return done.stdout.splitlines(), done.stderr, elapsed


def spec_file(name, spec):
    path = os.path.join(tmp, name + ".json")
    with open(path, "w") as f:
        json.dump(spec, f)
    return path


def fields(line):
    out = {}
    for part in line.split()[1:]:
        key, _, value = part.partition("=")
        out[key] = value
    return out


def parse(lines):
    """The printed gradient: handles (storage order), selected index, evals, hash, lut."""
    g = {"handles": [], "eval": [], "hash": None, "lut": None}
    for line in lines:
        if line.startswith("handle "):
            f = fields(line)
            g["handles"].append({"uid": int(f["uid"]), "pos": f32(float(f["pos"])), "weight": f32(float(f["weight"])),
                                 "frac": f32(float(f["frac"])), "color": [f32(float(v)) for v in f["color"].split(",")]})
        elif line.startswith("selected="):
            g["selected"] = int(line.split("=")[1])
        elif line.startswith("eval "):
            f = fields(line)
            g["eval"].append((float(f["x"]), [float(v) for v in f["color"].split(",")]))
        elif line.startswith("hash="):
            g["hash"] = int(line.split("=")[1], 16)
        elif line.startswith("lut "):
            g["lut"] = fields(line)["shared"]
    check(lines and lines[-1] == f"gradient handles={len(g['handles'])}", f"last line: {lines[-1:]}")
    return g


# ---- the port: sample list and evaluation

def w1(lst):
    for i in range(1, len(lst)):
        a, b = lst[i - 1], lst[i]
        b["weight"] = f32(a["pos"] + f32(f32(b["pos"] - a["pos"]) * b["frac"]))


def sample_list(g, hide=False):
    selected_uid = g["handles"][g["selected"]]["uid"] if g["handles"] else None
    lst = [dict(h) for h in g["handles"] if not (hide and h["uid"] == selected_uid)]
    lst.sort(key=lambda h: h["pos"])
    if not lst:
        return lst
    lst[0]["frac"], lst[0]["weight"] = f32(0.5), f32(lst[0]["pos"] - EDGE)
    first = g["handles"][0]["uid"]
    for i in range(1, len(lst)):
        if lst[i]["uid"] == first:
            lst[i]["frac"], lst[i]["weight"] = f32(0.5), f32((lst[i]["pos"] + lst[i - 1]["pos"]) / f32(2))
    w1(lst)
    return lst


def catmull_rom(x, t, p):
    u = (x - t[1]) / (t[2] - t[1])
    a = p[1] + (x - t[1]) * (p[2] - p[0]) / (t[2] - t[0])
    b = p[2] + (x - t[2]) * (p[3] - p[1]) / (t[3] - t[1])
    mid = (1 - u) * p[1] + u * p[2]
    return (1 - u) * ((1 - u) * a + u * mid) + u * ((1 - u) * mid + u * b)


def evaluate(x, lst):
    n = len(lst)
    if n == 0:
        return np.array([0.0, 0.0, 0.0, 1.0])
    p = [float(h["pos"]) for h in lst]
    c = [np.array(h["color"], dtype=np.float64) for h in lst]
    if x <= p[0]:
        out = c[0].copy()
    elif x >= p[-1]:
        out = c[-1].copy()
    elif n == 2:
        w, mid = float(lst[1]["weight"]), (c[0] + c[1]) / 2
        out = (1 - (x - w) / (p[1] - w)) * mid + (x - w) / (p[1] - w) * c[1] if x >= w else \
            (1 - (x - p[0]) / (w - p[0])) * c[0] + (x - p[0]) / (w - p[0]) * mid
    else:
        i = max(s for s in range(1, n) if p[s - 1] <= x <= p[s])
        wt = [float(f32(p[0] - EDGE))] + [float(h["weight"]) for h in lst[1:]] + [float(f32(p[-1] + EDGE))]
        m = [c[0]] + [(c[s - 1] + c[s]) / 2 for s in range(1, n)] + [c[-1]]
        if x < wt[i]:
            t, cols = [wt[i - 1], p[i - 1], wt[i], p[i]], [m[i - 1], c[i - 1], m[i], c[i]]
        else:
            t, cols = [p[i - 1], wt[i], p[i], wt[i + 1]], [c[i - 1], m[i], c[i], m[i + 1]]
        if not (t[0] < t[1] < t[2] < t[3]):
            eps = float(EDGE)
            t[1] = t[0] + eps if t[1] <= t[0] else t[1]
            t[2] = t[1] + eps if t[2] <= t[1] else t[2]
            t[3] = t[2] + eps if t[3] <= t[2] else t[3]
        out = np.array([catmull_rom(x, t, [col[k] for col in cols]) for k in range(3)] + [1.0])
    out[:3] = np.clip(out[:3], 0, 1)
    return out


def to_srgb(v):
    v = np.float32(v)
    return f32(v * f32(12.92)) if v <= f32(0.0031308) else f32(1.055 * np.float64(v) ** (1 / 2.4) - 0.055)


def from_srgb(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def table(g, srgb, gray=False, hide=False):
    lst = sample_list(g, hide)
    if srgb:
        for h in lst:
            h["color"] = [to_srgb(v) for v in h["color"][:3]] + [h["color"][3]]
    out = np.zeros((512, 4), dtype=np.int64)
    for i in range(512):
        c = evaluate(i / 511, lst)
        if gray:
            c[:3] = c[:3].mean()
        if srgb:
            c[:3] = [from_srgb(v) for v in c[:3]]
        out[i, :3] = np.floor(65535 * c[:3])
        out[i, 3] = 65535
    return out


def fnv_hash(g, gray, seed=OFFSET):
    h = seed
    data = b"".join(struct.pack("<ff", h_["pos"], h_["weight"]) + struct.pack("<fff", *h_["color"][:3])
                    for h_ in g["handles"]) + bytes([1 if gray else 0])
    for byte in data:
        h = ((h * PRIME) & MASK) ^ byte
    return h


def handle(pos, color, weight=None, select=False):
    h = {"pos": pos, "color": color, "select": select}
    if weight is not None:
        h["weight"] = weight
    return h


# ---- 1. Evaluation at 101 points, and the lookup tables (2)

cases = {
    "none": ({"handles": []}, []),
    "one": ({"handles": [handle(0.4, [0.2, 0.5, 0.8, 0.6])]}, []),
    "two": ({"handles": [handle(0.1, [1, 0, 0, 1]), handle(0.9, [0, 0.4, 1, 0.5], weight=0.3)]}, []),
    "three": ({"handles": [handle(0.1, [1, 0, 0, 1]), handle(0.6, [0, 1, 0, 1], weight=0.2),
                           handle(0.9, [0, 0, 1, 1], weight=0.85)]}, []),
    # Equal positions and colours that make the cubic overshoot (clamped).
    "five": ({"handles": [handle(0.0, [0, 0, 0, 1]), handle(0.3, [1, 0.2, 0.9, 1], weight=0.05),
                          handle(0.3, [0.1, 1, 0, 1]), handle(0.7, [0.9, 0.9, 0.1, 1], weight=0.62),
                          handle(1.0, [0, 0.3, 1, 1], weight=0.99)]}, []),
    # Handles in storage order out of position order, the middle one hidden from sampling.
    "hidden": ({"hide": True, "handles": [handle(0.8, [0, 0, 1, 1]), handle(0.2, [1, 0, 0, 1], weight=0.3),
                                          handle(0.5, [0, 1, 0, 1], weight=0.45, select=True)]}, []),
    "gray": ({"gray": True, "handles": [handle(0, [0.9, 0.3, 0.0, 1]), handle(0.5, [0.1, 0.2, 0.9, 1], weight=0.4),
                                        handle(1, [1, 1, 1, 1])]}, []),
}
xs = ",".join(repr(i / 100) for i in range(101))
for name, (spec, ops) in cases.items():
    lut = os.path.join(tmp, name + ".bin")
    lines, _, _ = run(["gradient", spec_file(name, spec)] + ops + ["--eval", xs, "--lut", lut])
    g = parse(lines)
    lst = sample_list(g, spec.get("hide", False))
    worst = max(float(np.max(np.abs(np.array(c) - evaluate(x, lst)))) for x, c in g["eval"]) if g["eval"] else 1
    check(len(g["eval"]) == 101 and worst <= 1e-6, f"{name}: evaluation differs from the port by {worst}")
    texels = np.fromfile(lut, dtype="<u2").astype(np.int64).reshape(2, 512, 4)
    for k, srgb in enumerate((False, True)):
        want = table(g, srgb, spec.get("gray", False), spec.get("hide", False))
        diff = int(np.max(np.abs(texels[k] - want)))
        check(diff <= 1, f"{name}: {'sRGB' if srgb else 'linear'} table differs from the port by {diff} steps")
    check(g["lut"] == "0", f"{name}: a non-default ramp reports shared textures")

# A weight at 0.25 puts the mid-grey there.
lines, _, _ = run(["gradient", spec_file("quarter", {"handles": [handle(0, [0, 0, 0, 1]), handle(1, [1, 1, 1, 1], weight=0.25)]}),
                   "--eval", "0.25"])
check(abs(parse(lines)["eval"][0][1][0] - 0.5) < 1e-7, f"weight 0.25: {lines}")

# The default ramp: 0 to 65535 in red, green and blue, opaque, shared; gray black-to-white is not
# shared, the white gray ramp is.
for name, spec, ops, shared in [
        ("default", {"handles": []}, ["reset"], "1"),
        ("graybw", {"gray": True, "handles": []}, ["reset"], "0"),
        ("white", {"gray": True, "handles": [handle(0, [1, 1, 1, 1]), handle(1, [1, 1, 1, 1], weight=0.3)]}, [], "1")]:
    lut = os.path.join(tmp, name + ".bin")
    g = parse(run(["gradient", spec_file(name, spec)] + ops + ["--lut", lut])[0])
    texels = np.fromfile(lut, dtype="<u2").reshape(2, 512, 4)
    check(g["lut"] == shared, f"{name}: shared={g['lut']}, wanted {shared}")
    check(np.all(texels[:, :, 3] == 65535), f"{name}: opacity not 65535 everywhere")
    if name == "default":
        check(np.all(texels[:, 0, :3] == 0) and np.all(texels[:, 511, :3] == 65535),
              f"default ramp ends: {texels[:, 0]} {texels[:, 511]}")
        check(np.all(np.diff(texels[0, :, 0].astype(int)) >= 0), "default ramp is not rising")

# ---- 3. Hash and editing

base = {"handles": [handle(0, [0.2, 0.3, 0.4, 0.7], select=True), handle(0.4, [0.9, 0.1, 0.5, 0.2], weight=0.1),
                    handle(1, [0, 1, 0.5, 1], weight=0.8)]}
g0 = parse(run(["gradient", spec_file("base", base), "--hash"])[0])
check(g0["hash"] == fnv_hash(g0, False), f"hash {g0['hash']:#x} vs the check's FNV-1 {fnv_hash(g0, False):#x}")
seeded = parse(run(["gradient", spec_file("base", base), "--hash", "12345"])[0])
check(seeded["hash"] == fnv_hash(g0, False, 12345), "a given seed is not the start of the hash")
other = {"handles": [dict(h, color=h["color"][:3] + [0.05], select=(i == 2)) for i, h in enumerate(base["handles"])]}
g1 = parse(run(["gradient", spec_file("other", other), "copy", "--hash"])[0])
check(g1["hash"] == g0["hash"] and g1["selected"] == 2 and
      {h["uid"] for h in g1["handles"]}.isdisjoint({h["uid"] for h in g0["handles"]}),
      "new uids, another selection and other opacities change the hash")
g2 = parse(run(["gradient", spec_file("grayed", dict(base, gray=True)), "--hash"])[0])
check(g2["hash"] == fnv_hash(g2, True) and g2["hash"] != g0["hash"], "the gray byte is not hashed last")

# Reverse twice gives back positions and weights.
twice = parse(run(["gradient", spec_file("base", base), "reverse", "reverse"])[0])
check(all(abs(a["pos"] - b["pos"]) < 1e-6 and abs(a["weight"] - b["weight"]) < 1e-6
          for a, b in zip(twice["handles"][1:], g0["handles"][1:])) and
      [h["uid"] for h in twice["handles"]] == [h["uid"] for h in g0["handles"]], f"reverse twice: {twice}")
once = parse(run(["gradient", spec_file("base", base), "reverse"])[0])
check([h["uid"] for h in once["handles"]] == [h["uid"] for h in g0["handles"]][::-1] and
      abs(once["handles"][1]["weight"] - (1 - g0["handles"][2]["weight"])) < 1e-6, f"reverse: {once}")

# The last handle dragged past its neighbour, then sorted: the weight between them keeps its
# mirrored fraction, the other keeps its own.
dragged = parse(run(["gradient", spec_file("base", base), "select:2", "drag:2:0.25", "sort"])[0])
a, b, c = g0["handles"]
want = [(a["uid"], 0.0, None), (c["uid"], 0.25, c["frac"]), (b["uid"], 0.4, f32(1) - c["frac"])]
got = dragged["handles"]
check([h["uid"] for h in got] == [w[0] for w in want] and dragged["selected"] == 1 and
      all(abs(h["pos"] - w[1]) < 1e-6 for h, w in zip(got, want)) and
      abs(got[1]["frac"] - want[1][2]) < 1e-6 and abs(got[2]["frac"] - want[2][2]) < 1e-6 and
      abs(got[1]["weight"] - 0.25 * c["frac"]) < 1e-6 and abs(got[2]["weight"] - (0.25 + 0.15 * got[2]["frac"])) < 1e-6,
      f"drag past a neighbour: {got}")
# A weight dragged out of its interval is held at the neighbour.
held = parse(run(["gradient", spec_file("base", base), "weight:1:-0.5"])[0])["handles"][1]
check(held["frac"] == 0 and held["weight"] == 0, f"a weight below its interval: {held}")

# Delete the middle handle (the previous one becomes selected), then the first (the second
# takes over); reset.
deleted = parse(run(["gradient", spec_file("base", base), "select:1", "delete"])[0])
check([h["uid"] for h in deleted["handles"]] == [a["uid"], c["uid"]] and deleted["selected"] == 0 and
      abs(deleted["handles"][1]["weight"] - c["frac"]) < 1e-6, f"delete the middle: {deleted}")
first = parse(run(["gradient", spec_file("base", base), "select:0", "delete", "select:5"])[0])
check([h["uid"] for h in first["handles"]] == [b["uid"], c["uid"]] and first["selected"] == 1, f"delete first: {first}")
reset = parse(run(["gradient", spec_file("base", base), "reset"])[0])
check([(h["pos"], h["color"], h["frac"]) for h in reset["handles"]] == [(0, [0, 0, 0, 1], 0), (1, [1, 1, 1, 1], 0.5)]
      and reset["handles"][1]["weight"] == 0.5 and reset["selected"] == 0, f"reset: {reset}")
# One handle distributed goes to 0.
one = parse(run(["gradient", spec_file("single", {"handles": [handle(0.7, [1, 0, 0, 1])]}), "distribute"])[0])
check(one["handles"][0]["pos"] == 0, f"distribute one handle: {one}")

# Wrong input: one line on standard error, exit 1.
for args in [["/nonexistent.json"], [spec_file("base", base), "drag:7:0.5"], [spec_file("base", base), "spin"],
             [spec_file("bad", {"handles": [{"color": [1, 0, 0]}]})], [spec_file("base", base), "--eval", "x"]]:
    lines, err, _ = run(["gradient"] + args, expect=1)
    check(len(err.strip().splitlines()) == 1 and not lines, f"fx gradient {args[1:]}: {err!r}")

# ---- 4. Blocks


def read_blocks(path):
    data = open(path, "rb").read()
    blocks, at = [], 0
    while at < len(data):
        name, count, size = struct.unpack_from("<8sII", data, at)
        heads = [struct.unpack_from("<8sII", data, at + 16 + 16 * i) for i in range(count)]
        start = at + 16 + 16 * count
        blocks.append((name.rstrip(b"\0").decode(),
                       {n.rstrip(b"\0").decode(): data[start + o:start + o + s] for n, o, s in heads}))
        at = start + size
    return blocks


def block(name, items):
    heads, payload = b"", b""
    for key, value in items:
        heads += struct.pack("<8sII", key.encode(), len(payload), len(value))
        payload += value
    return struct.pack("<8sII", name.encode(), len(items), len(payload)) + heads + payload


def write(name, data):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


out = os.path.join(tmp, "base.blk")
run(["gradient", spec_file("base", base), "select:2", "--write", out])
blocks = read_blocks(out)
check([b[0] for b in blocks] == ["Gradient", "clrinfo", "clrinfo", "clrinfo"], f"blocks: {blocks}")
head = blocks[0][1]
check(sorted(head) == ["num", "selindex"] and head["num"] == struct.pack("<I", 3) and head["selindex"] == struct.pack("<I", 2),
      f"Gradient fields: {head}")
for (_, f), h in zip(blocks[1:], g0["handles"]):
    check(sorted(f) == ["handle", "wvalue"] and f["wvalue"] == struct.pack("<f", h["weight"]) and
          f["handle"] == struct.pack("<4f", *h["color"][:3], h["pos"]), f"clrinfo: {f} vs {h}")
back = parse(run(["gradient", "--read", out])[0])
check([(h["pos"], h["weight"], h["color"][:3]) for h in back["handles"]] ==
      [(h["pos"], h["weight"], h["color"][:3]) for h in g0["handles"]] and
      all(h["color"][3] == 1 for h in back["handles"]) and back["selected"] == 2, f"read back: {back}")

# GradMap with mask 0b101: channel 2 with three handles and inverted.
spec24 = spec_file("spec24", {"channels": {"2": base}, "invert": [2, 5]})
gm = os.path.join(tmp, "gm.blk")
lines, _, _ = run(["gradmap", "--mask", "0b101", "--spec", spec24, "--write", gm, "--hash", "0,2"])
blocks = read_blocks(gm)
check([b[0] for b in blocks] == ["GradMap", "Gradient", "clrinfo", "clrinfo", "Gradient"] + ["clrinfo"] * 3,
      f"GradMap sequence: {[b[0] for b in blocks]}")
gf = blocks[0][1]
check(gf.get("chanmax") == struct.pack("<i", 24) and gf.get("selchan") == struct.pack("<I", 5) and
      gf.get("invgrads") == bytes(1 if c in (2, 5) else 0 for c in range(24)), f"GradMap fields: {gf}")
hashes = {int(fields(l)["c"]): int(l.split()[-1], 16) for l in lines if l.startswith("hash ")}
check(hashes.get(2) == ((fnv_hash(g0, False) * PRIME) & MASK) ^ 1, f"channel hash: {hashes}")
check(lines[-1] == "gradmap channels=2", f"gradmap last line: {lines[-1:]}")
lines, _, _ = run(["gradmap", "--mask", "0", "--read", gm])
chans = {int(fields(l)["c"]): fields(l) for l in lines if l.startswith("channel ")}
check(len(chans) == 24 and chans[2]["handles"] == "3" and chans[2]["invert"] == "1" and chans[5]["invert"] == "1"
      and chans[2]["first"] == "0.200000003,0.300000012,0.400000006" and chans[1]["handles"] == "2",
      f"GradMap read back: {chans.get(2)} {chans.get(5)}")

# Hostile blocks exit 0 at once.
default_gradient = block("Gradient", [("num", struct.pack("<I", 1)), ("selindex", struct.pack("<I", 0))]) + \
    block("clrinfo", [("wvalue", struct.pack("<f", -1)), ("handle", struct.pack("<4f", 1, 0, 0, 0.5))])
hostile = {
    "chanmax30": (block("GradMap", [("chanmax", struct.pack("<i", 30)), ("invgrads", bytes([1] * 30)),
                                    ("selchan", struct.pack("<I", 0xFFFFFFFF))]) + default_gradient * 30,
                  "gradmap"),
    "chanmaxneg": (block("GradMap", [("chanmax", struct.pack("<i", -1)), ("invgrads", bytes([1] * 24)),
                                     ("selchan", struct.pack("<I", 1))]) + default_gradient, "gradmap"),
    "num4e9": (block("Gradient", [("num", struct.pack("<I", 4000000000)), ("selindex", struct.pack("<I", 0))]) +
               block("clrinfo", [("wvalue", struct.pack("<f", 0.5)), ("handle", struct.pack("<4f", 1, 1, 1, 1))]),
               "gradient"),
    "shorthandle": (block("Gradient", [("num", struct.pack("<I", 2)), ("selindex", struct.pack("<I", 1))]) +
                    block("clrinfo", [("wvalue", struct.pack("<f", 0.5)), ("handle", struct.pack("<3f", 1, 1, 1))]) +
                    block("clrinfo", [("handle", struct.pack("<4f", 0, 1, 0, 0.75))]), "gradient"),
}
results = {}
for name, (data, verb) in hostile.items():
    args = [verb, "--read", write(name + ".blk", data)] + (["--mask", "1"] if verb == "gradmap" else [])
    lines, err, elapsed = run(args)
    check(elapsed < 5, f"{name}: {elapsed:.1f} s")
    results[name] = (lines, err)
lines, err = results["chanmax30"]
chans = {int(fields(l)["c"]): fields(l) for l in lines if l.startswith("channel ")}
check(len(chans) == 24 and all(c["invert"] == "1" and c["handles"] == "1" for c in chans.values()),
      f"chanmax 30 is held to the 24 channels: {lines[:3]}")
lines, err = results["chanmaxneg"]
check(all(fields(l)["invert"] == "0" and fields(l)["handles"] == "2" for l in lines if l.startswith("channel ")),
      f"chanmax -1 reads nothing: {lines[:3]}")
g = parse(results["num4e9"][0])
check(len(g["handles"]) == 1 and g["handles"][0]["pos"] == 1, f"num 4e9: {g}")
g = parse(results["shorthandle"][0])
check([(h["pos"], h["color"], h["weight"]) for h in g["handles"]] == [(0, [0, 0, 0, 1], 0.5), (0.75, [0, 1, 0, 1], 0.375)]
      and g["selected"] == 1 and "size" in results["shorthandle"][1], f"short handle: {g} {results['shorthandle'][1]!r}")

# Stasis: channel 2 flipped between gray and colour keeps its own textures and warns.
lines, err, _ = run(["gradmap", "--mask", "0b101", "--stasis-flip", "2"])
check([l for l in lines if l.startswith("restored")] == ["restored c=0 1", "restored c=2 0"] and
      "channel output color option changed - not restoring from stasis" in err, f"stasis: {lines} {err!r}")
lines, err, _ = run(["gradmap", "--mask", "bad"], expect=1)
check(len(err.strip().splitlines()) == 1, f"bad mask: {err!r}")

for p in problems:
    print("FAIL:", p)
print("ok" if not problems else f"{len(problems)} problems")
sys.exit(1 if problems else 0)

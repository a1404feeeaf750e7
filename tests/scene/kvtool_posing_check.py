#!/usr/bin/env python3
"""kvtool anim scene checked from outside: turntable and camera posing, keyed hierarchies with
pivots against an independent numpy model of the local and world matrices, the skip of a
repeated time, playback (stop, loop, backwards, snap), camera targets from keys, the keyed
frame range and automatic keying.

usage: kvtool_posing_check.py KVTOOL
"""
import atexit
import shutil
import json
import math
import struct
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "anim"))
from importedsetblocks import block, set_blocks  # noqa: E402

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="posing-")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def scene_file(name, scene):
    path = os.path.join(TMP, name + ".json")
    with open(path, "w") as f:
        json.dump(scene, f)
    return path


def run(scene, *ops, ok=True):
    """ops: lists of op words; returns the stdout lines."""
    args = [KVTOOL, "anim", "scene", scene]
    for op in ops:
        args += ["--op", *map(str, op)]
    p = subprocess.run(args, capture_output=True, text=True, errors="replace")
    if ok:
        assert p.returncode == 0, f"{ops}: {p.returncode} {p.stderr[-2000:]}"
    return p


def lines(scene, *ops):
    return run(scene, *ops).stdout.splitlines()


def as_matrix(line):
    """16 floats in element order; element 4c + r is row r, column c of the column-vector form,
    so reshaping gives the row-vector matrix (points as rows: p' = p M)."""
    values = [float(v) for v in line.split()]
    assert len(values) == 16, line
    return np.array(values, dtype=np.float64).reshape(4, 4)


def rot(axis, degrees):
    """Row-vector rotation by a right-handed angle about one axis."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    m = np.eye(4)
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, s, -s, c
    return m


def trs(t, r, s, pivot=(0, 0, 0)):
    """(p - pivot) S Rz Rx Ry + t as one row-vector matrix."""
    m = np.eye(4)
    m[3, :3] = -np.array(pivot, dtype=float)
    sc = np.diag([s[0], s[1], s[2], 1.0])
    out = m @ sc @ rot("z", r[2]) @ rot("x", r[0]) @ rot("y", r[1])
    out[3, :3] += np.array(t, dtype=float)
    return out


def linear(keys, frame):
    """Linear keys [(frame, value)] evaluated like the timeline: held before the first and after
    the last key."""
    if frame <= keys[0][0]:
        return keys[0][1]
    for (f0, v0), (f1, v1) in zip(keys, keys[1:]):
        if frame <= f1:
            return v0 + (v1 - v0) * (frame - f0) / (f1 - f0)
    return keys[-1][1]


CHANNELS = ["Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y", "Rotation Z",
            "Scale X", "Scale Y", "Scale Z"]


def check_turntable_and_camera():
    scene = scene_file("turn", {"objects": [
        {"name": "T", "type": "TTBL", "parent": "",
         "values": {"Transform/Translation X": 2, "Transform/Translation Z": -1, "Transform/Rotation X": 20}},
        {"name": "C", "type": "CAMO", "parent": ""}]})
    out = lines(scene, ["apply", "T", 2.5], ["matrix", "T"], ["apply", "T", 10], ["matrix", "T"],
                ["edit", "T", "Enable Spin=0"], ["apply", "T", 3], ["matrix", "T"],
                ["apply", "C", 0], ["camera", "C"],
                ["edit", "T", "Enable Spin=1"], ["edit", "T", "Spin Rate=3e38"], ["apply", "T", 2], ["matrix", "T"])
    for line, angle in zip([out[0], out[1], out[2]], [90, 360, 0]):
        expected = rot("y", angle)
        expected[3, :3] = [2, 0, -1]  # translation kept, earlier rotation dropped
        assert np.allclose(as_matrix(line), expected, atol=1e-5), (angle, line)
    fov, focal = [float(v.split("=")[1]) for v in out[3].split()]
    assert fov == 45 and abs(focal - 28.97) < 0.005, out[3]
    assert abs(focal - 24 / (2 * math.tan(math.radians(22.5)))) < 1e-3
    # A spin rate typed near the float range: the angle at 2 s overflowed to infinity, which
    # left the turntable (and everything on it) with a matrix of NaNs.
    spun = as_matrix(out[4])
    assert np.isfinite(spun).all() and np.allclose(spun[3, :3], [2, 0, -1]), out[4]
    assert np.allclose(spun[:3, :3] @ spun[:3, :3].T, np.eye(3), atol=1e-4), out[4]


def check_hierarchy():
    keyed = {
        "A": {"Translation X": [(0, 0), (30, 3)], "Rotation Z": [(0, 0), (60, 90)], "Rotation Y": [(0, 10), (90, -40)]},
        "B": {"Rotation X": [(0, 0), (45, 60)], "Scale Y": [(0, 1), (30, 2)], "Translation Y": [(15, 1), (75, -2)]},
        "C": {"Rotation Y": [(0, 0), (60, 180)], "Scale X": [(0, 0.5), (60, 1.5)], "Translation Z": [(0, 4), (30, 0)]},
    }
    values = {"A": {"Translation Z": 1.5}, "B": {"Rotation Z": 30}, "C": {"Rotation X": -15, "Translation X": 0.25}}
    pivots = {"A": (1, 2, 3), "B": (-0.5, 0, 0.25), "C": (0, 1, 0)}
    parents = {"A": "", "B": "A", "C": "B"}
    objects = []
    for name in "ABC":
        objects.append({"name": name, "type": "GRPO", "parent": parents[name], "pivot": list(pivots[name]),
                        "values": {"Transform/" + k: v for k, v in values[name].items()},
                        "keys": {"Transform/" + k: [[f, v, 0] for f, v in ks] for k, ks in keyed[name].items()}})
    scene = scene_file("tree", {"fps": 24, "objects": objects})

    def local(name, t):
        v = [0, 0, 0, 0, 0, 0, 1, 1, 1]
        for k, value in values[name].items():
            v[CHANNELS.index(k)] = value
        for k, ks in keyed[name].items():
            v[CHANNELS.index(k)] = linear(ks, t * 24)
        return trs(v[0:3], v[3:6], v[6:9], pivots[name])

    times = [0, 0.4, 1.1, 2.0, 3.5, 5]
    ops = []
    for t in times:
        for name in "ABC":
            ops += [["local", name, t], ["world", name, t]]
    out = lines(scene, *ops)
    at = 0
    for t in times:
        for name in "ABC":
            expected = local(name, t)
            got_local, got_world = as_matrix(out[at]), as_matrix(out[at + 1])
            at += 2
            assert np.allclose(got_local, expected, atol=1e-4), (name, t, got_local, expected)
            parent = parents[name]
            while parent:
                expected = expected @ local(parent, t)
                parent = parents[parent]
            assert np.allclose(got_world, expected, atol=1e-4), (name, t, got_world, expected)

    # Posing: the same time again skips even after an edit of a keyed channel; force re-applies.
    out = lines(scene, ["apply", "A", 1.0], ["matrix", "A"], ["edit", "A", "Transform/Translation X=100"],
                ["apply", "A", 1.0], ["value", "A", "Transform/Translation X"], ["apply", "A", 1.0, "force"],
                ["value", "A", "Transform/Translation X"], ["matrix", "A"])
    assert np.allclose(as_matrix(out[0]), local("A", 1.0), atol=1e-4)
    assert out[1] == "100", out
    assert abs(float(out[2]) - linear(keyed["A"]["Translation X"], 24)) < 1e-6 and out[3] == out[0], out


def parse_pass(line):
    return {k: float(v) for k, v in (item.split("=") for item in line.split())}


def check_playback():
    base = {"fps": 30, "frames": 300, "range": [0, 299], "loop": False, "speed": 1, "snap": True, "objects": []}
    stop = parse_pass_lines(scene_file("stop", base), ["time", 9.9], ["play", 0.05, 3])
    assert stop[1]["ended"] == 0 and stop[1]["playing"] == 1, stop
    assert stop[2]["time"] == 10.0 and stop[2]["frame"] == 300 and stop[2]["ended"] == 1 and stop[2]["playing"] == 0
    loop = parse_pass_lines(scene_file("loop", dict(base, loop=True)), ["time", 9.98], ["play", 0.05, 1])
    assert loop[0]["time"] == 0.0 and loop[0]["frame"] == 0 and loop[0]["playing"] == 1, loop
    back = parse_pass_lines(scene_file("back", dict(base, loop=True, speed=-1)), ["time", 0.02], ["play", 0.05, 2])
    assert back[0]["time"] == 10.0 and back[0]["frame"] == 300, back
    assert abs(back[1]["time"] - 9.95) < 1e-5 and back[1]["frame"] == 298, back
    # Steps of a frame or more keep frame-quantised time; a shorter step gives continuous time.
    snap = parse_pass_lines(scene_file("snap", base), ["time", 1], ["play", 0.05, 1], ["play", 0.01, 1])
    assert snap[0]["snap"] == 1 and abs(snap[0]["current"] - 31 / 30) < 1e-6, snap
    assert snap[1]["snap"] == 0 and abs(snap[1]["current"] - 1.06) < 1e-6, snap
    # A frame rate a file may carry that playback cannot divide by counts as 30.
    for fps in (0, -5):
        broken = run(scene_file("fps", dict(base, fps=fps)), ["time", 1], ["play", 0.5, 1])
        assert broken.returncode == 0 and "frame=45" in broken.stdout, broken.stdout
        assert "30 frames per second" in broken.stderr, broken.stderr[-500:]


def parse_pass_lines(scene, *ops):
    return [parse_pass(line) for line in lines(scene, *ops)]


def check_targets_and_keys():
    target = "SetCameraTarget"
    scene = scene_file("targets", {"objects": [
        {"name": "P", "type": "GRPO", "parent": "", "keys": {target: [[0, 1, 2]]}},
        {"name": "Q", "type": "GRPO", "parent": "", "keys": {target: [[0, 0, 2], [12, 1, 2]]}},
        {"name": "R", "type": "GRPO", "parent": ""}]})
    assert lines(scene, ["time", 20 / 30], ["target"]) == ["target=Q"]
    assert lines(scene, ["time", 5 / 30], ["target"]) == ["target=P"]
    # Keys only at frame 0: the first in walk order, which takes the last child first.
    both = scene_file("both", {"objects": [
        {"name": "P", "type": "GRPO", "parent": "", "keys": {target: [[0, 1, 2]]}},
        {"name": "Q", "type": "GRPO", "parent": "", "keys": {target: [[0, 1, 2]]}}]})
    assert lines(both, ["time", 20 / 30], ["target"]) == ["target=Q"]

    empty = scene_file("empty", {"objects": [{"name": "A", "type": "GRPO", "parent": ""},
                                             {"name": "B", "type": "GRPO", "parent": ""}], "selected": ["A"]})
    out = lines(empty, ["keyrange"], ["time", 0.5], ["edit", "A", "Transform/Translation X=2"],
                ["edit", "B", "Transform/Translation X=3"], ["autokey"], ["keys", "A", "Transform/Translation X"],
                ["keys", "B", "Transform/Translation X"], ["keyrange"])
    assert out[0] == "found=0 first=300 last=0", out
    assert out[1].startswith("15:2:") and out[2] == "", out
    assert out[3] == "found=1 first=15 last=15", out
    # A selected object's edit reaches a key at the current frame without creating others.
    keyed = scene_file("update", {"objects": [
        {"name": "A", "type": "GRPO", "parent": "", "keys": {"Transform/Translation X": [[15, 1, 0], [30, 2, 0]]}}],
        "selected": ["A"]})
    out = lines(keyed, ["time", 0.5], ["edit", "A", "Transform/Translation X=5"], ["time", 0.5],
                ["time", 0.6], ["edit", "A", "Transform/Translation X=9"], ["time", 0.6],
                ["keys", "A", "Transform/Translation X"])
    assert out == ["15:5:0;30:2:0"], out


def bone(t, r):
    """Column-vector bone matrix: rotation about Z by r degrees, then translation t."""
    m = np.eye(4)
    c, s_ = math.cos(math.radians(r)), math.sin(math.radians(r))
    m[:2, :2] = [[c, -s_], [s_, c]]
    m[:3, 3] = t
    return m


BONE_A = [bone((f, 0.5 * f, 0), 15 * f) for f in range(4)]
BONE_B = [bone((0, 1, -f), -20 * f) for f in range(4)]
MESH = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.5]], dtype=np.float64)
LINKS = [[(0, 1.0)], [(1, 1.0)], [(0, 0.25), (1, 0.75)], [(1, 2.0)]]


def model_files():
    def node(name, i, keys=None, **extra):
        o = {"name": name, "node": i, "parent": i, "frames": 4, "fps": 1.0, "keys": keys or {}}
        o.update(extra)
        return o

    def bone_keys(params):
        keys = {}
        for f, (t, r) in enumerate(params):
            for c, axis in enumerate("XYZ"):
                keys.setdefault(f"Translation {axis}", []).append((f, t[c], 0))
            keys.setdefault("Rotation Z", []).append((f, r, 0))
        return keys

    a = bone_keys([((f, 0.5 * f, 0), 15 * f) for f in range(4)])
    b = bone_keys([((0, 1, -f), -20 * f) for f in range(4)])
    flat = [link for v in LINKS for link in v]
    skin = {"kind": 1, "object": 1, "clusters": [
        {"mode": 0, "link": 2, "base": 1, "count": sum(1 for c, _ in flat if c == 0)},
        {"mode": 0, "link": 3, "base": 2, "count": sum(1 for c, _ in flat if c == 1)}],
        "counts": [len(v) for v in LINKS], "clusters_of_links": [c for c, _ in flat], "weights": [w for _, w in flat],
        "verts": MESH, "nrm": np.tile([0, 0, 1.0], (4, 1)), "tan3": np.tile([1.0, 0, 0], (4, 1)),
        "bit": np.tile([0, 1.0, 0], (4, 1))}
    hidden = {"Scale X": [(0, 1.0, 0), (1, 1.0, 0), (2, 0.0, 0), (3, 1.0, 0)]}
    imported = {"scale": 1.0, "deformers": [skin], "matrices": [
        list(np.eye(4).T.reshape(16)), list(np.linalg.inv(BONE_A[0]).T.reshape(16)),
        list(np.linalg.inv(BONE_B[0]).T.reshape(16))],
        "clips": [{"name": "take", "fps": 1.0, "start": 0.0, "len": 4.0, "objects": [
            node("root", 0, {"Translation X": [(0, 5.0, 0), (3, 8.0, 0)]}), node("mesh", 1), node("boneA", 2, a),
            node("boneB", 3, b), node("hidden", 4, hidden)]}]}
    fields = [("anmndx", struct.pack("<i", 0)), ("anmspeed", struct.pack("<f", 1.0)), ("wraploop", bytes([0])),
              ("bkdanims", struct.pack("<I", 1)), ("cstanims", struct.pack("<I", 0)), ("anmscale", struct.pack("<f", 1.0))]
    animset = os.path.join(TMP, "model.blk")
    with open(animset, "wb") as f:
        f.write(block("AnimSet", fields) + set_blocks(imported))
    obj = os.path.join(TMP, "skin.obj")
    with open(obj, "w") as f:
        f.write("".join(f"v {x} {y} {z}\n" for x, y, z in MESH) + "f 1 2 3\nf 1 3 4\n")
    return animset, obj


def check_external_model():
    animset, obj = model_files()
    scene = scene_file("model", {"objects": [
        {"name": "M", "type": "EXTO", "parent": "", "animset": animset},
        {"name": "skin", "type": "MSHO", "parent": "M", "part": 1, "mesh": obj},
        {"name": "hidden", "type": "GRPO", "parent": "M", "part": 4},
        {"name": "boneA", "type": "GRPO", "parent": "M", "part": 2},
        {"name": "zero", "type": "GRPO", "parent": "M", "part": 0, "values": {"Transform/Translation Y": 2}}]})
    times = [1, 2, 3]
    ops = []
    for t in times:
        ops += [["apply", "skin", t]] + [["vertex", "skin", v] for v in range(4)]
        ops += [["apply", "hidden", t], ["visible", "hidden"], ["world", "boneA", t], ["world", "zero", t]]
    out = lines(scene, *ops)
    at = 0
    for t in times:
        a = bone((t, 0.5 * t, 0), 15 * t) @ np.linalg.inv(BONE_A[0])
        b = bone((0, 1, -t), -20 * t) @ np.linalg.inv(BONE_B[0])
        for v, links in enumerate(LINKS):
            m = sum(w * (a if c == 0 else b) for c, w in links) / sum(w for _, w in links)
            want = (m @ np.append(MESH[v], 1.0))[:3]
            got = np.array([float(x) for x in out[at + v].split()])
            assert np.abs(got - want).max() < 1e-4, (t, v, got, want)
        at += 4
        # Zero scale at clip time 2 hides the part and the returning scale shows it again; its
        # "Visible" stays on all along.
        assert out[at] == ("visible=1 hidden=1" if t == 2 else "visible=1 hidden=0"), (t, out[at])
        assert np.allclose(as_matrix(out[at + 1]), bone((t, 0.5 * t, 0), 15 * t).T, atol=1e-4), (t, out[at + 1])
        # Part 0 keeps its own placement: its imported node (which moves) is ignored.
        want = np.eye(4)
        want[3, 1] = 2
        assert np.allclose(as_matrix(out[at + 2]), want, atol=1e-6), (t, out[at + 2])
        at += 3


def check_errors():
    scene = scene_file("bad", {"objects": [{"name": "A", "type": "GRPO", "parent": ""}]})
    for ops in ([["value", "A", "Nope"]], [["local", "Z", 0]], [["frobnicate"]], [["play", "x", 1]]):
        p = run(scene, *ops, ok=False)
        assert p.returncode == 1 and p.stdout == "" and "anim scene:" in p.stderr, (ops, p.stderr[-300:])
    bad = scene_file("badtype", {"objects": [{"name": "A", "type": "XXXX", "parent": ""}]})
    assert run(bad, ["keyrange"], ok=False).returncode == 1


check_turntable_and_camera()
check_hierarchy()
check_playback()
check_targets_and_keys()
check_errors()
check_external_model()
print("posing checks passed")

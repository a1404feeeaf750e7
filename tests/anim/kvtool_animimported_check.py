#!/usr/bin/env python3
"""kvtool anim imported checked from outside: deformation against numpy (linear blend skinning,
blend shapes with in-betweens and additive channels, shared buffers), posing and baking, the
packed layouts parsed field by field, the three stored forms, hostile inputs and the stasis
round trip.

usage: kvtool_animimported_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from importedsetblocks import block, deform_lines, raw, read_blocks, set_blocks  # noqa: E402

KVTOOL = sys.argv[1]
FRAMES = 4
SCALE = 2.0


def run(*args, ok=True):
    p = subprocess.run([KVTOOL, "anim", "imported", *map(str, args)], capture_output=True, text=True, errors="replace")
    assert p.returncode in (0, 1), f"crashed ({p.returncode}): {args} {p.stderr}"
    if ok:
        assert p.returncode == 0, f"{args}: {p.stderr}"
    return p


def refused(path, *args, message):
    p = run(path, *args, ok=False)
    assert p.returncode == 1 and message in p.stderr, (args, message, p.stderr)


def trs(t, r, s=(1, 1, 1)):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_euler("xyz", r, degrees=True).as_matrix() @ np.diag(s)
    m[:3, 3] = t
    return m


def mem(m):
    return list(np.asarray(m).T.reshape(16))


def matrix_of(line):
    return np.array([float(v) for v in line.split()]).reshape(4, 4).T


# ------------------------------------------------------------------ the scene
BONE_A = [((f, 0.5 * f, 0), (0, 0, 10 * f)) for f in range(FRAMES)]
BONE_B = [((0, 1, 0), (20 * f, 0, 0)) for f in range(FRAMES)]


def obj(name, i, keys=None, parent=None, frames=FRAMES, **extra):
    o = {"name": name, "node": i, "parent": i if parent is None else parent, "frames": frames, "fps": 1.0,
         "keys": keys or {}}
    o.update(extra)
    return o


def trs_keys(poses):
    keys = {}
    for f, (t, r) in enumerate(poses):
        for c, axis in enumerate("XYZ"):
            keys.setdefault(f"Translation {axis}", []).append((f, t[c], 0))
            keys.setdefault(f"Rotation {axis}", []).append((f, r[c], 0))
    return keys


def bone_matrix(poses, f):
    return trs(*poses[f])


RNG = np.random.default_rng(5)


def unit(n):
    v = RNG.normal(size=(n, 3))
    return v / np.linalg.norm(v, axis=1, keepdims=True)


# Skin of object 0: six vertices; v0 one full link, v1 and v2 two links (v2 summing to 4), v3 one
# full link to bone B, v4 one half link, v5 no links.
LINKS = [[(0, 1.0)], [(0, 0.3), (1, 0.7)], [(0, 2.0), (1, 2.0)], [(1, 1.0)], [(0, 0.5)], []]
REST = RNG.uniform(-1, 1, size=(6, 3))
NRM, TAN, BIT = unit(6), unit(6), unit(6)
BASES = [np.linalg.inv(bone_matrix(BONE_A, 0)), np.linalg.inv(bone_matrix(BONE_B, 0))]
RIGID_BASE = trs((1, 2, 3), (0, 30, 0))
MATRICES = [np.eye(4), BASES[0], BASES[1], RIGID_BASE]

# Blend shapes: channel 0 has in-betweens at full weights 1, 2 and 4 (shapes 0-2), channel 1 one
# at 1 (shape 3) moving vertices channel 0 moves too.
CHANNELS = [{"weights": [1.0, 2.0, 4.0], "indices": [0, 1, 2], "keys": [(0, 0.5, 0), (1, 2.0, 0), (2, 3.0, 0), (3, 8.0, 0)]},
            {"weights": [1.0], "indices": [3], "keys": [(0, 0.0, 0), (1, 1.0, 0), (2, 1.0, 0), (3, 0.5, 0)]}]
SHAPE_VERTS = [[0, 2], [0, 1, 2], [2, 4], [1, 2]]


def shapes_for(rest):
    return [(idx, rest[idx] + RNG.uniform(-0.5, 0.5, size=(len(idx), 3))) for idx in SHAPE_VERTS]


SHAPES0 = shapes_for(REST)
REST3 = RNG.uniform(-1, 1, size=(6, 3))
SHAPES3 = shapes_for(REST3)


def skin_deformer():
    counts = [len(v) for v in LINKS]
    flat = [link for v in LINKS for link in v]
    return {"kind": 1, "object": 0, "clusters": [
        {"mode": 0, "link": 1, "base": 1, "count": sum(1 for c, _ in flat if c == 0)},
        {"mode": 0, "link": 2, "base": 2, "count": sum(1 for c, _ in flat if c == 1)}],
        "counts": counts, "clusters_of_links": [c for c, _ in flat], "weights": [w for _, w in flat],
        "verts": REST, "nrm": NRM, "tan3": TAN, "bit": BIT}


def shape_deformer(o, shared, rest, shapes):
    d = {"kind": 3, "object": o, "shared": shared, "vcount": 6, "anims": [CHANNELS], "shapes": shapes}
    if not shared:
        d["rest"] = rest
    return d


def scene(with_shapes=True):
    step = [(0, 1.0, 2), (2, 2.0, 2)]
    objects = [obj("mesh", 0), obj("boneA", 1, trs_keys(BONE_A)), obj("boneB", 2, trs_keys(BONE_B)), obj("mesh3", 3),
               obj("rigid", 4, {"Translation X": [(f, float(f), 0) for f in range(FRAMES)]}, deformer=3),
               obj("hidden", 5, {"Scale X": [(0, 1.0, 0), (1, 1.0, 0), (2, 0.0, 0), (3, 1.0, 0)]}),
               obj("aimer", 6, {"Translation Z": [(0, 5.0, 0)]}, target=1),
               obj("child", 7, parent=8), obj("runs", 8, {"Translation Y": step}), obj("static", 9),
               obj("noframes", 10, frames=0)]
    deformers = [shape_deformer(0, True, REST, SHAPES0), skin_deformer(), shape_deformer(3, False, REST3, SHAPES3),
                 {"kind": 1, "object": 4, "rigid": True, "clusters": [{"mode": 0, "link": 1, "base": 3}]}]
    if not with_shapes:
        deformers = deformers[1:]
        objects[4]["deformer"] = 2
    return {"scale": SCALE, "clips": [{"name": "take", "fps": 1.0, "len": FRAMES - 1, "objects": objects}],
            "deformers": deformers,
            "matrices": [mem(m) for m in MATRICES]}


# ------------------------------------------------------------------ numpy references
def blend(rest, shapes, f):
    p = rest.astype(np.float32).astype(np.float64).copy()
    for ch in CHANNELS:
        x = float(np.interp(f, [k[0] for k in ch["keys"]], [k[1] for k in ch["keys"]]))
        g, s = ch["weights"], ch["indices"]
        if x <= 0:
            continue
        if x <= g[0]:
            parts = [(s[0], x / g[0])]
        elif x >= g[-1]:
            parts = [(s[-1], x / g[-1])]
        else:
            v = max(i for i in range(len(g) - 1) if g[i] <= x)
            t = (x - g[v]) / (g[v + 1] - g[v])
            parts = [(s[v], 1 - t), (s[v + 1], t)]
        for shape, w in parts:
            idx, pos = shapes[shape]
            p[idx] += (pos.astype(np.float32) - rest[idx].astype(np.float32)) * w
    return p


def skin(points, f, link_map=LINKS):
    mats = [bone_matrix(BONE_A, f) @ BASES[0], bone_matrix(BONE_B, f) @ BASES[1]]
    out = np.zeros((6, 12))
    for v, links in enumerate(link_map):
        m = sum((w * mats[c] for c, w in links), np.zeros((4, 4)))
        total = sum(w for _, w in links)
        h = SCALE / total if total > 0 else 1.0
        out[v, :3] = (m @ np.append(points[v], 1.0))[:3] * h
        if not links:  # no bone moves it: it stays where the mesh puts it
            out[v, :3] = points[v] * SCALE
            out[v, 3:] = np.concatenate((NRM[v], TAN[v], BIT[v]))
            continue
        for k, rest in enumerate((NRM, TAN, BIT)):
            d = m[:3, :3] @ rest[v]
            n = np.linalg.norm(d)
            out[v, 3 + 3 * k:6 + 3 * k] = d / n if n > 0 else 0.0
    return out


def check_deformation(tmp, full, skin_only):
    times = ",".join(str(f) for f in range(FRAMES))
    run(skin_only, "deform", 0, 0, times, f"{tmp}/skin")
    for f in range(FRAMES):
        got, want = deform_lines(f"{tmp}/skin_{f}.txt"), skin(REST, f)
        assert np.abs(got - want).max() < 1e-4, (f, np.abs(got - want).max())
    assert not np.isnan(got).any() and np.abs(got[5, :3] - REST[5] * SCALE).max() < 1e-5, "unlinked vertex: in place"
    # Blend shapes in the buffer shared with the skin: blended first, then skinned in place.
    run(full, "deform", 0, 0, times, f"{tmp}/both")
    for f in range(FRAMES):
        got, want = deform_lines(f"{tmp}/both_{f}.txt"), skin(blend(REST, SHAPES0, f), f)
        assert np.abs(got[:, :3] - want[:, :3]).max() < 1e-4, (f, got[:, :3], want[:, :3])
    # Blend shapes alone: in-betweens at half the first weight, an interior weight, between two,
    # twice the last, with the additive channel; the scale is the skin's business.
    run(full, "deform", 0, 3, times, f"{tmp}/shapes")
    for f in range(FRAMES):
        got = deform_lines(f"{tmp}/shapes_{f}.txt")
        assert np.abs(got[:, :3] - blend(REST3, SHAPES3, f)).max() < 1e-5, f
    # A clip past the set gives the rest pose; a rigid rig refuses to deform.
    run(skin_only, "deform", 1, 0, "0", f"{tmp}/rest")
    rest = deform_lines(f"{tmp}/rest_0.txt")
    assert np.abs(rest - np.hstack([REST, NRM, TAN, BIT])).max() < 1e-6
    assert run(full, "deform", 0, 4, "0", f"{tmp}/rigid", ok=False).returncode == 1


def check_pose_and_bake(full):
    lines = run(full, "pose", 0, 1, "0,2,3").stdout.split("\n")
    for k, f in enumerate((0, 2, 3)):
        assert lines[2 * k] == f"{f} visible=1"
        want = bone_matrix(BONE_A, f)
        want[:3, 3] *= SCALE
        assert np.abs(matrix_of(lines[2 * k + 1]) - want).max() < 1e-5, f
    lines = run(full, "pose", 0, 5, "1,2").stdout.split("\n")
    assert lines[0] == "1 visible=1" and lines[2] == "2 visible=0", lines
    aim = run(full, "pose", 0, 6, "2").stdout.split("\n")
    m = matrix_of(aim[1])
    to = bone_matrix(BONE_A, 2)[:3, 3] - np.array([0, 0, 5.0])
    assert np.abs(-m[:3, 2] - to / np.linalg.norm(to)).max() < 1e-5 and abs(m[1, 0]) < 1e-6, m
    assert np.abs(m[:3, 3] - np.array([0, 0, 5.0 * SCALE])).max() < 1e-5
    past = run(full, "pose", 1, 6, "2").stdout.split("\n")
    assert past[0] == "2 visible=1" and np.allclose(matrix_of(past[1]), np.eye(4)), past
    # The rigid skin bakes B . L (row-vector order) into its object.
    lines = run(full, "pose", 0, 4, "3").stdout.split("\n")
    want = bone_matrix(BONE_A, 3) @ RIGID_BASE
    want[:3, 3] *= SCALE
    assert np.abs(matrix_of(lines[1]) - want).max() < 1e-4, (matrix_of(lines[1]), want)
    for o, expected in [(9, "map 0 0 0 0\nframes=4 slots=1"), (8, "map 0 0 1 1\nframes=4 slots=2"),
                        (7, "map 0 0 1 1\nframes=4 slots=2"), (1, "map 0 1 2 3\nframes=4 slots=4"),
                        (10, "map 0\nframes=1 slots=1")]:
        assert run(full, "bake", 0, o).stdout.strip() == expected, (o, run(full, "bake", 0, o).stdout)
    assert np.allclose(matrix_of(run(full, "pose", 0, 10, "0").stdout.split("\n")[1]), np.eye(4))


# ------------------------------------------------------------------ sizes and packed layouts
def sizes_set():
    rig = {"kind": 1, "object": 0, "clusters": [{"count": 3, "link": 0}, {"count": 3, "link": 0}],
           "counts": [1, 2, 2, 1], "clusters_of_links": [0, 0, 1, 0, 1, 1], "weights": [0.5] * 6,
           "verts": np.zeros((4, 3)), "nrm": np.zeros((4, 3)), "tan3": np.zeros((4, 3)), "bit": np.zeros((4, 3))}
    shapes = {"kind": 3, "object": 0, "shared": False, "vcount": 10, "rest": np.zeros((10, 3)), "anims": [],
              "shapes": [([1, 2, 3], np.ones((3, 3)))]}
    return {"scale": 1.5, "clips": [{"name": "c", "fps": 1.0, "objects": [obj("m", 0, frames=2)]}],
            "deformers": [rig, shapes, {"kind": 2, "object": 7}], "matrices": [mem(np.eye(4)), mem(RIGID_BASE)]}


def check_sizes_and_layout(tmp):
    path = f"{tmp}/sizes.blk"
    open(path, "wb").write(set_blocks(sizes_set()))
    info = run(path, "info").stdout.strip().split("\n")
    assert info == ["deformer 0 kind 1 object 0 bytes 328", "deformer 1 kind 3 object 0 bytes 212",
                    "deformer 2 kind 2 object 7 bytes 4", "clips=1 deformers=3 matrices=2 scale=1.5"], info
    assert run(path, "pack", f"{tmp}/sizes.bin").stdout.strip() == f"bytes={os.path.getsize(tmp + '/sizes.bin')}"
    b = open(f"{tmp}/sizes.bin", "rb").read()
    version, _, size, deformers, matrices, clips, scale = struct.unpack_from("<IIQIIIf", b, 0)
    assert (version, size, deformers, matrices, clips, scale) == (0, len(b), 3, 2, 1, 1.5)
    at = 32 + struct.unpack_from("<Q", b, 32 + 8)[0]  # the clip's block
    assert b[at] == 1
    head = struct.unpack_from("<IIQIIIIIi", b, at + 1)
    assert head == (0, 0, 328, 2, 4, 6, 0, 0, -2), head
    assert struct.unpack_from("<7I", b, at + 41) == (3, 0, 0, 0, 0, 0, 0)
    body = at + 1 + 40 + 56
    assert list(b[body:body + 4]) == [1, 2, 2, 1]
    assert struct.unpack_from("<6H", b, body + 4) == (0, 0, 1, 0, 1, 1)
    assert struct.unpack_from("<6f", b, body + 16) == (0.5,) * 6
    at += 1 + 328
    assert b[at] == 3
    head = struct.unpack_from("<IIQIIIIIB3x", b, at + 1)
    assert head == (0, 0, 212, 0, 0, 1, 10, 0, 0), head
    shape = at + 1 + 40 + 120
    assert struct.unpack_from("<I", b, shape)[0] == 3 and struct.unpack_from("<3I", b, shape + 40) == (1, 2, 3)
    at += 1 + 212
    assert b[at] == 2 and struct.unpack_from("<I", b, at + 1)[0] == 7
    table = np.frombuffer(b, dtype="<f4", count=32, offset=at + 5)
    assert at + 5 + 128 == len(b) and np.allclose(table[16:], mem(RIGID_BASE))


def check_forms(tmp, full):
    field = run(full, "write", f"{tmp}/p0.blk", "--purpose", 0).stdout.strip()
    assert field == f"bytes={os.path.getsize(tmp + '/p0.blk')}", field
    blocks = read_blocks(open(f"{tmp}/p0.blk", "rb").read())
    assert blocks[0][0] == "BkdAnms" and [t for t, _ in blocks[0][1]] == ["numAnms", "numSkns", "numMats", "scale"]
    names = [n for n, _ in blocks]
    first = names.index("MeshD4MR")
    assert names[first:first + 2] == ["MeshD4MR", "BlndShap"] and names[-1] == "MatTable"
    rig = names.index("SkinRig")
    assert names[rig:rig + 10] == ["SkinRig", "Cluster", "Cluster", "VMapCnt", "ClstIndx", "ClstWght", "Verts",
                                   "FullNrm", "FullTan", "FullBiT"], names[rig:rig + 10]
    assert [t for t, _ in blocks[rig][1]] == ["numClstr", "numVrts", "numLinks", "index", "isRigid", "tan"]
    assert [t for t, _ in blocks[rig + 1][1]] == ["numVerts", "linkMode", "linkIndx", "asscIndx", "WorldMat",
                                                  "BaseMat", "AsscMat"]
    run(full, "write", f"{tmp}/p1.blk", "--purpose", 1)
    run(full, "pack", f"{tmp}/full.bin")
    packed = read_blocks(open(f"{tmp}/p1.blk", "rb").read())
    assert [n for n, _ in packed] == ["BkdAnms", "pData"], packed
    fields = dict(packed[0][1])
    assert fields["packed"] == b"\1" and struct.unpack("<Q", fields["psize"])[0] == len(packed[1][1])
    assert packed[1][1] == open(f"{tmp}/full.bin", "rb").read()
    outputs = []
    for form in (full, f"{tmp}/full.bin", f"{tmp}/p1.blk", f"{tmp}/p0.blk"):
        run(form, "deform", 0, 0, "1,3", f"{tmp}/form")
        outputs.append(open(f"{tmp}/form_1.txt").read() + open(f"{tmp}/form_0.txt").read())
    assert all(o == outputs[0] for o in outputs), "forms deform differently"
    out = run(full, "stasis").stdout.strip().split("\n")
    assert out == ["stored clips=0 deformers=0 matrices=0", "retrieved=1 clips=1 deformers=4 matrices=4", "again=0"], out


# ------------------------------------------------------------------ hostile input
def check_hostile(tmp):
    base = open(f"{tmp}/full.bin", "rb").read()
    head = len(base) - 64 * 4 - (1 + 40 + 28 * 1)  # the rigid rig's kind byte (last deformer)

    def packed_variant(name, edit):
        b = bytearray(base)
        edit(b)
        path = f"{tmp}/{name}.bin"
        open(path, "wb").write(bytes(b))
        return path

    assert base[head] == 1
    refused(packed_variant("kind4", lambda b: b.__setitem__(head, 4)), "info",
            message="ImportedAnimationSet::unPackData - !AnimationDeformer")
    refused(packed_variant("version", lambda b: b.__setitem__(0, 1)), "info",
            message="ImportedAnimationSet::unPackData - header.dataVersion != 0")
    refused(packed_variant("skinver", lambda b: b.__setitem__(head + 1, 9)), "info",
            message="AnimationDeformerSkeleton::unPackData - header.dataVersion != 0")
    refused(packed_variant("clusters", lambda b: struct.pack_into("<I", b, head + 17, 0x7FFFFFFF)), "info",
            message="clusters need")
    refused(packed_variant("clips", lambda b: struct.pack_into("<I", b, 24, 0xFFFFFFFF)), "info",
            message="ImportedAnimationSet::unPackData - offset")

    def field_variant(name, change, tail=b""):
        s = scene()
        change(s)
        path = f"{tmp}/{name}.blk"
        open(path, "wb").write(set_blocks(s) + tail)
        return path

    refused(field_variant("cluster", lambda s: s["deformers"][1]["clusters_of_links"].__setitem__(3, 9)), "info",
            message="link to cluster 9 of 2")
    refused(field_variant("links", lambda s: s["deformers"][1]["counts"].__setitem__(0, 3)), "info",
            message="links per vertex add up to")
    refused(field_variant("numlinks", lambda s: s["deformers"][1].__setitem__("numLinks", 0x40000000)), "info",
            message="raw data block 'ClstIndx'")
    refused(field_variant("mats", lambda s: s.__setitem__("numMats", 0x7FFFFFFF)), "info",
            message="error loading 2147483647 mats?")
    refused(field_variant("frames", lambda s: s["clips"][0]["objects"][9].__setitem__("frames", 1 << 30)), "info",
            message="claims 1073741824 frames, but the clip holds 4")
    # Shape vertices past the mesh and shape indices past the shape list are skipped.
    def past_ends(s):
        s["deformers"][2]["shapes"][0] = ([0, 2, 99], np.zeros((3, 3)))
        s["deformers"][2]["anims"] = [[dict(CHANNELS[0], indices=[0, 1, 7]), CHANNELS[1]]]

    shapes_past = field_variant("shapes", past_ends)
    run(shapes_past, "deform", 0, 3, "0,1", f"{tmp}/past")
    assert not np.isnan(deform_lines(f"{tmp}/past_1.txt")).any()
    # A weight that is no number counts as 0, with a warning, and a vertex whose links all weigh 0
    # stays where the mesh puts it, as one without links does.
    weightless = scene(with_shapes=False)
    weightless["deformers"][0]["weights"][1] = float("nan")  # v1's link to bone A
    weightless["deformers"][0]["weights"][6] = 0.0  # v4's only link
    open(f"{tmp}/weightless.blk", "wb").write(set_blocks(weightless))
    p = run(f"{tmp}/weightless.blk", "deform", 0, 0, 2, f"{tmp}/weightless")
    assert "1 link weights are not finite numbers and count as 0" in p.stderr, p.stderr
    links = list(LINKS)
    links[1], links[4] = [(0, 0.0), (1, 0.7)], []
    got = deform_lines(f"{tmp}/weightless_0.txt")
    assert np.abs(got - skin(REST, 2, links)).max() < 1e-4, got
    # Huge packed sizes: "psize" beyond the payload, a "pData" that is not there.
    big = struct.pack("<Q", 1 << 60)
    psize = f"{tmp}/psize.blk"
    open(psize, "wb").write(block("BkdAnms", [("packed", b"\1"), ("psize", big)]) + raw("pData", base))
    refused(psize, "info", message="ImportedAnimationSet::read - !pData.getStream().read")
    nodata = f"{tmp}/nodata.blk"
    open(nodata, "wb").write(block("BkdAnms", [("packed", b"\1"), ("psize", struct.pack("<Q", 100))]))
    refused(nodata, "info", message="ImportedAnimationSet::read - !pData")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        full, skin_only = f"{tmp}/full.blk", f"{tmp}/skin.blk"
        open(full, "wb").write(set_blocks(scene()))
        open(skin_only, "wb").write(set_blocks(scene(with_shapes=False)))
        check_deformation(tmp, full, skin_only)
        check_pose_and_bake(full)
        check_sizes_and_layout(tmp)
        check_forms(tmp, full)
        check_hostile(tmp)
    print("kvtool anim imported: all checks passed")


if __name__ == "__main__":
    main()

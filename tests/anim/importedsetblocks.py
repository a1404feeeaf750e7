"""Field form of an imported animation set written from Python, for the kvtool checks.

A set is a dict:
  {"scale": S, "clips": [CLIP], "deformers": [SKIN | SHAPES | {"kind": 2, "object": O}],
   "matrices": [16 floats in memory order (column-major, translation in 12-14)]}
CLIP: {"name", "fps", "start"?, "len"? (default: long enough for its objects' frames), "objects": [OBJ]}
OBJ:  {"name", "parent", "node", "target"?, "frames", "fps", "deformer"?, "keys": {channel: [(frame, value, mode)]}}
SKIN: {"kind": 1, "object", "rigid"?, "tan"?, "clusters": [{"mode", "link", "assc", "world", "base", "asscmat",
       "count"}], "counts": [links per vertex], "clusters_of_links", "weights", "verts", "nrm", "tan3", "bit"}
SHAPES: {"kind": 3, "object", "shared", "vcount", "rest"?, "anims": [[{"keys", "weights", "indices"}]],
         "shapes": [(indices, positions)]}
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import storedblocks  # noqa: E402
from storedblocks import block, name8, raw, text  # noqa: E402,F401

CHANNELS = ["Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y", "Rotation Z",
            "Scale X", "Scale Y", "Scale Z"]


def u32(v):
    return struct.pack("<I", v)


def keys_blocks(keys):
    out = block("KFData", [("numKFs", u32(len(keys)))])
    for f, v, m in keys:
        out += block("kfval", [("value", struct.pack("<d", v)), ("frame", u32(f)), ("lerptype", struct.pack("<i", m)),
                               ("weighIn", struct.pack("<d", 1.0)), ("weighOut", struct.pack("<d", 1.0))])
    return out


def object_blocks(o):
    fields = [("start", struct.pack("<f", 0)), ("len", struct.pack("<f", o["frames"] / o["fps"])),
              ("end", struct.pack("<f", o["frames"] / o["fps"])), ("fps", struct.pack("<f", o["fps"])),
              ("nodeIndx", u32(o["node"])), ("prntIndx", u32(o["parent"])), ("numFrms", u32(o["frames"])),
              ("deformer", struct.pack("<i", o.get("deformer", -1))), ("partName", text(o["name"])),
              ("sclInhrt", struct.pack("<i", 0)), ("numProps", u32(len(CHANNELS))), ("exjnt", b"\0")]
    if o.get("target", o["node"]) != o["node"]:
        fields += [("hasTrgt", b"\1"), ("trgtIndx", u32(o["target"]))]
    out = block("ObjAnm", fields)
    for name in CHANNELS:
        out += block("PropDesc", [("realName", text(name)), ("dispName", text(name)), ("lerpDef", u32(1))])
        out += block("APData", [("UIsel", b"\0")])
        out += keys_blocks(o["keys"].get(name, []))
    return out


def clip_length(c):
    """Seconds from the first to the last frame of the clip's longest object (1 without objects)."""
    frames = max([o["frames"] for o in c["objects"]], default=0)
    return (frames - 1) / c["fps"] if frames > 1 and c["fps"] > 0 else 1


def clip_blocks(c):
    fields = [("start", struct.pack("<f", c.get("start", 0))), ("len", struct.pack("<f", c.get("len", clip_length(c)))),
              ("fps", struct.pack("<f", c["fps"])),
              ("name", text(c["name"])), ("numAnms", u32(len(c["objects"])))]
    for tag, v in zip(["AxisX", "AxisY", "AxisZ", "AxisSX", "AxisSY", "AxisSZ"], [0, 1, 2, 1, 1, 1]):
        fields.append((tag, struct.pack("<i", v)))
    return block("BkdAnm", fields) + b"".join(object_blocks(o) for o in c["objects"])


def f32(a):
    return np.asarray(a, dtype="<f4").tobytes()


def skin_blocks(d):
    rigid = d.get("rigid", False)
    verts = 0 if rigid else len(d.get("counts", []))
    links = 0 if rigid else len(d.get("weights", []))
    out = block("SkinRig", [("numClstr", u32(len(d["clusters"]))), ("numVrts", u32(d.get("numVrts", verts))),
                            ("numLinks", u32(d.get("numLinks", links))), ("index", u32(d["object"])),
                            ("isRigid", bytes([1 if rigid else 0])), ("tan", struct.pack("<i", d.get("tan", -2)))])
    for c in d["clusters"]:
        out += block("Cluster", [(tag, u32(c.get(key, 0))) for tag, key in
                                 [("numVerts", "count"), ("linkMode", "mode"), ("linkIndx", "link"),
                                  ("asscIndx", "assc"), ("WorldMat", "world"), ("BaseMat", "base"),
                                  ("AsscMat", "asscmat")]])
    if verts and not rigid:
        out += raw("VMapCnt", bytes(d["counts"]))
        out += raw("ClstIndx", np.asarray(d["clusters_of_links"], dtype="<u2").tobytes())
        out += raw("ClstWght", f32(d["weights"]))
        for tag, key in [("Verts", "verts"), ("FullNrm", "nrm"), ("FullTan", "tan3"), ("FullBiT", "bit")]:
            if key in d:
                out += raw(tag, f32(d[key]))
    return out


def shapes_blocks(d):
    out = block("BlndShap", [("index", u32(d["object"])), ("numBlnms", u32(len(d["anims"]))),
                             ("numShaps", u32(len(d["shapes"]))), ("vertcnt", u32(d["vcount"])),
                             ("shrvrts", bytes([1 if d["shared"] else 0]))])
    for channels in d["anims"]:
        out += block("BlndAnm", [("numChans", u32(len(channels)))])
        for ch in channels:
            out += block("BlndChnl", [("shapcnt", u32(len(ch["weights"])))])
            out += block("APData", [("UIsel", b"\0")]) + keys_blocks(ch["keys"])
            out += raw("weights", np.asarray(ch["weights"], dtype="<f8").tobytes())
            out += raw("indices", np.asarray(ch["indices"], dtype="<u4").tobytes())
    if not d["shared"]:
        out += raw("verts", f32(d["rest"]))
    for indices, positions in d["shapes"]:
        out += block("BShape", [("ctlvcnt", u32(len(indices)))])
        out += raw("ctlverts", f32(positions)) + raw("ctlindxs", np.asarray(indices, dtype="<u4").tobytes())
    return out


def set_blocks(s):
    matrices = s.get("matrices", [list(np.eye(4).reshape(16))])
    out = block("BkdAnms", [("numAnms", u32(len(s["clips"]))), ("numSkns", u32(len(s["deformers"]))),
                            ("numMats", u32(s.get("numMats", len(matrices)))), ("scale", struct.pack("<f", s["scale"]))])
    out += b"".join(clip_blocks(c) for c in s["clips"])
    for d in s["deformers"]:
        out += block("MeshD4MR", [("dfrmType", bytes([d["kind"]]))])
        if d["kind"] == 1:
            out += skin_blocks(d)
        elif d["kind"] == 3:
            out += shapes_blocks(d)
        else:
            out += block("VCache", [("index", u32(d["object"]))])
    if matrices:
        out += raw("MatTable", f32(np.asarray(matrices).reshape(-1)))
    return out


def read_blocks(data):
    """[(name, [(tag, bytes)] or the raw block's bytes)] of a serializer stream."""
    return [(b.name, b.fields if b.fields else b.payload) for b in storedblocks.read_blocks(data)]


def deform_lines(path):
    """Rows of 12 floats of one deform output file, checking its last line."""
    lines = open(path).read().split("\n")
    lines = [line for line in lines if line]
    assert lines[-1] == f"deformed={len(lines) - 1}", lines[-1]
    return np.array([[float(v) for v in line.split()] for line in lines[:-1]]).reshape(-1, 12)

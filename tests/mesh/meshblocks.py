"""An independent writer of mesh blocks for the mesh checks, written from the block format
itself (not from the program's code): blocks of named fields and raw data blocks, little-endian.

  block:  name[8] | field count u32 | data size u32 | field headers | data
  field header: name[8] | offset u32 (into the data) | size u32
  raw data block: name[8] | 0 | payload size u32 | payload
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block, name8, raw, read_blocks  # noqa: E402,F401

SLOTS = 11


def u32(value):
    return struct.pack("<I", value)


def u32s(values):
    return struct.pack("<%dI" % len(values), *values)


def byte(value):
    return bytes([value])


class MeshData:
    """vertices: count; slots: {slot: (components, bytes)}; the rest are lists of ints."""

    def __init__(self, vertices=0, slots=None, indices=(), wire=(), groups=(), dynamic=0):
        self.vertices = vertices
        self.slots = dict(slots or {})
        self.indices = list(indices)
        self.wire = list(wire)
        self.groups = list(groups)
        self.dynamic = dynamic


def desc(vcount, icount, wcount, dynamic=0, pgroups=0, acount=SLOTS):
    return block("Desc", [("vcount", u32(vcount)), ("icount", u32(icount)), ("wcount", u32(wcount)),
                          ("dynamic", byte(dynamic)), ("pgroups", byte(pgroups)), ("acount", byte(acount))])


def write_mesh(mesh, legacy=False):
    """The blocks of one mesh; legacy puts values and indices into "data" fields."""
    out = desc(mesh.vertices, len(mesh.indices), len(mesh.wire), mesh.dynamic, 1 if mesh.groups else 0)
    for slot in range(SLOTS):
        comps, values = mesh.slots.get(slot, (0, b""))
        if mesh.vertices == 0:
            comps, values = 0, b""
        fields = [("id", byte(slot)), ("comps", byte(comps))]
        if legacy and comps:
            out += block("Attrib", fields + [("data", values)])
        else:
            out += block("Attrib", fields)
            if comps:
                out += raw("AttrDat", values)
    for head, payload_name, values in (("Indices", "IndDat", mesh.indices), ("Wframe", "WFrDat", mesh.wire)):
        if legacy and values:
            out += block(head, [("data", u32s(values))])
        else:
            out += block(head) + raw(payload_name, u32s(values))
    if mesh.groups:
        out += block("PGroups", [("groupCnt", u32(len(mesh.groups))), ("valueCnt", u32(2))])
        out += raw("PGrpData", b"".join(u32s(g) for g in mesh.groups))
    return out


def floats(values):
    return struct.pack("<%df" % len(values), *values)


def slot_values(data, slot):
    """The floats of one attribute slot of the first mesh in data."""
    blocks = read_blocks(data)
    for k, stored in enumerate(blocks):
        fields = stored.named
        if stored.name == "Attrib" and fields["id"][0] == slot and fields["comps"][0]:
            payload = blocks[k + 1].payload
            return struct.unpack("<%df" % (len(payload) // 4), payload)
    return None


def mesh_arrays(data):
    """The first mesh of data: {"vertices": n, "indices": [...], "wire": [...], slot: float32 array (n, comps)}."""
    import numpy as np
    blocks = read_blocks(data)
    desc = blocks[0].named
    n = struct.unpack("<I", desc["vcount"])[0]
    out = {"vertices": n}
    for k, (name, _, payload, _, _) in enumerate(blocks):
        fields = blocks[k].named
        if name == "Attrib" and fields["comps"][0] and n:
            comps = fields["comps"][0]
            out[fields["id"][0]] = np.frombuffer(blocks[k + 1].payload, np.float32).reshape(n, comps)
        elif name in ("IndDat", "WFrDat"):
            out["indices" if name == "IndDat" else "wire"] = list(struct.unpack("<%dI" % (len(payload) // 4), payload))
        elif name == "Desc" and k > 0:
            break
    return out

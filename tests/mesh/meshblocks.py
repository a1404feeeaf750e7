"""An independent writer of mesh blocks for the mesh checks, written from the block format
itself (not from the program's code): blocks of named fields and raw data blocks, little-endian.

  block:  name[8] | field count u32 | data size u32 | field headers | data
  field header: name[8] | offset u32 (into the data) | size u32
  raw data block: name[8] | 0 | payload size u32 | payload
"""
import struct

SLOTS = 11


def name8(name):
    raw = name.encode("ascii")
    assert len(raw) <= 8
    return raw + b"\0" * (8 - len(raw))


def block(name, fields=()):
    """fields: (name, bytes) pairs in order."""
    headers, data = b"", b""
    for field_name, value in fields:
        headers += name8(field_name) + struct.pack("<II", len(data), len(value))
        data += value
    return name8(name) + struct.pack("<II", len(fields), len(data)) + headers + data


def raw(name, payload):
    return name8(name) + struct.pack("<II", 0, len(payload)) + payload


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


def read_blocks(data):
    """(name, {field: bytes}, payload) for every block; raw blocks have no fields."""
    out, at = [], 0
    while at + 16 <= len(data):
        name = data[at:at + 8].rstrip(b"\0").decode("ascii")
        count, size = struct.unpack_from("<II", data, at + 8)
        headers = at + 16
        body = headers + 16 * count
        fields = {}
        for k in range(count):
            fname = data[headers + 16 * k:headers + 16 * k + 8].rstrip(b"\0").decode("ascii")
            offset, fsize = struct.unpack_from("<II", data, headers + 16 * k + 8)
            fields[fname] = data[body + offset:body + offset + fsize]
        out.append((name, fields, data[body:body + size]))
        at = body + size
    return out


def slot_values(data, slot):
    """The floats of one attribute slot of the first mesh in data."""
    blocks = read_blocks(data)
    for k, (name, fields, _) in enumerate(blocks):
        if name == "Attrib" and fields["id"][0] == slot and fields["comps"][0]:
            payload = blocks[k + 1][2]
            return struct.unpack("<%df" % (len(payload) // 4), payload)
    return None


def mesh_arrays(data):
    """The first mesh of data: {"vertices": n, "indices": [...], "wire": [...], slot: float32 array (n, comps)}."""
    import numpy as np
    blocks = read_blocks(data)
    desc = blocks[0][1]
    n = struct.unpack("<I", desc["vcount"])[0]
    out = {"vertices": n}
    for k, (name, fields, payload) in enumerate(blocks):
        if name == "Attrib" and fields["comps"][0] and n:
            comps = fields["comps"][0]
            out[fields["id"][0]] = np.frombuffer(blocks[k + 1][2], np.float32).reshape(n, comps)
        elif name in ("IndDat", "WFrDat"):
            out["indices" if name == "IndDat" else "wire"] = list(struct.unpack("<%dI" % (len(payload) // 4), payload))
        elif name == "Desc" and k > 0:
            break
    return out
